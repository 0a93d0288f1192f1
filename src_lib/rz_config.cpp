/*
 * Builds the built-in operating-point table: a fabric entry with two voltage and frequency points
 * and a core entry with three, each with a nominal point that is a separate record equal to its
 * fastest listed point. Every record passes through keep, so the raw pointers stored in the
 * caller's map stay valid for the whole run.
 */
#include "rz_config.h"

#include <memory>

#include "utils.h"

namespace {

// The table's records live for the whole run, also after the caller's map is
// gone: they stay reachable from here and are never freed.
template <typename T>
T* keep(T* record) {
  // The vector is allocated once and never destroyed, so exit-time destruction cannot free a
  // record that is still in use; each shared_ptr<void> holds one record and is never released.
  static std::vector<std::shared_ptr<void>>* records = new std::vector<std::shared_ptr<void>>();
  records->emplace_back(record);
  return record;
}

}  // namespace

std::string Config_fct_point::toString() const {
  return "( " + Utils::ftoa(voltage) + " V, " + Utils::ftoa(frequency) + " Hz )";
}

void RZ_config::initRZConfigTable(std::map<std::string, RZ_config*>& table) {
  auto point = [](float voltage, float frequency) { return keep(new Config_fct_point(voltage, frequency)); };

  // The nominal point below is a new record equal to the first entry here, not a pointer into this
  // list.
  auto* fabric_points = keep(new std::vector<Config_fct_point*>{point(1.0f, 100.0f), point(0.5f, 50.0f)});
  auto* fabric_domain = keep(new Config_domain{"ZC702", 0, point(1.0f, 100.0f), fabric_points});
  table["RZDefaultGroupName"] = keep(new RZ_config{fabric_domain, nullptr});

  auto* cpu_points =
      keep(new std::vector<Config_fct_point*>{point(0.6f, 222.0f), point(0.8f, 333.0f), point(1.0f, 667.0f)});
  auto* cpu_domain = keep(new Config_domain{"Zynq", 1, point(1.0f, 667.0f), cpu_points});
  auto* cpu_model = keep(new Config_cpu_model{"CortexA9", 89.8f, 0.084f, 0.179f});
  auto* core = keep(new Config_core{"Core_0", cpu_model, "Zynq", 0, ""});
  table["Core_0"] = keep(new RZ_config{cpu_domain, core});
}
