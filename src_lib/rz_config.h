#ifndef TARVEL_RZ_CONFIG_H
#define TARVEL_RZ_CONFIG_H

#include <map>
#include <string>
#include <vector>

// One voltage / frequency operating point.
struct Config_fct_point {
  float voltage;    // volts
  float frequency;  // megahertz

  Config_fct_point(float voltage_v = 0.0f, float frequency_mhz = 0.0f)
      : voltage(voltage_v), frequency(frequency_mhz) {}

  // "( <voltage> V, <frequency> Hz )"; the unit text stays "Hz" although the value is MHz.
  std::string toString() const;
};

// A voltage / frequency domain.
struct Config_domain {
  std::string name;
  // 1: every zone of the domain runs at one common point; 0: each zone has its own.
  unsigned char shared_point;
  // Nominal point: a record of its own, not one of the list's.
  Config_fct_point* current_point;
  std::vector<Config_fct_point*>* points;
};

struct Config_cpu_model {
  std::string model_name;
  float figure_1;
  float figure_2;
  float figure_3;
};

struct Config_core {
  std::string core_name;
  Config_cpu_model* cpu_model;
  std::string domain_name;
  int core_id;
  std::string extra;
};

// One entry of the operating-point table; core is null for the fabric entry.
struct RZ_config {
  Config_domain* domain;
  Config_core* core;

  // Stores the built-in entries "RZDefaultGroupName" and "Core_0", replacing
  // entries already under those keys. The records live for the whole run.
  static void initRZConfigTable(std::map<std::string, RZ_config*>& table);
};

#endif
