#!/usr/bin/env bash
# Runs scripts/run with no XDG_RUNTIME_DIR and no display, until the application's first window is
# shown, then ends it with TERM: once on the caller's session bus, once without one (the script
# starts its own bus and a throwaway keyring). The application gets a private runtime folder
# (0700, the user's own), so Qt says nothing about a missing one; once the script has ended, the
# application has quit on the signal (not for want of its display), nothing is left of the session
# it ran in (the process scripts/run says it started leads one), no process is left that uses the
# runtime or keyring folder, and both folders are gone.
# Usage: run-without-runtime-folder.sh SOURCE_DIR BUILD_DIR
set -u
. "$(dirname "$0")/build-folder.sh"
velmora="$(cd "$build" && pwd -P)/app/velmora"
# The processes of session $1: the application scripts/run started leads a session of its own,
# with whatever it starts. (Other copies of the program, from this build too, are not this run's.)
session_members() {
    local stat fields
    for process in /proc/[0-9]*; do
        stat=$(cat "$process/stat" 2>/dev/null) || continue
        read -ra fields <<<"${stat##*) }" # after the command's name: state ppid pgrp session
        [ "${fields[3]}" != "$1" ] || echo "${process#/proc/}"
    done
}
# The processes whose environment names the folder $1.
users_of() {
    for environment in /proc/[0-9]*/environ; do
        { tr '\0' '\n' <"$environment"; } 2>/dev/null | grep -qF "=$1" &&
            echo "${environment%/environ}"
    done
}
log=$(mktemp)
run=
finish() {
    [ -z "$run" ] || kill -TERM "$run" 2>/dev/null
    rm -f "$log"
}
trap finish EXIT
fail() {
    echo "FAILED ($how): $*"
    echo "--- scripts/run said:"
    grep -v '^\[' "$log" | tail -n 30
    exit 1
}

for how in "on the caller's bus" "without a session bus"; do
    unset_bus=()
    [ "$how" = "on the caller's bus" ] || unset_bus=(-u DBUS_SESSION_BUS_ADDRESS)
    env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY "${unset_bus[@]}" \
        setsid "$root/scripts/run" >"$log" 2>&1 &
    run=$!
    for _ in $(seq 1200); do
        grep -q "Ctrl-C ends Velmora" "$log" && break
        kill -0 "$run" 2>/dev/null || fail "scripts/run ended before the application was up"
        sleep 0.5
    done
    grep -q "Ctrl-C ends Velmora" "$log" || fail "the application was not up within 10 minutes"

    folder=$(sed -n 's/^run: no XDG_RUNTIME_DIR; Velmora gets a private runtime folder, //p' "$log")
    [ -n "$folder" ] || fail "no private runtime folder was announced"
    [ "$(stat -c '%a %u' "$folder")" = "700 $(id -u)" ] ||
        fail "the runtime folder $folder is $(stat -c '%a %u' "$folder"), not 0700 and the user's"
    keyring=$(sed -n 's/^run: no D-Bus session bus; .* throwaway keyring in //p' "$log")
    app_log="$root/build/demo/velmora.log"
    grep -q "velmora: started" "$app_log" || fail "the application did not start"
    if grep -q "XDG_RUNTIME_DIR" "$app_log"; then
        fail "the application said: $(grep "XDG_RUNTIME_DIR" "$app_log" | head -n 1)"
    fi
    app=$(sed -n 's/^run: Velmora started (pid \([0-9]*\),.*/\1/p' "$log")
    [ -n "$app" ] || fail "scripts/run did not say which process runs the application"
    [ "$(readlink "/proc/$app/exe")" = "$velmora" ] || fail "process $app does not run $velmora"

    kill -TERM "$run"
    wait "$run"
    run=
    left=$(session_members "$app")
    [ -z "$left" ] || fail "the application's session still has processes: $left"
    # It quit on the signal, with its display and bus still there.
    grep -q "^velmora: quit$" "$app_log" ||
        fail "the application did not quit on its own; its log ends: $(tail -n 1 "$app_log")"
    if [ "$how" = "without a session bus" ]; then
        [ -n "$keyring" ] || fail "no keyring folder was announced"
    fi
    for gone in "$folder" $keyring; do
        left=$(users_of "$gone")
        [ -z "$left" ] || fail "processes still use $gone: $left"
        [ ! -e "$gone" ] || fail "$gone is left behind"
    done
    echo "scripts/run $how: the application ended, then its private runtime folder (0700)" \
        "was removed; Qt said nothing of it"
done
