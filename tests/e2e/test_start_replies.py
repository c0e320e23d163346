"""The shell answers the page's start-up commands with its document: the started page is in the
document before the window's first paint (no empty page drawn first), and a reload is answered
afresh, showing what changed on disk in between."""

from harness import check, fake_tools, start_keyring
from frontend import testid, wait_started

CODEX_INSTALL = f'{testid("home-card-codex")} {testid("install")}'


def environment(context):
    tools = context["root"] / "tools"
    context["tools"] = tools
    start_keyring(context["root"] / "keyring")
    return fake_tools(tools, {})


def started_before_first_paint(driver):
    # The page marks itself started before its first paint: wait for that paint.
    driver.wait_for("return performance.getEntriesByName('first-contentful-paint').length > 0", "the first paint")
    times = driver.execute(
        "const ready = performance.getEntriesByName('velquor-ready')[0];"
        " const paint = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');"
        " return [ready ? ready.startTime : null, paint ? paint.startTime : null];")
    check(times[0] is not None and times[1] is not None, f"no ready mark or no first paint: {times}")
    check(times[0] <= times[1], f"the page was started at {times[0]} ms, after its first paint at {times[1]} ms")


def home_cards(driver):
    return driver.execute("return document.querySelectorAll('[data-testid^=\"home-card-\"]').length")


def test_first_paint_is_the_started_page(driver, context):
    wait_started(driver)
    check(driver.execute(f"return document.querySelector('{testid('error-banner')}') === null"), "the start-up failed")
    check(home_cards(driver) == 6, "not six agent cards")
    started_before_first_paint(driver)
    check(driver.execute("return window.__VELQUOR__.takePrepared('app_bootstrap') === undefined"),
          "the prepared bootstrap reply was left untaken")
    check(driver.execute(f"return document.querySelector('{CODEX_INSTALL}') !== null"),
          "Codex is shown installed before it is")


def test_a_reload_is_answered_afresh(driver, context):
    fake_tools(context["tools"], {"codex": "codex-cli 0.50.0"})
    driver.session_call("POST", "/refresh", {})
    wait_started(driver)
    check(home_cards(driver) == 6, "not six agent cards after the reload")
    started_before_first_paint(driver)
    check(driver.execute(f"return document.querySelector('{CODEX_INSTALL}') === null"),
          "the reloaded page still shows Codex not installed")
