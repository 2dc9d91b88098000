// Public structures and their conversions to and from the wire structures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Corvane.h"
#include "WireTypes.hpp"
#include "support/AllocationProbe.hpp"

using namespace Corvane;

namespace {

// Each double of a default-constructed RobotPos and RobotJoint must equal this value; the tests
// only ever compare against it.
constexpr double kUnset = 9000000001.0;

// Lists the twelve doubles in declaration order, the six pose values first and the six external
// axes after, and leaves out the four cfg ints, so comparing two lists checks the doubles only.
std::vector<double> doublesOf(const RobotPos& p) {
    return {p.x, p.y, p.z, p.a, p.b, p.c, p.e1, p.e2, p.e3, p.e4, p.e5, p.e6};
}

// Takes ownership of what a converter allocated, so every test frees it.
struct Owned {
    std::vector<std::unique_ptr<char[]>> names;
    std::vector<std::unique_ptr<double[]>> arrays;
    // Null is accepted: a unique_ptr holding null frees nothing, so a field that a conversion
    // leaves empty can be taken too.
    void take(char* p) { names.emplace_back(p); }
    void take(double* p) { arrays.emplace_back(p); }
};

}  // namespace

TEST(PublicStructures, DefaultPositionAndJointHoldTheUnsetMarker) {
    RobotPos pos;
    for (double v : doublesOf(pos)) EXPECT_EQ(v, kUnset);
    EXPECT_EQ(pos.cfg1, 0);
    EXPECT_EQ(pos.cfg2, 0);
    EXPECT_EQ(pos.cfg3, 0);
    EXPECT_EQ(pos.cfg4, 0);

    // Three elements built by the vector check that every element gets the value through the
    // default constructor, not only a named variable.
    std::vector<RobotPos> many(3);
    for (const RobotPos& p : many)
        for (double v : doublesOf(p)) EXPECT_EQ(v, kUnset);

    RobotJoint j;
    // Reads twelve doubles from j1 on as one array, so the test relies on the joint's doubles
    // following j1 with no gaps.
    const double* values = &j.j1;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(values[i], kUnset) << i;
}

TEST(PublicStructures, PositionConstructorPutsTheIntsAroundTheExternalAxes) {
    // The arguments go six pose doubles, four cfg ints, then six external axes; the list below
    // shows the axes land in e1..e6 although they are passed after the ints.
    RobotPos p(1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 21, 22, 23, 24, 25, 26);
    EXPECT_EQ(doublesOf(p), (std::vector<double>{1, 2, 3, 4, 5, 6, 21, 22, 23, 24, 25, 26}));
    EXPECT_EQ(p.cfg1, 11);
    EXPECT_EQ(p.cfg2, 12);
    EXPECT_EQ(p.cfg3, 13);
    EXPECT_EQ(p.cfg4, 14);

    // Copied as a whole, the position is the wire pose field for field.
    pose wire;
    // The copy reads sizeof(pose) bytes out of the position, so the named fields only match when
    // both types share size and field offsets; the checks sample each group of fields.
    std::memcpy(&wire, &p, sizeof wire);
    EXPECT_EQ(wire.x, 1);
    EXPECT_EQ(wire.c, 6);
    EXPECT_EQ(wire.cfg1, 11);
    EXPECT_EQ(wire.cfg2, 12);
    EXPECT_EQ(wire.e1, 21);
    EXPECT_EQ(wire.e6, 26);
    EXPECT_EQ(wire.cfg3, 13);
    EXPECT_EQ(wire.cfg4, 14);
}

TEST(PublicStructures, ZoneAndEnvelopeDefaults) {
    SafetyZoneData z;
    EXPECT_EQ(z.id, -1);
    EXPECT_EQ(z.name, nullptr);
    EXPECT_EQ(z.name2, nullptr);
    EXPECT_EQ(z.data, nullptr);
    EXPECT_EQ(z.data_count, 0);
    EXPECT_EQ(z.kind, 0);
    EXPECT_FALSE(z.enabled);
    EXPECT_FALSE(z.flag2);
    // The OR is zero only when all four ints are zero, so one check covers them.
    EXPECT_EQ(z.field4 | z.field8 | z.field11 | z.field12, 0);

    EnvelopData e;
    EXPECT_EQ(e.id, -1);
    EXPECT_EQ(e.kind, -1);
    EXPECT_EQ(e.name, nullptr);
    EXPECT_EQ(e.name2, nullptr);
    EXPECT_EQ(e.data, nullptr);
    EXPECT_EQ(e.data_count, 0);
    EXPECT_FALSE(e.enabled);
}

TEST(Converters, VectorToArray) {
    // An empty vector gives null rather than a zero-length array.
    EXPECT_EQ(VectorToArray({}), nullptr);
    // Held in unique_ptr<double[]> so the test frees the result with delete[].
    std::unique_ptr<double[]> a(VectorToArray({1.5, -2.0, 3.25}));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[0], 1.5);
    EXPECT_EQ(a[1], -2.0);
    EXPECT_EQ(a[2], 3.25);
}

