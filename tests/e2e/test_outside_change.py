"""Changes made to a tool's file from outside the application, while the site profile is active,
as the real window shows them: the site card follows a model changed outside, a model saved but
not yet enabled shows as unapplied and enabling it is refused while a managed key holds what
another program wrote, another provider address turns the card "changed
outside" on the agent and home pages, a note saved on a card read before the file changed is
refused as stale without touching the file, and a file that no longer parses shows its error on
the card. The page learns of each change by its periodic card refresh, with no click."""

import json

from harness import check, fake_tools, screenshot, start_keyring
from frontend import go, testid, wait_started

SITE_KEY = "sk-velquor-outside-0123456789"
MODEL = "claude-opus-5"
AGENT = '[data-testid="page-agent-claude_code"]'
UNPARSABLE_EN = "The JSON configuration is invalid; its lines are not shown, to protect secrets."
MANAGED_KEY_CHANGED_EN = ("Another program changed the configuration. Look at the current text first; "
                          "the backup and those changes were kept.")
CONFLICT_EN = "The local configuration or card changed. Refresh and try again; the new changes were kept."


def settings_file(context):
    return context["home"] / ".claude" / "settings.json"


def environment(context):
    path = fake_tools(context["root"] / "bin", {"claude": "2.1.4 (Claude Code)"})
    settings = settings_file(context)
    settings.parent.mkdir(parents=True)
    settings.write_text(json.dumps({"env": {"DISABLE_TELEMETRY": "1"}, "includeCoAuthoredBy": False}, indent=2) + "\n")
    start_keyring(context["root"] / "keyring")
    return path


def card(name):
    return f'{AGENT} [data-testid="profile-card-{name}"]'


def shown(driver, css):
    return driver.text(css)


def wait_text(driver, css, text, what):
    driver.wait_for("return document.querySelector(arguments[0])?.textContent === arguments[1]", what, css, text)


def edit_outside(context, change):
    """Rewrites the settings file as another program would: read, change the text, write."""
    path = settings_file(context)
    text = change(path.read_text(encoding="utf-8"))
    path.write_text(text, encoding="utf-8")
    return text.encode("utf-8")


def test_site_profile_made_active(driver, context):
    wait_started(driver)
    go(driver, "nav-agent-claude_code", "page-agent-claude_code")
    driver.click(f'{card("site")} {testid("card-edit")}')
    driver.wait_for_element(testid("dialog-edit"))
    driver.wait_for(f"return !document.querySelector('{testid('edit-key')}').disabled", "the editor to load")
    driver.type_into(testid("edit-key"), SITE_KEY)
    driver.type_into(testid("edit-model"), MODEL)
    driver.wait_for(f"return !document.querySelector('{testid('edit-apply')}').disabled", "the apply button")
    driver.click(testid("edit-apply"))
    driver.wait_for(f"return document.querySelector('{card('site')}')?.dataset.active === 'true'", "the site card to be active")
    check(shown(driver, f'{AGENT} {testid("current-config")}') == "Velquor", "the current configuration is not Velquor")
    check(driver.execute(f"return document.querySelector('{card('site')} {testid('profile-pending')}') === null"),
          "a fresh switch shows unapplied changes")
    check(MODEL in settings_file(context).read_text(), "the settings file does not hold the model")


def test_model_changed_outside_then_a_saved_draft_pending(driver, context):
    # Another model written from outside, still at the site: the card follows the file.
    edit_outside(context, lambda text: text.replace(MODEL, "claude-outside-1"))
    model = f'{card("site")} {testid("profile-model")}'
    wait_text(driver, model, "claude-outside-1", "the site card to show the model written from outside")
    check(driver.execute(f"return document.querySelector('{card('site')}').dataset.active") == "true", "the site card is no longer active")
    check(driver.execute(f"return document.querySelector('{card('site')} {testid('profile-pending')}') === null"),
          "the file's own model counts as unapplied")

    # A model saved without enabling is pending until enabled; the file keeps the outside one.
    driver.click(f'{card("site")} {testid("card-edit")}')
    driver.wait_for_element(testid("dialog-edit"))
    driver.wait_for(f"return !document.querySelector('{testid('edit-model')}').disabled", "the editor to load")
    driver.type_into(testid("edit-model"), MODEL)
    driver.wait_for(f"return !document.querySelector('{testid('edit-save')}').disabled", "the save button")
    driver.click(testid("edit-save"))
    pending = f'{card("site")} {testid("profile-pending")}'
    driver.wait_for_element(pending, "the unapplied changes note")
    check(shown(driver, pending) == "Unapplied changes take effect when enabled", f"the note reads {shown(driver, pending)!r}")
    check("claude-outside-1" in settings_file(context).read_text(), "saving without enabling wrote the file")
    switch = f'{card("site")} {testid("card-switch")}'
    check(shown(driver, switch) == "Enable", f"the switch button reads {shown(driver, switch)!r}")
    check(driver.execute(f"return document.querySelector('{card('site')} {testid('card-launch')}').disabled"),
          "launching is offered while changes are unapplied")
    screenshot(driver, context, "outside-change-pending-en")

    # Enabling must first take back what the last switch wrote, and a managed key now holds what
    # another program wrote: the switch is refused and that program's text stays.
    before = settings_file(context).read_bytes()
    driver.wait_for(f"return !document.querySelector('{switch}').disabled", "the switch to be offered")
    driver.click(switch)
    wait_text(driver, testid("error-message"), MANAGED_KEY_CHANGED_EN, "the switch to be refused")
    check(settings_file(context).read_bytes() == before, "the refused switch changed the file")
    check(driver.execute(f"return document.querySelector('{pending}') !== null"), "the refused switch hid the unapplied changes")
    screenshot(driver, context, "outside-change-switch-refused-en")


