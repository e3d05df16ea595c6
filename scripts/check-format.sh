#!/usr/bin/env bash
# Fails when a C++ file of the project differs from the house style that
# .clang-format states (Debian's clang-format, version 14). Prints what it
# would change.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
