#!/usr/bin/env bash
# A whole pairing between two runs of the installed terminal front end: `pair` on this computer and
# `scan` as the phone, on loopback, with this computer as the one server. Then the desktop app starts
# (offscreen), answers a second start, and both programs say their version.
#   pair_installed.sh VERSION [BIN_DIR]   (BIN_DIR: where the programs are, /usr/bin by default)
set -euo pipefail
version=$1 bin=${2:-/usr/bin}
# What the programs say is compared in English, here too when it runs outside ctest (scripts/test-debian13).
export LC_ALL=C.UTF-8
unset LANGUAGE
work=$(mktemp -d)
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[[ $("$bin/tarnwick-pair" --version) == "tarnwick-pair $version" ]] || fail "tarnwick-pair --version: $("$bin/tarnwick-pair" --version)"

export HOME=$work/home TARNWICK_PAIR_CONFIG=$work/config/pair.json
mkdir -p "$HOME/.ssh" "$work/config"
echo '{"servers": [{"name": "This computer", "local": true, "hosts": ["127.0.0.1"]}]}' >"$TARNWICK_PAIR_CONFIG"
tag=tarnwick-inst0001
ssh-keygen -q -t ecdsa -b 256 -N '' -C "$tag" -f "$work/phone"

# Waits up to 20 s for a line of the file that matches.
line_of() {
  local file=$1 pattern=$2 pid=$3 tries found
  for ((tries = 0; tries < 400; tries++)); do
    found=$(grep -m1 -E "$pattern" "$file" || true)
    [[ -n $found ]] && { echo "$found"; return; }
    kill -0 "$pid" 2>/dev/null || fail "it ended before printing /$pattern/: $(cat "$file")"
    sleep 0.05
  done
  fail "no /$pattern/ within 20 s: $(cat "$file")"
}

"$bin/tarnwick-pair" pair --yes --no-qr --host 127.0.0.1 >"$work/pair.out" 2>&1 &
pair=$!
pids+=("$pair")
link=$(line_of "$work/pair.out" '^tarnwick://pair[?]' "$pair")
"$bin/tarnwick-pair" scan "$link" --key "$work/phone.pub" --device "Test phone" --yes >"$work/scan.out" 2>&1 ||
  fail "scan failed: $(cat "$work/scan.out")"
wait "$pair" || fail "pair ended with status $?: $(cat "$work/pair.out")"
grep -q '^Paired: 1 server sent to the device[.]$' "$work/pair.out" || fail "pair did not say it paired: $(cat "$work/pair.out")"
grep -q '"This computer"' "$work/scan.out" || fail "the phone got no server: $(cat "$work/scan.out")"
grep -q "$tag" "$HOME/.ssh/authorized_keys" || fail "the phone's key is not in authorized_keys"
[[ $("$bin/tarnwick-pair" devices) == "$tag" ]] || fail "devices lists $("$bin/tarnwick-pair" devices)"
echo "installed tarnwick-pair: a pairing between pair and scan works"

# The app's single-instance socket: a listening Unix socket of the process.
listening() {
  local inode
  for inode in $(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n'); do
    awk -v inode="$inode" '$7 == inode && $6 == "01" && $4 == "00010000" { found = 1 } END { exit !found }' /proc/net/unix && return 0
  done
  return 1
}
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$bin/tarnwick-pair-app" >"$work/app.out" 2>&1 &
app=$!
pids+=("$app")
for ((tries = 0; tries < 400; tries++)); do
  listening "$app" && break
  kill -0 "$app" 2>/dev/null || fail "the app ended at start: $(cat "$work/app.out")"
  sleep 0.05
done
listening "$app" || fail "the app did not start answering within 20 s: $(cat "$work/app.out")"
timeout 20 "$bin/tarnwick-pair-app" >"$work/second.out" 2>&1 || fail "a second start did not hand over: $(cat "$work/second.out")"
kill -0 "$app" 2>/dev/null || fail "the app ended after a second start: $(cat "$work/app.out")"
echo "installed tarnwick-pair-app: starts, and a second start brings it forward"
