#!/usr/bin/env bash
# The Wine prefix of the tests and the reading of Wine's relay trace, shared
# by everything that starts a Windows program of this project under Wine:
# the Windows tests of ctest, tests/windows/check_windows.sh, tests/e2e/run,
# tests/e2e/sprawdz/run and tests/e2e/reliability; and the Polish locale that
# gives Wine the Windows-1250 code page.
#
# The prefix is RABATY_WINEPREFIX (RABATY_E2E_WINEPREFIX is read too), by
# default ~/.cache/rabaty-wine. A run as another user needs a prefix of that
# user, since Wine refuses a prefix that belongs to someone else:
# "$RABATY_WINEPREFIX-USER" (so for such runs RABATY_WINEPREFIX must lie where
# that user can reach, as /tmp does), by default /var/tmp/rabaty-wine-USER.
# Two runs at once with different prefixes share nothing, not even the Wine
# server; two runs with the same prefix wait for each other while it is made.
#
# A prefix is made on first use: Wine's default drives (Z: is the Unix root)
# and a relay trace narrowed to the message box (RelayInclude), which keeps a
# traced run as fast as an untraced one.
#
# Sourced, it defines the functions below. Run as
#   tests/windows/wine_prefix.sh run COMMAND [ARG...]
# it makes the prefix if needed and runs COMMAND with the Wine settings in
# its environment (WINEPREFIX, WINEDEBUG=-all, no display, a UTF-8 locale;
# "wine PROGRAM.exe" runs the loader of the program's architecture); as
#   tests/windows/wine_prefix.sh loader PROGRAM.exe
# it prints that loader (wine_loader_for); as
#   tests/windows/wine_prefix.sh start|stop
# it makes the prefix if needed and starts its server with Wine's services,
# or stops it (the first and last tests of the end-to-end ctest suite, so
# that the cases share one server).

# RABATY_WINEARCH=win32 gives the 32-bit build a 32-bit Windows of its own
# (a prefix beside the 64-bit one, named with "-32"), as a 32-bit till has;
# it needs 32-bit Wine (Debian package wine32). The default is win64.
wine_arch=${RABATY_WINEARCH:-win64}

# Wine stores Windows file names through the Unix locale: in the C locale
# (a container, a minimal install, env -i) a name that the locale cannot spell,
# a subscript digit say, cannot be created at all. Every Wine run gets a UTF-8
# locale, C.UTF-8, which every Debian has; a run that needs the Polish ANSI
# code page sets pl_PL.UTF-8 after it (wine_polish_locale).
wine_locale=(LANG=C.UTF-8 LC_ALL=C.UTF-8)

# The Wine loaders of Debian's packages wine64 and wine32. /usr/bin/wine runs
# the 32-bit one whenever wine32 is installed, and that one starts a 64-bit
# program as another process through start.exe: a test that signals, stops or
# waits for "the program" would act on start.exe instead.
kWineLoader64=/usr/lib/wine/wine64 kWineLoader32=/usr/lib/wine/wine
wine_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Debian's Wine loaders come without Wine's preloader, which would reserve the
# addresses that Windows fixes before the C library takes any: wine64 is
# linked at 0x7d000000, and with the kernel's address randomisation its heap
# (brk) starts anywhere in the gigabyte above it, so about one start in a
# thousand finds its heap where the shared user data must go (0x7ffe0000)
# and fails before the program runs ("failed to map the shared user data:
# c0000018", exit status 1, the folder untouched). Every Wine command runs
# without that randomisation (setarch -R, inherited by the processes it
# starts): the heap then follows the loader, far below.
wine_fixed_layout=(setarch "$(uname -m)" -R)

# Prints the loader that runs Windows program $1 as its own process: the
# 64-bit one for a PE32+ image, the 32-bit one for a PE32 image (plain wine,
# with its hint, when that loader is not installed).
wine_loader_for() {
  local format
  format=$(python3 "$wine_here/pe_info.py" "$1" | sed -n 's/^format //p') || return 1
  case "$format" in
    PE32+) [ -x "$kWineLoader64" ] && echo "$kWineLoader64" || echo wine ;;
    PE32) [ -x "$kWineLoader32" ] && echo "$kWineLoader32" || echo wine ;;
    *) return 1 ;;
  esac
}

# Prints the loader of the prefix's own architecture, for Wine's own programs
# (wineboot, reg), which are of that architecture.
wine_prefix_loader() {
  local loader=$kWineLoader64
  [ "$wine_arch" = win32 ] && loader=$kWineLoader32
  [ -x "$loader" ] && echo "$loader" || echo wine
}

