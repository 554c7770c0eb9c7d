#!/usr/bin/env bash
# scripts/setup's choice of package names by release, read from os-release files of the test's own: each
# known release gets its own names, any other release the nearest known one's, with one line saying so.
#   setup_release.sh SETUP
set -uo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# os-release lines (';' between them) | names expected among the chosen | the line said, or '' for none
while IFS='|' read -r release expected said; do
  tr ';' '\n' <<<"$release" >"$work/os-release"
  names=$(TARNWICK_OS_RELEASE=$work/os-release "$setup" --list 2>"$work/said") || { fail "$release: setup --list failed: $(cat "$work/said")"; continue; }
  for name in $expected; do
    grep -qx -- "$name" <<<"$names" || fail "$release: $name is not among the names chosen"
  done
  for other in libboost1.81-dev libboost-dev libclang-rt-14-dev libclang-rt-19-dev; do
    [[ " $expected " == *" $other "* ]] || ! grep -qx -- "$other" <<<"$names" || fail "$release: $other was chosen too"
  done
  grep -qx cmake <<<"$names" || fail "$release: the names every release needs are missing"
  if [[ -z $said ]]; then
    [[ ! -s $work/said ]] || fail "$release: said '$(cat "$work/said")' for a known release"
  else
    [[ $(cat "$work/said") == "setup: $said" ]] || fail "$release: said '$(cat "$work/said")', expected 'setup: $said'"
  fi
done <<'CASES'
ID=debian;VERSION_ID="12"|libboost1.81-dev libclang-rt-14-dev|
ID=debian;VERSION_ID="13"|libboost-dev libclang-rt-19-dev|
ID=debian;VERSION_ID="14"|libboost-dev libclang-rt-19-dev|Debian 14 is not a release this project knows (12 13); trying the package names of Debian 13
ID=debian;VERSION_ID="11"|libboost1.81-dev libclang-rt-14-dev|Debian 11 is not a release this project knows (12 13); trying the package names of Debian 12
ID=debian|libboost-dev libclang-rt-19-dev|Debian without a release number (testing or unstable); trying the package names of Debian 13
CASES
((failures == 0)) && echo "setup chooses each release's names"
exit $((failures > 0))
