#!/usr/bin/env bash
# What the two case runners (tests/e2e/run for rabaty, tests/e2e/sprawdz/run
# for the checker) share: the target names, the reading of case.conf and the
# decision whether a case runs on a target. Sourced; the case schema itself
# is described in tests/e2e/run.

# The exit status of a runner for a case that leaves its target out (ctest's
# SKIP_RETURN_CODE in tests/e2e/CMakeLists.txt).
readonly kCaseSkipped=77

# Prints the platform of target $1: "linux" (run natively) or "windows" (run
# under Wine; every target whose name begins with "windows"). Fails for
# another name.
case_platform() {
  case "$1" in
    linux) echo linux ;;
    windows*) echo windows ;;
    *) return 1 ;;
  esac
}

# Reads $1/case.conf into the array `conf` (key -> value; the first line of a
# key counts), with builtins only. $2 is the list of keys the runner knows: a
# key outside it is a typo or a setting the runner cannot honour, and fails.
declare -A conf=()
case_read_conf() {
  conf=()
  [ -f "$1/case.conf" ] || return 0
  local key value
  while read -r key value || [ -n "$key" ]; do
    [ -n "$key" ] || continue
    if [[ " $2 " != *" $key "* ]]; then
      echo "  case.conf: unknown key '$key' (known: $2)" >&2
      return 1
    fi
    [ -z "${conf[$key]+set}" ] && conf[$key]=$value
  done <"$1/case.conf"
  return 0
}
conf_value() { printf '%s' "${conf[$1]:-}"; }

# Decides, after case_read_conf, whether the case runs on target $1: returns 0
# when it does, prints the reason and returns kCaseSkipped when it leaves the
# target out, and fails when case.conf names targets without saying why the
# others are left out (a "targets" line with every target restates the
# default: delete it).
case_runs_on() {
  local targets why_not
  targets=$(conf_value targets)
  why_not=$(conf_value why-not)
  [ -n "$targets" ] || return 0
  if [ -z "$why_not" ]; then
    echo "  case.conf: 'targets' without 'why-not': a case runs on every target unless it says why not" >&2
    return 1
  fi
  # A case for "windows" is about Windows: it runs on the 32-bit build too.
  [[ " $targets " == *" $1 "* || " $targets " == *" $(case_platform "$1") "* ]] && return 0
  echo "skipped on $1: $why_not"
  return "$kCaseSkipped"
}
