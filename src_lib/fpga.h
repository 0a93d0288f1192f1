#ifndef TARVEL_FPGA_H
#define TARVEL_FPGA_H

#include <string>

#include "resources.h"

// The device record; the configuration file's device block replaces both fields.
class FPGA {
public:
  FPGA();
  explicit FPGA(const std::string& device_id);

  std::string get_device_ID() const;
  Resources get_resources() const;

  void set_device_ID(const std::string& device_id);
  void set_resources(const Resources& resources);

private:
  std::string device_ID;
  Resources resources;
};

#endif
