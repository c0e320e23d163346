"""The layer check itself: it passes a tree that follows the rules and fails a planted upward
include and a planted folder loop, naming them; given a build's compile commands, it passes
per-layer include roots and fails one include root shared by every layer."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "checks", "layers")


def plant(src, files):
    for name, text in files.items():
        path = os.path.join(src, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


def run(files):
    with tempfile.TemporaryDirectory() as src:
        plant(src, files)
        result = subprocess.run([sys.executable, CHECK, "build", "--src", src], capture_output=True, text=True)
        return result.returncode, result.stderr


def run_with_roots(files, roots_of):
    """Plants the tree and a build folder whose compile commands give each source the include
    folders roots_of(src, build, layer) names."""
    with tempfile.TemporaryDirectory() as scratch:
        src, build = os.path.join(scratch, "src"), os.path.join(scratch, "build")
        plant(src, files)
        os.makedirs(build)
        entries = []
        for name in files:
            if name.endswith(".cpp"):
                flags = " ".join("-I" + folder for folder in roots_of(src, build, name.split("/", 1)[0]))
                entries.append({"directory": build, "file": os.path.join(src, name),
                                "command": f"{COMPILER} {flags} -std=gnu++20 -o x.o -c {os.path.join(src, name)}"})
        with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as out:
            json.dump(entries, out)
        result = subprocess.run([sys.executable, CHECK, build, "--src", src], capture_output=True, text=True)
        return result.returncode, result.stderr


COMPILER = shutil.which("c++") or shutil.which("g++")
BELOW = {"core": ["core"], "platform": ["core", "platform"], "adapters": ["core", "adapters"],
         "infrastructure": ["core", "platform", "adapters", "infrastructure"],
         "desktop": ["core", "platform", "adapters", "infrastructure", "desktop"]}


def own_roots(src, build, layer):
    """One root per layer holding a link to its folder, as the build makes them."""
    roots = []
    for below in BELOW[layer]:
        root = os.path.join(build, "include_roots", below)
        os.makedirs(root, exist_ok=True)
        if not os.path.lexists(os.path.join(root, below)):
            os.symlink(os.path.join(src, below), os.path.join(root, below))
        roots.append(root)
    return roots


CLEAN = {
    "core/result.hpp": "#pragma once\n",
    "platform/files/file_system.hpp": '#include "core/result.hpp"\n',
    "adapters/toml/reader.hpp": '#include "core/result.hpp"\n#include <vector>\n',
    "infrastructure/store/store.cpp": '#include "adapters/toml/reader.hpp"\n#include "platform/files/file_system.hpp"\n',
    "desktop/lib/setup.cpp": '#include "infrastructure/store/store.cpp"\n#include "build_settings.hpp"\n',
}
# Sources to compile and a header in each layer for the probes.
COMPILED = {
    "core/text/utf8.cpp": '#include "core/result.hpp"\n',
    "platform/files/file_system.cpp": '#include "platform/files/file_system.hpp"\n',
    "desktop/lib/setup.hpp": "#pragma once\n",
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

    tree = {**CLEAN, **COMPILED}
    code, errors = run_with_roots(tree, own_roots)
    if code != 0:
        failures.append(f"per-layer include roots refused: {errors}")
    code, errors = run_with_roots(tree, lambda src, build, layer: [src])
    expected = ["core/text/utf8.cpp: compiled seeing adapters, desktop, infrastructure, platform (core may not include them)",
                "core sources can include desktop/lib/setup.hpp (core may not include desktop)",
                "platform sources can include desktop/lib/setup.hpp (platform may not include desktop)"]
    if code != 1 or any(line not in errors for line in expected):
        failures.append(f"one include root for all layers: exit {code}, {errors!r}")

    for failure in failures:
        print("FAIL " + failure)
    passed = len(cases) + 3 - len(failures)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
