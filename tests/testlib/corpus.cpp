/*
 * Reports whether a corpus test may read a file. It logs each checked path so that corpus runs can
 * be counted, and it fails the test when the file is missing.
 */
#include "testlib/corpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace testlib {

std::string Corpus_dir() {
  return VOKAR_CORPUS_DIR;
}

bool Corpus_has(const std::string& path) {
  // An empty configured folder means no corpus at all, so the caller skips rather than fails.
  if (Corpus_dir().empty()) {
    return false;
  }
  std::printf("[ CORPUS   ] %s\n", path.c_str());
  std::fflush(stdout);
  if (!std::filesystem::exists(path)) {
    ADD_FAILURE() << "the corpus at " << Corpus_dir() << " has no " << path;
    return false;
  }
  return true;
}

}  // namespace testlib
