// Conversions, text packing, transaction check, payload pool, log helpers, the
// emergency stop and the end of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <systemc>
#include <tlm>

#include "generation_helper.h"
#include "memory_manager.h"
#include "simulation_controller.h"
#include "utils.h"

using sc_core::sc_time;
using sc_core::SC_US;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Conversions, NumbersToText) {
  EXPECT_EQ(Utils::itoa(-5), "-5");
  EXPECT_EQ(Utils::itoa(0), "0");
  EXPECT_EQ(Utils::itoa(1234), "1234");

  // Floats are widened and printed with 6 significant digits: the float
  // nearest 0.6 must not print as 0.600000024.
  const struct { float value; const char* text; } floats[] = {
      {0.5f, "0.5"}, {89.8f, "89.8"}, {100.0f, "100"}, {1e7f, "1e+07"},
      {0.6f, "0.6"}, {0.084f, "0.084"}, {-2.25f, "-2.25"},
  };
  for (const auto& c : floats) EXPECT_EQ(Utils::ftoa(c.value), c.text) << c.text;
}

TEST(Conversions, TextToNumbers) {
  const struct { const char* text; int value; } ints[] = {
      {"12abc", 12}, {" 7", 7}, {"-3", -3}, {"abc", 0}, {"", 0}, {"   ", 0}, {"1.5e6", 1},
  };
  for (const auto& c : ints) EXPECT_EQ(Utils::atoi(c.text), c.value) << '"' << c.text << '"';

  const struct { const char* text; double value; } doubles[] = {
      {"2.5", 2.5}, {" -0.125x", -0.125}, {"1e3", 1000.0}, {"", 0.0}, {"x1", 0.0},
  };
  for (const auto& c : doubles) EXPECT_DOUBLE_EQ(Utils::atod(c.text), c.value) << '"' << c.text << '"';
}

TEST(StringToAscii, PacksFirstCharacterMostSignificant) {
  const struct { std::string text; unsigned long long value; } cases[] = {
      {"", 0x0ULL},
      {"Idle", 0x49646C65ULL},
      {"NULL", 0x4E554C4CULL},
      {"Tx", 0x5478ULL},
      {"Offset", 0x4F6666736574ULL},
      // Bytes above 0x7F count as unsigned: no borrow from the byte before.
      {"\xC3\xA9", 0xC3A9ULL},
      {"A\xFF" "B", 0x41FF42ULL},
      {"\x80", 0x80ULL},
  };
  for (const auto& c : cases) {
    sc_dt::sc_bigint<512> expected = c.value;
    EXPECT_EQ(Utils::string_to_ascii(c.text), expected) << c.text;
  }
}

TEST(StringToAscii, KeepsTheLast64Characters) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += static_cast<char>('!' + i);  // all distinct
  text[0] = '\xF0';  // a high first byte must survive in the top bits
  sc_dt::sc_bigint<512> value = Utils::string_to_ascii(text);
  for (int i = 0; i < 64; ++i) {
    int high = 511 - 8 * i;
    EXPECT_EQ(value.range(high, high - 7).to_uint(), static_cast<unsigned char>(text[i])) << "byte " << i;
  }
  EXPECT_EQ(Utils::string_to_ascii("Z" + text), value);
  EXPECT_EQ(Utils::string_to_ascii("XYZ" + text), value);
}

TEST(MaxTime, LaterOfTwoInEitherOrder) {
  const sc_time three(3, SC_US), two(2, SC_US);
  EXPECT_EQ(Utils::maxTime(three, two), three);
  EXPECT_EQ(Utils::maxTime(two, three), three);
  EXPECT_EQ(Utils::maxTime(two, two), two);
  EXPECT_EQ(Utils::maxTime(sc_core::SC_ZERO_TIME, two), two);
}

