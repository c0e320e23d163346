"""A start-up that succeeds (a keyring on the session bus, fake tools on PATH, a fixture home),
then what the profile pages ask of the Velquor service, against its TLS stand-in: the model test
from the edit dialog (profile_test) and the usage of the agent's key on the agent page and the
home page (profile_usage), the service down included; and the diagnostics file, exported through
the dialog seam, holding none of the planted secrets."""

import json

from harness import ServiceStandIn, check, fake_tools, invoke, screenshot, start_keyring
from frontend import go, testid, wait_started

PROFILE_KEY = "sk-velquor-bootstrapped-7Hq2Lm9Xr4"
CLAUDE_TOKEN = "sk-ant-plantedBootstrapToken24680"
SETTINGS = json.dumps({"env": {"ANTHROPIC_AUTH_TOKEN": CLAUDE_TOKEN}, "includeCoAuthoredBy": False}, indent=2) + "\n"
AGENT = '[data-testid="page-agent-claude_code"]'
SITE_CARD = f'{AGENT} [data-testid="profile-card-site"]'


def environment(context):
    root, home = context["root"], context["home"]
    path = fake_tools(root / "tools", {"claude": "2.1.4 (Claude Code)", "codex": "codex-cli 0.50.0"})
    (home / ".claude").mkdir()
    (home / ".claude" / "settings.json").write_text(SETTINGS)
    (home / ".codex").mkdir()
    (home / ".codex" / "config.toml").write_text('model = "gpt-5"\n')
    answers = root / "dialog-answer.txt"
    answers.write_text("")
    service = ServiceStandIn(root / "service", [PROFILE_KEY])
    context["service"] = service
    start_keyring(root / "keyring")
    return dict(service.environment(), **path,
                VELQUOR_TEST_DIALOG_ANSWERS=str(answers))


def shown(driver, css):
    return driver.execute("const n = document.querySelector(arguments[0]); return n ? n.textContent : null", css)


def test_start_up_is_bootstrapped(driver, context):
    wait_started(driver)
    check(driver.execute(f"return document.querySelector('{testid('error-banner')}') === null"),
          f"the start-up failed: {shown(driver, testid('error-banner'))}")
    check(shown(driver, testid("nav-update")).startswith("v"), f"the version button shows {shown(driver, testid('nav-update'))!r}")
    reply = invoke(driver, "app_bootstrap", {}).get("resolved")
    check(reply and reply["ok"], f"app_bootstrap answered {reply}")
    statuses = {agent["agentId"]: agent["configStatus"] for agent in reply["data"]["agents"]}
    # The start-up scan (scanOnStartup is on by default) replaced the not-scanned inventory.
    check(statuses["claude_code"] == "found" and statuses["codex"] == "found" and statuses["opencode"] == "not_found",
          f"the bootstrap's inventory: {statuses}")
    check(CLAUDE_TOKEN not in json.dumps(reply), "the bootstrap holds the planted token")
    check(driver.execute("return document.querySelectorAll('[data-testid^=\"home-card-\"]').length") == 6, "not six agent cards")
    check(shown(driver, f'{testid("home-card-claude_code")} {testid("quota")}') == "—", "a quota without a key")
    screenshot(driver, context, "bootstrapped-home")


def test_profile_test_from_the_edit_dialog(driver, context):
    service = context["service"]
    go(driver, "nav-agent-claude_code", "page-agent-claude_code")
    # The shell's name for the sign-in the user had, in the page's language.
    title = shown(driver, f'{AGENT} {testid("profile-card-original")} {testid("profile-title")}')
    check(title == "Official Claude sign-in", f"the original card is titled {title!r}")
    driver.click(f'{SITE_CARD} {testid("card-edit")}')
    driver.wait_for_element(testid("dialog-edit"))
    driver.wait_for(f"return !document.querySelector('{testid('edit-key')}').disabled", "the editor to load")
    driver.type_into(testid("edit-key"), "sk-velquor-not-a-known-key-1111")
    driver.type_into(testid("edit-model"), "claude-opus-5")
    driver.click(testid("edit-test"))
    result = testid("edit-test-result")
    driver.wait_for_element(result, "the first test's result")
    driver.wait_for(f"return document.querySelector('{result}')?.dataset.status === 'failed'", "a refused key to fail")
    check(service.paths("POST")[-1:] == ["/v1/messages"], f"the service saw {service.paths()}")

    driver.type_into(testid("edit-key"), PROFILE_KEY)
    driver.click(testid("edit-test"))
    driver.wait_for(f"return document.querySelector('{result}')?.dataset.status === 'model_ok'", "the model test to pass")
    method, path, headers = service.requests[-1]
    check((method, path) == ("POST", "/v1/messages"), f"the test went to {method} {path}")
    check(headers.get("Authorization") == f"Bearer {PROFILE_KEY}" and "x-api-key" not in {k.lower() for k in headers},
          "Claude Code's test does not send its key as a bearer token")
    text = shown(driver, result)
    check(text.startswith("The model answered · ") and text.endswith(service.origin + "/v1/messages"), f"the result shows {text!r}")
    # The reply quoted the key; only the field being edited holds it.
    check(PROFILE_KEY not in driver.execute("return document.documentElement.outerHTML"), "the page shows the key")
    screenshot(driver, context, "bootstrapped-profile-test")
    # Tested, not stored: the save comes now, without switching.
    driver.click(testid("edit-save"))
    driver.wait_for(f"return document.querySelector('{testid('dialog-edit')}') === null", "the dialog to close")
    driver.wait_for(f"return document.querySelector('{SITE_CARD} {testid('profile-key')}')?.textContent.includes('••••••')",
                    "the masked key on the site card")


