"""Migration of a legacy encrypted backup through the real window: the agent page offers it, the
button calls the command with the master key read from the keyring, the card then shows the
migrated key (masked), model and note, and the legacy file stays byte for byte as it was."""

import os
import subprocess

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

from harness import check, fake_tools, screenshot, start_keyring
from frontend import go, testid, wait_started

# The associated-data label and the credential entry that earlier versions used.
LABEL = b"norrow-desktop-profiles-backup-v1"
KEY_SERVICE = "com.norrow.desktop.profiles"
KEY_USER = "backup-master-v1"
MASTER = b"e2e-legacy-master-key-32-bytes!!"
LEGACY_KEY = "sk-legacy-e2e-0123456789"
RECORD = ('{"generation": 4, "key": "%s", "model": "claude-legacy-model", "site_note": "from the old version"}'
          % LEGACY_KEY).encode()


def legacy_file():
    nonce = os.urandom(12)
    return b"NR01" + nonce + AESGCM(MASTER).encrypt(nonce, RECORD, LABEL + b"claude_code")


def store_folder(context):
    return context["data"] / "dev.norrow.desktop" / "profiles"



def environment(context):
    path = fake_tools(context["root"] / "bin", {"claude": "2.0.0"})
    settings = context["home"] / ".claude" / "settings.json"
    settings.parent.mkdir(parents=True)
    settings.write_text('{\n  "includeCoAuthoredBy": false\n}\n')
    store = store_folder(context)
    store.mkdir(parents=True)
    context["legacy"] = legacy_file()
    (store / "claude_code.enc").write_bytes(context["legacy"])

    start_keyring(context["root"] / "keyring")
    # The master key as the earlier version left it: the raw 32 bytes under the service's schema.
    subprocess.run(["secret-tool", "store", "--label=legacy backup key", "xdg:schema", KEY_SERVICE, "name", KEY_USER],
                   input=MASTER, check=True, timeout=20)
    return path


def card(name):
    return f'[data-testid="page-agent-claude_code"] [data-testid="profile-card-{name}"]'


def test_migrate_legacy_backup(driver, context):
    wait_started(driver)
    go(driver, "nav-agent-claude_code", "page-agent-claude_code")
    driver.wait_for_element(testid("migration-panel"))
    screenshot(driver, context, "migration-offered")

    driver.click(testid("migrate"))
    driver.wait_for(f"return document.querySelector('{testid('migration-panel')}') === null",
                    "the migration panel to go away")
    model = driver.text(f'{card("site")} [data-testid="profile-model"]')
    check(model == "claude-legacy-model", f"the site card shows model {model!r}")
    masked = driver.text(f'{card("site")} [data-testid="profile-key"]')
    check(masked and LEGACY_KEY not in masked, f"the site card shows the key as {masked!r}")
    note = driver.text(f'{card("site")} [data-testid="profile-note"]')
    check("from the old version" in note, f"the site card shows the note {note!r}")
    screenshot(driver, context, "migration-done")

    legacy = store_folder(context) / "claude_code.enc"
    check(legacy.read_bytes() == context["legacy"], "the legacy file was changed")
    record = store_folder(context) / "claude_code.json"
    check(record.is_file() and LEGACY_KEY.encode() not in record.read_bytes(),
          "the migrated record is missing or not sealed")
