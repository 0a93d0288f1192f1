#ifndef EXAMPLE_BODIES_H
#define EXAMPLE_BODIES_H

// Task bodies of the example design: the dispatch and join tasks of the top
// application and the two hierarchical tasks that drive the refinement
// pipelines through the hierarchical semaphores.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <systemc>

#include "module_interfaces.h"
#include "user_parameters.h"

// Copy of tasks_execution_time taken by every body at the start of an
// activation; defined by the design's top unit.
extern int current_time_state;

namespace example_bodies {

template <int Ni, int No>
void log_body_line(User_algorithm_interface<Ni, No>& m, const std::string& text) {
  m.get_logfile() << sc_core::sc_time_stamp() << ": " << m.get_name() << text << std::endl;
}

// Steps 1 to 4 of the activation loop.
template <int Ni, int No>
void begin_activation(User_algorithm_interface<Ni, No>& m, bool with_log) {
  if (with_log) log_body_line(m, " Beginning of loop");
  current_time_state = tasks_execution_time;
  m.b_execution_requested();
  if (with_log) log_body_line(m, " Execution requested");
  m.set_algorithm_idle();
  m.wait_until_next_period();
  m.set_algorithm_waiting();
}

// Step 13; true when the body has to return.
template <int Ni, int No>
bool end_activation(User_algorithm_interface<Ni, No>& m, bool with_log) {
  m.wait_for_update_user_algorithm();
  if (with_log) log_body_line(m, " Update user algorithm event received");
  return m.kill_user_algorithm();
}

// First input that is not transient and holds data; -1 when there is none.
template <int Ni, int No>
int first_input_with_data(User_algorithm_interface<Ni, No>& m) {
  for (int i = 0; i < Ni; i++)
    if (!m.is_channel_transient(i) && m.nb_data_received(i)) return i;
  return -1;
}

// Copies min(input, output) bytes and zero-fills the rest of the output, so
// that nothing is read beyond the input buffer.
inline void copy_packet(int* out, int out_bytes, const int* in, int in_bytes) {
  if (out == nullptr || in == nullptr || out_bytes <= 0) return;
  int copied = std::max(0, std::min(in_bytes, out_bytes));
  std::memcpy(out, in, static_cast<std::size_t>(copied));
  for (int w = copied / 4; w < out_bytes / 4; w++) out[w] = 0;
}

// Forwarding of input i (found by the scan) to output 0, with its address.
template <int Ni, int No>
void forward_to_output0(User_algorithm_interface<Ni, No>& m, int i) {
  if (i < 0 || i >= Ni || No < 1) return;
  copy_packet(m.get_data_out_ptr(0), m.get_data_out_length(0), m.get_data_in_ptr(i), m.get_data_in_length(i));
  m.set_address_out(0, m.get_address_in(i));
}

// Waits T in n + 1 slices with a preemption point between two slices.
template <int Ni, int No>
void time_slices(User_algorithm_interface<Ni, No>& m, sc_core::sc_time total) {
  int k = 0;
  while (k < m.get_nb_preemption_points()) {
    sc_core::wait(total / static_cast<double>(m.get_nb_preemption_points() + 1));
    m.preemption_point();
    m.set_algorithm_running();
    k++;
  }
  int n = std::max(0, m.get_nb_preemption_points());
  sc_core::wait(total / static_cast<double>(n + 1));
}

// The time the join task computes for, by execution-time mode.
inline sc_core::sc_time execution_time_for_mode(int mode, sc_core::sc_time wcet, sc_core::sc_time bcet, int r) {
  switch (mode) {
    case 0:
      return wcet;
    case 2: {
      double spread = wcet > bcet ? (wcet - bcet).to_seconds() : 0.0;
      return bcet + sc_core::sc_time(spread * ((r % 101) / 100.0), sc_core::SC_SEC);
    }
    default:
      return bcet;
  }
}

// R hand-shakes with the sub-application refining a hierarchical task.
template <int Ni, int No>
void hierarchical_handshakes(User_algorithm_interface<Ni, No>& m, const std::string& role, int rounds) {
  for (int r = 0; r < rounds; r++) {
    m.get_logfile() << sc_core::sc_time_stamp() << ": "
                    << " BEGIN Hierarchical task notified from " << m.get_name() << std::endl;
    std::string app = extractApplicationName(m.get_top_application_name());
    get_hierarchical_semaphore(app + role + HSEM_IN).post();
    sc_core::wait(sc_core::SC_ZERO_TIME);
    // Looked up before waiting, so that no temporary key is held while suspended.
    sc_core::sc_semaphore& out = get_hierarchical_semaphore(app + role + HSEM_OUT);
    out.wait();
    sc_core::wait(sc_core::SC_ZERO_TIME);
    m.get_logfile() << sc_core::sc_time_stamp() << ": "
                    << " END Hierarchical task released from " << m.get_name() << std::endl;
  }
}

template <int Ni, int No>
void hierarchical_task(User_algorithm_interface<Ni, No>& m, const std::string& role, int rounds, bool with_log) {
  // The raw time in picoseconds does not fit an unsigned int: keep its low
  // 32 bits instead of an out-of-range conversion.
  std::srand(static_cast<unsigned int>(sc_core::sc_time_stamp().value()));
  m.get_logfile() << sc_core::sc_time_stamp() << "init srand" << std::endl;
  for (;;) {
    begin_activation(m, with_log);
    m.b_all_data_received();
    m.set_algorithm_running();
    hierarchical_handshakes(m, role, rounds);
    m.b_all_data_sent();
    m.start_new_transaction_sequence();
    forward_to_output0(m, first_input_with_data(m));
    m.release_all_input_sockets();
    m.end_of_algorithm();
    m.nb_send_all_data();
    if (end_activation(m, with_log)) return;
  }
}

}  // namespace example_bodies

