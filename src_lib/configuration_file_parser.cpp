#include "configuration_file_parser.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <utility>

#include "simulation_controller.h"
#include "trace.h"

namespace {

// A line of an RZ file is short; a longer one means the file is not one, and
// reading it whole (an endless stream has no newline) could take all memory.
constexpr std::size_t kMaxLineLength = 64 * 1024;

bool contains(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

// An integer read as stream extraction reads it (leading blanks skipped,
// stops at the first other character, 0 when no number begins the text).
// False when the number does not fit an int: extraction then stores the
// nearest limit, which is not the value written.
bool extractInt(const std::string& text, int& value) {
    std::istringstream is(text);
    value = 0;
    is >> value;
    return !(is.fail() && value != 0);
}

// The first byte of a name that would split or hide it in the VCD trace, where
// a declaration is one line of blank-separated words; empty when there is none.
// Bytes from 0x80 up (UTF-8) are fine.
std::string unfitCharacter(const std::string& name) {
    for (const unsigned char c : name) {
        if (c == ' ') return "a blank";
        if (c == '\t') return "a tab";
        if (c == '\r') return "a carriage return (save the file with LF line endings)";
        if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(c));
            return std::string("the control character ") + code;
        }
    }
    return "";
}

// A task or implementation name of a `Task` line: it is looked up by its
// exact bytes, so an invisible character would only show as a failed lookup
// in the middle of the run.
std::string taskNameProblem(const std::string& kind, const std::string& name) {
    const std::string character = unfitCharacter(name);
    return character.empty() ? "" : kind + " name holds " + character;
}

// A zone, core or resource name, which the trace declares: the writer makes a
// scope of each part before a '.', so every part must be a word of its own,
// and one beginning with '$' would read as a keyword of the file.
std::string tracedNameProblem(const std::string& kind, const std::string& name) {
    if (name.empty()) return kind + " name is empty";
    const std::string problem = taskNameProblem(kind, name);
    if (!problem.empty()) return problem;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        const std::size_t end = dot == std::string::npos ? name.size() : dot;
        if (end == start) return kind + " name has an empty part around a '.'";
        if (name[start] == '$')
            return kind + (start == 0 ? " name begins with '$'" : " name has a part beginning with '$' after a '.'");
        if (dot == std::string::npos) return "";
        start = dot + 1;
    }
}

// Line source that counts lines and keeps the first problem met. Every read is
// checked, so an unfinished block ends at the end of the file instead of
// looping on an empty line.
class ConfigReader {
public:
    explicit ConfigReader(std::ifstream& in) : in(in) {}

    // Reads one line without its newline. A line longer than kMaxLineLength
    // is a problem of its own, met as soon as the bound is passed.
    bool next(std::string& line) {
        line.clear();
        if (failed()) return false;
        bool gotAny = false;
        char c;
        while (in.get(c)) {
            gotAny = true;
            if (c == '\n') break;
            if (line.size() == kMaxLineLength) return fail(lineNumber + 1, "line too long");
            line.push_back(c);
        }
        if (in.bad() || (!in && !in.eof())) {
            readError = true;
            return false;
        }
        if (!gotAny) return false;
        ++lineNumber;
        return true;
    }

    bool failed() const { return errorLine != 0; }

    // A name at fault does not stop the reading: the file is refused at the
    // end, with its first fault in file order.
    void nameFault(int line, std::string problem) {
        if (!problem.empty()) nameFaults.emplace_back(line, std::move(problem));
    }

    bool fail(int line, std::string problem) {
        if (errorLine == 0) {
            errorLine = line;
            error = std::move(problem);
        }
        return false;
    }

    // A read that found nothing: a read error, else the end of the file
    // inside the construct opened at startLine.
    bool failAtEnd(int startLine, const std::string& construct) {
        if (readError) return fail(lineNumber + 1, "read error");
        return fail(startLine, "unexpected end of file inside " + construct);
    }

    // A value line: any prefixLength characters, then an integer.
    bool readValue(std::size_t prefixLength, const std::string& what, int ownerLine, const std::string& owner,
                   bool isTime, int& value) {
        std::string line;
        if (!next(line)) return failAtEnd(ownerLine, owner + " before its " + what + " line");
        if (line.size() < prefixLength)
            return fail(lineNumber, what + " line shorter than its " + std::to_string(prefixLength) +
                                        "-character prefix");
        if (!extractInt(line.substr(prefixLength), value)) return fail(lineNumber, "value out of range");
        if (isTime && value < 0) return fail(lineNumber, "negative time in " + what + " line");
        return true;
    }