# Prints the prefix of user $1, or of the current user when $1 is empty.
wine_prefix_path() {
  local base=${RABATY_WINEPREFIX:-${RABATY_E2E_WINEPREFIX:-}} suffix=
  [ "$wine_arch" = win32 ] && suffix=-32
  if [ -z "${1:-}" ]; then
    printf '%s\n' "${base:-${XDG_CACHE_HOME:-$HOME/.cache}/rabaty-wine}$suffix"
  elif [ -n "$base" ]; then
    printf '%s\n' "$base$suffix-$1"
  else
    printf '%s\n' "/var/tmp/rabaty-wine$suffix-$1"
  fi
}

# Sets the array wine_env to the command prefix that runs a Wine command as
# user $1 (the current user when empty) in that user's prefix, and makes the
# prefix if it does not exist yet. Without a display, MessageBoxA returns at
# once instead of waiting for a click.
wine_prefix_env() {
  local user=${1:-} prefix
  prefix=$(wine_prefix_path "$user")
  wine_env=()
  [ -z "$user" ] ||
    wine_env=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups)
  wine_env+=("${wine_fixed_layout[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE "${wine_locale[@]}" WINEPREFIX="$prefix"
    WINEARCH="$wine_arch" WINEDLLOVERRIDES="mscoree,mshtml=")
  [ -z "$user" ] || wine_env+=(HOME="$prefix")
  wine_prefix_make "$prefix" "$user"
}

# Makes prefix $1 for user $2 unless it is ready; wine_env must be set for it.
# $3 is what the relay trace shows (RelayInclude), by default the message box.
# A prefix made while 32-bit Wine was missing lacks Windows' 32-bit DLLs and
# cannot load even kernel32.dll once wine32 is installed: the mark of a ready
# prefix says which Wine made it, and a prefix from before wine32 is made
# again.
wine_prefix_make() {
  local prefix=$1 user=$2 relay=${3:-user32.MessageBoxA} made_by=wine64
  [ -x /usr/lib/wine/wine ] && made_by=wine32
  wine_prefix_is_ready "$prefix" "$made_by" && return 0
  mkdir -p "$(dirname "$prefix")" || return 1
  (
    flock 9 || exit 1
    wine_prefix_is_ready "$prefix" "$made_by" && exit 0
    if [ -e "$prefix/.rabaty-ready" ]; then
      echo "Making the Wine prefix $prefix again: it was made without 32-bit Wine" >&2
      # Its server, if one runs, ends first; without one -k fails, which
      # is no failure here (the callers may run under set -e).
      "${wine_env[@]}" wineserver -k 2>/dev/null && "${wine_env[@]}" wineserver -w 2>/dev/null
      rm -rf "$prefix" || exit 1
    fi
    echo "Preparing the Wine prefix $prefix" >&2
    mkdir -p "$prefix" || exit 1
    [ -z "$user" ] || chown "$user:" "$prefix" || exit 1
    "${wine_env[@]}" WINEDEBUG=-all "$(wine_prefix_loader)" wineboot --init </dev/null >/dev/null 2>&1 || {
      echo "wine_prefix.sh: wineboot failed in $prefix" >&2
      exit 1
    }
    "${wine_env[@]}" WINEDEBUG=-all "$(wine_prefix_loader)" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude \
      /t REG_SZ /d "$relay" /f </dev/null >/dev/null 2>&1 || {
      echo "wine_prefix.sh: cannot narrow the relay trace in $prefix" >&2
      exit 1
    }
    # The registry is written when the server ends.
    "${wine_env[@]}" wineserver -w
    echo "$made_by" >"$prefix/.rabaty-ready"
  ) 9>"$prefix.lock"
}

# Whether prefix $1 is ready for the Wine installed now, $2 (wine32 when
# 32-bit Wine is there): one made with wine32 serves either; an older mark
# is empty.
wine_prefix_is_ready() {
  [ -f "$1/.rabaty-ready" ] || return 1
  [ "$2" = wine64 ] || [ "$(cat "$1/.rabaty-ready")" = wine32 ]
}

# Wine takes its ANSI code page from the locale, which glibc must know: sets
# wine_locale_dir to a private copy of the Polish one (for LOCPATH, with
# LANG=pl_PL.UTF-8), built from the locales package's sources and kept beside
# the current user's prefix, not inside it: a prefix made again (after wine32
# arrived) is deleted first, while a test that needs no server of it, such as
# the reliability checks, may be using the locale. Built aside and moved in,
# so that a run beside this one never sees half of it.
wine_locale_dir=
wine_polish_locale() {
  [ -n "$wine_locale_dir" ] && return 0
  local dir building
  dir=$(wine_prefix_path "")-locale
  if [ ! -d "$dir/pl_PL.UTF-8" ]; then
    mkdir -p "$dir" || return 1
    building=$(mktemp -d "$dir/building.XXXXXX") || return 1
    localedef -i pl_PL -f UTF-8 "$building/pl_PL.UTF-8" || {
      echo "wine_prefix.sh: cannot build the pl_PL.UTF-8 locale (Debian package locales)" >&2
      rm -rf "$building"
      return 1
    }
    mv -T "$building/pl_PL.UTF-8" "$dir/pl_PL.UTF-8" 2>/dev/null || [ -d "$dir/pl_PL.UTF-8" ] || {
      echo "wine_prefix.sh: cannot keep the pl_PL.UTF-8 locale in $dir" >&2
      rm -rf "$building"
      return 1
    }
    rm -rf "$building"
  fi
  wine_locale_dir=$dir
}

