# artconv refuses inputs that are not art files the way the programs do: a
# device, a FIFO (without waiting for a writer) and a file past 16 MiB, each
# named with the reason. Called with TOOL and WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
find_program(MKFIFO mkfifo REQUIRED)
find_program(TRUNCATE truncate REQUIRED)
execute_process(COMMAND ${MKFIFO} ${WORK}/fifo.art)
execute_process(COMMAND ${TRUNCATE} -s 17M ${WORK}/huge.art)
foreach(case IN ITEMS "/dev/zero|is not a regular file" "${WORK}/fifo.art|is not a regular file"
                      "${WORK}/huge.art|is larger than 16777216 bytes")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 input)
  list(GET case 1 reason)
  execute_process(COMMAND ${TOOL} ${input} --source ${WORK}/out.cpp TIMEOUT 30
    RESULT_VARIABLE result ERROR_VARIABLE message OUTPUT_QUIET)
  string(STRIP "${message}" message)
  if(result EQUAL 0 OR NOT message STREQUAL "${input}:0:0: cannot read the file: ${reason}")
    message(FATAL_ERROR "artconv on ${input}: status ${result}, said\n  ${message}")
  endif()
endforeach()