// Pool reuse order checked against a plain stack, over a sequence that mixes
// frees and allocations so that spare records are reused.
TEST(MemoryManager, ReusesPayloadsLastFreedFirst) {
  Memory_manager pool;
  tlm::tlm_generic_payload* a = pool.allocate();
  tlm::tlm_generic_payload* b = pool.allocate();
  ASSERT_NE(a, b);
  // Bound to this pool: releasing them below brings them back here.
  EXPECT_TRUE(a->has_mm());
  EXPECT_TRUE(b->has_mm());

  a->acquire();
  b->acquire();
  a->release();
  b->release();
  EXPECT_EQ(pool.allocate(), b);
  EXPECT_EQ(pool.allocate(), a);

  // A longer sequence: 'a' allocates, a number n frees the n-th held payload.
  std::vector<tlm::tlm_generic_payload*> held{a, b};
  std::vector<tlm::tlm_generic_payload*> model;  // free payloads, top at back
  const char* ops[] = {"a", "a", "1", "0", "a", "2", "a", "a", "0", "0", "0", "a", "1", "a", "a", "a", "a"};
  for (const char* op : ops) {
    if (std::string(op) == "a") {
      tlm::tlm_generic_payload* p = pool.allocate();
      if (model.empty()) {
        for (auto* h : held) EXPECT_NE(p, h) << "a held payload was handed out again";
      } else {
        EXPECT_EQ(p, model.back());
        model.pop_back();
      }
      held.push_back(p);
    } else {
      std::size_t i = static_cast<std::size_t>(std::stoi(op));
      ASSERT_LT(i, held.size());
      tlm::tlm_generic_payload* p = held[i];
      held.erase(held.begin() + static_cast<long>(i));
      p->acquire();
      p->release();
      model.push_back(p);
    }
  }
  for (auto* p : held) {
    p->acquire();
    p->release();
  }
}

namespace {

struct RecordedReport {
  std::string type;
  std::string message;
  sc_core::sc_severity severity;
};
std::vector<RecordedReport> recorded_reports;

void recording_handler(const sc_core::sc_report& report, const sc_core::sc_actions&) {
  recorded_reports.push_back({report.get_msg_type(), report.get_msg(), report.get_severity()});
}

}  // namespace

TEST(CheckTransaction, ReportsEveryStatusButOkAndReturnsThePayload) {
  sc_core::sc_report_handler::set_handler(recording_handler);
  const tlm::tlm_response_status statuses[] = {
      tlm::TLM_OK_RESPONSE, tlm::TLM_INCOMPLETE_RESPONSE, tlm::TLM_GENERIC_ERROR_RESPONSE,
      tlm::TLM_ADDRESS_ERROR_RESPONSE, tlm::TLM_COMMAND_ERROR_RESPONSE,
      tlm::TLM_BURST_ERROR_RESPONSE, tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE,
  };
  Memory_manager pool;
  for (tlm::tlm_response_status status : statuses) {
    recorded_reports.clear();
    tlm::tlm_generic_payload* p = pool.allocate();
    p->acquire();
    p->set_response_status(status);
    const std::string name = p->get_response_string();
    Utils::check_transaction(*p);
    if (status == tlm::TLM_OK_RESPONSE) {
      EXPECT_TRUE(recorded_reports.empty());
    } else {
      ASSERT_EQ(recorded_reports.size(), 1u) << name;
      EXPECT_EQ(recorded_reports[0].type, "TLM-2");
      EXPECT_EQ(recorded_reports[0].severity, sc_core::SC_ERROR);
      EXPECT_EQ(recorded_reports[0].message, "Transaction returned with error, response status = " + name);
    }
    // Released: back in the pool, next to be handed out.
    EXPECT_EQ(pool.allocate(), p) << name;
    p->acquire();
    p->release();
  }
  sc_core::sc_report_handler::set_handler(sc_core::sc_report_handler::default_handler);
}

TEST(ModulePosition, FirstMatchOrMinusTwo) {
  int objects[3];
  auto ptr = [&](int i) { return reinterpret_cast<Manager_interface*>(&objects[i]); };
  std::vector<Manager_interface*> modules{ptr(0), ptr(1), ptr(2), ptr(1)};
  EXPECT_EQ(get_module_position_in_vector(ptr(0), modules), 0);
  EXPECT_EQ(get_module_position_in_vector(ptr(1), modules), 1);
  EXPECT_EQ(get_module_position_in_vector(ptr(2), modules), 2);

  std::vector<Manager_interface*> without{ptr(0), ptr(2)};
  std::vector<Manager_interface*> empty;
  for (auto* v : {&without, &empty}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_module_position_in_vector(ptr(1), *v), -2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Cannot find module position in vector!\n");
  }
}

