"""What every end-to-end module shares: the WebDriver client, the checks, the fixtures, and the
start of the application under WebKitWebDriver.

A module tests/e2e/test_<feature>.py defines `test_*(driver, context)` functions, run in the order
they are written, all in one window of the application. It may also define:
  BINARY = "velquor_e2e"            the build to start (None: no window, `driver` is None)
  def environment(context): {...}   extra environment for the application (fake tools, service)
Each module gets its own `context`: a fresh data folder, home, config and cache folders, so
modules never see each other's state. The context holds:
  build   the build folder          root    the module's own scratch folder
  data    XDG_DATA_HOME             home    HOME (the fixture home the tools' configs live in)
  foreign a server of another origin that records every request it receives
  app     the running App (restart() starts the application again with the same folders)
"""

import atexit
import base64
import http.server
import json
import os
import pathlib
import ssl
import subprocess
import threading
import time
import urllib.error
import urllib.request

STEP_TIMEOUT = 20  # seconds for any one wait; the whole run takes a few seconds per module
START_TIMEOUT = 60  # the first page of a fresh window, on a machine under load
PAGE_TITLE = "Velquor · Local AI tools"
APP_FOLDER = "dev.norrow.desktop"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def listening_port(pid):
    """The port process `pid` listens on at 127.0.0.1 (from /proc), or None while it has none."""
    try:
        links = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")]
    except OSError:
        return None
    sockets = {link[len("socket:["):-1] for link in links if link.startswith("socket:[")}
    with open("/proc/net/tcp") as table:
        for line in table.read().splitlines()[1:]:
            fields = line.split()
            local, state, inode = fields[1], fields[3], fields[9]
            if state == "0A" and inode in sockets and local.startswith("0100007F:"):  # LISTEN on 127.0.0.1
                return int(local.split(":")[1], 16)
    return None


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


# Processes a module started for itself; the runner ends them before the next module starts.
_module_processes = []


def end_module():
    while _module_processes:
        process = _module_processes.pop()
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def fake_tools(folder, versions):
    """Small stand-ins of the tools' commands in `folder`, each printing its version line, and the
    environment that puts them first on PATH (a tool counts as installed when its command is there)."""
    folder.mkdir(parents=True, exist_ok=True)
    for name, version in versions.items():
        tool = folder / name
        tool.write_text(f"#!/bin/sh\necho '{version}'\n")
        tool.chmod(0o755)
    return {"PATH": f"{folder}{os.pathsep}{os.environ.get('PATH', '/usr/bin:/bin')}"}


def start_keyring(folder):
    """A throwaway gnome-keyring daemon on the run's private session bus, its keyring in `folder`.
    The private store seals its records and the site account keeps its key with the Secret
    Service, so a module whose start-up must succeed (app_bootstrap, the cards) starts one. It
    lives as long as the module: the next module does not see it."""
    folder.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, HOME=str(folder), XDG_DATA_HOME=str(folder / "data"))
    daemon = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--replace", "--unlock", "--components=secrets"],
                              env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    daemon.stdin.write(b"test")  # unlocks only the login keyring this call creates
    daemon.stdin.close()
    _module_processes.append(daemon)
    # On the bus before the application starts, so its first look finds this keyring.
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline:
        owner = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.freedesktop.secrets"], capture_output=True, text=True, timeout=STEP_TIMEOUT)
        if "boolean true" in owner.stdout:
            return daemon
        time.sleep(0.1)
    raise Failure("the throwaway keyring did not come up")


def send_json(handler, status, payload):
    body = json.dumps(payload).encode() if payload is not None else b""
    handler.send_response(status)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


def make_test_certificate(folder):
    """A CA made here (folder/ca.crt) and a server certificate for 127.0.0.1 signed by it."""
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "server.ext").write_text("subjectAltName=IP:127.0.0.1\n")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run = lambda *args: subprocess.run(args, cwd=folder, check=True, capture_output=True, timeout=60)  # noqa: E731
    run("openssl", "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
        "-subj", "/CN=Velquor E2E CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.crt", "-days", "2", "-extfile", "server.ext")
    return folder / "ca.crt"


