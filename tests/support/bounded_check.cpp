#include "bounded_check.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Room and time for the check, over what the process already has. The address
// sanitizer keeps freed memory in quarantine, pads every block and slows each
// allocation down, so the same check takes many times as much there.
#if defined(UNDER_ADDRESS_SANITIZER)
constexpr rlim_t kMemoryAllowance = 1024ull << 20;
constexpr unsigned kSecondsAllowed = 120;
#else
constexpr rlim_t kMemoryAllowance = 32ull << 20;
constexpr unsigned kSecondsAllowed = 20;
#endif

// VmData of this process in bytes, 0 when it cannot be read. The sanitizers
// map terabytes of shadow memory at start, so an absolute limit on the data
// size (or the address space) would leave them no room at all: the limit is
// this plus the allowance.
rlim_t data_size() {
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;) {
    if (key == "VmData:") {
      rlim_t kib = 0;
      status >> kib;
      return kib << 10;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

}  // namespace

void run_bounded(const std::function<void()>& check) {
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlim_t used = data_size();
    if (used == 0) _exit(3);
    const struct rlimit memory = {used + kMemoryAllowance, used + kMemoryAllowance};
    if (setrlimit(RLIMIT_DATA, &memory) != 0) _exit(3);
    alarm(kSecondsAllowed);
    // Nothing may leave the child but its status: an exception would go on
    // to run the rest of the test program here.
    try {
      check();
    } catch (const std::exception& e) {
      std::cout << "exception: " << e.what() << std::endl;
      _exit(2);
    } catch (...) {
      _exit(2);
    }
    std::cout.flush();
    std::fflush(nullptr);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  if (WIFSIGNALED(raw))
    ADD_FAILURE() << "the check was ended by signal " << WTERMSIG(raw)
                  << " (SIGALRM: it ran out of time; SIGABRT or SIGSEGV: most likely out of memory)";
  else if (WEXITSTATUS(raw) == 2)
    ADD_FAILURE() << "the check threw an exception (std::bad_alloc: it ran out of memory)";
  else if (WEXITSTATUS(raw) == 3)
    ADD_FAILURE() << "the check's memory could not be limited";
  else if (WEXITSTATUS(raw) != 0)
    ADD_FAILURE() << "the check failed (status " << WEXITSTATUS(raw)
                  << "; above, or out of memory when the sanitizer's report says so)";
}
