#ifndef TARVEL_UTILS_H
#define TARVEL_UTILS_H

#include <string>

#include <systemc>
#include <tlm>

class Utils {
public:
  // Switch of the verbose log lines; defined by each design (false).
  static bool VERBOSE_MODE;

  static std::string itoa(int value);
  static std::string ftoa(float value);
  // Formatted stream extraction; a text without a number gives 0.
  static int atoi(const std::string& text);
  static double atod(const std::string& text);
  // Bytes packed into a 512-bit integer, first character most significant, so
  // that a waveform viewer shows the signal as text.
  static sc_dt::sc_bigint<512> string_to_ascii(const std::string& text);
  // The later of the two times; the first when they are equal.
  static sc_core::sc_time maxTime(sc_core::sc_time a, sc_core::sc_time b);
  // Reports a transaction that did not end with TLM_OK_RESPONSE, then releases it.
  static void check_transaction(tlm::tlm_generic_payload& payload);
};

#endif
