# velquor_leave_out_other_system(<list>)
# Takes paths relative to the checkout and gives them back absolute, without the platform code of
# the other operating system (windows/ folders on Linux, posix/ folders on Windows).
function(velquor_leave_out_other_system list_name)
  set(sources ${${list_name}})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "(^|/)posix/")
  else()
    list(FILTER sources EXCLUDE REGEX "(^|/)windows/")
  endif()
  list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/)
  set(${list_name} ${sources} PARENT_SCOPE)
endfunction()

# velquor_layer(<name> DEPENDS <targets...>)
# Builds src/<name> into the static library velquor_<name>. Sources are collected from the
# folder, so adding a file needs no edit here; platform code for the other operating system
# is left out (src/*/windows/ on Linux, src/*/posix/ on Windows).
# Each layer has an include root of its own, <build>/include_roots/<name>, holding only a link
# named <name> to src/<name>; a layer's target gets its own root and, through DEPENDS, the roots of
# the layers below it, so a header of a layer above is not found at all (scripts/checks/layers
# compiles a probe to show it).
function(velquor_layer name)
  cmake_parse_arguments(LAYER "" "" "DEPENDS" ${ARGN})
  # Matched on paths relative to the checkout, which may itself sit in a folder named "windows".
  file(GLOB_RECURSE sources RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.c)
  velquor_leave_out_other_system(sources)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${name} ${root}/${name} RESULT linked SYMBOLIC)
  if(NOT linked EQUAL 0)
    message(FATAL_ERROR "cannot link ${root}/${name} to src/${name}: ${linked}")
  endif()
  if(sources)
    add_library(velquor_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(velquor_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(velquor_${name} ${scope} ${root} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(velquor_${name} ${scope} ${LAYER_DEPENDS})
endfunction()

# velquor_test_suite(<layer> LIBS <targets...>)
# One GoogleTest executable per layer from tests/<layer>/**/*.cpp.
# Tests of the other operating system's platform code are left out, as its sources are; on
# Windows, VELQUOR_WINDOWS_TEST_EXCLUDES names the tests whose oracle library the Windows build
# lacks.
function(velquor_test_suite layer)
  cmake_parse_arguments(SUITE "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${layer}/*.cpp)
  velquor_leave_out_other_system(sources)
  if(WIN32)
    foreach(excluded ${VELQUOR_WINDOWS_TEST_EXCLUDES})
      list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/tests/${excluded})
    endforeach()
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${layer}_tests ${sources})
  target_link_libraries(${layer}_tests PRIVATE velquor_${layer} ${SUITE_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${layer}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(WIN32)
    # The Windows suites run under Wine, whose drive Z: is the Linux root; scripts/checks/windows-tests
    # runs them (discovery would have to start Wine at build time).
    target_compile_definitions(${layer}_tests PRIVATE
      VELQUOR_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
      VELQUOR_FIXTURES_DIR="Z:${CMAKE_SOURCE_DIR}/tests/fixtures")
  else()
    target_compile_definitions(${layer}_tests PRIVATE
      VELQUOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      VELQUOR_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
    gtest_discover_tests(${layer}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${layer})
  endif()
endfunction()
