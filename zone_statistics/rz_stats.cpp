/*
 * Stores the state percentages and per-task percentages of one zone or processor core as given,
 * and returns or prints them without computing anything.
 */
#include "rz_stats.h"

#include <iostream>
#include <stdexcept>
#include <utility>

RZStats::RZStats(std::string name, bool isRZ, const std::array<double, 5>& stateTime,
                 std::map<std::string, double> taskExecutionTimes)
    : taskExecutionTimes(std::move(taskExecutionTimes)), isRZ(isRZ), name(std::move(name)) {
  // The five shares are copied in RZState order, which getRZStateTime and printRZStats use to
  // index them.
  for (int i = 0; i < 5; ++i) this->stateTime[i] = stateTime[i];
}

double RZStats::getRZStateTime(RZState state) {
  const int index = static_cast<int>(state);
  // An out-of-range value is rejected before it can index the five-entry array.
  if (index < Blank || index > Running)
    throw std::out_of_range("zone state " + std::to_string(index) + " does not exist");
  return stateTime[index];
}

// Returns by value, so callers cannot change the stored map.
std::map<std::string, double> RZStats::getTaskExecutionTimesMap() { return taskExecutionTimes; }

void RZStats::printRZStats() {
  std::cout << (isRZ ? "RZ " : "Processor ") << name << " has the following results:" << std::endl;
  std::cout << "Time blank:\t\t" << stateTime[Blank] << " %" << std::endl;
  std::cout << "Time reconfiguring:\t" << stateTime[Reconfiguring] << " %" << std::endl;
  std::cout << "Time mapped:\t\t" << stateTime[Mapped] << " %" << std::endl;
  std::cout << "Time active:\t\t" << stateTime[Active] << " %" << std::endl;
  std::cout << "Time running:\t\t" << stateTime[Running] << " %" << std::endl;
  // Tasks print in the map's key order, indented under the five state lines.
  for (const auto& task : taskExecutionTimes)
    std::cout << "\tTask " << task.first << ": " << task.second << " %" << std::endl;
  std::cout << std::endl;
}
