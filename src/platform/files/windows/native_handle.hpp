#pragma once
// Conversions shared by the Windows file primitives.

#include <windows.h>

#include <cstdint>

#include "platform/files/file_info.hpp"

namespace velquor::files {

inline HANDLE as_handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
inline std::intptr_t as_native(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// FILETIME counts 100 ns steps since 1601-01-01.
FileTime from_filetime(const FILETIME& time);

// The metadata of an open handle. A reparse point whose tag is a name surrogate (a symbolic link,
// a junction) reads as a link.
FsResult<FileInfo> handle_info(HANDLE handle);

}  // namespace velquor::files
