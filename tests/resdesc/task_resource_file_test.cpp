/*
 * Tests the base resource reader through PresetTask, whose readResourceFile copies two preset maps
 * into the physical and static maps instead of parsing a file. With those maps in place, the tests
 * drive the base's folding of CLB counts into slices and its all-or-nothing behaviour on overflow.
 * They also cover the device class inferred from the identifier, the device that setDeviceID
 * replaces, the class-wide margin, the info printout and deletion through a base pointer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "stream_capture.h"
#include "task_resource_file.h"

namespace {

using ResourceMap = std::map<RBType, int>;

// A reader whose file is a map given in advance.
class PresetTask : public TaskResourceFile {
 public:
  explicit PresetTask(ResourceMap physical = {}, ResourceMap cells = {})
      : TaskResourceFile("preset"), presetPhysical(std::move(physical)), presetCells(std::move(cells)) {}
  // Replaces whatever the base maps held, so calling it again resets both maps to the presets.
  int readResourceFile() override {
    physicalResources = presetPhysical;
    staticResources = presetCells;
    return 0;
  }
  // Leaves the task without a device, so info can be checked without one.
  void dropDevice() { device = nullptr; }

 private:
  ResourceMap presetPhysical;
  ResourceMap presetCells;
};

}  // namespace

TEST(TaskResourceFile, StartsEmptyWithADevice) {
  PresetTask task;
  EXPECT_EQ(task.getName(), "preset");
  EXPECT_EQ(task.getDeviceID(), "");
  EXPECT_EQ(task.getDeviceClass(), 0);
  ASSERT_NE(task.getDevicePtr(), nullptr);
  EXPECT_EQ(task.getDevicePtr()->getDeviceID(), "xc7z020");
  EXPECT_TRUE(task.getPhysicalResources().empty());
  EXPECT_TRUE(task.getStaticResources().empty());
}

TEST(TaskResourceFile, ConvertResourceMapFoldsClbIntoSlices) {
  struct Case { ResourceMap input, expected; };
  // Each CLBl becomes two Slices (3 gives 6), and each CLBm becomes one SliceM plus one Slice.
  // These add to existing entries: CLBl 1, CLBm 1, Slice 5 and SliceM 1 give Slice 2+1+5=8 and
  // SliceM 2. The CLB keys disappear, other kinds pass through unchanged, and negative counts fold
  // too (-2 gives -4).
  const std::vector<Case> cases = {
      {{}, {}},
      {{{CLBl, 3}}, {{Slice, 6}}},
      {{{CLBm, 2}}, {{SliceM, 2}, {Slice, 2}}},
      {{{CLBl, 1}, {CLBm, 1}, {Slice, 5}, {SliceM, 1}}, {{SliceM, 2}, {Slice, 8}}},
      {{{DSP, 4}, {SliceL, 3}}, {{DSP, 4}, {SliceL, 3}}},
      {{{CLBl, -2}, {BRAM, 1}}, {{BRAM, 1}, {Slice, -4}}},
  };
  PresetTask task;
  for (const Case& c : cases) {
    ResourceMap m = c.input;
    task.convertResourceMap(m);
    EXPECT_EQ(m, c.expected);
  }
}

TEST(TaskResourceFile, ConversionOverflowLeavesMapsUntouched) {
  PresetTask task;
  // INT_MAX/2+1 doubled passes INT_MAX, so folding throws overflow_error and the map keeps its
  // CLBl entry.
  const ResourceMap tooBig = {{CLBl, INT_MAX / 2 + 1}};
  ResourceMap m = tooBig;
  EXPECT_THROW(task.convertResourceMap(m), std::overflow_error);
  EXPECT_EQ(m, tooBig);
  // SliceM already holds INT_MAX, so the one SliceM added for the CLBm overflows.
  const ResourceMap sliceM = {{CLBm, 1}, {SliceM, INT_MAX}};
  m = sliceM;
  EXPECT_THROW(task.convertResourceMap(m), std::overflow_error);
  EXPECT_EQ(m, sliceM);

  // The physical map converts fine, the cell map does not: neither changes.
  PresetTask both({{CLBl, 1}}, {{CLBl, INT_MAX}});
  both.readResourceFile();
  // Both conversions are checked before either map is written, so the physical map stays unfolded
  // even though it alone would fit.
  EXPECT_THROW(both.convertAllResourceMaps(), std::overflow_error);
  EXPECT_EQ(both.getPhysicalResources(), (ResourceMap{{CLBl, 1}}));
  EXPECT_EQ(both.getStaticResources(), (ResourceMap{{CLBl, INT_MAX}}));
}

TEST(TaskResourceFile, ConvertAllResourceMapsConvertsBoth) {
  PresetTask task({{CLBl, 3}, {CLBm, 1}, {DSP, 1}}, {{CLBl, 120}, {CLBm, 30}, {DSP, 13}});
  task.readResourceFile();
  task.convertAllResourceMaps();
  // Physical: 3 CLBl give 6 Slices and 1 CLBm gives 1 Slice, so 7 Slices and 1 SliceM. Static:
  // 120×2+30 gives 270 Slices.
  EXPECT_EQ(task.getPhysicalResources(), (ResourceMap{{DSP, 1}, {SliceM, 1}, {Slice, 7}}));
  EXPECT_EQ(task.getStaticResources(), (ResourceMap{{DSP, 13}, {SliceM, 30}, {Slice, 270}}));
}

TEST(TaskResourceFile, InferDeviceClassFromFirstCharacter) {
  struct Case { const char* id; int expected; };
  // Only a leading '5' gives class 1 and a leading '6' gives class 2; an empty id, a leading
  // space, '7' or '4' all give 0.
  const Case cases[] = {{"", 0}, {"5", 1}, {"5vlx110t", 1}, {"6slx", 2},
                        {"xc7z020", 0}, {" 5", 0}, {"7", 0}, {"4", 0}};
  // The identifier can only come from a device; a subclass sets it directly.
  struct IdTask : PresetTask {
    // deviceID is a member the subclass can write, which skips the device that setDeviceID would
    // otherwise install.
    void setRawId(const std::string& id) { deviceID = id; }
  } task;
  for (const Case& c : cases) {
    task.setRawId(c.id);
    task.inferDeviceClass();
    EXPECT_EQ(task.getDeviceClass(), c.expected) << '"' << c.id << '"';
  }
}

TEST(TaskResourceFile, SetDeviceIdTakesTheIdentifierFromANewDevice) {
  PresetTask task({{DSP, 2}}, {{DSP, 30}});
  task.readResourceFile();
  Device* before = task.getDevicePtr();
  for (const char* text : {"5vlx", "6slx", "", "anything"}) {
    // Whatever text is passed, the id becomes the model's xc7z020 with class 0, and the task holds
    // a new device object.
    task.setDeviceID(text);
    EXPECT_EQ(task.getDeviceID(), "xc7z020");
    EXPECT_EQ(task.getDeviceClass(), 0);
  }
  Device* after = task.getDevicePtr();
  EXPECT_NE(after, before);
  // Pointers handed out earlier stay usable.
  EXPECT_EQ(before->getDeviceID(), "xc7z020");
  EXPECT_EQ(task.getPhysicalResources(), (ResourceMap{{DSP, 2}}));
}

TEST(TaskResourceFile, ClassWideMargin) {
  TaskResourceFile::setStaticResourcesMargin(12.5);
  EXPECT_EQ(TaskResourceFile::getStaticResourceMargin(), 12.5);
  // The margin is a class-wide static, so it is set back to 0 to keep later tests at the default.
  TaskResourceFile::setStaticResourcesMargin(0.0);
  EXPECT_EQ(TaskResourceFile::getStaticResourceMargin(), 0.0);
}

TEST(TaskResourceFile, InfoPrintsColumnsInKindOrder) {
  struct Case { ResourceMap physical; bool withDevice; std::string expected; };
  // info prints only the physical map, ordered by kind key rather than by insertion; zero and
  // negative counts are printed too, and the EMPTY entry in the cell map never appears.
  const std::vector<Case> cases = {
      {{}, true, "\nTask requires:\n"},
      {{{Slice, 8}, {DSP, 1}, {SliceM, 1}, {BRAM, -1}}, true,
       "\nTask requires:\n\t1 DSP column(s)\n\t-1 BRAM column(s)\n\t1 SliceM column(s)\n\t8 Slice column(s)\n"},
      // No device: the names still come from the built-in model.
      {{{IOB, 2}, {CMT_TOP, 0}}, false, "\nTask requires:\n\t2 IOB column(s)\n\t0 CMT_TOP column(s)\n"},
  };
  for (const Case& c : cases) {
    PresetTask task(c.physical, {{EMPTY, 99}});
    task.readResourceFile();
    if (!c.withDevice) task.dropDevice();
    StreamCapture capture;
    task.info();
    EXPECT_EQ(capture.stdoutText(), c.expected);
    EXPECT_EQ(capture.stderrText(), "");
  }
}

TEST(TaskResourceFile, DeletedThroughItsBase) {
  struct FlagTask : PresetTask {
    explicit FlagTask(bool& destroyed) : destroyed(destroyed) {}
    ~FlagTask() override { destroyed = true; }
    bool& destroyed;
  };
  bool destroyed = false;
  // Destroying the task through a base-class unique_ptr must run FlagTask's destructor, which
  // needs the base destructor to be virtual.
  std::unique_ptr<TaskResourceFile> task = std::make_unique<FlagTask>(destroyed);
  task->setDeviceID("x");
  task.reset();
  EXPECT_TRUE(destroyed);
}
