#!/usr/bin/env bash
# Builds Quorix with warnings as errors and runs the whole test suite against
# a throwaway PostgreSQL cluster. Exits with the test run's status.
#
#   ./test.sh           everything: unit tests, the sanitizer builds, fuzzing,
#                       the end-to-end stage
#   ./test.sh --quick   the Debug build and the unit tests only
set -euo pipefail
cd "$(dirname "$0")"

quick=false
case ${1:-} in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
jobs=${QUORIX_BUILD_JOBS:-$(nproc)}

scripts/install-deps.sh --for test

# The house style (.clang-format); a file that strays fails the run, after the tests.
status=0
scripts/check-format.sh || status=1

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

(cd build && ctest --output-on-failure --no-tests=error -j2 -LE e2e) || status=$?
if $quick; then
  exit "$status"
fi

# Later stages run here, each only after the unit tests: the sanitizer
# builds, fuzzing, and an end-to-end run of the real program under Xvfb.

# The whole suite once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: any report fails the test that caused it.
cmake -S . -B build-asan -G Ninja -DQUORIX_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=ON
cmake --build build-asan -j"$jobs"
(cd build-asan \
  && ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest --output-on-failure --no-tests=error -j2 -LE e2e) || status=$?

# The tests of the data sets that read in the background and of the mail
# sender, built with ThreadSanitizer: the hand-over of rows between the
# reading threads and the user-interface thread, and the sender's thread, on
# SQLite and PostgreSQL.
thread_tests=(test_background_read test_dataset test_list_loading test_mail_sender)
cmake -S . -B build-tsan -G Ninja -DQUORIX_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE_THREADS=ON
cmake --build build-tsan -j"$jobs" --target "${thread_tests[@]}"
# die_after_fork=0: the mail tests start their SMTP server as a process of its
# own, forked beside the running threads; the child only executes python3.
(cd build-tsan \
  && TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$PWD/../tests/thread_sanitizer.supp" \
     ctest --output-on-failure --no-tests=error -j2 \
       -R "^($(IFS='|'; echo "${thread_tests[*]}"))\$") || status=$?

# The libFuzzer targets (clang), each for a bounded time from its seeds in
# fuzz/corpus; a finding is saved in build-fuzz/ and fails the run.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_WERROR=ON -DQUORIX_BUILD_TESTS=OFF -DQUORIX_FUZZ=ON
fuzz_targets=(fuzz_ini_reader fuzz_export_text)
cmake --build build-fuzz -j"$jobs" --target "${fuzz_targets[@]}"
for target in "${fuzz_targets[@]}"; do
  corpus=$(mktemp -d /tmp/quorix-fuzz.XXXXXX)
  build-fuzz/fuzz/"$target" -max_total_time="${QUORIX_FUZZ_SECONDS:-60}" -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/"$target"- "$corpus" fuzz/corpus/"$target" || status=1
  rm -rf "$corpus"
done

# End to end: the installed program on a virtual X server, driven through its
# accessibility tree (tests/e2e). It brings its own display and D-Bus session.
(cd build && ctest --output-on-failure --no-tests=error -L e2e) || status=$?

exit "$status"
