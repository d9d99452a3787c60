#!/usr/bin/env bash
# Checks of rabaty.exe that the end-to-end table (tests/e2e) cannot express,
# under Wine:
#   - the executable: x86_64 or x86 with a manifest naming it, GUI subsystem,
#     only kernel32 and msvcrt imported (user32 is loaded for a message only),
#     an asInvoker manifest without a UTF-8 code page, with the supported
#     Windows versions and DPI awareness, a version resource with the
#     manifest's version, the commit and the copyright;
#   - user32.dll loaded only for a message box, from the system directory,
#     and a run that cannot load it going on without the message;
#   - exact command lines, started through rabaty_launch with CreateProcessA,
#     since Wine would quote an argv its own way; each run's message box, read
#     from the WINEDEBUG=+relay trace, shows how argument 1 was cut out.
# The message boxes, the file work and the long current directories are
# cases of the table, which runs on this target too.
#
# Usage: tests/windows/check_windows.sh RABATY_EXE RABATY_LAUNCH_EXE
# The Wine prefix is that of tests/windows/wine_prefix.sh (RABATY_WINEPREFIX).
# CHECK_KEEP=1 keeps the work folder.
set -uo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/windows/wine_prefix.sh
. "$here/wine_prefix.sh"

[ $# -eq 2 ] || {
  echo "usage: $0 RABATY_EXE RABATY_LAUNCH_EXE" >&2
  exit 2
}
exe=$(realpath -e "$1") || exit 2
launch=$(realpath -e "$2") || exit 2
wine_prefix_env "" || exit 2
pe_info=(python3 "$here/pe_info.py")
# The loader of the program's architecture, so that each run is rabaty.exe's
# own process and its trace rabaty.exe's, whichever Wine packages are here.
loader=$(wine_loader_for "$exe") || exit 2

work=$(mktemp -d "${TMPDIR:-/tmp}/rabaty-windows-checks.XXXXXX")
work=$(cd "$work" && pwd -P)
# The prefix's server and Wine's own services run before the first traced
# run (the services start with a server's first program): no run then
# waits for them or shares its trace with their start, and the run without
# user32 does not start them without it. Stopped at the end when started
# here.
server_started=
wine_server_up && server_started=1
on_exit() {
  [ -z "$server_started" ] || wine_server_down
  [ "${CHECK_KEEP:-0}" = 1 ] || rm -rf "$work"
}
trap on_exit EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# The path of a Unix folder as Windows programs see it under Wine: drive Z:
# is the Unix root.
dos_path() { printf 'Z:%s' "${1//\//\\}"; }

