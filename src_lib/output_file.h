#ifndef OUTPUT_FILE_H
#define OUTPUT_FILE_H

// A file the program writes its results to, and that must say when they did
// not all reach it: a stream only keeps a bad bit, and by the time the run
// looks at it the cause (a full disk, a device error) is gone.

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

class OutputFileBuffer : public std::filebuf {
 public:
  enum class Opening { Opened, InUse, Failed };

  ~OutputFileBuffer() override;

  // Opens `path` for writing, truncated; false when it cannot be opened.
  bool open_for_writing(const std::string& path);
  // As open_for_writing, for a file that one run at a time may write: an
  // advisory lock on it is taken first and held until this buffer is
  // destroyed. A file another run holds is left as it is (InUse).
  Opening open_exclusively(const std::string& path);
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

  int lock_fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
};

// strerror of `error`, or a plain text when no system error is known.
std::string error_text(int error);

// Removes what an earlier run left at `path`, so that a run that ends before
// writing it leaves nothing older behind. 0 when done or nothing was there,
// else errno.
int discard_earlier_output(const std::string& path);

// Whether a writer that opens `path` as fopen(path, "w") does (created or
// truncated) can do so: 0 when it can, else errno. A named pipe is only checked
// for the right to write to it: opening and closing it would end the input of
// the process reading it.
int check_file_creatable(const std::string& path);

// Whether the file at `path` has grown to the file-size limit of this process.
// Writes beyond the limit fail; where they cannot be seen (a stream the
// program does not own), a file that reached it may have lost its end.
bool reached_file_size_limit(const std::string& path);

// The C stream this process has open for writing on the file at `path` (the
// one opened first, where there are several), found among all its open
// streams but the standard ones, which a link such as /dev/stderr can put on
// the same file; null when there is none. Its error indicator (ferror) tells
// whether any of its writes failed, even one whose later writes succeeded.
// Only glibc lets a program walk its streams: elsewhere always null.
// Not safe while another thread opens or closes streams.
std::FILE* find_open_write_stream(const std::string& path);

// Named pipes at the paths of a run's outputs: a reader waits in its open
// until a writer opens the pipe, for ever when the run ends without writing
// that output. A path is watched once the run owns its outputs; one that an
// OutputFileBuffer opens, or that a C stream of the process has open for
// writing when the run ends, is the run's own to end.
void watch_output_pipe(const std::string& path);
void note_output_opened(const std::string& path);
// Gives every reader still waiting on a watched pipe the run has not opened
// its end of input at once (an open for writing that does not wait, closed
// at once); with no reader nothing happens. The watch ends with it.
void release_unopened_output_pipes();

// Runs `close`, code that closes `stream` and ignores how its last writes went
// (the kernel's trace writer, which writes the run's final time stamp on its
// way out), and tells how they went: 0 when what the close wrote reached the
// file whole, else errno of the failure; -1 when they could not be watched
// (no stream, no descriptor left) and `close` ran as it is. The stream's
// buffer is expected flushed already.
int close_watching_last_writes(std::FILE* stream, const std::function<void()>& close);

#endif
