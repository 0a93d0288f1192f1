/*
 * Holds one task's resource needs as two kind-to-count maps, one counting columns and one counting
 * cells, which a reader subclass fills through readResourceFile. The object owns every device it
 * installs and keeps them all alive, so a pointer from getDevicePtr stays valid after setDeviceID
 * installs another. The margin a reader applies is the object's own, or the class-wide one when
 * the object's is -1.0. convertAllResourceMaps folds CLB counts into slice counts on copies, so an
 * overflow in either map leaves both untouched.
 */
#include "task_resource_file.h"

#include <cstdint>
#include <iostream>
#include <limits>
#include <stdexcept>

double TaskResourceFile::STATIC_RESOURCES_MARGIN = 0.0;

TaskResourceFile::TaskResourceFile(std::string name, double resourcesMargin)
    : name(std::move(name)), deviceClass(0), device(nullptr), resourcesMargin(resourcesMargin) {
  // info() and the readers always find a device.
  installNewDevice();
}

TaskResourceFile::~TaskResourceFile() = default;

std::string TaskResourceFile::getName() { return name; }

std::string TaskResourceFile::getDeviceID() { return deviceID; }

void TaskResourceFile::setDeviceID(std::string) {
  installNewDevice();
  // The argument is not read; the identifier is the new device's, "xc7z020".
  deviceID = device->getDeviceID();
  inferDeviceClass();
}

int TaskResourceFile::getDeviceClass() { return deviceClass; }

void TaskResourceFile::inferDeviceClass() {
  // Only the first character decides: "xc7z020" starts with 'x' and gives class 0, and an empty
  // identifier also gives 0.
  if (!deviceID.empty() && deviceID[0] == '5')
    deviceClass = 1;
  else if (!deviceID.empty() && deviceID[0] == '6')
    deviceClass = 2;
  else
    deviceClass = 0;
}

Device* TaskResourceFile::getDevicePtr() { return device; }

std::map<RBType, int> TaskResourceFile::getPhysicalResources() { return physicalResources; }

std::map<RBType, int> TaskResourceFile::getStaticResources() { return staticResources; }

void TaskResourceFile::setResourcesMargin(double margin) { resourcesMargin = margin; }

void TaskResourceFile::setStaticResourcesMargin(double margin) { STATIC_RESOURCES_MARGIN = margin; }

double TaskResourceFile::getStaticResourceMargin() { return STATIC_RESOURCES_MARGIN; }

double TaskResourceFile::effectiveResourcesMargin() const {
  // Exact comparison with -1.0, the constructor's default; any other value, negative ones
  // included, is used as given.
  return resourcesMargin == -1.0 ? STATIC_RESOURCES_MARGIN : resourcesMargin;
}

Device* TaskResourceFile::installNewDevice() {
  // Earlier devices are not freed, because pointers handed out by getDevicePtr may still point at
  // them.
  ownedDevices.push_back(std::make_unique<Device>());
  device = ownedDevices.back().get();
  return device;
}

namespace {
int checkedCount(std::int64_t value) {
  // Callers form sums in 64 bits, so a count such as 2 * INT_MAX cannot wrap before this check.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    throw std::overflow_error("resource count out of range");
  return static_cast<int>(value);
}
}  // namespace

void TaskResourceFile::convertResourceMap(std::map<RBType, int>& resources) {
  if (resources.empty()) return;
  auto count = [&resources](RBType kind) -> std::int64_t {
    auto it = resources.find(kind);
    return it == resources.end() ? 0 : it->second;
  };
  bool hasCLBl = resources.count(CLBl) != 0;
  bool hasCLBm = resources.count(CLBm) != 0;
  // A map without CLB entries keeps its Slice and SliceM entries exactly as they are.
  if (!hasCLBl && !hasCLBm) return;

  // A CLBl holds two L-type slices, a CLBm one M-type and one L-type slice.
  // Sums are checked before anything changes, so a failure leaves the map as it was.
  int slices = checkedCount(count(Slice) + 2 * count(CLBl) + count(CLBm));
  int slicesM = hasCLBm ? checkedCount(count(SliceM) + count(CLBm)) : 0;

  // Example: Slice 3, CLBl 5, CLBm 2 and SliceM 1 become Slice 3 + 2*5 + 2 = 15 and SliceM 1 + 2 =
  // 3, with CLBl and CLBm removed.
  resources[Slice] = slices;
  resources.erase(CLBl);
  if (hasCLBm) {
    resources[SliceM] = slicesM;
    resources.erase(CLBm);
  }
}

void TaskResourceFile::convertAllResourceMaps() {
  // Both conversions run on copies; the swaps, which cannot throw, come only after both
  // conversions have succeeded.
  std::map<RBType, int> physical = physicalResources;
  std::map<RBType, int> cells = staticResources;
  convertResourceMap(physical);
  convertResourceMap(cells);
  physicalResources.swap(physical);
  staticResources.swap(cells);
}

void TaskResourceFile::info() {
  // Without a device of its own the names come from the built-in model.
  std::unique_ptr<Device> builtIn;
  const Device* names = device;
  if (names == nullptr) {
    builtIn = std::make_unique<Device>();
    names = builtIn.get();
  }
  std::cout << std::endl;
  std::cout << "Task requires:" << std::endl;
  // Prints the column counts in kind order, the order in which the map keys iterate.
  for (const auto& entry : physicalResources)
    std::cout << "\t" << entry.second << " " << names->getCellName(entry.first) << " column(s)"
              << std::endl;
}
