"""The front end in the real window: start-up, pages, navigation remembered across a restart,
the language, a dialog, keyboard reach and accessibility, after a start-up whose bootstrap
succeeds."""

from harness import PAGE_TITLE, check, metadata_database, screenshot, settings_row, start_keyring
from frontend import check_keyboard_reach, command_missing, command_outcome, go, press_key, run_axe, testid, wait_started

AGENTS = ["codex", "claude_code", "opencode", "deepseek_harness", "workbuddy", "claude_desktop"]
BRIDGE_MESSAGE_EN = "Cannot reach the local core. Please restart the desktop app."


def environment(context):
    # The start-up's bootstrap and cards need the Secret Service: a throwaway keyring.
    start_keyring(context["root"] / "keyring")
    return {}


def test_start_up(driver, context):
    wait_started(driver)
    check(driver.execute(f"return document.querySelector('{testid('app')}').dataset.mode") == "desktop", "not in desktop mode")
    outcome = command_outcome(driver, "app_bootstrap")
    context["bootstrap"] = outcome.get("resolved", {}).get("ok") is True
    check(context["bootstrap"], f"app_bootstrap answered {outcome}")
    check(driver.execute(f"return document.querySelector('{testid('error-banner')}') === null"),
          f"the start-up failed: {driver.text(testid('error-banner'))}")
    check(driver.text(testid("nav-update")).startswith("v"), "the version button shows no version")
    check(driver.session_call("GET", "/title") == PAGE_TITLE, "the English title is not set")
    check(driver.text(testid("page-name")) == "Home", f"the start page is {driver.text(testid('page-name'))}")
    check(driver.execute("return document.querySelectorAll('[data-testid^=\"home-card-\"]').length") == 6, "not six agent cards")


def test_every_page_accessible_and_pictured(driver, context):
    wait_started(driver)
    language = driver.execute(f"return document.querySelector('{testid('app')}').dataset.language")
    pages = [("nav-home", "page-home", "home")] + [(f"nav-agent-{a}", f"page-agent-{a}", a) for a in AGENTS] + [("nav-settings", "page-settings", "settings")]
    for nav, page, name in pages:
        go(driver, nav, page)
        run_axe(driver, name)
        screenshot(driver, context, f"page-{name}-{language}")
    go(driver, "nav-home", "page-home")
    check_keyboard_reach(driver, "the home page")
    go(driver, "nav-settings", "page-settings")
    check_keyboard_reach(driver, "the settings page")


def test_install_guide_dialog(driver, context):
    go(driver, "nav-agent-codex", "page-agent-codex")
    driver.execute(f"document.querySelector('{testid('install-guide-open')}').focus()")
    driver.click(testid("install-guide-open"))
    driver.wait_for_element(testid("dialog-install"))
    command = driver.text(testid("install-command"))
    check(command == "npm install -g @openai/codex@latest --registry=https://registry.npmmirror.com", f"command {command!r}")
    try:
        run_axe(driver, "the install guide")
        check_keyboard_reach(driver, "the install guide")
        screenshot(driver, context, "dialog-install-en")
        driver.execute(f"document.querySelector('{testid('install-official')}').focus()")
    finally:
        press_key(driver, "\ue00c")  # Escape
    driver.wait_for(f"return document.querySelector('{testid('dialog-install')}') === null", "Escape to close the dialog")
    focused = driver.execute("return document.activeElement && document.activeElement.dataset.testid")
    check(focused == "install-guide-open", f"the focus went back to {focused!r}")


def test_version_probe_error_state(driver, context):
    go(driver, "nav-agent-codex", "page-agent-codex")
    driver.click(testid("probe-version"))
    driver.wait_for(f"return document.querySelector('{testid('version')}').textContent !== 'Reading version…'", "the probe to end")
    if command_missing(driver, "agent_probe_version", {"agentId": "codex"}):
        driver.wait_for_element(testid("probe-error"))
        check(driver.text(testid("probe-error")) == BRIDGE_MESSAGE_EN, f"probe error {driver.text(testid('probe-error'))!r}")
        check(driver.text(testid("version")) == "Version check failed", f"version label {driver.text(testid('version'))!r}")


def test_navigation_remembered_across_restart(driver, context):
    database = metadata_database(context)
    go(driver, "nav-agent-claude_code", "page-agent-claude_code")
    check(driver.session_call("GET", "/url").endswith("#/agents/claude-code"), "the hash did not follow the page")
    for _ in range(100):
        if settings_row(database)[1].get("lastRoute") == "/agents/claude-code":
            break
        driver.execute_async("setTimeout(arguments[0], 50)")
    check(settings_row(database)[1]["lastRoute"] == "/agents/claude-code", f"lastRoute is {settings_row(database)[1]}")
    driver = context["app"].restart()
    wait_started(driver)
    expected = "page-agent-claude_code" if context.get("bootstrap") else "page-home"
    driver.wait_for_element(testid(expected), f"the {expected} page after the restart")


def test_language_switch(driver, context):
    wait_started(driver)
    toggle = testid("language-toggle")
    if not context.get("bootstrap"):
        # Without the bootstrap reply the page cannot know the stored language: the switch waits.
        check(driver.execute(f"return document.querySelector('{toggle}').disabled"), "the language switch is enabled without a bootstrap")
        return
    driver.click(toggle)
    driver.wait_for("return document.title === 'Velquor · 本地 AI 工具管理'", "the Chinese title")
    check(driver.text(testid("page-name")) in ("首页", "Claude Code"), "the page is not in Chinese")
    check(settings_row(metadata_database(context))[1]["locale"] == "zh-CN", "the locale was not saved")
    for nav, page, name in [("nav-home", "page-home", "home"), ("nav-settings", "page-settings", "settings")] + [
            (f"nav-agent-{a}", f"page-agent-{a}", a) for a in AGENTS]:
        go(driver, nav, page)
        screenshot(driver, context, f"page-{name}-zh-CN")
    driver.click(toggle)
    driver.wait_for(f"return document.title === '{PAGE_TITLE}'", "the English title again")
