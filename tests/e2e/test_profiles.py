"""The product's main job through the real window: the site profile saved with activate on a
fixture home, the tool's file changed on disk and the card turned "site", then the switch back
giving the user's original bytes."""


from harness import check, fake_tools, screenshot, start_keyring
from frontend import go, testid, wait_started

# Claude Code's settings as a user keeps them: an unrelated key, a CR LF line end and a BOM.
SETTINGS = ("\ufeff{\r\n  \"$schema\": \"https://json.schemastore.org/claude-code-settings.json\",\r\n"
            "  \"env\": {\r\n    \"DISABLE_TELEMETRY\": \"1\"\r\n  },\r\n  \"includeCoAuthoredBy\": false\r\n}\r\n")
SITE_KEY = "sk-velquor-e2e-0123456789"


def settings_file(context):
    return context["home"] / ".claude" / "settings.json"


def environment(context):
    # Claude Code counts as installed when its command is on PATH.
    path = fake_tools(context["root"] / "bin", {"claude": "2.0.0"})
    settings = settings_file(context)
    settings.parent.mkdir(parents=True)
    settings.write_bytes(SETTINGS.encode("utf-8"))
    # The private store seals its records with a key in the Secret Service.
    start_keyring(context["root"] / "keyring")
    return path


def card(name):
    return f'[data-testid="page-agent-claude_code"] [data-testid="profile-card-{name}"]'


def wait_active(driver, name):
    driver.wait_for(f"return document.querySelector('{card(name)}')?.dataset.active === 'true'",
                    f"the {name} card to be active")


def test_save_with_activate_then_switch_back(driver, context):
    original = settings_file(context).read_bytes()
    wait_started(driver)
    go(driver, "nav-agent-claude_code", "page-agent-claude_code")
    wait_active(driver, "original")

    driver.click(f'{card("site")} [data-testid="card-edit"]')
    driver.wait_for_element(testid("dialog-edit"))
    driver.wait_for(f"return !document.querySelector('{testid('edit-key')}').disabled", "the editor to load")
    driver.type_into(testid("edit-key"), SITE_KEY)
    driver.type_into(testid("edit-model"), "claude-opus-5")
    driver.wait_for(f"return !document.querySelector('{testid('edit-apply')}').disabled", "the apply button")
    driver.click(testid("edit-apply"))
    wait_active(driver, "site")
    screenshot(driver, context, "profiles-site-active")

    written = settings_file(context).read_bytes().decode("utf-8-sig")
    check(SITE_KEY in written and "ANTHROPIC_BASE_URL" in written, f"the settings file was not pointed at the site:\n{written}")
    check('"DISABLE_TELEMETRY": "1"' in written and "\r\n" in written, "the user's keys and line ends were not kept")
    model = driver.text(f'{card("site")} [data-testid="profile-model"]')
    check(model == "claude-opus-5", f"the site card shows model {model!r}")

    driver.wait_for(f"return !document.querySelector('{card('original')} [data-testid=\"card-switch\"]').disabled",
                    "the switch back to be offered")
    driver.click(f'{card("original")} [data-testid="card-switch"]')
    wait_active(driver, "original")
    check(settings_file(context).read_bytes() == original, "the switch back did not give the original bytes")
    store = context["data"] / "dev.norrow.desktop" / "profiles" / "claude_code.json"
    check(store.is_file() and SITE_KEY.encode() not in store.read_bytes(), "the stored record is missing or not sealed")


def test_launch_and_update_check_from_the_agent_page(driver, context):
    # The card that is active now offers the launch; off Windows the page shows why it cannot.
    go(driver, "nav-agent-claude_code", "page-agent-claude_code")
    wait_active(driver, "original")
    driver.wait_for(f"return !document.querySelector('{card('original')} [data-testid=\"card-launch\"]').disabled",
                    "the launch button")
    driver.click(f'{card("original")} [data-testid="card-launch"]')
    driver.wait_for_element(testid("error-message"))
    message = driver.text(testid("error-message"))
    check(message in ("当前系统暂不支持辅助启动。", "Launching is not supported on this system yet."),
          f"the launch shows {message!r}")
    screenshot(driver, context, "launch-unsupported")

    # The agent's update check: the installed version is probed first, the latest one asked of its
    # registry (unreachable here), and the page shows one of the two answers.
    panel = '[data-testid="page-agent-claude_code"] [data-testid="update-panel-agent"]'
    driver.click(f'{panel} [data-testid="update-check"]')
    driver.wait_for(f"return document.querySelector('{panel} [data-testid=\"update-status\"]') ||"
                    f" document.querySelector('{panel} [data-testid=\"update-error\"]')", "the update check's answer")
    if driver.execute(f"return !!document.querySelector('{panel} [data-testid=\"update-status\"]')"):
        versions = driver.text(f'{panel} [data-testid="update-versions"]')
        check("2.0.0" in versions, f"the update check does not show the installed version: {versions!r}")
    else:
        check(driver.text(f'{panel} [data-testid="update-error"]') != "", "the update check's error is empty")
    screenshot(driver, context, "agent-update-check")
