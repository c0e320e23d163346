"""The scan, the configuration sources, the diagnostics export and the link commands in the real
window, on a fixture home whose configs hold planted secrets. Dialogs answer from a file (the test
seam of the automation build); links and folders go to a fake xdg-open on PATH that writes down
what it was asked to open."""

import json
import os
import stat
import time

from harness import STEP_TIMEOUT, check, invoke, screenshot, start_keyring
from frontend import go, testid, wait_started

CODEX_KEY = "sk-codexPlantedSecret0123456789abcdef"
CLAUDE_TOKEN = "sk-ant-plantedClaudeToken9876543210zyxw"
MANUAL_TOKEN = "manualPlantedToken5555aaaa7777bbbb9999"

CODEX_TOML = '# planted\nmodel = "gpt-5"\nmodel_provider = "velquor"\n\n[model_providers.velquor]\nname = "Velquor"\nbase_url = "https://api.velquor.com/v1"\nenv_key = "VELQUOR_KEY"\n'
CODEX_AUTH = json.dumps({"auth_mode": "apikey", "OPENAI_API_KEY": CODEX_KEY})
CLAUDE_SETTINGS = json.dumps({"env": {"ANTHROPIC_BASE_URL": "https://api.velquor.com", "ANTHROPIC_AUTH_TOKEN": CLAUDE_TOKEN}}, indent=2)
MANUAL_SETTINGS = '{\r\n  "env": {\r\n    "ANTHROPIC_AUTH_TOKEN": "' + MANUAL_TOKEN + '"\r\n  }\r\n}\r\n'