    // `lines`, when given, gets the line of each name's first count.
    bool readResourceList(int ownerLine, const std::string& owner, std::map<std::string, int>& resources,
                          std::map<std::string, int>* lines = nullptr) {
        std::string line;
        for (;;) {
            if (!next(line)) return failAtEnd(ownerLine, "the resource list of " + owner);
            if (contains(line, "end")) return true;
            std::size_t p = line.find(": ");
            if (p == std::string::npos) return fail(lineNumber, "resource line without \": \"");
            const std::string name = line.substr(0, p);
            nameFault(lineNumber, tracedNameProblem("resource", name));
            int count = 0;
            if (!extractInt(line.substr(p + 2), count)) return fail(lineNumber, "value out of range");
            // The first count given for a name stays.
            if (resources.emplace(name, count).second && lines) lines->emplace(name, lineNumber);
        }
    }

    int lineNumber = 0;
    bool readError = false;
    int errorLine = 0;
    std::string error;
    // Line and problem of each name at fault, in the order met.
    std::vector<std::pair<int, std::string>> nameFaults;

private:
    std::ifstream& in;
};

struct ZoneDescription {
    std::string name;
    std::vector<TaskImplementation> implementations;
    PEImplementation type;
    std::map<std::string, int> resources;
    int line = 0;
    std::map<std::string, int> resourceLines;
};

// A block's zone or core is kept even when the block is cut short, so that
// the names read before the cut are checked too.
bool readZoneBlock(ConfigReader& reader, const std::string& line, std::vector<ZoneDescription>& zones) {
    const int start = reader.lineNumber;
    zones.push_back(ZoneDescription{line.substr(3), {}, Hardware, {}, start, {}});
    ZoneDescription& zone = zones.back();
    reader.nameFault(start, tracedNameProblem("zone", zone.name));
    const std::string owner = "zone " + zone.name;
    if (!reader.readResourceList(start, owner, zone.resources, &zone.resourceLines)) return false;

    std::string l;
    for (;;) {
        if (!reader.next(l)) return reader.failAtEnd(start, owner + " (no end line)");
        if (contains(l, "end")) break;
        if (!contains(l, "Task ")) continue;
        const std::string fullName = l.substr(5);
        const int implLine = reader.lineNumber;
        reader.nameFault(implLine, taskNameProblem("implementation", fullName));
        const std::string impl = "implementation " + fullName;
        int compressed = 0, preload = 0, contextSwitch = 0;
        if (!reader.readValue(17, "CompressedTime", implLine, impl, true, compressed) ||
            !reader.readValue(14, "PreloadTime", implLine, impl, true, preload) ||
            !reader.readValue(20, "ContextSwitchTime", implLine, impl, true, contextSwitch))
            return false;
        zone.implementations.emplace_back(fullName, compressed, preload, contextSwitch);
    }
    return true;
}

bool readProcessorBlock(ConfigReader& reader, const std::string& line, std::vector<ZoneDescription>& zones) {
    const int start = reader.lineNumber;
    zones.push_back(ZoneDescription{line.substr(10), {}, Software, {}, start, {}});
    ZoneDescription& core = zones.back();
    reader.nameFault(start, tracedNameProblem("processor core", core.name));
    const std::string owner = "processor " + core.name;
    int cpuId = 0, contextSwitch = 0;
    if (!reader.readValue(8, "CpuId", start, owner, false, cpuId) ||
        !reader.readValue(20, "ContextSwitchTime", start, owner, true, contextSwitch))
        return false;

    std::string l;
    for (;;) {
        if (!reader.next(l)) return reader.failAtEnd(start, owner + " (no end line)");
        if (contains(l, "end")) break;
        if (!contains(l, "Task ")) continue;
        const std::string fullName = l.substr(5);
        reader.nameFault(reader.lineNumber, taskNameProblem("implementation", fullName));
        int loading = 0;
        if (!reader.readValue(20, "BinaryLoadingTime", reader.lineNumber, "implementation " + fullName, true,
                              loading))
            return false;
        core.implementations.emplace_back(fullName, loading, loading, contextSwitch);
    }
    return true;
}

// Resource names in the order of their lines.
std::vector<std::string> inLineOrder(const std::map<std::string, int>& lines) {
    std::vector<std::pair<int, std::string>> byLine;
    for (const auto& entry : lines) byLine.emplace_back(entry.second, entry.first);
    std::sort(byLine.begin(), byLine.end());
    std::vector<std::string> names;
    for (const auto& entry : byLine) names.push_back(entry.second);
    return names;
}

// The length limit counts bytes: a character outside ASCII takes two to four.
std::string lengthProblem(const std::string& kind, const TracedNameFault& fault, const std::string& sharedWith) {
    std::string problem = kind + " name is " + std::to_string(fault.length) + " bytes long";
    if (fault.name.find('.') != std::string::npos) problem += " after its last '.'";
    problem += "; ";
    if (fault.shared_with_other_name) problem += "with " + sharedWith + " ";
    return problem + "the VCD trace takes at most " + std::to_string(fault.limit);
}

