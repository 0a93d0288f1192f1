/*
 * These testbench bodies drive the example design and pace its two refinement pipelines. TBout2
 * sends four packets to the top application and sets the global execution-time mode before each
 * one; TB_Intermediate_OUT waits for four results. Each pipeline source waits on the IN semaphore
 * that a hierarchical task posts, then sends one packet and waits for its responses. Each sink
 * posts OUT after every receipt, which completes that hand-shake. The counts match the bodies: 4 ×
 * 10 = 40 for main and 4 × 7 = 28 for follow.
 */
#include "example_testbenches.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"
#include "user_parameters.h"

namespace {

// Testbench lines go to the simulation log, whatever the verbose flag says.
void log_raw(const std::string& text) { log_text(text + "\n"); }

std::string now_text() {
  std::ostringstream s;
  s << sc_core::sc_time_stamp();
  return s.str();
}

// Words (i << 16) | j of output 0; never more than the packet holds.
void write_data_words(Testbench_out_interface<1>& tb, int i) {
  int* words = tb.TB_IF_get_data_out_ptr(0);
  if (words == nullptr) return;
  // A negative packet size makes n negative and writes nothing. Bit 16 of each word is i & 1, so
  // dispatch feeds "D_FT1" only for even i: i = 2, j = 3 gives 0x20003, whose bit 16 is clear.
  int n = std::min(16, tb.TB_IF_get_packet_size(0));
  for (int j = 0; j < n; j++) words[j] = (i << 16) | j;
}

void send_and_wait_responses(Testbench_out_interface<1>& tb) {
  tb.TB_IF_nb_send_all_data();
  sc_core::wait(tb.TB_IF_all_responses_received_event());
}

// Waits for the next received transaction until the sink's limit; true when
// the limit was reached.
bool wait_transaction_or_limit(Testbench_in_interface<1>& tb) {
  sc_core::sc_time limit = sink_time_limit();
  sc_core::sc_time now = sc_core::sc_time_stamp();
  // This returns on the event or at the limit, whichever comes first. It reports true whenever the
  // time then equals the limit, even if the event fired at that same instant.
  sc_core::wait(now < limit ? limit - now : sc_core::SC_ZERO_TIME, tb.TB_IF_transaction_received_event());
  return sc_core::sc_time_stamp() == limit;
}

void write_warning_block(Testbench_in_interface<1>& tb) {
  std::cout << "CRITICAL WARNING: End of simulation reached but testbench thread is still waiting for transactions..."
            << std::endl;
  std::cout << "Testbench name: " << tb.TB_IF_name() << "Consider revising:" << std::endl;
  std::cout << " - Testbench to wait for less transactions" << std::endl;
  std::cout << " - Module algorithms to send data more often" << std::endl;
}

void write_success_banner() {
  std::string rule(50, '=');
  log_raw("");
  log_raw(rule);
  log_raw("  CONGRATULATIONS: Simulation ended successfully  ");
  log_raw(rule);
  log_raw("");
}

sc_core::sc_semaphore& pipeline_semaphore(const std::string& top_application_name, const std::string& role,
                                          const std::string& suffix) {
  return get_hierarchical_semaphore(extractApplicationName(top_application_name) + role + suffix);
}

// Counter value a sub-application testbench reports: its start rank, or 0
// past 9.
int start_rank(int& counter) {
  // A counter of 3 returns 3 and becomes 4. A counter of 12 returns 0 and becomes 13, since the
  // counter is incremented in every case.
  int n = counter <= 9 ? counter : 0;
  counter++;
  return n;
}

// Sink of a refinement pipeline: posts OUT after every receipt.
void pipeline_sink(Testbench_in_interface<1>& tb, const std::string& role, int expected, const std::string& text) {
  int n = start_rank(current_application_id_out);
  for (int k = 0; k < expected; k++) {
    bool at_limit = wait_transaction_or_limit(tb);
    // OUT is posted even when the limit was reached, so the hierarchical task waiting in its
    // hand-shake is released before the sink gives up.
    pipeline_semaphore(tb.TB_IF_get_instance_top_application_name(), role, HSEM_OUT).post();
    log_raw(now_text() + text + tb.TB_IF_name() + " notified " + std::to_string(n));
    if (at_limit) {
      write_warning_block(tb);
      return;
    }
  }
  // The banner and the notification are reached only once all expected transactions have arrived.
  write_success_banner();
  tb.TB_IF_notify_simulation_controller(true);
}

}  // namespace

sc_core::sc_time sink_time_limit() {
  sc_core::sc_time max = Reconfiguration_manager_base::getMaximumSimulationTime();
  sc_core::sc_time margin(1, sc_core::SC_US);
  // With a maximum of 10 ms the limit is 9.999 ms. Any maximum of 1 us or less gives zero.
  return max > margin ? max - margin : sc_core::SC_ZERO_TIME;
}