def serve_tls(folder, handler):
    """An HTTPS server on 127.0.0.1 with the certificate of make_test_certificate(folder), served
    on a thread until the run ends; returns (server, origin)."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(folder / "server.crt", folder / "server.key")
    server.socket = tls.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    atexit.register(server.shutdown)
    return server, f"https://127.0.0.1:{server.server_address[1]}"


class ServiceStandIn:
    """The Velquor service over TLS on 127.0.0.1, with a certificate of a CA made here: the usage
    and token-log endpoints, and the inference API under /v1 for the three protocols (its reply
    quotes the key it was sent, which must never come back to the page). Only the keys in `keys`
    are let in; `down` makes every endpoint answer 503. Every request is recorded as
    (method, path, headers); `keys_seen` lists their Authorization headers.
    The application reaches it through VELQUOR_E2E_API_ORIGIN and VELQUOR_E2E_CA_FILE
    (`environment()`)."""

    def __init__(self, folder, keys):
        self.ca_file = make_test_certificate(folder)
        self.keys = set(keys)
        self.available = "1234567"
        self.down = False
        self.requests = []
        # Two records of calls (type 2) and one of a top-up (type 1), which the sums leave out.
        self.token_log = [{"type": 2, "prompt_tokens": 1200, "completion_tokens": 345, "created_at": 1765000000},
                          {"type": 2, "prompt_tokens": 800, "completion_tokens": 55, "created_at": 1765003600},
                          {"type": 1, "prompt_tokens": 0, "completion_tokens": 0, "created_at": 1765007200}]
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def sent_key(self):
                bearer = self.headers.get("Authorization", "")
                return bearer.removeprefix("Bearer ") if bearer.startswith("Bearer ") else self.headers.get("x-api-key")

            def answer(self, method):
                if method == "POST":
                    self.rfile.read(int(self.headers.get("Content-Length", "0")))
                outer.requests.append((method, self.path, dict(self.headers)))
                if outer.down:
                    send_json(self, 503, {"error": "maintenance"})
                elif self.sent_key() not in outer.keys:
                    send_json(self, 401, None)
                elif method == "GET" and self.path == "/api/usage/token/":
                    send_json(self, 200, {"code": True, "data": {
                        "object": "token_usage", "total_available": int(outer.available), "total_used": 10,
                        "total_granted": 99999999999999999999999, "unlimited_quota": False}})
                elif method == "GET" and self.path == "/api/log/token":
                    send_json(self, 200, {"success": True, "data": outer.token_log})
                elif method == "POST" and self.path == "/v1/messages":
                    send_json(self, 200, {"content": [{"type": "text", "text": f"OK {self.sent_key()}"}]})
                elif method == "POST" and self.path == "/v1/responses":
                    send_json(self, 200, {"status": "completed", "output": [
                        {"content": [{"type": "output_text", "text": f"OK {self.sent_key()}"}]}]})
                elif method == "POST" and self.path == "/v1/chat/completions":
                    send_json(self, 200, {"choices": [{"finish_reason": "stop",
                                                       "message": {"content": f"OK {self.sent_key()}"}}]})
                else:
                    send_json(self, 404, None)

            def do_GET(self):
                self.answer("GET")

            def do_POST(self):
                self.answer("POST")

            def log_message(self, *args):
                pass

        self.server, self.origin = serve_tls(folder, Handler)

    @property
    def keys_seen(self):
        return [headers.get("Authorization") for _, _, headers in self.requests]

    def paths(self, method=None):
        return [path for sent, path, _ in self.requests if method is None or sent == method]

    def environment(self):
        return {"VELQUOR_E2E_API_ORIGIN": self.origin, "VELQUOR_E2E_CA_FILE": str(self.ca_file)}


class WebDriver:
    """The W3C WebDriver commands the tests need, as plain HTTP."""

    def __init__(self):
        self.base = None  # known once the driver listens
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
        """Waits until the driver, started on port 0, listens on the port it chose and answers."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            check(process.poll() is None, "WebKitWebDriver exited at start")
            port = listening_port(process.pid)
            if port is not None:
                self.base = f"http://127.0.0.1:{port}"
                try:
                    self.call("GET", "/status", timeout=2)
                    return
                except (OSError, Failure):
                    pass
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

    def testid(self, name):
        """The element with data-testid `name` (web/TESTIDS.md lists them)."""
        return self.element(f'[data-testid="{name}"]')

    def click(self, css):
        self.session_call("POST", f"/element/{self.element(css)}/click", {})

    def type_into(self, css, text, clear=True):
        element = self.element(css)
        if clear:
            self.session_call("POST", f"/element/{element}/clear", {})
        self.session_call("POST", f"/element/{element}/value", {"text": text})

    def text(self, css):
        return self.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", css)

    def wait_for(self, script, what, *args, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.execute(script, *args)
            if value:
                return value
            time.sleep(0.05)
        raise Failure(f"timed out waiting for {what}")

    def wait_started(self):
        """Waits until the page's start-up sequence has ended (loaded or failed)."""
        self.wait_for("return document.getElementById('root')?.dataset.ready === 'true'", "the page to start",
                      timeout=START_TIMEOUT)

    def wait_for_element(self, css, what=None):
        return self.wait_for("return document.querySelector(arguments[0]) !== null", what or css, css)

    def screenshot(self, path):
        path.parent.mkdir(parents=True, exist_ok=True)
        # The page marks itself ready as soon as it is in the document; two animation frames later
        # the frame holding it has been drawn, so the picture shows it rather than the one before.
        self.execute_async("const done = arguments[arguments.length - 1];"
                           " requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
        path.write_bytes(base64.b64decode(self.session_call("GET", "/screenshot")))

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


def invoke(driver, command, payload, request_id=None):
    """Sends one command through the bridge as the page would; returns {"resolved"|"rejected": ...}."""
    request = {"requestId": request_id or "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "payload": payload}
    return driver.execute_async(INVOKE, command, {"request": request})


def metadata_database(context):
    return context["data"] / APP_FOLDER / "metadata.sqlite3"


def settings_row(database):
    output = subprocess.run(["sqlite3", "-json", str(database), "SELECT revision, data FROM app_settings WHERE id=1"],
                            capture_output=True, text=True, timeout=STEP_TIMEOUT, check=True).stdout
    rows = json.loads(output or "[]")
    check(len(rows) == 1, f"expected one settings row, found {rows}")
    return rows[0]["revision"], json.loads(rows[0]["data"])


def screenshot(driver, context, name):
    """Leaves a picture of the window in the build folder, for a person to look at."""
    driver.screenshot(context["build"] / "e2e-screenshots" / f"{name}.png")


def module_context(base, name):
    """A module's own context: the shared entries and fresh folders of its own."""
    root = base["root"] / name
    context = dict(base, root=root, data=root / "data", home=root / "home")
    for folder in ("data", "home"):
        context[folder].mkdir(parents=True)
    return context


class App:
    """The application started by its own WebKitWebDriver, with the module's environment."""

    def __init__(self, binary, context, extra_env=None):
        self.binary = binary
        root = context["root"]
        self.env = dict(os.environ, XDG_DATA_HOME=str(context["data"]), HOME=str(context["home"]),
                        XDG_CONFIG_HOME=str(root / "config"), XDG_CACHE_HOME=str(root / "cache"))
        self.env.update(extra_env or {})
        # Port 0: the driver takes a free port itself, so no other program can take it in between.
        self.process = subprocess.Popen(["WebKitWebDriver", "--port=0"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        self.driver = WebDriver()
        try:
            self.driver.wait_ready(self.process)
            self.driver.start(binary)
        except BaseException:
            self.close()
            raise

    def restart(self):
        """Closes the window and starts the application again on the same folders."""
        self.driver.close()
        self.driver.start(self.binary)
        return self.driver

    def close(self):
        self.driver.close()
        try:
            os.killpg(self.process.pid, 15)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)
            self.process.wait()
