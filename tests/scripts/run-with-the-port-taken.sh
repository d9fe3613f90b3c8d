#!/usr/bin/env bash
# Runs scripts/run while a listener of this test's own holds port 8471, the port of the script's
# devservice: once another user's (as root, the user nobody's), once one of this user's that offers
# to share the port (SO_REUSEPORT), which devservice does not take. Each time the script ends with
# a non-zero status and a message naming the port, before the application starts; its devservice
# is gone, and nothing connected to the listener.
# Usage: run-with-the-port-taken.sh SOURCE_DIR BUILD_DIR
set -u
. "$(dirname "$0")/build-folder.sh"
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3)

log=$(mktemp)
connections=$(mktemp)
listener=
run=
finish() {
    [ -z "$run" ] || kill -TERM "$run" 2>/dev/null
    [ -z "$listener" ] || { kill "$listener" 2>/dev/null && wait "$listener"; }
    rm -f "$log" "$connections"
}
trap finish EXIT
fail() {
    echo "FAILED ($how): $*"
    echo "--- scripts/run said:"
    grep -v '^\[' "$log" | tail -n 30
    echo "--- the listener wrote:"
    cat "$connections"
    exit 1
}

# Listens on 127.0.0.1:8471 (sharing the port when its argument is "shared") and writes a line per
# connection.
listener_program='
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
if sys.argv[1] == "shared":
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
s.bind(("127.0.0.1", 8471))
s.listen(16)
print("listening", flush=True)
while True:
    c, peer = s.accept()
    print("connection from", peer, flush=True)
    c.close()
'
as_other=()
[ "$(id -u)" -ne 0 ] || as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
for how in "another user's listener" "a listener of this user's that offers to share the port"; do
    [ -z "$(ss -Hltn 'sport = :8471')" ] || fail "port 8471 is in use; this test needs it free"
    if [ "$how" = "another user's listener" ]; then
        ${as_other[@]+"${as_other[@]}"} "$python" -c "$listener_program" alone >"$connections" 2>&1 &
    else
        "$python" -c "$listener_program" shared >"$connections" 2>&1 &
    fi
    listener=$!
    for _ in $(seq 100); do
        grep -q '^listening' "$connections" && break
        sleep 0.1
    done
    grep -q '^listening' "$connections" || fail "the listener did not start"

    app_log="$root/build/demo/velmora.log"
    rm -f "$app_log"
    env -u DISPLAY -u WAYLAND_DISPLAY setsid "$root/scripts/run" >"$log" 2>&1 </dev/null &
    run=$!
    for _ in $(seq 1200); do
        kill -0 "$run" 2>/dev/null || break
        grep -q 'Velmora started' "$log" && break
        sleep 0.5
    done
    if kill -0 "$run" 2>/dev/null; then
        kill -TERM "$run" # its clean-up ends what it started
        wait "$run"
        run=
        grep -q 'Velmora started' "$log" && fail "the application was started"
        fail "scripts/run still ran after 10 minutes"
    fi
    wait "$run"
    status=$?
    run=

    [ "$status" -ne 0 ] || fail "scripts/run ended with status 0"
    grep -q '^run: .*port 8471' "$log" || fail "no message names port 8471"
    ! grep -q 'Velmora started' "$log" || fail "the application was started"
    [ ! -e "$app_log" ] || fail "the application was started (it wrote $app_log)"
    service=$(sed -n 's/^run: devservice on .* (pid \([0-9]*\),.*/\1/p' "$log")
    [ -n "$service" ] || fail "devservice was not started"
    state=$(awk '{ print $3 }' "/proc/$service/stat" 2>/dev/null)
    [ -z "$state" ] || [ "$state" = Z ] || fail "devservice (pid $service) still runs"
    ! grep -q '^connection' "$connections" || fail "the listener got a connection"

    kill "$listener" && wait "$listener"
    listener=
    echo "scripts/run beside $how: stopped before the application, saying:" \
        "$(grep '^run: .*port 8471' "$log")"
done
