# SPDX-License-Identifier: MIT
# brimbell_test(NAME SOURCES ... LIBS ... LABELS ... [TIMEOUT s])
#
# One Qt Test executable per module. Tests without the "display" label run on
# the offscreen platform; "display" tests (labels "display", "tray") use the
# Xvfb display that scripts/test starts and exports as DISPLAY.
#
# A test that links no widgets and needs no display, tray, sound, npm or whole
# program also gets the label "logic": the suite scripts/test runs again
# under the sanitizers.
function(brimbell_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE brimbell_common brimbell_test_support Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(env "BRIMBELL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "BRIMBELL_BINARY_DIR=${CMAKE_BINARY_DIR}"
          "QT_LOGGING_RULES=qt.qpa.*=false" ${ARG_ENVIRONMENT})
  if(NOT ("display" IN_LIST ARG_LABELS OR "tray" IN_LIST ARG_LABELS))
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  else()
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  endif()
  _brimbell_widgets_path(${name} widgets)
  set(needs_more display tray audio e2e npm package)
  set(logic TRUE)
  foreach(label IN LISTS ARG_LABELS)
    if(label IN_LIST needs_more)
      set(logic FALSE)
    endif()
  endforeach()
  if(logic AND NOT widgets AND NOT "logic" IN_LIST ARG_LABELS)
    list(APPEND ARG_LABELS logic)
  endif()
  # Per label, the executables its tests need (see brimbell_label_targets).
  foreach(label IN LISTS ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY BRIMBELL_LABELS ${label})
    set_property(GLOBAL APPEND PROPERTY BRIMBELL_LABEL_${label} ${name})
  endforeach()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# One target per test label, tests_<label>, that builds exactly the
# executables of that label's tests (and the programs they start): the
# sanitizer builds of scripts/test build no more than they run.
function(brimbell_label_targets)
  get_property(labels GLOBAL PROPERTY BRIMBELL_LABELS)
  list(REMOVE_DUPLICATES labels)
  foreach(label IN LISTS labels)
    get_property(tests GLOBAL PROPERTY BRIMBELL_LABEL_${label})
    add_custom_target(tests_${label})
    add_dependencies(tests_${label} ${tests})
  endforeach()
endfunction()
