#!/usr/bin/env bash
# Starts qel (the program given as $1) on a machine that fails it, a full disk and a read-only database:
# it must say which statement failed, exit with 1 and claim nothing ready; the next start on a sound
# machine must make everything, the default accounts included. Works in a temporary folder of its own.
set -euo pipefail

qel=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/qelstart.XXXXXX")
trap 'rm -rf "$dir"' EXIT
# The user's profile of the test's own: nothing of the machine's user reaches the runs. Its log files are
# off, so that the lines go to standard output (a full disk could not take them).
export XDG_CONFIG_HOME="$dir/config"
unset NOTIFY_SOCKET
mkdir -p "$XDG_CONFIG_HOME/qel"
printf '[Software\\Vantrel\\QEL\\Settings]\n"LogFile"=";"\n"DebugFile"=";"\n' >"$XDG_CONFIG_HOME/qel/qel.profile"

fail() { echo "qelstartfailures: $*" >&2; exit 1; }

# run <log> <command...>: the command's exit status, its output in the log. A server that completes its
# start-up is stopped with SIGTERM once it has.
run() {
  local log=$1; shift
  local status=0
  "$@" >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || break
    if grep -q "QEL startup completed" "$log"; then break; fi
    sleep 0.05
  done
  # Started, or not started within a minute: either way it ends now (the checks tell which).
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  echo "$status"
}

expect_failed_start() {
  local what=$1 log=$2 status=$3
  [ "$status" -eq 1 ] || { cat "$log" >&2; fail "$what: exit status $status, expected 1"; }
  grep -q "FAILED: the check stopped; no change of this run was kept." "$log" || { cat "$log" >&2; fail "$what: no failure report"; }
  grep -q "Configuration database not ready" "$log" || fail "$what: no start-up error"
  grep -q "Startup: Loading the configuration failed in 4 passes" "$log" || { cat "$log" >&2; fail "$what: no end of the passes"; }
  if grep -q -e "Configuration database ready" -e "Qel tables checked" -e "ADDED" -e "QEL startup completed" "$log"; then
    cat "$log" >&2; fail "$what: something claims to be made or ready"
  fi
}

expect_sound_start() {
  local what=$1 log=$2 status=$3
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "$what: exit status $status, expected 0"; }
  grep -q "ADDED DATA: Default data with ID 2 in table Agents." "$log" || { cat "$log" >&2; fail "$what: the accounts were not made"; }
  grep -q "Configuration database ready" "$log" || fail "$what: not ready"
  grep -q "QEL startup completed" "$log" || fail "$what: not completed"
  grep -q "Closing Qel." "$log" || fail "$what: not stopped"
}

# A full disk: no file may grow past 64 KiB, room for the key but not for the tables. The signal a longer
# write would raise stays ignored through exec, so the writes fail as on a full disk.
status=$(run "$dir/full.log" bash -c 'trap "" XFSZ; ulimit -f 64; exec "$0" -data "$1"' "$qel" "$dir/data")
expect_failed_start "full disk" "$dir/full.log" "$status"
status=$(run "$dir/after-full.log" "$qel" -data "$dir/data")
expect_sound_start "start after a full disk" "$dir/after-full.log" "$status"

# A read-only database that lacks a table. The super-user writes to any file unless it gives up the
# capabilities that let it.
if command -v sqlite3 >/dev/null; then
  sqlite3 "$dir/data/configuration.db" 'DROP TABLE "Agents"; PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null
  chmod 444 "$dir/data/configuration.db"
  unprivileged=()
  if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || fail "setpriv (util-linux) is needed to give up the super-user's file rights"
    unprivileged=(setpriv --bounding-set -dac_override,-dac_read_search,-fowner --)
  fi
  status=$(run "$dir/readonly.log" "${unprivileged[@]}" "$qel" -data "$dir/data")
  expect_failed_start "read-only database" "$dir/readonly.log" "$status"
  grep -q "FAILED: Table Agents not created." "$dir/readonly.log" || { cat "$dir/readonly.log" >&2; fail "read-only database: the failed statement is not named"; }
  chmod 644 "$dir/data/configuration.db"
  status=$(run "$dir/after-readonly.log" "$qel" -data "$dir/data")
  expect_sound_start "start after a read-only database" "$dir/after-readonly.log" "$status"
else
  echo "qelstartfailures: sqlite3 is not installed (scripts/bootstrap); the read-only case is left out" >&2
fi
echo "qelstartfailures: passed"