def environment(context):
    root, home = context["root"], context["home"]
    (home / ".codex").mkdir()
    (home / ".codex" / "config.toml").write_text(CODEX_TOML)
    (home / ".codex" / "auth.json").write_text(CODEX_AUTH)
    (home / ".claude").mkdir()
    (home / ".claude" / "settings.json").write_text(CLAUDE_SETTINGS)
    (home / "picked").mkdir()
    (home / "picked" / "team-settings.json").write_bytes(MANUAL_SETTINGS.encode())
    (home / "picked" / "notes.txt").write_text("not a config")
    tools = root / "tools"
    tools.mkdir()
    opener = tools / "xdg-open"
    opener.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{root / 'opened.txt'}'\n")
    opener.chmod(opener.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    answers = root / "dialog-answer.txt"
    answers.write_text("")
    start_keyring(root / "keyring")  # so the start-up's bootstrap succeeds
    return {"PATH": f"{tools}{os.pathsep}{os.environ.get('PATH', '/usr/bin:/bin')}",
            "VELQUOR_TEST_DIALOG_ANSWERS": str(answers)}


def answer_dialog(context, path):
    (context["root"] / "dialog-answer.txt").write_text(f"{path}\n" if path else "")


def dialogs_shown(context):
    log = context["root"] / "dialog-answer.txt.log"
    return [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []


def opened(context, count):
    """The addresses the fake opener received, once there are `count` of them."""
    path = context["root"] / "opened.txt"
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline:
        lines = path.read_text().splitlines() if path.exists() else []
        if len(lines) >= count:
            return lines
        time.sleep(0.05)
    return path.read_text().splitlines() if path.exists() else []


def ok(reply, what):
    check("resolved" in reply and reply["resolved"]["ok"] is True, f"{what}: {reply}")
    return reply["resolved"]["data"]


def error(reply, code, message=None):
    check("resolved" in reply and reply["resolved"]["ok"] is False, f"expected {code}: {reply}")
    found = reply["resolved"]["error"]
    check(found["code"] == code and (message is None or found["message"] == message), f"expected {code}: {found}")
    return found


def scan(driver):
    return {entry["agentId"]: entry for entry in ok(invoke(driver, "agents_scan", {}), "agents_scan")}


def test_scan_lists_the_fixture_configs(driver, context):
    wait_started(driver)
    agents = list(scan(driver).values())
    statuses = {a["agentId"]: a["configStatus"] for a in agents}
    check(statuses["codex"] == "found" and statuses["claude_code"] == "found", f"statuses {statuses}")
    check(statuses["opencode"] == "not_found", f"statuses {statuses}")
    codex = next(a for a in agents if a["agentId"] == "codex")
    families = sorted(s["schemaFamily"] for s in codex["sources"])
    check(families == ["codex_auth", "codex_toml"], f"codex families {families}")
    auth = next(s for s in codex["sources"] if s["schemaFamily"] == "codex_auth")
    check(auth["summary"]["credentialSource"] == "API Key 登录（auth.json）", f"auth summary {auth['summary']}")
    check(CODEX_KEY not in json.dumps(agents), "a scan record holds the Codex key")
    context["sources"] = {a["agentId"]: a["sources"] for a in agents}


def test_rescan_from_the_page_keeps_ids(driver, context):
    before = {s["path"]: s["sourceId"] for s in context["sources"]["codex"]}
    if driver.execute(f"return !!document.querySelector('{testid('rescan')}') && !document.querySelector('{testid('rescan')}').disabled"):
        driver.click(testid("rescan"))
    again = scan(driver)
    after = {s["path"]: s["sourceId"] for s in again["codex"]["sources"]}
    check(before == after, f"ids changed: {before} -> {after}")
    check(len(again) == 6, f"scan of {len(again)} agents")


def test_choose_manual_source_through_the_dialog(driver, context):
    picked = context["home"] / "picked"
    answer_dialog(context, None)
    check(ok(invoke(driver, "config_choose_source", {"agentId": "claude_code"}), "cancel") is None, "a cancelled dialog")
    answer_dialog(context, picked / "notes.txt")
    error(invoke(driver, "config_choose_source", {"agentId": "claude_code"}), "FORMAT_UNSUPPORTED",
          "请选择与该 Agent 匹配的 TOML、JSON 或 JSONC 配置文件。")
    answer_dialog(context, picked / "team-settings.json")
    entry = ok(invoke(driver, "config_choose_source", {"agentId": "claude_code"}), "choose")
    manual = [s for s in entry["sources"] if s["scope"] == "manual"]
    check(len(manual) == 1 and manual[0]["path"].endswith("/picked/team-settings.json"), f"sources {entry['sources']}")
    check("源文件使用 CRLF；已保留原始换行。" in manual[0]["warnings"], f"warnings {manual[0]['warnings']}")
    check(MANUAL_TOKEN not in json.dumps(entry), "the chosen file's token is in the scan record")
    shown = dialogs_shown(context)
    check(len(shown) == 3 and shown[-1] == {"kind": "open", "title": "选择配置文件（只读）", "filter": "Agent 配置",
                                            "extensions": ["json"], "suggestedName": ""}, f"dialogs {shown}")
    # Registered for the run: a later scan shows it, under the same id.
    check(any(s["sourceId"] == manual[0]["sourceId"] and s["scope"] == "manual" for s in scan(driver)["claude_code"]["sources"]),
          "a new scan lost the manual source")
    context["manual"] = manual[0]


def test_preview_and_document_mask_secrets(driver, context):
    source = next(s for s in context["sources"]["claude_code"] if s["scope"] == "user")
    request = {"sourceId": source["sourceId"], "expectedContentHash": source["contentHash"]}
    preview = ok(invoke(driver, "config_read_preview", request), "preview")
    check(preview["format"] == "json" and CLAUDE_TOKEN not in preview["text"], f"preview {preview}")
    document = ok(invoke(driver, "config_read_document", request), "document")
    check(document["text"] == CLAUDE_SETTINGS and document["schemaFamily"] == source["schemaFamily"], f"document {document}")
    check(["env", "ANTHROPIC_AUTH_TOKEN"] in document["sensitivePaths"], f"sensitive {document['sensitivePaths']}")
    stale = dict(request, expectedContentHash="0" * 64)
    error(invoke(driver, "config_read_preview", stale), "CONTENT_HASH_MISMATCH", "配置已变化，请重新检测后再打开预览。")
    error(invoke(driver, "config_read_document", stale), "CONTENT_HASH_MISMATCH", "文件已变化，请重新检测后读取。")
    unknown = {"sourceId": "d9428888-122b-41a4-8f6a-3a1e3e9e4c11", "expectedContentHash": source["contentHash"]}
    error(invoke(driver, "config_read_preview", unknown), "SOURCE_NOT_FOUND", "未授权或已失效的配置来源，请重新检测。")
    manual = context["manual"]
    document = ok(invoke(driver, "config_read_document", {"sourceId": manual["sourceId"],
                                                          "expectedContentHash": manual["contentHash"]}), "manual document")
    check(document["text"] == MANUAL_SETTINGS, "the CR LF text was not kept")


def test_reveal_opens_the_folder(driver, context):
    source = next(s for s in context["sources"]["codex"] if s["schemaFamily"] == "codex_toml")
    check(ok(invoke(driver, "config_reveal_source", {"sourceId": source["sourceId"]}), "reveal") is None, "reveal data")
    lines = opened(context, 1)
    check(lines == [str(context["home"] / ".codex")], f"opened {lines}")
    error(invoke(driver, "config_reveal_source", {"sourceId": "d9428888-122b-41a4-8f6a-3a1e3e9e4c11"}), "SOURCE_NOT_FOUND")
    check(opened(context, 1) == lines, "an unknown source opened something")


def test_links_open_only_web_pages(driver, context):
    count = len(opened(context, 0))
    for url in ["file:///etc/passwd", "javascript:alert(1)", "data:text/html,<b>x</b>", "mailto:a@b.example",
                "https://user@velquor.com/"]:
        error(invoke(driver, "web_link_open", {"url": url}), "INPUT_INVALID", "只支持 HTTP 或 HTTPS 网页链接。")
    ok(invoke(driver, "web_link_open", {"url": "  https://Velquor.com/docs?a=1&b=%20#top "}), "web link")
    ok(invoke(driver, "official_link_open", {"destination": "opencode"}), "official link")
    error(invoke(driver, "official_link_open", {"destination": "OpenCode"}), "INPUT_INVALID", "未知的官方链接。")
    lines = opened(context, count + 2)
    # Each link goes to its own detached opener, so the two can finish in either order.
    check(sorted(lines[count:]) == ["https://opencode.ai/download", "https://velquor.com/docs?a=1&b=%20#top"],
          f"opened {lines}")
    # A platform outside the three is refused while the request is read: no envelope.
    bad = invoke(driver, "workbuddy_download_url", {"platform": "linux-x64"})
    check("rejected" in bad, f"workbuddy_download_url answered {bad}")


def test_diagnostics_export_from_the_settings_page(driver, context):
    target = context["root"] / "exported" / "diagnostics.json"
    answer_dialog(context, target)
    go(driver, "nav-settings", "page-settings")
    # The folder does not exist: the write fails, the page shows it, and no file is left.
    driver.click(testid("diagnostics-export"))
    driver.wait_for_element(testid("error-message"), "the failed export's error")
    check(driver.text(testid("error-message")) == "The diagnostics file could not be saved. Choose a writable location.",
          f"banner {driver.text(testid('error-message'))!r}")
    check(not target.exists(), "a failed export left a file")
    target.parent.mkdir()
    target.write_text("old content that is longer than nothing")
    driver.click(testid("diagnostics-export"))
    driver.wait_for_element(testid("toast"), "the export's toast")
    text = target.read_text()
    check(text.startswith('{\n  "agents": [') and text.endswith("}"), f"layout {text[:40]!r}...{text[-5:]!r}")
    document = json.loads(text)
    check(sorted(document) == ["agents", "appVersion", "arch", "os", "siteConfigured"], f"keys {sorted(document)}")
    check([a["agentId"] for a in document["agents"]] ==
          ["codex", "claude_code", "opencode", "deepseek_harness", "workbuddy", "claude_desktop"], "agent order")
    for agent in document["agents"]:
        check(sorted(agent) == ["agentId", "configStatus", "errorCode", "executableStatus", "sources"], f"agent {agent}")
        for source in agent["sources"]:
            check(sorted(source) == ["contentHash", "schemaFamily", "scope"], f"source {source}")
    for planted in [CODEX_KEY, CLAUDE_TOKEN, MANUAL_TOKEN, str(context["home"]), "api.velquor.com", "gpt-5", "ANTHROPIC"]:
        check(planted not in text, f"the diagnostics file holds {planted!r}")
    shown = dialogs_shown(context)[-1]
    check(shown["kind"] == "save" and shown["suggestedName"] == "norrow-diagnostics.json" and shown["extensions"] == ["json"],
          f"save dialog {shown}")
    answer_dialog(context, None)
    reply = ok(invoke(driver, "diagnostics_export", {}), "cancelled export")
    check(reply is False, f"a cancelled export answered {reply}")
    screenshot(driver, context, "commands-diagnostics-exported")
