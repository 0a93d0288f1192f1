#ifndef WINDOW_FUNCTION_H
#define WINDOW_FUNCTION_H

#include <list>
#include <systemc>

// Sliding window of occupation samples: keeps the last
// WINDOW_FUNCTION_PERIOD / ANALOG_TRACE_SAMPLING_PERIOD samples and turns
// them into the share of those sampling periods they cover.
class WindowFunction {
public:
    static sc_core::sc_time WINDOW_FUNCTION_PERIOD;
    static sc_core::sc_time ANALOG_TRACE_SAMPLING_PERIOD;

    static void setWindowFunctionPeriod(sc_core::sc_time period);
    static void setAnalogTraceSamplingPeriod(sc_core::sc_time period);

    void setNewValue(sc_core::sc_time value);
    // Percentage of the last n sampling periods covered by the n samples.
    double getInstantOccupationRate();

private:
    // Number of samples a window keeps; 1 while no sampling period is set.
    static int getWindowLength();

    std::list<sc_core::sc_time> samples;
};

#endif
