// Safety zones and envelopes of the simulated controller.
#include "SimController.hpp"

namespace fake {

void installZonesModel(SimController& sim) {
    FakeController& c = sim.controller();
    SimState& s = sim.raw();
    std::mutex& m = sim.mutex();
    // Forty zones, numbered 0 to 39, each named after its number, e.g. zone7.
    for (int i = 0; i < 40; ++i) {
        s.zones[i].id = i;
        s.zones[i].name = "zone" + std::to_string(i);
    }
    c.handle("SafetyZoneOperation", [&](int& n, SafetyZoneDataInterface& zone, int& op) {
        std::lock_guard<std::mutex> lock(m);
        // op 0 copies the stored zone out; op 1 stores the caller's zone and answers true.
        if (n < 0 || n >= 40) return false;
        if (op == 0) {
            zone = s.zones[n];
            return true;
        }
        s.zones[n] = zone;
        return op == 1;
    });
    // Flattens the corners into x, y, z triples: two corners give six values, and no corners
    // answer false with values emptied.
    c.handle("CalculateParasInSafetyZone", [](SafetyZoneDataInterface& zone, std::vector<robpose>& corners) {
        zone.values.clear();
        for (const robpose& p : corners) zone.values.insert(zone.values.end(), {p.x, p.y, p.z});
        return !corners.empty();
    });
    c.handle("ChannelSafetyZoneOperation", [&](int& channel, std::vector<int>& ids, int& op, int& status) {
        std::lock_guard<std::mutex> lock(m);
        // operator[] creates an empty list for a channel never seen before, so reading that
        // channel answers no ids.
        std::vector<int>& assigned = s.channelZones[channel];
        status = 0;
        if (op == 0) {
            ids = assigned;
            return true;
        }
        for (int id : ids) {
            if (op == 1) {
                // Ids arrive one-based and are kept zero-based: adding id 3 stores 2, and removing
                // id 3 erases only the first stored 2.
                assigned.push_back(id - 1);
            } else {
                for (auto it = assigned.begin(); it != assigned.end(); ++it)
                    if (*it == id - 1) {
                        assigned.erase(it);
                        break;
                    }
            }
        }
        return true;
    });
    c.handle("EnvelopOperation", [&](int& selector, int& n, EnvelopDataInterface& envelop, int& op) {
        std::lock_guard<std::mutex> lock(m);
        auto key = std::make_pair(selector, n);
        if (op == 0) {
            auto it = s.envelops.find(key);
            // An envelope that was never written leaves the caller's envelop unchanged but still
            // answers true.
            if (it != s.envelops.end()) envelop = it->second;
            return true;
        }
        s.envelops[key] = envelop;
        return op == 1;
    });
}

}  // namespace fake
