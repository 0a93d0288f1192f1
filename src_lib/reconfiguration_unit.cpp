#include "reconfiguration_unit.h"

#include <algorithm>

using sc_core::sc_time;

ReconfigurationUnit::ReconfigurationUnit()
    : busy(false),
      busyTime(sc_core::SC_ZERO_TIME),
      requestTime(sc_core::SC_ZERO_TIME),
      lastSampleTime(sc_core::SC_ZERO_TIME),
      busyTimeAtLastSample(sc_core::SC_ZERO_TIME) {}

bool ReconfigurationUnit::isBusy() const { return busy; }

// A busy period spanning a sample is split at it: counting from the later of
// the two times books each part once.
void ReconfigurationUnit::bookBusyTimeUntilNow() {
    if (busy) busyTime += sc_core::sc_time_stamp() - std::max(requestTime, lastSampleTime);
}

void ReconfigurationUnit::setBusy(bool b) {
    bookBusyTimeUntilNow();
    busy = b;
    if (b) requestTime = sc_core::sc_time_stamp();
}

sc_time ReconfigurationUnit::getBusyTime() const { return busyTime; }

sc_time ReconfigurationUnit::getRequestTime() const { return requestTime; }

double ReconfigurationUnit::getOccupationRateOverLastWindow() {
    bookBusyTimeUntilNow();
    lastSampleTime = sc_core::sc_time_stamp();
    sc_time delta = busyTime - busyTimeAtLastSample;
    busyTimeAtLastSample = busyTime;
    window.setNewValue(delta);
    return window.getInstantOccupationRate();
}
