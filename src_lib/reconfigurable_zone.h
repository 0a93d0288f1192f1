#ifndef RECONFIGURABLE_ZONE_H
#define RECONFIGURABLE_ZONE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <systemc>

#include "resources.h"
#include "rz_config.h"
#include "states.h"
#include "task_implementation.h"
#include "window_function.h"

// A reconfigurable zone of the fabric (Hardware) or a processor core
// (Software): the implementations it can host, its state and the time it
// spent in each state, for itself and for the implementation it holds.
class RZ {
public:
    // Writes the zone's start-up lines to the log.
    RZ(std::string name, std::vector<TaskImplementation> implementations, PEImplementation type);

    // The zone owns its operating point: a copy would share and free it twice.
    RZ(const RZ&) = delete;
    RZ& operator=(const RZ&) = delete;

    std::string getName() const;
    PEImplementation get_implementation_type() const;

    std::vector<TaskImplementation> getTaskImplementationVector() const;
    std::vector<TaskImplementation>* getTaskImplementationVectorPtr();

    Resources* get_resources_ptr();
    void setResources(std::map<std::string, int>& resources);

    RZState getRZState() const;
    // Books the time spent in the current state, then enters the new one.
    // A zone without implementations never changes state.
    void setRZState(RZState state);

    void setCurrentImplementationID(int id);
    // The invalid placeholder when the index lies outside the list.
    TaskImplementation getCurrentImplementation() const;

    // Booked so far; the time since the last state change is not included.
    sc_core::sc_time getOccupationTime(RZState state) const;
    double getStateOccupationRateOverLastWindow(RZState state);
    void resetWindow();

    Config_fct_point* getConfigFctPoint();
    // Copies voltage and frequency; the caller's pointer is not kept.
    void setConfigFctPoint(Config_fct_point* point);

    void setGroupDomainName(std::string name);
    std::string getGroupDomainName() const;

private:
    static const int NB_RZ_STATES = 5;

    bool hasCurrentImplementation() const;

    std::string name;
    std::string groupDomainName;
    std::unique_ptr<Config_fct_point> configFctPoint;
    std::vector<TaskImplementation> implementations;
    PEImplementation implementationType;
    Resources resources;
    std::map<RZState, sc_core::sc_time> occupation;
    sc_core::sc_time implementationAccountingTime;
    RZState state;
    int currentImplementationID;
    sc_core::sc_time zoneAccountingTime;
    sc_core::sc_time windowStart;
    WindowFunction windows[NB_RZ_STATES];
    sc_core::sc_time lastSamples[NB_RZ_STATES];
};

#endif
