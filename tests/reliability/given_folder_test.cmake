# The reliability tools never remove the folder they are given, nor anything in
# it they did not make: each runs briefly in a folder that holds a file of its
# own, and the folder and the file must be there afterwards, with nothing else
# left. Called with SOAK, KILL, CONCURRENT, RUNNER and WORK.
file(REMOVE_RECURSE ${WORK})
function(keeps name)
  set(given ${WORK}/${name})
  file(WRITE ${given}/keep.txt "the user's own file\n")
  execute_process(COMMAND ${ARGN} --folder ${given} TIMEOUT 120 RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: exit status ${status}\n${out}${err}")
  endif()
  if(NOT EXISTS ${given}/keep.txt)
    message(FATAL_ERROR "${name}: removed the folder it was given, or a file in it")
  endif()
  file(GLOB left RELATIVE ${given} ${given}/*)
  if(NOT left STREQUAL "keep.txt")
    message(FATAL_ERROR "${name}: left behind: ${left}")
  endif()
endfunction()

keeps(soak ${SOAK} --frames 2000 --seed 1)
keeps(kill ${KILL} ${RUNNER} --trials 2)
keeps(concurrent ${CONCURRENT} ${RUNNER} --runners 2 --rounds 1)
