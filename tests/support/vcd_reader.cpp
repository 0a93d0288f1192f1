/*
 * Reads a VCD file in one pass with two stages. The header stage maps the ids of the requested
 * variables to their dotted names and fixes the picoseconds per tick. The value stage keeps the
 * vector changes of those ids, turns each bit string into bytes of text and stamps it with the
 * current time. time_per_text then adds up how long each text value held.
 */
#include "vcd_reader.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

// Picoseconds per unit of the timescale; for example "ns" gives 1000. Any other unit throws.
std::uint64_t unit_in_ps(const std::string& unit) {
  if (unit == "fs") return 0;
  if (unit == "ps") return 1;
  if (unit == "ns") return 1000;
  if (unit == "us") return 1000000;
  if (unit == "ms") return 1000000000ULL;
  if (unit == "s") return 1000000000000ULL;
  throw std::runtime_error("unknown VCD time unit " + unit);
}

std::string bits_to_text(const std::string& bits) {
  // Pads on the left to whole bytes: "1000001" (7 bits) becomes "01000001", one byte of value 65.
  std::string padded(bits.size() % 8 == 0 ? 0 : 8 - bits.size() % 8, '0');
  padded += bits;
  std::string text;
  for (std::size_t i = 0; i < padded.size(); i += 8) {
    int byte = 0;
    for (std::size_t b = i; b < i + 8; b++) byte = byte * 2 + (padded[b] == '1' ? 1 : 0);
    text += static_cast<char>(byte);
  }
  // The writer drops leading zero bits; a value of zero is the empty text.
  std::size_t first = text.find_first_not_of('\0');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::map<std::string, std::vector<VcdChange>> read_vcd_texts(const std::string& path,
                                                              const std::vector<std::string>& names) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::set<std::string> wanted(names.begin(), names.end());
  std::map<std::string, std::string> name_of_id;
  std::vector<std::string> scopes;
  // With no $timescale, each tick counts as one picosecond.
  std::uint64_t scale = 1;
  std::string word;
  // Header: scopes, variables and the time scale, up to $enddefinitions.
  while (in >> word && word != "$enddefinitions") {
    if (word == "$scope") {
      std::string kind, scope;
      in >> kind >> scope;
      // Scopes stack in nesting order and $upscope pops them, so a $var's full name uses the
      // scopes open at that point.
      scopes.push_back(scope);
    } else if (word == "$upscope") {
      if (!scopes.empty()) scopes.pop_back();
    } else if (word == "$timescale") {
      std::string amount, unit;
      in >> amount;
      // "1ps" or "1 ps".
      std::size_t digits = amount.find_first_not_of("0123456789");
      if (digits == std::string::npos) {
        in >> unit;
      } else {
        unit = amount.substr(digits);
        amount = amount.substr(0, digits);
      }
      // For "$timescale 10 ns", the scale is 10 * 1000 = 10000 ps per tick.
      scale = std::stoull(amount) * unit_in_ps(unit);
    } else if (word == "$var") {
      std::string kind, width, id, name;
      in >> kind >> width >> id >> name;
      std::string full;
      // The kernel's own top scope is left out of the names.
      for (std::size_t s = 1; s < scopes.size(); s++) full += scopes[s] + ".";
      full += name;
      // Only requested names get an id, so changes of any other variable are skipped below.
      if (wanted.count(full)) name_of_id[id] = full;
    }
  }
  std::map<std::string, std::vector<VcdChange>> changes;
  std::uint64_t now = 0;
  std::string line;
  // Lines that start with neither '#' nor 'b', such as scalar changes or $dumpvars, are ignored.
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      // For "#25" with a scale of 1000, now becomes 25000 ps.
      now = std::stoull(line.substr(1)) * scale;
    } else if (line[0] == 'b') {
      std::size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      auto named = name_of_id.find(line.substr(space + 1));
      if (named == name_of_id.end()) continue;
      std::vector<VcdChange>& list = changes[named->second];
      std::string text = bits_to_text(line.substr(1, space - 1));
      // A later change at the same time overwrites the earlier one, so each time keeps only its
      // final value.
      if (!list.empty() && list.back().time_ps == now)
        list.back().text = text;
      else
        list.push_back(VcdChange{now, text});
    }
  }
  return changes;
}

std::map<std::string, std::uint64_t> time_per_text(const std::vector<VcdChange>& changes, std::uint64_t end_ps) {
  std::map<std::string, std::uint64_t> total;
  for (std::size_t i = 0; i < changes.size(); i++) {
    // For changes {0,"a"} and {30,"b"} with end_ps 100: "a" gets 30 and "b" gets 70.
    std::uint64_t until = i + 1 < changes.size() ? changes[i + 1].time_ps : end_ps;
    // Spans of zero or negative length add nothing, as when end_ps falls before the last change.
    if (until > changes[i].time_ps) total[changes[i].text] += until - changes[i].time_ps;
  }
  return total;
}
