// What one task needs of the device, in columns and in cells per kind.
#ifndef TARVEL_RESOURCE_DESCRIPTION_TASK_RESOURCE_FILE_H
#define TARVEL_RESOURCE_DESCRIPTION_TASK_RESOURCE_FILE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device.h"

class TaskResourceFile {
 public:
  // A margin of -1.0 means the object follows the class-wide margin.
  explicit TaskResourceFile(std::string name = "", double resourcesMargin = -1.0);
  virtual ~TaskResourceFile();
  TaskResourceFile(const TaskResourceFile&) = delete;
  TaskResourceFile& operator=(const TaskResourceFile&) = delete;

  virtual int readResourceFile() = 0;

  std::string getName();
  std::string getDeviceID();
  // Installs a new built-in device; the identifier always comes from it.
  void setDeviceID(std::string id);
  int getDeviceClass();
  void inferDeviceClass();
  // Valid as long as this object lives, even after a new device is installed.
  Device* getDevicePtr();
  std::map<RBType, int> getPhysicalResources();
  std::map<RBType, int> getStaticResources();
  void setResourcesMargin(double margin);

  static void setStaticResourcesMargin(double margin);
  static double getStaticResourceMargin();

  // Folds CLBl and CLBm counts into Slice and SliceM. Throws std::overflow_error,
  // leaving the map untouched, when a folded count would leave the int range.
  void convertResourceMap(std::map<RBType, int>& resources);
  // Either both maps are converted or, on overflow, neither.
  void convertAllResourceMaps();
  void info();

 protected:
  double effectiveResourcesMargin() const;
  // Makes a new built-in device current; earlier ones are kept alive.
  Device* installNewDevice();

  std::string name;
  std::string deviceID;
  int deviceClass;
  Device* device;
  std::map<RBType, int> physicalResources;
  std::map<RBType, int> staticResources;
  double resourcesMargin;

  static double STATIC_RESOURCES_MARGIN;

 private:
  std::vector<std::unique_ptr<Device>> ownedDevices;
};

#endif
