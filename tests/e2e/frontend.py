"""Helpers for driving the front end's pages (web/TESTIDS.md lists the data-testid names)."""

import json
import pathlib

from harness import INVOKE, check

AXE = pathlib.Path(__file__).resolve().parents[2] / "web" / "node_modules" / "axe-core" / "axe.min.js"


def testid(name):
    return f'[data-testid="{name}"]'


def wait_started(driver):
    """Waits until the start-up sequence has ended (loaded or failed)."""
    driver.wait_started()


def command_missing(driver, command, payload=None):
    """Whether the shell refuses `command` as not in its table (asked through the bridge itself)."""
    request = {"requestId": "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "payload": payload or {}}
    outcome = driver.execute_async(INVOKE, command, {"request": request})
    return "rejected" in outcome and f"command {command} not found" in outcome["rejected"]


def command_outcome(driver, command, payload=None):
    """How the shell answers `command` right now: {"resolved": reply} or {"rejected": message}."""
    request = {"requestId": "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "payload": payload or {}}
    return driver.execute_async(INVOKE, command, {"request": request})


def go(driver, route_testid, page_testid):
    driver.click(testid(route_testid))
    driver.wait_for_element(testid(page_testid))


def run_axe(driver, what):
    """Runs axe-core in the page; fails on any serious or critical violation."""
    if not driver.execute("return typeof window.axe === 'object'"):
        driver.execute(AXE.read_text(encoding="utf-8") + "\n;return true;")
    result = driver.execute_async("""
const done = arguments[arguments.length - 1];
window.axe.run(document, { resultTypes: ["violations"] }).then(
  (r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ")).slice(0, 5) }))),
  (e) => done([{ id: "axe-failed", impact: "critical", nodes: [String(e)] }]));
""")
    bad = [v for v in result if v["impact"] in ("serious", "critical")]
    check(not bad, f"accessibility violations on {what}: {json.dumps(bad, ensure_ascii=False)}")


def press_tab(driver, shift=False):
    keys = [{"type": "keyDown", "value": "\ue008"}] if shift else []
    keys += [{"type": "keyDown", "value": "\ue004"}, {"type": "keyUp", "value": "\ue004"}]
    if shift:
        keys.append({"type": "keyUp", "value": "\ue008"})
    driver.session_call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": keys}]})


def press_key(driver, key):
    actions = [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
    driver.session_call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})


# Marks every enabled control of the page (or of the open dialog) and counts them.
MARK_CONTROLS = """
document.querySelectorAll('[data-e2e-control]').forEach((e) => delete e.dataset.e2eControl);
const scope = document.querySelector('[role="dialog"]') || document;
const controls = [...scope.querySelectorAll('button, a[href], input, select, textarea, summary')]
  .filter((e) => !e.disabled && e.offsetParent !== null);
controls.forEach((e, i) => { e.dataset.e2eControl = String(i); });
return controls.length;
"""


def check_keyboard_reach(driver, what):
    """Tabs through the page and checks that every enabled control receives the focus."""
    count = driver.execute(MARK_CONTROLS)
    # From the start of the page, or from the open dialog itself (Tab stays inside a dialog).
    driver.execute("const d = document.querySelector('[role=\"dialog\"]'); if (d) d.focus(); else document.activeElement?.blur();")
    reached = set()
    for _ in range(count * 3 + 10):
        press_tab(driver)
        mark = driver.execute("return document.activeElement ? document.activeElement.dataset.e2eControl ?? null : null")
        if mark is not None:
            reached.add(mark)
        if len(reached) == count:
            break
    missing = driver.execute(
        "return [...document.querySelectorAll('[data-e2e-control]')].filter((e) => !arguments[0].includes(e.dataset.e2eControl))"
        ".map((e) => e.dataset.testid || e.textContent.trim().slice(0, 30))", sorted(reached))
    check(not missing, f"not reachable by keyboard on {what}: {missing}")
