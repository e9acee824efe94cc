#!/usr/bin/env bash
# Lints every QML file with the settings of .qmllint.ini.
# Usage: scripts/check_qml.sh <build dir>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?build directory}"
cd "$root"
mapfile -t files < <(git ls-files '*.qml')
if ((${#files[@]})); then
    /usr/lib/qt6/bin/qmllint -I "$build/qml" "${files[@]}"
fi
echo "qml lint ok (${#files[@]} files)"
