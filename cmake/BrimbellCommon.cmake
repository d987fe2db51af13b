# SPDX-License-Identifier: MIT
# One INTERFACE target carries the compile settings every target shares.
add_library(brimbell_common INTERFACE)
target_compile_features(brimbell_common INTERFACE cxx_std_20)
target_include_directories(brimbell_common INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(brimbell_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_NO_KEYWORDS
  BRIMBELL_VERSION="${PROJECT_VERSION}"
  BRIMBELL_DEFAULT_SERVICE_URL="${BRIMBELL_SERVICE_URL}"
  BRIMBELL_CONTACT_LINES="${BRIMBELL_CONTACT_LINES}")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(brimbell_common INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast
                         -Wnon-virtual-dtor)
  if(BRIMBELL_WERROR)
    target_compile_options(brimbell_common INTERFACE -Werror)
  endif()
elseif(MSVC)
  target_compile_options(brimbell_common INTERFACE /W4 /utf-8)
  if(BRIMBELL_WERROR)
    target_compile_options(brimbell_common INTERFACE /WX)
  endif()
endif()

# BRIMBELL_SANITIZE=address,undefined or =thread: every target of the build
# is instrumented (scripts/test builds the logic and service suites so, each
# in a build folder of its own). A report ends the process with an error.
set(BRIMBELL_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
if(BRIMBELL_SANITIZE)
  if(NOT BRIMBELL_SANITIZE MATCHES "^(address,undefined|undefined,address|address|undefined|thread)$")
    message(FATAL_ERROR "BRIMBELL_SANITIZE is address,undefined or thread, not '${BRIMBELL_SANITIZE}'")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "BRIMBELL_SANITIZE needs GCC or Clang")
  endif()
  set(sanitize_flags -fsanitize=${BRIMBELL_SANITIZE} -fno-omit-frame-pointer)
  if(BRIMBELL_SANITIZE MATCHES "undefined")
    list(APPEND sanitize_flags -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(brimbell_common INTERFACE ${sanitize_flags})
  target_link_options(brimbell_common INTERFACE ${sanitize_flags})
endif()

# brimbell_library(NAME SOURCES ... LIBS ...): one static library per folder.
function(brimbell_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC brimbell_common ${ARG_LIBS})
endfunction()

# brimbell_folder_library(NAME LIBS ...): the folder's static library made of
# every .cpp/.h in the folder itself (not its subfolders). Several people add
# files to one folder, so nobody has to list them; a folder without sources
# yet makes no target. EXCLUDE names files (without their folder) that
# another target of the folder builds.
function(brimbell_folder_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA_SOURCES;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    list(REMOVE_ITEM headers ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(NOT sources AND NOT ARG_EXTRA_SOURCES)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE brimbell_common ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers} ${ARG_EXTRA_SOURCES})
  target_link_libraries(${name} PUBLIC brimbell_common ${ARG_LIBS})
endfunction()
