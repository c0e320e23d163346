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

# These check what only POSIX has: write_atomic's file modes and failures injected with errno
# values (tests/platform/windows has its Windows checks), and the linked writers' modes.
list(APPEND VELQUOR_WINDOWS_TEST_EXCLUDES infrastructure/config_writer/write_atomic_test.cpp
     infrastructure/config_writer/linked_writers_test.cpp)
# These check the macOS and Microsoft Store finders against a tree of folders mapped into a
# case-sensitive file system; on Windows' own the names they tell apart are one.
list(APPEND VELQUOR_WINDOWS_TEST_EXCLUDES infrastructure/discovery/macos_bundle_test.cpp
     infrastructure/discovery/claude_store_install_test.cpp)
# Kills a switch at each named step in a forked child running the POSIX kill harness
# (tests/kill_harness); the steps and their recovery are the same code on Windows.
list(APPEND VELQUOR_WINDOWS_TEST_EXCLUDES application/profiles/kill_table_test.cpp)
# 10,000 rollout files take minutes under Wine; the same code runs at that scale on Linux.
list(APPEND VELQUOR_WINDOWS_TEST_EXCLUDES infrastructure/codex_sessions/journal_scale_test.cpp)

foreach(layer core adapters platform infrastructure application desktop)
  velquor_test_suite(${layer})
endforeach()

# The loopback servers of the infrastructure tests: cpp-httplib over Winsock, as the one header of
# Debian's source package (its binary package splits it into a header and a Linux library); their
# TLS comes from tests/tls_front and their CA goes into the user's store (crypt32).
if(TARGET infrastructure_tests)
  velquor_debian_source(velquor_httplib_tree cpp-httplib)
  set(velquor_test_header_shim ${CMAKE_BINARY_DIR}/test-header-only)
  file(MAKE_DIRECTORY ${velquor_test_header_shim})
  file(CREATE_LINK ${velquor_httplib_tree}/httplib.h ${velquor_test_header_shim}/httplib.h SYMBOLIC)
  target_include_directories(infrastructure_tests SYSTEM PRIVATE ${velquor_test_header_shim})
  target_link_libraries(infrastructure_tests PRIVATE ws2_32 crypt32)
endif()

# The program that stands in for other programs in the Windows process tests.
add_executable(windows_fake_tool ${CMAKE_SOURCE_DIR}/tests/windows_tool/fake_tool.cpp)
target_link_libraries(windows_fake_tool PRIVATE shell32)
foreach(suite platform_tests infrastructure_tests desktop_tests)
  if(TARGET ${suite})
    target_compile_definitions(${suite} PRIVATE VELQUOR_WINDOWS_FAKE_TOOL="Z:$<TARGET_FILE:windows_fake_tool>")
    add_dependencies(${suite} windows_fake_tool)
  endif()
endforeach()
