"""Every dialog of the front end in the real window, in English and then in Chinese: the edit
dialog with its advanced settings (Claude Code's and Codex's), the note dialog, the file view of
both cards and the install guide. Each is checked for accessibility and pictured into the build
folder; its title must be in the page's language."""


from harness import PAGE_TITLE, check, fake_tools, screenshot, start_keyring
from frontend import go, press_key, run_axe, testid, wait_started

SITE_KEY = "sk-velquor-dialogs-0123456789"
CHINESE_TITLE = "Velquor · 本地 AI 工具管理"
# The dialog titles that say which language the dialog is drawn in.
NOTE_TITLES = {"en": "Configuration note", "zh-CN": "配置备注"}


def environment(context):
    root, home = context["root"], context["home"]
    path = fake_tools(root / "tools", {"claude": "2.1.4 (Claude Code)", "codex": "codex-cli 0.50.0"})
    (home / ".claude").mkdir()
    (home / ".claude" / "settings.json").write_text('{\n  "model": "opus",\n  "includeCoAuthoredBy": false\n}\n')
    (home / ".codex").mkdir()
    (home / ".codex" / "config.toml").write_text('# my Codex\nmodel = "gpt-5"\n')
    start_keyring(root / "keyring")
    return path


def card(agent, kind):
    return f'[data-testid="page-agent-{agent}"] [data-testid="profile-card-{kind}"]'


def language(driver):
    return driver.execute(f"return document.querySelector('{testid('app')}').dataset.language")


def close(driver, dialog):
    press_key(driver, "\ue00c")  # Escape
    driver.wait_for(f"return document.querySelector('{testid(dialog)}') === null", f"{dialog} to close")


def open_card_dialog(driver, agent, kind, button, dialog):
    go(driver, f"nav-agent-{agent}", f"page-agent-{agent}")
    driver.wait_for(f"return !document.querySelector('{card(agent, kind)} {testid(button)}').disabled", f"{button} to be offered")
    driver.click(f"{card(agent, kind)} {testid(button)}")
    driver.wait_for_element(testid(dialog))


def picture(driver, context, name):
    run_axe(driver, f"the {name} dialog")
    screenshot(driver, context, f"dialog-{name}-{language(driver)}")


def edit_dialog(driver, context, agent, fields):
    open_card_dialog(driver, agent, "site", "card-edit", "dialog-edit")
    driver.wait_for(f"return document.querySelector('{testid('edit-loading')}') === null", "the editor to load")
    driver.execute(f"document.querySelector('{testid('dialog-edit')} {testid('advanced')}').open = true")
    for field in fields:
        driver.wait_for_element(f'{testid("dialog-edit")} {testid(field)}', f"the advanced setting {field}")
    picture(driver, context, f"edit-{agent}")
    close(driver, "dialog-edit")


def every_dialog(driver, context):
    edit_dialog(driver, context, "claude_code", ["adv-attribution", "adv-effort", "adv-autoupdate"])
    edit_dialog(driver, context, "codex", ["adv-whitelist", "adv-context-window", "adv-compact-limit"])

    open_card_dialog(driver, "claude_code", "site", "card-note", "dialog-note")
    title = driver.text(f'{testid("dialog-note")} {testid("dialog-title")}')
    check(title == NOTE_TITLES[language(driver)], f"the note dialog is titled {title!r}")
    picture(driver, context, "note")
    close(driver, "dialog-note")

    for kind in ("original", "site"):
        open_card_dialog(driver, "claude_code", kind, "card-view", "dialog-files")
        driver.wait_for(f"return document.querySelector('{testid('files-loading')}') === null", "the files to be read")
        text = driver.text(f'{testid("dialog-files")} {testid("files-text")}') or ""
        check(SITE_KEY not in text, f"the {kind} file view shows the key unmasked")
        picture(driver, context, f"files-{kind}")
        close(driver, "dialog-files")

    go(driver, "nav-agent-codex", "page-agent-codex")
    driver.click(testid("install-guide-open"))
    driver.wait_for_element(testid("dialog-install"))
    picture(driver, context, "install")
    close(driver, "dialog-install")


def test_key_saved_for_the_site_card(driver, context):
    # A saved key gives the site card its file view (the preview of what enabling writes).
    wait_started(driver)
    open_card_dialog(driver, "claude_code", "site", "card-edit", "dialog-edit")
    driver.wait_for(f"return !document.querySelector('{testid('edit-key')}').disabled", "the editor to load")
    driver.type_into(testid("edit-key"), SITE_KEY)
    driver.type_into(testid("edit-model"), "claude-opus-5")
    driver.wait_for(f"return !document.querySelector('{testid('edit-save')}').disabled", "the save button")
    driver.click(testid("edit-save"))
    driver.wait_for(f"return document.querySelector('{testid('dialog-edit')}') === null", "the dialog to close")
    driver.wait_for(f"return !document.querySelector('{card('claude_code', 'site')} {testid('card-view')}').disabled",
                    "the site card's file view")


def test_every_dialog_in_english(driver, context):
    check(language(driver) == "en", f"the page starts in {language(driver)!r}")
    every_dialog(driver, context)


def test_every_dialog_in_chinese(driver, context):
    driver.click(testid("language-toggle"))
    driver.wait_for(f"return document.title === '{CHINESE_TITLE}'", "the Chinese title")
    try:
        every_dialog(driver, context)
    finally:
        driver.click(testid("language-toggle"))
        driver.wait_for(f"return document.title === '{PAGE_TITLE}'", "the English title again")
