// Built-in device model: the cell kinds of the fabric and the column table
// that a task's resource needs are counted against.
#ifndef TARVEL_RESOURCE_DESCRIPTION_DEVICE_H
#define TARVEL_RESOURCE_DESCRIPTION_DEVICE_H

#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Kinds of device cells. Maps keyed by this type walk the kinds in this order.
enum RBType {
  ProcessingSystem,
  IOB,
  CMT_FIFO,
  DSP,
  CMT_TOP,
  IOI,
  CLBl,
  CLBm,
  BRAM,
  SliceM,
  SliceL,
  Slice,
  EMPTY
};

// One kind of cell. A value type: copies are independent, each owning its name.
class Cell {
 public:
  Cell(std::string name, int nbCellsPerColumn, int weight, bool countable,
       int bitstreamSize, bool logicKind)
      : name(std::move(name)),
        nbCellsPerColumn(nbCellsPerColumn),
        weight(weight),
        countable(countable),
        bitstreamSize(bitstreamSize),
        logicKind(logicKind) {}
  // The name is a std::string, so releasing it here is safe for every copy.
  ~Cell() = default;
  Cell(const Cell&) = default;
  Cell& operator=(const Cell&) = default;

  int getNbCellsPerColumn() const;
  // The margin applies to the logic kinds (CLB and slice cells), whose use
  // grows with placement and routing; hard blocks are counted as reported.
  bool isSentitiveToResourceMargin() const;

  std::string name;
  int nbCellsPerColumn;
  int weight;
  bool countable;
  int bitstreamSize;  // bytes of configuration data of one column in one row
  bool logicKind;
};

// One set of these per unit that includes the header.
static const Cell ProcessingSystem_cell("ProcessingSystem", 0, 0, false, 0, false);
static const Cell IOB_cell("IOB", 40, 100, true, 14544, false);
static const Cell CMT_FIFO_cell("CMT_FIFO", 0, 0, false, 0, false);
static const Cell DSP_cell("DSP", 20, 24, true, 11312, false);
static const Cell CMT_TOP_cell("CMT_TOP", 0, 0, false, 0, false);
static const Cell IOI_cell("IOI", 40, 100, false, 14544, false);
static const Cell CLBl_cell("CLBl", 50, 1, true, 14544, true);
static const Cell CLBm_cell("CLBm", 50, 4, true, 14544, true);
static const Cell BRAM_cell("BRAM", 10, 24, true, 63024, false);
static const Cell SliceM_cell("SliceM", 50, 4, true, 7272, true);
static const Cell SliceL_cell("SliceL", 50, 1, true, 7272, true);
static const Cell Slice_cell("Slice", 50, 1, true, 7272, true);
static const Cell EMPTY_cell("EMPTY", 0, 0, false, 0, false);

// RBType value of the cells of each column of each row of the built-in device.
static const int fpga_device[3][76] = {
    {1, 5, 2, 4, 7, 7, 7, 7, 8, 7, 7, 3, 7, 7, 7, 7, 3, 7, 7, 8,
     6, 7, 6, 7, 8, 7, 7, 3, 7, 7, 6, 7, 6, 7, 6, 7, 6, 8, 7, 6,
     7, 6, 7, 6, 7, 6, 6, 6, 6, 6, 6, 6, 7, 6, 7, 6, 8, 7, 7, 3,
     7, 7, 7, 7, 3, 7, 7, 8, 6, 7, 6, 7, 4, 2, 5, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 7, 6, 7, 8, 7, 7, 3, 7, 7, 6, 7, 6, 7, 6, 7, 6, 8, 7, 6,
     7, 6, 7, 6, 7, 12, 12, 12, 12, 12, 12, 6, 7, 6, 7, 6, 8, 7, 7, 3,
     7, 7, 7, 7, 3, 7, 7, 8, 6, 7, 6, 7, 4, 2, 5, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 7, 6, 7, 8, 7, 7, 3, 7, 7, 6, 7, 6, 7, 6, 7, 6, 8, 7, 6,
     7, 6, 7, 6, 7, 12, 12, 12, 12, 12, 12, 6, 7, 6, 7, 6, 8, 7, 7, 3,
     7, 7, 7, 7, 3, 7, 7, 8, 6, 7, 6, 7, 4, 2, 5, 1}};

// The built-in device.
class Device {
 public:
  // Row pointers share fpga_device; the table itself is never copied.
  Device();

  // Kind named by a task description; a text that names no kind gives EMPTY.
  RBType getRBType(std::string type) const;
  // Copy of the kind's cell; a value outside the enumeration gives EMPTY's.
  Cell getCell(RBType type) const;
  std::string getCellName(RBType type) const;
  std::string getDeviceID() const;

  std::string deviceID;
  std::string package;
  std::string speedGrade;
  int reservedValue1;  // nothing in the model reads the unnamed figures
  std::vector<const int*> columnTable;  // row i points at row i of fpga_device
  int nbRows;
  int nbColumns;
  std::map<RBType, Cell> cells;
  std::list<int> reservedList;
  int reservedValue2;
  int reservedValue3;
};

#endif
