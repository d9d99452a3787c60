#!/usr/bin/env bash
# Checks that Windows XP SP3 can load each program given, without running it:
#   - every function it imports is in tests/windows/xp_sp3_imports.txt, for
#     the program's architecture, and none is imported by ordinal alone;
#   - the PE header's operating-system and subsystem versions are no newer
#     than XP's: 5.01 for a 32-bit program, 5.02 (XP x64) for a 64-bit one.
# Reads the files only: it needs no Wine, so it runs for both architectures
# on any machine, scripts/release included.
#
# Usage: tests/windows/check_xp_imports.sh PROGRAM.exe...
set -uo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
readonly kAllowed=$here/xp_sp3_imports.txt
readonly kPeInfo=$here/pe_info.py

[ $# -ge 1 ] || {
  echo "usage: $0 PROGRAM.exe..." >&2
  exit 2
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Prints "DLL NAME" for every function that the program with facts $1
# (pe_info.py) imports by name, the DLL in lower case, and "DLL #ordinal" for
# one imported by ordinal only.
imported_functions() {
  sed -n -E 's/^import ([^ ]+) #[0-9]+$/\1 #ordinal/p; t; s/^import //p' <<<"$1"
}

# The version $2 (os-version or subsystem-version) in facts $1, as MAJOR.MINOR.
header_version() { sed -n "s/^$2 //p" <<<"$1"; }

check_program() {
  local exe=$1 name headers arch limit_minor field version major minor imports outside count
  name=$(basename "$exe")
  headers=$(python3 "$kPeInfo" "$exe" 2>/dev/null) || {
    fail "$name: not a PE file"
    return
  }
  if grep -qx 'machine x86' <<<"$headers"; then
    arch=x86 limit_minor=1
  elif grep -qx 'machine x86-64' <<<"$headers"; then
    arch=x86-64 limit_minor=2
  else
    fail "$name: neither an x86 nor an x86-64 program"
    return
  fi

  for field in os subsystem; do
    version=$(header_version "$headers" "$field-version")
    major=${version%.*} minor=${version#*.}
    if [ -z "$version" ]; then
      fail "$name: no ${field} version in the PE header"
    elif [ "$major" -gt 5 ] || { [ "$major" -eq 5 ] && [ "$minor" -gt "$limit_minor" ]; }; then
      fail "$name: ${field} version $major.$minor, newer than XP's 5.$limit_minor"
    fi
  done

  imports=$(imported_functions "$headers" | sort -u)
  count=$(grep -c . <<<"$imports")
  # A line without an architecture is allowed for both.
  outside=$(awk -v arch="$arch" '
    FILENAME == ARGV[1] { if ($0 !~ /^#/ && NF >= 2 && (NF == 2 || $3 == arch)) allowed[tolower($1) " " $2] = 1; next }
    !($0 in allowed)' "$kAllowed" - <<<"$imports")
  if [ -n "$outside" ]; then
    fail "$name ($arch): imports outside what XP SP3 exports (tests/windows/xp_sp3_imports.txt):"
    printf '    %s\n' "${outside//$'\n'/$'\n'    }" >&2
  fi
  [ "$count" -gt 0 ] || fail "$name: no imports found"
  [ "$failures" -ne 0 ] ||
    echo "ok: $name ($arch): $count imports, all exported by XP SP3; OS and subsystem versions $(header_version "$headers" os-version), $(header_version "$headers" subsystem-version)"
}

for exe in "$@"; do
  check_program "$exe"
done
[ "$failures" -eq 0 ]
