#!/usr/bin/env bash
# The test build's environment switches (start-up measurement, scripted dialogs, the service's
# stand-in, the update feed under test) and --automation exist in the test build only: the
# shipped executable holds none of their names. The test build must hold them, or this check
# would prove nothing. Usage: test_switches.sh <shipped executable> <test build>
set -euo pipefail
shipped=$1
test_build=$2
status=0
for name in VELQUOR_STARTUP_PROBE VELQUOR_TEST_DIALOG_ANSWERS VELQUOR_E2E_API_ORIGIN VELQUOR_TEST_UPDATE_FEED --automation; do
  if grep -a -q -e "$name" "$shipped"; then
    echo "the shipped executable holds the test switch $name" >&2
    status=1
  fi
  if ! grep -a -q -e "$name" "$test_build"; then
    echo "the test build does not hold $name: the check has lost its reference" >&2
    status=1
  fi
done
exit $status
