"""The installed-version probe in the real window, on a fixture home with fake tools on PATH: the
agent page's "检测版本" button shows what the tool answered, a failing tool shows the probe's
error, and two probes of one agent at once are answered once with VERSION_BUSY."""

import os
import stat

from harness import check, invoke, screenshot
from frontend import go, testid, wait_started

FAKE_TOOLS = {
    # A real version command: answers only to --version, with colours off as the probe asks.
    "codex": '[ "$1" = --version ] && [ "$NO_COLOR" = 1 ] && echo "codex-cli 0.46.0"',
    # Installed, but its version command fails (as when its runtime is missing).
    "claude": 'echo "node: not found" >&2; exit 1',
    # Slow enough for a second probe to arrive while the first runs.
    "dsh": 'sleep 2; echo "dsh 0.3.0"',
}


def environment(context):
    tools = context["root"] / "tools"
    tools.mkdir()
    for name, body in FAKE_TOOLS.items():
        path = tools / name
        path.write_text("#!/bin/sh\n" + body + "\n")
        path.chmod(path.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return {"PATH": f"{tools}{os.pathsep}{os.environ.get('PATH', '/usr/bin:/bin')}"}


def probe_on_page(driver, agent):
    go(driver, f"nav-agent-{agent}", f"page-agent-{agent}")
    page = testid(f"page-agent-{agent}")
    button = f"{page} {testid('probe-version')}"
    driver.wait_for(f"return !document.querySelector('{button}').disabled", "the probe button to be ready")
    driver.click(button)
    driver.wait_for(f"return !document.querySelector('{button}').disabled", "the probe to finish")
    return driver.text(f"{page} {testid('version')}")


def test_probe_shows_the_installed_version(driver, context):
    wait_started(driver)
    label = probe_on_page(driver, "codex")
    check(label == "Version 0.46.0", f"the version chip reads {label!r}")
    # Two frames, so that the picture shows the page that was just drawn.
    driver.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
    screenshot(driver, context, "versions-codex-probed")


def test_failed_probe_shows_its_error(driver, context):
    label = probe_on_page(driver, "claude_code")
    check(label == "Version check failed", f"the version chip reads {label!r}")
    error = driver.text(f"{testid('page-agent-claude_code')} {testid('probe-error')}") or ""
    check(error.strip() != "", "no probe error is shown")
    reply = invoke(driver, "agent_probe_version", {"agentId": "claude_code"})["resolved"]
    check(reply["ok"] is True and reply["data"]["status"] == "failed", f"reply {reply}")
    check(reply["data"]["error"]["code"] == "VERSION_EXIT_FAILED", f"reply {reply}")
    check(reply["data"]["path"].endswith("/tools/claude"), f"reply {reply}")


def test_probe_reply_records(driver, context):
    reply = invoke(driver, "agent_probe_version", {"agentId": "opencode"})["resolved"]
    check(reply["ok"] is True, f"reply {reply}")
    data = reply["data"]
    # The wire order is the golden files' concern; the page sees every member.
    check(sorted(data) == sorted(["agentId", "path", "status", "version", "checkedAt", "edition", "desktopVersion", "error"]),
          f"record keys {list(data)}")
    check(data["status"] == "not_installed" and data["path"] is None and data["edition"] == "cli", f"record {data}")
    check(data["checkedAt"].endswith("+00:00"), f"checkedAt {data['checkedAt']}")
    refused = invoke(driver, "agent_probe_version", {"agentId": "codex"}, request_id="not-a-uuid")["resolved"]
    check(refused["ok"] is False and refused["error"]["code"] == "INPUT_INVALID", f"reply {refused}")


BOTH = """
const done = arguments[arguments.length - 1];
const call = (id) => window.__VELQUOR__.invoke("agent_probe_version",
  { request: { requestId: id, payload: { agentId: "deepseek_harness" } } });
Promise.all([call("1b4e28ba-2fa1-41d2-883f-0016d3cca427"), call("2b4e28ba-2fa1-41d2-883f-0016d3cca427")]).then(
  (replies) => done(replies), (error) => done(String(error)));
"""


def test_second_probe_of_one_agent_is_busy(driver, context):
    # The page probes every scanned agent after its start-up: that probe must have ended first.
    go(driver, "nav-agent-deepseek_harness", "page-agent-deepseek_harness")
    button = f"{testid('page-agent-deepseek_harness')} {testid('probe-version')}"
    driver.wait_for(f"return !document.querySelector('{button}').disabled", "the start-up's probe to end")
    replies = driver.execute_async(BOTH)
    check(isinstance(replies, list), f"the calls failed: {replies}")
    outcomes = sorted("busy" if not r["ok"] else r["data"]["status"] for r in replies)
    check(outcomes == ["busy", "success"], f"replies {replies}")
    busy = next(r for r in replies if not r["ok"])
    check(busy["error"] == {"code": "VERSION_BUSY", "message": "该 Agent 正在检测版本，请稍候。", "retryable": True},
          f"busy reply {busy}")
    # Once the first has answered, the flag is free again.
    again = invoke(driver, "agent_probe_version", {"agentId": "deepseek_harness"})["resolved"]
    check(again["ok"] is True and again["data"]["version"] == "0.3.0", f"reply {again}")