// The manager's waveform declares signals named after every zone, core and
// traced resource; a name the writer cannot declare would end the program in
// the middle of the run, its reports lost. Gives each such name's line and
// problem.
std::vector<std::pair<int, std::string>> tracedLengthFaults(const std::vector<ZoneDescription>& zones,
                                                           const std::map<std::string, int>& deviceResourceLines) {
    std::vector<std::pair<int, std::string>> problems;
    bool hasHardwareZone = false;
    for (const ZoneDescription& zone : zones) {
        const bool hardware = zone.type == Hardware;
        hasHardwareZone = hasHardwareZone || hardware;
        const std::optional<TracedNameFault> fault =
            check_traced_zone_names(zone.name, hardware ? inLineOrder(zone.resourceLines) : std::vector<std::string>());
        if (!fault) continue;
        if (fault->resource)
            problems.emplace_back(zone.resourceLines.at(fault->name),
                                  lengthProblem("resource", *fault, "this zone's name"));
        else
            problems.emplace_back(zone.line,
                                  lengthProblem(hardware ? "zone" : "processor core", *fault, "its resource names"));
    }
    if (hasHardwareZone) {
        for (const auto& entry : deviceResourceLines)
            if (const std::optional<TracedNameFault> fault = check_traced_device_resource_name(entry.first))
                problems.emplace_back(entry.second, lengthProblem("resource", *fault, ""));
    }
    return problems;
}

}  // namespace

std::map<std::string, int> buildResourceMap(std::ifstream& file) {
    ConfigReader reader(file);
    std::map<std::string, int> resources;
    if (!reader.readResourceList(0, "a resource list", resources) || !reader.nameFaults.empty())
        file.setstate(std::ios::failbit);
    return resources;
}

int readRZConfigurationFile(std::string path, std::vector<RZ*>& zones, std::vector<Task>& tasks, FPGA* fpga) {
    std::ifstream file(path);
    if (!file.is_open()) {
        std::cerr << "ERROR: Could not open file: " << path << std::endl;
        return -1;
    }
    log_text("Parsing RZ configuration file " + path + "\n");

    // Everything is gathered first and handed over only once the whole file
    // has been read, so a rejected file changes nothing.
    ConfigReader reader(file);
    std::vector<ZoneDescription> newZones;
    std::vector<Task> newTasks;
    bool hasDevice = false;
    std::string deviceID;
    std::map<std::string, int> deviceResources;
    std::map<std::string, int> deviceResourceLines;

    bool ok = true;
    std::string line;
    while (ok && reader.next(line)) {
        if (contains(line, "RZ ")) {
            ok = readZoneBlock(reader, line, newZones);
        } else if (contains(line, "Processor ")) {
            ok = readProcessorBlock(reader, line, newZones);
        } else if (contains(line, "FPGA ")) {
            std::map<std::string, int> resources;
            std::map<std::string, int> lines;
            const std::string id = line.substr(5);
            ok = reader.readResourceList(reader.lineNumber, "device " + id, resources, &lines);
            // The last device block wins; one cut short is still checked.
            hasDevice = true;
            deviceID = id;
            deviceResources = std::move(resources);
            deviceResourceLines = std::move(lines);
        } else if (contains(line, "Task ")) {
            std::map<std::string, int> resources;
            const std::string id = line.substr(5);
            reader.nameFault(reader.lineNumber, taskNameProblem("task", id));
            ok = reader.readResourceList(reader.lineNumber, "task " + id, resources);
            if (ok) newTasks.emplace_back(id, Resources(resources));
        }
    }
    if (ok && reader.readError) reader.fail(reader.lineNumber + 1, "read error");
    file.close();

    // Of all faults, the first in file order is reported; on one line, a
    // name's characters come before its length and both before the format.
    std::vector<std::pair<int, std::string>> faults = std::move(reader.nameFaults);
    for (auto& fault : tracedLengthFaults(newZones, deviceResourceLines)) faults.push_back(std::move(fault));
    if (reader.failed()) faults.emplace_back(reader.errorLine, reader.error);
    if (!faults.empty()) {
        const auto first = std::min_element(faults.begin(), faults.end(),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        std::cerr << "ERROR: RZ configuration file " << path << ", line " << first->first << ": " << first->second
                  << std::endl;
        return -1;
    }

    for (ZoneDescription& z : newZones) {
        RZ* zone = new RZ(z.name, z.implementations, z.type);
        zones.push_back(zone);
        if (z.type == Hardware) zone->setResources(z.resources);
    }
    tasks.insert(tasks.end(), newTasks.begin(), newTasks.end());
    if (hasDevice && fpga != nullptr) {
        fpga->set_device_ID(deviceID);
        fpga->set_resources(Resources(deviceResources));
    }
    return 0;
}
