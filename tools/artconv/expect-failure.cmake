# Runs artconv on one malformed source; passes when it fails with the expected message.
execute_process(COMMAND ${TOOL} ${INPUT} --source ${OUTPUT}
  RESULT_VARIABLE result ERROR_VARIABLE message OUTPUT_QUIET)
file(READ ${EXPECTED} expected)
string(STRIP "${expected}" expected)
string(STRIP "${message}" message)
if(result EQUAL 0)
  message(FATAL_ERROR "artconv accepted ${INPUT}")
endif()
if(NOT message STREQUAL "${INPUT}:${expected}")
  message(FATAL_ERROR "artconv said\n  ${message}\nexpected\n  ${INPUT}:${expected}")
endif()
