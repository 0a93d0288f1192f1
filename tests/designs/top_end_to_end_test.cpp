// The simulator programs run as a user runs them: in a working directory
// whose "../../solutions/" folder receives the outputs, with the exit status
// the shell sees.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simulation_controller.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool has_line(const std::string& text, const std::string& line) {
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);)
    if (l == line) return true;
  return false;
}

// T in the log's last "Simulation ended at time T" line; empty without one.
std::string ending_time(const std::string& log) {
  const std::string ended = "\nSimulation ended at time ";
  const std::size_t at = log.rfind(ended);
  if (at == std::string::npos) return "";
  const std::size_t start = at + ended.size();
  return log.substr(start, log.find('\n', start) - start);
}

// A fresh T/a/b working directory, with T/solutions unless told otherwise.
class Workspace {
 public:
  explicit Workspace(bool with_solutions = true) {
    char pattern[] = "/tmp/tarvel_e2e_XXXXXX";
    root = mkdtemp(pattern);
    work = root / "a" / "b";
    fs::create_directories(work);
    if (with_solutions) fs::create_directories(solutions());
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path solutions() const { return root / "solutions"; }

  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::function<void()>& in_child = {}) const {
    return wait(start(program, args, in_child));
  }

  // Starts the program without waiting for it; `in_child` runs just before it
  // is executed, with its standard streams already redirected.
  pid_t start(const std::string& program, const std::vector<std::string>& args,
              const std::function<void()>& in_child = {}) const {
    fs::path out = root / "stdout.txt", err = root / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(work.c_str()) != 0) _exit(127);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      setenv("SYSTEMC_DISABLE_COPYRIGHT_MESSAGE", "1", 1);
      if (in_child) in_child();
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    return pid;
  }

  RunResult wait(pid_t pid) const {
    fs::path out = root / "stdout.txt", err = root / "stderr.txt";
    int raw = 0;
    waitpid(pid, &raw, 0);
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = read_file(out);
    r.err = read_file(err);
    // Under the sanitizers a report exits with status 1, which a failed
    // simulation also gives: look for the report itself.
    if (!sanitizer_report_expected) EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
    return r;
  }

  std::vector<std::string> solution_files() const {
    std::vector<std::string> names;
    if (fs::exists(solutions()))
      for (const auto& e : fs::directory_iterator(solutions())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root, work;
  // Set by a test whose run a sanitizer is to report on.
  bool sanitizer_report_expected = false;
};

const std::string USAGE = "Need parameters. Usage: ./exec path_to_RZ_file simulation_name";

}  // namespace

TEST(TopCommandLine, WrongArgumentCountPrintsUsageAndCreatesNoFile) {
  const std::vector<std::vector<std::string>> cases = {{}, {SMALL_RZ, "a", "b"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(std::to_string(args.size()) + " argument(s)");
    Workspace w;
    RunResult r = w.run(SMALL_PROGRAM, args);
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(has_line(r.out, USAGE)) << r.out;
    EXPECT_TRUE(w.solution_files().empty());
    EXPECT_FALSE(fs::exists(w.work / "result.txt"));
  }
}

TEST(TopCommandLine, MissingConfigurationFileGivesBothErrorLines) {
  Workspace w;
  RunResult r = w.run(SMALL_PROGRAM, {"no_such_file.txt", "S"});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(has_line(r.err, "ERROR: Could not open file: no_such_file.txt")) << r.err;
  EXPECT_TRUE(has_line(r.err, "ERROR: Unable to read RZ configuration file, exiting...")) << r.err;
  std::size_t first = r.err.find("ERROR: Could not open file");
  EXPECT_LT(first, r.err.find("ERROR: Unable to read RZ configuration file"));
  EXPECT_FALSE(fs::exists(w.work / "result.txt"));
}

TEST(TopCommandLine, RefusesSimulationNameWithAPathSeparator) {
  Workspace w;
  // Where "x/y" would put its log if it were taken.
  fs::create_directories(w.solutions() / "solution_x");
  RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, "x/y"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("ERROR: Invalid simulation name \"x/y\""), std::string::npos) << r.err;
  EXPECT_EQ(w.solution_files(), std::vector<std::string>{"solution_x"});
  EXPECT_TRUE(fs::is_empty(w.solutions() / "solution_x"));
}

// After "solution_" the dots are part of an ordinary file name.
TEST(TopCommandLine, DotNamesGiveOrdinaryFilesInTheOutputFolder) {
  for (const std::string name : {".", ".."}) {
    SCOPED_TRACE(name);
    Workspace w;
    RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, name});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string stem = "solution_" + name;
    EXPECT_EQ(w.solution_files(), (std::vector<std::string>{stem + ".csv", stem + ".log", stem + ".vcd"}));
    EXPECT_TRUE(has_line(read_file(w.solutions() / (stem + ".log")), "Simulation successful"));
    EXPECT_TRUE(fs::is_regular_file(w.solutions() / (stem + ".vcd")));
  }
}

TEST(TopCommandLine, MissingOutputFolderIsAClearErrorBeforeTheConfigurationIsRead) {
  Workspace w(false);
  RunResult r = w.run(SMALL_PROGRAM, {"no_such_file.txt", "S"});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(has_line(
      r.err, "ERROR: Unable to open log file: ../../solutions/solution_S.log (No such file or directory), exiting..."))
      << r.err;
  EXPECT_EQ(r.err.find("Could not open file"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(w.solutions()));
}

TEST(TopCommandLine, LogFileThatCannotBeOpenedIsRefusedWithItsReason) {
  Workspace w;
  const std::string name(300, 'n');  // a file name longer than any file system takes
  RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, name});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(has_line(r.err, "ERROR: Unable to open log file: ../../solutions/solution_" + name +
                                  ".log (File name too long), exiting..."))
      << r.err;
  EXPECT_TRUE(w.solution_files().empty());
}