TEST(Converters, ArrayToVector) {
    const double values[] = {1, 2, 3};
    // A null pointer yields an empty vector whatever the count, and a zero count reads nothing.
    EXPECT_TRUE(ArrayToVector(nullptr, 5).empty());
    EXPECT_TRUE(ArrayToVector(values, 0).empty());
    EXPECT_EQ(ArrayToVector(values, 2), (std::vector<double>{1, 2}));
}

TEST(Converters, ZoneToWireTakesTheValueCountFromTheKindAlone) {
    double values[12];
    for (int i = 0; i < 12; ++i) values[i] = i + 0.5;
    // Each case pairs a kind and a count field with the values expected on the wire: kinds 0 and 2
    // send 6, kind 1 sends 9, kinds 3 and -1 send none, whatever countField holds (12, 0, 3, -2,
    // 9, 1 or 6).
    struct Case {
        int kind;
        int countField;
        std::size_t sent;
        bool enabled;  // flag2 is the other way, so that the two flags swapped show
    };
    // The count field is not read: a kind-1 zone sends its first 9 values whatever it says.
    for (Case c : {Case{0, 12, 6, true}, Case{1, 0, 9, false}, Case{1, 3, 9, true}, Case{1, -2, 9, false},
                   Case{2, 9, 6, true}, Case{2, 1, 6, false}, Case{3, 6, 0, true}, Case{-1, 6, 0, false}}) {
        SCOPED_TRACE(c.kind);
        // Fresh writable arrays each round; the wire side holds std::string, so the comparisons
        // below are by content.
        char name[] = "cell";
        char name2[] = "fence";
        SafetyZoneData z;
        z.id = 7;
        z.name = name;
        z.name2 = name2;
        z.field4 = 4;
        z.kind = c.kind;
        z.data = values;
        z.data_count = c.countField;
        z.field8 = 2;
        z.enabled = c.enabled;
        z.flag2 = !c.enabled;
        z.field11 = 11;
        z.field12 = 12;
        SafetyZoneDataInterface w = ToSafetyZoneDataInterface(z);
        EXPECT_EQ(w.id, 7);
        EXPECT_EQ(w.name, "cell");
        EXPECT_EQ(w.name2, "fence");
        EXPECT_EQ(w.field4, 4);
        EXPECT_EQ(w.kind, c.kind);
        // For kinds 3 and -1 sent is 0, so ArrayToVector gives an empty vector and no points may
        // go out even though data is non-null.
        EXPECT_EQ(w.points, ArrayToVector(values, c.sent));
        // The conversion fills only points; values stays empty for every kind.
        EXPECT_TRUE(w.values.empty());
        EXPECT_EQ(w.field8, 2);
        EXPECT_EQ(w.enabled, c.enabled);
        EXPECT_EQ(w.flag2, !c.enabled);
        EXPECT_EQ(w.field11, 11);
        EXPECT_EQ(w.field12, 12);
    }
}

TEST(Converters, ZoneToWireWithoutNamesOrDataSendsEmptyOnes) {
    SafetyZoneData z;
    // Kind 1 asks for 9 values, but with data null none are sent, and the null names go out as
    // empty strings.
    z.kind = 1;
    SafetyZoneDataInterface w = ToSafetyZoneDataInterface(z);
    EXPECT_EQ(w.name, "");
    EXPECT_EQ(w.name2, "");
    EXPECT_TRUE(w.points.empty());
}

TEST(Converters, ZoneFromWireAllocatesNamesAndData) {
    SafetyZoneDataInterface w;
    w.id = 3;
    w.name = "table";
    w.name2 = "";
    w.field4 = 4;
    w.kind = 1;
    w.points = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    w.values = {99};
    w.field8 = 8;
    w.enabled = true;
    w.flag2 = false;
    w.field11 = 11;
    w.field12 = 12;
    SafetyZoneData z = ToSafetyZoneData(w);
    // Declared before the first ASSERT, so its destructor frees name, name2 and data even when an
    // ASSERT ends the test early.
    Owned owned;
    owned.take(z.name);
    owned.take(z.name2);
    owned.take(z.data);
    EXPECT_EQ(z.id, 3);
    ASSERT_NE(z.name, nullptr);
    EXPECT_STREQ(z.name, "table");
    ASSERT_NE(z.name2, nullptr);
    // An empty wire name still comes back as an allocated, non-null empty string.
    EXPECT_STREQ(z.name2, "");
    EXPECT_EQ(z.field4, 4);
    EXPECT_EQ(z.kind, 1);
    ASSERT_EQ(z.data_count, 9);
    EXPECT_EQ(ArrayToVector(z.data, 9), w.points);
    EXPECT_EQ(z.field8, 8);
    EXPECT_TRUE(z.enabled);
    EXPECT_FALSE(z.flag2);
    EXPECT_EQ(z.field11, 11);
    EXPECT_EQ(z.field12, 12);

    // The flags the other way round.
    w.enabled = false;
    // With both flags the other way round, each must still land in its own field.
    w.flag2 = true;
    SafetyZoneData flipped = ToSafetyZoneData(w);
    owned.take(flipped.name);
    owned.take(flipped.name2);
    owned.take(flipped.data);
    EXPECT_FALSE(flipped.enabled);
    EXPECT_TRUE(flipped.flag2);
}

