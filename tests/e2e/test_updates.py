"""The application's own update through the settings page, against a TLS feed and download server
on loopback with packages signed at test time by minisign: a tampered package is refused and
nothing is replaced, a good one replaces the stand-in program with progress shown as it comes;
and the launch command's answer off Windows."""

import base64
import http.server
import json
import math
import os
import subprocess

from harness import check, invoke, make_test_certificate, screenshot, serve_tls
from frontend import go, testid, wait_started

PACKAGE_SIZE = 3 * 1024 * 1024 + 12345
STEP = 262144


def run(command, cwd):
    subprocess.run(command, cwd=cwd, check=True, capture_output=True, timeout=60)


class ReleaseServer:
    """HTTPS on 127.0.0.1 with a certificate of a CA made here: the feed and the package."""

    def __init__(self, folder):
        self.folder = folder
        make_test_certificate(folder)
        run(["minisign", "-G", "-W", "-p", "key.pub", "-s", "key.sec"], folder)
        self.package = bytes((i * 131 + 7) & 0xFF for i in range(PACKAGE_SIZE))
        (folder / "package").write_bytes(self.package)
        run(["minisign", "-S", "-s", "key.sec", "-m", "package", "-t", "velquor 0.2.0"], folder)
        self.signature = (folder / "package.minisig").read_text()
        self.served = self.package
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                if self.path == "/norrow/latest.json":
                    body = json.dumps({"version": "0.2.0", "notes": "Signed test release",
                                       "platforms": {"linux-x86_64": {"url": f"{outer.origin}/package",
                                                                      "signature": outer.signature}}}).encode()
                elif self.path == "/package":
                    body = outer.served
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                for start in range(0, len(body), 8192):
                    self.wfile.write(body[start:start + 8192])
                    self.wfile.flush()

            def log_message(self, *args):
                pass

        self.server, self.origin = serve_tls(folder, Handler)

    def public_key(self):
        # The key file in Base64, the form an update configuration carries.
        return base64.b64encode((self.folder / "key.pub").read_bytes()).decode()


def environment(context):
    server = ReleaseServer(context["root"] / "releases")
    target = context["root"] / "installed-velquor"
    target.write_bytes(b"the installed program")
    # Not executable: the restart after the install fails, which the page must tell the user.
    os.chmod(target, 0o644)
    context["release_server"] = server
    context["install_target"] = target
    return {"VELQUOR_TEST_UPDATE_FEED": f"{server.origin}/norrow/latest.json",
            "VELQUOR_TEST_UPDATE_PUBKEY": server.public_key(),
            "VELQUOR_TEST_UPDATE_CA": str(server.folder / "ca.crt"),
            "VELQUOR_TEST_UPDATE_TARGET": str(target)}


# Records every text the progress row shows, in order, from before the install is pressed.
WATCH_PROGRESS = """
window.__progressSeen = [];
new MutationObserver(() => {
  const row = document.querySelector('[data-testid="update-progress"]');
  const text = row ? row.textContent : null;
  const seen = window.__progressSeen;
  if (text !== null && seen[seen.length - 1] !== text) seen.push(text);
}).observe(document.body, { subtree: true, childList: true, characterData: true });
"""


def expected_percents():
    counts = list(range(STEP, PACKAGE_SIZE, STEP)) + [PACKAGE_SIZE]
    return [str(min(100, math.floor(count * 100 / PACKAGE_SIZE + 0.5))) for count in counts]


def check_for_update(driver):
    go(driver, "nav-settings", "page-settings")
    panel = testid("update-panel-app")
    driver.wait_for(f"return !document.querySelector('{panel} [data-testid=\"update-check\"]').disabled",
                    "the update check to be idle")
    driver.click(f'{panel} [data-testid="update-check"]')
    driver.wait_for(f"return document.querySelector('{panel} [data-testid=\"update-status\"]')?.dataset.status "
                    "=== 'available'", "the signed feed's release to be offered")


def install(driver):
    panel = testid("update-panel-app")
    error = f"{panel} [data-testid=\"update-error\"]"
    before = driver.execute(f"return document.querySelector('{error}')?.textContent ?? null")
    driver.execute(WATCH_PROGRESS)
    driver.click(f'{panel} [data-testid="update-install"]')
    driver.wait_for(f"const e = document.querySelector('{error}'); return e !== null && e.textContent !== arguments[0]",
                    "the install to end", before)
    return driver.text(f'{panel} [data-testid="update-error"]'), driver.execute("return window.__progressSeen")


def test_tampered_package_is_refused(driver, context):
    wait_started(driver)
    server, target = context["release_server"], context["install_target"]
    tampered = bytearray(server.package)
    tampered[123456] ^= 0x01
    server.served = bytes(tampered)
    check_for_update(driver)
    check("0.2.0" in driver.text(testid("update-version")), "the offered version is not shown")
    error, _ = install(driver)
    check("更新检查或安装失败" in error or "update check or install failed" in error, f"the page shows: {error}")
    check(target.read_bytes() == b"the installed program", "a tampered package replaced the program")


def test_signed_package_installs_with_progress(driver, context):
    server, target = context["release_server"], context["install_target"]
    server.served = server.package
    # The failed install left the update in place: it is retried without a new check.
    error, seen = install(driver)
    screenshot(driver, context, "update-installed")
    check(target.read_bytes() == server.package, "the verified package did not replace the program")
    check("手动重新启动" in error or "restart Velquor by hand" in error, f"the page does not ask for a restart by hand: {error}")
    percents = [text.rsplit(" ", 1)[-1].rstrip("%") for text in seen if text.endswith("%")]
    expected = expected_percents()
    check(percents and percents[-1] == "100", f"the download's progress did not reach 100%: {seen}")
    positions = [expected.index(p) for p in percents if p in expected]
    check(len(positions) == len(percents) and positions == sorted(set(positions)),
          f"progress out of order or off the 256 KiB steps: {percents} (steps {expected})")
    check(len(percents) >= len(expected) // 2, f"only {len(percents)} of {len(expected)} progress steps shown")
    check(any("校验并安装" in text or "installing the update" in text for text in seen[-2:]),
          f"the installing stage was not shown: {seen[-3:]}")
    # Nothing half-installed is started again: the next install is refused while the flag is set.
    outcome = invoke(driver, "app_install_update", {"version": "0.2.0"})
    reply = json.loads(outcome["resolved"]) if isinstance(outcome.get("resolved"), str) else outcome.get("resolved")
    check(reply and reply["ok"] is False and reply["error"]["code"] == "UPDATE_BUSY", f"a second install got {outcome}")


def test_launch_is_unsupported_here(driver, context):
    outcome = invoke(driver, "agent_launch", {"agentId": "codex"})
    reply = json.loads(outcome["resolved"]) if isinstance(outcome.get("resolved"), str) else outcome.get("resolved")
    check(reply and reply["error"]["code"] == "AGENT_LAUNCH_UNSUPPORTED" and
          reply["error"]["message"] == "当前系统暂不支持辅助启动。", f"agent_launch answered {outcome}")
