"""The site account through the settings page: a key saved against a TLS stand-in of the Velquor
service (test CA made here), shown masked, refreshed, read back from the keyring after a restart,
and removed; and an endpoint test whose provider echoes the key, which never comes back."""

import atexit
import http.server
import json
import os
import ssl
import subprocess
import threading

from frontend import go, testid, wait_started
from harness import check, invoke, metadata_database, screenshot

KEY = "sk-e2e-site-key-5D3f9Q"


def send_json(handler, status, payload):
    body = json.dumps(payload).encode() if payload is not None else b""
    handler.send_response(status)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


def masked(key):
    return key[:6] + "••••••" + key[-4:]


class ServiceStandIn:
    """The Velquor usage endpoint over TLS on 127.0.0.1, with a certificate of its own test CA."""

    def __init__(self, folder):
        folder.mkdir(parents=True, exist_ok=True)
        self.ca_file = folder / "ca.crt"
        (folder / "server.ext").write_text("subjectAltName=IP:127.0.0.1\n")
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run = lambda *args: subprocess.run(args, cwd=folder, check=True, capture_output=True, timeout=60)  # noqa: E731
        run("openssl", "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
            "-subj", "/CN=Velquor E2E CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        run("openssl", "req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
        run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.crt", "-days", "2", "-extfile", "server.ext")
        self.available = "1234567"
        self.keys_seen = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.keys_seen.append(self.headers.get("Authorization"))
                if self.path != "/api/usage/token/" or self.headers.get("Authorization") != f"Bearer {KEY}":
                    send_json(self, 401, None)
                    return
                send_json(self, 200, {"code": True, "data": {
                    "object": "token_usage", "total_available": int(outer.available), "total_used": 10,
                    "total_granted": 99999999999999999999999, "unlimited_quota": False}})

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(folder / "server.crt", folder / "server.key")
        self.server.socket = tls.wrap_socket(self.server.socket, server_side=True)
        self.origin = f"https://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        atexit.register(self.server.shutdown)


class EchoingProvider:
    """A plain-HTTP chat-completions provider on loopback that quotes the key it was sent."""

    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                self.rfile.read(length)
                sent = self.headers.get("Authorization", "").removeprefix("Bearer ")
                send_json(self, 200, {"choices": [{"finish_reason": "stop", "message": {"content": f"OK from {sent}"}}]})

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        atexit.register(self.server.shutdown)


def start_keyring(folder):
    """A throwaway gnome-keyring daemon on the test's session bus, its keyring in `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, HOME=str(folder), XDG_DATA_HOME=str(folder / "data"))
    daemon = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--replace", "--unlock", "--components=secrets"],
                              env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    daemon.stdin.write(b"test")  # unlocks only the login keyring this call creates
    daemon.stdin.close()
    atexit.register(daemon.terminate)


def environment(context):
    service = ServiceStandIn(context["root"] / "service")
    context["service"] = service
    context["provider"] = EchoingProvider()
    start_keyring(context["root"] / "keyring")
    return {"VELQUOR_E2E_API_ORIGIN": service.origin, "VELQUOR_E2E_CA_FILE": str(service.ca_file)}


def site_state(driver):
    return driver.execute(f"return document.querySelector('{testid('site-account')}').dataset.state")


def text_of(driver, name):
    return driver.execute(f"const node = document.querySelector('{testid(name)}'); return node ? node.textContent : null")


def row(database):
    output = subprocess.run(["sqlite3", "-json", str(database), "SELECT key_ref, masked, generation, state FROM "
                             "site_credential_state; SELECT count(*) AS queued FROM site_credential_cleanup"],
                            capture_output=True, text=True, timeout=20, check=True).stdout
    return output


def no_key_on_disk(context):
    for path in (context["data"]).rglob("*"):
        if path.is_file():
            check(KEY.encode() not in path.read_bytes(), f"the key is stored in clear in {path}")


def test_site_key_saved_refreshed_and_removed(driver, context):
    service = context["service"]
    wait_started(driver)
    go(driver, "nav-settings", "page-settings")
    driver.wait_for_element(testid("site-account"))
    check(site_state(driver) == "missing", f"a fresh start shows {site_state(driver)}")

    driver.type_into(testid("site-key-input"), KEY)
    driver.click(testid("site-key-save"))
    driver.wait_for(f"return document.querySelector('{testid('site-account')}').dataset.state === 'verified' && "
                    f"document.querySelector('{testid('site-balance')}') !== null", "the key to be verified")
    check(text_of(driver, "site-key-masked") == masked(KEY), f"masked key shows {text_of(driver, 'site-key-masked')}")
    check(text_of(driver, "site-balance") == "1,234,567", f"balance shows {text_of(driver, 'site-balance')}")
    check(driver.execute(f"return document.querySelector('{testid('site-key-input')}').value") == "",
          "the typed key stays in the field")
    check(KEY not in driver.execute("return document.documentElement.outerHTML"), "the page shows the key")
    check(service.keys_seen[-1] == f"Bearer {KEY}", f"the service saw {service.keys_seen[-1:]}")
    screenshot(driver, context, "site-account-saved")
    database = metadata_database(context)
    stored = row(database)
    check('"state":"verified"' in stored and f'"masked":"{masked(KEY)}"' in stored, f"the index holds {stored}")
    no_key_on_disk(context)

    service.available = "7654321"
    driver.click(testid("site-balance-refresh"))
    driver.wait_for(f"const b = document.querySelector('{testid('site-balance')}'); return b && b.textContent === '7,654,321'",
                    "the refreshed balance")

    # A restarted application knows the key only from the keyring: no balance until a refresh.
    driver = context["app"].restart()
    wait_started(driver)
    if not driver.execute(f"return document.querySelector('{testid('page-settings')}') !== null"):
        go(driver, "nav-settings", "page-settings")
    driver.wait_for(f"const p = document.querySelector('{testid('site-account')}'); return p && p.dataset.state === 'verified'",
                    "the saved key after the restart")
    check(text_of(driver, "site-balance") is None, "a balance survived the restart")
    before = len(service.keys_seen)
    driver.click(testid("site-balance-refresh"))
    driver.wait_for(f"const b = document.querySelector('{testid('site-balance')}'); return b && b.textContent === '7,654,321'",
                    "the balance read with the key from the keyring")
    check(service.keys_seen[before:] == [f"Bearer {KEY}"], f"the service saw {service.keys_seen[before:]}")

    driver.click(testid("site-key-remove"))
    driver.wait_for(f"const p = document.querySelector('{testid('site-account')}'); return p && p.dataset.state === 'missing'",
                    "the key to be removed")
    check(text_of(driver, "site-key-masked") == "—", f"masked key shows {text_of(driver, 'site-key-masked')}")
    check(text_of(driver, "site-account-error") is None, f"the removal left {text_of(driver, 'site-account-error')}")
    stored = row(database)
    check('"key_ref":null' in stored and '"queued":0' in stored and '"generation":2' in stored,
          f"the index holds {stored}")
    screenshot(driver, context, "site-account-removed")


def test_provider_test_never_returns_the_key(driver, context):
    # The endpoint test has no page of its own; the bridge call is the page's.
    provider = context["provider"]
    outcome = invoke(driver, "provider_test", {
        "kind": "model", "baseUrl": provider.origin, "protocol": "chat_completions", "auth": "bearer",
        "model": "e2e-model", "key": KEY})
    reply = outcome.get("resolved")
    check(reply and reply["ok"], f"provider_test answered {outcome}")
    data = reply["data"]
    check(data["status"] == "model_ok" and data["reply"] == "OK from [API Key]", f"the result is {data}")
    check(data["endpoint"] == provider.origin + "/v1/chat/completions", f"the endpoint is {data['endpoint']}")
    check(KEY not in json.dumps(outcome), "the key came back")