# Runs a command in folder $1 with MessageBoxA traced; the trace goes to
# $work/trace, and the exit status must be 0 (the program's, through wine).
traced_run() {
  local dir=$1 name=$2
  shift 2
  (cd "$dir" && "${wine_env[@]}" WINEDEBUG=+relay "$@") >"$work/stdout" 2>"$work/$name.trace"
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
    expected+=$(wine_message_line "$1" "$2")$'\n'
    shift 2
  done
  actual=$(wine_message_boxes "$work/trace")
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
headers=$("${pe_info[@]}" "$exe") || exit 2
# Either build: PE32 for x86 (the 32-bit one) or PE32+ for x86_64, with the
# manifest naming the same processor.
if grep -qx 'format PE32' <<<"$headers"; then
  format='PE32 for x86' machine=x86 architecture=x86
else
  format='PE32+ for x86_64' machine=x86-64 architecture=amd64
fi
grep -qx "machine $machine" <<<"$headers" && pass "$format" || fail "not a $format executable"
grep -qx 'subsystem windows-gui' <<<"$headers" &&
  pass "GUI subsystem" || fail "subsystem is not Windows GUI: $(grep '^subsystem ' <<<"$headers")"
dlls=$(sed -n 's/^dll //p' <<<"$headers" | tr '\n' ' ')
# kernel32 and the C runtime msvcrt.dll, which ships with every Windows, and
# nothing else: user32.dll is loaded only for a message box, so that a
# successful run does not pay for loading it.
if [ "$dlls" = "kernel32.dll msvcrt.dll " ]; then
  pass "imports only kernel32.dll and msvcrt.dll"
else
  fail "imported DLLs: $dlls(expected kernel32.dll msvcrt.dll)"
fi
# Type 24 is RT_MANIFEST, 16 RT_VERSION; a manifest that the loader reads
# has ID 1.
grep -qx 'resource 24 1' <<<"$headers" && pass "manifest resource, ID 1" || fail "no manifest resource with ID 1"
grep -q '^resource 16 ' <<<"$headers" && pass "version resource" || fail "no version resource"
if "${pe_info[@]}" --section .rsrc "$exe" >"$work/rsrc.bin"; then
  grep -aq 'requestedExecutionLevel level="asInvoker"' "$work/rsrc.bin" &&
    pass "manifest asks for asInvoker" || fail "manifest does not ask for asInvoker"
  grep -aqF "processorArchitecture=\"$architecture\"" "$work/rsrc.bin" &&
    pass "manifest: processorArchitecture $architecture" || fail "manifest does not name processorArchitecture $architecture"
  grep -aqi '<activeCodePage' "$work/rsrc.bin" && fail "manifest sets an active code page" ||
    pass "manifest leaves the ANSI code page alone"
  # Windows 10/11, 8.1, 8 and 7, in the GUIDs that Windows gives them.
  lacking=
  for os_id in 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
    4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 35138b9a-5d96-4fbd-8e2d-a2440225f93a; do
    grep -aqF "<supportedOS Id=\"{$os_id}\"/>" "$work/rsrc.bin" || lacking+=" {$os_id}"
  done
  [ -z "$lacking" ] && pass "manifest: supportedOS Windows 7, 8, 8.1, 10/11" || fail "manifest lacks supportedOS$lacking"
  grep -aqF '>true/pm</dpiAware>' "$work/rsrc.bin" && grep -aqF '>PerMonitorV2, PerMonitor</dpiAwareness>' "$work/rsrc.bin" &&
    pass "manifest: per-monitor DPI awareness" || fail "manifest lacks dpiAware or dpiAwareness"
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
traced_run "$work/command-lines" command-lines "$(wine_loader_for "$launch")" "$launch" "$exe" "$(dos_path "$work")\\command-lines.txt"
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

echo "== user32.dll only for a message"
# Wine's loader trace names every library that a run loads, and from where.
# A successful run must not load user32.dll at all; a message loads the
# system's own; and where it cannot be loaded (a Wine override that disables
# it) the run goes on without the message, as after one that was dismissed.
# Wine's own services, started beside the first run, write to the same trace:
# only the lines of the thread that loaded rabaty.exe count (it has no other).
loaded_user32() {
  local thread
  thread=$(sed -n -E 's/^([0-9a-f]+):trace:loaddll:.* Loaded L"[^"]*rabaty\.exe".*/\1/p' "$work/trace" | head -n 1)
  [ -n "$thread" ] || {
    echo "no rabaty.exe in the trace"
    return
  }
  sed -n -E "s/^$thread:trace:loaddll:.* Loaded L\"([^\"]*user32\\.dll)\".*/\\1/p" "$work/trace"
}
setup_run success
traced_run "$work/success" success WINEDEBUG=+relay,+loaddll "$loader" "$exe" rabaty.txt
expect_messages success
[ -z "$(loaded_user32)" ] && pass "success: user32.dll not loaded" || fail "success: loaded $(loaded_user32)"
expect_file "$work/success/Zamowienie.txt" "$kBlocks" success
setup_run message
traced_run "$work/message" message WINEDEBUG=+relay,+loaddll "$loader" "$exe" missing.txt
expect_messages message "$kDefinitionsOpen" missing.txt
[ "$(loaded_user32)" = 'C:\\windows\\system32\\user32.dll' ] && pass "message: the system's user32.dll" ||
  fail "message: loaded '$(loaded_user32)', not C:\\windows\\system32\\user32.dll"
setup_run no-user32
traced_run "$work/no-user32" no-user32 WINEDEBUG=+relay,+loaddll WINEDLLOVERRIDES='mscoree,mshtml=;user32=' \
  "$loader" "$exe" missing.txt
expect_messages no-user32
[ -z "$(loaded_user32)" ] && pass "no-user32: user32.dll not loaded" || fail "no-user32: loaded $(loaded_user32)"
expect_file "$work/no-user32/Zamowienie.txt" "$kOrder" no-user32
expect_absent "$work/no-user32/Zamowienie.\$\$\$" no-user32

if [ "$failures" -ne 0 ]; then
  echo "$failures Windows check(s) failed" >&2
  exit 1
fi
echo "All Windows checks passed."
