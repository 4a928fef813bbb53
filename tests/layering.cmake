# The ports and the board see the system only through the host interface and
# the device (device/device.h asks the system through ProgramFace): no file in
# ports/ or board/ includes a header of the system's insides. The headless runner's state dump
# is the one reader of them, as its work is to print them.
#   cmake -DROOT=<source folder> -P layering.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed ports/headless/state_dump.cpp)
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/ports/*.cpp ${ROOT}/ports/*.h ${ROOT}/board/*.cpp ${ROOT}/board/*.h)
set(found)
foreach(file IN LISTS files)
  if(file IN_LIST allowed)
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} lines REGEX "^#include \"(frontend|game|graphics|store|shell|assets)/")
  foreach(line IN LISTS lines)
    list(APPEND found "${file}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "files reach into the system past the device:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "no port or board file includes the system's insides (${count} files checked)")
