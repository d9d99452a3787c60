#!/usr/bin/env bash
# The benchmark: generates order files of about 1 MB, 10 MB, 100 MB and 1 GB
# and a definitions file, runs the optimised build on each and prints, per
# size, the wall time, the throughput, the peak resident memory and the
# ratios to the file work of a run without the scan (bench/file_floor.cpp)
# and to `wc -l` on the same file, measured in the same run; then a typical
# order of 100 positions against the same floor and the start-up of a trivial
# program. Every output is compared byte for byte with the output of another
# revision's build.
#
# Usage: scripts/bench [--check-against REV] [--sizes "1 10 100 1000"]
#                      [--program BINARY] [--time-reference] [--scratch DIR]
#                      [--keep]
#   --check-against REV  the revision whose output is the reference (HEAD);
#                        it is built from `git archive` under build/bench-ref/
#   --sizes LIST         order sizes in MB (1 10 100 1000)
#   --program BINARY     measure this program instead of the build/bench one
#                        (for example an older build, for a "before" table)
#   --time-reference     time the reference's build as well, in the same
#                        rounds, and print its ratio to the floor beside
#   --scratch DIR        where the files go (build/bench-scratch), removed at
#                        the end unless --keep is given
#
# Times are medians over interleaved rounds: each round times the program and
# its yardstick back to back, so that load from other processes falls on
# both. The numbers are a report: nothing here fails on a slow run, only on a
# differing output or a failed build.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

reference_rev=HEAD
sizes="1 10 100 1000"
scratch="$repo/build/bench-scratch"
keep=0
program=
time_reference=0
while [ $# -gt 0 ]; do
  case "$1" in
    --check-against) reference_rev=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --scratch) scratch=$2; shift 2 ;;
    --program) program=$(realpath "$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    --time-reference) time_reference=1; shift ;;
    *) sed -n '/^# Usage/,/^#$/p' "$0" >&2; exit 2 ;;
  esac
done

scripts/install-deps g++ cmake ninja-build time hyperfine

# Room for the largest order, its copy, two outputs and some slack.
largest=0
for size in $sizes; do [ "$size" -gt "$largest" ] && largest=$size; done
mkdir -p "$scratch"
need_kb=$((largest * 1024 * 3 + 100 * 1024))
free_kb=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "bench: $scratch has $((free_kb / 1024)) MB free, $((need_kb / 1024)) MB needed" >&2
  exit 1
fi
cleanup() { [ "$keep" -eq 1 ] || rm -rf "$scratch"; }
trap cleanup EXIT

if [ -z "$program" ]; then
  echo "== building the program under test (build/bench)"
  cmake --preset linux -B build/bench -DRABATY_BUILD_TESTS=OFF >/dev/null
  cmake --build build/bench >/dev/null
  program="$repo/build/bench/rabaty"
fi

# The reference is built from the files of its revision alone, so that
# uncommitted changes in the work tree do not reach it; a revision once
# built is kept.
reference_sha=$(git rev-parse --verify "$reference_rev^{commit}")
reference_dir="$repo/build/bench-ref/${reference_sha:0:12}"
if [ ! -x "$reference_dir/build/rabaty" ]; then
  echo "== building the reference $reference_rev (${reference_sha:0:12})"
  rm -rf "$reference_dir"
  mkdir -p "$reference_dir/src"
  git archive "$reference_sha" | tar -x -C "$reference_dir/src"
  cmake -S "$reference_dir/src" -B "$reference_dir/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRABATY_BUILD_TESTS=OFF >/dev/null
  cmake --build "$reference_dir/build" --target rabaty >/dev/null
fi
reference="$reference_dir/build/rabaty"

echo "== generating the files in $scratch"
g++ -std=c++20 -O2 -o "$scratch/generate_order" bench/generate_order.cpp
g++ -std=c++20 -O2 -static -o "$scratch/file_floor" bench/file_floor.cpp
"$scratch/generate_order" definitions "$scratch/definitions.txt"
"$scratch/generate_order" positions 100 "$scratch/order_typical.txt"
for size in $sizes; do
  "$scratch/generate_order" order $((size * 1000 * 1000)) "$scratch/order_${size}MB.txt"
done
run="$scratch/run"
mkdir -p "$run"