def test_usage_on_the_agent_and_home_pages(driver, context):
    service = context["service"]
    before = len(service.requests)
    quota = f'{AGENT} {testid("quota")}'
    check(shown(driver, quota) == "Not queried", f"the quota before a query shows {shown(driver, quota)!r}")
    driver.click(f'{AGENT} {testid("usage-query")}')
    driver.wait_for(f"return document.querySelector('{quota}')?.textContent === '1,234,567'", "the balance of the key")
    sent = sorted((path, headers.get("Authorization")) for _, path, headers in service.requests[before:])
    check(sent == [("/api/log/token", f"Bearer {PROFILE_KEY}"), ("/api/usage/token/", f"Bearer {PROFILE_KEY}")],
          f"the service saw {sent}")
    total = shown(driver, f'{AGENT} {testid("token-total")}')
    check(total.startswith("2.4K tokens"), f"the token total shows {total!r}")
    summary = shown(driver, f'{AGENT} {testid("token-summary")}')
    check(summary == "Last 3 log records · 2 calls", f"the token summary shows {summary!r}")
    screenshot(driver, context, "bootstrapped-usage")

    service.available = "7654321"
    go(driver, "nav-home", "page-home")
    card = testid("home-card-claude_code")
    check(shown(driver, f"{card} {testid('quota')}") == "1,234,567", "the home card lost the agent's result")
    driver.click(f"{card} {testid('usage-refresh')}")
    driver.wait_for(f"return document.querySelector('{card} {testid('quota')}')?.textContent === '7,654,321'",
                    "the refreshed balance on the home card")

    # The service down: the command still answers with the card; the last results stay, marked.
    service.down = True
    go(driver, "nav-agent-claude_code", "page-agent-claude_code")
    driver.click(f'{AGENT} {testid("usage-query")}')
    driver.wait_for_element(f'{AGENT} {testid("quota-error")}', "the usage error")
    driver.wait_for_element(f'{AGENT} {testid("token-error")}', "the token-log error")
    check(shown(driver, quota) == "7,654,321", f"the last balance is gone: {shown(driver, quota)!r}")
    check(shown(driver, f'{AGENT} {testid("quota-fetched")}').endswith(" · last result"), "the old balance is not marked")
    check(driver.execute(f"return document.querySelector('{testid('error-banner')}') === null"), "a failed query became a page error")
    screenshot(driver, context, "bootstrapped-usage-service-down")
    service.down = False


def test_diagnostics_hold_no_planted_secret(driver, context):
    target = context["root"] / "diagnostics.json"
    (context["root"] / "dialog-answer.txt").write_text(f"{target}\n")
    go(driver, "nav-settings", "page-settings")
    driver.click(testid("diagnostics-export"))
    driver.wait_for(f"return document.querySelector('{testid('toast')}')?.textContent === 'Diagnostics exported.'",
                    "the export's toast")
    text = target.read_text()
    document = json.loads(text)
    codes = {agent["agentId"]: agent["configStatus"] for agent in document["agents"]}
    check(codes["claude_code"] == "found", f"the diagnostics' agents: {codes}")
    for planted in [PROFILE_KEY, CLAUDE_TOKEN, str(context["home"]), context["service"].origin, "ANTHROPIC"]:
        check(planted not in text, f"the diagnostics file holds {planted!r}")
