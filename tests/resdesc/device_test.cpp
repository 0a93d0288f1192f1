/*
 * Checks the built-in device model against kCellTable, one row of expected figures per cell kind.
 * The global cell constants, the device's cell map, getCell and getCellName must all agree with
 * that table. The column table must equal fpga_device and keep its row and column layout. Copies
 * of cells must hold names of their own. Name lookups must be exact and fall back to EMPTY.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device.h"
#include "xml_task_description.h"

namespace {

// The expected figures for one kind; logicKind also predicts which kinds the resource margin
// enlarges in KindNamesAndMarginSensitivity.
struct CellFigures {
  RBType kind;
  const Cell* constant;
  const char* name;
  int perColumn;
  int weight;
  bool countable;
  int bitstreamSize;
  bool logicKind;
};

// Thirteen rows, as many as the device's cells; the per-kind loops of every test walk this table,
// so a new kind needs a row here and a new count in HoldsThirteenCellsEqualToTheirConstants.
const std::vector<CellFigures> kCellTable = {
    {ProcessingSystem, &ProcessingSystem_cell, "ProcessingSystem", 0, 0, false, 0, false},
    {IOB, &IOB_cell, "IOB", 40, 100, true, 14544, false},
    {CMT_FIFO, &CMT_FIFO_cell, "CMT_FIFO", 0, 0, false, 0, false},
    {DSP, &DSP_cell, "DSP", 20, 24, true, 11312, false},
    {CMT_TOP, &CMT_TOP_cell, "CMT_TOP", 0, 0, false, 0, false},
    {IOI, &IOI_cell, "IOI", 40, 100, false, 14544, false},
    {CLBl, &CLBl_cell, "CLBl", 50, 1, true, 14544, true},
    {CLBm, &CLBm_cell, "CLBm", 50, 4, true, 14544, true},
    {BRAM, &BRAM_cell, "BRAM", 10, 24, true, 63024, false},
    {SliceM, &SliceM_cell, "SliceM", 50, 4, true, 7272, true},
    {SliceL, &SliceL_cell, "SliceL", 50, 1, true, 7272, true},
    {Slice, &Slice_cell, "Slice", 50, 1, true, 7272, true},
    {EMPTY, &EMPTY_cell, "EMPTY", 0, 0, false, 0, false},
};

// Compares the nbCellsPerColumn field and its getter separately, so a getter that drifts from the
// field is caught.
void expectFigures(const Cell& cell, const CellFigures& f) {
  EXPECT_EQ(cell.name, f.name);
  EXPECT_EQ(cell.nbCellsPerColumn, f.perColumn) << f.name;
  EXPECT_EQ(cell.getNbCellsPerColumn(), f.perColumn) << f.name;
  EXPECT_EQ(cell.weight, f.weight) << f.name;
  EXPECT_EQ(cell.countable, f.countable) << f.name;
  EXPECT_EQ(cell.bitstreamSize, f.bitstreamSize) << f.name;
  EXPECT_EQ(cell.logicKind, f.logicKind) << f.name;
}

}  // namespace

TEST(DeviceModel, HoldsThirteenCellsEqualToTheirConstants) {
  Device device;
  // The map must hold exactly the keys 0 to 12 with no gaps, which the loop below checks in map
  // order.
  ASSERT_EQ(device.cells.size(), 13u);
  int expectedKey = 0;
  for (const auto& entry : device.cells) EXPECT_EQ(entry.first, expectedKey++);
  for (const CellFigures& f : kCellTable) {
    SCOPED_TRACE(f.name);
    expectFigures(*f.constant, f);
    // The map entry and getCell must both carry the same figures as the global constant for that
    // kind.
    expectFigures(device.cells.at(f.kind), f);
    expectFigures(device.getCell(f.kind), f);
    EXPECT_EQ(device.getCellName(f.kind), f.name);
  }
}

TEST(DeviceModel, IdentifiersAndColumnTable) {
  Device device;
  EXPECT_EQ(device.getDeviceID(), "xc7z020");
  EXPECT_EQ(device.package, "clg484");
  EXPECT_EQ(device.speedGrade, "-1");
  ASSERT_EQ(device.nbRows, 3);
  ASSERT_EQ(device.nbColumns, 76);
  ASSERT_EQ(device.columnTable.size(), 3u);
  // Element-by-element comparison with the global fpga_device table, with the row and column in
  // each failure message.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 76; ++c) ASSERT_EQ(device.columnTable[r][c], fpga_device[r][c]) << r << "," << c;

  struct Spot { int row, column; RBType kind; };
  // Spot checks that pin the layout, e.g. row 1 is ProcessingSystem at columns 0 and 20 and EMPTY
  // at 45, while row 0 is CLBl at 45 and 51.
  const Spot spots[] = {{0, 0, IOB},  {0, 1, IOI},     {0, 2, CMT_FIFO}, {0, 3, CMT_TOP},
                        {1, 0, ProcessingSystem},      {1, 20, ProcessingSystem},
                        {1, 21, CLBm}, {1, 45, EMPTY}, {2, 50, EMPTY},   {1, 51, CLBl},
                        {0, 45, CLBl}, {0, 51, CLBl},  {0, 11, DSP},     {0, 56, BRAM},
                        {0, 72, CMT_TOP}, {0, 73, CMT_FIFO}, {1, 74, IOI}, {2, 75, IOB}};
  for (const Spot& s : spots)
    EXPECT_EQ(device.columnTable[s.row][s.column], s.kind) << s.row << "," << s.column;

  int emptyColumns = 0, psColumns = 0;
  for (int c = 0; c < 76; ++c) {
    // Rows 1 and 2 are identical in every column; row 0 matches them only from column 21 on, and
    // not at column 45 or columns 46 to 50.
    EXPECT_EQ(fpga_device[1][c], fpga_device[2][c]) << c;
    if (c >= 21 && c != 45 && !(c > 45 && c <= 50))
      EXPECT_EQ(fpga_device[0][c], fpga_device[1][c]) << c;
    EXPECT_NE(fpga_device[0][c], ProcessingSystem) << c;
    EXPECT_NE(fpga_device[0][c], EMPTY) << c;
    for (int r = 0; r < 3; ++r) {
      EXPECT_GE(fpga_device[r][c], ProcessingSystem);
      EXPECT_LE(fpga_device[r][c], EMPTY);
      // The slice kinds from SliceM to Slice never occur as columns; they appear only as counts.
      EXPECT_TRUE(fpga_device[r][c] < SliceM || fpga_device[r][c] > Slice) << r << "," << c;
    }
    // Counted over row 1: 21 ProcessingSystem columns and 6 EMPTY ones.
    emptyColumns += fpga_device[1][c] == EMPTY;
    psColumns += fpga_device[1][c] == ProcessingSystem;
  }
  EXPECT_EQ(emptyColumns, 6);
  EXPECT_EQ(psColumns, 21);
}

// Copies are kept in a vector that outlives the device, so any name storage shared with the device
// or the constants would show up after the device is destroyed.
TEST(DeviceModel, CellCopiesOwnTheirNames) {
  // Copies made and destroyed in any order must not share storage.
  std::vector<Cell> copies;
  {
    Device device;
    for (int round = 0; round < 3; ++round)
      for (const CellFigures& f : kCellTable) copies.push_back(device.getCell(f.kind));
    // Starts from EMPTY_cell and then assigns, so copy assignment is exercised as well as copy
    // construction.
    Cell assigned = EMPTY_cell;
    assigned = device.getCell(CLBm);
    copies.push_back(assigned);
  }
  ASSERT_EQ(copies.size(), 3 * kCellTable.size() + 1);
  for (size_t i = 0; i < 3 * kCellTable.size(); ++i)
    EXPECT_EQ(copies[i].name, kCellTable[i % kCellTable.size()].name);
  EXPECT_EQ(copies.back().name, "CLBm");
  // The first copy is of ProcessingSystem, so changing its name must leave the global
  // ProcessingSystem_cell untouched.
  copies.front().name += "-changed";
  EXPECT_EQ(ProcessingSystem_cell.name, "ProcessingSystem");
}

TEST(DeviceModel, KindNamesAndMarginSensitivity) {
  Device device;
  for (const CellFigures& f : kCellTable) {
    EXPECT_EQ(device.getRBType(f.name), f.kind) << f.name;
    EXPECT_EQ(convertStringToRBType(&device, f.name), f.kind) << f.name;
    // Exactly the logic kinds are enlarged by the margin.
    EXPECT_EQ(device.getCell(f.kind).isSentitiveToResourceMargin(), f.logicKind) << f.name;
  }
  // Lookup is exact: an empty string, a different case, a partial name or a trailing space gives
  // EMPTY, and gives it the same way on every call.
  for (const char* unknown : {"", "clbl", "CLB", "DSP ", "Unknown"}) {
    EXPECT_EQ(device.getRBType(unknown), EMPTY) << '"' << unknown << '"';
    EXPECT_EQ(device.getRBType(unknown), device.getRBType(unknown));
  }
  // A value of the type that names no kind answers as an empty column.
  EXPECT_EQ(device.getCell(static_cast<RBType>(13)).name, "EMPTY");
  EXPECT_EQ(device.getCell(static_cast<RBType>(15)).getNbCellsPerColumn(), 0);
}
