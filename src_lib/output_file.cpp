#include "output_file.h"

#include <cerrno>
#include <cstring>

bool OutputFileBuffer::open_for_writing(const std::string& path) {
  errno = 0;
  if (open(path.c_str(), std::ios::out | std::ios::trunc) != nullptr) return true;
  record_failure();
  return false;
}

bool OutputFileBuffer::finish() {
  if (is_open()) {
    errno = 0;
    if (close() == nullptr) record_failure();
  }
  return !failed_;
}

std::string OutputFileBuffer::reason() const { return error_text(error_); }

OutputFileBuffer::int_type OutputFileBuffer::overflow(int_type c) {
  const int_type result = std::filebuf::overflow(c);
  if (traits_type::eq_int_type(result, traits_type::eof())) record_failure();
  return result;
}

std::streamsize OutputFileBuffer::xsputn(const char_type* s, std::streamsize n) {
  const std::streamsize written = std::filebuf::xsputn(s, n);
  if (written < n) record_failure();
  return written;
}

int OutputFileBuffer::sync() {
  const int result = std::filebuf::sync();
  if (result != 0) record_failure();
  return result;
}

void OutputFileBuffer::record_failure() {
  if (failed_) return;
  failed_ = true;
  error_ = errno;
}

std::string error_text(int error) { return error != 0 ? std::strerror(error) : "reason unknown"; }
