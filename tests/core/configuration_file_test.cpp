// RZ configuration file reader: the zones, cores, tasks and device it builds,
// its log, the edge cases of the format, and the rejection of malformed files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <systemc>

#include "bounded_check.h"
#include "configuration_file_parser.h"
#include "simulation_controller.h"

namespace {

// Sends everything Simulation_controller writes to its output stream into an in-memory buffer for
// as long as the object lives, so a test can compare the exact log text.
struct CapturedLog {
    std::stringbuf buffer;
    std::ofstream stream;
    CapturedLog() {
        // ofstream::rdbuf() takes no argument, so the base std::ios setter is named explicitly to
        // swap the file buffer for the string buffer; the stream then never opens a file.
        stream.std::ios::rdbuf(&buffer);
        Simulation_controller::setOutputStreamPtr(&stream);
    }
    // Resets the controller's pointer so later output does not go to this stream after it is
    // destroyed.
    ~CapturedLog() { Simulation_controller::setOutputStreamPtr(nullptr); }
    std::string text() const { return buffer.str(); }
};

// Builds "<TempDir>rz_config_<pid>_<tag>.txt"; the process id keeps test processes sharing one
// temporary directory apart, and the tag keeps files within one test apart.
std::string tempPath(const std::string& tag) {
    return testing::TempDir() + "rz_config_" + std::to_string(getpid()) + "_" + tag + ".txt";
}

// std::map iterates in key order, so {Slice:13300, DSP:220} prints as "{DSP:220,Slice:13300}". A
// comma goes before every entry once the string holds more than the opening brace. An empty map
// gives "{}".
std::string resourcesText(const std::map<std::string, int>& resources) {
    std::string s = "{";
    for (const auto& r : resources) s += (s.size() > 1 ? "," : "") + r.first + ":" + std::to_string(r.second);
    return s + "}";
}

// Uses sc_time's own stream output, so 500000 ns reads as "500 us" and zero as "0 s", the forms
// the expected strings hold.
std::string timeText(const sc_core::sc_time& t) {
    std::ostringstream os;
    os << t;
    return os.str();
}

// One line per zone, task and the device, so a case states its whole result.
std::string describe(const std::vector<RZ*>& zones, const std::vector<Task>& tasks, const FPGA& fpga) {
    // Zones come first in vector order, then tasks, then the device, which is always written, so
    // an untouched FPGA still ends the text with "F undef {}".
    std::string s;
    for (RZ* z : zones) {
        // "H " marks a Hardware zone and "S " any other kind; each implementation shows its
        // compressed, preload and context switch times, separated by "/".
        s += std::string(z->get_implementation_type() == Hardware ? "H " : "S ") + z->getName() + " " +
             resourcesText(z->get_resources_ptr()->getResourceMap()) + " [";
        std::string impls;
        for (const TaskImplementation& i : z->getTaskImplementationVector())
            impls += (impls.empty() ? "" : "; ") + i.getFullName() + " " +
                     timeText(i.getCompressedReconfigurationTime()) + "/" +
                     timeText(i.getPreloadReconfigurationTime()) + "/" + timeText(i.getContextSwitchTime());
        s += impls + "]\n";
    }
    for (const Task& t : tasks) s += "T " + t.get_task_ID() + " " + resourcesText(t.get_resources().getResourceMap()) + "\n";
    return s + "F " + fpga.get_device_ID() + " " + resourcesText(fpga.get_resources().getResourceMap());
}

// Owns the zones the reader creates (raw pointers deleted here) and every file written through
// write(), which is removed when the test ends.
class ConfigurationFile : public testing::Test {
protected:
    ~ConfigurationFile() override {
        for (RZ* z : zones) delete z;
        for (const std::string& p : files) std::remove(p.c_str());
    }

    // Writes in binary mode so "\r\n" and '\0' bytes reach the file unchanged, and records the
    // path for removal.
    std::string write(const std::string& tag, const std::string& content) {
        std::string path = tempPath(tag);
        // The temporary ofstream is flushed and closed at the end of this statement, before any
        // reader opens the path.
        std::ofstream(path, std::ios::binary) << content;
        files.push_back(path);
        return path;
    }

    // Appends into the fixture's own zones, tasks and device; the tests treat 0 as success and -1
    // as refusal.
    int read(const std::string& path) { return readRZConfigurationFile(path, zones, tasks, &fpga); }

