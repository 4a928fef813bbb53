# run_runner(STATUS s [STDERR_HAS text] [STDOUT_VAR var] ARGS ...): runs RUNNER in WORK
# and stops the test when its exit status or message is not as expected.
function(run_runner)
  cmake_parse_arguments(R "" "STATUS;STDERR_HAS;STDOUT_VAR" "ARGS" ${ARGN})
  execute_process(COMMAND ${RUNNER} ${R_ARGS} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL R_STATUS)
    message(FATAL_ERROR "${R_ARGS}: exit status ${status}, expected ${R_STATUS}\n${err}")
  endif()
  if(R_STDERR_HAS)
    string(FIND "${err}" "${R_STDERR_HAS}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${R_ARGS}: the message does not name \"${R_STDERR_HAS}\":\n${err}")
    endif()
  endif()
  if(R_STDOUT_VAR)
    set(${R_STDOUT_VAR} "${out}" PARENT_SCOPE)
  endif()
endfunction()