// A zone read with fewer values than a kind needs: the array holds 9 (zero past those
// read), the count says how many were read, and converting it back with any kind reads
// only the array.
TEST(Converters, ZoneFromWireHoldsRoomForEveryKind) {
    // Read counts below, at and above the 6 and 9 that kinds send.
    for (std::size_t read : {1u, 6u, 9u, 12u}) {
        SCOPED_TRACE(read);
        SafetyZoneDataInterface w;
        for (std::size_t i = 0; i < read; ++i) w.points.push_back(double(i + 1));
        SafetyZoneData z;
        {
#ifndef _WIN32
            // The probe is built only off Windows; its largest() is compared with the bytes the
            // data array needs.
            testsupport::AllocationProbe probe;
#endif
            z = ToSafetyZoneData(w);
#ifndef _WIN32
            // The array must hold max(read, 9) doubles: 9 for reads of 1, 6 or 9 and 12 for a read
            // of 12, so every kind can later be sent from it.
            EXPECT_GE(probe.largest(), std::max<std::size_t>(read, 9) * sizeof(double)) << "the array is too short";
#endif
        }
        Owned owned;
        owned.take(z.name);
        owned.take(z.name2);
        owned.take(z.data);
        // data_count keeps the number of values read, e.g. 1, not the 9 slots the array holds.
        EXPECT_EQ(z.data_count, int(read));
        std::vector<double> held = w.points;
        // Expected contents are the read values padded with zeros to 9; a read of 12 stays at 12.
        if (held.size() < 9) held.resize(9, 0.0);
        EXPECT_EQ(ArrayToVector(z.data, held.size()), held);
        for (int kind : {0, 1, 2}) {
            z.kind = kind;
            // Kind 1 sends 9 values and kinds 0 and 2 send 6; for a read of 1, kind 1 sends {1, 0,
            // 0, 0, 0, 0, 0, 0, 0}.
            const std::size_t sent = kind == 1 ? 9 : 6;
            EXPECT_EQ(ToSafetyZoneDataInterface(z).points, std::vector<double>(held.begin(), held.begin() + sent));
        }
    }
}

TEST(Converters, ZoneFromWireWithoutDataHasNoArray) {
    SafetyZoneData z = ToSafetyZoneData(SafetyZoneDataInterface());
    Owned owned;
    // Only the names are taken, as data is expected to stay null here.
    owned.take(z.name);
    owned.take(z.name2);
    EXPECT_STREQ(z.name, "");
    EXPECT_STREQ(z.name2, "");
    EXPECT_EQ(z.data, nullptr);
    EXPECT_EQ(z.data_count, 0);
}

TEST(Converters, EnvelopeToWireSendsExactlyFourValues) {
    // Six values with data_count 6, yet only the first four go out.
    double values[] = {1, 2, 3, 4, 5, 6};
    char name[] = "arm";
    EnvelopData e;
    e.id = 2;
    e.kind = 5;
    e.name = name;
    e.data = values;
    e.data_count = 6;
    e.enabled = true;
    EnvelopDataInterface w = ToEnvelopDataInterface(e);
    EXPECT_EQ(w.id, 2);
    EXPECT_EQ(w.kind, 5);
    EXPECT_EQ(w.name, "arm");
    // name2 was left null and is sent as an empty string.
    EXPECT_EQ(w.name2, "");
    EXPECT_EQ(w.data, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(w.enabled);

    // Null data with a count of 4 sends no values at all.
    e.data = nullptr;
    e.data_count = 4;
    EXPECT_TRUE(ToEnvelopDataInterface(e).data.empty());
}

TEST(Converters, EnvelopeFromWire) {
    EnvelopDataInterface w;
    w.id = 1;
    w.kind = 6;
    w.name = "upper";
    w.name2 = "x";
    w.data = {0.5, 1.5, 2.5, 3.5};
    w.enabled = true;
    EnvelopData e = ToEnvelopData(w);
    Owned owned;
    owned.take(e.name);
    owned.take(e.name2);
    owned.take(e.data);
    EXPECT_EQ(e.id, 1);
    EXPECT_EQ(e.kind, 6);
    EXPECT_STREQ(e.name, "upper");
    EXPECT_STREQ(e.name2, "x");
    ASSERT_EQ(e.data_count, 4);
    EXPECT_EQ(ArrayToVector(e.data, 4), w.data);
    EXPECT_TRUE(e.enabled);

    // A default wire envelope gives allocated empty names, no array and the flag off.
    EnvelopData empty = ToEnvelopData(EnvelopDataInterface());
    owned.take(empty.name);
    owned.take(empty.name2);
    EXPECT_STREQ(empty.name, "");
    EXPECT_STREQ(empty.name2, "");
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.data_count, 0);
    EXPECT_FALSE(empty.enabled);
}
