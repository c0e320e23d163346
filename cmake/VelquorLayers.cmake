# velquor_layer(<name> DEPENDS <targets...>)
# Builds src/<name> into the static library velquor_<name>. Sources are collected from the
# folder, so adding a file needs no edit here; platform code for the other operating system
# is left out (src/*/windows/ on Linux, src/*/posix/ on Windows).
function(velquor_layer name)
  cmake_parse_arguments(LAYER "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.c)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "/posix/")
  else()
    list(FILTER sources EXCLUDE REGEX "/windows/")
  endif()
  if(sources)
    add_library(velquor_${name} STATIC ${sources})
    target_include_directories(velquor_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(velquor_${name} PUBLIC ${LAYER_DEPENDS})
    target_compile_options(velquor_${name} PRIVATE -Wall -Wextra -Wpedantic -Wno-gnu-statement-expression)
  else()
    add_library(velquor_${name} INTERFACE)
    target_include_directories(velquor_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(velquor_${name} INTERFACE ${LAYER_DEPENDS})
  endif()
endfunction()

# velquor_test_suite(<layer> LIBS <targets...>)
# One GoogleTest executable per layer from tests/<layer>/**/*.cpp.
function(velquor_test_suite layer)
  cmake_parse_arguments(SUITE "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${layer}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${layer}_tests ${sources})
  target_link_libraries(${layer}_tests PRIVATE velquor_${layer} ${SUITE_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${layer}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${layer}_tests PRIVATE
    VELQUOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELQUOR_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${layer}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${layer})
endfunction()
