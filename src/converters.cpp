// Conversions between the public structures and the wire structures.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "Corvane.h"
#include "WireTypes.hpp"
#include "wirecopy.hpp"

namespace Corvane {

namespace {

// Data values of a zone, by kind: two points for kinds 0 and 2, three for kind 1.
std::size_t zoneValueCount(int kind) {
    switch (kind) {
        case 0:
        case 2:
            return 6;
        case 1:
            return 9;
        default:
            return 0;
    }
}

// How many values a zone's data array holds: its count field when set (negative:
// none), otherwise as many as any kind reads.
std::size_t zoneValuesHeld(const SafetyZoneData& zone) {
    if (zone.data_count == 0) return zoneValueCount(1);
    return zone.data_count < 0 ? 0 : static_cast<std::size_t>(zone.data_count);
}

// A new[] copy of the text with its terminating NUL; the caller owns it.
char* newName(const std::string& text) {
    char* name = new char[text.size() + 1];
    std::memcpy(name, text.c_str(), text.size() + 1);
    return name;
}

// A missing name is sent as an empty one rather than read through a null pointer.
std::string nameOrEmpty(const char* name) { return name ? std::string(name) : std::string(); }

constexpr std::size_t kEnvelopValueCount = 4;

}  // namespace

double* VectorToArray(const std::vector<double>& values) {
    if (values.empty()) return nullptr;
    double* array = new double[values.size()];
    std::copy(values.begin(), values.end(), array);
    return array;
}

std::vector<double> ArrayToVector(const double* values, std::size_t count) {
    if (!values || count == 0) return {};
    return std::vector<double>(values, values + count);
}

SafetyZoneDataInterface ToSafetyZoneDataInterface(const SafetyZoneData& zone) {
    SafetyZoneDataInterface wire;
    wire.id = zone.id;
    wire.name = nameOrEmpty(zone.name);
    wire.name2 = nameOrEmpty(zone.name2);
    wire.field4 = zone.field4;
    wire.kind = zone.kind;
    // The kind decides how many values are sent. A count field that is set (a zone
    // read back from the controller has it) tells how many values `data` holds: never
    // more than those are read.
    wire.points = ArrayToVector(zone.data, std::min(zoneValueCount(zone.kind), zoneValuesHeld(zone)));
    wire.field8 = zone.field8;
    wire.enabled = zone.enabled;
    wire.flag2 = zone.flag2;
    wire.field11 = zone.field11;
    wire.field12 = zone.field12;
    return wire;
}

SafetyZoneData ToSafetyZoneData(const SafetyZoneDataInterface& wire) {
    // Owned here until every allocation has succeeded, then handed to the caller.
    std::unique_ptr<char[]> name(newName(wire.name));
    std::unique_ptr<char[]> name2(newName(wire.name2));
    std::unique_ptr<double[]> data(VectorToArray(wire.points));
    SafetyZoneData zone;
    zone.id = wire.id;
    zone.name = name.release();
    zone.name2 = name2.release();
    zone.field4 = wire.field4;
    zone.kind = wire.kind;
    zone.data = data.release();
    zone.data_count = static_cast<int>(wire.points.size());
    zone.field8 = wire.field8;
    zone.enabled = wire.enabled;
    zone.flag2 = wire.flag2;
    zone.field11 = wire.field11;
    zone.field12 = wire.field12;
    return zone;
}

EnvelopDataInterface ToEnvelopDataInterface(const EnvelopData& envelop) {
    EnvelopDataInterface wire;
    wire.id = envelop.id;
    wire.kind = envelop.kind;
    wire.name = nameOrEmpty(envelop.name);
    wire.name2 = nameOrEmpty(envelop.name2);
    wire.data = ArrayToVector(envelop.data, kEnvelopValueCount);
    wire.enabled = envelop.enabled;
    return wire;
}

EnvelopData ToEnvelopData(const EnvelopDataInterface& wire) {
    std::unique_ptr<char[]> name(newName(wire.name));
    std::unique_ptr<char[]> name2(newName(wire.name2));
    std::unique_ptr<double[]> data(VectorToArray(wire.data));
    EnvelopData envelop;
    envelop.id = wire.id;
    envelop.kind = wire.kind;
    envelop.name = name.release();
    envelop.name2 = name2.release();
    envelop.data = data.release();
    envelop.data_count = static_cast<int>(wire.data.size());
    envelop.enabled = wire.enabled;
    return envelop;
}

}  // namespace Corvane
