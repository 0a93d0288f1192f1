// Shared by the fuzz entries of the file readers: the readers take a path, so
// each input is handed to them as a file held in memory.
#ifndef TARVEL_TESTS_FUZZ_FUZZ_INPUT_H
#define TARVEL_TESTS_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

// Puts the bytes in an anonymous in-memory file, replacing the previous
// input, and returns a path that opens it from the start. Nothing is left on
// disk, even when the process dies on a finding.
std::string fuzzInputPath(const uint8_t* data, std::size_t size);

// Discards what the readers print on std::cout and std::cerr while it lives:
// one line per refused input would drown the fuzzer's own report.
class QuietStandardStreams {
 public:
  QuietStandardStreams();
  ~QuietStandardStreams();
  QuietStandardStreams(const QuietStandardStreams&) = delete;
  QuietStandardStreams& operator=(const QuietStandardStreams&) = delete;

 private:
  std::streambuf* oldOut;
  std::streambuf* oldErr;
};

// The entry of one reader: reads the bytes as that reader's file and returns
// the reader's result, 0 for an accepted file and -1 for a refused one.
// LLVMFuzzerTestOneInput calls it; the corpus replay checks its result.
int readFuzzInput(const uint8_t* data, std::size_t size);

#endif
