#pragma once
// A fresh folder under the system temporary folder, removed with everything in it at the end
// of the test: the platform tests' temporary folder under the name these tests use.

// Relative, so the benchmarks (built without the tests folder on the include path) find it too.
#include "../../platform/files/temp_folder.hpp"

namespace velquor::testing {

using ScratchFolder = TempFolder;

}  // namespace velquor::testing