void TBout2(Testbench_out_interface<1>& tb) {
  // Each packet gets its own mode, which is set before sending so that the join task reads that
  // mode in the activation this packet starts. Mode 0 takes the WCET, 2 draws a time between BCET
  // and WCET, and any other value takes the BCET.
  static const int modes[4] = {1, 0, 1, 2};  // BCET, WCET, BCET, random
  for (int i = 0; i < 4; i++) {
    tasks_execution_time = modes[i];
    log_raw(now_text() + " : BEGIN APP NAME TBOUT2 : " + tb.TB_IF_getApplicationName());
    write_data_words(tb, i);
    tb.TB_IF_nb_send_all_data();
    application_start_time = sc_core::sc_time_stamp();
    sc_core::wait(tb.TB_IF_all_responses_received_event());
    log_raw(now_text() + ": " + tb.TB_IF_name() + ": TBOUT2 Transaction " + std::to_string(i) + " has been sent");
    if (i < 3) {
      // Packet i + 1 is due at (i + 1) periods. With a 5 ms period, the second send waits until 5
      // ms, and if the responses to the first arrive later than that, the run exits with code 3.
      sc_core::sc_time next = tb.TB_IF_get_period() * static_cast<double>(i + 1);
      if (next < sc_core::sc_time_stamp()) {
        Simulation_controller::exitForError(
            "ERROR in TB: Negative delay to next packet send! Consider revising periods and other timing "
            "information",
            3);
      }
      sc_core::wait(next - sc_core::sc_time_stamp());
    }
    tb.TB_IF_increment_current_transaction_id();
  }
  log_raw(now_text() + ": " + tb.TB_IF_name() + ": All transactions have been sent");
}

void TB_Intermediate_OUT(Testbench_in_interface<1>& tb) {
  for (int k = 0; k < 4; k++) {
    log_raw(now_text() + " : BEGIN NAME Intermediate_OUT : " + tb.TB_IF_name());
    bool at_limit = wait_transaction_or_limit(tb);
    log_raw(now_text() + " : END NAME Intermediate_OUT : " + tb.TB_IF_name());
    if (at_limit) {
      write_warning_block(tb);
      return;
    }
  }
  write_success_banner();
  tb.TB_IF_notify_simulation_controller(true);
}

void TB_Main_Task_IN(Testbench_out_interface<1>& tb) {
  // This increments the counter that start_rank reads in TB_Follow_Task_IN, without taking a rank
  // itself.
  current_application_id++;
  for (int k = 0; k < 4; k++) {
    for (int i = 0; i < 10; i++) {
      write_data_words(tb, i);
      log_raw(now_text() + " : WAIT APP NAME MAIN TASK : " + tb.TB_IF_getApplicationName());
      sc_core::sc_semaphore& in = pipeline_semaphore(tb.TB_IF_get_instance_top_application_name(), MAIN_TASK, HSEM_IN);
      // Each post of IN by Main_Task's hand-shake lets exactly one packet through, and the task
      // then waits on OUT until the sink receives it.
      in.wait();
      log_raw(now_text() + " : BEGIN APP NAME MAIN TASK : " + tb.TB_IF_getApplicationName());
      send_and_wait_responses(tb);
      log_raw(now_text() + ": " + tb.TB_IF_name() + ": END MAIN TASK Transaction " + std::to_string(i) +
              " has been sent");
      if (k == 3 && i == 9) log_raw(now_text() + " : END_END NAME MAIN TASK : " + tb.TB_IF_getApplicationName());
      tb.TB_IF_increment_current_transaction_id();
    }
  }
}

void TB_Follow_Task_IN(Testbench_out_interface<1>& tb) {
  // The rank is taken once and appears only in the release log lines.
  int n = start_rank(current_application_id);
  for (int k = 0; k < 4; k++) {
    for (int i = 0; i < 7; i++) {
      std::string index = std::to_string(i);
      write_data_words(tb, i);
      log_raw("(" + index + ")" + "WAIT APP NAME FOLLOW : " + tb.TB_IF_getApplicationName());
      sc_core::sc_semaphore& in =
          pipeline_semaphore(tb.TB_IF_get_instance_top_application_name(), FOLLOW_TASK, HSEM_IN);
      in.wait();
      log_raw(now_text() + " (" + index + ")" + " : BEGIN NAME FOLLOW : " + tb.TB_IF_name() + " released IN " +
              std::to_string(n));
      send_and_wait_responses(tb);
      log_raw(now_text() + ": " + tb.TB_IF_name() + ": Transaction " + index + " has been sent");
      if (k == 3 && i == 6) log_raw(now_text() + " : END_END NAME FOLLOW TASK : " + tb.TB_IF_getApplicationName());
      tb.TB_IF_increment_current_transaction_id();
    }
  }
}

// 40 is four activations of Main_Task times its 10 hand-shakes.
void TB_Main_Task_OUT(Testbench_in_interface<1>& tb) { pipeline_sink(tb, MAIN_TASK, 40, " : END MAIN TASK OUT : "); }

void TB_Follow_Task_OUT(Testbench_in_interface<1>& tb) {
  // 28 is four activations of Follow_Task times its 7 hand-shakes.
  pipeline_sink(tb, FOLLOW_TASK, 28, " : END FOLLOW TASK OUT : ");
}
