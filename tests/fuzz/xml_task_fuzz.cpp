// Fuzz entry of the XML task description reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <xercesc/util/PlatformUtils.hpp>

#include "fuzz_input.h"
#include "xml_task_description.h"

namespace {

// Holds one reference on the Xerces platform from the first input to the end
// of the process: each reader takes and gives back its own, and starting the
// platform anew for every input costs far more than the parse.
class XercesPlatform {
 public:
  XercesPlatform() { xercesc::XMLPlatformUtils::Initialize(); }
  ~XercesPlatform() { xercesc::XMLPlatformUtils::Terminate(); }
  XercesPlatform(const XercesPlatform&) = delete;
  XercesPlatform& operator=(const XercesPlatform&) = delete;
};

}  // namespace

int readFuzzInput(const uint8_t* data, std::size_t size) {
  static XercesPlatform platform;
  const std::string path = fuzzInputPath(data, size);
  QuietStandardStreams quiet;
  XMLTaskDescription task(path, "fuzz", 0.0);
  try {
    return task.readResourceFile();
  } catch (const std::runtime_error& e) {
    // The reader's one documented throw; any other exception is a finding.
    if (std::strcmp(e.what(), "empty XML document") != 0) throw;
    return -1;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  readFuzzInput(data, size);
  return 0;
}
