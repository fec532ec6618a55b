#!/usr/bin/env bash
# Runs a test program against a real Secret Service: a private session bus,
# gnome-keyring unlocked with a throw-away password, in a throw-away home.
set -euo pipefail
program="$1"
shift
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
       XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY
dbus-run-session -- bash -c '
    set -euo pipefail
    # An empty password would make the keyring ask through a prompt it cannot show.
    head -c 24 /dev/urandom | base64 | tr -d "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    QVT_KEYCHAIN_SESSION=1 "$0" "$@"
' "$program" "$@"
