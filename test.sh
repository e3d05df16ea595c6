#!/usr/bin/env bash
# Builds Quorix with warnings as errors and runs the whole test suite against
# a throwaway PostgreSQL cluster. Exits with the test run's status.
set -euo pipefail
cd "$(dirname "$0")"

jobs=${QUORIX_BUILD_JOBS:-$(nproc)}

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DQUORIX_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build -j"$jobs"

# Under /tmp: the server's user must reach it, and a socket path has to be short.
cluster_dir=$(mktemp -d /tmp/quorix-pg.XXXXXX)
trap 'scripts/pg-test-cluster.sh stop "$cluster_dir"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cluster_env=$(scripts/pg-test-cluster.sh start "$cluster_dir")
eval "$cluster_env"
export QT_QPA_PLATFORM=offscreen

status=0
(cd build && ctest --output-on-failure --no-tests=error -j2 -LE e2e) || status=$?

# Later stages run here, each only after the unit tests: a sanitizer build,
# fuzzing, and an end-to-end run of the real program under Xvfb.

# End to end: the installed program on a virtual X server, driven through its
# accessibility tree (tests/e2e). It brings its own display and D-Bus session.
(cd build && ctest --output-on-failure --no-tests=error -L e2e) || status=$?

exit "$status"
