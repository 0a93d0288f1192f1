#ifndef TARVEL_TEST_VCD_READER_H
#define TARVEL_TEST_VCD_READER_H

// Reads the text signals of a waveform file written by the kernel's VCD
// writer: vectors whose bits are the bytes of a text, high byte first.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct VcdChange {
  std::uint64_t time_ps;
  std::string text;  // zero bytes kept
};

// Changes of each signal named (full name without the kernel's top scope,
// e.g. "Reconfiguration_manager.RZ0"), in time order. A name absent from the
// file has no entry.
std::map<std::string, std::vector<VcdChange>> read_vcd_texts(const std::string& path,
                                                              const std::vector<std::string>& names);

// Time spent in each value from its change to the next one, or to end_ps.
std::map<std::string, std::uint64_t> time_per_text(const std::vector<VcdChange>& changes, std::uint64_t end_ps);

#endif
