#!/usr/bin/env python3
"""End-to-end test of the real executable in a real window.

Drives the test build (velquor_e2e, which alone lets WebKitWebDriver in) through plain W3C
WebDriver calls over HTTP, then the same build over a stand-in command layer that streams on a
channel (velquor_e2e_stand_in), and starts the shipped build (velquor) to check its start
failures.
Needs a display: run it under xvfb-run (scripts/checks/e2e does).

Usage: e2e_test.py <build folder>
"""

import base64
import http.server
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.error
import urllib.request

STEP_TIMEOUT = 20  # seconds for any one wait; the whole run takes a few seconds
PAGE_TITLE = "Velquor · Local AI tools"
METADATA_MESSAGE = "METADATA_UNAVAILABLE: 无法读写应用设置，请检查应用数据目录权限。"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class ForeignServer:
    """A server of another origin on 127.0.0.1 that records every request it receives."""

    def __init__(self):
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                body = b"window.__foreignScriptRan = true;"
                self.send_response(200)
                self.send_header("Content-Type", "text/javascript")
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class WebDriver:
    """The few W3C WebDriver commands the test needs, as plain HTTP."""

    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None, timeout=STEP_TIMEOUT):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            detail = error.read().decode(errors="replace")
            raise Failure(f"WebDriver {method} {path} failed: {error.code} {detail}") from None

    def wait_ready(self, process):
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            check(process.poll() is None, "WebKitWebDriver exited at start")
            try:
                self.call("GET", "/status", timeout=2)
                return
            except (OSError, Failure):
                time.sleep(0.05)
        raise Failure("WebKitWebDriver did not start listening")

    def start(self, binary):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(binary), "args": ["--automation"]}}}}
        value = self.call("POST", "/session", capabilities, timeout=60)
        self.session = value["sessionId"]

    def session_call(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)

    def execute(self, script, *args):
        return self.session_call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.session_call("POST", "/execute/async", {"script": script, "args": list(args)})

    def element(self, css):
        found = self.session_call("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(found.values()))

    def wait_for(self, script, what, *args):
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            value = self.execute(script, *args)
            if value:
                return value
            time.sleep(0.05)
        raise Failure(f"timed out waiting for {what}")

    def close(self):
        if self.session:
            try:
                self.call("DELETE", f"/session/{self.session}", timeout=10)
            except (OSError, Failure):
                pass
            self.session = None


# Calls the bridge directly, as the page's command client does, and reports how the promise
# settled: {"resolved": reply} or {"rejected": message}.
INVOKE = """
const [command, args, done] = arguments;
window.__VELQUOR__.invoke(command, args).then(
  (reply) => done({ resolved: reply }),
  (error) => done({ rejected: String(error && error.message) }));
"""


def settings_row(database):
    output = subprocess.run(["sqlite3", "-json", str(database), "SELECT revision, data FROM app_settings WHERE id=1"],
                            capture_output=True, text=True, timeout=STEP_TIMEOUT, check=True).stdout
    rows = json.loads(output or "[]")
    check(len(rows) == 1, f"expected one settings row, found {rows}")
    return rows[0]["revision"], json.loads(rows[0]["data"])


def test_page_renders(driver, context):
    driver.wait_for("return document.getElementById('root')?.dataset.ready === 'true'", "the page to render")
    title = driver.session_call("GET", "/title")
    check(title == PAGE_TITLE, f"page title is {title!r}")
    mode = driver.execute("return document.getElementById('mode').dataset.mode")
    check(mode == "desktop", f"the page does not see the shell's marker (mode {mode!r})")
    # The shell gives the page its commands and channels, nothing else.
    marker = driver.execute("return Object.getOwnPropertyNames(window.__VELQUOR__).sort()")
    check(marker == ["Channel", "__deliver", "invoke"], f"the marker holds {marker}")
    url = driver.session_call("GET", "/url")
    check(url == "velquor://localhost/index.html", f"the page was loaded from {url!r}")
    # The style sheet is a separate embedded file; its rules apply only if it was served right.
    width = driver.execute("return getComputedStyle(document.querySelector('main')).maxWidth")
    check(width not in ("", "none"), f"the style sheet did not apply (main max-width {width!r})")
    rect = driver.session_call("GET", "/window/rect")
    check((rect["width"], rect["height"]) == (1240, 860), f"the window opened at {rect}")


def test_window_minimum_size(driver, context):
    driver.session_call("POST", "/window/rect", {"width": 640, "height": 480})
    rect = driver.session_call("GET", "/window/rect")
    check((rect["width"], rect["height"]) == (960, 680), f"the window shrank to {rect}")
    driver.session_call("POST", "/window/rect", {"width": 1240, "height": 860})


def test_settings_update_round_trip(driver, context):
    database = context["data"] / "dev.norrow.desktop" / "metadata.sqlite3"
    check(database.is_file(), f"{database} was not created at start")
    revision_before, _ = settings_row(database)
    model = driver.element("#default-model")
    driver.session_call("POST", f"/element/{model}/clear", {})
    driver.session_call("POST", f"/element/{model}/value", {"text": "e2e-model-7"})
    driver.execute("document.getElementById('expected-revision').value = arguments[0]", str(revision_before))
    driver.session_call("POST", f"/element/{driver.element('#save')}/click", {})
    state = driver.wait_for("return document.getElementById('reply').dataset.state", "the settings reply")
    text = driver.execute("return document.getElementById('reply').textContent")
    check(state == "ok", f"settings_update did not succeed: {text}")
    reply = json.loads(text)
    check(reply["data"]["defaultModel"] == "e2e-model-7", f"reply holds {reply['data']}")
    check(reply["data"]["revision"] == revision_before + 1, f"reply revision {reply['data']['revision']}")
    revision, document = settings_row(database)
    check(revision == revision_before + 1 and document["revision"] == revision, f"row revision {revision}, document {document}")
    check(document["defaultModel"] == "e2e-model-7", f"the row holds {document}")
    context["revision"] = revision
    # For a person to look at: the window after the round trip (left in the build folder).
    screenshot = driver.session_call("GET", "/screenshot")
    (context["build"] / "e2e-window.png").write_bytes(base64.b64decode(screenshot))


def test_rejected_invocations(driver, context):
    request = {"requestId": "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "payload": {}}
    unknown = driver.execute_async(INVOKE, "no_such_command", {"request": request})
    check("rejected" in unknown, f"an unknown command was answered: {unknown}")
    check("no_such_command" in unknown["rejected"], f"the rejection does not name the command: {unknown}")
    for args in ({"request": 5}, {}, {"request": {"requestId": request["requestId"]}}):
        outcome = driver.execute_async(INVOKE, "settings_update", args)
        check("rejected" in outcome, f"unreadable arguments {args} were answered: {outcome}")


def test_wrong_request_id(driver, context):
    database = context["data"] / "dev.norrow.desktop" / "metadata.sqlite3"
    revision = context.get("revision", settings_row(database)[0])
    for request_id in ("not-a-uuid", " 6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "{6f1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d}"):
        args = {"request": {"requestId": request_id, "payload": {"expectedRevision": revision, "patch": {"defaultModel": "x"}}}}
        outcome = driver.execute_async(INVOKE, "settings_update", args)
        check("resolved" in outcome, f"a bad request id was rejected instead of answered: {outcome}")
        reply = outcome["resolved"]
        check(reply.get("ok") is False and reply.get("requestId") == request_id, f"reply {reply}")
        check(reply["error"] == {"code": "INPUT_INVALID", "message": "请求无效。", "retryable": False}, f"error {reply['error']}")
    check(settings_row(database)[0] == revision, "a refused request changed the settings row")


def test_content_security_policy(driver, context):
    foreign = context["foreign"]
    outcome = driver.execute_async("""
const [origin, done] = arguments;
const violations = [];
document.addEventListener("securitypolicyviolation", (event) => violations.push(event.violatedDirective));
const script = document.createElement("script");
script.src = origin + "/foreign.js";
script.onload = () => finish("loaded");
script.onerror = () => finish("blocked");
let fetched = "pending";
fetch(origin + "/data").then(() => { fetched = "fetched"; }, () => { fetched = "blocked"; });
function finish(result) {
  setTimeout(() => done({ result, fetched, violations, ran: window.__foreignScriptRan === true }), 200);
}
document.head.appendChild(script);
""", foreign.origin)
    check(outcome["result"] == "blocked" and not outcome["ran"], f"a script from another origin loaded: {outcome}")
    check(outcome["fetched"] == "blocked", f"a fetch to another origin went out: {outcome}")
    check(any(v.startswith("script-src") for v in outcome["violations"]), f"no script-src violation: {outcome}")
    check(not foreign.requests, f"the other origin was contacted: {foreign.requests}")


def test_navigation_locked(driver, context):
    foreign = context["foreign"]
    opened = driver.execute("return window.open(arguments[0] + '/popup') === null", foreign.origin)
    driver.execute("window.location.href = arguments[0] + '/page'", foreign.origin)
    time.sleep(0.3)
    url = driver.session_call("GET", "/url")
    check(url.startswith("velquor://localhost/"), f"the page navigated to {url}")
    check(opened, "window.open returned a window")
    check(not foreign.requests, f"the other origin was contacted: {foreign.requests}")


def test_channel_delivery(driver, context):
    driver.wait_for("return document.getElementById('root')?.dataset.ready === 'true'", "the page to render")
    outcome = driver.execute_async("""
const [count, done] = arguments;
const received = [];
const channel = new window.__VELQUOR__.Channel((message) => received.push(message));
const request = { requestId: crypto.randomUUID(), payload: { count } };
window.__VELQUOR__.invoke("progress_demo", { onProgress: channel, request }).then(
  (reply) => {
    const waitAll = () => received.length >= count ? done({ reply, received }) : setTimeout(waitAll, 20);
    waitAll();
  },
  (error) => done({ rejected: String(error.message) }));
""", 300)
    check("reply" in outcome and outcome["reply"]["ok"] is True, f"the streaming call failed: {outcome}")
    steps = [message["step"] for message in outcome["received"]]
    check(steps == list(range(300)), f"channel messages arrived as {steps[:20]}... ({len(steps)} of 300)")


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


def test_start_failures(context):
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


# The shipped command layer in the test build, then the stand-in one that streams on a channel.
STAND_IN_TESTS = [test_channel_delivery]
WINDOW_TESTS = [
    test_page_renders,
    test_window_minimum_size,
    test_settings_update_round_trip,
    test_rejected_invocations,
    test_wrong_request_id,
    test_content_security_policy,
    test_navigation_locked,
]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1]).resolve()
    for needed in ("velquor", "velquor_e2e", "velquor_e2e_stand_in"):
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
            print(f"e2e: ok      {name}")
        else:
            failed += 1
            print(f"e2e: FAILED  {name}: {error}")

    with tempfile.TemporaryDirectory(prefix="velquor-e2e-") as temp:
        root = pathlib.Path(temp)
        data = root / "data"
        context = {"build": build, "root": root, "data": data, "foreign": ForeignServer()}
        port = free_port()
        # The driver starts the test build with its own environment: a fresh data folder.
        driver_env = dict(os.environ, XDG_DATA_HOME=str(data))
        driver_process = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=driver_env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        driver = WebDriver(port)
        try:
            driver.wait_ready(driver_process)
            for binary, tests in (("velquor_e2e", WINDOW_TESTS), ("velquor_e2e_stand_in", STAND_IN_TESTS)):
                try:
                    driver.start(build / binary)
                except Failure as error:
                    report(f"{binary} session", error)
                    continue
                for test in tests:
                    try:
                        test(driver, context)
                        report(test.__name__)
                    except Failure as error:
                        report(test.__name__, error)
                    except Exception:  # a broken test must still end the run cleanly
                        report(test.__name__, traceback.format_exc())
                driver.close()
        except Failure as error:
            report("WebKitWebDriver", error)
        finally:
            driver.close()
            try:
                os.killpg(driver_process.pid, 15)
            except ProcessLookupError:
                pass
            try:
                driver_process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(driver_process.pid, 9)
                driver_process.wait()
            context["foreign"].close()
        try:
            test_start_failures(context)
            report("test_start_failures")
        except Failure as error:
            report("test_start_failures", error)

    print(f"e2e: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
