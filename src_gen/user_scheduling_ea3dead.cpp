// Deadline-aware cost-table mappings. EA3dead weighs normalised energy
// against time by the task's deadline slack, once per call, and costs a core
// at each CPU frequency step. EA3dead3 and EA3dead2 weigh every entry by its
// own slack; EA3dead3 costs a core at its domain's operating points and
// returns the chosen point.

#include <ostream>
#include <string>
#include <vector>

#include <systemc>

#include "user_parameters.h"
#include "user_scheduling.h"
#include "user_scheduling_ea3_common.h"

using namespace ea3_family;
using sc_core::sc_time;

namespace {

// What cost_resource_d holds for an entry.
enum class Cost_resource {
  // EA3dead: 1.0 when choosing the entry would evict a netlist that waiting
  // requests need (such a choice is refused), else 0.0. One alpha weighs the call.
  future_implementation_flag,
  // EA3dead3, EA3dead2: the entry's own alpha.
  entry_alpha,
};

// Format of the lines of a weighed entry.
enum class Cost_line {
  // EA3dead: "        cost : <row> <column> <step frequency>  <result>".
  table_cost,
  // EA3dead3: "      alpha mode<alpha>", then
  // "        COST: <row>(<zone>) impl: <column> |  energy: .. time: .. alpha: .. | result: ..".
  entry_cost,
  // EA3dead2: as entry_cost, with a processor's step frequency ("<f>MHz  ") after " | ".
  entry_cost_with_step,
};

// The rules in which the members differ.
struct Deadline_rules {
  const char* name = "";
  // hardware_entry's blank rule.
  bool blank_rule = false;
  Busy_zone_penalty busy_zone_penalty = Busy_zone_penalty::wcet_replaces;
  Cost_resource cost_resource = Cost_resource::future_implementation_flag;
  // An entry that would end after the deadline pays the largest energy.
  bool deadline_penalty = false;
  // The bar of the weighted choice before any entry.
  double start_cost = 0.0;
  // A processor is costed at its domain's operating points, the chosen zone's
  // points are printed and the chosen point is returned; otherwise a
  // processor is costed at the CPU steps.
  bool operating_points = false;
  // "  deadline: " is followed by " WCET : " and now + the minimum WCET.
  bool deadline_line_with_wcet = false;
  Cost_line cost_line = Cost_line::table_cost;

  static Deadline_rules ea3dead() {
    Deadline_rules rules;
    rules.name = "EA3dead";
    rules.blank_rule = false;
    rules.busy_zone_penalty = Busy_zone_penalty::wcet_replaces;
    rules.cost_resource = Cost_resource::future_implementation_flag;
    rules.deadline_penalty = true;
    rules.start_cost = 1.5;
    rules.operating_points = false;
    rules.deadline_line_with_wcet = true;
    rules.cost_line = Cost_line::table_cost;
    return rules;
  }

  static Deadline_rules ea3dead3() {
    Deadline_rules rules = weighed_per_entry("EA3dead3");
    rules.operating_points = true;
    rules.deadline_line_with_wcet = false;
    rules.cost_line = Cost_line::entry_cost;
    return rules;
  }

  static Deadline_rules ea3dead2() {
    Deadline_rules rules = weighed_per_entry("EA3dead2");
    rules.operating_points = false;
    rules.deadline_line_with_wcet = true;
    rules.cost_line = Cost_line::entry_cost_with_step;
    return rules;
  }

