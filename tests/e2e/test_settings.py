"""Settings changed on the settings page land in the metadata database, one write after another."""

from harness import check, metadata_database, settings_row
from frontend import wait_started


def test_settings_switch_saved(driver, context):
    database = metadata_database(context)
    wait_started(driver)
    check(database.is_file(), f"{database} was not created at start")
    driver.click('[data-testid="nav-settings"]')
    driver.wait_for_element('[data-testid="page-settings"]')
    # The navigation itself is remembered first (same queue), then the switch is saved.
    switch = '[data-testid="setting-remember-page"]'
    driver.wait_for(f"return !document.querySelector('{switch}').disabled", "the settings to be idle")
    before = driver.execute(f"return document.querySelector('{switch}').checked")
    driver.click(switch)
    driver.wait_for(f"return document.querySelector('{switch}').checked === {str(not before).lower()} && "
                    f"!document.querySelector('{switch}').disabled", "the switch to be saved")
    revision, document = settings_row(database)
    check(document["rememberPage"] is (not before), f"the row holds {document}")
    # Switching the remembered page off forgets the last route; on, it keeps the one saved first.
    check(document["lastRoute"] == ("/settings" if document["rememberPage"] else "/home"), f"the row holds {document}")
    check(revision == 2, f"expected two writes (the route, then the switch), the row has revision {revision}")
