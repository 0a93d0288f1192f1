#ifndef CONFIGURATION_FILE_PARSER_H
#define CONFIGURATION_FILE_PARSER_H

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fpga.h"
#include "reconfigurable_zone.h"
#include "task.h"

// Reads the RZ configuration file: appends its zones and processor cores
// (created with new, owned by whoever holds the vector) and its tasks, and
// gives the device block to the FPGA record.
// Returns 0 after reading the whole file. Returns -1, with one line on
// standard error, when the file cannot be opened or read, or when it is
// malformed: it ends inside a block, a line is longer than 64 KiB, a value
// line is shorter than its prefix, a resource line lacks ": ", a number does
// not fit an int, a time is negative, the name of a zone, core or resource
// is longer than the VCD trace can declare, or a name the trace or a lookup
// would not see as written: a zone, core or resource name that is empty, holds
// a blank or control character or has an empty part or one beginning with '$'
// around a '.', or a task or implementation name holding a blank or control
// character. The first fault in file order is reported. A rejected file
// leaves the vectors and the FPGA record as they were.
int readRZConfigurationFile(std::string path, std::vector<RZ*>& zones, std::vector<Task>& tasks, FPGA* fpga);

// Reads one resource list up to and including its end line. On a malformed
// list (a line without ": ", a line too long, a count that does not fit an
// int, no end line before the end of the file, or a resource name the reader
// refuses) the stream is left failed and the resources read so far are
// returned.
std::map<std::string, int> buildResourceMap(std::ifstream& file);

#endif
