/*
 * Static helpers that turn numbers into text and back, pack text into 512-bit integers for
 * waveforms, pick the later of two times and check TLM responses.
 */
#include "utils.h"

#include <sstream>

#include "number_text.h"

std::string Utils::itoa(int value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

std::string Utils::ftoa(float value) {
  std::ostringstream os;
  // The float is widened to double before streaming, and the stream's default precision prints six
  // significant digits.
  os << static_cast<double>(value);
  return os.str();
}

int Utils::atoi(const std::string& text) {
  std::istringstream is(text);
  int value = 0;
  is >> value;
  return value;
}

double Utils::atod(const std::string& text) { return text_to_double(text); }

sc_dt::sc_bigint<512> Utils::string_to_ascii(const std::string& text) {
  // Each character shifts the earlier ones up one byte, e.g. "AB" gives 65 * 256 + 66 = 16706.
  sc_dt::sc_bigint<512> value = 0;
  for (char c : text) {
    value <<= 8;
    // Unsigned byte: a signed one would borrow from the previous character.
    value += static_cast<unsigned char>(c);
  }
  return value;
}

sc_core::sc_time Utils::maxTime(sc_core::sc_time a, sc_core::sc_time b) { return a >= b ? a : b; }

void Utils::check_transaction(tlm::tlm_generic_payload& payload) {
  if (payload.get_response_status() != tlm::TLM_OK_RESPONSE) {
    std::string message =
        "Transaction returned with error, response status = " + payload.get_response_string();
    SC_REPORT_ERROR("TLM-2", message.c_str());
  }
  payload.release();
}
