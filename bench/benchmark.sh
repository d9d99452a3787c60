#!/usr/bin/env bash
# The benchmark: generates order files of about 1 MB, 10 MB, 100 MB and 1 GB
# and a definitions file, runs the optimised build on each and prints, per
# size, the wall time, the throughput, the peak resident memory and the
# ratios to the file work of a run without the scan (bench/file_floor.cpp)
# and to `wc -l` on the same file, measured in the same run; then a typical
# order of 100 positions against the same floor and the start-up of a trivial
# program. Every output is compared byte for byte with the output of another
# revision's build. With --windows, instead: the Windows build under Wine on
# the typical order against an empty GUI program (bench/empty_gui.cpp). With
# --counts, instead: the yardsticks that the load of the machine does not
# move, cachegrind's user-space instructions per order line on the 10 MB
# order (the program's less the floor's) and the system calls and page faults
# of a run on the typical order against the floor's.
#
# Usage: scripts/bench [--check-against REV] [--sizes "1 10 100 1000"]
#                      [--program BINARY] [--time-reference] [--scratch DIR]
#                      [--keep] [--windows] [--counts]
#   --check-against REV  the revision whose output is the reference (HEAD);
#                        it is built from `git archive` under build/bench-ref/
#   --sizes LIST         order sizes in MB (1 10 100 1000)
#   --program BINARY     measure this program instead of the build/bench one
#                        (for example an older build, for a "before" table)
#   --time-reference     time the reference's build as well, in the same
#                        rounds, and print its ratio to the floor beside
#   --scratch DIR        where the files go (build/bench-scratch), removed at
#                        the end unless --keep is given
#   --windows            only the Windows table: rabaty.exe (build/bench-windows,
#                        or --program) under Wine, in the Wine prefix of
#                        tests/windows/wine_prefix.sh (RABATY_WINEPREFIX)
#   --counts             only the instruction and system-call counts (valgrind,
#                        strace), on the 10 MB and the typical order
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
windows=0
counts=0
while [ $# -gt 0 ]; do
  case "$1" in
    --check-against) reference_rev=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --scratch) scratch=$2; shift 2 ;;
    --program) program=$(realpath "$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    --time-reference) time_reference=1; shift ;;
    --windows) windows=1; shift ;;
    --counts) counts=1; shift ;;
    *) sed -n '/^# Usage/,/^#$/p' "$0" >&2; exit 2 ;;
  esac
done
# RABATY_JOBS limits the parallel jobs of the builds, as elsewhere.
jobs=()
[ -z "${RABATY_JOBS:-}" ] || jobs=(-j "$RABATY_JOBS")
# The Windows table is of the typical order alone.
[ "$windows" -eq 0 ] || sizes=
# The counts are of the 10 MB order and the typical one.
[ "$counts" -eq 0 ] || sizes=10

scripts/install-deps g++ cmake ninja-build time hyperfine
[ "$windows" -eq 0 ] || scripts/install-deps g++-mingw-w64-x86-64 wine wine64
[ "$counts" -eq 0 ] || scripts/install-deps valgrind strace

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

if [ -z "$program" ] && [ "$windows" -eq 1 ]; then
  echo "== building the program under test (build/bench-windows)"
  cmake --preset release-windows -B build/bench-windows >/dev/null
  cmake --build build/bench-windows --target rabaty "${jobs[@]}" >/dev/null
  program="$repo/build/bench-windows/rabaty.exe"
elif [ -z "$program" ]; then
  echo "== building the program under test (build/bench)"
  cmake --preset linux -B build/bench -DRABATY_BUILD_TESTS=OFF >/dev/null
  cmake --build build/bench "${jobs[@]}" >/dev/null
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
  cmake --build "$reference_dir/build" --target rabaty "${jobs[@]}" >/dev/null
fi
reference="$reference_dir/build/rabaty"
if [ "$windows" -eq 1 ] && [ "$time_reference" -eq 1 ] && [ ! -f "$reference_dir/build-windows/rabaty.exe" ]; then
  echo "== building the reference $reference_rev (${reference_sha:0:12}) for Windows"
  (cd "$reference_dir/src" && cmake --preset release-windows -B "$reference_dir/build-windows" >/dev/null)
  cmake --build "$reference_dir/build-windows" --target rabaty "${jobs[@]}" >/dev/null
