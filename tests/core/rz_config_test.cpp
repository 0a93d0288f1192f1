// The built-in operating-point table and the text form of a point.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rz_config.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

// Flattens point records into (voltage, frequency) pairs in list order, so a whole list can be
// checked with one EXPECT_EQ and a reordered or shortened list fails.
Points values(const std::vector<Config_fct_point*>& points) {
  Points out;
  for (const Config_fct_point* p : points) out.emplace_back(p->voltage, p->frequency);
  return out;
}

}  // namespace

TEST(RZConfigTable, HoldsTheFabricAndCoreEntries) {
  std::map<std::string, RZ_config*> table;
  RZ_config::initRZConfigTable(table);
  // Starting from an empty map, the fill must add exactly the two built-in keys.
  ASSERT_EQ(table.size(), 2u);

  // Each row gives the expected domain name, shared_point flag, nominal point and ordered
  // operating points for one key; the fabric lists two points, the core three.
  const struct {
    const char* key;
    const char* domain;
    unsigned char shared;
    std::pair<float, float> current;
    Points points;
  } entries[] = {
      {"RZDefaultGroupName", "ZC702", 0, {1.0f, 100.0f}, {{1.0f, 100.0f}, {0.5f, 50.0f}}},
      {"Core_0", "Zynq", 1, {1.0f, 667.0f}, {{0.6f, 222.0f}, {0.8f, 333.0f}, {1.0f, 667.0f}}},
  };
  for (const auto& e : entries) {
    ASSERT_EQ(table.count(e.key), 1u) << e.key;
    const RZ_config* entry = table.at(e.key);
    ASSERT_NE(entry, nullptr);
    // ASSERT ends the whole test on a null domain, since the next line dereferences it.
    ASSERT_NE(entry->domain, nullptr);
    const Config_domain& d = *entry->domain;
    EXPECT_EQ(d.name, e.domain);
    EXPECT_EQ(d.shared_point, e.shared) << e.key;
    ASSERT_NE(d.current_point, nullptr);
    // Floats are compared exactly, so the table must hold these literal values bit for bit.
    EXPECT_EQ(d.current_point->voltage, e.current.first) << e.key;
    EXPECT_EQ(d.current_point->frequency, e.current.second) << e.key;
    ASSERT_NE(d.points, nullptr);
    EXPECT_EQ(values(*d.points), e.points) << e.key;
    // The nominal point is a record of its own: changing it leaves the list alone.
    for (const Config_fct_point* p : *d.points) EXPECT_NE(p, d.current_point) << e.key;
  }

  // Only Core_0 carries a core record; the fabric entry leaves it null.
  EXPECT_EQ(table.at("RZDefaultGroupName")->core, nullptr);
  const Config_core* core = table.at("Core_0")->core;
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->core_name, "Core_0");
  EXPECT_EQ(core->domain_name, "Zynq");
  EXPECT_EQ(core->core_id, 0);
  EXPECT_EQ(core->extra, "");
  ASSERT_NE(core->cpu_model, nullptr);
  EXPECT_EQ(core->cpu_model->model_name, "CortexA9");
  // The three model figures are also compared exactly against float literals.
  EXPECT_EQ(core->cpu_model->figure_1, 89.8f);
  EXPECT_EQ(core->cpu_model->figure_2, 0.084f);
  EXPECT_EQ(core->cpu_model->figure_3, 0.179f);
}

TEST(RZConfigTable, RefillReplacesBuiltInKeysOnly) {
  Config_fct_point old_point(0.7f, 10.0f);
  std::vector<Config_fct_point*> old_points{&old_point};
  Config_domain old_domain{"Old", 0, &old_point, &old_points};
  // Both entries point at stack objects, so the fill must neither free nor edit them.
  RZ_config old_core_entry{&old_domain, nullptr};
  RZ_config other_entry{&old_domain, nullptr};

  // Core_1 is not a built-in key and must come through untouched.
  std::map<std::string, RZ_config*> table{{"Core_0", &old_core_entry}, {"Core_1", &other_entry}};
  RZ_config::initRZConfigTable(table);

  // Two keys in, Core_0 overwritten and RZDefaultGroupName added, gives 3.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at("Core_1"), &other_entry);
  // Core_0 is swapped for a new record rather than edited in place.
  ASSERT_NE(table.at("Core_0"), &old_core_entry);
  EXPECT_EQ(table.at("Core_0")->domain->name, "Zynq");
  EXPECT_EQ(table.at("RZDefaultGroupName")->domain->name, "ZC702");
  // The replaced records are left as they were.
  EXPECT_EQ(old_core_entry.domain, &old_domain);
  EXPECT_EQ(old_domain.name, "Old");
  EXPECT_EQ(old_point.frequency, 10.0f);

  // A second fill gives fresh records: a point changed in one table does not
  // show in another.
  std::map<std::string, RZ_config*> first, second;
  RZ_config::initRZConfigTable(first);
  RZ_config::initRZConfigTable(second);
  // Writing through the first table's nominal point must not reach the second table.
  first.at("Core_0")->domain->current_point->frequency = 1.0f;
  EXPECT_EQ(second.at("Core_0")->domain->current_point->frequency, 667.0f);
}

TEST(ConfigFctPoint, PrintsVoltsAndFrequencyWithHzUnit) {
  std::map<std::string, RZ_config*> table;
  RZ_config::initRZConfigTable(table);
  const Config_domain& fabric = *table.at("RZDefaultGroupName")->domain;
  const Config_domain& cpu = *table.at("Core_0")->domain;

  const struct { const Config_fct_point* point; const char* text; } cases[] = {
      {fabric.current_point, "( 1 V, 100 Hz )"},
      {(*fabric.points)[1], "( 0.5 V, 50 Hz )"},
      {(*cpu.points)[0], "( 0.6 V, 222 Hz )"},
      {(*cpu.points)[1], "( 0.8 V, 333 Hz )"},
      {cpu.current_point, "( 1 V, 667 Hz )"},
  };
  // Whole numbers print without a decimal part, so 1.0 V appears as "1".
  for (const auto& c : cases) EXPECT_EQ(c.point->toString(), c.text);
  // A default-built point prints as zero volts and zero hertz.
  EXPECT_EQ(Config_fct_point().toString(), "( 0 V, 0 Hz )");
  // 1e7 has more than six significant digits, so it prints in scientific form as default stream
  // output does.
  EXPECT_EQ(Config_fct_point(1.25f, 1e7f).toString(), "( 1.25 V, 1e+07 Hz )");
}
