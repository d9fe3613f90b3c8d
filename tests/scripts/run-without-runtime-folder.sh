#!/usr/bin/env bash
# Runs scripts/run with no XDG_RUNTIME_DIR and no display, until the application's first window is
# shown, then ends it as Ctrl-C would. The application gets a private runtime folder (0700, the
# user's own), so Qt says nothing about a missing one, and the folder is gone once the script has
# ended. Usage: run-without-runtime-folder.sh SOURCE_DIR BUILD_DIR
set -u
root=$1
build=$2
if [ "$(cd "$build" && pwd -P)" != "$(cd "$root" && pwd -P)/build" ]; then
    echo "scripts/run builds into $root/build, not $build: skipped"
    exit 77
fi
log=$(mktemp)
run=
finish() {
    [ -z "$run" ] || kill -TERM "$run" 2>/dev/null
    rm -f "$log"
}
trap finish EXIT
fail() {
    echo "FAILED: $*"
    echo "--- scripts/run said:"
    grep -v '^\[' "$log" | tail -n 30
    exit 1
}

env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY setsid "$root/scripts/run" >"$log" 2>&1 &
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
app_log="$root/build/demo/velmora.log"
grep -q "velmora: started" "$app_log" || fail "the application did not start"
if grep -q "XDG_RUNTIME_DIR" "$app_log"; then
    fail "the application said: $(grep "XDG_RUNTIME_DIR" "$app_log" | head -n 1)"
fi

kill -TERM "$run"
wait "$run"
run=
[ ! -e "$folder" ] || fail "the runtime folder $folder is left behind"
echo "scripts/run: a private runtime folder, 0700, removed at the end; Qt said nothing of it"
