#ifndef RECONFIGURATION_UNIT_H
#define RECONFIGURATION_UNIT_H

#include <systemc>

#include "window_function.h"

// Busy accounting of one hardware or software reconfiguration engine.
class ReconfigurationUnit {
public:
    ReconfigurationUnit();

    bool isBusy() const;
    void setBusy(bool b);
    sc_core::sc_time getBusyTime() const;
    sc_core::sc_time getRequestTime() const;
    // Books the busy time up to now and returns the rate over the last window.
    double getOccupationRateOverLastWindow();

private:
    void bookBusyTimeUntilNow();

    bool busy;
    sc_core::sc_time busyTime;
    sc_core::sc_time requestTime;
    sc_core::sc_time lastSampleTime;
    sc_core::sc_time busyTimeAtLastSample;
    WindowFunction window;
};

#endif
