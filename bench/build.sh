# Sourced by bench/generate and bench/run: builds the benchmarks in Release
# into build-bench/ (or $QUORIX_BENCH_BUILD) and sets $bench_bin.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build=${QUORIX_BENCH_BUILD:-$repo/build-bench}
jobs=${QUORIX_BUILD_JOBS:-2}
"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORIX_BUILD_BENCH=ON -DQUORIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$bench_build" -j"$jobs" --target bench_generate dataset_open list_loading pending_list own_requests decision_save chained_decision batch_decision startup_time export_benchmark report_pdf >/dev/null
bench_bin=$bench_build/bench