// The refusal is followed by the name of the first task, in id order (load,
// split, join, left, right), that no zone or core hosts.
TEST(TopElaboration, TaskFittingNoZoneEndsWithStatus2AndIsNamed) {
  std::string without_split_and_right;
  {
    std::istringstream lines(read_file(SMALL_UNFIT_RZ));
    for (std::string l; std::getline(lines, l);) {
      if (l == "Task small__split.SW") {
        std::getline(lines, l);  // its BinaryLoadingTime line
        continue;
      }
      without_split_and_right += l + "\n";
    }
  }
  const struct {
    std::string label, content, named;
  } cases[] = {{"right unhosted", read_file(SMALL_UNFIT_RZ), "small__right (task 4)"},
               {"split and right unhosted", without_split_and_right, "small__split (task 1)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    const fs::path rz = w.root / "rz.txt";
    std::ofstream(rz) << c.content;
    RunResult r = w.run(SMALL_PROGRAM, {rz.string(), "S"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\nERROR: Not all tasks hosted by RZ simulation subset! Check configuration file\n"
                         "ERROR: First task that no zone or core hosts: " +
                         c.named + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("small__right", r.err.find(c.named) + c.named.size()), std::string::npos) << r.err;
  }
}

// Every task's module name is traced, and the longest declaration it makes
// must fit the kernel's VCD writer: a longer name is refused before anything
// is simulated, one at the limit runs and is traced whole.
TEST(TopElaboration, TaskNameTooLongForTheTraceIsRefusedBeforeTheRun) {
  const struct {
    std::size_t length;
    std::string program;
  } cases[] = {{1953, RIGHT_NAME_1953_PROGRAM}, {2000, RIGHT_NAME_2000_PROGRAM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string name = "small__right" + std::string(c.length - 12, 'x');
    std::string rz_text = read_file(SMALL_RZ);
    rz_text.replace(rz_text.find("small__right"), 12, name);
    Workspace w;
    const fs::path rz = w.root / "rz.txt";
    std::ofstream(rz) << rz_text;
    RunResult r = w.run(c.program, {rz.string(), "S"});
    if (c.length <= 1953) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(w.work / "result.txt").rfind("Simulation: Passed", 0), 0u);
      EXPECT_TRUE(fs::exists(w.solutions() / "solution_S.csv"));
      EXPECT_NE(read_file(w.solutions() / "solution_S.vcd").find("  " + name + "_status [511:0]  $end\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(r.err, "ERROR: Application SMALL/App0_0 is not consistent: task module " + name +
                           " is 2000 bytes long; the VCD trace takes at most 1953! Exiting...\n");
      EXPECT_EQ(w.solution_files(), (std::vector<std::string>{"solution_S.log", "solution_S.vcd"}));
      EXPECT_EQ(fs::file_size(w.solutions() / "solution_S.vcd"), 0u);
      EXPECT_FALSE(fs::exists(w.work / "result.txt"));
    }
  }
}

// The small design finishes its three transactions long before its 200 ms limit.
TEST(SmallDesign, PassingRunWithSimulationName) {
  Workspace w;
  RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, "S"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string first_lines = "RZ file to parse: " + std::string(SMALL_RZ) + "\nSimulation name: S\n" +
                            "Log file: ../../solutions/solution_S.log\n";
  EXPECT_EQ(r.out.rfind(first_lines, 0), 0u) << r.out;
  EXPECT_EQ(w.solution_files(), (std::vector<std::string>{"solution_S.csv", "solution_S.log", "solution_S.vcd"}));
  std::string log = read_file(w.solutions() / "solution_S.log");
  EXPECT_TRUE(has_line(log, "Simulation successful")) << log;
  EXPECT_FALSE(has_line(log, "Simulation failed"));
  EXPECT_NE(log.find("\n" + std::string(50, '=') + "\n  CONGRATULATIONS: Simulation ended successfully  \n" +
                     std::string(50, '=') + "\n"),
            std::string::npos);
  // Ended by the sink, before the 200 ms limit.
  std::size_t ended = log.find("Simulation ended at time ");
  ASSERT_NE(ended, std::string::npos);
  EXPECT_EQ(log.find("Simulation ended at time 200 ms"), std::string::npos);
  EXPECT_EQ(read_file(w.work / "result.txt").rfind("Simulation: Passed", 0), 0u);
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
  // Every deadline is met, in each hyperperiod and overall (the join is
  // requested twice per packet, once by each branch).
  for (const std::string line : {"10 ms: Achieved 100%, required 0%", "20 ms: Achieved 100%, required 0%",
                                 "24708 us: Achieved 100%, required 0%"})
    EXPECT_TRUE(has_line(log, line)) << line;
  for (const std::string line : {"Achieved global QoS for application SMALL/App0_0: 100 %",
                                 "Minimal QoS on an hyperperiod for application SMALL/App0_0: 100 %"})
    EXPECT_TRUE(has_line(read_file(w.work / "result.txt"), line)) << line;
  const std::string csv = read_file(w.solutions() / "solution_S.csv");
  EXPECT_NE(csv.find("===== Achieved QoS factor (in %) =====\nSMALL/App0_0; 100\n"), std::string::npos);
  EXPECT_NE(csv.find("===== Minimal QoS factor on an hyperperiod (in %) =====\nSMALL/App0_0; 100\n"),
            std::string::npos);
}

TEST(SmallDesign, OutputNamesWithoutSimulationName) {
  Workspace w;
  RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("RZ file to parse: " + std::string(SMALL_RZ) + "\nLog file: ../../solutions/solution\n", 0), 0u)
      << r.out;
  EXPECT_EQ(w.solution_files(), (std::vector<std::string>{"solution", "solution.csv", "solution.vcd"}));
  EXPECT_TRUE(has_line(read_file(w.solutions() / "solution"), "Simulation successful"));
}

// A static task is still waiting for its next input when the run ends; the
// program exits as it reports, also under the leak checker of a sanitizer
// build, which sees whatever that waiting body holds as lost unless the body
// is unwound. Such a build unwinds it once every report is written; any other
// build leaves it as it is. The body that waits and sends by connection name
// also holds a text of its own, which it writes as its frame is left: to the
// log while the log is open, to standard error after.
TEST(SmallDesign, RunWithAStaticTaskExitsAsItReports) {
  const struct {
    std::string label, program;
    bool notes_leaving;
  } cases[] = {{"by socket index", STATIC_LOAD_PROGRAM, false},
               {"by connection name", STATIC_LOAD_BY_NAME_PROGRAM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    RunResult r = w.run(c.program, {SMALL_RZ, "S"});
    const std::string log = read_file(w.solutions() / "solution_S.log");
    EXPECT_TRUE(has_line(log, "Simulation successful")) << log;
    const std::string csv = read_file(w.solutions() / "solution_S.csv");
    EXPECT_NE(csv.find("===== Static modules =====\nsmall__load\n"), std::string::npos) << csv;
    EXPECT_EQ(read_file(w.work / "result.txt").rfind("Simulation: Passed", 0), 0u);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t ended = log.rfind("\nSimulation ended at time ");
    ASSERT_NE(ended, std::string::npos) << log;
    EXPECT_EQ(log.substr(log.find('\n', ended + 1)), "\nSimulation successful\n") << "the log ends with the verdict";
    if (!c.notes_leaving) continue;
    const std::string note = "small__load has left its body";
    EXPECT_EQ(log.find(note), std::string::npos) << log;
    EXPECT_EQ(r.err, Simulation_controller::UNWINDS_AT_END ? note + "\n" : "");
  }
}

TEST(SmallDesign, RunStoppedByAnErrorIsAFailedRunWithItsReports) {
  Workspace w;
  RunResult r = w.run(ERROR_STOP_PROGRAM, {SMALL_RZ, "S"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(has_line(r.err, "ERROR: Tarvel has requested the runtime to terminate in an unusual way!")) << r.err;
  std::string log = read_file(w.solutions() / "solution_S.log");
  EXPECT_TRUE(has_line(log, "Simulation failed")) << log;
  EXPECT_FALSE(has_line(log, "Simulation successful"));
  EXPECT_TRUE(fs::exists(w.solutions() / "solution_S.csv"));
  EXPECT_TRUE(fs::exists(w.work / "result.txt"));
}

// A zone load that no unit can make stops the run as an error does. The
// reason, stamped with the time of the stop, is in the log before the end of
// the run and the verdict; standard error has it before the two lines that
// point to the log.
TEST(SmallDesign, RunWithoutAHardwareUnitLogsWhyItStopped) {
  Workspace w;
  RunResult r = w.run(NO_HW_UNIT_PROGRAM, {SMALL_RZ, "S"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::string reason = "ERROR: No hardware reconfiguration unit to load task small__left on RZ_branch!";
  EXPECT_EQ(r.err, reason +
                       "\nERROR: Tarvel has requested the runtime to terminate in an unusual way!\n"
                       "Check log file to see what happened!\n");
  const std::string log = read_file(w.solutions() / "solution_S.log");
  const std::size_t ended = log.rfind("\nSimulation ended at time ");
  ASSERT_NE(ended, std::string::npos) << log;
  EXPECT_EQ(log.substr(log.find('\n', ended + 1)), "\nSimulation failed\n");
  EXPECT_NE(ending_time(log), "0 s") << "stopped at the first load, after the software tasks ran";
  EXPECT_LT(log.find("\n" + ending_time(log) + ": " + reason + "\n"), ended) << log;
  EXPECT_EQ(read_file(w.work / "result.txt").rfind("Simulation: Failed\n", 0), 0u);
  EXPECT_TRUE(fs::exists(w.solutions() / "solution_S.csv"));
}

// Bodies and scheduling functions written as users write them: whatever they
// catch, throw, stop or report, the run ends with its log, CSV and result.txt,
// and its verdict says whether every application ended well; an error's line
// is in the log as well as on standard error. A leak-checked build unwinds the
// bodies still blocked once the reports are written; one that swallows the
// unwinding then makes the kernel abort the program.
TEST(OutcomeDesign, EveryRunReportsAndFailsWhatDidNotEndWell) {
  const int swallowed = Simulation_controller::UNWINDS_AT_END ? 128 + SIGABRT : 0;
  const std::string points_to_log =
      "ERROR: Tarvel has requested the runtime to terminate in an unusual way!\n"
      "Check log file to see what happened!\n";
  const std::string a_unended = "CRITICAL WARNING: Application OUT/A had not ended when the run was stopped";
  const std::string b_unended = "CRITICAL WARNING: Application OUT/B had not ended when the run was stopped";
  const std::string b_stalled = "CRITICAL WARNING: Application OUT/B has an error status. Possible reasons:";
  const struct {
    std::string scenario;
    int status;
    bool passed;
    std::vector<std::string> out_lines;
    std::vector<std::string> error_lines;  // every "ERROR: " line on standard error
    // The exception's text is the standard library's: only the start of the
    // one error line is given.
    bool library_text = false;
    // Standard error holds the two lines of the emergency exit only.
    bool emergency_exit = false;
  } cases[] = {
      {"plain", 0, true, {}, {}},
      {"catch_std", swallowed, true, {}, {}},
      {"catch_all", swallowed, true, {}, {}},
      {"sink_throws", 1, false, {a_unended, b_unended},
       {"ERROR: a__sink.testbench_in_thread: uncaught exception: bad frame in sink"}},
      {"sink_false", 1, false, {"CRITICAL WARNING: Application OUT/A ended with an error status", b_unended}, {}},
      {"body_stop", 1, false, {a_unended, b_unended}, {}},
      {"true_twice", 1, false, {"CRITICAL WARNING: Simulation time reached its limit: 200 ms", b_stalled}, {}},
      {"off_grid", 1, false, {"CRITICAL WARNING: Simulation time reached its limit: 40002 us", b_stalled}, {}},
      {"policy_throws", 1, false, {a_unended, b_unended},
       {"ERROR: Reconfiguration_manager.scheduler_thread: uncaught exception: policy gave up on its third call"}},
      {"mapping_past_queue", 1, false, {a_unended, b_unended},
       {"ERROR: Reconfiguration_manager.scheduler_thread: uncaught exception: "}, true},
      {"end_simulation", 1, false, {a_unended, b_unended}, {}, false, true},
      {"null_what", 1, false, {a_unended, b_unended},
       {"ERROR: a__sink.testbench_in_thread: uncaught exception: an exception without a message (its what() is null)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    Workspace w;
    RunResult r = w.run(OUTCOME_PROGRAM, {OUTCOME_RZ, "S"}, [&] { setenv("OUTCOME_SCENARIO", c.scenario.c_str(), 1); });
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const std::string verdict = c.passed ? "Simulation successful" : "Simulation failed";
    const std::string log = read_file(w.solutions() / "solution_S.log");
    const std::size_t ended = log.rfind("\nSimulation ended at time ");
    ASSERT_NE(ended, std::string::npos) << log;
    EXPECT_EQ(log.substr(log.find('\n', ended + 1)), "\n" + verdict + "\n");
    EXPECT_EQ(read_file(w.work / "result.txt").rfind(c.passed ? "Simulation: Passed\n" : "Simulation: Failed\n", 0), 0u);
    EXPECT_NE(read_file(w.solutions() / "solution_S.csv").find("===== Achieved QoS factor (in %) =====\nOUT/A; "),
              std::string::npos);
    for (const std::string& line : c.out_lines) EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
    // The emergency exit writes its two lines on standard error, nothing else.
    if (c.emergency_exit) {
      EXPECT_EQ(r.err, points_to_log);
      EXPECT_EQ(log.find("Tarvel has requested"), std::string::npos) << log;
    }
    std::vector<std::string> error_lines;
    std::istringstream err(c.emergency_exit ? std::string() : r.err);
    for (std::string line; std::getline(err, line);)
      if (line.rfind("ERROR: ", 0) == 0) error_lines.push_back(line);
    if (c.library_text) {
      ASSERT_EQ(error_lines.size(), 1u) << r.err;
      EXPECT_EQ(error_lines[0].rfind(c.error_lines[0], 0), 0u) << r.err;
    } else {
      EXPECT_EQ(error_lines, c.error_lines) << r.err;
    }
    // Each is in the log too, stamped with the time the run stopped at.
    for (const std::string& line : error_lines)
      EXPECT_LT(log.find("\n" + ending_time(log) + ": " + line + "\n"), ended) << line << "\n" << log;
    // Without the unwinding no body is ever left through its catch.
    if (c.status == 0) EXPECT_EQ(r.err, "");
  }
}

// Reports name applications by their names and ends are booked by name: two
// applications of one name are refused before the run.
TEST(OutcomeDesign, TwoApplicationsOfOneNameAreRefusedBeforeTheRun) {
  Workspace w;
  RunResult r = w.run(OUTCOME_PROGRAM, {OUTCOME_RZ, "S"}, [] { setenv("OUTCOME_SCENARIO", "same_name", 1); });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ERROR: Design is not consistent: application name \"OUT/A\" is given twice! Exiting...\n");
  EXPECT_EQ(fs::file_size(w.solutions() / "solution_S.vcd"), 0u);
  EXPECT_FALSE(fs::exists(w.work / "result.txt"));
  EXPECT_FALSE(fs::exists(w.solutions() / "solution_S.csv"));
}

// The example's source sends its fourth frame at 6 s, after the 4.1 s run
// length, so the run ends at the limit and fails.
TEST(ExampleDesign, RunOnTheShippedConfigurationEndsAtTheLimitAndFails) {
  Workspace w;
  RunResult r = w.run(TARVEL_PROGRAM, {EXAMPLE_RZ, "example"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has_line(r.out, "Minimum simulation time: 468800 us")) << r.out;
  for (const std::string sink : {"QLM__IntermediateOUT", "QLM_followS__Follow_Task_OUT", "QLM_mainS__Main_Task_OUT"}) {
    std::string block =
        "CRITICAL WARNING: End of simulation reached but testbench thread is still waiting for transactions...\n"
        "Testbench name: " +
        sink +
        "Consider revising:\n"
        " - Testbench to wait for less transactions\n"
        " - Module algorithms to send data more often\n";
    EXPECT_NE(r.out.find(block), std::string::npos) << sink;
  }
  EXPECT_TRUE(has_line(r.out, "CRITICAL WARNING: Simulation time reached its limit: 4100 ms")) << r.out;
  for (const std::string app : {"QLM/App0_0", "QLM_followS/App0_10", "QLM_mainS/App0_20"})
    EXPECT_TRUE(has_line(r.out, "CRITICAL WARNING: Application " + app + " has an error status. Possible reasons:"))
        << app;

  std::string log = read_file(w.solutions() / "solution_example.log");
  EXPECT_TRUE(has_line(log, "0 s : BEGIN APP NAME TBOUT2 : QLM/App0_0"));
  for (int i = 0; i < 3; i++)
    EXPECT_NE(log.find(": QLM__StreamIN: TBOUT2 Transaction " + std::to_string(i) + " has been sent\n"),
              std::string::npos)
        << i;
  EXPECT_EQ(log.find("TBOUT2 Transaction 3 has been sent"), std::string::npos);
  EXPECT_TRUE(has_line(log, "Simulation ended at time 4100 ms"));
  EXPECT_TRUE(has_line(log, "Simulation failed"));
  EXPECT_EQ(read_file(w.work / "result.txt").rfind("Simulation: Failed", 0), 0u);
  std::string csv = read_file(w.solutions() / "solution_example.csv");
  EXPECT_TRUE(has_line(csv, "Achieved simulation time: 4100 ms")) << csv.substr(0, 400);
  EXPECT_TRUE(has_line(csv, "Minimum simulation time: 468800 us"));
  EXPECT_TRUE(has_line(csv, "Application offset: 0 s"));
  EXPECT_TRUE(has_line(csv, "Application hyperperiod: 2 s"));
  EXPECT_TRUE(fs::exists(w.solutions() / "solution_example.vcd"));
}

// RZ files a user writes by hand: the reader takes them, the run shows
// what they mean.
namespace {

std::string write_rz(const Workspace& w, const std::string& content) {
  const fs::path path = w.root / "rz.txt";
  std::ofstream(path, std::ios::binary) << content;
  return path.string();
}

}  // namespace

// A carriage return or a blank after a name would stay in it and break the
// VCD or a lookup in the middle of the run: the file is refused at the first
// line holding one, before anything is simulated.
TEST(HandWrittenRzFile, CarriageReturnsOrTrailingBlanksInNamesAreRefusedBeforeTheRun) {
  const std::string small = read_file(SMALL_RZ);
  std::string crlf, trailing_blank;
  std::istringstream lines(small);
  for (std::string l; std::getline(lines, l);) {
    crlf += l + "\r\n";
    trailing_blank += l + (l == "Task small__load.SW" ? " \n" : "\n");
  }
  const struct {
    std::string label, content;
    int line;
    std::string problem;
  } cases[] = {
      {"CRLF line endings", crlf, 4,
       "zone name holds a carriage return (save the file with LF line endings)"},
      {"a blank after a name", trailing_blank, 15, "implementation name holds a blank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    const std::string rz = write_rz(w, c.content);
    RunResult r = w.run(SMALL_PROGRAM, {rz, "S"});
    EXPECT_EQ(r.status, 255) << r.out << r.err;
    EXPECT_EQ(r.err, "ERROR: RZ configuration file " + rz + ", line " + std::to_string(c.line) + ": " + c.problem +
                         "\nERROR: Unable to read RZ configuration file, exiting...\n");
    EXPECT_EQ(w.solution_files(), (std::vector<std::string>{"solution_S.log", "solution_S.vcd"}));
    EXPECT_EQ(fs::file_size(w.solutions() / "solution_S.vcd"), 0u);
    EXPECT_EQ(ending_time(read_file(w.solutions() / "solution_S.log")), "");
    EXPECT_FALSE(fs::exists(w.work / "result.txt"));
  }
}

// Guard: names the reader takes (UTF-8, parts around a '.') give a VCD whose
// every declaration has its six words (a vector's bit range aside) and every
// scope a name.
TEST(HandWrittenRzFile, NamesTheReaderTakesGiveWellFormedDeclarations) {
  std::string rz_text = read_file(SMALL_RZ);
  rz_text.replace(rz_text.find("RZ_branch"), 9, "zon\xC3\xA9.b_1");
  rz_text.insert(rz_text.find("Slice: 1000\n"), "DSP.\xE2\x82\xAC: 5\n");
  Workspace w;
  RunResult r = w.run(SMALL_PROGRAM, {write_rz(w, rz_text), "S"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::istringstream vcd(read_file(w.solutions() / "solution_S.vcd"));
  int declarations = 0;
  bool zone_declared = false;
  for (std::string l; std::getline(vcd, l) && l.rfind("$enddefinitions", 0) != 0;) {
    std::istringstream fields(l);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.empty()) continue;
    if (words[0] == "$var") {
      declarations++;
      if (words.size() == 7 && words[5].front() == '[' && words[5].back() == ']') words.erase(words.begin() + 5);
      ASSERT_EQ(words.size(), 6u) << l;
      EXPECT_EQ(words[5], "$end") << l;
      zone_declared = zone_declared || words[4] == "b_1_occupation_rate";
    } else if (words[0] == "$scope") {
      ASSERT_EQ(words.size(), 4u) << l;
      EXPECT_EQ(words[3], "$end") << l;
    }
  }
  EXPECT_GT(declarations, 0);
  EXPECT_TRUE(zone_declared);
}

// A Task line of a module the design lacks (a zone padded with another
// design's lines) ends the run before it starts; the error names the module.
TEST(HandWrittenRzFile, TaskLineOfAModuleTheDesignLacksIsNamed) {
  std::string rz = read_file(SMALL_RZ);
  const std::string join = "Task small__join.SW\n";
  rz.insert(rz.find(join), "Task small__ghost.SW\nBinaryLoadingTime = 50000\n");
  Workspace w;
  RunResult r = w.run(SMALL_PROGRAM, {write_rz(w, rz), "S"});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  const std::string error = "ERROR: Manager unable to retrieve module ID from module name! Exiting...";
  const std::string named = "ERROR: Module name looked up: \"small__ghost\"";
  EXPECT_NE(r.err.find(error + "\n" + named + "\n"), std::string::npos) << r.err;
  const std::string log = read_file(w.solutions() / "solution_S.log");
  EXPECT_NE(log.find("0 s: " + error + "\n0 s: " + named + "\n"), std::string::npos) << log;
}

namespace {

// A time as the log prints it ("50 us", "1.5 ms"), in picoseconds.
long long picoseconds(const std::string& text) {
  std::istringstream in(text);
  double value = 0;
  std::string unit;
  in >> value >> unit;
  const std::map<std::string, double> scale = {{"ps", 1}, {"ns", 1e3}, {"us", 1e6}, {"ms", 1e9}, {"s", 1e12}};
  EXPECT_EQ(scale.count(unit), 1u) << text;
  return scale.count(unit) == 1 ? std::llround(value * scale.at(unit)) : -1;
}

}  // namespace

// A failed lookup ends the program in the middle of the run, from inside a
// thread, the others blocked where they were. Every build ends it alike: with
// status 3, the log up to the error and the trace up to the stop, the
// leak-checked build included, where what the stopped threads hold is still
// in use and no leak.
TEST(HandWrittenRzFile, ImplementationTheDesignLacksEndsTheRunWithStatus3AndWholeOutputs) {
  std::string rz = read_file(SMALL_RZ);
  const std::string task = "Task small__load.SW";
  rz.replace(rz.find(task), task.size(), "Task small__load.XX");
  Workspace w;
  RunResult r = w.run(SMALL_PROGRAM, {write_rz(w, rz), "S"});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  const std::string error = "small__load: Unable to retrieve implementation by its name... Implementation name: XX. Exiting";
  EXPECT_EQ(r.err, error + "\n");
  // The log's last line is the error, stamped with the time of the stop.
  const std::string log = read_file(w.solutions() / "solution_S.log");
  ASSERT_GE(log.size(), error.size() + 3) << log;
  EXPECT_EQ(log.substr(log.size() - error.size() - 3), ": " + error + "\n") << log;
  const std::size_t last_line = log.rfind('\n', log.size() - 2) + 1;
  const long long stop = picoseconds(log.substr(last_line, log.find(": ", last_line) - last_line));
  EXPECT_GT(stop, 0) << log;
  // The trace ends with a whole line and holds the samples, every 5 us, up to the stop.
  const std::string vcd = read_file(w.solutions() / "solution_S.vcd");
  ASSERT_NE(vcd.find("$enddefinitions"), std::string::npos) << vcd.substr(0, 400);
  EXPECT_EQ(vcd.back(), '\n') << "cut: ..." << vcd.substr(vcd.size() - 80);
  const std::size_t stamp = vcd.rfind("\n#");
  ASSERT_NE(stamp, std::string::npos);
  const long long last_sample = std::stoll(vcd.substr(stamp + 2));
  EXPECT_LT(last_sample, stop);
  EXPECT_GE(last_sample, stop - 5000000);
  EXPECT_FALSE(fs::exists(w.work / "result.txt"));
  EXPECT_FALSE(fs::exists(w.solutions() / "solution_S.csv"));
}

// Zone, core and resource names are traced as well: a name at its limit runs
// and is declared whole, one character more is refused before anything is
// simulated, with its line, instead of ending the run without its reports.
TEST(HandWrittenRzFile, NamesTooLongForTheTraceAreRefusedBeforeTheRun) {
  const std::string small = read_file(SMALL_RZ);
  const auto with = [&small](const std::string& after, const std::string& text) {
    std::string rz = small;
    rz.insert(rz.find(after) + after.size(), text);
    return rz;
  };
  const auto renamed = [&small](const std::string& name, const std::string& text) {
    std::string rz = small;
    rz.replace(rz.find(name), name.size(), text);
    return rz;
  };
  const auto declares = [](const std::string& vcd, const std::string& name) {
    std::istringstream lines(vcd);
    for (std::string l; std::getline(lines, l);) {
      std::istringstream fields(l);
      std::string var, type, width, id, declared;
      if (fields >> var >> type >> width >> id >> declared && var == "$var" && declared == name) return true;
    }
    return false;
  };
  const struct {
    std::string kind;
    int line;
    std::size_t limit;
    std::function<std::string(const std::string&)> rz;  // with the name in place
    std::function<std::string(const std::string&)> signal;
    std::string limit_text;
  } cases[] = {
      {"zone", 4, 1946, [&](const std::string& z) { return renamed("RZ_branch", z); },
       [](const std::string& z) { return z + "_Slice_utilization"; }, "with its resource names "},
      {"processor core", 12, 1948, [&](const std::string& c) { return renamed("Core_0", c); },
       [](const std::string& c) { return c + "_occupation_rate"; }, ""},
      {"resource", 3, 1947, [&](const std::string& r) { return with("Slice: 4000\n", r + ": 5\n"); },
       [](const std::string& r) { return "FPGA_" + r + "_utilization"; }, ""},
      {"resource", 6, 1942, [&](const std::string& r) { return with("Slice: 1000\n", r + ": 5\n"); },
       [](const std::string& r) { return "RZ_branch_" + r + "_utilization"; }, "with this zone's name "},
  };
  for (const auto& c : cases) {
    for (std::size_t length : {c.limit, c.limit + 1}) {
      SCOPED_TRACE(c.kind + " of " + std::to_string(length) + " characters on line " + std::to_string(c.line));
      const std::string name(length, 'n');
      Workspace w;
      const std::string rz = write_rz(w, c.rz(name));
      RunResult r = w.run(SMALL_PROGRAM, {rz, "S"});
      if (length == c.limit) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(w.work / "result.txt").rfind("Simulation: Passed", 0), 0u);
        EXPECT_TRUE(declares(read_file(w.solutions() / "solution_S.vcd"), c.signal(name)));
      } else {
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "ERROR: RZ configuration file " + rz + ", line " + std::to_string(c.line) + ": " + c.kind +
                             " name is " + std::to_string(length) + " bytes long; " + c.limit_text +
                             "the VCD trace takes at most " + std::to_string(c.limit) +
                             "\nERROR: Unable to read RZ configuration file, exiting...\n");
        EXPECT_EQ(fs::file_size(w.solutions() / "solution_S.vcd"), 0u);
        EXPECT_FALSE(fs::exists(w.work / "result.txt"));
      }
    }
  }
}

// Under Smart_Static two blank zones whose first implementation has the
// task's netlist each clear the other's choice: the hardware task of the
// small design never runs and the run lasts until its 200 ms limit.
TEST(HandWrittenRzFile, TwoZonesStartingWithOneNetlistStallUntilTheLimit) {
  Workspace w;
  const std::string twin =
      "RZ RZ_twin\nSlice: 1000\nend\n"
      "Task small__left.HW\nCompressedTime = 100000\nPreloadTime = 10000\nContextSwitchTime = 1000\nend\n";
  RunResult r = w.run(SMALL_PROGRAM, {write_rz(w, read_file(SMALL_RZ) + twin), "S"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(has_line(r.out, "CRITICAL WARNING: Simulation time reached its limit: 200 ms")) << r.out;
  const std::string log = read_file(w.solutions() / "solution_S.log");
  EXPECT_TRUE(has_line(log, "  Task: small__left")) << "the task was explored";
  EXPECT_EQ(log.find("small__left Execution requested"), std::string::npos) << "but never placed";
  EXPECT_NE(log.find("\nSimulation ended at time 200 ms\nSimulation failed\n"), std::string::npos);
  EXPECT_EQ(read_file(w.work / "result.txt").rfind("Simulation: Failed", 0), 0u);
}

namespace {

std::vector<std::string> error_lines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream s(err);
  for (std::string l; std::getline(s, l);)
    if (l.rfind("ERROR: ", 0) == 0) lines.push_back(l);
  return lines;
}

const std::string LOG = "../../solutions/solution_S.log";
const std::string VCD = "../../solutions/solution_S.vcd";
const std::string CSV = "../../solutions/solution_S.csv";
const std::string RESULT = "result.txt";

}  // namespace

// An output that could not be written, in full or at all, is named with its
// cause, and the status tells such a run from a passed or a failed one. The
// files that could be written hold what they always hold.
TEST(OutputFailures, EachUnwritableOutputGivesItsLineAndStatus4) {
  const std::string ENOSPC_TEXT = "No space left on device";
  struct Case {
    std::string label;
    std::vector<std::string> full;         // paths from the working directory, linked to /dev/full
    std::vector<std::string> directories;  // paths made directories
    std::vector<std::string> lines;        // on standard error, in this order
  };
  const std::vector<Case> cases = {
      {"log on a full device", {LOG}, {}, {"ERROR: Unable to write log file: " + LOG + " (" + ENOSPC_TEXT + ")"}},
      {"trace on a full device", {VCD}, {}, {"ERROR: Unable to write trace file: " + VCD + " (" + ENOSPC_TEXT + ")"}},
      {"CSV on a full device",
       {CSV},
       {},
       {"ERROR: Manager unable to generate CSV result file... (" + CSV + ": " + ENOSPC_TEXT + ")"}},
      {"result.txt on a full device",
       {RESULT},
       {},
       {"ERROR: Manager unable to generate simulation result file... (result.txt: " + ENOSPC_TEXT + ")"}},
      {"CSV is a directory",
       {},
       {CSV},
       {"ERROR: Manager unable to generate CSV result file... (" + CSV + ": Is a directory)"}},
      {"result.txt is a directory",
       {},
       {RESULT},
       {"ERROR: Manager unable to generate simulation result file... (result.txt: Is a directory)"}},
      {"all four on a full device",
       {LOG, VCD, CSV, RESULT},
       {},
       {"ERROR: Manager unable to generate simulation result file... (result.txt: " + ENOSPC_TEXT + ")",
        "ERROR: Manager unable to generate CSV result file... (" + CSV + ": " + ENOSPC_TEXT + ")",
        "ERROR: Unable to write log file: " + LOG + " (" + ENOSPC_TEXT + ")",
        "ERROR: Unable to write trace file: " + VCD + " (" + ENOSPC_TEXT + ")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    for (const std::string& path : c.full) fs::create_symlink("/dev/full", w.work / path);
    for (const std::string& path : c.directories) fs::create_directory(w.work / path);
    RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, "S"});
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(error_lines(r.err), c.lines) << r.err;
    auto replaced = [&](const std::string& path) {
      for (const auto* paths : {&c.full, &c.directories})
        if (std::find(paths->begin(), paths->end(), path) != paths->end()) return true;
      return false;
    };
    // The run itself went as it always does.
    if (!replaced(LOG)) EXPECT_TRUE(has_line(read_file(w.work / LOG), "Simulation successful"));
    if (!replaced(RESULT)) EXPECT_EQ(read_file(w.work / RESULT).rfind("Simulation: Passed", 0), 0u);
    if (!replaced(CSV)) EXPECT_TRUE(has_line(read_file(w.work / CSV), "===== Scheduler ====="));
    if (!replaced(VCD)) EXPECT_NE(read_file(w.work / VCD).find("$enddefinitions"), std::string::npos);
  }
}

// A file-size limit fails the writes past it as a full device does, instead
// of ending the program by its signal. The limits are set from the sizes of
// an unlimited run's outputs: one that cuts the trace only, one that cuts all.
TEST(OutputFailures, FileSizeLimitIsAWriteFailureOfEachFileItCuts) {
  Workspace unlimited;
  ASSERT_EQ(unlimited.run(SMALL_PROGRAM, {SMALL_RZ, "S"}).status, 0);
  std::map<std::string, rlim_t> size;
  for (const std::string& path : {LOG, VCD, CSV, RESULT}) size[path] = fs::file_size(unlimited.work / path);
  const rlim_t largest_report = std::max({size[LOG], size[CSV], size[RESULT]});
  const rlim_t smallest = std::min({size[LOG], size[CSV], size[RESULT], size[VCD]});
  ASSERT_LT(largest_report + 1, size[VCD]);

  const std::string EFBIG_TEXT = "File too large";
  const std::string TRACE_LINE = "ERROR: Unable to write trace file: " + VCD + " (" + EFBIG_TEXT + ")";
  struct Case {
    rlim_t bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {largest_report + 1, {TRACE_LINE}},
      {smallest - 1,
       {"ERROR: Manager unable to generate simulation result file... (result.txt: " + EFBIG_TEXT + ")",
        "ERROR: Manager unable to generate CSV result file... (" + CSV + ": " + EFBIG_TEXT + ")",
        "ERROR: Unable to write log file: " + LOG + " (" + EFBIG_TEXT + ")", TRACE_LINE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Workspace w;
    RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, "S"}, [&] {
      const struct rlimit limit = {c.bytes, c.bytes};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    });
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(error_lines(r.err), c.lines) << r.err;
    for (const std::string& path : {LOG, VCD, CSV, RESULT})
      EXPECT_EQ(fs::file_size(w.work / path), std::min(c.bytes, size[path])) << path;
  }
}

// A trace write that fails in the middle of the run is lost for good, though
// the writes after it succeed and the file ends as it should: it has a gap.
// The design's source lowers the file-size limit to the trace's size at 1 ms
// and lifts it at 2 ms; the log, smaller, stays under it.
TEST(OutputFailures, TraceWriteFailingMidRunIsReportedThoughLaterWritesSucceed) {
#if !defined(__GLIBC__) || defined(__UCLIBC__)
  GTEST_SKIP() << "the trace's stream can be found only under glibc";
#endif
  Workspace whole;
  ASSERT_EQ(whole.run(OUTCOME_PROGRAM, {OUTCOME_RZ, "S"}, [] { setenv("OUTCOME_SCENARIO", "plain", 1); }).status, 0);
  Workspace w;
  RunResult r = w.run(OUTCOME_PROGRAM, {OUTCOME_RZ, "S"}, [] { setenv("OUTCOME_SCENARIO", "trace_gap", 1); });
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  EXPECT_EQ(error_lines(r.err),
            std::vector<std::string>{"ERROR: Unable to write trace file: " + VCD + " (a write failed during the run)"})
      << r.err;
  // The run went as the uncut one, and the other outputs are whole.
  EXPECT_EQ(read_file(w.work / LOG), read_file(whole.work / LOG));
  EXPECT_EQ(read_file(w.work / RESULT), read_file(whole.work / RESULT));
  const std::string csv = read_file(w.work / CSV);
  EXPECT_NE(csv.find("===== Achieved QoS factor (in %) =====\nOUT/A; "), std::string::npos) << csv;
  EXPECT_EQ(csv.size(), read_file(whole.work / CSV).size());
  // The samples of 1.5 ms are lost; those of the end were written after them.
  const std::string trace = read_file(w.work / VCD), whole_trace = read_file(whole.work / VCD);
  const std::string sample = "\n#1500000000\n";
  ASSERT_NE(whole_trace.find(sample), std::string::npos);
  EXPECT_EQ(trace.find(sample), std::string::npos);
  const std::size_t end = 4096;
  ASSERT_GT(trace.size(), end);
  EXPECT_EQ(trace.substr(trace.size() - end), whole_trace.substr(whole_trace.size() - end));
}

// The output status wins over the verdict: a failed run whose result file is
// lost does not look like an ordinary failed run.
TEST(OutputFailures, FailedRunWithALostResultFileIsStatus4) {
  Workspace w;
  fs::create_symlink("/dev/full", w.work / RESULT);
  RunResult r = w.run(ERROR_STOP_PROGRAM, {SMALL_RZ, "S"});
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  EXPECT_TRUE(has_line(
      r.err, "ERROR: Manager unable to generate simulation result file... (result.txt: No space left on device)"))
      << r.err;
  EXPECT_TRUE(has_line(read_file(w.solutions() / "solution_S.log"), "Simulation failed"));
}

// A trace file that cannot be created stops the program before the run, as a
// log file that cannot be opened does: nothing simulated, no report written.
TEST(OutputFailures, TraceFileThatCannotBeCreatedEndsBeforeTheRun) {
  struct Case {
    std::string label;
    std::function<void(const Workspace&)> prepare;
    std::string reason;
    std::function<void()> in_child = {};
  };
  const std::vector<Case> cases = {
      {"a directory", [](const Workspace& w) { fs::create_directory(w.work / VCD); }, "Is a directory"},
      {"a link into a missing folder",
       [](const Workspace& w) { fs::create_symlink(w.root / "missing" / "trace.vcd", w.work / VCD); },
       "No such file or directory"},
      // Checked without opening it, which would end its reader's input.
      {"a named pipe the user may not write to",
       [](const Workspace& w) {
         for (const fs::path& d : {w.root, w.root / "a", w.work}) fs::permissions(d, fs::perms(0755));
         fs::permissions(w.solutions(), fs::perms(0777));
         ASSERT_EQ(mkfifo((w.work / VCD).c_str(), 0444), 0);
       },
       "Permission denied",
       [] {
         if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    c.prepare(w);
    RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, "S"}, c.in_child);
    EXPECT_EQ(r.status, 255) << r.out << r.err;
    const std::string line = "ERROR: Unable to create trace file: " + VCD + " (" + c.reason + "), exiting...";
    EXPECT_EQ(error_lines(r.err), std::vector<std::string>{line});
    EXPECT_EQ(r.out.find("Minimum simulation time"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("E701"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(w.work / LOG), "");  // neither the configuration nor the end of a run
    EXPECT_FALSE(fs::exists(w.work / RESULT));
    EXPECT_FALSE(fs::exists(w.work / CSV));
  }
}

namespace {

// What a finished run of the same name left: a verdict and a CSV that the
// next run must not leave standing beside its own log.
const std::string EARLIER_RESULT = "Simulation: Passed\nfrom an earlier run\n";
const std::string EARLIER_CSV = "from an earlier run\n";

// Whether the child has ended, leaving it to be waited for.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

void leave_earlier_outputs(const Workspace& w) {
  std::ofstream(w.work / LOG) << "earlier log\n";
  std::ofstream(w.work / VCD) << "earlier trace\n";
  std::ofstream(w.work / CSV) << EARLIER_CSV;
  std::ofstream(w.work / RESULT) << EARLIER_RESULT;
}

}  // namespace

// A run that stops before its reports leaves this run's reports or none:
// never an earlier verdict beside its own log.
TEST(EarlierReports, RunEndingBeforeItsReportsLeavesNoneOfTheEarlierOnes) {
  struct Case {
    std::string label;
    std::string rz;
    int status;
  };
  const std::vector<Case> cases = {
      {"configuration file missing", "no_such_file.txt", 255},
      {"a task fitting no zone", SMALL_UNFIT_RZ, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    leave_earlier_outputs(w);
    RunResult r = w.run(SMALL_PROGRAM, {c.rz, "S"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_FALSE(fs::exists(w.work / RESULT));
    EXPECT_FALSE(fs::exists(w.work / CSV));
    EXPECT_EQ(read_file(w.work / LOG).find("earlier"), std::string::npos);
  }

  // A report the user links elsewhere keeps its link; what it holds goes.
  Workspace w;
  fs::create_directories(w.root / "kept");
  std::ofstream(w.root / "kept" / "result.txt") << EARLIER_RESULT;
  fs::create_symlink(w.root / "kept" / "result.txt", w.work / RESULT);
  RunResult r = w.run(SMALL_PROGRAM, {"no_such_file.txt", "S"});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(fs::is_symlink(w.work / RESULT));
  EXPECT_EQ(read_file(w.root / "kept" / "result.txt"), "");
}

// The example runs for seconds: a signal sent once its log has begun stops it
// in the middle of the simulation.
TEST(EarlierReports, InterruptedRunLeavesNoneOfTheEarlierOnes) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    Workspace w;
    leave_earlier_outputs(w);
    // Emptied when the run opens it, then written as the run goes.
    std::ofstream(w.work / LOG).flush();
    const pid_t pid = w.start(TARVEL_PROGRAM, {EXAMPLE_RZ, "S"});
    while (fs::file_size(w.work / LOG) == 0 && !has_ended(pid)) usleep(10000);
    kill(pid, signal);
    RunResult r = w.wait(pid);
    EXPECT_EQ(r.status, 128 + signal) << "the run was not interrupted";
    EXPECT_FALSE(fs::exists(w.work / RESULT));
    EXPECT_FALSE(fs::exists(w.work / CSV));
  }
}

// A report that an earlier run left and that cannot be removed would stand
// as this run's: the run is refused. The working directory is made read-only
// for a user that is not its owner.
TEST(EarlierReports, ReportThatCannotBeRemovedStopsTheRun) {
  Workspace w;
  leave_earlier_outputs(w);
  for (const fs::path& d : {w.root, w.root / "a"}) fs::permissions(d, fs::perms(0755));
  fs::permissions(w.work, fs::perms(0555));
  fs::permissions(w.solutions(), fs::perms(0777));
  for (const std::string& path : {LOG, VCD, CSV}) fs::permissions(w.work / path, fs::perms(0666));
  RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, "S"}, [] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
  });
  fs::permissions(w.work, fs::perms::owner_all);
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_EQ(error_lines(r.err), std::vector<std::string>{
                                    "ERROR: Unable to remove earlier report: result.txt (Permission denied), exiting..."});
  EXPECT_EQ(read_file(w.work / RESULT), EARLIER_RESULT);
  EXPECT_TRUE(read_file(w.work / VCD) == "earlier trace\n");  // nothing was simulated
}

// While a run writes a log, a second run of the same name is refused before
// it touches any of the first run's files. The first run is stood in for by
// a lock on its log.
TEST(RunExclusion, SecondRunOfTheSameNameIsRefusedWhileTheFirstHoldsTheLog) {
  Workspace w;
  leave_earlier_outputs(w);
  const int held = open((w.work / LOG).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, "S"});
  EXPECT_EQ(r.status, 255) << r.out << r.err;
  EXPECT_EQ(error_lines(r.err),
            std::vector<std::string>{"ERROR: Log file " + LOG + " is in use by another run, exiting..."});
  EXPECT_EQ(read_file(w.work / LOG), "earlier log\n");
  EXPECT_TRUE(read_file(w.work / VCD) == "earlier trace\n");  // (a trace is too long to print)
  EXPECT_EQ(read_file(w.work / CSV), EARLIER_CSV);
  EXPECT_EQ(read_file(w.work / RESULT), EARLIER_RESULT);

  // Another name is another log.
  r = w.run(SMALL_PROGRAM, {SMALL_RZ, "T"});
  EXPECT_EQ(r.status, 0) << r.err;

  // Once the first run is over, the name is free again and no lock file remains.
  close(held);
  r = w.run(SMALL_PROGRAM, {SMALL_RZ, "S"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(w.solution_files(), (std::vector<std::string>{"solution_S.csv", "solution_S.log", "solution_S.vcd",
                                                          "solution_T.csv", "solution_T.log", "solution_T.vcd"}));
}

namespace {

// The VCD less its $date line, the CSV less its first line (the date): what
// two runs of one design share.
std::string without_date(const std::string& vcd) {
  const std::size_t date = vcd.find("$date\n");
  if (date == std::string::npos) return vcd;
  const std::size_t line = date + 6;
  return vcd.substr(0, line) + vcd.substr(vcd.find('\n', line) + 1);
}

std::string csv_body(const std::string& csv) { return csv.substr(csv.find('\n') + 1); }

// Waits for the run, killing it after two minutes: a run that waits for ever
// then fails its test (status 137) instead of holding up the suite.
RunResult wait_bounded(const Workspace& w, pid_t pid) {
  for (int tenths = 0; tenths < 1200 && !has_ended(pid); ++tenths) usleep(100000);
  if (!has_ended(pid)) kill(pid, SIGKILL);
  return w.wait(pid);
}

// A process reading a named pipe, stood in for by a thread of the test.
class PipeReader {
 public:
  // Reads the pipe from the first writer to the last one's close.
  explicit PipeReader(fs::path path) : path_(std::move(path)), bytes_(std::string::npos) {
    thread_ = std::thread([this] {
      const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) read_up_to(fd, std::string::npos);
    });
  }
  // Reads the first `bytes` bytes, then closes the pipe: a reader that quits.
  // The pipe is opened now and holds one page, so that a writer with more to
  // write than that cannot be done before the reader quits.
  PipeReader(fs::path path, std::size_t bytes) : path_(std::move(path)), bytes_(bytes) {
    const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC);  // on Linux, without waiting for a writer
    if (fd < 0 || fcntl(fd, F_SETPIPE_SZ, 4096) < 0) ADD_FAILURE() << "pipe " << path_ << " not set up";
    thread_ = std::thread([this, fd, bytes] {
      if (fd >= 0) read_up_to(fd, bytes);
    });
  }
  ~PipeReader() { take(); }

  // Whether the reader has reached the end of its input within the time given.
  bool ends_within(int tenths_of_second) const {
    for (int k = 0; k < tenths_of_second && !ended_; ++k) usleep(100000);
    return ended_;
  }

  // What was read, once the writers are gone. A reader still waiting (for a
  // writer that never came, or for bytes never written) is let go first.
  std::string take() {
    if (thread_.joinable()) {
      const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        if (bytes_ != std::string::npos && write(fd, std::string(bytes_, '-').data(), bytes_) < 0) {
          // A full pipe: its reader is not waiting for bytes.
        }
        close(fd);
      }
      thread_.join();
    }
    return read_;
  }

 private:
  void read_up_to(int fd, std::size_t bytes) {
    char chunk[4096];
    while (read_.size() < bytes) {
      const ssize_t got = read(fd, chunk, std::min(sizeof chunk, bytes - read_.size()));
      if (got <= 0) break;
      read_.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    ended_ = true;
  }

  fs::path path_;
  std::atomic<bool> ended_{false};
  std::size_t bytes_;
  std::string read_;
  std::thread thread_;
};

// The outputs of a run of the small design with regular files, to compare with.
struct PlainOutputs {
  PlainOutputs() {
    const RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, "S"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& path : {LOG, VCD, CSV, RESULT}) file[path] = read_file(w.work / path);
  }
  Workspace w;
  std::map<std::string, std::string> file;
};

}  // namespace

// A named pipe at an output's path gets what the file would hold, whether its
// reader came before the run opened it or after, and the run ends as its own.
TEST(OutputPipes, NamedPipeAtAnOutputsPathReceivesWhatTheFileWouldHold) {
  const PlainOutputs plain;
  const std::vector<std::vector<std::string>> cases = {{VCD}, {LOG, VCD, CSV, RESULT}};
  for (const auto& pipes : cases) {
    SCOPED_TRACE(std::to_string(pipes.size()) + " pipe(s)");
    Workspace w;
    for (const std::string& path : pipes) ASSERT_EQ(mkfifo((w.work / path).c_str(), 0644), 0);
    const pid_t pid = w.start(SMALL_PROGRAM, {SMALL_RZ, "S"});
    std::map<std::string, std::unique_ptr<PipeReader>> readers;
    for (const std::string& path : pipes) readers[path] = std::make_unique<PipeReader>(w.work / path);
    const RunResult r = wait_bounded(w, pid);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(error_lines(r.err), std::vector<std::string>{}) << r.err;
    for (const std::string& path : {LOG, VCD, CSV, RESULT}) {
      SCOPED_TRACE(path);
      const std::string got = readers.count(path) ? readers[path]->take() : read_file(w.work / path);
      if (path == VCD)
        EXPECT_TRUE(without_date(got) == without_date(plain.file.at(path))) << got.size() << " bytes";
      else if (path == CSV)
        EXPECT_EQ(csv_body(got), csv_body(plain.file.at(path)));
      else
        EXPECT_EQ(got, plain.file.at(path));
    }
  }
}

// A reader that quits early cuts its own file, as a full device would: the
// run goes on, the other outputs are whole, status 4 and the file's line.
TEST(OutputPipes, ReaderThatQuitsEarlyCutsItsFileOnly) {
  const PlainOutputs plain;
  const std::size_t taken = 100;
  struct Case {
    std::string path;
    std::string line;
  };
  const std::vector<Case> cases = {
      {LOG, "ERROR: Unable to write log file: " + LOG + " (Broken pipe)"},
      {VCD, "ERROR: Unable to write trace file: " + VCD + " (Broken pipe)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // More than the reader takes and the pipe holds: the writer outlives the reader.
    ASSERT_GT(plain.file.at(c.path).size(), taken + 4096);
    Workspace w;
    ASSERT_EQ(mkfifo((w.work / c.path).c_str(), 0644), 0);
    PipeReader reader(w.work / c.path, taken);
    const RunResult r = wait_bounded(w, w.start(SMALL_PROGRAM, {SMALL_RZ, "S"}));
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(error_lines(r.err), std::vector<std::string>{c.line}) << r.err;
    EXPECT_EQ(without_date(reader.take()), without_date(plain.file.at(c.path).substr(0, taken)));
    if (c.path != LOG) EXPECT_EQ(read_file(w.work / LOG), plain.file.at(LOG));
    if (c.path != VCD) EXPECT_TRUE(without_date(read_file(w.work / VCD)) == without_date(plain.file.at(VCD)));
    EXPECT_EQ(csv_body(read_file(w.work / CSV)), csv_body(plain.file.at(CSV)));
    EXPECT_EQ(read_file(w.work / RESULT), plain.file.at(RESULT));
  }
}

// Standard output and error are no reports: a reader of them that quits (here
// before the first line, the kernel's banner on standard error included)
// leaves the run, its reports and its status as they are.
TEST(OutputPipes, StandardStreamsWhoseReaderQuitLoseNoReport) {
  const PlainOutputs plain;
  struct Case {
    std::string label;
    std::vector<int> streams;
    bool banner;
  };
  const std::vector<Case> cases = {
      {"standard output", {1}, false},
      {"standard output and error, with the kernel's banner", {1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    const RunResult r = wait_bounded(w, w.start(SMALL_PROGRAM, {SMALL_RZ, "S"}, [&] {
      int ends[2];
      if (pipe(ends) != 0) _exit(126);
      close(ends[0]);
      for (const int stream : c.streams) dup2(ends[1], stream);
      close(ends[1]);
      if (c.banner) unsetenv("SYSTEMC_DISABLE_COPYRIGHT_MESSAGE");
    }));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(w.work / LOG), plain.file.at(LOG));
    EXPECT_TRUE(without_date(read_file(w.work / VCD)) == without_date(plain.file.at(VCD)));
    EXPECT_EQ(csv_body(read_file(w.work / CSV)), csv_body(plain.file.at(CSV)));
    EXPECT_EQ(read_file(w.work / RESULT), plain.file.at(RESULT));
  }
}

// The kernel writes the trace's final time stamp as it closes the file. A
// file-size limit that cuts it cuts the trace; one the whole trace reaches
// exactly cuts nothing.
TEST(OutputFailures, FileSizeLimitCuttingTheTracesClosingWriteIsAWriteFailure) {
#if !defined(__GLIBC__) || defined(__UCLIBC__)
  GTEST_SKIP() << "the trace's stream can be found only under glibc";
#endif
  const PlainOutputs plain;
  const std::string& trace = plain.file.at(VCD);
  const std::size_t last_line = trace.rfind('\n', trace.size() - 2) + 1;
  ASSERT_EQ(trace[last_line], '#');
  ASSERT_GT(trace.size() - last_line, 3u) << "the closing time stamp is shorter than the cut";
  for (const std::string& path : {LOG, CSV, RESULT}) ASSERT_LT(plain.file.at(path).size(), trace.size() - 3);

  struct Case {
    rlim_t bytes;
    int status;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {trace.size() - 3, 4, {"ERROR: Unable to write trace file: " + VCD + " (File too large)"}},
      {trace.size(), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Workspace w;
    const RunResult r = w.run(SMALL_PROGRAM, {SMALL_RZ, "S"}, [&] {
      const struct rlimit limit = {c.bytes, c.bytes};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    });
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(error_lines(r.err), c.lines) << r.err;
    const std::string cut = read_file(w.work / VCD);
    EXPECT_EQ(cut.size(), c.bytes);
    EXPECT_TRUE(without_date(cut) == without_date(trace.substr(0, cut.size()))) << "not the start of the trace";
  }
}

// Guard: a run refused because another run holds its log leaves that run's
// pipes alone: a reader waiting on one still waits for the other run.
TEST(OutputPipes, RunRefusedForALogInUseLeavesTheOtherRunsPipesAlone) {
  Workspace w;
  std::ofstream(w.work / LOG) << "";
  const int held = open((w.work / LOG).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  std::map<std::string, std::unique_ptr<PipeReader>> readers;
  for (const std::string& path : {VCD, CSV, RESULT}) {
    ASSERT_EQ(mkfifo((w.work / path).c_str(), 0644), 0);
    readers[path] = std::make_unique<PipeReader>(w.work / path);
  }
  const RunResult r = wait_bounded(w, w.start(SMALL_PROGRAM, {SMALL_RZ, "S"}));
  EXPECT_EQ(r.status, 255) << r.out << r.err;
  for (const auto& [path, reader] : readers) EXPECT_FALSE(reader->ends_within(5)) << path;
  close(held);
}

namespace {

// Runs the outcome design's scenario with the leak checker on or off (it is
// on by default in a leak-checked build); elsewhere the option is ignored.
RunResult run_outcome(Workspace& w, const std::string& scenario, bool detect_leaks) {
  return w.run(OUTCOME_PROGRAM, {OUTCOME_RZ, "S"}, [&] {
    setenv("OUTCOME_SCENARIO", scenario.c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS",
           (std::string(asan != nullptr ? asan : "") + ":detect_leaks=" + (detect_leaks ? "1" : "0")).c_str(), 1);
  });
}

const std::string LEAK_REPORT = "ERROR: LeakSanitizer: detected memory leaks";

}  // namespace

// An exit for an error keeps the stacks in use, not the heap. Memory that
// nothing points to any more is still reported by the leak-checked build,
// which then ends the program with its own status; the outputs are written
// out before the check, as an exit without it writes them.
TEST(OutcomeDesign, LeakBeforeAnExitForAnErrorIsStillReported) {
  Workspace unchecked;
  const RunResult plain = run_outcome(unchecked, "leak_and_exit", false);
  EXPECT_EQ(plain.status, 3) << plain.err;
  Workspace w;
  w.sanitizer_report_expected = Simulation_controller::UNWINDS_AT_END;
  const RunResult r = run_outcome(w, "leak_and_exit", true);
  EXPECT_TRUE(has_line(r.err, "ERROR: a__sink gave up")) << r.err;
  if (Simulation_controller::UNWINDS_AT_END) {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(LEAK_REPORT), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("leak_blocks"), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.status, 3) << r.err;
  }
  EXPECT_EQ(read_file(w.solutions() / "solution_S.log"), read_file(unchecked.solutions() / "solution_S.log"));
  const std::string trace = read_file(w.solutions() / "solution_S.vcd");
  const std::string whole = read_file(unchecked.solutions() / "solution_S.vcd");
  EXPECT_EQ(without_date(trace).size(), without_date(whole).size());
  EXPECT_TRUE(without_date(trace) == without_date(whole)) << "the trace differs from an unchecked exit's";
}

// An abort (a fatal report) ends the program before the leak check: a leak
// is not reported, and the status is the abort's.
TEST(OutcomeDesign, LeakBeforeAnAbortIsNotReported) {
  Workspace w;
  const RunResult r = run_outcome(w, "leak_and_abort", true);
  EXPECT_EQ(r.status, 134) << r.err;
  EXPECT_NE(r.out.find("Fatal: outcome: the sink gave up"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find(LEAK_REPORT), std::string::npos) << r.err;
}

// A leak in a design's own code on a run that ends normally is reported by the
// leak-checked build wherever it is made: in a body before or after another
// thread has ended, in the scheduling function, in sc_main before the run or
// once it is over. The report names the allocating function and the status is 1; without
// a leak, 0 and no report. Elsewhere the leaks change nothing.
TEST(OutcomeDesign, LeakOnARunThatEndsNormallyIsReported) {
  const std::vector<std::string> scenarios = {"plain",          "leak_in_sink",    "leak_in_source", "leak_in_task",
                                              "leak_in_policy", "leak_before_run", "leak_after_run"};
  for (const std::string& scenario : scenarios) {
    SCOPED_TRACE(scenario);
    const bool leaks = scenario != "plain" && Simulation_controller::UNWINDS_AT_END;
    Workspace w;
    w.sanitizer_report_expected = leaks;
    const RunResult r = run_outcome(w, scenario, true);
    EXPECT_EQ(r.status, leaks ? 1 : 0) << r.err;
    EXPECT_TRUE(has_line(read_file(w.solutions() / "solution_S.log"), "Simulation successful"));
    if (leaks) {
      EXPECT_NE(r.err.find(LEAK_REPORT), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("SUMMARY: AddressSanitizer: 9900 byte(s) leaked in 99 allocation(s)."), std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find(" in leak_blocks "), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find(LEAK_REPORT), std::string::npos) << r.err;
    }
  }
}

// A standard descriptor closed when the program starts (by a job runner, say)
// is no free descriptor for an output: whichever are closed, the outputs are
// a plain run's, and so is the status, also where an ERROR line is written.
TEST(OutputFailures, ClosedStandardDescriptorsLeaveTheOutputsAsTheyAre) {
  struct Case {
    std::string label;
    std::string program;
    std::vector<std::string> args;
    std::string scenario;              // of the outcome design
    std::vector<int> closed;           // descriptors closed at start
    std::vector<std::string> outputs;  // compared with the plain run's
  };
  const std::vector<Case> cases = {
      {"standard error closed, the CSV on a full device", SMALL_PROGRAM, {SMALL_RZ, "S"}, "", {2}, {LOG, VCD, RESULT}},
      {"all three closed, the CSV on a full device", SMALL_PROGRAM, {SMALL_RZ, "S"}, "", {0, 1, 2}, {LOG, VCD, RESULT}},
      {"all three closed, the trace losing a stretch mid-run", OUTCOME_PROGRAM, {OUTCOME_RZ, "S"}, "trace_gap",
       {0, 1, 2}, {LOG, VCD, CSV, RESULT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::map<std::string, std::string> files[2];
    int status[2] = {-1, -1};
    for (const bool closed : {false, true}) {
      Workspace w;
      if (c.scenario.empty()) fs::create_symlink("/dev/full", w.work / CSV);
      const RunResult r = w.run(c.program, c.args, [&] {
        if (!c.scenario.empty()) setenv("OUTCOME_SCENARIO", c.scenario.c_str(), 1);
        if (closed)
          for (const int fd : c.closed) close(fd);
      });
      status[closed] = r.status;
      for (const std::string& path : c.outputs) files[closed][path] = read_file(w.work / path);
    }
    EXPECT_EQ(status[0], 4);
    EXPECT_EQ(status[1], status[0]);
    for (const std::string& path : c.outputs) {
      SCOPED_TRACE(path);
      if (path == VCD)
        EXPECT_TRUE(without_date(files[1][path]) == without_date(files[0][path]));
      else if (path == CSV)
        EXPECT_EQ(csv_body(files[1][path]), csv_body(files[0][path]));
      else
        EXPECT_EQ(files[1][path], files[0][path]);
    }
  }
}

// A trace linked to standard error is checked through its own stream, not
// through the standard one on the same pipe: when the pipe's reader quits
// before the trace is whole, the run says so with status 4 (its ERROR line
// goes where the trace went).
TEST(OutputPipes, TraceLinkedToStandardErrorWhoseReaderQuitsIsCut) {
  const PlainOutputs plain;
  const std::size_t taken = 100000;
  // More than the reader takes and the pipe holds: the writer outlives the reader.
  ASSERT_GT(plain.file.at(VCD).size(), taken + 4096);
  Workspace w;
  fs::create_symlink("/dev/stderr", w.work / VCD);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_GE(fcntl(ends[0], F_SETPIPE_SZ, 4096), 0);
  const pid_t pid = w.start(SMALL_PROGRAM, {SMALL_RZ, "S"}, [&] { dup2(ends[1], 2); });
  close(ends[1]);
  std::string got;
  char chunk[4096];
  while (got.size() < taken) {
    const ssize_t n = read(ends[0], chunk, std::min(sizeof chunk, taken - got.size()));
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  const RunResult r = wait_bounded(w, pid);
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_EQ(without_date(got), without_date(plain.file.at(VCD).substr(0, taken)));
  EXPECT_EQ(read_file(w.work / LOG), plain.file.at(LOG));
  EXPECT_EQ(read_file(w.work / RESULT), plain.file.at(RESULT));
}

// A reader waiting on a named pipe at the path of an output that the run ends
// without opening (a refused RZ file, a task no zone hosts, a failed lookup,
// a run stopped at 0 s before the kernel opened its trace) reads an end of
// input as soon as the run ends, as a file would be left empty or absent.
// With no reader, nothing waits.
TEST(OutputPipes, ReaderOfAPipeTheRunNeverOpensGetsItsEndWithTheRun) {
  Workspace rz_files;
  std::string crlf, ghost = read_file(SMALL_RZ);
  std::istringstream lines(read_file(SMALL_RZ));
  for (std::string l; std::getline(lines, l);) crlf += l + "\r\n";
  const std::string join = "Task small__join.SW\n";
  ghost.insert(ghost.find(join), "Task small__ghost.SW\nBinaryLoadingTime = 50000\n");
  std::ofstream(rz_files.root / "crlf.txt", std::ios::binary) << crlf;
  std::ofstream(rz_files.root / "ghost.txt", std::ios::binary) << ghost;
  struct Case {
    std::string label;
    std::string program, rz, scenario;
    int status;
    std::vector<std::string> unopened;  // of VCD, CSV and RESULT
    bool readers;
  };
  const std::vector<Case> cases = {
      {"RZ file with CRLF endings", SMALL_PROGRAM, (rz_files.root / "crlf.txt").string(), "", 255, {VCD, CSV, RESULT},
       true},
      {"a task no zone hosts", SMALL_PROGRAM, SMALL_UNFIT_RZ, "", 2, {VCD, CSV, RESULT}, true},
      {"a failed lookup", SMALL_PROGRAM, (rz_files.root / "ghost.txt").string(), "", 3, {CSV, RESULT}, true},
      {"a run stopped at 0 s", OUTCOME_PROGRAM, OUTCOME_RZ, "mapping_past_queue", 1, {VCD}, true},
      {"RZ file with CRLF endings, no reader", SMALL_PROGRAM, (rz_files.root / "crlf.txt").string(), "", 255, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    std::map<std::string, std::unique_ptr<PipeReader>> readers;
    for (const std::string& path : {VCD, CSV, RESULT}) {
      ASSERT_EQ(mkfifo((w.work / path).c_str(), 0644), 0);
      if (c.readers) readers[path] = std::make_unique<PipeReader>(w.work / path);
    }
    const RunResult r = wait_bounded(w, w.start(c.program, {c.rz, "S"}, [&] {
      if (!c.scenario.empty()) setenv("OUTCOME_SCENARIO", c.scenario.c_str(), 1);
    }));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const auto& [path, reader] : readers) {
      SCOPED_TRACE(path);
      EXPECT_TRUE(reader->ends_within(20)) << "the reader still waits 2 s after the run's end";
      const bool unopened = std::find(c.unopened.begin(), c.unopened.end(), path) != c.unopened.end();
      if (unopened) EXPECT_EQ(reader->take(), "");
    }
  }
}
