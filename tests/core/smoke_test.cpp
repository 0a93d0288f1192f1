#include <gtest/gtest.h>
#include <systemc>

// The kernel links and a module elaborates and simulates in a test process.
struct Ticker : sc_core::sc_module {
  int ticks = 0;
  SC_HAS_PROCESS(Ticker);
  explicit Ticker(sc_core::sc_module_name n) : sc_core::sc_module(n) { SC_THREAD(run); }
  void run() {
    for (int i = 0; i < 3; ++i) { wait(10, sc_core::SC_NS); ++ticks; }
  }
};

TEST(Kernel, ThreadRunsToCompletion) {
  Ticker t("ticker");
  sc_core::sc_start();
  EXPECT_EQ(t.ticks, 3);
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_core::sc_time(30, sc_core::SC_NS));
}
