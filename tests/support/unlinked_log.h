#ifndef TARVEL_UNLINKED_LOG_H
#define TARVEL_UNLINKED_LOG_H

// Files of a test that leave nothing behind, however its process ends (an
// exit() or abort() skips destructors and atexit handlers alike): the name is
// removed as soon as the writer has the file open, and the file is read back
// through a handle kept open.

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

// A fresh empty file in the temporary folder, for a writer that opens it by
// name: call unlink() once the writer has it open.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& prefix) : path_(::testing::TempDir() + prefix + "XXXXXX") {
    const int fd = mkstemp(&path_[0]);
    if (fd < 0) {
      ADD_FAILURE() << "cannot create a file from " << path_;
      return;
    }
    ::close(fd);
    reader_.open(path_);
    if (!reader_.is_open()) ADD_FAILURE() << "cannot read " << path_;
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { unlink(); }

  const std::string& path() const { return path_; }
  void unlink() {
    if (linked_) ::unlink(path_.c_str());
    linked_ = false;
  }
  // Everything written so far (and flushed by the writer).
  std::string read() {
    reader_.clear();
    reader_.seekg(0);
    return std::string(std::istreambuf_iterator<char>(reader_), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
  std::ifstream reader_;
  bool linked_ = true;
};

// A log file of the test's own: `stream` writes it, contents() reads it whole.
class UnlinkedLog {
 public:
  explicit UnlinkedLog(const std::string& prefix) : file_(prefix), stream(file_.path()) {
    file_.unlink();
    if (!stream.is_open()) ADD_FAILURE() << "cannot write " << file_.path();
  }

  std::string contents() {
    stream.flush();
    return file_.read();
  }

 private:
  ScratchFile file_;

 public:
  std::ofstream stream;
};

#endif
