# Read by ctest (through the unit binary's include file) once the binary's tests are listed in
# morvathelquint_tests_TESTS: each test is labelled "unit" and the layer its file checks, from
# the file's name, so that `ctest -L device` runs the device's tests. Read at every ctest run, so a
# suite added to a file is labelled without a new configure; a file the lists below do not name
# checks the system.
set(device_files device snapshot state_closure)
set(ports_files gif headless held_keys lcd notice pacing ports_files replay rewind save_state store_lock travel)
file(GLOB sources "${UNIT_SOURCES}/*.cpp")
foreach(source IN LISTS sources)
  get_filename_component(file ${source} NAME_WE)
  set(layer system)
  foreach(kind IN ITEMS device ports)
    foreach(stem IN LISTS ${kind}_files)
      if(file MATCHES "^${stem}_")
        set(layer ${kind})
      endif()
    endforeach()
  endforeach()
  file(STRINGS ${source} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[A-Z_]+\\( *([A-Za-z0-9_]+)")
      set(layer_of_suite_${CMAKE_MATCH_1} ${layer})
    endif()
  endforeach()
endforeach()
foreach(test IN LISTS morvathelquint_tests_TESTS)
  # Suite.Name, Prefix/Suite.Name/N for parameterised ones.
  string(REGEX REPLACE "^([^/.]*/)?([^./]*)\\..*$" "\\2" suite "${test}")
  if(DEFINED layer_of_suite_${suite})
    set_tests_properties("${test}" PROPERTIES LABELS "unit;${layer_of_suite_${suite}}")
  else()
    set_tests_properties("${test}" PROPERTIES LABELS "unit;system")
  endif()
endforeach()
