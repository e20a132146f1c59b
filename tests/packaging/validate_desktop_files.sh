#!/usr/bin/env bash
# Checks the menu entry and the AppStream metainfo with the desktop's validators,
# and that every file name pattern of MIDI and karaoke files maps, in this
# system's MIME database, to a type the menu entry declares (so that "Open with
# Vokar" is offered for them).
#
#   validate_desktop_files.sh DESKTOP_FILE METAINFO_FILE
#
# Exit status 77 (skipped) when a validator is not installed (scripts/install-deps
# installs them).
set -uo pipefail
desktop=$1 metainfo=$2
for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
fail=0

# Hints are advice; errors and warnings fail.
out=$(desktop-file-validate "$desktop" 2>&1) || fail=1
echo "desktop-file-validate $(basename "$desktop"): ${out:-no remark}"
if grep -qvE ': hint: ' <<<"$out" && [ -n "$out" ]; then fail=1; fi

# No network here: the screenshots' addresses are checked for form only.
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail=1
echo "appstreamcli validate $(basename "$metainfo"): $out"

globs=/usr/share/mime/globs2
if [ -f "$globs" ]; then
  declared=$(sed -n 's/^MimeType=//p' "$desktop")
  for pattern in '*.mid' '*.midi' '*.kar'; do
    type=$(awk -F: -v p="$pattern" '$3 == p { print $2; exit }' "$globs")
    if [ -z "$type" ]; then
      echo "FAIL: the MIME database knows no type for $pattern"
      fail=1
    elif [[ ";$declared" != *";$type;"* ]]; then
      echo "FAIL: $pattern is $type, which MimeType=$declared does not declare"
      fail=1
    fi
  done
fi
exit "$fail"
