/*
 * Builds the built-in device model. The constructor points each row of the column table at the
 * shared kind table and fills the kind-to-cell map, and the lookups then search that map by name
 * or by kind.
 */
#include "device.h"

Device::Device()
    : deviceID("xc7z020"),
      package("clg484"),
      speedGrade("-1"),
      reservedValue1(5),
      nbRows(3),
      nbColumns(76) {
  columnTable.resize(nbRows);
  for (int i = 0; i < nbRows; ++i) columnTable[i] = fpga_device[i];
  // Listed in enumeration order, so constants[kind] is the cell of that kind; reordering either
  // list would pair kinds with the wrong cells.
  const Cell* constants[] = {&ProcessingSystem_cell, &IOB_cell,    &CMT_FIFO_cell,
                             &DSP_cell,              &CMT_TOP_cell, &IOI_cell,
                             &CLBl_cell,             &CLBm_cell,   &BRAM_cell,
                             &SliceM_cell,           &SliceL_cell, &Slice_cell,
                             &EMPTY_cell};
  for (int kind = ProcessingSystem; kind <= EMPTY; ++kind)
    cells.emplace(static_cast<RBType>(kind), *constants[kind]);
  reservedValue2 = 4;
  reservedValue3 = 8;
}

RBType Device::getRBType(std::string type) const {
  // Linear search in kind order, where the first name that matches wins: "DSP" gives DSP, and an
  // unknown name falls through to EMPTY.
  for (const auto& entry : cells)
    if (entry.second.name == type) return entry.first;
  return EMPTY;
}

Cell Device::getCell(RBType type) const {
  auto it = cells.find(type);
  return it != cells.end() ? it->second : EMPTY_cell;
}

std::string Device::getCellName(RBType type) const { return getCell(type).name; }

std::string Device::getDeviceID() const { return deviceID; }

int Cell::getNbCellsPerColumn() const { return nbCellsPerColumn; }

bool Cell::isSentitiveToResourceMargin() const { return logicKind; }
