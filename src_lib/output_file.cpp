#include "output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

OutputFileBuffer::~OutputFileBuffer() {
  // The lock is given back only after the last write.
  close();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool OutputFileBuffer::open_for_writing(const std::string& path) {
  errno = 0;
  if (open(path.c_str(), std::ios::out | std::ios::trunc) != nullptr) {
    note_output_opened(path);
    return true;
  }
  record_failure();
  return false;
}

OutputFileBuffer::Opening OutputFileBuffer::open_exclusively(const std::string& path) {
  errno = 0;
  // Not truncated yet: a file another run is writing must stay as it is.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    record_failure();
    return Opening::Failed;
  }
  // Only a regular file belongs to one run (two runs may well share /dev/null).
  // A file system without locks leaves the run unguarded rather than refused.
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) != 0 &&
      errno == EWOULDBLOCK) {
    ::close(fd);
    return Opening::InUse;
  }
  lock_fd_ = fd;
  return open_for_writing(path) ? Opening::Opened : Opening::Failed;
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

int discard_earlier_output(const std::string& path) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISREG(entry.st_mode)) return (unlink(path.c_str()) == 0 || errno == ENOENT) ? 0 : errno;
  // A link stays where the user put it and the file behind it is emptied;
  // a device or a directory holds nothing of an earlier run.
  struct stat target;
  if (S_ISLNK(entry.st_mode) && stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode))
    return truncate(path.c_str(), 0) == 0 ? 0 : errno;
  return 0;
}

int check_file_creatable(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  errno = 0;
  std::FILE* probe = std::fopen(path.c_str(), "w");
  if (probe == nullptr) return errno != 0 ? errno : EIO;
  std::fclose(probe);
  return 0;
}

bool reached_file_size_limit(const std::string& path) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         static_cast<rlim_t>(status.st_size) >= limit.rlim_cur;
}

std::FILE* find_open_write_stream(const std::string& path) {
#if defined(__GLIBC__) && !defined(__UCLIBC__)
  struct stat target;
  if (stat(path.c_str(), &target) != 0) return nullptr;
  // glibc links every stream it opens in front of those already open, through
  // the public field _chain: the streams opened before this one all follow it.
  std::FILE* newest = std::fopen("/dev/null", "r");
  if (newest == nullptr) return nullptr;
  std::FILE* found = nullptr;
  for (std::FILE* stream = newest->_chain; stream != nullptr; stream = stream->_chain) {
    // A stream without a descriptor (a memory stream) fails fstat.
    const int fd = fileno(stream);
    struct stat status;
    if (stream == stdin || stream == stdout || stream == stderr || fd < 0 || fstat(fd, &status) != 0 ||
        status.st_dev != target.st_dev || status.st_ino != target.st_ino)
      continue;
    const int mode = fcntl(fd, F_GETFL);
    if (mode != -1 && (mode & O_ACCMODE) != O_RDONLY) found = stream;
  }
  std::fclose(newest);
  return found;
#else
  (void)path;
  return nullptr;
#endif
}

namespace {

struct WatchedOutput {
  std::string path;
  bool opened = false;
};

std::vector<WatchedOutput>& watched_outputs() {
  // Never destroyed: an exit may come from anywhere.
  static std::vector<WatchedOutput>* const outputs = new std::vector<WatchedOutput>();
  return *outputs;
}

}  // namespace

void watch_output_pipe(const std::string& path) { watched_outputs().push_back({path, false}); }

void note_output_opened(const std::string& path) {
  for (WatchedOutput& output : watched_outputs())
    if (output.path == path) output.opened = true;
}

void release_unopened_output_pipes() {
  std::vector<WatchedOutput>& outputs = watched_outputs();
  for (const WatchedOutput& output : outputs) {
    struct stat status;
    if (output.opened || stat(output.path.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode) ||
        find_open_write_stream(output.path) != nullptr)
      continue;
    // Without a reader the open fails at once (ENXIO); with one, the reader's
    // open returns and, no writer left, it reads the end of its input.
    const int fd = ::open(output.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  outputs.clear();
}

int close_watching_last_writes(std::FILE* stream, const std::function<void()>& close) {
  // The stream's descriptor is pointed at a pipe for the close: what the close
  // writes lands there, and is then written to the file through a duplicate
  // of the descriptor, at the same offset, where each write is checked. A pipe
  // takes no file-size limit of its own, and its 64 KiB hold a time stamp many
  // times over; it does not block, so that nothing could ever wait on it.
  const int fd = stream != nullptr ? fileno(stream) : -1;
  int ends[2] = {-1, -1};
  const int file = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (file < 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0 || dup2(ends[1], fd) < 0) {
    for (const int end : ends)
      if (end >= 0) ::close(end);
    if (file >= 0) ::close(file);
    close();
    return -1;
  }
  ::close(ends[1]);
  close();

  std::string last;
  char chunk[4096];
  for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) != 0;) {
    if (got > 0)
      last.append(chunk, static_cast<std::size_t>(got));
    else if (errno != EINTR)
      break;  // EAGAIN: the descriptor was left open, see below
  }
  // A close that left the descriptor open would leave the stream writing into
  // the pipe: it is given its file back.
  struct stat at_fd, pipe_status;
  if (fstat(fd, &at_fd) == 0 && fstat(ends[0], &pipe_status) == 0 && at_fd.st_dev == pipe_status.st_dev &&
      at_fd.st_ino == pipe_status.st_ino)
    dup2(file, fd);
  ::close(ends[0]);

  int error = 0;
  for (std::size_t done = 0; done < last.size();) {
    const ssize_t wrote = write(file, last.data() + done, last.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote == 0 || errno != EINTR) {
      error = wrote == 0 ? EIO : errno;
      break;
    }
  }
  // Some file systems report a lost write only at the close.
  if (::close(file) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}
