# The libraries of the Windows build. Debian ships no mingw-w64 builds of them, so:
# header-only libraries are taken from the Linux /usr/include one folder at a time (never the
# system headers around them), C libraries are compiled from Debian's source packages that
# scripts/setup fetches with apt (VELQUOR_WINDOWS_SOURCES), and where the Linux build uses a
# library for a system service (OpenSSL, ICU, libsecret, libcurl) the Windows code calls Windows'
# own facility instead (CNG, the NLS and IDN functions, Credential Manager and DPAPI, WinHTTP).

set(VELQUOR_WINDOWS_SOURCES "${CMAKE_BINARY_DIR}/../windows-sources" CACHE PATH
    "Debian source packages of the C libraries the Windows build compiles (fetched by scripts/setup)")

# A folder holding links to just the header-only libraries.
set(velquor_header_shim ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${velquor_header_shim})
foreach(entry tl toml++ asio asio.hpp nlohmann)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${velquor_header_shim}/${entry} SYMBOLIC)
endforeach()

add_library(velquor_header_only INTERFACE)
target_include_directories(velquor_header_only SYSTEM INTERFACE ${velquor_header_shim})
add_library(tl::expected ALIAS velquor_header_only)

add_library(velquor_tomlplusplus INTERFACE)
target_link_libraries(velquor_tomlplusplus INTERFACE velquor_header_only)
target_compile_definitions(velquor_tomlplusplus INTERFACE TOML_HEADER_ONLY=1)
add_library(tomlplusplus::tomlplusplus ALIAS velquor_tomlplusplus)

add_library(velquor_asio INTERFACE)
target_link_libraries(velquor_asio INTERFACE velquor_header_only ws2_32 mswsock)
target_compile_definitions(velquor_asio INTERFACE ASIO_STANDALONE)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# The newest unpacked source tree of a Debian source package, e.g. libyaml-0.2.5.
function(velquor_debian_source out package)
  file(GLOB trees LIST_DIRECTORIES true ${VELQUOR_WINDOWS_SOURCES}/${package}-*)
  list(FILTER trees EXCLUDE REGEX "\\.(tar|dsc|gz|xz)")
  if(NOT trees)
    message(FATAL_ERROR "the ${package} source package is not in ${VELQUOR_WINDOWS_SOURCES}: run scripts/setup")
  endif()
  list(SORT trees)
  list(GET trees -1 tree)
  set(${out} ${tree} PARENT_SCOPE)
endfunction()

# libyaml: events with marks for the DeepSeek Harness editor.
velquor_debian_source(velquor_libyaml_tree libyaml)
file(GLOB velquor_libyaml_sources ${velquor_libyaml_tree}/src/*.c)
add_library(velquor_libyaml STATIC ${velquor_libyaml_sources})
target_include_directories(velquor_libyaml SYSTEM PUBLIC ${velquor_libyaml_tree}/include)
string(REGEX MATCH "([0-9]+)\\.([0-9]+)\\.([0-9]+)$" velquor_libyaml_version ${velquor_libyaml_tree})
target_compile_definitions(velquor_libyaml PUBLIC YAML_DECLARE_STATIC
  PRIVATE YAML_VERSION_MAJOR=${CMAKE_MATCH_1} YAML_VERSION_MINOR=${CMAKE_MATCH_2}
          YAML_VERSION_PATCH=${CMAKE_MATCH_3} YAML_VERSION_STRING="${velquor_libyaml_version}")
target_compile_options(velquor_libyaml PRIVATE -w)
add_library(PkgConfig::LIBYAML ALIAS velquor_libyaml)

# SQLite: the amalgamation scripts/setup generates from Debian's source package.
set(velquor_sqlite_tree ${VELQUOR_WINDOWS_SOURCES}/sqlite-amalgamation)
if(NOT EXISTS ${velquor_sqlite_tree}/sqlite3.c)
  message(FATAL_ERROR "the SQLite amalgamation is not in ${velquor_sqlite_tree}: run scripts/setup")
endif()
add_library(velquor_sqlite STATIC ${velquor_sqlite_tree}/sqlite3.c)
target_include_directories(velquor_sqlite SYSTEM PUBLIC ${velquor_sqlite_tree})
target_compile_definitions(velquor_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(velquor_sqlite PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS velquor_sqlite)

# libsodium: minisign signatures of updates. Its sources build as its own MSVC projects build them
# (static, little-endian, no CPU-specific code paths), with the version header those projects ship.
velquor_debian_source(velquor_sodium_tree libsodium)
file(GLOB_RECURSE velquor_sodium_sources ${velquor_sodium_tree}/src/libsodium/*.c)
# Its headers are copied beside the version header, which includes them by relative names.
set(velquor_sodium_include ${CMAKE_BINARY_DIR}/sodium-include)
file(COPY ${velquor_sodium_tree}/src/libsodium/include/ DESTINATION ${velquor_sodium_include})
file(COPY ${velquor_sodium_tree}/builds/msvc/version.h DESTINATION ${velquor_sodium_include}/sodium)
add_library(velquor_sodium STATIC ${velquor_sodium_sources})
target_include_directories(velquor_sodium SYSTEM PUBLIC ${velquor_sodium_include} PRIVATE ${velquor_sodium_include}/sodium)
target_compile_definitions(velquor_sodium PUBLIC SODIUM_STATIC PRIVATE NATIVE_LITTLE_ENDIAN)
target_compile_options(velquor_sodium PRIVATE -w)
target_link_libraries(velquor_sodium PRIVATE advapi32)
add_library(PkgConfig::SODIUM ALIAS velquor_sodium)

# The system's own facilities in place of the Linux libraries.
set(VELQUOR_CRYPTO_LIBS bcrypt)      # SHA-256, AES-GCM and random bytes through CNG
set(VELQUOR_UNICODE_LIBS normaliz)   # IdnToAscii; case mapping and character types from kernel32
set(VELQUOR_VAULT_LIBS advapi32 crypt32)
set(VELQUOR_SYSTEM_LIBS winhttp bcrypt shell32 ole32 uuid)
