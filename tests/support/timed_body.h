#ifndef TARVEL_TEST_TIMED_BODY_H
#define TARVEL_TEST_TIMED_BODY_H

// A task body whose activations take the times a test gives, so that the test
// knows each end and can check the deadlines against it.

#include <algorithm>
#include <string>
#include <vector>

#include "application_builder.h"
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

// A task whose one software implementation runs timed_body.
template <const std::vector<double>& (*TimesOf)(const std::string&)>
TaskSpec timed_task(const std::string& name, sc_core::sc_time wcet, sc_core::sc_time period, sc_core::sc_time offset,
                    sc_core::sc_time deadline) {
  ImplementationSpec s;
  s.name = "SW";
  s.kind = Software;
  s.body = task_body<1, 1>(timed_body<1, 1, TimesOf>);
  s.algorithm_name = "timed";
  s.wcet = wcet;
  s.bcet = wcet;
  TaskSpec t;
  t.name = name;
  t.period = period;
  t.offset = offset;
  t.deadline = deadline;
  t.implementations = {s};
  return t;
}

// Source -> the task of each timing in turn -> sink, through connections
// "to_<task>" and "out".
template <class Timing, class MakeTask>
void chain_tasks(ApplicationSpec& a, const std::vector<Timing>& timings, MakeTask make_task) {
  std::string from = TESTBENCH;
  for (const Timing& timing : timings) {
    a.tasks.push_back(make_task(timing));
    a.connections.push_back(connection("to_" + timing.name, from, timing.name));
    from = timing.name;
  }
  a.connections.push_back(connection("out", from, TESTBENCH));
}

}  // namespace e2e

#endif