 private:
  // What EA3dead3 and EA3dead2 share; they differ in how a processor is
  // costed, in what they return and in their lines.
  static Deadline_rules weighed_per_entry(const char* name) {
    Deadline_rules rules;
    rules.name = name;
    rules.blank_rule = true;
    rules.busy_zone_penalty = Busy_zone_penalty::half_wcet_added;
    rules.cost_resource = Cost_resource::entry_alpha;
    rules.deadline_penalty = false;
    rules.start_cost = 999.0;
    return rules;
  }
};

void reset_tables() {
  for (int row = 0; row < TABLE_ROWS; row++) {
    for (int column = 0; column < TABLE_COLUMNS; column++) {
      for (int slot = 0; slot < TABLE_SLOTS; slot++) {
        cost_energy_d[row][column][slot] = -1.0;
        cost_time_d[row][column][slot] = -1.0;
        cost_resource_d[row][column][slot] = -1.0;
        cost_result_d[row][column][slot] = -1.0;
      }
    }
  }
}

// Waiting requests per zone, rounded up; no zones counts as one.
int thread_level_parallelism(int waiting, int zones) {
  if (zones < 1) zones = 1;
  int tlp = waiting / zones;
  if (zones * tlp != waiting) tlp++;
  return tlp;
}

// The domain's nominal point, then its available points; empty for a zone
// without an operating-point entry.
std::vector<Config_fct_point*> operating_points(Scheduler_interface& s, RZ* zone) {
  std::vector<Config_fct_point*> points;
  RZ_config* properties = s.Scheduler_get_rz_properties(zone);
  if (properties == nullptr || properties->domain == nullptr || properties->domain->current_point == nullptr) {
    return points;
  }
  points.push_back(properties->domain->current_point);
  if (properties->domain->points != nullptr) {
    for (Config_fct_point* point : *properties->domain->points) points.push_back(point);
  }
  return points;
}

// A core at the three CPU frequency steps: slot j runs at step j.
void cost_cpu_steps(std::ostream& out, const TaskImplementation& implementation, Entry slots[TABLE_SLOTS],
                    bool costed[TABLE_SLOTS]) {
  const sc_time wcet = implementation.getWorstCaseExecutionTime();
  for (int j = 0; j < TABLE_SLOTS; j++) {
    const double voltage = CPU_VOLTAGES_STEPS[j];
    const unsigned int frequency = CPU_FREQUENCIES_STEPS[j];
    if (frequency == 0) continue;
    const double energy = 0.179 * voltage * voltage * frequency * wcet.to_seconds();
    const unsigned int ratio = CPU_FREQUENCIES_STEPS[2] / frequency;
    const sc_time time = wcet * static_cast<double>(ratio);
    out << "        soft : " << energy << "mJ" << " Execution time: " << time << "@" << frequency << "MHz" << std::endl;
    slots[j] = Entry{energy, time};
    costed[j] = true;
  }
}

// A core at its domain's points: slot k runs at point k of the list. Points
// beyond the slots are shown but not costed; a point without frequency is skipped.
void cost_operating_points(std::ostream& out, const TaskImplementation& implementation,
                           const std::vector<Config_fct_point*>& points, Entry slots[TABLE_SLOTS],
                           bool costed[TABLE_SLOTS]) {
  const sc_time wcet = implementation.getWorstCaseExecutionTime();
  const float nominal_frequency = points.front()->frequency;
  const int count = static_cast<int>(points.size());
  for (int k = 0; k < count; k++) {
    if (points[k] == nullptr || !(points[k]->frequency > 0.0f)) continue;
    const double voltage = points[k]->voltage;
    const double frequency = points[k]->frequency;
    const double energy = 0.179 * voltage * voltage * frequency * wcet.to_seconds();
    const float ratio = nominal_frequency / points[k]->frequency;
    const sc_time time = wcet * static_cast<double>(ratio);
    out << "        soft : " << energy << "mJ" << " Execution time: " << time << "@" << frequency << "MHz" << std::endl;
    if (k < TABLE_SLOTS) {
      slots[k] = Entry{energy, time};
      costed[k] = true;
    }
  }
}

// Weight of the normalised energy for an entry that runs for t seconds
// (TLP of them in a row) from now, against deadline d.
double entry_alpha(double tlp, double t, double now, double d) {
  const double end = tlp * t + now;
  const double twice = 2.0 * tlp * t + now;
  if (end > d) return 0.1;
  if (d > twice) return 0.9;
  // No slack to share out: weigh time.
  if (twice - end == 0.0) return 0.1;
  return (d - end) / (twice - end) * 0.8 + 0.1;
}

// EA3dead's one weight for the whole call, from the slack between now +
// minimum WCET x TLP and twice that: a tight deadline weighs time, a loose one energy.
double call_alpha(const sc_time& now, const sc_time& min_wcet, int tlp, const sc_time& deadline) {
  const sc_time w1 = min_wcet * static_cast<double>(tlp);
  const sc_time w2 = min_wcet * static_cast<double>(2 * tlp);
  if (now + w1 > deadline) return 0.1;
  if (now + w2 < deadline) return 0.9;
  const double span = static_cast<double>((now + w2).value() - (now + w1).value());
  // A zero span (no WCET) leaves no slack to share out: weigh time.
  if (span == 0.0) return 0.1;
  return static_cast<double>(deadline.value() - (now + w1).value()) / span * 0.8 + 0.1;
}

// cost_resource_d of an entry whose penalties are in and whose time is t seconds.
double cost_resource_of(const Deadline_rules& rules, const Penalty& penalty, int tlp, double t, double now,
                        double deadline) {
  if (rules.cost_resource == Cost_resource::entry_alpha) {
    return entry_alpha(static_cast<double>(tlp), t, now, deadline);
  }
  return penalty.future_implementations ? 1.0 : 0.0;
}

// The deadline penalty: TLP entries in a row from now would end after the deadline.
bool ends_after_deadline(double now, int tlp, double t, double deadline) { return now + tlp * t > deadline; }

void write_deadline_line(std::ostream& out, const Deadline_rules& rules, const sc_time& deadline, const sc_time& now,
                         const sc_time& min_wcet) {
  out << "  deadline: " << deadline;
  if (rules.deadline_line_with_wcet) out << " WCET : " << now + min_wcet;
  out << std::endl;
}

// A weighed entry as it was evaluated.
struct Weighed_entry {
  int row;
  int column;
  int slot;
  RZ* zone;
  double energy;  // normalised
  double time;    // normalised
  double alpha;
  double result;
};

void write_cost_lines(std::ostream& out, const Deadline_rules& rules, const Weighed_entry& entry) {
  if (rules.cost_line == Cost_line::table_cost) {
    out << "        cost : " << entry.row << " " << entry.column << " " << CPU_FREQUENCIES_STEPS[entry.slot] << "  "
        << entry.result << std::endl;
    return;
  }
  out << "      alpha mode" << entry.alpha << std::endl;
  out << "        COST: " << entry.row << "(" << entry.zone->getName() << ") impl: " << entry.column << " | ";
  if (rules.cost_line == Cost_line::entry_cost_with_step && entry.zone->get_implementation_type() != Hardware) {
    out << CPU_FREQUENCIES_STEPS[entry.slot] << "MHz  ";
  }
  out << " energy: " << entry.energy << " time: " << entry.time << " alpha: " << entry.alpha
      << " | result: " << entry.result << std::endl;
}

MappingResult map_by_deadline(Scheduler_interface& s, const Deadline_rules& rules) {
  Mapping_request mapping = current_mapping_request(s);
  SchedulerRequest& request = mapping.request;
  const std::vector<RZ*>& compatible = mapping.compatible;
  const std::vector<RZ*>& all_zones = mapping.all_zones;
  const int tlp =
      thread_level_parallelism(s.Scheduler_get_waiting_queue_size(), static_cast<int>(all_zones.size()));

  std::ostream& out = s.Scheduler_get_output_stream();
  const sc_time now = sc_core::sc_time_stamp();
  out << now << " - Exploring... " << now << " - TLP: " << tlp << std::endl;
  write_task_lines(out, request);
  const sc_time deadline = absolute_deadline(request);

  const bool busy_controller = controller_busy(s, all_zones);
  reset_tables();
  sc_time min_wcet(10.0, sc_core::SC_SEC);

  Table_bounds bounds(rules.name);
  walk_table_entries(s, request, compatible, bounds,
                     [&](int i, RZ* zone, int n, const TaskImplementation& implementation) {
    const sc_time wcet = implementation.getWorstCaseExecutionTime();
    if (wcet < min_wcet) min_wcet = wcet;

    Entry slots[TABLE_SLOTS];
    bool costed[TABLE_SLOTS] = {false, false, false};
    if (zone->get_implementation_type() == Hardware) {
      slots[0] = hardware_entry(s, zone, implementation, rules.blank_rule);
      costed[0] = true;
    } else if (rules.operating_points) {
      // A core outside the operating-point table is costed at the CPU steps.
      const std::vector<Config_fct_point*> points = operating_points(s, zone);
      if (points.empty()) {
        cost_cpu_steps(out, implementation, slots, costed);
      } else {
        cost_operating_points(out, implementation, points, slots, costed);
      }
    } else {
      cost_cpu_steps(out, implementation, slots, costed);
    }

    const Penalty penalty = entry_penalties(s, zone, implementation, busy_controller, rules.busy_zone_penalty);
    for (int slot = 0; slot < TABLE_SLOTS; slot++) {
      if (!costed[slot]) continue;
      double& energy = cost_energy_d[i][n][slot];
      double& time = cost_time_d[i][n][slot];
      energy = slots[slot].energy + penalty.energy;
      time = slots[slot].time.to_seconds() + penalty.time.to_seconds();
      cost_resource_d[i][n][slot] =
          cost_resource_of(rules, penalty, tlp, time, now.to_seconds(), deadline.to_seconds());
    }
  });

  double max_energy = -1.0;
  double max_time = -1.0;
  for (int row = 0; row < TABLE_ROWS; row++) {
    for (int column = 0; column < TABLE_COLUMNS; column++) {
      for (int slot = 0; slot < TABLE_SLOTS; slot++) {
        if (cost_energy_d[row][column][slot] > max_energy) max_energy = cost_energy_d[row][column][slot];
        if (cost_time_d[row][column][slot] > max_time) max_time = cost_time_d[row][column][slot];
      }
    }
  }
  if (max_energy == 0.0) max_energy = 1.0;
  if (max_time == 0.0) max_time = 1.0;

  write_deadline_line(out, rules, deadline, now, min_wcet);

  double alpha = 0.0;
  if (rules.cost_resource != Cost_resource::entry_alpha) {
    alpha = call_alpha(now, min_wcet, tlp, deadline);
    out << "  alpha mode" << alpha << std::endl;
  }

  const double now_s = now.to_seconds();
  const double deadline_s = deadline.to_seconds();
  double best_cost = rules.start_cost;
  RZ* best_zone = nullptr;
  int best_row = 0;
  int best_column = -1;
  int best_slot = 0;
  for (int row = 0; row < TABLE_ROWS; row++) {
    for (int column = 0; column < TABLE_COLUMNS; column++) {
      for (int slot = 0; slot < TABLE_SLOTS; slot++) {
        double& energy = cost_energy_d[row][column][slot];
        double& time = cost_time_d[row][column][slot];
        double& result_cost = cost_result_d[row][column][slot];
        const double resource = cost_resource_d[row][column][slot];
        if (resource == -1.0 || energy == -1.0) continue;
        out << "      exectime: " << time * 1000 << " endtime: " << (time + now_s) * 1000
            << " deadline: " << deadline_s * 1000 << std::endl;
        RZ* zone = compatible.at(row);

        if (rules.deadline_penalty && ends_after_deadline(now_s, tlp, time, deadline_s)) energy += max_energy;
        energy /= max_energy;
        time /= max_time;
        const double weight = rules.cost_resource == Cost_resource::entry_alpha ? resource : alpha;
        result_cost = weight * energy + (1 - weight) * time;
        if (result_cost < best_cost) {
          best_cost = result_cost;
          best_zone = zone;
          best_row = row;
          best_column = column;
          best_slot = slot;
        }
        write_cost_lines(out, rules, Weighed_entry{row, column, slot, zone, energy, time, weight, result_cost});
      }
    }
  }

  if (rules.operating_points && best_zone != nullptr) printOperatingPoints(&s, best_zone);

  // Tested in this order, so the flag is read only for a chosen entry.
  if (best_zone == nullptr || busy_zone(s, best_zone) ||
      (rules.cost_resource == Cost_resource::future_implementation_flag &&
       cost_resource_d[best_row][best_column][best_slot] == 1.0)) {
    return no_implementation(out);
  }

  Config_fct_point* point = nullptr;
  if (rules.operating_points) {
    const std::vector<Config_fct_point*> points = operating_points(s, best_zone);
    if (!points.empty()) {
      if (best_slot < static_cast<int>(points.size()) && points[best_slot] != nullptr) {
        point = points[best_slot];
      } else {
        out << "Cfg Point ERROR!!! Nominal point taken" << std::endl;
        point = points.front();
      }
    }
  }
  const MappingResult result = select_implementation(out, best_zone, best_column, point);
  if (best_zone->get_implementation_type() != Hardware) global_operating_point = best_slot;
  return result;
}

}  // namespace

MappingResult waiting_queue_handler_mapping_EA3dead(Scheduler_interface& s) {
  return map_by_deadline(s, Deadline_rules::ea3dead());
}

MappingResult waiting_queue_handler_mapping_EA3dead3(Scheduler_interface& s) {
  return map_by_deadline(s, Deadline_rules::ea3dead3());
}

MappingResult waiting_queue_handler_mapping_EA3dead2(Scheduler_interface& s) {
  return map_by_deadline(s, Deadline_rules::ea3dead2());
}

void waiting_queue_handler_EA3dead(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA3dead, true);
}
void waiting_queue_handler_EA3dead3(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA3dead3, true);
}
void waiting_queue_handler_EA3dead2(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA3dead2, true);
}

void waiting_queue_handler_scheduling_EA3dead(Scheduler_interface& s) { blanking_algo(s); }
void waiting_queue_handler_scheduling_EA3dead3(Scheduler_interface& s) { blanking_algo(s); }
void waiting_queue_handler_scheduling_EA3dead2(Scheduler_interface& s) { blanking_algo(s); }
