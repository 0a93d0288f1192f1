/*
 * Models a task's computation purely by simulated time, with no real data processing beyond
 * forwarding one input. Each activation runs in three stages. begin_activation waits for the start
 * request, the period start and all inputs, reporting idle, waiting and running to the manager
 * along the way. The body then spends its execution time in equal slices, with a preemption point
 * between slices. end_activation waits for the previous outputs to drain, forwards the first input
 * that holds data to output 0, signals the end and sends. It then waits for the update event and
 * tells the body whether to return so another implementation can take its place.
 */
#ifndef TARVEL_GENERIC_ALGORITHMS_H
#define TARVEL_GENERIC_ALGORITHMS_H

// Task bodies that model a task's computation by time alone.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <systemc>

#include "module_interfaces.h"

// Execution-time mode of random_bcet_wcet_sw: 0 WCET, 1 BCET, 2 random.
extern int tasks_execution_time;

namespace generic_algorithms_detail {

// A negative count from an implementation record means no preemption point.
template <int Ni, int No>
int preemption_points(User_algorithm_interface<Ni, No>& module) {
  int n = module.get_nb_preemption_points();
  return n < 0 ? 0 : n;
}

// Splits total into nb_points + 1 equal slices, rounded to the nearest time unit. For example, 10
// units with 2 points gives 10/3 + 0.5 = 3.83, truncated to 3, so the three slices together last 9
// units rather than 10.
inline sc_core::sc_time slice_of(sc_core::sc_time total, int nb_points) {
  double units = static_cast<double>(total.value()) / (nb_points + 1) + 0.5;
  return sc_core::sc_time::from_value(static_cast<sc_dt::uint64>(units));
}

// The order of steps matters. The execution request comes first, then the manager hears idle while
// the body waits for the period, waiting while it waits for inputs, and running once every input
// has arrived.
template <int Ni, int No>
void begin_activation(User_algorithm_interface<Ni, No>& module) {
  std::ofstream& log = module.get_logfile();
  log << sc_core::sc_time_stamp() << ": " << module.get_name() << " Beginning of loop" << std::endl;
  // Blocks until the manager starts the task, unless the task is static or a start was already
  // signalled.
  module.b_execution_requested();
  log << sc_core::sc_time_stamp() << ": " << module.get_name() << " Execution requested" << std::endl;
  module.set_algorithm_idle();
  module.wait_until_next_period();
  module.set_algorithm_waiting();
  module.b_all_data_received();
  module.set_algorithm_running();
}

// Copies the first input that carries data of its own to output 0; when no
// input qualifies, output 0 is left as it is.
template <int Ni, int No>
void forward_first_input(User_algorithm_interface<Ni, No>& module) {
  if (No < 1) return;
  // Picks the lowest-indexed input that is not transient and has received data.
  int chosen = -1;
  for (int i = 0; i < Ni && chosen < 0; i++)
    if (!module.is_channel_transient(i) && module.nb_data_received(i)) chosen = i;
  if (chosen < 0) return;
  // The lengths are used as byte counts by memcpy here, and output words are indexed by byte
  // offset / 4.
  int in_length = module.get_data_in_length(chosen);
  int out_length = module.get_data_out_length(0);
  int* in = module.get_data_in_ptr(chosen);
  int* out = module.get_data_out_ptr(0);
  if (in != nullptr && out != nullptr && in_length >= 0 && out_length >= 0) {
    // A shorter input is copied and the rest of the output is zeroed word by word. For example,
    // with 8 input bytes and 16 output bytes, words 2 and 3 are cleared.
    if (in_length < out_length) {
      std::memcpy(out, in, in_length);
      for (int l = in_length; l < out_length; l += 4) out[l / 4] = 0;
    } else {
      std::memcpy(out, in, out_length);
    }
  }
  // The address is forwarded whenever an input was chosen, even when a buffer pointer or length
  // ruled out the copy.
  module.set_address_out(0, module.get_address_in(chosen));
}

// Returns true when the body has to leave its place to another implementation.
template <int Ni, int No>
bool end_activation(User_algorithm_interface<Ni, No>& module) {
  // Output 0 is only overwritten after every previous output has been sent.
  module.b_all_data_sent();
  module.start_new_transaction_sequence();
  forward_first_input(module);
  module.release_all_input_sockets();
  module.end_of_algorithm();
  module.nb_send_all_data();
  // The body blocks here until the next start or reconfiguration. kill_user_algorithm is read
  // after this wait, so only a change requested during the wait makes the body return.
  module.wait_for_update_user_algorithm();
  module.get_logfile() << sc_core::sc_time_stamp() << ": " << module.get_name()
                       << " Update user algorithm event received" << std::endl;
  return module.kill_user_algorithm();
}

}  // namespace generic_algorithms_detail

