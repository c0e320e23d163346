"""The shipped build's start failures: exit code 101 and a one-line reason, nothing written."""

import os
import subprocess

from harness import STEP_TIMEOUT, Failure, check

BINARY = None  # starts the shipped build itself, without a window
METADATA_MESSAGE = "METADATA_UNAVAILABLE: 无法读写应用设置，请检查应用数据目录权限。"


def run_start_failure(binary, data_home, without=()):
    env = dict(os.environ, XDG_DATA_HOME=str(data_home))
    for name in without:
        env.pop(name, None)
    try:
        done = subprocess.run([str(binary)], env=env, capture_output=True, text=True, timeout=STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"the start with data home {data_home} did not fail: the window stayed open") from None
    except OSError as error:
        raise Failure(f"{binary} could not be started: {error}") from None
    return done.returncode, done.stderr


def test_start_failures(driver, context):
    binary = context["build"] / "velquor"
    root = context["root"]
    blocker = root / "not-a-folder"
    blocker.write_text("a file where the data folder's parent should be\n")
    code, stderr = run_start_failure(binary, blocker / "data")
    check(code == 101, f"an uncreatable data folder exited with {code}: {stderr}")
    check(stderr.startswith("Velquor could not start: the setup hook failed: "), f"stderr: {stderr!r}")

    broken = root / "broken-data"
    (broken / "dev.norrow.desktop").mkdir(parents=True)
    (broken / "dev.norrow.desktop" / "metadata.sqlite3").write_bytes(b"this is not an SQLite database" * 100)
    code, stderr = run_start_failure(binary, broken)
    check(code == 101, f"an unreadable metadata.sqlite3 exited with {code}: {stderr}")
    check(stderr == f"Velquor could not start: the setup hook failed: {METADATA_MESSAGE}\n", f"stderr: {stderr!r}")

    code, stderr = run_start_failure(binary, root / "no-display", without=("DISPLAY", "WAYLAND_DISPLAY"))
    check(code == 101 and stderr.startswith("Velquor could not start: "),
          f"a start without a display exited with {code}: {stderr!r}")
    check(not (root / "no-display").exists(), "a failed start wrote files")
