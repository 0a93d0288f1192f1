#include "configuration_file_parser.h"

#include <algorithm>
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
            int count = 0;
            if (!extractInt(line.substr(p + 2), count)) return fail(lineNumber, "value out of range");
            // The first count given for a name stays.
            if (resources.emplace(line.substr(0, p), count).second && lines) lines->emplace(line.substr(0, p), lineNumber);
        }
    }

    int lineNumber = 0;
    bool readError = false;
    int errorLine = 0;
    std::string error;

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

bool readZoneBlock(ConfigReader& reader, const std::string& line, std::vector<ZoneDescription>& zones) {
    ZoneDescription zone{line.substr(3), {}, Hardware, {}, 0, {}};
    const int start = reader.lineNumber;
    zone.line = start;
    const std::string owner = "zone " + zone.name;
    if (!reader.readResourceList(start, owner, zone.resources, &zone.resourceLines)) return false;

    std::string l;
    for (;;) {
        if (!reader.next(l)) return reader.failAtEnd(start, owner + " (no end line)");
        if (contains(l, "end")) break;
        if (!contains(l, "Task ")) continue;
        const std::string fullName = l.substr(5);
        const int implLine = reader.lineNumber;
        const std::string impl = "implementation " + fullName;
        int compressed = 0, preload = 0, contextSwitch = 0;
        if (!reader.readValue(17, "CompressedTime", implLine, impl, true, compressed) ||
            !reader.readValue(14, "PreloadTime", implLine, impl, true, preload) ||
            !reader.readValue(20, "ContextSwitchTime", implLine, impl, true, contextSwitch))
            return false;
        zone.implementations.emplace_back(fullName, compressed, preload, contextSwitch);
    }
    zones.push_back(std::move(zone));
    return true;
}

bool readProcessorBlock(ConfigReader& reader, const std::string& line, std::vector<ZoneDescription>& zones) {
    ZoneDescription core{line.substr(10), {}, Software, {}, 0, {}};
    const int start = reader.lineNumber;
    core.line = start;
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
        int loading = 0;
        if (!reader.readValue(20, "BinaryLoadingTime", reader.lineNumber, "implementation " + fullName, true,
                              loading))
            return false;
        core.implementations.emplace_back(fullName, loading, loading, contextSwitch);
    }
    zones.push_back(std::move(core));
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

std::string tracedNameProblem(const std::string& kind, const TracedNameFault& fault, const std::string& sharedWith) {
    std::string problem = kind + " name is " + std::to_string(fault.length) + " characters long";
    if (fault.name.find('.') != std::string::npos) problem += " after its last '.'";
    problem += "; ";
    if (fault.shared_with_other_name) problem += "with " + sharedWith + " ";
    return problem + "the VCD trace takes at most " + std::to_string(fault.limit);
}

// The manager's waveform declares signals named after every zone, core and
// traced resource; a name the writer cannot declare would end the program in
// the middle of the run, its reports lost. The first such name in the file
// is the reader's problem.
void checkTracedNames(ConfigReader& reader, const std::vector<ZoneDescription>& zones,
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
                                  tracedNameProblem("resource", *fault, "this zone's name"));
        else
            problems.emplace_back(zone.line,
                                  tracedNameProblem(hardware ? "zone" : "processor core", *fault, "its resource names"));
    }
    if (hasHardwareZone) {
        for (const auto& entry : deviceResourceLines)
            if (const std::optional<TracedNameFault> fault = check_traced_device_resource_name(entry.first))
                problems.emplace_back(entry.second, tracedNameProblem("resource", *fault, ""));
    }
    if (problems.empty()) return;
    const auto first = std::min_element(problems.begin(), problems.end());
    reader.fail(first->first, first->second);
}

}  // namespace

std::map<std::string, int> buildResourceMap(std::ifstream& file) {
    ConfigReader reader(file);
    std::map<std::string, int> resources;
    if (!reader.readResourceList(0, "a resource list", resources)) file.setstate(std::ios::failbit);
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
            if (ok) {
                // The last device block wins.
                hasDevice = true;
                deviceID = id;
                deviceResources = std::move(resources);
                deviceResourceLines = std::move(lines);
            }
        } else if (contains(line, "Task ")) {
            std::map<std::string, int> resources;
            const std::string id = line.substr(5);
            ok = reader.readResourceList(reader.lineNumber, "task " + id, resources);
            if (ok) newTasks.emplace_back(id, Resources(resources));
        }
    }
    if (ok && reader.readError) ok = reader.fail(reader.lineNumber + 1, "read error");
    if (ok) checkTracedNames(reader, newZones, deviceResourceLines);
    if (reader.failed()) ok = false;
    file.close();

    if (!ok) {
        std::cerr << "ERROR: RZ configuration file " << path << ", line " << reader.errorLine << ": "
                  << reader.error << std::endl;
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
