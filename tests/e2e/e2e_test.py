#!/usr/bin/env python3
"""End-to-end tests of the real executable in a real window.

Collects every tests/e2e/test_<feature>.py module and runs its `test_*(driver, context)`
functions in the order they are written, in one window of the build the module names (the test
build velquor_e2e by default, which alone lets WebKitWebDriver in); harness.py says what a
module may define. Needs a display: run it under xvfb-run (scripts/checks/e2e does).

Usage: e2e_test.py <build folder> [word ...]
  With words, runs only the modules and tests whose names contain one of them.
"""

import importlib
import os
import pathlib
import shutil
import sys
import tempfile
import traceback

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import harness  # noqa: E402
from harness import Failure  # noqa: E402

NEEDED_BINARIES = ("velquor", "velquor_e2e", "velquor_e2e_stand_in")


def collect(words):
    """(module, [tests]) for every module, tests in the order they are written."""
    found = []
    for path in sorted(HERE.glob("test_*.py")):
        module = importlib.import_module(path.stem)
        tests = [value for name, value in vars(module).items()
                 if name.startswith("test_") and callable(value) and value.__module__ == module.__name__]
        if words and not any(word in path.stem for word in words):
            tests = [test for test in tests if any(word in test.__name__ for word in words)]
        if tests:
            found.append((module, tests))
    return found


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1]).resolve()
    words = sys.argv[2:]
    for needed in NEEDED_BINARIES:
        if not (build / needed).is_file():
            print(f"e2e: {build / needed} is missing; build the project first", file=sys.stderr)
            return 1
    for tool in ("WebKitWebDriver", "sqlite3"):
        if shutil.which(tool) is None:
            print(f"e2e: {tool} is missing (scripts/setup installs it)", file=sys.stderr)
            return 1
    if not os.environ.get("DISPLAY"):
        print("e2e: no display; run under xvfb-run", file=sys.stderr)
        return 1

    passed, failed = 0, 0

    def report(name, error=None):
        nonlocal passed, failed
        if error is None:
            passed += 1
            print(f"e2e: ok      {name}", flush=True)
        else:
            failed += 1
            print(f"e2e: FAILED  {name}: {error}", flush=True)

    modules = collect(words)
    with tempfile.TemporaryDirectory(prefix="velquor-e2e-") as temp:
        foreign = harness.ForeignServer()
        base = {"build": build, "root": pathlib.Path(temp), "foreign": foreign}
        try:
            for module, tests in modules:
                harness.end_module()  # the previous module's keyring, say, is not this one's
                name = module.__name__
                context = harness.module_context(base, name)
                binary = getattr(module, "BINARY", "velquor_e2e")
                app = None
                try:
                    if binary is not None:
                        extra = module.environment(context) if hasattr(module, "environment") else {}
                        app = harness.App(build / binary, context, extra)
                        context["app"] = app
                except Failure as error:
                    report(f"{name}: {binary} session", error)
                    continue
                except Exception:
                    report(f"{name}: {binary} session", traceback.format_exc())
                    continue
                try:
                    for test in tests:
                        try:
                            test(app.driver if app else None, context)
                            report(f"{name}.{test.__name__}")
                        except Failure as error:
                            report(f"{name}.{test.__name__}", error)
                        except Exception:  # a broken test must still end the run cleanly
                            report(f"{name}.{test.__name__}", traceback.format_exc())
                finally:
                    if app:
                        app.close()
        finally:
            harness.end_module()
            foreign.close()

    print(f"e2e: {passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
