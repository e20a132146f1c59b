#!/usr/bin/env bash
# scripts/check-skips on ctest reports written here: which skips fail the run,
# which the list of expected skips (tests/expected-skips, the real one) lets
# pass, and the count of corpus tests. Prints each case; exits 1 on any wrong one.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A report of one test: NAME, STATUS (run, fail, notrun), SKIP ("" or the
# ctest's skip message), and its output.
testcase() {
  local name=$1 status=$2 skip=$3 output=$4
  echo "	<testcase name=\"$name\" classname=\"$name\" time=\"0.1\" status=\"$status\">"
  [ -z "$skip" ] || echo "		<skipped message=\"$skip\"/>"
  printf '\t\t<system-out>%s\n</system-out>\n\t</testcase>\n' "$output"
}
gtest_skip() {  # NAME REASON: what GoogleTest prints for a case that skipped
  printf '[ RUN      ] %s\n/src/x_test.cpp:12: Skipped\n%s\n\n[  SKIPPED ] %s (0 ms)' "$1" "$2" "$1"
}
# A build folder with a report of the given test cases and the corpus CORPUS.
build() {
  local dir=$work/$1 corpus=$2
  shift 2
  mkdir -p "$dir"
  echo "VOKAR_CORPUS_DIR:INTERNAL=$corpus" >"$dir/CMakeCache.txt"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<testsuite name="(empty)" tests="1">'
    printf '%s\n' "$@"
    echo '</testsuite>'
  } >"$dir/ctest-junit.xml"
  echo "$dir"
}
# check CASE EXPECTED_STATUS TEXT_EXPECTED_IN_OUTPUT BUILD_DIR
check() {
  local out status
  out=$("$here/scripts/check-skips" "$4" 2>&1)
  status=$?
  if [ "$status" -ne "$2" ] || ! grep -qF -- "$3" <<<"$out"; then
    echo "FAIL $1: status $status (expected $2), output without '$3':"
    sed 's/^/    /' <<<"$out"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

no_corpus="no corpus: none beside the checkout (../shared/corpus/midi) nor named by VOKAR_CORPUS_DIR at configure time"
passed=$(testcase A.passes run "" "[ RUN      ] A.passes")
corpus_ran=$(testcase A.reads_the_corpus run "" "[ CORPUS   ] /c/song.kar")
pulse=$(testcase P.on_server notrun SKIP_REGULAR_EXPRESSION_MATCHED \
  "$(gtest_skip P.on_server 'no private PulseAudio server: pulseaudio ended with status 1')")
package=$(testcase packaging.debian_package notrun SKIP_RETURN_CODE=77 "skipped: dpkg-deb is not installed")
corpus_skip=$(testcase C.reads_the_corpus notrun SKIP_REGULAR_EXPRESSION_MATCHED \
  "$(gtest_skip C.reads_the_corpus "$no_corpus")")
root_skip=$(testcase Settings_store.ReadOnlyFolderIsAccessDenied notrun \
  SKIP_REGULAR_EXPRESSION_MATCHED \
  "$(gtest_skip Settings_store.ReadOnlyFolderIsAccessDenied 'permissions do not apply to root')")
other_reason=$(testcase Settings_store.ReadOnlyFolderIsAccessDenied notrun \
  SKIP_REGULAR_EXPRESSION_MATCHED \
  "$(gtest_skip Settings_store.ReadOnlyFolderIsAccessDenied 'no folder here')")

check "nothing skipped, the corpus tests counted" 0 "2 tests, 0 skipped (0 expected); corpus tests: 1 ran" \
  "$(build all-ran /c "$passed" "$corpus_ran")"
check "a group that skips fails, naming test and reason" 1 \
  "P.on_server: no private PulseAudio server: pulseaudio ended with status 1" \
  "$(build pulse /c "$passed" "$pulse")"
check "a script that exits with the skip status fails" 1 \
  "packaging.debian_package: skipped: dpkg-deb is not installed" \
  "$(build package /c "$passed" "$package")"
check "a corpus test skips without a corpus" 0 "corpus tests: 0 ran, 1 skipped" \
  "$(build no-corpus "" "$passed" "$corpus_skip")"
check "a corpus test that skips beside a corpus fails" 1 "C.reads_the_corpus: $no_corpus" \
  "$(build lost-corpus /c "$passed" "$corpus_skip")"
if [ "$(id -u)" -eq 0 ]; then
  check "the permission case skips for root" 0 "1 skipped (1 expected)" \
    "$(build root /c "$passed" "$root_skip")"
else
  check "the permission case skips only for root" 1 "permissions do not apply to root" \
    "$(build root /c "$passed" "$root_skip")"
fi
check "a listed test skipping for another reason fails" 1 "no folder here" \
  "$(build other-reason /c "$passed" "$other_reason")"
mkdir -p "$work/no-report"
check "a run without a report fails" 1 "no ctest report" "$work/no-report"
check "a report without a test fails" 1 "names no test" "$(build empty /c)"

[ "$failures" -eq 0 ]