// Forwards its input to "D_MT" always, and to "D_FT1" when bit 16 of the
// first data word is clear; both outputs are sent every time.
template <int Ni, int No>
void dispatch(User_algorithm_interface<Ni, No>& m) {
  using namespace example_bodies;
  for (;;) {
    begin_activation(m, true);
    m.b_all_data_received();
    m.set_algorithm_running();
    int* d = m.get_data_in_ptr(0);
    int first_word = d != nullptr ? d[0] : 0;
    log_body_line(m, " DATA : " + std::to_string(first_word >> 16));
    time_slices(m, m.get_WCET());
    m.start_new_transaction_sequence();
    int i = first_input_with_data(m);
    forward_to_output0(m, i);
    if (No > 1 && i >= 0 && (first_word & 0x10000) == 0) {
      copy_packet(m.get_data_out_ptr(1), m.get_data_out_length(1), m.get_data_in_ptr(i), m.get_data_in_length(i));
      m.set_address_out(1, m.get_address_in(i));
    }
    m.release_all_input_sockets();
    m.end_of_algorithm();
    m.nb_send_data(std::string("D_FT1"));
    m.nb_send_data(std::string("D_MT"));
    if (end_activation(m, true)) return;
  }
}

// Join: waits for "MT_W" and "FT1_W", computes for a time chosen by the
// execution-time mode and forwards "MT_W" to output 0.
template <int Ni, int No>
void retach(User_algorithm_interface<Ni, No>& m) {
  using namespace example_bodies;
  const std::string main_input = "MT_W";
  const std::string follow_input = "FT1_W";
  for (;;) {
    begin_activation(m, true);
    m.b_data_received(main_input);
    m.b_data_received(follow_input);
    m.set_algorithm_running();
    int r = std::rand();
    sc_core::sc_time e = execution_time_for_mode(tasks_execution_time, m.get_WCET(), m.get_BCET(), r);
    m.get_logfile() << sc_core::sc_time_stamp() << ": " << m.get_name()
                    << " Execution times : " << e.to_seconds() * 1000.0 << " ms : " << std::endl;
    time_slices(m, e);
    m.start_new_transaction_sequence();
    if (No >= 1) {
      copy_packet(m.get_data_out_ptr(0), m.get_data_out_length(0), m.get_data_in_ptr(main_input),
                  m.get_data_in_length(main_input));
      m.set_address_out(0, m.get_address_in(main_input));
    }
    m.release_input_socket(main_input);
    log_body_line(m, " Release Main Task comm");
    m.release_input_socket(follow_input);
    log_body_line(m, " Release FollowTask comm");
    m.end_of_algorithm();
    m.nb_send_all_data();
    if (end_activation(m, true)) return;
  }
}

// Hierarchical task refined by the main pipeline: 10 hand-shakes per activation.
template <int Ni, int No>
void Main_Task(User_algorithm_interface<Ni, No>& m) {
  example_bodies::hierarchical_task(m, MAIN_TASK, 10, true);
}

// Hierarchical task refined by the follow pipeline: 7 hand-shakes per
// activation, without the loop's fixed log lines.
template <int Ni, int No>
void Follow_Task(User_algorithm_interface<Ni, No>& m) {
  example_bodies::hierarchical_task(m, FOLLOW_TASK, 7, false);
}

#endif