    // A file that follows kValidStart with `content` and is refused at its
    // `line` (counted in content) for `problem`.
    struct Refusal {
        std::string content;
        // Counted from 1 within content; expectRefused adds kValidStartLines to get the line
        // number in the file.
        int line;
        std::string problem;
    };

    // Each file is refused with its one line on standard error, and leaves
    // the zones, tasks and device as they were, the log with no zone's lines.
    void expectRefused(const std::string& tag, const std::vector<Refusal>& refusals);

    std::vector<RZ*> zones;
    std::vector<Task> tasks;
    FPGA fpga;
    std::vector<std::string> files;
};

// Times in the file are read as nanoseconds: CompressedTime = 500000 is logged and stored as 500
// us.
const char* const kExample =
    "FPGA ZC702\n"
    "Slice: 13300\n"
    "DSP: 220\n"
    "end\n"
    "Task filter\n"
    "Slice: 900\n"
    "end\n"
    "RZ RZ_0\n"
    "Slice: 1600\n"
    "end\n"
    "Task filter.hw\n"
    "CompressedTime = 500000\n"
    "PreloadTime = 100000\n"
    "ContextSwitchTime = 20000\n"
    "end\n"
    "Processor Core_0\n"
    "CpuId = 0\n"
    "ContextSwitchTime = 10000\n"
    "Task filter.sw\n"
    "BinaryLoadingTime = 200000\n"
    "end\n";

// A complete valid start, put before each malformed part: a rejected file must
// not keep it.
const char* const kValidStart =
    "FPGA ZC702\nSlice: 10\nend\n"
    "Task t\nSlice: 1\nend\n"
    "RZ RZ_A\nend\nTask a.hw\nCompressedTime = 1\nPreloadTime = 1\nContextSwitchTime = 1\nend\n";
// The number of lines in kValidStart, and it must change with it: three for the device, three for
// task t and seven for zone RZ_A with its implementation.
const int kValidStartLines = 13;

// 64 * 1024 = 65536 bytes; kLongLine is one byte over, 65537 'x' characters.
const std::size_t kMaxLineLength = 64 * 1024;
const std::string kLongLine(kMaxLineLength + 1, 'x');

void ConfigurationFile::expectRefused(const std::string& tag, const std::vector<Refusal>& refusals) {
    int n = 0;
    for (const Refusal& c : refusals) {
        // Labels every failure with the case's problem and line, since all cases run in one test.
        SCOPED_TRACE(c.problem + " on line " + std::to_string(c.line));
        // A fresh capture per case, so the log holds only this file's lines.
        CapturedLog log;
        // The running counter gives each case its own file name.
        const std::string path = write(tag + std::to_string(n++), kValidStart + c.content);
        testing::internal::CaptureStderr();
        const int result = read(path);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, -1);
        EXPECT_EQ(err, "ERROR: RZ configuration file " + path + ", line " +
                           std::to_string(kValidStartLines + c.line) + ": " + c.problem + "\n");
        // kValidStart alone would have set device ZC702, task t and zone RZ_A; after the refusal
        // none of it remains.
        EXPECT_EQ(describe(zones, tasks, fpga), "F undef {}") << "a rejected file changes nothing";
        // Any zone that was built would add a "can host" line, so only the opening line may
        // appear.
        EXPECT_EQ(log.text(), "Parsing RZ configuration file " + path + "\n") << "no zone was created";
    }
}

}  // namespace

// The task already in the vector shows that reading appends to the tasks rather than replacing
// them.
TEST_F(ConfigurationFile, ExampleBuildsItsZonesCoreTaskAndDeviceAndLogsThem) {
    tasks.emplace_back("already_there", Resources());
    CapturedLog log;
    const std::string path = write("example", kExample);

    // ASSERT so the checks below do not run against a file that was not read.
    ASSERT_EQ(read(path), 0);

    // A hardware implementation logs its compressed and preload times; the software one logs
    // BinaryLoadingTime (200000 ns) twice.
    EXPECT_EQ(log.text(),
              "Parsing RZ configuration file " + path + "\n"
              "RZ RZ_0 can host: \n"
              "Implementation hw of task filter (500 us, 100 us) \n"
              "Processor Core_0 can host: \n"
              "Implementation sw of task filter (200 us, 200 us) \n");
    // The processor has no resource map of its own, and its implementation takes the core's
    // ContextSwitchTime of 10000 ns as its context switch time.
    EXPECT_EQ(describe(zones, tasks, fpga),
              "H RZ_0 {Slice:1600} [filter.hw 500 us/100 us/20 us]\n"
              "S Core_0 {} [filter.sw 200 us/200 us/10 us]\n"
              "T already_there {}\n"
              "T filter {Slice:900}\n"
              "F ZC702 {DSP:220,Slice:13300}");
    // Every zone starts out Blank.
    for (RZ* z : zones) EXPECT_EQ(z->getRZState(), Blank);
}

