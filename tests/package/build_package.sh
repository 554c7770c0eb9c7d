#!/usr/bin/env bash
# Packs the Debian package with scripts/package from BUILD_DIR and writes its path to PATH_FILE for the
# tests that check it.
#   build_package.sh BUILD_DIR PATH_FILE
set -euo pipefail
build=$1 path_file=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -f "$path_file"
package=$(TARNWICK_BUILD_DIR=$build "$root/scripts/package" | tail -n 1)
echo "package: $package ($(stat -c %s "$package") bytes)"
echo "$package" >"$path_file"
