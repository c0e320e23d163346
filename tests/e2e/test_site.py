"""The site account through the settings page: a key saved against the TLS stand-in of the Velquor
service, shown masked, refreshed, read back from the keyring after a restart,
and removed; and an endpoint test whose provider echoes the key, which never comes back."""

import atexit
import http.server
import json
import subprocess
import threading

from frontend import go, testid, wait_started
from harness import ServiceStandIn, check, invoke, metadata_database, screenshot, send_json, start_keyring

KEY = "sk-e2e-site-key-5D3f9Q"


def masked(key):
    return key[:6] + "••••••" + key[-4:]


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


def environment(context):
    service = ServiceStandIn(context["root"] / "service", [KEY])
    context["service"] = service
    context["provider"] = EchoingProvider()
    start_keyring(context["root"] / "keyring")
    return service.environment()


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
