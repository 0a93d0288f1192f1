// Fuzz entry of the RZ configuration file reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "configuration_file_parser.h"
#include "fuzz_input.h"

// Writes the bytes to the in-memory file and runs readRZConfigurationFile on it with output
// silenced. It deletes every zone left in zones and returns the reader's result, which
// LLVMFuzzerTestOneInput discards.
int readFuzzInput(const uint8_t* data, std::size_t size) {
  const std::string path = fuzzInputPath(data, size);
  std::vector<RZ*> zones;
  std::vector<Task> tasks;
  FPGA fpga;
  int result;
  {
    QuietStandardStreams quiet;
    result = readRZConfigurationFile(path, zones, tasks, &fpga);
  }
  for (RZ* zone : zones) delete zone;
  return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  readFuzzInput(data, size);
  return 0;
}