TEST_F(ConfigurationFile, FormatEdgeCases) {
    struct Case {
        const char* what;
        std::string content;
        std::string expected;
    };
    // A worked case, "value lines": CompressedTime's prefix is 17 characters, so seventeen X's are
    // skipped and 500 is read as 500 ns. "PreloadTime = 1.5e6" stops at the '.', giving 1 ns.
    // "ContextSwitchTime=500000" has 24 characters; skipping the 20-character prefix leaves
    // "0000", giving 0 s. Likewise "CompressedTime =123" loses its '1' into the prefix and reads
    // 23.
    const std::vector<Case> cases = {
        {"no keyword line", "hello\n\nworld\n", "F undef {}"},
        {"the last device block wins", "FPGA A\nSlice: 1\nDSP: 2\nend\nFPGA B\nBRAM: 3\nend\n", "F B {BRAM:3}"},
        {"a resource named Vendor ends the list", "FPGA X\nSlice: 5\nVendor: 3\nDSP: 4\nend\n", "F X {Slice:5}"},
        {"a task named sender ends a zone's list",
         "RZ RZ_0\nSlice: 10\nend\n"
         "Task filter.hw\nCompressedTime = 1000\nPreloadTime = 2000\nContextSwitchTime = 3000\n"
         "Task sender.hw\nCompressedTime = 1\nPreloadTime = 1\nContextSwitchTime = 1\nend\n",
         "H RZ_0 {Slice:10} [filter.hw 1 us/2 us/3 us]\nF undef {}"},
        {"a task named sender ends a processor's list",
         "Processor P\nCpuId = 0\nContextSwitchTime = 5\nTask sender.sw\nBinaryLoadingTime = 7\nend\n",
         "S P {} []\nF undef {}"},
        {"the two lines after a processor line are taken whatever they hold",
         "Processor P\nend Task\nTask end padding....40\nTask a.sw\nBinaryLoadingTime = 9\nend\n",
         "S P {} [a.sw 9 ns/9 ns/40 ns]\nF undef {}"},
        {"value lines: prefix unchecked, extraction stops at the first other character",
         "RZ Z\nend\nTask f.hw\nXXXXXXXXXXXXXXXXX500\nPreloadTime = 1.5e6\nContextSwitchTime=500000\nend\n",
         "H Z {} [f.hw 500 ns/1 ns/0 s]\nF undef {}"},
        {"a value's column is fixed: a missing blank loses a digit, extra blanks are skipped until they push the ="
         " into it",
         "RZ Z\nend\nTask f.hw\nCompressedTime =123\nPreloadTime  =  5\nContextSwitchTime   = 7\nend\n",
         "H Z {} [f.hw 23 ns/5 ns/0 s]\nF undef {}"},
        {"a value line exactly its prefix reads 0",
         "RZ Z\nend\nTask f.hw\nCompressedTime = \nPreloadTime = \nContextSwitchTime = \nend\n",
         "H Z {} [f.hw 0 s/0 s/0 s]\nF undef {}"},
        {"first count wins, a count that is no number reads 0",
         "Task t\nSlice: 5\nSlice: 9\nDSP: abc\nend\n", "T t {DSP:0,Slice:5}\nF undef {}"},
        {"a zone without implementations", "RZ Z\nSlice: 1\nend\nend\n", "H Z {Slice:1} []\nF undef {}"},
        {"a last line without newline", "Task t\nSlice: 1\nend", "T t {Slice:1}\nF undef {}"},
        {"a block line holding end still opens its block", "Task sender\nSlice: 1\nend\n",
         "T sender {Slice:1}\nF undef {}"},
        {"repeated names give repeated records", "Task t\nend\nTask t\nend\n", "T t {}\nT t {}\nF undef {}"},
        {"numbers at the limits of int",
         "Task t\nSlice: 2147483647\nDSP: -2147483648\nBRAM: +7xyz\nend\n"
         "Processor P\nCpuId = -2147483648\nContextSwitchTime = 2147483647\nTask a.sw\nBinaryLoadingTime = 0\nend\n",
         "S P {} [a.sw 0 s/0 s/2147483647 ns]\nT t {BRAM:7,DSP:-2147483648,Slice:2147483647}\nF undef {}"},
        {"a line of the longest length", "Task " + std::string(kMaxLineLength - 5, 'n') + "\nend\n",
         "T " + std::string(kMaxLineLength - 5, 'n') + " {}\nF undef {}"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // All cases share one fixture, so zones, tasks and the device are reset before each file.
        for (RZ* z : zones) delete z;
        zones.clear();
        tasks.clear();
        fpga = FPGA();
        // Each case gets its own file, and c.what names the failing case.
        EXPECT_EQ(read(write("edge" + std::to_string(n++), c.content)), 0) << c.what;
        EXPECT_EQ(describe(zones, tasks, fpga), c.expected) << c.what;
    }
}

TEST_F(ConfigurationFile, MalformedFilesAreRejectedNamingFileLineAndProblem) {
    expectRefused("bad", {
        {"FPGA D\nSlice: 1\n", 1, "unexpected end of file inside the resource list of device D"},
        {"Task u\n", 1, "unexpected end of file inside the resource list of task u"},
        {"RZ Z\nSlice: 1\n", 1, "unexpected end of file inside the resource list of zone Z"},
        {"RZ Z\nend\nTask f.hw\nCompressedTime = 1\nPreloadTime = 1\nContextSwitchTime = 1\n", 1,
         "unexpected end of file inside zone Z (no end line)"},
        {"RZ Z\nend\nTask f.hw\nCompressedTime = 1\n", 3,
         "unexpected end of file inside implementation f.hw before its PreloadTime line"},
        {"Processor P\nCpuId = 0\n", 1,
         "unexpected end of file inside processor P before its ContextSwitchTime line"},
        {"Processor P\nCpuId = 0\nContextSwitchTime = 1\nTask f.sw\n", 4,
         "unexpected end of file inside implementation f.sw before its BinaryLoadingTime line"},
        {"Processor P\nCpuId = 0\nContextSwitchTime = 1\n", 1, "unexpected end of file inside processor P (no end line)"},
        {"RZ Z\nend\nTask f.hw\nCompressedTime\nPreloadTime = 1\nContextSwitchTime = 1\nend\n", 4,
         "CompressedTime line shorter than its 17-character prefix"},
        {"Processor P\nCpu\nContextSwitchTime = 1\nend\n", 2, "CpuId line shorter than its 8-character prefix"},
        {"Processor P\nCpuId = 0\nContextSwitchTime = 1\nTask f.sw\n\nend\n", 5,
         "BinaryLoadingTime line shorter than its 20-character prefix"},
        {"Task u\nSlice:5\nend\n", 2, "resource line without \": \""},
        {"FPGA D\n\nend\n", 2, "resource line without \": \""},
        {"RZ Z\nend\nTask f.hw\nCompressedTime = 1\nPreloadTime = -5\nContextSwitchTime = 1\nend\n", 5,
         "negative time in PreloadTime line"},
        {"Processor P\nCpuId = 0\nContextSwitchTime = -10\nend\n", 3, "negative time in ContextSwitchTime line"},
        {"Processor P\nCpuId = 0\nContextSwitchTime = 1\nTask f.sw\nBinaryLoadingTime = -1\nend\n", 5,
         "negative time in BinaryLoadingTime line"},
        {"RZ Z\nend\nTask f.hw\nCompressedTime = 99999999999\nPreloadTime = 1\nContextSwitchTime = 1\nend\n", 4,
         "value out of range"},
        {"RZ Z\nend\nTask f.hw\nCompressedTime = 1\nPreloadTime = 1\nContextSwitchTime = -2147483649\nend\n", 6,
         "value out of range"},
        {"Processor P\nCpuId = 2147483648\nContextSwitchTime = 1\nend\n", 2, "value out of range"},
        {"Processor P\nCpuId = 0\nContextSwitchTime = 1\nTask f.sw\nBinaryLoadingTime = 2147483648ns\nend\n", 5,
         "value out of range"},
        {"Task u\nSlice: 1\nDSP: 2147483648\nend\n", 3, "value out of range"},
        {"FPGA D\nSlice: -99999999999999999999999\nend\n", 2, "value out of range"},
        {kLongLine + "\n", 1, "line too long"},
        {"Task u\nSlice: 1" + kLongLine + "\nend\n", 2, "line too long"},
        {"hello\n" + kLongLine, 2, "line too long"},
    });
}

// A declaration of the waveform is one line of blank-separated words, and each
// part of a traced name around a '.' becomes a scope: zone, core and resource
// names that would split, hide or empty a word are refused at their line, as
// are task and implementation names holding a blank or a control character
// (they are looked up by their exact bytes).
TEST_F(ConfigurationFile, NamesTheTraceOrALookupCannotHoldAreRejectedAtTheirLine) {
    // The wording every carriage-return refusal shares.
    const std::string cr = "carriage return (save the file with LF line endings)";
    // A blank, tab, carriage return or control character is refused wherever it falls in a zone,
    // core or resource name: leading, trailing, or after a keyword that follows other text.
    expectRefused("name", {
        {"RZ \nend\nend\n", 1, "zone name is empty"},
        {"FPGA D\n: 1\nend\n", 2, "resource name is empty"},
        {"RZ RZ_a \nSlice: 1\nend\nend\n", 1, "zone name holds a blank"},
        {"RZ RZ a\nend\nend\n", 1, "zone name holds a blank"},
        {"Processor Core\t0\nCpuId = 0\nContextSwitchTime = 1\nend\n", 1, "processor core name holds a tab"},
        {"FPGA D\nSlice : 2000\nend\n", 2, "resource name holds a blank"},
        {"RZ Z\n Slice: 1\nend\nend\n", 2, "resource name holds a blank"},
        {"Task u\nBRAM : 2\nend\n", 2, "resource name holds a blank"},
        {"RZ Z\r\nend\nend\n", 1, "zone name holds a " + cr},
        {std::string("RZ Z") + '\0' + "\nend\nend\n", 1, "zone name holds the control character 0x00"},
        {"Processor P\x01\nCpuId = 0\nContextSwitchTime = 1\nend\n", 1,
         "processor core name holds the control character 0x01"},
        {"FPGA D\nDS\x1bP: 1\nend\n", 2, "resource name holds the control character 0x1B"},
        {"FPGA D\nDSP\x7f: 1\nend\n", 2, "resource name holds the control character 0x7F"},
        {"RZ $end\nend\nend\n", 1, "zone name begins with '$'"},
        {"RZ Z\nSlice.$x: 1\nend\nend\n", 2, "resource name has a part beginning with '$' after a '.'"},
        {"RZ .RZ_a\nend\nend\n", 1, "zone name has an empty part around a '.'"},
        {"Processor P.\nCpuId = 0\nContextSwitchTime = 1\nend\n", 1,
         "processor core name has an empty part around a '.'"},
        {"Task u\na..b: 1\nend\n", 2, "resource name has an empty part around a '.'"},
        // Task and implementation names: blanks and control characters only.
        {"Task u v\nSlice: 1\nend\n", 1, "task name holds a blank"},
        {"RZ Z\nend\nTask f.hw \nCompressedTime = 1\nPreloadTime = 1\nContextSwitchTime = 1\nend\n", 3,
         "implementation name holds a blank"},
        {"Processor P\nCpuId = 0\nContextSwitchTime = 1\nTask f\t.sw\nBinaryLoadingTime = 1\nend\n", 4,
         "implementation name holds a tab"},
        // A CRLF file: the device's identifier is not traced and a count ends
        // at its digits, so the first name holding the carriage return is a task's.
        {"FPGA D\r\nSlice: 1\r\nend\r\nTask u\r\nSlice: 1\r\nend\r\n", 4, "task name holds a " + cr},
        // A keyword after other text leaves a blank in the name; the zone
        // line comes before the task line.
        {"  RZ X\nend\nend\n", 1, "zone name holds a blank"},
        {"Task RZ mix\nend\nend\n", 1, "zone name holds a blank"},
        // The first fault in file order is named, whatever its kind.
        {"RZ " + std::string(2000, 'n') + " \nend\nend\n", 1, "zone name holds a blank"},
        {"RZ a b\nend\nend\nFPGA D\n" + std::string(2000, 'n') + ": 1\nend\n", 1, "zone name holds a blank"},
        {"Task u v\nSlice:5\nend\n", 1, "task name holds a blank"},
        {"Task u\nSlice:5\nend\nRZ a b\nend\nend\n", 2, "resource line without \": \""},
    });
}

// Zone, core and resource names reach the waveform's declarations, whose
// writer ends the program past a fixed length: the reader refuses such a name
// with its line, naming the part that is too long and the most it can be.
TEST_F(ConfigurationFile, NamesTooLongForTheTraceAreRejectedNamingTheirLine) {
    // Makes a name of length bytes, all the character c.
    const auto n = [](std::size_t length, char c = 'n') { return std::string(length, c); };
    // Each "\xC3\xA9" is two bytes, so eAcute(975) is 1950 bytes, over the 1948 a zone name may
    // have.
    const auto eAcute = [](std::size_t count) {
        std::string text;
        while (count-- > 0) text += "\xC3\xA9";
        return text;
    };
    struct Case {
        std::string content;  // follows kValidStart
        int line;             // counted in content
        std::string problem;
    };
    // For a zone and its resource names, none holding a '.', the two lengths together may be at
    // most 1951. So a zone reaches 1946 beside "Slice" (5 bytes), a resource 1950 beside zone "Z",
    // and 999 beside a 952-byte zone. When both are too long together, the longer one is reported,
    // at its own line.
    const std::vector<Case> cases = {
        {"RZ " + n(1947) + "\nSlice: 1\nend\nend\n", 1,
         "zone name is 1947 bytes long; with its resource names the VCD trace takes at most 1946"},
        {"RZ " + n(1949) + "\nend\nend\n", 1, "zone name is 1949 bytes long; the VCD trace takes at most 1948"},
        {"Processor " + n(1949) + "\nCpuId = 0\nContextSwitchTime = 1\nend\n", 1,
         "processor core name is 1949 bytes long; the VCD trace takes at most 1948"},
        {"FPGA D\nSlice: 1\n" + n(1948) + ": 5\nend\n", 3,
         "resource name is 1948 bytes long; the VCD trace takes at most 1947"},
        {"RZ Z\nSlice: 1\n" + n(1951) + ": 5\nend\nend\n", 3,
         "resource name is 1951 bytes long; with this zone's name the VCD trace takes at most 1950"},
        // Of a zone and a resource that fit apart but not together, the longer is at fault.
        {"RZ " + n(952) + "\n" + n(1000, 'r') + ": 5\nend\nend\n", 2,
         "resource name is 1000 bytes long; with this zone's name the VCD trace takes at most 999"},
        {"RZ " + n(1000) + "\n" + n(1000, 'r') + ": 5\nend\nend\n", 1,
         "zone name is 1000 bytes long; with its resource names the VCD trace takes at most 951"},
        // Only the part after the last '.' is declared; the rest names scopes.
        {"RZ " + n(3000) + "." + n(1949) + "\nend\nend\n", 1,
         "zone name is 1949 bytes long after its last '.'; the VCD trace takes at most 1948"},
        {"FPGA D\n" + n(3000) + "." + n(1953) + ": 1\nend\n", 2,
         "resource name is 1953 bytes long after its last '.'; the VCD trace takes at most 1952"},
        // The limit counts bytes: each 'é' takes two.
        {"RZ " + eAcute(975) + "\nend\nend\n", 1, "zone name is 1950 bytes long; the VCD trace takes at most 1948"},
        // The first fault in the file is named, a format fault after it too.
        {"FPGA D\n" + n(2000) + ": 1\nend\nRZ " + n(2000) + "\nend\nend\n", 2,
         "resource name is 2000 bytes long; the VCD trace takes at most 1947"},
        {"FPGA D\n" + n(2000) + ": 1\nend\nRZ Z\nend\nend\nTask u\nSlice:5\nend\n", 2,
         "resource name is 2000 bytes long; the VCD trace takes at most 1947"},
        {"RZ " + n(1949) + "\nend\nTask f.hw\nCompressedTime\nPreloadTime = 1\nContextSwitchTime = 1\nend\n", 1,
         "zone name is 1949 bytes long; the VCD trace takes at most 1948"},
    };
    // Unlike expectRefused, this loop captures no log and checks only that no zone or task is left
    // behind.
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const std::string path = write("long" + std::to_string(k++), kValidStart + c.content);
        testing::internal::CaptureStderr();
        const int result = read(path);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, -1);
        // The offset is the same as in expectRefused: kValidStartLines plus the content line.
        EXPECT_EQ(err, "ERROR: RZ configuration file " + path + ", line " +
                           std::to_string(kValidStartLines + c.line) + ": " + c.problem + "\n");
        EXPECT_TRUE(zones.empty() && tasks.empty()) << "a rejected file changes nothing";
    }
}

