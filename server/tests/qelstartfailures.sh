#!/usr/bin/env bash
# Starts qel (the program given as $1) on a machine that fails it: a full disk, a full disk that not even
# the logs can take, a read-only database and a read-only data folder. It must say what failed (on
# standard error too), exit with 1 at once and claim nothing ready; the next start on a sound machine must
# make everything, the default accounts included. Works in a temporary folder of its own.
set -euo pipefail

qel=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/qelstart.XXXXXX")
trap 'chmod -R u+w "$dir" 2>/dev/null || true; rm -rf "$dir"' EXIT
# The user's profile of the test's own: nothing of the machine's user reaches the runs. Its log files are
# off, so that the lines go to standard output and error (a full disk could not take them).
export XDG_CONFIG_HOME="$dir/config"
unset NOTIFY_SOCKET
mkdir -p "$XDG_CONFIG_HOME/qel"
printf '[Software\\Vantrel\\QEL\\Settings]\n"LogFile"=";"\n"DebugFile"=";"\n' >"$XDG_CONFIG_HOME/qel/qel.profile"

fail() { echo "qelstartfailures: $*" >&2; exit 1; }

# run <log> <command...>: the command's exit status; its standard output and error in the log, its
# standard error alone in <log>.err as well. A server that completes its start-up is stopped with SIGTERM
# once it has.
run() {
  local log=$1; shift
  local status=0
  "$@" >"$log.out" 2>"$log.err" &
  local pid=$!
  for _ in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || break
    if grep -q "QEL startup completed" "$log.out"; then break; fi
    sleep 0.05
  done
  # Started, or not started within a minute: either way it ends now (the checks tell which).
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  cat "$log.out" "$log.err" >"$log"
  echo "$status"
}

expect_nothing_ready() {
  local what=$1 log=$2
  if grep -q -e "Configuration database ready" -e "Qel tables checked" -e "ADDED" -e "QEL startup completed" "$log"; then
    cat "$log" >&2; fail "$what: something claims to be made or ready"
  fi
}

expect_failed_start() {
  local what=$1 log=$2 status=$3
  [ "$status" -eq 1 ] || { cat "$log" >&2; fail "$what: exit status $status, expected 1"; }
  grep -q "FAILED: the check stopped; no change of this run was kept." "$log.err" || { cat "$log" >&2; fail "$what: no failure report on standard error"; }
  grep -q "Configuration database not ready" "$log" || fail "$what: no start-up error"
  grep -q "Startup: Loading the configuration failed in 4 passes" "$log" || { cat "$log" >&2; fail "$what: no end of the passes"; }
  grep -q "Startup: Loading the configuration failed in 4 passes" "$log.err" || { cat "$log" >&2; fail "$what: the end of the passes not on standard error"; }
  expect_nothing_ready "$what" "$log"
}

# A database that no wait mends: one line on standard error, at once, nothing loaded.
expect_refused_start() {
  local what=$1 log=$2 status=$3
  [ "$status" -eq 1 ] || { cat "$log" >&2; fail "$what: exit status $status, expected 1 (143: it kept waiting)"; }
  [ "$(grep -c "cannot be used, and waiting will not mend it" "$log.err")" -eq 1 ] || { cat "$log" >&2; fail "$what: not one line on standard error"; }
  grep -q "Startup: Loading" "$log" && { cat "$log" >&2; fail "$what: loading began"; }
  expect_nothing_ready "$what" "$log"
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

# A full disk that not even the log files can take (they are past the limit already): the error lines
# they lose still reach standard error, with the count of lines lost.
mkdir -m 700 "$dir/logs-full"
head -c 70000 /dev/zero >"$dir/logs-full/QelLog.txt"
head -c 70000 /dev/zero >"$dir/logs-full/QelDebug.txt"
status=$(XDG_CONFIG_HOME="$dir/config-logs" run "$dir/logs-full.log" bash -c 'trap "" XFSZ; ulimit -f 64; exec "$0" -data "$1"' "$qel" "$dir/logs-full")
[ "$status" -eq 1 ] || { cat "$dir/logs-full.log" >&2; fail "full logs: exit status $status, expected 1"; }
grep -q "FAILED: the check stopped; no change of this run was kept. (lines that could not be written to the log file: " \
  "$dir/logs-full.log.err" || { cat "$dir/logs-full.log" >&2; fail "full logs: the lost error lines are not on standard error"; }
grep -q "Configuration database not ready" "$dir/logs-full.log.err" || { cat "$dir/logs-full.log" >&2; fail "full logs: no start-up error"; }

# The super-user writes to any file unless it gives up the capabilities that let it.
unprivileged=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || fail "setpriv (util-linux) is needed to give up the super-user's file rights"
  unprivileged=(setpriv --bounding-set -dac_override,-dac_read_search,-fowner --)
fi

# A read-only database: the start ends at once instead of retrying, and the next start mends nothing it
# need not.
if command -v sqlite3 >/dev/null; then
  sqlite3 "$dir/data/configuration.db" 'DROP TABLE "Agents"; PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null
  chmod 400 "$dir/data/configuration.db"
  status=$(run "$dir/readonly.log" "${unprivileged[@]}" "$qel" -data "$dir/data")
  expect_refused_start "read-only database" "$dir/readonly.log" "$status"
  grep -q "the database takes no writes" "$dir/readonly.log.err" || { cat "$dir/readonly.log" >&2; fail "read-only database: not named"; }
  chmod 600 "$dir/data/configuration.db"
  status=$(run "$dir/after-readonly.log" "$qel" -data "$dir/data")
  expect_sound_start "start after a read-only database" "$dir/after-readonly.log" "$status"
else
  echo "qelstartfailures: sqlite3 is not installed (scripts/bootstrap); the read-only database case is left out" >&2
fi

# A read-only data folder (no journal can be made beside the database).
rm -f "$dir/data/configuration.db-wal" "$dir/data/configuration.db-shm"
chmod 500 "$dir/data"
status=$(run "$dir/readonly-folder.log" "${unprivileged[@]}" "$qel" -data "$dir/data")
chmod 700 "$dir/data"
expect_refused_start "read-only data folder" "$dir/readonly-folder.log" "$status"
echo "qelstartfailures: passed"
