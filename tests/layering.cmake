# Which way each folder may depend, read from its #include lines (the build's
# faces make a wrong include fail to compile as well; tests/layering/ proves it):
#   src/host            itself only: the system's one window onto the platform
#   src/<subsystem>     the subsystems below it (shell, frontend, game, then graphics,
#                       assets and store, then host) and a few standard headers that
#                       hold no platform: nothing of the device, the ports or the board
#   device/             the host interface and itself
#   ports/common        the device (with the host interface it includes) and itself
#   ports/<port>        the device, ports/common and itself (a bare "x.h" is its own folder)
#   board/              the device, ports/common and itself
#   tools/ tests/ bench/ anything
# A port or board file never declares a name of its own as extern (but for
# extern "C" and the C library's environ), so it cannot name a system global or
# function that the faces keep from it.
#   cmake -DROOT=<source folder> -P layering.cmake
cmake_minimum_required(VERSION 3.25)

set(system_headers algorithm array bit cstddef cstdint cstring limits type_traits utility)
set(rule_src_host host)
set(rule_src_store store host)
set(rule_src_graphics graphics host)
set(rule_src_assets assets graphics host)
set(rule_src_game game graphics assets store host)
set(rule_src_frontend frontend game graphics assets store host)
set(rule_src_shell shell frontend game graphics assets store host)
set(rule_device device host)
set(rule_ports_common ports/common device host)
set(rule_board board ports/common device host)

file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/device/*.cpp ${ROOT}/device/*.h
  ${ROOT}/device/*.in ${ROOT}/ports/*.cpp ${ROOT}/ports/*.h ${ROOT}/board/*.cpp ${ROOT}/board/*.h)
set(found)
set(folders)
foreach(file IN LISTS files)
  get_filename_component(folder ${file} DIRECTORY)
  if(folder MATCHES "^src/([a-z]+)$")
    set(rule_name rule_src_${CMAKE_MATCH_1})
  elseif(folder MATCHES "^ports/([a-z]+)$" AND NOT folder STREQUAL "ports/common")
    set(rule_name rule_port)
    set(rule_port ${folder} ports/common device host)
    if(folder STREQUAL "ports/desktop")
      list(APPEND rule_port ports/common/board_client.h ports/common/kept_run.h ports/common/board_rules.h)
    endif()
  else()
    string(REPLACE "/" "_" rule_name "rule_${folder}")
  endif()
  if(NOT DEFINED ${rule_name})
    list(APPEND found "${file}: a folder without a rule in tests/layering.cmake")
    continue()
  endif()
  list(APPEND folders ${folder})
  set(allowed ${${rule_name}})

  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(line MATCHES "<([^>]+)>")
      set(header ${CMAKE_MATCH_1})
      # The system's standard headers: only those that reach no platform.
      if(folder MATCHES "^src/" AND NOT header IN_LIST system_headers)
        list(APPEND found "${file}: ${line} (the system reaches the platform only through host/)")
      endif()
      continue()
    endif()
    string(REGEX MATCH "\"([^\"]+)\"" header "${line}")
    set(header ${CMAKE_MATCH_1})
    if(NOT header MATCHES "/")
      # A bare name is a file beside it.
      if(NOT EXISTS ${ROOT}/${folder}/${header})
        list(APPEND found "${file}: ${line} (not a file of ${folder}/)")
      endif()
      continue()
    endif()
    set(ok FALSE)
    foreach(prefix IN LISTS allowed)
      string(LENGTH "${prefix}/" length)
      string(SUBSTRING "${header}" 0 ${length} start)
      if(start STREQUAL "${prefix}/")
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      list(JOIN allowed ", " text)
      list(APPEND found "${file}: ${line} (${folder}/ may include ${text})")
    endif()
  endforeach()

  if(file MATCHES "^(ports|board)/")
    file(STRINGS ${ROOT}/${file} externs REGEX "^[ \t]*extern[ \t]")
    foreach(line IN LISTS externs)
      if(NOT line MATCHES "^[ \t]*extern[ \t]+\"C\"" AND NOT line MATCHES "^[ \t]*extern[ \t]+char[ \t]*\\*\\*[ \t]*environ")
        list(APPEND found "${file}: ${line} (a port asks the system through the device)")
      endif()
    endforeach()
  endif()
endforeach()

if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "includes against the layering:\n  ${text}")
endif()
list(LENGTH files count)
list(REMOVE_DUPLICATES folders)
list(LENGTH folders folder_count)
message(STATUS "every include keeps the layering (${count} files in ${folder_count} folders checked)")
