#!/usr/bin/env bash
# Builds the Debian package from an existing build folder (cpack: the install
# rules, no rebuild) and checks it: the control file's fields and dependencies,
# the files it holds, the installation defaults, the version everywhere the
# package states it (control file, programs, changelog, metainfo), the copyright
# file, the menu entry and metainfo through their validators, and lintian.
#
#   check_package.sh BUILD_DIR VERSION APPSTREAM_ID
#
# Exit status 77 (skipped) when dpkg-deb is not installed.
set -euo pipefail
build=$1 version=$2 appstream_id=$3

if ! command -v dpkg-deb >/dev/null; then
  echo "skipped: dpkg-deb is not installed"
  exit 77
fi
fail=0
problem() { echo "FAIL: $*"; fail=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$work" --config CPackConfig.cmake >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
deb="$work/vokar_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work"; echo "FAIL: no $deb"; exit 1; }

# Control file: name, version, and the dependencies: those of the binaries
# (dpkg-shlibdeps) and the data the program finds at run time.
[ "$(dpkg-deb -f "$deb" Package)" = vokar ] || problem "Package is not vokar"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || problem "Version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in "libc6 " "libsdl2-" "libfluidsynth" "libpulse" "libsndfile" "libsamplerate" "libuchardet" \
              "libfreetype" "libfontconfig" "libpng" "librtmidi" "libasound" \
              "fluid-soundfont-gm | timgm6mb-soundfont" "fonts-liberation"; do
  [[ "$depends" == *"$needed"* ]] || problem "Depends lacks '$needed': $depends"
done

# File list: the programs, their data, the manual pages, the desktop's files;
# nothing outside /usr and none of the build's inputs.
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/files"
for path in usr/bin/vokar usr/bin/vokar-analyze usr/bin/vokar-song \
            usr/share/vokar/help/index.htm usr/share/vokar/help/images/main.png \
            usr/share/vokar/vokar.ico usr/share/vokar/settings.defaults \
            usr/share/applications/vokar.desktop \
            usr/share/icons/hicolor/128x128/apps/vokar.png \
            "usr/share/metainfo/$appstream_id.metainfo.xml" \
            usr/share/man/man1/vokar.1.gz usr/share/man/man1/vokar-analyze.1.gz \
            usr/share/man/man1/vokar-song.1.gz \
            usr/share/doc/vokar/copyright usr/share/doc/vokar/changelog.gz; do
  grep -qx "\./$path" "$work/files" || problem "the package lacks /$path"
done
grep -q '^\./usr/share/vokar/skins/[^/]*\.skn$' "$work/files" || problem "the package has no skin"
if grep -v '^\./usr/' "$work/files" | grep -qv '^\./$'; then
  problem "files outside /usr: $(grep -v '^\./usr/' "$work/files" | grep -v '^\./$' | tr '\n' ' ')"
fi
if grep -E '\.in$|/share/vokar/man/|/share/vokar/vokar\.desktop$' "$work/files"; then
  problem "build inputs in the package"
fi

# What is installed works from where it is installed.
dpkg-deb -x "$deb" "$work/root"
printf -v exedir 'Exedir\tstr\t/usr/share/vokar'
grep -qxF "$exedir" "$work/root/usr/share/vokar/settings.defaults" ||
  problem "settings.defaults does not name /usr/share/vokar: $(cat "$work/root/usr/share/vokar/settings.defaults")"
for program in vokar vokar-analyze vokar-song; do
  answer=$("$work/root/usr/bin/$program" --version 2>&1) || problem "$program --version failed"
  [ "$answer" = "$program $version" ] || problem "$program --version says '$answer'"
done
# One version: the changelog's latest entry and the metainfo's latest release
# are the package's; the copyright file is in the machine-readable format.
doc="$work/root/usr/share/doc/vokar"
if gzip -dc "$doc/changelog.gz" >"$work/changelog" 2>/dev/null; then
  logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1) ||
    problem "the changelog does not parse: $logged"
  [ "$logged" = "$version" ] || problem "the changelog's latest version is '$logged'"
else
  problem "changelog.gz is missing or damaged"
fi
released=$(grep -o '<release version="[^"]*"' "$work/root/usr/share/metainfo/$appstream_id.metainfo.xml" |
           head -1 | cut -d'"' -f2)
[ "$released" = "$version" ] || problem "the metainfo's latest release is '$released'"
head -1 "$doc/copyright" 2>/dev/null |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  problem "the copyright file is not in the machine-readable format"

for page in vokar vokar-analyze vokar-song; do
  gzip -t "$work/root/usr/share/man/man1/$page.1.gz" || problem "$page.1.gz is damaged"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || problem "$page(1) renders with warnings: $warnings"
    MANWIDTH=80 man -l "$work/root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q '^NAME' ||
      problem "$page(1) renders without a NAME section"
  fi
done

# The installed desktop files, through the desktop's own validators.
"$(dirname "$0")/validate_desktop_files.sh" "$work/root/usr/share/applications/vokar.desktop" \
  "$work/root/usr/share/metainfo/$appstream_id.metainfo.xml" || fail=1

# Debian's own checks: no error may be left; warnings are shown, not fatal.
# lintian's status: 0 no error, 2 errors found (its default --fail-on), 1 it
# could not run.
if command -v lintian >/dev/null; then
  status=0
  lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || status=$?
  grep -E '^[A-Z]: ' "$work/lintian" || true
  if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
    problem "lintian did not run (status $status): $(cat "$work/lintian")"
  elif [ "$status" -eq 2 ] || grep -q '^E: ' "$work/lintian"; then
    problem "lintian reports errors"
  fi
else
  problem "lintian is not installed (scripts/install-deps installs it)"
fi

if [ "$fail" -eq 0 ]; then
  echo "package: $(basename "$deb"), $(wc -l <"$work/files") entries"
  echo "Depends: $depends"
fi
exit "$fail"
