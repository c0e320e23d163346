"""The test build's start-up probe, without automation: the window paints its page (without GL
compositing where nothing renders in hardware, as the shipped build does) and the probe reports
it and ends the program. The shipped build has no such switch (tests/shell/test_switches.sh)."""

import os
import subprocess

from harness import START_TIMEOUT, Failure, check

BINARY = None  # starts the test build itself, without WebDriver


def test_first_paint_is_reported(driver, context):
    env = dict(os.environ, XDG_DATA_HOME=str(context["data"]), HOME=str(context["home"]),
               VELQUOR_STARTUP_PROBE="1")
    try:
        done = subprocess.run([str(context["build"] / "velquor_e2e")], env=env, capture_output=True, text=True,
                              timeout=START_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("the probed start did not report its first paint") from None
    check(done.returncode == 0 and done.stdout == "first-paint\n",
          f"exit {done.returncode}, output {done.stdout!r}, errors {done.stderr[-400:]!r}")
