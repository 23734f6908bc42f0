#!/usr/bin/env bash
# Fails when a C++ source of the repository differs from what clang-format
# makes of it with the repository's .clang-format, and names the files.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
mapfile -d '' files < <(find . \( -path ./build -o -path ./dist -o -path ./.git \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if ! report=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
    echo "Not formatted (run clang-format -i on them):" >&2
    sed -n 's#^\./\([^:]*\):[0-9]*:[0-9]*: error:.*#  \1#p' <<<"$report" | sort -u >&2
    exit 1
fi
echo "${#files[@]} files formatted"
