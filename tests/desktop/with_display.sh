#!/usr/bin/env bash
# Runs a command on a private Xvfb display with the openbox window manager, and
# stops both by process id afterwards. Fails (status 1, with the reason) when no
# X server can be started here: a test that cannot run has not passed.
set -u
command -v Xvfb >/dev/null || { echo "no Xvfb here (scripts/install-deps installs it)"; exit 1; }
work=$(mktemp -d)
trap 'kill $wm $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wm=
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
wm=$!
sleep 0.5
"$@"
