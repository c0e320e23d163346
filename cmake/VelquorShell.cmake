# The window shell's build: the front end (web/) built with npm and embedded in velquor_shell as
# a generated table, and the test build of the executable that WebKitWebDriver may drive.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VELQUOR_NPM npm REQUIRED)

set(web_root ${CMAKE_SOURCE_DIR}/web)
set(web_dist ${CMAKE_BINARY_DIR}/web/dist)
set(web_installed ${web_root}/node_modules/.package-lock.json)
set(web_table ${CMAKE_BINARY_DIR}/generated/shell/embedded_assets_table.cpp)

file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS ${web_root}/src/* ${web_root}/public/*)

# npm writes node_modules/.package-lock.json on every install, so a changed lock file installs
# again and a fresh clone needs no manual step.
add_custom_command(
  OUTPUT ${web_installed}
  COMMAND ${VELQUOR_NPM} ci --no-audit --no-fund --silent
  WORKING_DIRECTORY ${web_root}
  DEPENDS ${web_root}/package.json ${web_root}/package-lock.json
  COMMENT "Installing the front end's packages")

# The build goes to the build folder, so several build folders never share one output.
add_custom_command(
  OUTPUT ${web_table}
  COMMAND ${web_root}/node_modules/.bin/tsc --noEmit -p ${web_root}
  COMMAND ${CMAKE_COMMAND} -E env VELQUOR_API_ORIGIN=${VELQUOR_API_ORIGIN}
          ${web_root}/node_modules/.bin/vite build --logLevel warn --outDir ${web_dist} --emptyOutDir
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/embed_web_assets.py ${web_dist} ${web_table}
  WORKING_DIRECTORY ${web_root}
  DEPENDS ${web_installed} ${web_sources} ${web_root}/index.html ${web_root}/tsconfig.json ${web_root}/vite.config.ts
          ${CMAKE_SOURCE_DIR}/cmake/embed_web_assets.py
  COMMENT "Building the front end and embedding it")

# The bridge script lives in its own .js file (tested by node) and is compiled in as a string.
set(bridge_js_source ${CMAKE_SOURCE_DIR}/src/shell/bridge/bridge.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${bridge_js_source})
file(READ ${bridge_js_source} bridge_js)
set(bridge_script_cpp ${CMAKE_BINARY_DIR}/generated/shell/bridge_script.cpp)
configure_file(${CMAKE_SOURCE_DIR}/cmake/bridge_script.cpp.in ${bridge_script_cpp} @ONLY)

target_sources(velquor_shell PRIVATE ${web_table} ${bridge_script_cpp})

# Same program, but started with --automation it lets WebKitWebDriver drive its window. Only the
# end-to-end test runs it; the shipped executable cannot enable automation at all.
if(VELQUOR_BUILD_TESTS)
  # The bridge script's page side, under node's own test runner.
  find_program(VELQUOR_NODE node REQUIRED)
  add_test(NAME shell.bridge_script COMMAND ${VELQUOR_NODE} --test ${CMAKE_SOURCE_DIR}/tests/shell/bridge_script.test.mjs)
  set_tests_properties(shell.bridge_script PROPERTIES LABELS shell)
  # The front end's unit tests, under Vitest.
  add_test(NAME web.unit COMMAND ${web_root}/node_modules/.bin/vitest run --reporter=dot WORKING_DIRECTORY ${web_root})
  set_tests_properties(web.unit PROPERTIES LABELS web)

  add_executable(velquor_e2e ${CMAKE_SOURCE_DIR}/src/main.cpp)
  target_compile_definitions(velquor_e2e PRIVATE VELQUOR_ALLOW_AUTOMATION)
  target_link_libraries(velquor_e2e PRIVATE velquor_shell)
  add_test(NAME shell.test_switches COMMAND ${CMAKE_SOURCE_DIR}/tests/shell/test_switches.sh $<TARGET_FILE:velquor>
                                            $<TARGET_FILE:velquor_e2e>)
  set_tests_properties(shell.test_switches PROPERTIES LABELS shell)
endif()

# The same test build over a stand-in command layer whose one command streams channel messages:
# the end-to-end test checks with it that channels reach the page whole and in order, which no
# real command can show yet.
if(VELQUOR_BUILD_TESTS)
  add_executable(velquor_e2e_stand_in ${CMAKE_SOURCE_DIR}/src/main.cpp
                 ${CMAKE_SOURCE_DIR}/tests/e2e/stand_in/stand_in_application.cpp)
  target_compile_definitions(velquor_e2e_stand_in PRIVATE VELQUOR_ALLOW_AUTOMATION)
  target_link_libraries(velquor_e2e_stand_in PRIVATE velquor_shell)
endif()
