/*
 * Stores and compares one configuration request. The getters return the fields unchanged, equality
 * needs all three fields to match, and printing writes them as Request(task, implementation, zone
 * address).
 */
#include "configuration_request.h"

ConfigurationRequest::ConfigurationRequest() : task_id(0), task_implementation_id(0), hosting_rz(nullptr) {}

ConfigurationRequest::ConfigurationRequest(int task_id, int task_implementation_id, RZ* hosting_rz)
    : task_id(task_id), task_implementation_id(task_implementation_id), hosting_rz(hosting_rz) {}

int ConfigurationRequest::getTaskID() const { return task_id; }

int ConfigurationRequest::getTaskImplementationID() const { return task_implementation_id; }

RZ* ConfigurationRequest::getHostingRZ() const { return hosting_rz; }

bool ConfigurationRequest::operator==(const ConfigurationRequest& other) const {
  // Zones compare by pointer identity, so two requests that name equal zones held at different
  // addresses are unequal.
  return task_id == other.task_id && task_implementation_id == other.task_implementation_id &&
         hosting_rz == other.hosting_rz;
}

std::ostream& operator<<(std::ostream& stream, const ConfigurationRequest& request) {
  stream << "Request(" << request.getTaskID() << ", " << request.getTaskImplementationID() << ", "
         << static_cast<const void*>(request.getHostingRZ()) << ")";
  return stream;
}
