#ifndef APPLICATION_H
#define APPLICATION_H

#include <string>
#include <utility>
#include <vector>

#include <systemc>

class Manager_interface;

// What a scheduling policy may ask of an application.
class Application_interface {
 public:
  virtual std::string getName() = 0;
  virtual bool containsTask(int id) = 0;
  virtual int getFirstTaskID() = 0;
  virtual int getTaskNumber() = 0;

 protected:
  ~Application_interface() = default;
};

unsigned long long computeGCD(unsigned long long a, unsigned long long b);
// 0 when the GCD is 0 (both values 0); computed as a / gcd * b to keep clear of overflow.
unsigned long long computeLCM(unsigned long long a, unsigned long long b);
unsigned long long convertTimeToMicroseconds(sc_core::sc_time t);

class Application : public Application_interface {
 public:
  Application(std::string name, std::string modulePrefix, double requiredQoS, int firstTaskID, int lastTaskID,
              int instance);

  std::string getName() override;
  bool containsTask(int id) override;
  int getFirstTaskID() override;
  int getTaskNumber() override;

  std::string getFullModuleName(std::string shortName);
  double getAchievedQoS();
  double getMinimalQoS();
  void incrementPassedDeadlines();
  void incrementMissedDeadlines(std::string taskName);
  void checkQoSOnHyperperiod();
  // The end of the run's partial hyperperiod: logged and folded into the
  // minimal QoS and the last-hyperperiod list like any other, without ending
  // the application or failing its QoS.
  void checkQoSOnFinalHyperperiod();
  void setAchievedSimulationTime(sc_core::sc_time t);
  sc_core::sc_time getAchievedSimulationTime();
  bool isSimulationTimeEnough();
  bool getStatus();
  void setStatus(bool s);
  // True once the application has ended (its sink reported, or its QoS failed).
  bool hasEnded();
  void setEnded();
  bool isQoSSatisfied();
  sc_core::sc_time getOffset();
  sc_core::sc_time getHyperperiod();
  std::vector<std::pair<std::string, sc_core::sc_time>>& getMissedDeadlinesVector();
  bool hasMissedDeadlines();
  void computeMinimumSimulationTime(std::vector<Manager_interface*>& modules);

  static void computeGlobalOffset(std::vector<Application>& applications);
  static void computeGlobalHypeperiod(std::vector<Application>& applications);
  static void computeMinimumSimulationTime(std::vector<Application>& applications);
  static sc_core::sc_time getGlobalOffset();
  static sc_core::sc_time getGlobalHypeperiod();
  static sc_core::sc_time getMinimumSimulationTime();
  static void setOffset(sc_core::sc_time t);
  static void setHyperperiod(sc_core::sc_time t);

 private:
  void evaluateHyperperiod(bool may_stop);

  std::string name;
  std::string modulePrefix;
  double requiredQoS;
  int firstTaskID;
  int lastTaskID;
  int instance;
  int passedDeadlines;
  int missedDeadlines;
  int passedDeadlinesOnHyperperiod;
  int missedDeadlinesOnHyperperiod;
  sc_core::sc_time achievedSimulationTime;
  sc_core::sc_time offset;
  sc_core::sc_time hyperperiod;
  bool status;
  bool ended = false;
  std::vector<std::pair<std::string, sc_core::sc_time>> currentMissedDeadlines;
  std::vector<std::pair<std::string, sc_core::sc_time>> missedDeadlinesVector;
  bool qosViolated;
  double minimalQoS;

  static sc_core::sc_time globalOffset;
  static sc_core::sc_time globalHyperperiod;
  static sc_core::sc_time minimumSimulationTime;
  static sc_core::sc_time userOffset;
  static sc_core::sc_time userHyperperiod;
  static bool overrideOffset;
  static bool overrideHyperperiod;
};

#endif
