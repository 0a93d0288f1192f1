#ifndef TARVEL_NUMBER_TEXT_H
#define TARVEL_NUMBER_TEXT_H

#include <sstream>
#include <string>

// Formatted stream extraction of a double; a text without a number gives 0.
// In a header of its own, without SystemC, for readers that link no core.
inline double text_to_double(const std::string& text) {
  std::istringstream is(text);
  double value = 0.0;
  is >> value;
  return value;
}

#endif
