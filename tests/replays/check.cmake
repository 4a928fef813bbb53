# One recorded run against its expectations:
#   cmake -DRUNNER=... -DREPLAY=runs/NAME.replay -DEXPECTED=expected/NAME -DWORK=... -P check.cmake
# EXPECTED.frames holds "TICK HASH" for the chosen ticks, EXPECTED.state.json the
# final state dump, EXPECTED.settings the settings file's bytes in hex.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${RUNNER} --replay ${REPLAY} --settings ${WORK}/settings --hash-frames ${WORK}/frames --dump ${WORK}/state.json
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the runner failed (${status}): ${errors}")
endif()

set(problems "")
# The runner warns when a text of the system did not fit its storage.
if(errors MATCHES "too long for their storage")
  string(APPEND problems "${errors}")
endif()
foreach(part IN ITEMS frames state.json settings)
  if(NOT EXISTS ${EXPECTED}.${part})
    message(FATAL_ERROR "no ${EXPECTED}.${part}: run tools/rerecord-replays.sh")
  endif()
endforeach()

file(STRINGS ${EXPECTED}.frames expected_frames)
file(READ ${WORK}/frames actual_frames)
set(actual_frames "\n${actual_frames}")
list(LENGTH expected_frames count)
if(count EQUAL 0)
  string(APPEND problems "${EXPECTED}.frames holds no frames\n")
endif()
set(differing 0)
foreach(line IN LISTS expected_frames)
  string(FIND "${actual_frames}" "\n${line}\n" at)
  if(at EQUAL -1)
    string(REGEX REPLACE " .*" "" tick "${line}")
    string(REGEX MATCH "\n${tick} [0-9a-f]+" actual "${actual_frames}")
    string(STRIP "${actual}" actual)
    math(EXPR differing "${differing} + 1")
    if(differing LESS_EQUAL 10)
      string(APPEND problems "frame: expected ${line}, got ${actual}\n")
    endif()
  endif()
endforeach()
if(differing GREATER 10)
  math(EXPR more "${differing} - 10")
  string(APPEND problems "... and ${more} more frames differ\n")
endif()

file(READ ${EXPECTED}.state.json expected_state)
file(READ ${WORK}/state.json actual_state)
if(NOT expected_state STREQUAL actual_state)
  execute_process(COMMAND diff -u ${EXPECTED}.state.json ${WORK}/state.json OUTPUT_VARIABLE state_diff)
  string(APPEND problems "final state differs:\n${state_diff}")
endif()

file(READ ${EXPECTED}.settings expected_settings)
string(STRIP "${expected_settings}" expected_settings)
file(READ ${WORK}/settings actual_settings HEX)
if(NOT expected_settings STREQUAL actual_settings)
  string(APPEND problems "settings file: expected ${expected_settings}\n               got      ${actual_settings}\n")
endif()

if(problems)
  message(FATAL_ERROR "${REPLAY} no longer plays as recorded:\n${problems}"
    "If the change is meant, tools/rerecord-replays.sh re-records the expectations; review its diff.")
endif()
