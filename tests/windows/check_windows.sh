#!/usr/bin/env bash
# Checks of rabaty.exe that only the Windows build has, under Wine:
#   - the executable: x86_64, GUI subsystem, only Windows' own DLLs imported,
#     an asInvoker manifest without a UTF-8 code page, with the supported
#     Windows versions and DPI awareness, a version resource with the
#     manifest's version, the commit and the copyright;
#   - the five message boxes as MessageBoxA receives them (no owner window,
#     style MB_OK, the exact Windows-1250 bytes of text and caption), read
#     from the WINEDEBUG=+relay trace;
#   - exact command lines, started through rabaty_launch with CreateProcessA,
#     since Wine would quote an argv its own way;
#   - a current directory of 250 characters, where the order file's path
#     passes the 259 characters of the plain ANSI file calls.
#
# Usage: tests/windows/check_windows.sh RABATY_EXE RABATY_LAUNCH_EXE
# WINEPREFIX defaults to the wineprefix folder beside RABATY_EXE, which the
# build creates. CHECK_KEEP=1 keeps the work folder.
set -uo pipefail
export LC_ALL=C
# Without a display Wine's MessageBoxA returns at once instead of waiting.
unset DISPLAY WAYLAND_DISPLAY

[ $# -eq 2 ] || {
  echo "usage: $0 RABATY_EXE RABATY_LAUNCH_EXE" >&2
  exit 2
}
exe=$(realpath -e "$1") || exit 2
launch=$(realpath -e "$2") || exit 2
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wineprefix}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
objdump=x86_64-w64-mingw32-objdump
objcopy=x86_64-w64-mingw32-objcopy

# Under the build folder rather than /tmp, so that the long folder's length
# does not depend on where the system keeps its temporary files.
work=$(mktemp -d "$(dirname "$exe")/windows-checks.XXXXXX")
work=$(cd "$work" && pwd -P)
[ "${CHECK_KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# The path of a Unix folder as Windows programs see it under Wine: drive Z:
# is the Unix root.
dos_path() { printf 'Z:%s' "${1//\//\\}"; }

# The bytes of $1 as Wine's debug output writes a string: \n \r \t \" \\,
# other bytes outside printable ASCII as \xhh.
wine_escape() {
  local out="" hex
  for hex in $(printf '%s' "$1" | od -An -v -tx1); do
    case $hex in
    0a) out+='\n' ;;
    0d) out+='\r' ;;
    09) out+='\t' ;;
    22) out+='\"' ;;
    5c) out+='\\' ;;
    2[0-9a-f] | [3-6][0-9a-f] | 7[0-9a-e]) out+=$(printf "\\x$hex") ;;
    *) out+="\\x$hex" ;;
    esac
  done
  printf '%s' "$out"
}

# One expected message box as a line "owner|text|caption|style".
message_line() { printf '00000000|"%s"|"%s"|00000000\n' "$(wine_escape "$1")" "$(wine_escape "$2")"; }

# Runs a command in folder $1 with MessageBoxA traced; the trace goes to
# $work/trace, and the exit status must be 0 (the program's, through wine).
traced_run() {
  local dir=$1 name=$2
  shift 2
  (cd "$dir" && WINEDEBUG=+relay "$@") >"$work/stdout" 2>"$work/$name.trace"
  local status=$?
  cp "$work/$name.trace" "$work/trace"
  [ "$status" -eq 0 ] || fail "$name: exit status $status"
  [ -s "$work/stdout" ] && fail "$name: output on stdout: $(head -c 200 "$work/stdout")"
  return 0
}

