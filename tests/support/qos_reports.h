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
// hyperperiod without ends has none.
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
  // The application's end evaluates its last, partial hyperperiod.
  void finish() {
    close_hyperperiod();
    if (passed + missed > 0) r.achieved = passed * 100.0 / (passed + missed);
  }

 private:
  RecomputedQoS& r;
  int passed = 0, missed = 0, hp_passed = 0, hp_missed = 0;
};

// The first number after the first occurrence of key in text.
inline double number_after(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return -1;
  return std::stod(text.substr(at + key.size()));
}

// The misses the log reports with the deadlines they were checked against,
// the QoS of each hyperperiod in the log, and the totals of application app
// in the log, result.txt and the CSV.
inline void expect_reports_match(const std::string& log, const std::string& result, const std::string& csv,
                                 const std::string& app, const RecomputedQoS& r) {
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
    reported.emplace_back(task, picoseconds(next.substr(at + 12)));
  }
  EXPECT_EQ(reported, r.misses);

  std::vector<double> logged;
  const std::regex hyperperiod_line(R"(^.+: Achieved (\S+)%, required \S+%$)");
  std::istringstream again(log);
  for (std::string line; std::getline(again, line);) {
    std::smatch m;
    if (std::regex_match(line, m, hyperperiod_line)) logged.push_back(std::stod(m[1]));
  }
  ASSERT_EQ(logged.size(), r.hyperperiod_qos.size());
  for (std::size_t i = 0; i < logged.size(); i++) EXPECT_NEAR(logged[i], r.hyperperiod_qos[i], 1e-3) << i;
  for (const std::string* text : {&log, &result}) {
    EXPECT_NEAR(number_after(*text, "Achieved global QoS for application " + app + ": "), r.achieved, 1e-3);
    EXPECT_NEAR(number_after(*text, "Minimal QoS on an hyperperiod for application " + app + ": "), r.minimal, 1e-3);
  }
  EXPECT_NEAR(number_after(csv, "===== Achieved QoS factor (in %) =====\n" + app + "; "), r.achieved, 1e-3);
  EXPECT_NEAR(number_after(csv, "===== Minimal QoS factor on an hyperperiod (in %) =====\n" + app + "; "), r.minimal,
              1e-3);
}

#endif
