// A program as a user writes one with the README's line for the XML reader and
// the zone report: it reads a task's resource needs and prints a zone report
// that it fills itself. Built as a design program (sc_main) and, with
// OWN_MAIN, as a tool with a main of its own.

#ifdef README_LIBRARY_LINE_MISSING
#error "README.md has no line `tarvel_design_program(my_design SOURCES ... LIBS ...)`"
#endif

#include <iostream>

#ifndef OWN_MAIN
#include <systemc>  // declares sc_main as the kernel calls it
#endif

#include "rz_stats.h"
#include "xml_task_description.h"

#ifdef OWN_MAIN
int main(int argc, char* argv[]) {
#else
int sc_main(int argc, char* argv[]) {
#endif
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " task.xml" << std::endl;
    return 2;
  }
  XMLTaskDescription task(argv[1], "filter", 10.0);
  if (task.readResourceFile() != 0) return 1;
  std::cout << "Task " << task.getName() << " on " << task.getDeviceID() << " needs:" << std::endl;
  for (const auto& need : task.getStaticResources())
    std::cout << "\t" << need.second << " " << task.getDevicePtr()->getCellName(need.first)
              << " cell(s)" << std::endl;
  task.info();

  RZStats zone("RZ_filter", true, {20.0, 10.0, 15.0, 5.0, 50.0}, {{task.getName(), 50.0}});
  zone.printRZStats();
  return 0;
}
