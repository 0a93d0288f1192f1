/*
 * Keeps, for one zone or core, the implementations it can host and books simulated time to the
 * state it was in each time that state changes. setRZState is the only place where time is added:
 * it charges the interval since the last change to the current implementation and to the zone,
 * counting Running time under Active as well. The window rate forces a booking in the same state
 * before reading the totals, so its delta reaches up to now. resetWindow moves the point from
 * which the zone's own booking counts; the implementation's booking ignores it.
 */
#include "reconfigurable_zone.h"

#include <sstream>
#include <utility>

#include "simulation_controller.h"
#include "utils.h"

using sc_core::sc_time;

RZ::RZ(std::string zone_name, std::vector<TaskImplementation> impls, PEImplementation type)
    : name(std::move(zone_name)),
      configFctPoint(new Config_fct_point(0.0f, 0.0f)),
      implementations(std::move(impls)),
      implementationType(type),
      implementationAccountingTime(sc_core::SC_ZERO_TIME),
      state(Blank),
      currentImplementationID(0),
      zoneAccountingTime(sc_core::SC_ZERO_TIME),
      windowStart(sc_core::SC_ZERO_TIME) {
    // Puts every one of the five states in the map at zero, so getOccupationTime and the window
    // delta find an entry for each; s runs over RZState values 0 to 4.
    for (int s = 0; s < NB_RZ_STATES; s++) {
        occupation[static_cast<RZState>(s)] = sc_core::SC_ZERO_TIME;
        lastSamples[s] = sc_core::SC_ZERO_TIME;
    }

    std::ostringstream header;
    header << (implementationType == Software ? "Processor " : "RZ ") << name << " can host: \n";
    log_text(header.str());
    for (const TaskImplementation& impl : implementations) {
        std::ostringstream line;
        line << "Implementation " << impl.getImplementationName() << " of task " << impl.getTaskName()
             << " (" << impl.getCompressedReconfigurationTime() << ", " << impl.getPreloadReconfigurationTime()
             << ") \n";
        log_text(line.str());
    }
}

std::string RZ::getName() const { return name; }

PEImplementation RZ::get_implementation_type() const { return implementationType; }

std::vector<TaskImplementation> RZ::getTaskImplementationVector() const { return implementations; }

std::vector<TaskImplementation>* RZ::getTaskImplementationVectorPtr() { return &implementations; }

Resources* RZ::get_resources_ptr() { return &resources; }

void RZ::setResources(std::map<std::string, int>& res) { resources = Resources(res); }

RZState RZ::getRZState() const { return state; }

// Negative ids and ids at or past the list size both count as having no implementation.
bool RZ::hasCurrentImplementation() const {
    return currentImplementationID >= 0 && static_cast<std::size_t>(currentImplementationID) < implementations.size();
}

void RZ::setRZState(RZState new_state) {
    // A zone without implementations keeps its state and books nothing, so its totals stay at
    // zero.
    if (implementations.empty()) return;

    sc_time now = sc_core::sc_time_stamp();
    RZState old = state;

    // An index outside the list has no implementation to book to; the zone's
    // own accounting still goes on.
    if (hasCurrentImplementation()) {
        TaskImplementation& impl = implementations[currentImplementationID];
        sc_time elapsed = now - implementationAccountingTime;
        impl.addOccupationTime(old, elapsed);
        if (old == Running) impl.addOccupationTime(Active, elapsed);
    }

    // Only time after windowStart counts for the zone: last change at 10 ns, window reset at 30
    // ns, change at 50 ns books 20 ns to the zone but 40 ns to the implementation.
    sc_time elapsed = now - Utils::maxTime(zoneAccountingTime, windowStart);
    occupation[old] += elapsed;
    if (old == Running) occupation[Active] += elapsed;

    // All three marks move to now, so the next change books from here.
    implementationAccountingTime = now;
    state = new_state;
    zoneAccountingTime = now;
}

void RZ::setCurrentImplementationID(int id) { currentImplementationID = id; }

TaskImplementation RZ::getCurrentImplementation() const {
    if (!hasCurrentImplementation()) return TaskImplementation();
    return implementations[currentImplementationID];
}

sc_time RZ::getOccupationTime(RZState s) const {
    auto it = occupation.find(s);
    return it == occupation.end() ? sc_core::SC_ZERO_TIME : it->second;
}

double RZ::getStateOccupationRateOverLastWindow(RZState s) {
    // States outside 0 to 4 give 0 and leave the samples untouched.
    if (s < 0 || s >= NB_RZ_STATES) return 0.0;
    // Re-entering the current state books the open interval without changing state, so the totals
    // below include the time up to now.
    setRZState(state);
    // The window gets the growth since the previous call: a total of 70 ns after 40 ns at the last
    // call feeds 30 ns.
    sc_time delta = occupation[s] - lastSamples[s];
    lastSamples[s] = occupation[s];
    windows[s].setNewValue(delta);
    return windows[s].getInstantOccupationRate();
}

void RZ::resetWindow() { windowStart = sc_core::sc_time_stamp(); }

Config_fct_point* RZ::getConfigFctPoint() { return configFctPoint.get(); }

void RZ::setConfigFctPoint(Config_fct_point* point) {
    // A null point leaves the zone's current values as they are.
    if (point == nullptr) return;
    configFctPoint->voltage = point->voltage;
    configFctPoint->frequency = point->frequency;
}

void RZ::setGroupDomainName(std::string group_name) { groupDomainName = std::move(group_name); }

std::string RZ::getGroupDomainName() const { return groupDomainName; }