// Execution time is chosen per activation from tasks_execution_time. Any mode other than 0, 1 or 2
// keeps the BCET and logs nothing.
template <int Ni, int No>
void random_bcet_wcet_sw(User_algorithm_interface<Ni, No>& module) {
  using namespace generic_algorithms_detail;
  std::ofstream& log = module.get_logfile();
  // The seed is the low 32 bits of the current time value, so bodies started at the same simulated
  // time draw the same sequence.
  srand(static_cast<unsigned int>(sc_core::sc_time_stamp().value() & 0xFFFFFFFFull));
  log << sc_core::sc_time_stamp() << "init srand" << std::endl;

  while (true) {
    begin_activation(module);

    sc_core::sc_time wcet = module.get_WCET();
    sc_core::sc_time bcet = module.get_BCET();
    // A number is drawn on every activation, even in the WCET and BCET modes.
    int x = rand();
    sc_core::sc_time execution = bcet;
    const char* mode = nullptr;
    switch (tasks_execution_time) {
      case 2: {
        // A BCET above the WCET leaves no span to draw from.
        double span = wcet.to_seconds() - bcet.to_seconds();
        if (span < 0) span = 0;
        // x % 101 gives 0..100, a fraction from 0.00 to 1.00 of the span. For example, BCET 2 ms,
        // WCET 5 ms and x % 101 = 50 give 2 + 3 × 0.5 = 3.5 ms.
        execution = bcet + sc_core::sc_time(span * ((x % 101) / 100.0), sc_core::SC_SEC);
        mode = "RANDOM";
        break;
      }
      case 1:
        mode = "BCET";
        break;
      case 0:
        execution = wcet;
        mode = "WCET";
        break;
      default:
        break;
    }
    if (mode != nullptr)
      log << sc_core::sc_time_stamp() << ": " << module.get_name() << " Execution times (" << mode
          << ") : " << execution.to_seconds() * 1000 << " ms : " << std::endl;

    // The point count is re-read from the current implementation on every iteration and in every
    // slice computation.
    for (int k = 0; k < preemption_points(module); k++) {
      sc_core::wait(slice_of(execution, preemption_points(module)));
      module.preemption_point();
      module.set_algorithm_running();
    }
    // The last slice follows the last preemption point, so the execution time is spent as points +
    // 1 slices.
    sc_core::wait(slice_of(execution, preemption_points(module)));

    if (end_activation(module)) return;
  }
}

// The bool argument is not used. Time is spent through compute, so DVFS coefficients from the
// manager can stretch or shrink each WCET slice.
template <int Ni, int No>
void user_algorithm_generic(User_algorithm_interface<Ni, No>& module, bool) {
  using namespace generic_algorithms_detail;
  while (true) {
    begin_activation(module);

    for (int k = 0; k < preemption_points(module); k++) {
      module.compute(slice_of(module.get_WCET(), preemption_points(module)));
      module.preemption_point();
      module.set_algorithm_running();
    }
    module.compute(slice_of(module.get_WCET(), preemption_points(module)));

    if (end_activation(module)) return;
  }
}

// Software variant: the generic WCET body.
template <int Ni, int No>
void user_algorithm_SW(User_algorithm_interface<Ni, No>& module) {
  user_algorithm_generic<Ni, No>(module, false);
}

#endif
