# Warning flags for every target of the build: the layers, the executables, the tests, the
# benchmarks and the fuzz targets. Warnings are errors unless VELQUOR_WARNINGS_AS_ERRORS is OFF
# (for trying a newer compiler locally); CI and every developer build keep them on.
option(VELQUOR_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)

set(velquor_warning_flags
  -Wall -Wextra -Wpedantic
  -Wnon-virtual-dtor -Woverloaded-virtual -Wsuggest-override
  -Wformat=2 -Wimplicit-fallthrough -Wcast-qual -Wundef)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND velquor_warning_flags -Wduplicated-cond -Wduplicated-branches)
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 takes the frame allocator of Asio's awaitable coroutines (awaitable_frame_base's own
    # operator new and delete) for a mismatched pair in every coroutine.
    list(APPEND velquor_warning_flags -Wno-mismatched-new-delete)
  endif()
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # TRY is a GNU statement expression, the one extension the code relies on.
  list(APPEND velquor_warning_flags -Wno-gnu-statement-expression)
endif()
if(VELQUOR_WARNINGS_AS_ERRORS)
  list(APPEND velquor_warning_flags -Werror)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${velquor_warning_flags}>")
