// Time shares of one reconfigurable zone or processor core after a run.
#ifndef TARVEL_ZONE_STATISTICS_RZ_STATS_H
#define TARVEL_ZONE_STATISTICS_RZ_STATS_H

#include <array>
#include <map>
#include <string>

#include "states.h"

class RZStats {
 public:
  // Shares are ready percentages, indexed by RZState for the states.
  RZStats(std::string name, bool isRZ, const std::array<double, 5>& stateTime,
          std::map<std::string, double> taskExecutionTimes);

  // Throws std::out_of_range for a value that is none of the five states.
  double getRZStateTime(RZState state);
  std::map<std::string, double> getTaskExecutionTimesMap();
  void printRZStats();

 private:
  double stateTime[5];
  std::map<std::string, double> taskExecutionTimes;
  bool isRZ;
  std::string name;
};

#endif
