/*
 * Tests XMLTaskDescription on XML files written into a fresh temporary directory for each test.
 * Every read goes through read(), which captures stdout and stderr so that the banner, the margin
 * line and the error texts can be compared exactly. The cases cover how resource elements become
 * cell and column counts under different margins, and what range errors, missing or malformed
 * files and unreadable inputs leave in the maps. They also cover the device element, the refusal
 * to load external DTDs or entities, bounded entity expansion, and several readers sharing the
 * parser platform.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "bounded_check.h"
#include "stream_capture.h"
#include "xml_task_description.h"

namespace {

using ResourceMap = std::map<RBType, int>;

// Printed with the path at the start of every read that opens its file, including reads that then
// fail to parse; a missing file prints nothing.
const std::string kBanner = "\n-----------------------------------------------------------\nParsing file ";

// Repeated kinds, a foreign element, nested resources, a comment and text.
const std::string kExample = R"(<?xml version="1.0" encoding="UTF-8"?>
<task_description>
  <!-- the first element of a kind wins -->
  <resource type="CLBl" value="120"/>
  <resource type="CLBm" value="30"/>
  <resource type="DSP" value="12.3"/>
  <resource type="BRAM" value="10"/>
  <resource type="Slice" value="45"/>
  <resource type="DSP" value="99"/>
  <resource type="CLBl" value="500"/>
  <note type="BRAM" value="500"/>
  <resource type="IOB" value="40" unit="cells"><resource type="SliceM" value="50"/></resource>
  <group><resource type="SliceL" value="40"/></group>
  some text
</task_description>
)";

class XmlReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The margin is class-wide, so it is reset both before and after each test to keep one test's
    // margin from reaching another.
    TaskResourceFile::setStaticResourcesMargin(0.0);
    std::string pattern = (std::filesystem::temp_directory_path() / "resdesc_XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, hence the mutable buffer; a null result means no
    // directory was made.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    TaskResourceFile::setStaticResourcesMargin(0.0);
    std::filesystem::remove_all(dir);
  }

  std::string write(const std::string& name, const std::string& content) {
    std::string path = (dir / name).string();
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before its path is returned.
    std::ofstream(path) << content;
    return path;
  }

  struct Outcome {
    int result;
    std::string out, err;
  };
  // The capture lives only for the read, so gtest's own output afterwards reaches the real
  // streams.
  static Outcome read(XMLTaskDescription& task) {
    StreamCapture capture;
    int result = task.readResourceFile();
    return {result, capture.stdoutText(), capture.stderrText()};
  }

  std::filesystem::path dir;
};

std::string single(const std::string& attributes) {
  return "<task><resource " + attributes + "/></task>";
}

}  // namespace

TEST_F(XmlReaderTest, CountsTheExampleUnderEachMargin) {
  struct Case {
    double own, classWide;
    std::string marginLine;
    ResourceMap physical, cells;
  };
  // An own margin of -1 defers to the class-wide one. Only the first element of each kind counts,
  // so the example gives CLBl 120, CLBm 30, DSP 12.3 rounded up to 13, BRAM 10, Slice 45 and IOB
  // 40. Slice cells are 240+30+45=315. Columns: CLBl 120/50 rounds up to 3, which becomes 6
  // Slices, plus 1 from CLBm and 1 from Slice, giving 8. Grown counts round up: at 12.5% CLBm
  // 33.75 becomes 34 and Slice 50.625 becomes 51, so 270+34+51=355.
  const std::vector<Case> cases = {
      {-1.0, 0.0, "Resource margin is set to 0%",
       {{IOB, 1}, {DSP, 1}, {BRAM, 1}, {SliceM, 1}, {Slice, 8}},
       {{IOB, 40}, {DSP, 13}, {BRAM, 10}, {SliceM, 30}, {Slice, 315}}},
      // An own margin, even 0, wins over the class-wide one.
      {0.0, 20.0, "Resource margin is set to 0%",
       {{IOB, 1}, {DSP, 1}, {BRAM, 1}, {SliceM, 1}, {Slice, 8}},
       {{IOB, 40}, {DSP, 13}, {BRAM, 10}, {SliceM, 30}, {Slice, 315}}},
      // Only the logic kinds grow: CLBl 144, CLBm 36, Slice 54 (2 columns).
      {-1.0, 20.0, "Resource margin is set to 20%",
       {{IOB, 1}, {DSP, 1}, {BRAM, 1}, {SliceM, 1}, {Slice, 9}},
       {{IOB, 40}, {DSP, 13}, {BRAM, 10}, {SliceM, 36}, {Slice, 378}}},
      {10.0, 20.0, "Resource margin is set to 10%",
       {{IOB, 1}, {DSP, 1}, {BRAM, 1}, {SliceM, 1}, {Slice, 8}},
       {{IOB, 40}, {DSP, 13}, {BRAM, 10}, {SliceM, 33}, {Slice, 347}}},
      {-5.0, 20.0, "Resource margin is set to -5%",
       {{IOB, 1}, {DSP, 1}, {BRAM, 1}, {SliceM, 1}, {Slice, 8}},
       {{IOB, 40}, {DSP, 13}, {BRAM, 10}, {SliceM, 29}, {Slice, 300}}},
      {12.5, 0.0, "Resource margin is set to 12.5%",
       {{IOB, 1}, {DSP, 1}, {BRAM, 1}, {SliceM, 1}, {Slice, 9}},
       {{IOB, 40}, {DSP, 13}, {BRAM, 10}, {SliceM, 34}, {Slice, 355}}},
  };
  const std::string path = write("example.xml", kExample);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marginLine);
    // Set before each task is constructed, since the own margin of -1 falls back to it.
    TaskResourceFile::setStaticResourcesMargin(c.classWide);
    XMLTaskDescription task(path, "example", c.own);
    Outcome o = read(task);
    EXPECT_EQ(o.result, 0);
    // The margin is printed as given, e.g. 12.5% or -5%.
    EXPECT_EQ(o.out, kBanner + path + "\n" + c.marginLine + "\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(task.getPhysicalResources(), c.physical);
    EXPECT_EQ(task.getStaticResources(), c.cells);
    EXPECT_EQ(task.getName(), "example");
  }
}

TEST_F(XmlReaderTest, InfoAfterReadingTheExample) {
  XMLTaskDescription task(write("example.xml", kExample));
  ASSERT_EQ(read(task).result, 0);
  StreamCapture capture;
  task.info();
  // Only the physical columns are printed, in kind order.
  EXPECT_EQ(capture.stdoutText(),
            "\nTask requires:\n\t1 IOB column(s)\n\t1 DSP column(s)\n\t1 BRAM column(s)\n"
            "\t1 SliceM column(s)\n\t8 Slice column(s)\n");
}

TEST_F(XmlReaderTest, ValueOutOfRangeStopsBeforeConversion) {
  // What was counted before the faulty element stays, unconverted.
  std::string content = kExample;
  // Appends an out-of-range SliceL after every valid element of the example.
  content.replace(content.find("</task_description>"), std::string::npos,
                  "<resource type=\"SliceL\" value=\"3e9\"/></task_description>");
  XMLTaskDescription task(write("tail.xml", content));
  Outcome o = read(task);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.err, "Error parsing file: value \"3e9\" of resource SliceL is out of range");
  // The maps hold what was counted before the error, still unfolded: CLBl and CLBm remain and no
  // slices are added.
  EXPECT_EQ(task.getPhysicalResources(),
            (ResourceMap{{IOB, 1}, {DSP, 1}, {CLBl, 3}, {CLBm, 1}, {BRAM, 1}, {Slice, 1}}));
  EXPECT_EQ(task.getStaticResources(),
            (ResourceMap{{IOB, 40}, {DSP, 13}, {CLBl, 120}, {CLBm, 30}, {BRAM, 10}, {Slice, 45}}));
}

TEST_F(XmlReaderTest, SingleResourceCounts) {
  struct Case {
    std::string attributes;
    RBType kind;
    int columns, cells;
  };
  // Columns are cells divided by cells per column, rounded up: SliceL 51 takes 2, -5 takes 0 and
  // -60 takes -1. IOB " 41 " has its spaces ignored and takes 2 columns of 40. DSP INT_MAX/20
  // takes 107374183. A value that is non-numeric, empty or absent counts as 0, and an unknown or
  // missing type counts under EMPTY.
  const std::vector<Case> cases = {
      {R"(type="SliceL" value="50")", SliceL, 1, 50},
      {R"(type="SliceL" value="51")", SliceL, 2, 51},
      {R"(type="SliceL" value="-5")", SliceL, 0, -5},
      {R"(type="SliceL" value="-60")", SliceL, -1, -60},
      {R"(type="DSP" value="12.3")", DSP, 1, 13},
      {R"(type="IOB" value=" 41 ")", IOB, 2, 41},
      {R"(type="DSP" value="2147483647")", DSP, 107374183, INT_MAX},
      {R"(type="BRAM" value="abc")", BRAM, 0, 0},
      {R"(type="BRAM" value="")", BRAM, 0, 0},
      {R"(type="BRAM")", BRAM, 0, 0},
      // Kinds without cells in a column take no column.
      {R"(type="CMT_TOP" value="7")", CMT_TOP, 0, 7},
      {R"(type="ProcessingSystem" value="1")", ProcessingSystem, 0, 1},
      {R"(type="Foo" value="3")", EMPTY, 0, 3},
      {R"(value="3")", EMPTY, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // An explicit own margin of 0 keeps the class-wide margin out of the counts.
    XMLTaskDescription task(write("single.xml", single(c.attributes)), "", 0.0);
    Outcome o = read(task);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(task.getPhysicalResources(), (ResourceMap{{c.kind, c.columns}}));
    EXPECT_EQ(task.getStaticResources(), (ResourceMap{{c.kind, c.cells}}));
  }
}

TEST_F(XmlReaderTest, OutOfRangeValuesAreErrors) {
  struct Case {
    std::string attributes;
    double margin;
    std::string message;
  };
  // A value is refused when it passes the int range, either as written or after the margin: 2e9 at
  // 20% gives 2.4e9. CLBl 1.5e9 fits as a count, but folding doubles it to 3e9, and that is
  // refused with a message of its own.
  const std::vector<Case> cases = {
      {R"(type="DSP" value="2147483648")", 0.0, "value \"2147483648\" of resource DSP is out of range"},
      {R"(type="DSP" value="-3e9")", 0.0, "value \"-3e9\" of resource DSP is out of range"},
      {R"(type="CMT_FIFO" value="1e400")", 0.0, "value \"1e400\" of resource CMT_FIFO is out of range"},
      // The margin itself can push a count out of range, or to infinity.
      {R"(type="Slice" value="2000000000")", 20.0, "value \"2000000000\" of resource Slice is out of range"},
      {R"(type="Slice" value="10")", 1e308, "value \"10\" of resource Slice is out of range"},
      // Each CLBl is two slices: 1.5e9 fits, the folded 3e9 does not.
      {R"(type="CLBl" value="1500000000")", 0.0, "folded slice count is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    XMLTaskDescription task(write("range.xml", single(c.attributes)), "", c.margin);
    Outcome o = read(task);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.err, "Error parsing file: " + c.message);
  }
  XMLTaskDescription folded(write("fold.xml", single(R"(type="CLBl" value="1500000000")")));
  EXPECT_EQ(read(folded).result, -1);
  // The failure comes at folding, after counting: the maps still hold 1.5e9 CLBl cells and
  // 1.5e9/50 = 30000000 columns.
  EXPECT_EQ(folded.getStaticResources(), (ResourceMap{{CLBl, 1500000000}}));
  EXPECT_EQ(folded.getPhysicalResources(), (ResourceMap{{CLBl, 30000000}}));
}

TEST_F(XmlReaderTest, MissingFileTouchesNothing) {
  XMLTaskDescription task((dir / "absent.xml").string());
  Device* device = task.getDevicePtr();
  Outcome o = read(task);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.out, "");
  // A missing file is detected before parsing: no banner, a message ending in a newline, and the
  // same device.
  EXPECT_EQ(o.err, "ERROR: XML file does not exist!\n");
  EXPECT_EQ(task.getDevicePtr(), device);
  EXPECT_TRUE(task.getPhysicalResources().empty());
  EXPECT_TRUE(task.getStaticResources().empty());
}

TEST_F(XmlReaderTest, RootWithoutElementsReadsNothing) {
  // Text and comments under the root hold no elements, so the read succeeds with both maps empty.
  const std::string path = write("bare.xml", "<task>text <!-- c --> more</task>");
  XMLTaskDescription task(path);
  Outcome o = read(task);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.out, kBanner + path + "\nResource margin is set to 0%\n");
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(task.getPhysicalResources().empty());
  EXPECT_TRUE(task.getStaticResources().empty());
}

TEST_F(XmlReaderTest, MalformedFileIsAnErrorAndCountsNothing) {
  // The parser's own error is reported, also when the file fails before its
  // root element: a file without one is never a well-formed document.
  struct Case {
    std::string content;
    std::string message;  // after "Error parsing file: "
  };
  // Messages are the parser's own, with line and column. An empty file, a prolog alone, a comment
  // alone, plain text or 64 zero bytes all give invalid document structure.
  const std::vector<Case> cases = {
      {R"(<task><resource type="CLBl" value="120"/>)",
       "input ended before all started tags were ended; last tag started is 'task' (line 1, column 42)"},
      {R"(<task><resource type="DSP" value="1"></task>)", "expected end of tag 'resource' (line 1, column 40)"},
      {R"(<task><resource type="DSP" value="1" value="2"/></task>)",
       "attribute 'value' is already specified for element 'resource' (line 1, column 44)"},
      {R"(<task><resource type="DSP" value="1"/></task><task/>)",
       "comment or processing instruction expected (line 1, column 46)"},
      {R"(<task><resource type="DSP" value="1"/>&undeclared;</task>)",
       "entity 'undeclared' not found (line 1, column 51)"},
      {"", "invalid document structure (line 1, column 1)"},
      {"<?xml version=\"1.0\"?>\n", "invalid document structure (line 2, column 1)"},
      {"<!-- only a comment -->\n", "invalid document structure (line 2, column 1)"},
      {"garbage text", "invalid document structure (line 1, column 1)"},
      {std::string(64, '\0'), "invalid document structure (line 1, column 1)"},
      {R"(<?xml version="1.0" encoding="bogus"?><task/>)",
       "unable to create converter for 'BOGUS' encoding (line 1, column 39)"},
      {R"(<?xml version="2.0"?><task/>)", "unsupported XML version '2.0' (line 1, column 20)"},
      // The document builder refuses this version by throwing, with or
      // without a root element after it.
      {R"(<?xml version="1.5"?>)", "implementation does not support the requested type of object or operation"},
      {R"(<?xml version="1.5"?><task><resource type="DSP" value="1"/></task>)",
       "implementation does not support the requested type of object or operation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string path = write("bad.xml", c.content);
    XMLTaskDescription task(path);
    // The second read must fail with the same messages, showing that a failed parse leaves the
    // reader usable.
    for (int attempt = 0; attempt < 2; ++attempt) {  // the parser is left fit for another read
      Outcome o = read(task);
      EXPECT_EQ(o.result, -1);
      EXPECT_EQ(o.out, kBanner + path + "\nResource margin is set to 0%\n");
      EXPECT_EQ(o.err, "Error parsing file: " + c.message);
    }
    EXPECT_TRUE(task.getPhysicalResources().empty());
    EXPECT_TRUE(task.getStaticResources().empty());
  }
}

TEST_F(XmlReaderTest, UnreadableInputIsAParseError) {
  // Both open as streams; neither holds a document. The parser stops at the
  // first byte of an endless stream of zeros.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.string(), dir.string() + " is a directory"},
      {"/dev/zero", "invalid document structure (line 1, column 1)"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    // Structured bindings cannot be captured directly before C++20, so path and message are copied
    // in through init-captures.
    run_bounded([&, path = path, message = message] {
      XMLTaskDescription task(path);
      Outcome o = read(task);
      EXPECT_EQ(o.result, -1);
      EXPECT_EQ(o.out, kBanner + path + "\nResource margin is set to 0%\n");
      EXPECT_EQ(o.err, "Error parsing file: " + message);
      EXPECT_TRUE(task.getStaticResources().empty());
    });
  }
}

TEST_F(XmlReaderTest, DeviceElementTakesTheModelIdentifier) {
  struct Case {
    std::string content;
    std::string id;
  };
  // A device element at top level, before or after the resources and with or without a value,
  // gives the model id; one nested in a group leaves the id empty.
  const std::vector<Case> cases = {
      {R"(<task><device value="6slx"/><resource type="DSP" value="20"/></task>)", "xc7z020"},
      {R"(<task><resource type="DSP" value="20"/><device/></task>)", "xc7z020"},
      {R"(<task><resource type="DSP" value="20"/><group><device value="5"/></group></task>)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    XMLTaskDescription task(write("device.xml", c.content));
    Device* before = task.getDevicePtr();
    ASSERT_EQ(read(task).result, 0);
    EXPECT_EQ(task.getDeviceID(), c.id);
    EXPECT_EQ(task.getDeviceClass(), 0);
    // In every case the reader ends with a new device object, while the one handed out before
    // stays readable.
    EXPECT_NE(task.getDevicePtr(), before);
    EXPECT_EQ(before->getDeviceID(), "xc7z020");
    EXPECT_EQ(task.getPhysicalResources(), (ResourceMap{{DSP, 1}}));
    EXPECT_EQ(task.getStaticResources(), (ResourceMap{{DSP, 20}}));
  }
}

TEST_F(XmlReaderTest, NothingOutsideTheFileIsLoaded) {
  // Loading this DTD would give every resource a value of 999.
  write("defaults.dtd", "<!ATTLIST resource value CDATA \"999\">\n");
  XMLTaskDescription withDtd(write("dtd.xml",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE task SYSTEM \"defaults.dtd\">\n"
      "<task><resource type=\"DSP\"/></task>\n"));
  Outcome o = read(withDtd);
  EXPECT_EQ(o.result, 0);
  // The DSP element has no value attribute and counts 0, not the DTD's default of 999.
  EXPECT_EQ(withDtd.getStaticResources(), (ResourceMap{{DSP, 0}}));

  // An external entity is not fetched, so the file cannot be read whole.
  write("extra.xml", "<resource type=\"BRAM\" value=\"30\"/>\n");
  XMLTaskDescription withEntity(write("entity.xml",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE task [ <!ENTITY extra SYSTEM \"extra.xml\"> ]>\n"
      "<task>&extra;<resource type=\"DSP\" value=\"1\"/></task>\n"));
  o = read(withEntity);
  EXPECT_EQ(o.result, -1);
  // The error names the entity's file, and nothing is counted even for the DSP element after the
  // entity.
  EXPECT_NE(o.err.find("extra.xml"), std::string::npos) << o.err;
  EXPECT_TRUE(withEntity.getStaticResources().empty());
}

TEST_F(XmlReaderTest, EntityExpansionIsBounded) {
  // e0 is ten characters and each later entity is ten references to the one before, so &e6; would
  // expand to 10^7 characters.
  std::string dtd = "<!ENTITY e0 \"aaaaaaaaaa\">\n";
  for (int i = 1; i <= 6; ++i) {
    std::string prev = "&e" + std::to_string(i - 1) + ";";
    std::string body;
    for (int k = 0; k < 10; ++k) body += prev;
    dtd += "<!ENTITY e" + std::to_string(i) + " \"" + body + "\">\n";
  }
  XMLTaskDescription task(write("laughs.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE task [\n" + dtd +
                                                  "]>\n<task><resource type=\"DSP\" value=\"1\"/>&e6;</task>\n"));
  run_bounded([&] {
    Outcome o = read(task);
    // The DSP element comes before &e6;, yet the maps stay empty.
    EXPECT_EQ(o.result, -1);
    // Refused at the expansion limit, not for want of memory.
    EXPECT_EQ(o.err.rfind("Error parsing file: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("entity expansions"), std::string::npos) << o.err;
    EXPECT_TRUE(task.getStaticResources().empty());
  });
}

TEST_F(XmlReaderTest, ReadersShareTheParserPlatform) {
  // Each reader takes and gives back its own reference: one ending does not
  // pull the platform from under another.
  const std::string path = write("dsp.xml", single(R"(type="DSP" value="40")"));
  // optional lets first be destroyed partway through, so readers are created and destroyed in an
  // overlapping order.
  std::optional<XMLTaskDescription> first(std::in_place, path);
  {
    XMLTaskDescription second(path);
    ASSERT_EQ(read(second).result, 0);
  }
  ASSERT_EQ(read(*first).result, 0);
  EXPECT_EQ(first->getStaticResources(), (ResourceMap{{DSP, 40}}));
  first.reset();
  XMLTaskDescription third(path);
  ASSERT_EQ(read(third).result, 0);
  // DSP 40 over 20 cells per column gives 2 columns, read correctly after the other readers are
  // gone.
  EXPECT_EQ(third.getPhysicalResources(), (ResourceMap{{DSP, 2}}));
}
