# The header-only libraries the runner needs (CLI11, nlohmann-json) are Debian's, in
# /usr/include. A Linux cross compiler searches /usr/include itself; MinGW must not (glibc's
# headers would shadow its own), so a Windows build sees only those libraries' folders,
# through links in a folder of its own, as the targets their packages would give.
if(NOT WIN32)
  return()
endif()
set(headers ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${headers})
foreach(folder IN ITEMS CLI nlohmann)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} not found (tools/packages.sh installs libcli11-dev and nlohmann-json3-dev)")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${headers}/${folder} SYMBOLIC)
endforeach()
foreach(package IN ITEMS CLI11 nlohmann_json)
  set(config ${PROJECT_BINARY_DIR}/host-packages/${package})
  set(target ${package}::${package})
  file(WRITE ${config}/${package}Config.cmake
    "if(NOT TARGET ${target})\n  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${headers})\nendif()\n")
  set(${package}_DIR ${config} CACHE PATH "" FORCE)
endforeach()