# Starts a persistent server for wine_env's prefix. The server that an earlier
# run stopped with wineserver -k may still be going away, and while it does a
# new one refuses to start: then waits for it to end (wineserver -w, bounded
# only against a hang) and starts one.
wine_server_start() {
  "${wine_env[@]}" wineserver -p 2>/dev/null && return 0
  timeout 120 "${wine_env[@]}" wineserver -w 2>/dev/null
  "${wine_env[@]}" wineserver -p
}

# Starts a persistent server for wine_env's prefix and Wine's own services
# unless a server is running; returns 0 when it started one, which its
# starter stops with wine_server_down. Neither keeps the caller's output
# open: under ctest a test would wait for them to end.
wine_server_up() {
  "${wine_env[@]}" wineserver -p </dev/null >/dev/null 2>&1 || return 1
  # The services start with the first program and live as long as the server.
  "${wine_env[@]}" WINEDEBUG=-all "$(wine_prefix_loader)" wineboot </dev/null >/dev/null 2>&1
  return 0
}

# Stops wine_env's server and waits until it is gone, so that the next
# wine_server_up finds none.
wine_server_down() {
  "${wine_env[@]}" wineserver -k 2>/dev/null
  "${wine_env[@]}" wineserver -w 2>/dev/null
  return 0
}

# Prints the bytes of $1 as Wine's trace writes a string: \n \r \t \" \\ and
# \xhh for every other byte outside printable ASCII.
wine_escape() {
  local hex byte out=
  for hex in $(printf '%s' "$1" | od -An -v -tx1); do
    case "$hex" in
      0a) out+='\n' ;;
      0d) out+='\r' ;;
      09) out+='\t' ;;
      22) out+='\"' ;;
      5c) out+='\\' ;;
      *)
        if ((16#$hex < 0x20 || 16#$hex > 0x7e)); then
          out+="\\x$hex"
        else
          printf -v byte '%b' "\\x$hex"
          out+=$byte
        fi
        ;;
    esac
  done
  printf '%s' "$out"
}

# Prints the line that wine_message_boxes gives for a message box with text
# $1 and caption $2, without an owner window and with style MB_OK.
wine_message_line() {
  printf '0,"%s","%s",0\n' "$(wine_escape "$1")" "$(wine_escape "$2")"
}

# Prints the MessageBoxA calls of relay trace $1, one a line, in order:
# owner,"text","caption",style, with the numbers in hex without leading
# zeros and the strings as the trace writes them.
wine_message_boxes() {
  LC_ALL=C sed -n -E 's/^.*Call user32\.MessageBoxA\(([0-9a-f]+),[0-9a-f]+ (".*"),[0-9a-f]+ (".*"),([0-9a-f]+)\) ret=.*$/\1,\2,\3,\4/p' "$1" |
    LC_ALL=C sed -E 's/^0+([0-9a-f])/\1/; s/,0+([0-9a-f])$/,\1/'
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}:$#" in
    run:1 | run:0 | :*) ;;
    run:*)
      shift
      wine_prefix_env ""
      # "wine PROGRAM.exe": the loader of the program's architecture.
      if [ "$1" = wine ] && [ -f "${2:-}" ]; then
        set -- "$(wine_loader_for "$2")" "${@:2}"
      fi
      exec "${wine_env[@]}" WINEDEBUG=-all "$@"
      ;;
    loader:2)
      wine_loader_for "$2"
      exit
      ;;
    start:1)
      wine_prefix_env ""
      wine_server_up || echo "a server of $(wine_prefix_path "") is running already"
      exit 0
      ;;
    stop:1)
      wine_prefix_env ""
      if "${wine_env[@]}" wineserver -k 2>/dev/null; then
        "${wine_env[@]}" wineserver -w 2>/dev/null
        echo "stopped the server of $(wine_prefix_path "")"
      else
        echo "no server of $(wine_prefix_path "") was running"
      fi
      exit 0
      ;;
  esac
  echo "usage: $0 run COMMAND [ARG...] | start | stop | loader PROGRAM.exe" >&2
  exit 2
fi