# Runs a build on a copy of an order in the run directory and keeps its
# output as $2. A message on stderr means the run did not do its job.
RunOnce() {
  local binary=$1 output=$2 order=$3
  rm -f "$run"/*
  cp "$order" "$run/Zamowienie.txt"
  (cd "$run" && "$binary" "$scratch/definitions.txt" 2>"$scratch/messages.txt")
  if [ -s "$scratch/messages.txt" ]; then
    echo "bench: $binary reported: $(cat "$scratch/messages.txt")" >&2
    exit 1
  fi
  mv "$run/Zamowienie.txt" "$output"
}

# Peak resident memory in KB of one run of the program under test.
PeakMemory() {
  local order=$1
  rm -f "$run"/*
  cp "$order" "$run/Zamowienie.txt"
  (cd "$run" && /usr/bin/time -v "$program" "$scratch/definitions.txt" 2>"$scratch/time.txt")
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$scratch/time.txt"
}

# Median seconds of each command over `rounds` rounds of `runs` timing runs
# each, one line per command; every timing run gets a fresh copy of the
# order.
Medians() {
  local rounds=$1 runs=$2 order=$3 round i
  shift 3
  for i in $(seq $#); do : >"$scratch/times_$i.txt"; done
  for round in $(seq "$rounds"); do
    (cd "$run" && hyperfine -N --style none --warmup 1 --runs "$runs" \
      --prepare "cp $order $run/Zamowienie.txt" --export-csv "$scratch/times.csv" \
      "$@" >/dev/null 2>&1)
    for i in $(seq $#); do
      awk -F, -v row=$((i + 1)) 'NR == row { print $4 }' "$scratch/times.csv" >>"$scratch/times_$i.txt"
    done
  done
  for i in $(seq $#); do Median "$scratch/times_$i.txt"; done
}

Median() {
  sort -g "$1" | awk '{ value[NR] = $1 } END {
    print NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}

# Checks the output of the program under test against the reference's and
# sets output_bytes to its size, which the floor then writes.
CompareOutputs() {
  local order=$1 name=$2
  RunOnce "$reference" "$scratch/expected_$name.txt" "$order"
  RunOnce "$program" "$scratch/actual_$name.txt" "$order"
  if ! cmp -s "$scratch/expected_$name.txt" "$scratch/actual_$name.txt"; then
    echo "bench: the output for $name differs from the reference's" >&2
    exit 1
  fi
  output_bytes=$(stat -c %s "$scratch/actual_$name.txt")
  rm -f "$scratch/expected_$name.txt" "$scratch/actual_$name.txt"
}

# The commands timed in each round: the program, the floor, the other
# yardstick ($1) and, with --time-reference, the reference.
Commands() {
  commands=("$program $scratch/definitions.txt" "$scratch/file_floor $output_bytes" "$1")
  [ "$time_reference" -eq 0 ] || commands+=("$reference $scratch/definitions.txt")
}

# Rounds and runs per round for an order of the given megabytes.
RoundsFor() {
  case "$1" in
    1) echo "15 10" ;;
    10) echo "10 5" ;;
    100) echo "7 2" ;;
    *) echo "3 1" ;;
  esac
}

echo
echo "program $program, work tree $(git describe --always --dirty), reference ${reference_sha:0:12}, $(date -u +%Y-%m-%dT%H:%MZ)"
reference_header=
[ "$time_reference" -eq 0 ] || reference_header=$(printf ' %10s %9s' ref_ms ref_x_fl)
printf '%-8s %12s %10s %9s %10s %9s %10s %9s%s %10s  %s\n' \
  order bytes rabaty_ms MB/s floor_ms x_floor wc_l_ms x_wc_l "$reference_header" peak_KB output
for size in $sizes; do
  order="$scratch/order_${size}MB.txt"
  bytes=$(stat -c %s "$order")
  CompareOutputs "$order" "${size}MB"
  peak=$(PeakMemory "$order")
  Commands "wc -l $run/Zamowienie.txt"
  mapfile -t medians < <(Medians $(RoundsFor "$size") "$order" "${commands[@]}")
  awk -v name="${size}MB" -v bytes="$bytes" -v ours="${medians[0]}" -v floor="${medians[1]}" \
    -v wc="${medians[2]}" -v ref="${medians[3]:-}" -v peak="$peak" 'BEGIN {
      printf "%-8s %12d %10.1f %9.0f %10.1f %9.2f %10.1f %9.2f", name, bytes, ours * 1000,
        bytes / 1e6 / ours, floor * 1000, ours / floor, wc * 1000, ours / wc
      if (ref != "") printf " %10.1f %9.2f", ref * 1000, ref / floor
      printf " %10d  %s\n", peak, "identical"
    }'
done

order="$scratch/order_typical.txt"
CompareOutputs "$order" typical
peak=$(PeakMemory "$order")
Commands /bin/true
mapfile -t medians < <(Medians 50 40 "$order" "${commands[@]}")
echo
reference_header=
[ "$time_reference" -eq 0 ] || reference_header=$(printf ' %10s %9s' ref_ms ref_x_fl)
printf '%-12s %12s %10s %10s %9s %10s %9s%s %10s  %s\n' \
  order bytes rabaty_ms floor_ms x_floor true_ms x_true "$reference_header" peak_KB output
awk -v bytes="$(stat -c %s "$order")" -v ours="${medians[0]}" -v floor="${medians[1]}" \
  -v trivial="${medians[2]}" -v ref="${medians[3]:-}" -v peak="$peak" 'BEGIN {
    printf "%-12s %12d %10.3f %10.3f %9.2f %10.3f %9.2f", "100 pos.", bytes, ours * 1000,
      floor * 1000, ours / floor, trivial * 1000, ours / trivial
    if (ref != "") printf " %10.3f %9.2f", ref * 1000, ref / floor
    printf " %10d  %s\n", peak, "identical"
  }'