TEST(LogHelpers, LinesAreSkippedWithoutStreamAndFormattedWithOne) {
  ASSERT_EQ(Simulation_controller::get_logfile(), nullptr);
  log_line("top.module", ": nothing to write to");
  log_text("nor here\n");

  const std::string path = testing::TempDir() + "tarvel_log_line.log";
  {
    std::ofstream log(path);
    Simulation_controller::setOutputStreamPtr(&log);
    log_line("top.module", ": pushing element 3");
    log_text("RZ RZ_0 can host: \n");
    Simulation_controller::setOutputStreamPtr(nullptr);
  }
  EXPECT_EQ(read_file(path), "0 s: top.module: pushing element 3\nRZ RZ_0 can host: \n");
  std::remove(path.c_str());
}

TEST(ExitProcess, FlushesTheLogBeforeExiting) {
  const std::string path = testing::TempDir() + "tarvel_exit_flush.log";
  EXPECT_EXIT(
      {
        // Like the top's log, this stream is never destroyed on the way out.
        auto* log = new std::ofstream(path);
        Simulation_controller::setOutputStreamPtr(log);
        *log << "buffered line";  // no flush: only exitProcess writes it out
        Simulation_controller::exitProcess(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(read_file(path), "buffered line");
  std::remove(path.c_str());
}

// An error that ends the process in the run leaves its reason in the log too.
TEST(ExitForError, WritesTheReasonToBothAndExits) {
  const std::string path = testing::TempDir() + "tarvel_exit_for_error.log";
  EXPECT_EXIT(
      {
        auto* log = new std::ofstream(path);
        Simulation_controller::setOutputStreamPtr(log);
        Simulation_controller::exitForError("ERROR: Could not retrieve RZ ID from pointer!", 3);
      },
      testing::ExitedWithCode(3), "(^|\n)ERROR: Could not retrieve RZ ID from pointer!\n$");
  EXPECT_EQ(read_file(path), "0 s: ERROR: Could not retrieve RZ ID from pointer!\n");
  std::remove(path.c_str());
}

namespace {

struct Stopper : sc_core::sc_module {
  bool continued_after_stop = false;
  bool later_process_ran = false;
  SC_HAS_PROCESS(Stopper);
  explicit Stopper(sc_core::sc_module_name n) : sc_core::sc_module(n) {
    SC_THREAD(stop);
    SC_THREAD(later);
  }
  void stop() {
    wait(10, SC_US);
    Simulation_controller::endSimulation("ERROR: No hardware reconfiguration unit to load task t on RZ_0!");
    continued_after_stop = true;  // the caller runs on until it yields
    wait(1, SC_US);
    later_process_ran = true;  // must never be reached
  }
  void later() {
    wait(20, SC_US);
    later_process_ran = true;
  }
};

}  // namespace

// The reason goes to standard error before the two lines that point to the
// log, and to the log stamped with the time of the stop.
TEST(EndSimulation, WritesTheReasonToBothAndStopsTheKernel) {
  const std::string path = testing::TempDir() + "tarvel_end_simulation.log";
  std::ofstream log(path);
  Simulation_controller::setOutputStreamPtr(&log);
  Stopper top("stopper");
  testing::internal::CaptureStderr();
  sc_core::sc_start();
  const std::string err = testing::internal::GetCapturedStderr();
  Simulation_controller::setOutputStreamPtr(nullptr);
  EXPECT_EQ(err,
            "ERROR: No hardware reconfiguration unit to load task t on RZ_0!\n"
            "ERROR: Tarvel has requested the runtime to terminate in an unusual way!\n"
            "Check log file to see what happened!\n");
  EXPECT_EQ(read_file(path), "10 us: ERROR: No hardware reconfiguration unit to load task t on RZ_0!\n");
  std::remove(path.c_str());
  EXPECT_TRUE(top.continued_after_stop);
  EXPECT_FALSE(top.later_process_ran);
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(10, SC_US));
  EXPECT_EQ(sc_core::sc_get_status(), sc_core::SC_STOPPED);
}

namespace {

// Blocks for good in its waits, holding a text; notes when its frame is left.
struct Holder {
  bool* left;
  std::string text = "a text too long to be kept inside a string object";
  ~Holder() { *left = true; }
};

// Asks for a held stop at 10 us. What follows it in the same delta cycle still
// runs, as after sc_stop(); what it notifies for the next one never does.
struct HeldStopper : sc_core::sc_module {
  sc_core::sc_event same_delta, next_delta, never;
  bool waiter_left = false, stopper_left = false;
  bool same_delta_ran = false, next_delta_ran = false, method_ran = false, started_late = false;
  SC_HAS_PROCESS(HeldStopper);
  explicit HeldStopper(sc_core::sc_module_name n) : sc_core::sc_module(n) {
    SC_THREAD(stop);
    SC_THREAD(waiter);
    SC_THREAD(same_delta_reader);
    SC_METHOD(next_delta_method);
    sensitive << next_delta;
    dont_initialize();
    SC_THREAD(next_delta_thread);
    sensitive << next_delta;
    dont_initialize();
  }
  void stop() {
    Holder h{&stopper_left};
    wait(10, SC_US);
    Simulation_controller::stopRun();
    same_delta.notify();
    next_delta.notify(sc_core::SC_ZERO_TIME);
    wait(never);
  }
  void waiter() {
    Holder h{&waiter_left};
    wait(never);
  }
  void same_delta_reader() {
    wait(same_delta);
    same_delta_ran = true;
    wait(next_delta);
    next_delta_ran = true;
  }
  void next_delta_method() { method_ran = true; }
  void next_delta_thread() { started_late = true; }
};

}  // namespace

TEST(HeldStop, EndsTheRunWhereAStopWouldAndFinishingUnwindsWhatIsLeft) {
  HeldStopper top("held_stopper");
  Simulation_controller::holdStopForUnwinding();
  testing::internal::CaptureStdout();
  sc_core::sc_start();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the stop is not complete yet";
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(10, SC_US));
  EXPECT_TRUE(top.same_delta_ran);
  EXPECT_FALSE(top.waiter_left);

  testing::internal::CaptureStdout();
  Simulation_controller::finishRun();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nInfo: /OSCI/SystemC: Simulation stopped by user.\n");
  EXPECT_EQ(sc_core::sc_get_status(), sc_core::SC_STOPPED);
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(10, SC_US));
  EXPECT_TRUE(top.waiter_left);
  EXPECT_TRUE(top.stopper_left);
  EXPECT_FALSE(top.next_delta_ran);
  EXPECT_FALSE(top.method_ran);
  EXPECT_FALSE(top.started_late);
}

