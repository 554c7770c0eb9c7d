#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a Linux desktop needs from it: both
# programs, a launcher entry that validates and starts the installed app, the icon it names, and the
# catalogue of each language.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "check_install: $*" >&2; exit 1; }
entry=$prefix/share/applications/tarnwick-pair.desktop
for program in tarnwick-pair-app tarnwick-pair; do
  [[ -x $prefix/bin/$program ]] || fail "bin/$program was not installed"
done
[[ -f $entry ]] || fail "the launcher entry was not installed"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the launcher entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -x $prefix/bin/${exec_line%% *} ]] || fail "the entry starts '$exec_line', which is not an installed program"
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
[[ -f $svg ]] || fail "the entry names icon '$icon', but $svg is missing"
/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' "$svg" \
  || fail "$svg is not an SVG document"
for language in $(sed 's/#.*//' "$(dirname "$0")/../../po/LINGUAS"); do
  [[ -f $prefix/share/locale/$language/LC_MESSAGES/tarnwick-pair.mo ]] || fail "the $language catalogue was not installed"
done
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
