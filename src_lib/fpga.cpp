/*
 * Holds a device's identifier and resources. The default identifier is "undef", getters return
 * copies, and setters replace the whole value.
 */
#include "fpga.h"

FPGA::FPGA() : device_ID("undef") {}

FPGA::FPGA(const std::string& device_id) : device_ID(device_id) {}

std::string FPGA::get_device_ID() const { return device_ID; }

Resources FPGA::get_resources() const { return resources; }

void FPGA::set_device_ID(const std::string& device_id) { device_ID = device_id; }

void FPGA::set_resources(const Resources& res) { resources = res; }
