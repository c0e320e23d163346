"""The layer check itself: it passes a tree that follows the rules and fails a planted upward
include and a planted folder loop, naming them."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "checks", "layers")


def run(files):
    with tempfile.TemporaryDirectory() as src:
        for name, text in files.items():
            path = os.path.join(src, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        result = subprocess.run([sys.executable, CHECK, "build", "--src", src], capture_output=True, text=True)
        return result.returncode, result.stderr


CLEAN = {
    "core/result.hpp": "#pragma once\n",
    "platform/files/file_system.hpp": '#include "core/result.hpp"\n',
    "adapters/toml/reader.hpp": '#include "core/result.hpp"\n#include <vector>\n',
    "infrastructure/store/store.cpp": '#include "adapters/toml/reader.hpp"\n#include "platform/files/file_system.hpp"\n',
    "desktop/lib/setup.cpp": '#include "infrastructure/store/store.cpp"\n#include "build_settings.hpp"\n',
}


def main():
    failures = []

    code, errors = run(CLEAN)
    if code != 0:
        failures.append(f"clean tree refused: {errors}")

    cases = {
        "upward include": ({"core/text/utf8.cpp": '#include "desktop/lib/setup.hpp"\n'},
                           "core/text/utf8.cpp: includes desktop/lib/setup.hpp (core may not include desktop)"),
        "adapters above core": ({"adapters/toml/io.cpp": '  #  include "platform/files/file_system.hpp"\n'},
                                "adapters may not include platform"),
        "platform on adapters": ({"platform/files/x.cpp": '#include "adapters/toml/reader.hpp"\n'},
                                 "platform may not include adapters"),
        "folder loop": ({"infrastructure/a/a.hpp": '#include "infrastructure/b/b.hpp"\n',
                         "infrastructure/b/b.hpp": '#include "infrastructure/c/c.hpp"\n',
                         "infrastructure/c/c.hpp": '#include "infrastructure/a/a.hpp"\n'},
                        "folders include each other: infrastructure/a <-> infrastructure/b <-> infrastructure/c"),
    }
    for name, (planted, expected) in cases.items():
        code, errors = run({**CLEAN, **planted})
        if code != 1 or expected not in errors:
            failures.append(f"{name}: exit {code}, {errors!r}")

    for failure in failures:
        print("FAIL " + failure)
    passed = len(cases) + 1 - len(failures)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
