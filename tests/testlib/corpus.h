// The corpus: real MIDI and karaoke files that nobody here wrote, found at configure
// time through VOKAR_CORPUS_DIR or beside the checkout (../shared/corpus/midi).
#pragma once

#include <string>

namespace testlib {

// The reason a test that reads the corpus skips in a build that found none: the one
// skip of these tests that tests/expected-skips accepts.
inline constexpr const char* NO_CORPUS =
    "no corpus: none beside the checkout (../shared/corpus/midi) nor named by "
    "VOKAR_CORPUS_DIR at configure time";

// The corpus folder this build found, or "".
std::string Corpus_dir();

// Whether the calling test can read PATH, a file of the corpus; a test calls it
// before it reads any and skips with NO_CORPUS on false. Without a corpus: false.
// With one: writes "[ CORPUS   ] PATH" to the test's output (scripts/check-skips
// counts the corpus tests that ran by it), and a missing file fails the test
// (false too): a corpus that lost a file is a fault, not a reason to skip.
bool Corpus_has(const std::string& path);

}  // namespace testlib
