#ifndef OUTPUT_FILE_H
#define OUTPUT_FILE_H

// A file the program writes its results to, and that must say when they did
// not all reach it: a stream only keeps a bad bit, and by the time the run
// looks at it the cause (a full disk, a device error) is gone.

#include <fstream>
#include <string>

class OutputFileBuffer : public std::filebuf {
 public:
  // Opens `path` for writing, truncated; false when it cannot be opened.
  bool open_for_writing(const std::string& path);
  // Flushes and closes the file; false when this or an earlier write failed.
  bool finish();
  bool failed() const { return failed_; }
  // Why the first failure happened, as the system tells it.
  std::string reason() const;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;
  int sync() override;

 private:
  // Keeps errno of the first failure only: later ones follow from it.
  void record_failure();

  bool failed_ = false;
  int error_ = 0;
};

// strerror of `error`, or a plain text when no system error is known.
std::string error_text(int error);

#endif
