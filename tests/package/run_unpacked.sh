#!/usr/bin/env bash
# Unpacks the Debian package into a temporary root and runs the unpacked terminal front end: its help and
# version, and a pairing started on loopback whose listener takes a connection and is cancelled; then the
# whole pairing and the app's start that pair_installed.sh checks in an installed system.
#   run_unpacked.sh PATH_FILE VERSION   (PATH_FILE holds the package's path)
set -euo pipefail
deb=$(cat "$1") version=$2
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/tarnwick-pair
fail() { echo "FAIL: $*" >&2; exit 1; }

"$program" --help | grep -q '^usage: tarnwick-pair <command>' || fail "--help printed no usage"
[[ $("$program" --version) == "tarnwick-pair $version" ]] || fail "--version printed '$("$program" --version)'"

export HOME=$work/home TARNWICK_PAIR_CONFIG=$work/config/pair.json
mkdir -p "$HOME"
"$program" pair --no-qr --host 127.0.0.1 >"$work/out" 2>&1 &
pid=$!
# Waits up to 20 s for the link.
link=
for ((tries = 0; tries < 400; tries++)); do
  link=$(grep -m1 '^tarnwick://pair?' "$work/out" || true)
  [[ -n $link ]] && break
  kill -0 "$pid" 2>/dev/null || fail "pair ended before it showed a link: $(cat "$work/out")"
  sleep 0.05
done
[[ -n $link ]] || fail "no link within 20 s: $(cat "$work/out")"
echo "link: $link"
[[ $link == *'&h=127.0.0.1&'* ]] || fail "the link does not point at 127.0.0.1"
port=$(sed -n 's/.*[?&]p=\([0-9]*\).*/\1/p' <<<"$link")
exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "nothing listens on 127.0.0.1:$port"
exec 3>&-
kill -INT "$pid"
status=0
wait "$pid" || status=$?
pid=
((status == 1)) || fail "pair ended with status $status after Ctrl+C, not 1"
grep -q 'Pairing cancelled.' "$work/out" || fail "pair did not say it was cancelled: $(cat "$work/out")"
echo "unpacked tarnwick-pair: help, version and a loopback pairing start work"
"$(dirname "$0")/pair_installed.sh" "$version" "$work/root/usr/bin"
