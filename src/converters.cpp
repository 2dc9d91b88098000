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

// A zone's data array as handed to the application: room for the values of any kind,
// zero beyond those the controller sent, so that a zone read back and written again,
// also with its kind changed, is never read past its end. Null when none were sent.
double* zoneValuesArray(const std::vector<double>& values) {
    if (values.empty()) return nullptr;
    const std::size_t size = std::max(values.size(), zoneValueCount(1));
    double* array = new double[size]();
    std::copy(values.begin(), values.end(), array);
    return array;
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
    // The kind alone decides how many values are sent; the count field is not read.
    wire.points = ArrayToVector(zone.data, zoneValueCount(zone.kind));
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
    std::unique_ptr<double[]> data(zoneValuesArray(wire.points));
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
