# SPDX-License-Identifier: MIT
# brimbell_test(NAME SOURCES ... LIBS ... LABELS ... [TIMEOUT s])
#
# One Qt Test executable per module. Tests without the "display" label run on
# the offscreen platform; "display" tests (labels "display", "tray") use the
# Xvfb display that scripts/test starts and exports as DISPLAY.
function(brimbell_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE brimbell_common Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(env "BRIMBELL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "BRIMBELL_BINARY_DIR=${CMAKE_BINARY_DIR}"
          "QT_LOGGING_RULES=qt.qpa.*=false" ${ARG_ENVIRONMENT})
  if(NOT ("display" IN_LIST ARG_LABELS OR "tray" IN_LIST ARG_LABELS))
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  else()
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