def test_address_changed_outside_shows_changed_outside(driver, context):
    elsewhere = "https://models.example.invalid"
    edit_outside(context, lambda text: text.replace(json.loads(text)["env"]["ANTHROPIC_BASE_URL"], elsewhere))
    current = f'{AGENT} {testid("current-config")}'
    wait_text(driver, current, "Changed outside Velquor", "the agent page to show the outside change")
    check(driver.execute(f"return document.querySelector('{card('site')}').dataset.active") == "false", "the site card is still active")
    # What was there before the first switch can still be brought back.
    check(driver.execute(f"return !document.querySelector('{card('original')} {testid('card-switch')}').disabled"),
          "the original configuration cannot be restored")
    screenshot(driver, context, "outside-change-external-en")
    go(driver, "nav-home", "page-home")
    home = f'{testid("home-card-claude_code")} {testid("current-config")}'
    check(shown(driver, home) == "Changed outside Velquor", f"the home card shows {shown(driver, home)!r}")
    check(elsewhere in settings_file(context).read_text(), "the outside address was overwritten")


def test_note_on_a_stale_card_is_refused(driver, context):
    go(driver, "nav-agent-claude_code", "page-agent-claude_code")
    driver.click(f'{card("site")} {testid("card-note")}')
    driver.wait_for_element(testid("dialog-note"))
    # The dialog holds the card as it was read; the file changes while it is open.
    outside = edit_outside(context, lambda text: text.replace('"DISABLE_TELEMETRY": "1"', '"DISABLE_TELEMETRY": "0"'))
    driver.type_into(testid("note-text"), "work account")
    driver.click(testid("note-save"))
    error = f'{testid("dialog-note")} {testid("dialog-error")}'
    driver.wait_for_element(error, "the stale revision to be refused")
    check(shown(driver, error) == CONFLICT_EN, f"the dialog shows {shown(driver, error)!r}")
    check(settings_file(context).read_bytes() == outside, "the refused save changed the file")
    screenshot(driver, context, "outside-change-stale-note-en")
    driver.click(f'{testid("dialog-note")} {testid("note-cancel")}')
    driver.wait_for(f"return document.querySelector('{testid('dialog-note')}') === null", "the dialog to close")
    check(shown(driver, f'{card("site")} {testid("profile-note")}') == "No note", "the refused note was shown as saved")

    # Opened again, the dialog reads the card afresh and the same note is saved.
    driver.click(f'{card("site")} {testid("card-note")}')
    driver.wait_for_element(testid("dialog-note"))
    driver.type_into(testid("note-text"), "work account")
    driver.click(testid("note-save"))
    driver.wait_for(f"return document.querySelector('{testid('dialog-note')}') === null", "the saved note to close the dialog")
    wait_text(driver, f'{card("site")} {testid("profile-note")}', "work account", "the saved note on the card")
    check(settings_file(context).read_bytes() == outside, "saving a note changed the tool's file")


def test_file_that_no_longer_parses_shows_its_error(driver, context):
    broken = b'{\n  "env": {\n    "ANTHROPIC_BASE_URL": \n'
    settings_file(context).write_bytes(broken)
    error = f'{AGENT} {testid("card-error")}'
    driver.wait_for_element(error, "the card error after the file broke")
    check(shown(driver, error).strip() == UNPARSABLE_EN, f"the card error reads {shown(driver, error)!r}")
    check(shown(driver, f'{AGENT} {testid("current-config")}') == "Read failed", "the current configuration label")
    check(SITE_KEY not in driver.execute("return document.documentElement.outerHTML"), "the page shows the key")
    screenshot(driver, context, "outside-change-unreadable-en")
    check(settings_file(context).read_bytes() == broken, "the broken file was changed")
