#!/bin/sh
# The service unit as the package installs it: `systemd-analyze verify` takes it, the offline
# security review gives an overall exposure of at most 4.0, and no option that would take the
# card's ports away (PrivateDevices=, a system call filter without @raw-io) has crept in.
# The program it starts is tavelord as the package installs it.
#   systemd_unit_test.sh BUILD_DIR
set -eu
build_dir=$1
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd unit: skipped, no systemd-analyze here"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/usr" >/dev/null
installed="$work/usr/lib/systemd/system/tavelor@.service"
[ -f "$installed" ] || { echo "the package installs no $installed" >&2; exit 1; }

mkdir "$work/units"
[ -x "$work/usr/bin/tavelord" ] || { echo "the package installs no tavelord" >&2; exit 1; }
grep -q '^ExecStart=/usr/bin/tavelord ' "$installed" || { echo "ExecStart= is not /usr/bin/tavelord" >&2; exit 1; }
sed "s|^ExecStart=/usr/bin/tavelord |ExecStart=$work/usr/bin/tavelord |" "$installed" > "$work/units/tavelor@.service"
cp "$work/units/tavelor@.service" "$work/units/tavelor@b1.service"

fail() {
  echo "systemd unit: $1" >&2
  exit 1
}

# The manual page it names is in the package, not necessarily on this system.
for unit in tavelor@.service tavelor@b1.service; do
  systemd-analyze verify --man=no "$work/units/$unit" > "$work/verify" 2>&1 ||
    fail "systemd-analyze verify refuses $unit: $(cat "$work/verify")"
  [ ! -s "$work/verify" ] || fail "systemd-analyze verify says of $unit: $(cat "$work/verify")"
done

systemd-analyze security --offline=true --no-pager "$work/units/tavelor@b1.service" > "$work/security" 2>&1 ||
  fail "the security review failed: $(tail -n 3 "$work/security")"
exposure=$(sed -n 's/.*Overall exposure level for tavelor@b1.service: \([0-9][0-9]*\.[0-9]\).*/\1/p' "$work/security")
[ -n "$exposure" ] || fail "no overall exposure in: $(tail -n 3 "$work/security")"
awk -v e="$exposure" 'BEGIN { exit !(e <= 4.0) }' || fail "the exposure is $exposure, above 4.0"

# PrivateDevices= drops CAP_SYS_RAWIO, and a filter without @raw-io forbids ioperm.
! grep -q '^PrivateDevices=' "$installed" || fail "PrivateDevices= takes the card's ports away"
grep '^SystemCallFilter=' "$installed" | grep -v '~' | grep -q '@raw-io' ||
  fail "the system call filter does not keep @raw-io"
! grep '^SystemCallFilter=~' "$installed" | grep -qE '@raw-io|@privileged' ||
  fail "a system call filter takes @raw-io away"
grep -q '^CapabilityBoundingSet=.*CAP_SYS_RAWIO' "$installed" || fail "the bounding set has no CAP_SYS_RAWIO"

echo "systemd unit: ok, exposure $exposure"
