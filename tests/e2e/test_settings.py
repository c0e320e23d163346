"""Settings saved from the page land in the metadata database."""

import json

from harness import check, metadata_database, screenshot, settings_row


def test_settings_update_round_trip(driver, context):
    database = metadata_database(context)
    driver.wait_for("return document.getElementById('root')?.dataset.ready === 'true'", "the page to render")
    check(database.is_file(), f"{database} was not created at start")
    revision_before, _ = settings_row(database)
    driver.type_into("#default-model", "e2e-model-7")
    driver.execute("document.getElementById('expected-revision').value = arguments[0]", str(revision_before))
    driver.click("#save")
    state = driver.wait_for("return document.getElementById('reply').dataset.state", "the settings reply")
    text = driver.execute("return document.getElementById('reply').textContent")
    check(state == "ok", f"settings_update did not succeed: {text}")
    reply = json.loads(text)
    check(reply["data"]["defaultModel"] == "e2e-model-7", f"reply holds {reply['data']}")
    check(reply["data"]["revision"] == revision_before + 1, f"reply revision {reply['data']['revision']}")
    revision, document = settings_row(database)
    check(revision == revision_before + 1 and document["revision"] == revision, f"row revision {revision}, document {document}")
    check(document["defaultModel"] == "e2e-model-7", f"the row holds {document}")
    screenshot(driver, context, "settings-saved")
