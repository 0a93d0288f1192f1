#ifndef TARVEL_TEST_QOS_REPORTS_H
#define TARVEL_TEST_QOS_REPORTS_H

// A run's deadline and QoS reports against a test's recomputation of them.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "design_run.h"

// What a test recomputed from a run's log.
struct RecomputedQoS {
  std::vector<std::pair<std::string, long long>> misses;  // task, deadline in ps, in log order
  std::vector<double> hyperperiod_qos;                    // hyperperiods with at least one end
  double achieved = 100, minimal = 100;
};

// Counts a run's ends as its QoS does: an end is met when it comes no later
// than its deadline; a hyperperiod's QoS is its share of met ends, and a
// hyperperiod without ends has none. At the end of the run an activation
// still open whose deadline has passed is missed.
class QoSRecount {
 public:
  explicit QoSRecount(RecomputedQoS& into) : r(into) {}
  void end(const std::string& task, long long ended, long long deadline) {
    const bool met = ended <= deadline;
    (met ? passed : missed)++;
    (met ? hp_passed : hp_missed)++;
    if (!met) r.misses.emplace_back(task, deadline);
  }
  void close_hyperperiod() {
    if (hp_passed + hp_missed == 0) return;
    const double q = hp_passed * 100.0 / (hp_passed + hp_missed);
    r.hyperperiod_qos.push_back(q);
    if (q < r.minimal) r.minimal = q;
    hp_passed = hp_missed = 0;
  }
  // The sink's end of the application evaluates its last, partial hyperperiod.
  void application_ended() { close_hyperperiod(); }
  // An activation requested and not ended when the run ended at run_end; one
  // due at run_end or later has missed nothing yet.
  void open_at_end(const std::string& task, long long deadline, long long run_end) {
    if (deadline >= run_end) return;
    missed++;
    hp_missed++;
    missed_at_end = true;
    r.misses.emplace_back(task, deadline);
  }
  // The end of the run: a deadline passed unanswered makes the final,
  // partial hyperperiod evaluated too.
  void finish() {
    if (missed_at_end) close_hyperperiod();
    if (passed + missed > 0) r.achieved = passed * 100.0 / (passed + missed);
  }

 private:
  RecomputedQoS& r;
  int passed = 0, missed = 0, hp_passed = 0, hp_missed = 0;
  bool missed_at_end = false;
};

// The time the log gives as the run's end, in picoseconds.
inline long long run_end_in_log(const std::string& log) {
  const std::string key = "\nSimulation ended at time ";
  const std::size_t at = log.find(key);
  EXPECT_NE(at, std::string::npos) << "no end of the run in the log";
  if (at == std::string::npos) return -1;
  return picoseconds(log.substr(at + key.size(), log.find('\n', at + key.size()) - at - key.size()));
}

// The first number after the first occurrence of key in text.
inline double number_after(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return -1;
  return std::stod(text.substr(at + key.size()));
}

// The misses the log reports with the deadlines they were checked against,
// the QoS of each hyperperiod in the log, and the totals of application app
// in the log, result.txt and the CSV. With several applications, the misses
// are those of the tasks whose names start with task_prefix, and a
// hyperperiod's QoS line is the application's unless the QoS check line
// before it names another one.
inline void expect_reports_match(const std::string& log, const std::string& result, const std::string& csv,
                                 const std::string& app, const RecomputedQoS& r, const std::string& task_prefix = "") {
  std::vector<std::pair<std::string, long long>> reported;
  const std::regex miss_line(R"(^.+: Constraint not met for task (\S+)$)");
  std::istringstream lines(log);
  for (std::string line, next; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, miss_line)) continue;
    const std::string task = m[1];
    ASSERT_TRUE(std::getline(lines, next));
    const std::size_t at = next.find(": Deadline: ");
    ASSERT_NE(at, std::string::npos) << next;
    if (task.compare(0, task_prefix.size(), task_prefix) == 0)
      reported.emplace_back(task, picoseconds(next.substr(at + 12)));
  }
  EXPECT_EQ(reported, r.misses);

  std::vector<double> logged;
  const std::regex hyperperiod_line(R"(^.+: Achieved (\S+)%, required \S+%$)");
  const std::regex check_line(R"(^.+: QoS check for application (\S+)$)");
  std::istringstream again(log);
  std::string checked;  // the application of the check line just before
  for (std::string line; std::getline(again, line);) {
    std::smatch m;
    if (std::regex_match(line, m, hyperperiod_line) && (checked.empty() || checked == app))
      logged.push_back(std::stod(m[1]));
    checked = std::regex_match(line, m, check_line) ? std::string(m[1]) : std::string();
  }
  ASSERT_EQ(logged.size(), r.hyperperiod_qos.size());
  for (std::size_t i = 0; i < logged.size(); i++) EXPECT_NEAR(logged[i], r.hyperperiod_qos[i], 1e-3) << i;
  for (const std::string* text : {&log, &result}) {
    EXPECT_NEAR(number_after(*text, "Achieved global QoS for application " + app + ": "), r.achieved, 1e-3);
    EXPECT_NEAR(number_after(*text, "Minimal QoS on an hyperperiod for application " + app + ": "), r.minimal, 1e-3);
  }
  // The application's line in a CSV block, the block's title on the line before its first one.
  auto csv_figure = [&](const std::string& title) {
    const std::size_t block = csv.find("===== " + title + " =====");
    EXPECT_NE(block, std::string::npos) << title;
    return block == std::string::npos ? -1 : number_after(csv.substr(block), "\n" + app + "; ");
  };
  EXPECT_NEAR(csv_figure("Achieved QoS factor (in %)"), r.achieved, 1e-3);
  EXPECT_NEAR(csv_figure("Minimal QoS factor on an hyperperiod (in %)"), r.minimal, 1e-3);
}

#endif
