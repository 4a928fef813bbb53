# The browsers' versions against the ones playwright-core (package-lock.json) is made for (its
# browsers.json): an older browser lacks protocol commands it sends, and every test of that
# engine would wait for an answer until its timeout (firefox-esr 140 has no BiDi
# network.addDataCollector). Included by CMakeLists.txt at configure time; run as a script
# (-DNAME= -DVERSION_TEXT= -DLEAST= -P browsers.cmake) by web.browsers-check, it prints the reason.

# morvathelquint_browser_too_old(OUT NAME VERSION_TEXT LEAST INSTALL): OUT is empty when
# VERSION_TEXT (what `NAME --version` printed) has a major version of at least LEAST, else the reason
# to skip, naming INSTALL, the way to a suitable one.
function(morvathelquint_browser_too_old out name text least install)
  if(NOT text MATCHES "([0-9]+)\\.[0-9.]*[0-9a-z]*")
    set(${out} "${name} --version printed no version ('${text}'), so: ${install}" PARENT_SCOPE)
  elseif(CMAKE_MATCH_1 LESS least)
    set(${out} "${name} ${CMAKE_MATCH_0} is older than ${least}, the version the tests' playwright-core drives, so: ${install}"
      PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED VERSION_TEXT)
  morvathelquint_browser_too_old(reason ${NAME} "${VERSION_TEXT}" ${LEAST} "the install command")
  if(reason)
    message("skipped: ${reason}")
  else()
    message("${NAME} is recent enough")
  endif()
endif()