# The message boxes of the last traced_run must be exactly the (text,
# caption) pairs given, in this order.
expect_messages() {
  local name=$1 expected="" actual
  shift
  while [ $# -gt 0 ]; do
    expected+=$(message_line "$1" "$2")$'\n'
    shift 2
  done
  actual=$(grep -a ':Call user32\.MessageBoxA(' "$work/trace" |
    sed -E 's/^[0-9a-f]+:Call user32\.MessageBoxA\(([0-9a-f]+),[0-9a-f]+ (".*"),[0-9a-f]+ (".*"),([0-9a-f]+)\) ret=[0-9a-f]+$/\1|\2|\3|\4/')
  [ -n "$actual" ] && actual+=$'\n'
  if [ "$actual" = "$expected" ]; then
    pass "$name: message boxes"
  else
    fail "$name: message boxes"
    diff <(printf '%s' "$expected") <(printf '%s' "$actual") | sed 's/^/    /' >&2
  fi
}

# File $1 must hold exactly the bytes $2.
expect_file() {
  local path=$1 bytes=$2 name=$3
  if [ -f "$path" ] && cmp -s "$path" <(printf '%s' "$bytes"); then
    pass "$name: $(basename "$path")"
  else
    fail "$name: $(basename "$path") is not as expected"
  fi
}

expect_absent() {
  if [ -e "$1" ] || [ -L "$1" ]; then fail "$2: $(basename "$1") should not exist"; else pass "$2: no $(basename "$1")"; fi
}

readonly kMissingArgument=$'Brak parametru - plik z definicjami rabat\xf3w'
readonly kDefinitionsOpen=$'B\xb3\xb9d otwarcia pliku z definicjami rabat\xf3w wg grup'
readonly kOrderOpen=$'B\xb3\xb9d otwarcia pliku Zamowienie.txt'
readonly kWorkOpen=$'B\xb3\xb9d otwarcia pliku Zamowienie.$$$'
readonly kWorkWrite=$'B\xb3\xb9d zapisu pliku Zamowienie.$$$'
readonly kDefinitions=$'1-20,5\r\n'
readonly kOrder=$'[Zamowienie]\r\nStol=4\r\n[Poz]\r\nDanie=1\r\nPozWDaniu=1\r\nGrupa=3\r\n[Poz]\r\nDanie=2\r\nPozWDaniu=1\r\nGrupa=30\r\n'
readonly kBlocks=$'[Poz]\r\nDanie=1\r\nPozWDaniu=1\r\nRabat=5.00\r\n#PRZELICZ\r\n'

# A fresh run folder $work/$1 with the definitions file (under the name $2,
# if given) and the order file.
setup_run() {
  local dir=$work/$1
  mkdir -p "$dir"
  printf '%s' "$kDefinitions" >"$dir/${2:-rabaty.txt}"
  printf '%s' "$kOrder" >"$dir/Zamowienie.txt"
}

echo "== the executable"
headers=$("$objdump" -p "$exe")
grep -Eq '^Magic[[:space:]]+020b' <<<"$headers" && grep -q 'file format pei-x86-64' <<<"$headers" &&
  pass "PE32+ for x86_64" || fail "not a PE32+ x86_64 executable"
grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers" &&
  pass "GUI subsystem" || fail "subsystem is not Windows GUI: $(grep '^Subsystem' <<<"$headers")"
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
# The system's own: the C runtime msvcrt.dll ships with every Windows.
foreign=$(tr ' ' '\n' <<<"$dlls" | grep -Ev '^(kernel32|user32|msvcrt|advapi32|ntdll)\.dll$' | grep . | tr '\n' ' ')
if [ -z "$foreign" ] && grep -q 'user32.dll' <<<"$dlls"; then
  pass "imports only Windows' own DLLs: $dlls"
else
  fail "imported DLLs: $dlls (not Windows' own: ${foreign:-none})"
fi
# Type 0x18 is RT_MANIFEST, 0x10 RT_VERSION; a manifest that the loader
# reads has ID 1.
awk '/Entry: ID: 0x000018/ { manifest = 1 } manifest && /Entry: ID: 0x000001,/ { found = 1; exit }
     END { exit !found }' <<<"$headers" && pass "manifest resource, ID 1" || fail "no manifest resource with ID 1"
grep -q 'Entry: ID: 0x000010,' <<<"$headers" && pass "version resource" || fail "no version resource"
if "$objcopy" -O binary --only-section=.rsrc "$exe" "$work/rsrc.bin"; then
  grep -aq 'requestedExecutionLevel level="asInvoker"' "$work/rsrc.bin" &&
    pass "manifest asks for asInvoker" || fail "manifest does not ask for asInvoker"
  grep -aqi '<activeCodePage' "$work/rsrc.bin" && fail "manifest sets an active code page" ||
    pass "manifest leaves the ANSI code page alone"
  # Windows 10/11, 8.1, 8 and 7, in the GUIDs that Windows gives them.
  for os_id in 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
    4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 35138b9a-5d96-4fbd-8e2d-a2440225f93a; do
    grep -aqF "<supportedOS Id=\"{$os_id}\"/>" "$work/rsrc.bin" || fail "manifest lacks supportedOS {$os_id}"
  done
  grep -aqF '>true/pm</dpiAware>' "$work/rsrc.bin" && grep -aqF '>PerMonitorV2, PerMonitor</dpiAwareness>' "$work/rsrc.bin" &&
    pass "manifest: supportedOS, per-monitor DPI awareness" || fail "manifest lacks dpiAware or dpiAwareness"
  # The version strings are UTF-16: without the zero bytes they read as text.
  # Each value follows its key; the manifest's version is the same one with
  # a fourth part 0.
  strings=$(tr -d '\0' <"$work/rsrc.bin")
  manifest_version=$(grep -aoE '<assemblyIdentity [^>]* version="[0-9]+\.[0-9]+\.[0-9]+\.0"' <<<"$strings" |
    sed -E 's/.* version="([0-9.]+)\.0"$/\1/')
  if [ -z "$manifest_version" ]; then
    fail "manifest has no assemblyIdentity version X.Y.Z.0"
  else
    # Keys and values meet without a byte between them once the zeros are gone.
    missing=0
    for value in 'ProductNamerabaty' 'FileDescription' "FileVersion$manifest_version" \
      "ProductVersion$manifest_version \\(([0-9a-f]{7,}|unknown)" 'Commentscommit ([0-9a-f]{7,}|unknown)' \
      'LegalCopyrightCopyright \(c\) [0-9]{4} rabaty developers'; do
      grep -aqE "$value" <<<"$strings" || {
        fail "version resource lacks /$value/"
        missing=1
      }
    done
    [ "$missing" -eq 0 ] &&
      pass "version resource: product, description, copyright, version $manifest_version as in the manifest, commit"
  fi
else
  fail "cannot extract the resources"
fi

echo "== the five message boxes"
setup_run no-argument
traced_run "$work/no-argument" no-argument wine "$exe"
expect_messages no-argument "$kMissingArgument" uwaga
expect_file "$work/no-argument/Zamowienie.txt" "$kOrder" no-argument

setup_run definitions-missing
traced_run "$work/definitions-missing" definitions-missing wine "$exe" brak.txt
expect_messages definitions-missing "$kDefinitionsOpen" brak.txt
expect_file "$work/definitions-missing/Zamowienie.txt" "$kOrder" definitions-missing

setup_run order-missing
rm "$work/order-missing/Zamowienie.txt"
traced_run "$work/order-missing" order-missing wine "$exe" rabaty.txt
expect_messages order-missing "$kOrderOpen" "$(dos_path "$work/order-missing")\\Zamowienie.txt"
expect_absent "$work/order-missing/Zamowienie.\$\$\$" order-missing

setup_run work-file-is-directory
mkdir "$work/work-file-is-directory/Zamowienie.\$\$\$"
traced_run "$work/work-file-is-directory" work-file-is-directory wine "$exe" rabaty.txt
expect_messages work-file-is-directory "$kWorkOpen" Uwaga
expect_file "$work/work-file-is-directory/Zamowienie.txt" "$kOrder" work-file-is-directory

# Every write to /dev/full fails with "disk full".
setup_run disk-full
ln -s /dev/full "$work/disk-full/Zamowienie.\$\$\$"
traced_run "$work/disk-full" disk-full wine "$exe" rabaty.txt
expect_messages disk-full "$kWorkWrite" Uwaga
expect_file "$work/disk-full/Zamowienie.txt" "$kOrder" disk-full

echo "== exact command lines"
# One line per run: the program's name, then the tail that WinMain gets
# after the C runtime has skipped that name and the blanks after it. Each
# run but the last names a definitions file that does not exist, so its
# message caption shows argument 1 exactly as it was cut out.
setup_run command-lines "rabaty defs.txt"
{
  printf '%s\n' 'rabaty.exe'
  printf '%s\n' 'rabaty.exe '
  printf '%s\n' 'rabaty.exe "a b"c d'
  printf '%s\n' 'rabaty.exe a  b'
  printf '%s\n' 'rabaty.exe "" x'
  printf '%s\n' 'rabaty.exe a"b c'
  printf '%s\n' 'rabaty.exe "a b'
  printf '%s\n' $'rabaty.exe a\tb'
  printf '%s\n' 'rabaty.exe "C:\dir\" x'
  printf '%s\n' '"C:\Program Files\rabaty.exe"   x y'
  printf '%s\n' $'rabaty.exe pl\xb3ik.txt'
  printf '%s\n' 'rabaty.exe 1 2 3 4 5 6 7 8 9 10'
  printf '%s\n' 'rabaty.exe "rabaty defs.txt" ignored'
} >"$work/command-lines.txt"
traced_run "$work/command-lines" command-lines wine "$launch" "$exe" "$(dos_path "$work")\\command-lines.txt"
expect_messages command-lines \
  "$kMissingArgument" uwaga \
  "$kMissingArgument" uwaga \
  "$kDefinitionsOpen" 'a b' \
  "$kDefinitionsOpen" a \
  "$kDefinitionsOpen" '' \
  "$kDefinitionsOpen" 'a"b' \
  "$kDefinitionsOpen" 'a b' \
  "$kDefinitionsOpen" $'a\tb' \
  "$kDefinitionsOpen" 'C:\dir\' \
  "$kDefinitionsOpen" x \
  "$kDefinitionsOpen" $'pl\xb3ik.txt' \
  "$kDefinitionsOpen" 1
expect_file "$work/command-lines/Zamowienie.txt" "$kBlocks" command-lines
expect_absent "$work/command-lines/Zamowienie.\$\$\$" command-lines

echo "== a current directory of 250 characters"
# Parts of at most 60 characters below $work until the Windows form of the
# path is 250 characters long; the order file's full path is then 265.
long=$work
while [ $(($(dos_path "$long" | wc -c) + 61)) -le 250 ]; do long+=/$(printf 'k%.0s' {1..60}); done
rest=$((250 - $(dos_path "$long" | wc -c) - 1))
[ "$rest" -gt 0 ] && long+=/$(printf "%${rest}s" '' | tr ' ' 'm')
if [ "$(dos_path "$long" | wc -c)" -ne 250 ]; then
  fail "long folder is $(dos_path "$long" | wc -c) characters, not 250"
else
  mkdir -p "$long"
  printf '%s' "$kDefinitions" >"$long/rabaty.txt"
  printf '%s' "$kOrder" >"$long/Zamowienie.txt"
  traced_run "$long" long-directory wine "$exe" rabaty.txt
  # Files changed there prove that Wine did start the program in that folder.
  expect_messages long-directory
  expect_file "$long/Zamowienie.txt" "$kBlocks" long-directory
  expect_absent "$long/Zamowienie.\$\$\$" long-directory
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures Windows check(s) failed" >&2
  exit 1
fi
echo "All Windows checks passed."