fi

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

# A Windows program runs under Wine, in the test prefix, with one Wine server
# kept for all the runs so that none of them pays its start; the definitions
# file is named relative to the run directory, which Windows' calls resolve
# as a Linux program does. The server is stopped at the end.
launcher=()
definitions_argument="$scratch/definitions.txt"
if [ "$windows" -eq 1 ]; then
  # shellcheck source=tests/windows/wine_prefix.sh
  . tests/windows/wine_prefix.sh
  wine_prefix_env ""
  wine_server_start
  trap '"${wine_env[@]}" wineserver -k; cleanup' EXIT
  launcher=("${wine_env[@]}" WINEDEBUG=-all)
  definitions_argument=../definitions.txt
  x86_64-w64-mingw32-g++-win32 -O2 -static -mwindows -o "$scratch/empty_gui.exe" bench/empty_gui.cpp
fi

# Runs a build on a copy of an order in the run directory and keeps its
# output as $2. A message on stderr means the run did not do its job.
RunOnce() {
  local binary=$1 output=$2 order=$3
  rm -f "$run"/*
  cp "$order" "$run/Zamowienie.txt"
  if [[ "$binary" = *.exe ]]; then
    (cd "$run" && "${launcher[@]}" wine "$binary" "$definitions_argument" 2>"$scratch/messages.txt")
  else
    (cd "$run" && "$binary" "$scratch/definitions.txt" 2>"$scratch/messages.txt")
  fi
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
# order. The medians of the CPU time (user and system) of the same runs are
# left for CpuMedian.
Medians() {
  local rounds=$1 runs=$2 order=$3 round i
  shift 3
  for i in $(seq $#); do : >"$scratch/times_$i.txt" >"$scratch/cpu_$i.txt"; done
  for round in $(seq "$rounds"); do
    (cd "$run" && "${launcher[@]}" hyperfine -N --style none --warmup 1 --runs "$runs" \
      --prepare "cp $order $run/Zamowienie.txt" --export-csv "$scratch/times.csv" \
      "$@" >/dev/null 2>&1)
    for i in $(seq $#); do
      awk -F, -v row=$((i + 1)) 'NR == row { print $4 }' "$scratch/times.csv" >>"$scratch/times_$i.txt"
      awk -F, -v row=$((i + 1)) 'NR == row { print $5 + $6 }' "$scratch/times.csv" >>"$scratch/cpu_$i.txt"
    done
  done
  for i in $(seq $#); do Median "$scratch/times_$i.txt"; done
}

# The median CPU time of command $1 (counted from 1) of the last Medians.
CpuMedian() { Median "$scratch/cpu_$1.txt"; }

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

# User-space instructions of one run of "$@" in the run directory on a fresh
# copy of the order (cachegrind's I refs).
Instructions() {
  local order=$1
  shift
  rm -f "$run"/*
  cp "$order" "$run/Zamowienie.txt"
  (cd "$run" && valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
    "$@" 2>"$scratch/cachegrind.txt")
  awk '/I *refs:/ { gsub(",", "", $4); print $4 }' "$scratch/cachegrind.txt"
}

# System calls (strace -c, every call counted, the failed ones too) of one
# run of "$@" on a fresh copy of the order; the table stays in
# $scratch/strace.txt.
SystemCalls() {
  local order=$1
  shift
  rm -f "$run"/*
  cp "$order" "$run/Zamowienie.txt"
  (cd "$run" && strace -c -o "$scratch/strace.txt" "$@")
  awk '$NF == "total" { print $4 }' "$scratch/strace.txt"
}

# Minor and major page faults of one run (/usr/bin/time).
PageFaults() {
  local order=$1
  shift
  rm -f "$run"/*
  cp "$order" "$run/Zamowienie.txt"
  (cd "$run" && /usr/bin/time -f '%R %F' -o "$scratch/faults.txt" "$@")
  awk '{ print $1 + $2 }' "$scratch/faults.txt"
}

if [ "$counts" -eq 1 ]; then
  order="$scratch/order_10MB.txt"
  CompareOutputs "$order" 10MB
  lines=$(wc -l <"$order")
  ours=$(Instructions "$order" "$program" "$scratch/definitions.txt")
  floor=$(Instructions "$order" "$scratch/file_floor" "$output_bytes")
  echo
  echo "program $program, work tree $(git describe --always --dirty), reference ${reference_sha:0:12}, $(date -u +%Y-%m-%dT%H:%MZ)"
  printf '%-12s %12s %10s %14s %14s %12s  %s\n' order bytes lines rabaty_Ir floor_Ir Ir_per_line output
  awk -v bytes="$(stat -c %s "$order")" -v lines="$lines" -v ours="$ours" -v floor="$floor" 'BEGIN {
    printf "%-12s %12d %10d %14d %14d %12.1f  %s\n", "10MB", bytes, lines, ours, floor,
      (ours - floor) / lines, "identical"
  }'
  order="$scratch/order_typical.txt"
  CompareOutputs "$order" typical
  ours_calls=$(SystemCalls "$order" "$program" "$scratch/definitions.txt")
  cp "$scratch/strace.txt" "$scratch/strace_rabaty.txt"
  floor_calls=$(SystemCalls "$order" "$scratch/file_floor" "$output_bytes")
  ours_faults=$(PageFaults "$order" "$program" "$scratch/definitions.txt")
  floor_faults=$(PageFaults "$order" "$scratch/file_floor" "$output_bytes")
  echo
  printf '%-12s %12s %13s %12s %14s %13s  %s\n' order bytes rabaty_calls floor_calls \
    rabaty_faults floor_faults output
  printf '%-12s %12d %13d %12d %14d %13d  %s\n' "100 pos." "$(stat -c %s "$order")" \
    "$ours_calls" "$floor_calls" "$ours_faults" "$floor_faults" identical
  echo
  echo "system calls of the typical run (strace -c):"
  awk '$NF != "total" && $NF != "syscall" && $1 !~ /^-/ { printf "  %s %s", $NF, $4 } END { print "" }' \
    "$scratch/strace_rabaty.txt"
  exit 0
fi

# Under Wine a message box returns at once, without a display, and says
# nothing on stderr: a run that failed is caught by its output instead.
if [ "$windows" -eq 1 ]; then
  order="$scratch/order_typical.txt"
  CompareOutputs "$order" typical
  commands=("wine $program $definitions_argument" "wine $scratch/empty_gui.exe")
  reference_exe="$reference_dir/build-windows/rabaty.exe"
  [ "$time_reference" -eq 0 ] || commands+=("wine $reference_exe $definitions_argument")
  mapfile -t medians < <(Medians 20 10 "$order" "${commands[@]}")
  echo
  echo "program $program under $(wine --version), work tree $(git describe --always --dirty), reference ${reference_sha:0:12}, $(date -u +%Y-%m-%dT%H:%MZ)"
  reference_header=
  [ "$time_reference" -eq 0 ] || reference_header=$(printf ' %10s %9s %9s' ref_ms ref_x_em ref_cpu_x)
  printf '%-12s %12s %10s %10s %9s %9s%s  %s\n' order bytes rabaty_ms empty_ms x_empty cpu_x_em \
    "$reference_header" output
  awk -v bytes="$(stat -c %s "$order")" -v ours="${medians[0]}" -v empty="${medians[1]}" \
    -v ref="${medians[2]:-}" -v ours_cpu="$(CpuMedian 1)" -v empty_cpu="$(CpuMedian 2)" \
    -v ref_cpu="$([ "$time_reference" -eq 0 ] || CpuMedian 3)" 'BEGIN {
    printf "%-12s %12d %10.1f %10.1f %9.2f %9.2f", "100 pos.", bytes, ours * 1000, empty * 1000,
      ours / empty, ours_cpu / empty_cpu
    if (ref != "") printf " %10.1f %9.2f %9.2f", ref * 1000, ref / empty, ref_cpu / empty_cpu
    printf "  %s\n", "identical"
  }'
  exit 0
fi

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
