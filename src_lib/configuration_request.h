#ifndef CONFIGURATION_REQUEST_H
#define CONFIGURATION_REQUEST_H

#include <ostream>

class RZ;

// One order to load an implementation of a task into a zone or core. It is the
// value of a zone's sc_buffer, hence the default value, equality and printing.
class ConfigurationRequest {
 public:
  ConfigurationRequest();
  ConfigurationRequest(int task_id, int task_implementation_id, RZ* hosting_rz);

  int getTaskID() const;
  // Index into the hosting zone's own list of hostable implementations.
  int getTaskImplementationID() const;
  RZ* getHostingRZ() const;

  bool operator==(const ConfigurationRequest& other) const;

 private:
  int task_id;
  int task_implementation_id;
  RZ* hosting_rz;
};

std::ostream& operator<<(std::ostream& stream, const ConfigurationRequest& request);

#endif