// A second stop in one run is the kernel's own: warned of, and completed.
TEST(HeldStop, SecondStopIsWarnedOfAndCompletesTheStop) {
  bool second_returned = false;
  sc_core::sc_spawn([&] {
    sc_core::wait(10, SC_US);
    Simulation_controller::stopRun();
    Simulation_controller::stopRun();
    second_returned = true;
    sc_core::wait(1, SC_US);
  });
  Simulation_controller::holdStopForUnwinding();
  testing::internal::CaptureStdout();
  sc_core::sc_start();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Warning: (W545) sc_stop has already been called"), std::string::npos) << out;
  EXPECT_NE(out.find("Info: /OSCI/SystemC: Simulation stopped by user."), std::string::npos) << out;
  EXPECT_TRUE(second_returned);
  EXPECT_EQ(sc_core::sc_get_status(), sc_core::SC_STOPPED);
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(10, SC_US));
}

// A run that reached its time limit is unwound too, and stays as it ended.
TEST(HeldStop, FinishingARunAtItsTimeLimitUnwindsWithoutStopping) {
  bool left = false;
  sc_core::sc_spawn([&] {
    Holder h{&left};
    sc_core::wait(1, sc_core::SC_SEC);
  });
  Simulation_controller::holdStopForUnwinding();
  sc_core::sc_start(20, SC_US);
  testing::internal::CaptureStdout();
  Simulation_controller::finishRun();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(left);
  EXPECT_EQ(sc_core::sc_get_status(), sc_core::SC_PAUSED);
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(20, SC_US));
}
