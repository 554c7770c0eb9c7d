#!/usr/bin/env bash
# Checks the Debian package without installing it: the control fields, the file list, lintian, the
# launcher entry and AppStream data, both manual pages, the bash completion run against the packaged
# program with a server list and devices folder of its own, and the translations.
#   check_package.sh PATH_FILE PACKAGE_VERSION VERSION   (PATH_FILE holds the package's path; VERSION is the
#   project's, PACKAGE_VERSION the package's, which names the release it was built on)
set -uo pipefail
deb=$(cat "$1") package_version=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root" || exit 1
# The languages of po/LINGUAS (white space between them, '#' comments).
languages=$(sed 's/#.*//' "$here/../../po/LINGUAS" | tr -s ' \t' '\n\n' | sed '/^$/d')

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

check_control() {
  local field
  field() { dpkg-deb -f "$deb" "$1"; }
  [[ $(field Package) == tarnwick-pair ]] || fail "Package is '$(field Package)'"
  [[ $(field Section) == net ]] || fail "Section is '$(field Section)'"
  [[ $(field Version) == "$package_version" ]] || fail "Version is '$(field Version)', expected $package_version"
  [[ $package_version == "$version-"* ]] || fail "the package's version $package_version is not of the project's $version"
  # Built on Debian, the version names that release, whose library names the dependencies are.
  local id release
  id=$(. /etc/os-release && echo "${ID:-}") release=$(. /etc/os-release && echo "${VERSION_ID%%.*}")
  if [[ $id == debian && -n $release ]]; then
    [[ $package_version == *"~deb$release" ]] || fail "the version $package_version does not name Debian $release"
    dpkg --compare-versions "$package_version" lt "$version-1" || fail "$package_version sorts after $version-1"
  fi
  [[ $(basename "$deb") == "tarnwick-pair_${package_version}_$(dpkg --print-architecture).deb" ]] || fail "package file named $(basename "$deb")"
  [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
  [[ $(field Description) == *$'\n'* ]] || fail "the description has no long part"
  # Package names of a relation field, one a line, without versions.
  names() { field "$1" | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' | sed '/^$/d'; }
  local wanted
  for wanted in 'libqt6widgets6' 'libqt6core6\(t64\)\?' 'libssl3\(t64\)\?' 'libqrcodegencpp[0-9]*' 'libzxing[0-9]*' 'openssh-client'; do
    names Depends | grep -qx "$wanted" || fail "Depends names no $wanted: $(field Depends)"
  done
  [[ $(names Recommends | sort | tr '\n' ' ') == "qt6-gtk-platformtheme qt6-wayland " ]] || fail "Recommends is '$(field Recommends)'"
  [[ $(names Suggests) == gnome-shell-extension-appindicator ]] || fail "Suggests is '$(field Suggests)'"
}

check_files() {
  local expected actual
  expected=$(cat <<LIST | sort
./usr/bin/tarnwick-pair
./usr/bin/tarnwick-pair-app
./usr/share/applications/tarnwick-pair.desktop
./usr/share/bash-completion/completions/tarnwick-pair
./usr/share/doc/tarnwick-pair/changelog.Debian.gz
./usr/share/doc/tarnwick-pair/copyright
$(for size in 16 22 24 32 48 64 128 256; do echo "./usr/share/icons/hicolor/${size}x${size}/apps/tarnwick-pair.png"; done)
./usr/share/icons/hicolor/scalable/apps/tarnwick-pair.svg
$(for language in $languages; do echo "./usr/share/locale/$language/LC_MESSAGES/tarnwick-pair.mo"; done)
./usr/share/man/man1/tarnwick-pair-app.1.gz
./usr/share/man/man1/tarnwick-pair.1.gz
./usr/share/metainfo/app.tarnwick.pair.metainfo.xml
LIST
)
  actual=$(cd "$root" && find . -type f | sort)
  [[ $actual == "$expected" ]] || fail "file list differs (< expected, > packaged):
$(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]')"
  local png size
  for png in "$root"/usr/share/icons/hicolor/*x*/apps/tarnwick-pair.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    file -b "$png" | grep -q "PNG image data, ${size/x/ x }," || fail "$png is not a $size PNG: $(file -b "$png")"
  done
}

check_lintian() {
  local status=0
  lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || status=$?
  grep -v 'running with root privileges' "$work/lintian" | sed 's/^/lintian: /'
  ((status == 0)) || fail "lintian reports errors"
}

check_launcher_and_metadata() {
  local entry=$root/usr/share/applications/tarnwick-pair.desktop
  local metainfo=$root/usr/share/metainfo/app.tarnwick.pair.metainfo.xml
  desktop-file-validate "$entry" || fail "desktop-file-validate refused the launcher entry"
  # The app sets its app id / WM_CLASS to the entry's name, which is how docks match its window to it.
  grep -qx 'StartupWMClass=tarnwick-pair' "$entry" || fail "the entry's StartupWMClass is not tarnwick-pair"
  local program
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [[ -x $root/usr/bin/$program ]] || fail "the entry starts $program, which is not packaged"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused the metadata"
  local xpath
  xpath() { python3 -c 'import sys, xml.etree.ElementTree as t; [print(e.text or e.get(sys.argv[3])) for e in t.parse(sys.argv[1]).getroot().iterfind(sys.argv[2])]' "$metainfo" "$@"; }
  [[ -f $root/usr/share/applications/$(xpath launchable '') ]] || fail "the metadata launches $(xpath launchable ''), which is not packaged"
  for program in $(xpath provides/binary ''); do
    [[ -x $root/usr/bin/$program ]] || fail "the metadata provides $program, which is not packaged"
  done
  [[ $(xpath provides/binary '' | wc -l) -eq 2 ]] || fail "the metadata provides $(xpath provides/binary '' | tr '\n' ' ')"
  [[ $(xpath releases/release version) == "$version" ]] || fail "the metadata's release is $(xpath releases/release version)"
  [[ -n $(xpath screenshots/screenshot/image '') ]] || fail "the metadata has no screenshot"
}

# Each page renders without a warning and names every command and option that the program's --help does.
check_manual_pages() {
  local program page warnings rendered word help
  for program in tarnwick-pair tarnwick-pair-app; do
    page=$root/usr/share/man/man1/$program.1.gz
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man warns about $program(1): $warnings"
    rendered=$(MANWIDTH=1000 man -l "$page" 2>/dev/null)
    help=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/$program" --help 2>/dev/null)
    [[ -n $help ]] || fail "$program --help printed nothing"
    for word in $(grep -oE -- '(^| )--?[a-z][a-z-]*' <<<"$help") $(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help"); do
      grep -qF -- "$word" <<<"$rendered" || fail "$program(1) does not mention $word"
    done
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' ENVIRONMENT FILES EXAMPLES; do
      grep -qx "$section" <<<"$rendered" || fail "$program(1) has no $section section"
    done
    grep -qF "Tarnwick Pair $version" <<<"$rendered" || fail "$program(1) does not name version $version"
  done
}

# Completion cases: the words typed (the last one being completed) and the offers expected, sorted.
check_completion() {
  local config=$work/config
  mkdir -p "$config/devices" "$work/home/.ssh"
  touch "$config/devices/tarnwick-ab12cd34.pub" "$config/devices/tarnwick-ef56gh78.pub"
  printf 'Host web db\n  HostName web.example\nHost *.corp !bastion\n' >"$work/home/.ssh/config"
  cat >"$config/pair.json" <<'JSON'
{"servers": [{"name": "Web server", "ssh": ["web"]}, {"name": "db", "ssh": ["db"]}]}
JSON
  local completion=$root/usr/share/bash-completion/completions/tarnwick-pair
  offers() {
    PATH=$root/usr/bin:$PATH HOME=$work/home TARNWICK_PAIR_CONFIG=$config/pair.json \
      "$here/complete.sh" "$completion" "$@" | sed '/^$/d' | sort | tr '\n' ' '
  }
  local case words expected got
  while IFS='|' read -r words expected; do
    eval "set -- $words"
    got=$(offers "$@")
    [[ $got == "$expected" ]] || fail "tarnwick-pair $words<TAB> offers '$got', expected '$expected'"
  done <<'CASES'
''|add devices pair remove revoke scan servers 
r|remove revoke 
-|--help --version 
revoke ''|tarnwick-ab12cd34 tarnwick-ef56gh78 
revoke tarnwick-e|tarnwick-ef56gh78 
revoke tarnwick-ab12cd34 ''|--batch --jobs 
remove ''|Web\ server db 
pair --server W|Web\ server 
pair --|--batch --host --jobs --no-qr --server --yes 
pair --jobs ''|
add ''|db web 
scan --|--device --key --yes 
CASES
  echo '{"servers": []}' >"$config/pair.json"
  got=$(offers remove '')
  [[ -z $got ]] || fail "with an empty server list, remove<TAB> offers '$got'"
}

# The packaged catalogues, as the packaged programs and a desktop read them: the launcher entry's and the
# AppStream data's texts in each language, and the terminal front end's help in German under a German
# locale, each expected text read from the packaged catalogue.
check_languages() {
  local entry=$root/usr/share/applications/tarnwick-pair.desktop
  local metainfo=$root/usr/share/metainfo/app.tarnwick.pair.metainfo.xml
  local language key english translated
  translation() {
    TEXTDOMAINDIR=$root/usr/share/locale LC_ALL=en_US.UTF-8 LANGUAGE=$1 gettext tarnwick-pair "$2"
  }
  for language in $languages; do
    for key in Name GenericName Comment Keywords; do
      english=$(sed -n "s/^$key=//p" "$entry")
      translated=$(translation "$language" "$english")
      [[ $translated == "$english" ]] && continue
      grep -qxF "$key[$language]=$translated" "$entry" || fail "the launcher entry lacks $key[$language]=$translated"
    done
    english=$(python3 -c 'import sys, xml.etree.ElementTree as t; print(t.parse(sys.argv[1]).getroot().find("summary").text)' "$metainfo")
    translated=$(translation "$language" "$english")
    if [[ $translated != "$english" ]]; then
      python3 -c '
import sys, xml.etree.ElementTree as t
lang = "{http://www.w3.org/XML/1998/namespace}lang"
sys.exit(not any(e.get(lang) == sys.argv[2] and e.text == sys.argv[3] for e in t.parse(sys.argv[1]).getroot().iterfind("summary")))
' "$metainfo" "$language" "$translated" || fail "the AppStream data lacks the $language summary '$translated'"
    fi
  done

  locale -a | grep -qix 'de_DE.utf-\?8' || { fail "no de_DE.UTF-8 locale: run scripts/setup"; return; }
  msgunfmt "$root/usr/share/locale/de/LC_MESSAGES/tarnwick-pair.mo" >"$work/de.po" || { fail "msgunfmt cannot read the German catalogue"; return; }
  local program expected
  for program in tarnwick-pair tarnwick-pair-app; do
    LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen "$root/usr/bin/$program" --help >"$work/help.en"
    expected=$(python3 "$here/translated_line.py" "$work/de.po" "$work/help.en") || { fail "no help of $program to compare"; continue; }
    if [[ -z $expected ]]; then
      echo "the German catalogue translates no line of $program --help yet; its German help is not checked"
      continue
    fi
    LC_ALL= LANGUAGE= LANG=de_DE.UTF-8 QT_QPA_PLATFORM=offscreen "$root/usr/bin/$program" --help >"$work/help.de"
    grep -qxF -- "$expected" "$work/help.de" || fail "LANG=de_DE.UTF-8 $program --help does not say '$expected': $(head -n 3 "$work/help.de")"
  done
}

check_control
check_files
check_lintian
check_launcher_and_metadata
check_manual_pages
check_completion
check_languages
echo "checked $(basename "$deb"): $failures failure(s)"
((failures == 0))
