#ifndef TARVEL_TEST_TIMED_BODY_H
#define TARVEL_TEST_TIMED_BODY_H

// A task body whose activations take the times a test gives, so that the test
// knows each end and can check the deadlines against it.

#include <algorithm>
#include <string>
#include <vector>

#include "generic_algorithms.h"

namespace e2e {

// An execution time that outlasts any run: the task hangs in that activation.
constexpr double HANGS = -1;

// Activation k computes for the k-th time, in us, that TimesOf gives for the
// module's name; the last one repeats.
template <int Ni, int No, const std::vector<double>& (*TimesOf)(const std::string&)>
void timed_body(User_algorithm_interface<Ni, No>& m) {
  using namespace generic_algorithms_detail;
  const std::vector<double>& times = TimesOf(m.get_name());
  for (std::size_t k = 0;; k++) {
    begin_activation(m);
    const double t = times[std::min(k, times.size() - 1)];
    sc_core::wait(t == HANGS ? sc_core::sc_time(1, sc_core::SC_SEC) : sc_core::sc_time(t, sc_core::SC_US));
    if (end_activation(m)) return;
  }
}

}  // namespace e2e

#endif
