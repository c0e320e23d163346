# The test suites of the Windows build: GoogleTest compiled from Debian's googletest sources, one
# executable per layer, run under Wine by scripts/checks/windows-tests.

set(VELQUOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
if(NOT EXISTS ${VELQUOR_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "${VELQUOR_GOOGLETEST_SOURCE} is missing: run scripts/setup")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# Its CMake project defines the GTest::gtest, GTest::gmock and GTest::gtest_main targets.
add_subdirectory(${VELQUOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Our warning flags are for our code, not for GoogleTest's.
set_target_properties(gtest gmock gtest_main PROPERTIES COMPILE_OPTIONS "")

# These tests check our UTF-8 and Unicode code against ICU's character database, which the Windows build has
# no copy of; the code they check is the same on both systems.
set(VELQUOR_WINDOWS_TEST_EXCLUDES core/text/icu_oracle_test.cpp)
# These platform tests drive the POSIX process code (sh scripts, fork, signals) or fail calls with
# errno values; the Windows code has its own in tests/platform/windows.
list(APPEND VELQUOR_WINDOWS_TEST_EXCLUDES platform/crash_point_test.cpp platform/files/faulty_file_system_test.cpp
     platform/process/process_test.cpp)

foreach(layer core adapters platform)
  velquor_test_suite(${layer})
endforeach()

# The program that stands in for other programs in the Windows process tests.
add_executable(windows_fake_tool ${CMAKE_SOURCE_DIR}/tests/windows_tool/fake_tool.cpp)
target_link_libraries(windows_fake_tool PRIVATE shell32)
if(TARGET platform_tests)
  target_compile_definitions(platform_tests PRIVATE VELQUOR_WINDOWS_FAKE_TOOL="Z:$<TARGET_FILE:windows_fake_tool>")
  add_dependencies(platform_tests windows_fake_tool)
endif()
