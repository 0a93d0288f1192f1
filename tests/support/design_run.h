#ifndef TARVEL_DESIGN_RUN_H
#define TARVEL_DESIGN_RUN_H

// Runs a design in this process from its command line, as its program would,
// in a scratch directory laid out as the top expects: the working directory
// <root>/run/dir with ../../solutions beside it. The kernel elaborates once
// per process, so a test runs one design at most (ctest gives each test a
// process of its own).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "simulation_top.h"

inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A time as the log and the CSV print it ("71 us", "1.5 ms", "0 s"), in picoseconds.
inline long long picoseconds(const std::string& text) {
  std::istringstream in(text);
  double value = 0;
  std::string unit;
  in >> value >> unit;
  static const std::map<std::string, double> scale = {{"fs", 1e-3}, {"ps", 1},   {"ns", 1e3},
                                                      {"us", 1e6},  {"ms", 1e9}, {"s", 1e12}};
  const auto factor = scale.find(unit);
  EXPECT_NE(factor, scale.end()) << text;
  if (factor == scale.end()) return -1;
  return std::llround(value * factor->second);
}

// True the first time only: a later simulation in the same process is skipped.
inline bool first_simulation_in_process() {
  static bool kernel_used = false;
  const bool first = !kernel_used;
  kernel_used = true;
  return first;
}

#define SKIP_UNLESS_FIRST_SIMULATION()  \
  if (!first_simulation_in_process()) \
  GTEST_SKIP() << "one simulation per process: run each policy on its own (ctest does)"

struct DesignRun {
  int status = -1;
  std::string root;  // the scratch directory; remove() deletes it
  std::string work;  // the working directory, where result.txt is
  std::string stem;  // <root>/solutions/solution_<name>: add .log, .csv, .vcd

  std::string log() const { return read_file(stem + ".log"); }
  std::string csv() const { return read_file(stem + ".csv"); }
  std::string result() const { return read_file(work + "/result.txt"); }
  void remove() const { std::system(("rm -rf " + root).c_str()); }
};

// `tag` names the scratch directory, `name` is the simulation name.
inline DesignRun run_design_in_scratch(const std::string& tag, const std::string& name,
                                       const DesignDescription& design, const std::string& rz_text) {
  DesignRun run;
  run.root = ::testing::TempDir() + "tarvel_" + tag + "_" + name + "_" + std::to_string(::getpid());
  run.work = run.root + "/run/dir";
  run.stem = run.root + "/solutions/solution_" + name;
  if (std::system(("mkdir -p " + run.work + " " + run.root + "/solutions").c_str()) != 0) {
    ADD_FAILURE() << "cannot create " << run.root;
    return run;
  }
  const std::string rz_path = run.root + "/design-rz.txt";
  std::ofstream(rz_path) << rz_text;
  char previous[4096];
  if (::getcwd(previous, sizeof previous) == nullptr || ::chdir(run.work.c_str()) != 0) {
    ADD_FAILURE() << "cannot enter " << run.work;
    return run;
  }
  std::string program = "tarvel", rz = rz_path, simulation = name;
  char* argv[] = {&program[0], &rz[0], &simulation[0], nullptr};
  run.status = run_simulation_top(3, argv, design);
  if (::chdir(previous) != 0) ADD_FAILURE() << "cannot return to " << previous;
  return run;
}

#endif
