/*
 * Backs fuzzInputPath with a single anonymous memory file per process, created on first use and
 * reused. Each call truncates it and rewrites it whole, so the returned path names only the latest
 * input. QuietStandardStreams swaps the cout and cerr buffers for one that drops everything, and
 * puts the saved ones back on destruction.
 */
#include "fuzz_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>

namespace {

int inputFile() {
  static const int fd = [] {
    int created = memfd_create("tarvel-fuzz-input", 0);
    if (created < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    return created;
  }();
  return fd;
}

class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

NullBuffer nullBuffer;

}  // namespace

std::string fuzzInputPath(const uint8_t* data, std::size_t size) {
  const int fd = inputFile();
  if (ftruncate(fd, 0) != 0) {
    std::perror("ftruncate");
    std::abort();
  }
  std::size_t written = 0;
  while (written < size) {
    // pwrite writes at an explicit offset, independent of the descriptor's file position; short
    // writes loop until all bytes are in.
    const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
    if (n <= 0) {
      std::perror("pwrite");
      std::abort();
    }
    written += static_cast<std::size_t>(n);
  }
  // Opening this path opens the file anew, at offset 0.
  return "/proc/self/fd/" + std::to_string(fd);
}

QuietStandardStreams::QuietStandardStreams()
    : oldOut(std::cout.rdbuf(&nullBuffer)), oldErr(std::cerr.rdbuf(&nullBuffer)) {}

QuietStandardStreams::~QuietStandardStreams() {
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
}
