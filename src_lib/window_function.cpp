#include "window_function.h"

#include <climits>

using sc_core::sc_time;

sc_time WindowFunction::WINDOW_FUNCTION_PERIOD = sc_core::SC_ZERO_TIME;
sc_time WindowFunction::ANALOG_TRACE_SAMPLING_PERIOD = sc_core::SC_ZERO_TIME;

void WindowFunction::setWindowFunctionPeriod(sc_time period) { WINDOW_FUNCTION_PERIOD = period; }

void WindowFunction::setAnalogTraceSamplingPeriod(sc_time period) { ANALOG_TRACE_SAMPLING_PERIOD = period; }

int WindowFunction::getWindowLength() {
    if (ANALOG_TRACE_SAMPLING_PERIOD == sc_core::SC_ZERO_TIME) return 1;
    // sc_time / sc_time is the exact tick ratio; to_seconds() quotients can
    // land just below an integer and lose a sample.
    double ratio = WINDOW_FUNCTION_PERIOD / ANALOG_TRACE_SAMPLING_PERIOD;
    if (ratio >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(ratio);
}

void WindowFunction::setNewValue(sc_time value) {
    std::size_t length = static_cast<std::size_t>(getWindowLength() < 1 ? 1 : getWindowLength());
    if (!samples.empty() && samples.size() >= length) samples.pop_front();
    samples.push_back(value);
}

double WindowFunction::getInstantOccupationRate() {
    sc_time sum = sc_core::SC_ZERO_TIME;
    for (const sc_time& s : samples) sum += s;
    // Computed on tick counts so that full samples give exactly 100.
    double covered = static_cast<double>(samples.size()) *
                     static_cast<double>(ANALOG_TRACE_SAMPLING_PERIOD.value());
    if (covered == 0.0) return 0.0;
    return static_cast<double>(sum.value()) * 100.0 / covered;
}
