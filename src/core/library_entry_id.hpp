#pragma once
// The id of Velquor's own entry in Claude Desktop's configuration library: the entry file is this
// id followed by ".json", and the library index names it. Fixed for good, since installed
// libraries already carry it.

#include <string_view>

namespace velquor {

inline constexpr std::string_view LIBRARY_ENTRY_ID = "9127c856-98b0-4836-a0af-228ad6b895ea";

}  // namespace velquor
