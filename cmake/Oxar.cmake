# Shared build settings of the suite.
#
# Build tree mirrors the installed layout: programs (and test programs) in
# <build>/bin, shared libraries in <build>/lib, so run-time loading by name
# ("the program's folder, then ../lib") behaves the same in tests and installs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# Programs find their libraries in ../lib, libraries find each other in their
# own folder. The run path is the same built and installed (never rewritten
# at install time, which would pad the built one with an empty entry, the
# current folder). The installed programs and libraries get theirs from
# cmake/Install.cmake: the private lib/oxarxbt first.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_SKIP_BUILD_RPATH OFF)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib;$ORIGIN")

set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-Wall -Wextra)

if(OXAR_SANITIZE AND OXAR_TSAN)
  message(FATAL_ERROR "OXAR_SANITIZE and OXAR_TSAN cannot be combined")
endif()
if(OXAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(OXAR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# A shared library of the suite whose only dynamic symbols are its C exports.
# VERSION_SCRIPT lists them; everything else (C++ code, template
# instantiations, Qt helpers) stays local.
function(oxar_c_library name)
  cmake_parse_arguments(ARG "" "VERSION_SCRIPT" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  if(ARG_VERSION_SCRIPT)
    target_link_options(${name} PRIVATE "-Wl,--version-script=${ARG_VERSION_SCRIPT}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${ARG_VERSION_SCRIPT})
  endif()
  target_link_options(${name} PRIVATE "-Wl,--no-undefined")
endfunction()

option(OXAR_FUZZ "Build the libFuzzer targets (clang only)" OFF)

# The calling folder's libFuzzer targets (its fuzz/ subfolder) when OXAR_FUZZ
# is on. The libraries named carry the fuzzer's coverage instrumentation
# too, since they hold the code under test. Clang only: with another
# compiler, a warning and no fuzz target.
function(oxar_fuzz_folder)
  if(NOT OXAR_FUZZ)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "OXAR_FUZZ needs clang: no fuzz target built in ${CMAKE_CURRENT_SOURCE_DIR}")
    return()
  endif()
  foreach(lib ${ARGN})
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endforeach()
  add_subdirectory(fuzz)
endfunction()

# A GoogleTest program registered with CTest, one CTest test per test case.
# Tests share the machine through ctest's resource "cpu" (two slots, in the
# resource file scripts/run-tests.sh writes): a test holds one slot, so two run at a
# time. SERIAL holds both, for tests whose time-scaled protocol waits leave
# a simulator process only milliseconds to answer: they run with no other
# test of the pool, and last (a negative COST), when the real-time tests are
# past their start-up. REALTIME is for the long tests at a device's real
# pace, which mostly sleep: they hold no slot and start first, beside the
# others.
# Without that file (ctest run by hand) the slots are not counted.
function(oxar_gtest name)
  cmake_parse_arguments(ARG "SERIAL;REALTIME" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest ${ARG_LIBS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(ARG_REALTIME)
    set(extra COST 1000)
  elseif(ARG_SERIAL)
    set(extra RESOURCE_GROUPS "cpu:2" COST -1)
  else()
    set(extra RESOURCE_GROUPS "cpu:1")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${extra})
endfunction()
