#!/usr/bin/env bash
# Records, or compares with the record, what lies in the application's own folders of the real
# home of the user running the suite (and of $HOME, where that differs): where a program that
# finds no folders of its own (no HOME or XDG_* set, or ones of another user) keeps its settings;
# and the folder where dbus-launch records a bus it starts for a display. Every test process gets
# folders of its own, so the suite changes nothing there.
# Usage: real-home-settings.sh record|compare RECORD BUNDLE_ID
set -u
mode=$1 record=$2 id=$3

listing() {
    local homes home path
    homes=$(getent passwd "$(id -u)" | cut -d: -f6)
    [ -z "${HOME:-}" ] || [ "$HOME" = "$homes" ] || homes="$homes"$'\n'"$HOME"
    while read -r home; do
        [ -n "$home" ] || continue
        for path in "$home/.config/$id" "$home/.local/share/$id" "$home/.cache/$id" \
            "$home/.config/autostart/$id.launcher.desktop" "$home/.dbus"; do
            if [ -e "$path" ]; then
                find "$path" -printf '%p %y %s %T@\n' | LC_ALL=C sort
            else
                echo "$path absent"
            fi
        done
    done <<<"$homes"
}

case "$mode" in
record) listing >"$record" ;;
compare)
    if [ ! -f "$record" ]; then
        echo "no record at $record"
        exit 1
    fi
    if ! changes=$(listing | diff "$record" -); then
        echo "The real home's settings folders changed while the suite ran (a test wrote outside"
        echo "its own folders, or Velmora itself ran meanwhile); before (<) and after (>):"
        echo "$changes"
        exit 1
    fi
    echo "unchanged: $(listing | tr '\n' ' ')"
    ;;
*)
    echo "usage: $0 record|compare RECORD BUNDLE_ID" >&2
    exit 2
    ;;
esac
