// Replays seed inputs through a reader's fuzz entry, as the fuzzer would, and
// checks that each is accepted or refused as its group says:
//   <replay> accepted|rejected PATH...
// Each PATH is a file or a directory whose files (recursively) are replayed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <systemc>

#include "fuzz_input.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsUnder(const std::vector<fs::path>& roots) {
  std::vector<fs::path> files;
  for (const fs::path& root : roots) {
    if (fs::is_regular_file(root)) {
      files.push_back(root);
      continue;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int sc_main(int argc, char* argv[]) {
  if (argc < 3 || (std::strcmp(argv[1], "accepted") != 0 && std::strcmp(argv[1], "rejected") != 0)) {
    std::cerr << "usage: " << argv[0] << " accepted|rejected PATH..." << std::endl;
    return 2;
  }
  const int expected = std::strcmp(argv[1], "accepted") == 0 ? 0 : -1;
  const std::vector<fs::path> files = inputsUnder(std::vector<fs::path>(argv + 2, argv + argc));
  if (files.empty()) {
    std::cerr << "no input found" << std::endl;
    return 2;
  }

  int failed = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
      std::cerr << file.string() << ": cannot be read" << std::endl;
      ++failed;
      continue;
    }
    const int result = readFuzzInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (result != expected) {
      std::cerr << file.string() << ": reader returned " << result << ", expected " << expected << std::endl;
      ++failed;
    }
  }
  std::cout << files.size() - failed << " passed, " << failed << " failed" << std::endl;
  return failed == 0 ? 0 : 1;
}