TEST_F(ConfigurationFile, NamesTheTraceTakesAreRead) {
    const auto n = [](std::size_t length, char c = 'n') { return std::string(length, c); };
    // This local holds contents; write() still records paths in the fixture member of the same
    // name, so the destructor removes these files too.
    const std::vector<std::string> files = {
        // Each at its limit.
        "FPGA D\nSlice: 1\n" + n(1947, 'r') + ": 1\nend\nRZ " + n(1946) + "\nSlice: 1\nend\nend\n" +
            "Processor " + n(1948, 'c') + "\nCpuId = 0\nContextSwitchTime = 1\nend\n",
        "RZ Z\n" + n(1950, 'r') + ": 1\nend\nend\n",
        "RZ " + n(3000) + ".a\n" + n(3000, 'r') + "." + n(1952, 'r') + ": 1\nend\nend\n",
        // Not traced: resources of a task, and a device's when no zone is.
        "Task t\n" + n(60000) + ": 1\nend\n",
        "FPGA D\n" + n(60000) + ": 1\nend\nProcessor P\nCpuId = 0\nContextSwitchTime = 1\nend\n",
        // Guard: UTF-8, parts with sound words around a '.', a '$' inside a part.
        "RZ zon\xC3\xA9.\xC3\xBCnit_1\nSlice.\xE2\x82\xAC: 1\nend\nTask t-\xC3\xA9.x\nCompressedTime = 1\n"
        "PreloadTime = 1\nContextSwitchTime = 1\nend\nProcessor core.a$b\nCpuId = 0\nContextSwitchTime = 1\nend\n"
        "Task t-\xC3\xA9\nSlice: 1\nend\n",
    };
    int k = 0;
    for (const std::string& content : files) {
        SCOPED_TRACE(k);
        testing::internal::CaptureStderr();
        EXPECT_EQ(read(write("fits" + std::to_string(k++), content)), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Only zones and tasks are reset; each successful read leaves the device as the file sets
        // it.
        for (RZ* z : zones) delete z;
        zones.clear();
        tasks.clear();
    }
}

TEST_F(ConfigurationFile, EveryTruncationOfAFileEndsWithAResultNeverAHangOrCrash) {
    // The trailing task block means cuts after the last processor are tried too.
    const std::string full = std::string(kExample) + "Task scaler\nSlice: 5\nend\n";
    // Runs from the empty file (cut 0) to the whole text inclusive, one file per length.
    for (std::size_t cut = 0; cut <= full.size(); cut++) {
        const std::string path = write("cut" + std::to_string(cut), full.substr(0, cut));
        testing::internal::CaptureStderr();
        const int result = read(path);
        const std::string err = testing::internal::GetCapturedStderr();
        // Removed at once, since one file is written per byte; the later removal in the destructor
        // only finds it gone.
        std::remove(path.c_str());
        // ASSERT stops at the first cut that returns neither code, instead of reporting every
        // later cut too.
        ASSERT_TRUE(result == 0 || result == -1) << cut;
        if (result == -1) {
            // A refusal writes exactly one line to standard error and leaves no zone or task
            // behind.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << cut << ": one error line";
            EXPECT_TRUE(zones.empty() && tasks.empty()) << cut;
        } else {
            EXPECT_EQ(err, "") << cut;
        }
        // The device is reset too, because a cut file may have set it before its end.
        for (RZ* z : zones) delete z;
        zones.clear();
        tasks.clear();
        fpga = FPGA();
    }
}

TEST_F(ConfigurationFile, NegativeCpuIdIsNotATimeAndIsAccepted) {
    // A negative CpuId reads without error, while a negative time value is refused.
    EXPECT_EQ(read(write("cpuid", "Processor P\nCpuId = -3\nContextSwitchTime = 1\nend\n")), 0);
    EXPECT_EQ(describe(zones, tasks, fpga), "S P {} []\nF undef {}");
}

TEST_F(ConfigurationFile, UnopenableUnreadableOrEndlessPathIsAnError) {
    // A task present before the read must still be there after each failed read.
    tasks.emplace_back("kept", Resources());
    CapturedLog log;

    const std::string missing = tempPath("does_not_exist");
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(missing), -1);
    // A file that cannot be opened gets its own message, with no line number.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Could not open file: " + missing + "\n");
    // Nothing is logged, not even the "Parsing" line, when the file cannot be opened.
    EXPECT_EQ(log.text(), "");

    // A directory opens but cannot be read: not an empty successful read.
    const std::string dir = testing::TempDir();
    // The directory path is passed to the same reader entry point as a file.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(dir), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: RZ configuration file " + dir + ", line 1: read error\n");

    // Neither failure touched the tasks or the device.
    EXPECT_EQ(describe(zones, tasks, fpga), "T kept {}\nF undef {}");

    // An endless line is refused at the length bound, not read until memory runs out.
    run_bounded([&] {
        testing::internal::CaptureStderr();
        EXPECT_EQ(read("/dev/zero"), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR: RZ configuration file /dev/zero, line 1: line too long\n");
        EXPECT_EQ(describe(zones, tasks, fpga), "T kept {}\nF undef {}");
    });
}

TEST_F(ConfigurationFile, BuildResourceMapReadsOneListAndFlagsAMalformedOne) {
    {
        // Counts that repeat keep their first value, and a line holding "end" closes the list even
        // with other words around it.
        std::ifstream in(write("list", "Slice: 3\nSlice: 4\nDSP: 1\nmy end line\nnext line\n"));
        EXPECT_EQ(resourcesText(buildResourceMap(in)), "{DSP:1,Slice:3}");
        // A list that closes properly leaves the stream good and positioned just after the end
        // line.
        EXPECT_TRUE(in.good());
        std::string following;
        std::getline(in, following);
        EXPECT_EQ(following, "next line") << "the end line is consumed, nothing after it";
    }
    // Three faults: a line without ": ", the file ending before an end line, and a count over int.
    // Each keeps the Slice:3 read before the fault and reports the fault through the stream's fail
    // state.
    for (const char* bad : {"Slice: 3\nbroken\nend\n", "Slice: 3\n", "Slice: 3\nDSP: 2147483648\nend\n"}) {
        std::ifstream in(write("badlist", bad));
        EXPECT_EQ(resourcesText(buildResourceMap(in)), "{Slice:3}") << bad;
        EXPECT_TRUE(in.fail()) << bad;
    }
    {
        // A blank inside a resource name also sets the fail state.
        std::ifstream in(write("badname", "Slice: 3\nD SP: 1\nend\n"));
        buildResourceMap(in);
        EXPECT_TRUE(in.fail()) << "a resource name the reader refuses";
    }
}

// The README's example file (its first indented block after the RZ file's
// heading) reads as the README describes it: two zones and a core.
TEST_F(ConfigurationFile, ReadmeExampleReadsAsDescribed) {
    // The README's path comes from the TARVEL_README macro.
    std::ifstream readme(TARVEL_README);
    ASSERT_TRUE(readme.is_open()) << TARVEL_README;
    std::string line, example;
    bool inSection = false;
    while (std::getline(readme, line)) {
        // Every "## " heading resets the flag, so only the section under this exact heading is
        // searched.
        if (line.rfind("## ", 0) == 0) inSection = line == "## The RZ configuration file";
        if (!inSection) continue;
        // Four-space indented lines form a code block; their indent is stripped off.
        if (line.rfind("    ", 0) == 0) {
            example += line.substr(4) + "\n";
        } else if (!example.empty()) {
            break;
        }
    }
    ASSERT_FALSE(example.empty()) << "no example block in the README's RZ file section";

    ASSERT_EQ(read(write("readme", example)), 0);
    // "F my_device {Slice:4000}" is the device the README's example describes, and app__filter.HW
    // is its only task.
    EXPECT_EQ(describe(zones, tasks, fpga),
              "H RZ_0 {Slice:1000} [app__filter.HW 500 us/100 us/20 us]\n"
              "H RZ_1 {Slice:1600} [app__scaler.HW 800 us/150 us/20 us]\n"
              "S Core_0 {} [app__filter.SW 200 us/200 us/10 us; app__scaler.SW 200 us/200 us/10 us]\n"
              "T app__filter.HW {Slice:900}\n"
              "F my_device {Slice:4000}");
}
