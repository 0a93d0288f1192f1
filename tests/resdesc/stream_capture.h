// Redirects std::cout and std::cerr into strings for the lifetime of the object.
#ifndef TARVEL_TESTS_RESDESC_STREAM_CAPTURE_H
#define TARVEL_TESTS_RESDESC_STREAM_CAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

// Swaps the buffers of std::cout and std::cerr for its own string streams on construction, and
// puts the saved buffers back on destruction; copying is deleted so the restore happens exactly
// once.
class StreamCapture {
 public:
  StreamCapture() : oldOut(std::cout.rdbuf(out.rdbuf())), oldErr(std::cerr.rdbuf(err.rdbuf())) {}
  ~StreamCapture() {
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
  }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  std::string stdoutText() const { return out.str(); }
  std::string stderrText() const { return err.str(); }

 private:
  // Declared before oldOut and oldErr, so both streams already exist when the constructor hands
  // their buffers over.
  std::ostringstream out;
  std::ostringstream err;
  std::streambuf* oldOut;
  std::streambuf* oldErr;
};

#endif
