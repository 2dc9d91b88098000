/*
 * Exercises the robot object's safety-zone members (SetSafetyZone, GetSafetyZone,
 * SetSafetyZonesEnabled and ChannelSafetyZoneOperation) against controller handlers installed by
 * two fixtures. Each test checks both the returned codes and the remote calls recorded. ZonesTest
 * keeps forty zones in a map: the SafetyZoneOperation handler reads one (operation 0) or
 * overwrites it (any other operation), and the calculation handler answers one value per corner. A
 * successful write shows up as forty reads for the name check, then one calculation, then one
 * write. ChannelZonesTest answers listings from a fixed list and takes the status of each zone
 * operation from a queue.
 */
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/Fixtures.hpp"

using testsupport::ConnectedRobot;

namespace {

// Remote method ids: they filter the controller's recorded calls and pick the argument tuple that
// argsOf returns for a call.
constexpr int kSafetyZoneOperation = methodId("SafetyZoneOperation");
constexpr int kCalculateParas = methodId("CalculateParasInSafetyZone");
constexpr int kChannelZoneOperation = methodId("ChannelSafetyZoneOperation");

// A controller holding 40 named zones.
class ZonesTest : public ConnectedRobot {
protected:
    // Controller-side zones keyed by number. The write path uses operator[], so writing any number
    // creates or replaces its entry, while reading an absent number is refused.
    std::map<int, SafetyZoneDataInterface> zones;
    // What the calculation handler returns; a test sets it false to see the calculation refused
    // with code 27.
    bool calculateAnswer = true;

    void SetUp() override {
        ConnectedRobot::SetUp();
        for (int i = 0; i < 40; ++i) {
            zones[i].id = i;
            zones[i].name = "zone" + std::to_string(i);
        }
        // Operation 0 copies the stored zone out, or refuses a number missing from the map; every
        // other operation stores the zone sent, with no check.
        controller.handle("SafetyZoneOperation", [this](int& n, SafetyZoneDataInterface& z, int& op) {
            if (op == 0) {
                if (!zones.count(n)) return false;
                z = zones[n];
                return true;
            }
            zones[n] = z;
            return true;
        });
        controller.handle("CalculateParasInSafetyZone",
                          [this](SafetyZoneDataInterface& z, std::vector<robpose>& corners) {
                              // Each corner is replaced by x + y + z, so corner (1, 2, 3) gives 6.
                              // The zone handed back therefore carries exactly as many values as
                              // there were corners.
                              z.values.clear();
                              for (auto& c : corners) z.values.push_back(c.x + c.y + c.z);
                              return calculateAnswer;
                          });
    }

    // name and name2 point at string literals and data at the fixture's nine-value array, so none
    // of them may be freed. Only zones filled by GetSafetyZone are deleted by the tests.
    Corvane::SafetyZoneData zoneNamed(const char* name, int kind = 0) {
        Corvane::SafetyZoneData z;
        z.name = const_cast<char*>(name);
        z.name2 = const_cast<char*>("second");
        z.kind = kind;
        z.data = data;
        return z;
    }
    // Room for three corners of x, y, z: corner i takes data[3i], data[3i+1] and data[3i+2], and
    // kind 1's three corners use all nine.
    double data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
};

}  // namespace

// Numbers outside 0..39 are refused with 30 by both members, each printing its own line, before
// any remote call is made.
TEST_F(ZonesTest, OutOfRangeNumbersPrintTheLineAndSendNothing) {
    struct Case {
        int number;
        bool set;
        const char* line;
    };
    for (const Case& c : {Case{40, true, "[DLL] | SetSafetyZone | index: 40 is out of range [0-39]\n"},
                          Case{-1, true, "[DLL] | SetSafetyZone | index: -1 is out of range [0-39]\n"},
                          Case{40, false, "[DLL] | GetSafetyZone | index: 40 is out of range [0-39]\n"},
                          Case{-1, false, "[DLL] | GetSafetyZone | index: -1 is out of range [0-39]\n"}}) {
        Corvane::SafetyZoneData z = zoneNamed("new");
        ::testing::internal::CaptureStdout();
        int rc = c.set ? robot.SetSafetyZone(c.number, z) : robot.GetSafetyZone(c.number, z);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(rc, 30);
    }
    // Without an id, callCount counts every recorded call, so the four refusals made none.
    EXPECT_EQ(controller.callCount(), 0u);
}

// Each change adds the fault behind the next expected code: 29 with field8 2 and field11 1, 31
// with both names null, 32 with only name2 null, 33 with data null. All four are refused before
// the controller is called.
TEST_F(ZonesTest, FieldChecksComeInTheirOrder) {
    Corvane::SafetyZoneData z = zoneNamed("new");
    z.field8 = 2;
    z.field11 = 1;
    EXPECT_EQ(robot.SetSafetyZone(3, z), 29);
    z.field12 = 1;
    z.name = nullptr;
    z.name2 = nullptr;
    EXPECT_EQ(robot.SetSafetyZone(3, z), 31);
    z.name = const_cast<char*>("new");
    EXPECT_EQ(robot.SetSafetyZone(3, z), 32);
    z.name2 = const_cast<char*>("x");
    z.data = nullptr;
    EXPECT_EQ(robot.SetSafetyZone(3, z), 33);
    EXPECT_EQ(controller.callCount(), 0u);
}

TEST_F(ZonesTest, NameMustBeUniqueExceptForTheZoneItself) {
    // Giving zone 3 the name zone 5 already holds gives 28. The clash is found by reading all
    // forty zones, and the calculation is never reached.
    EXPECT_EQ(robot.SetSafetyZone(3, zoneNamed("zone5")), 28);
    EXPECT_EQ(controller.callCount(kCalculateParas), 0u);
    EXPECT_EQ(controller.callCount(kSafetyZoneOperation), 40u);
    // Keeping the name the zone itself already holds is not a clash.
    EXPECT_EQ(robot.SetSafetyZone(5, zoneNamed("zone5")), 0);
}

TEST_F(ZonesTest, KindDecidesTheCornerPointsAndTheWriteTakesTheCalculatedZone) {
    // Kind 1 sends three corners and nine values; kinds 0 and 2 send two corners and six values;
    // kind 3 sends two corners and no values. Recorded calls 0 to 39 are the name check, 40 the
    // calculation and 41 the write.
    for (int kind : {0, 1, 2, 3}) {
        controller.clearCalls();
        ASSERT_EQ(robot.SetSafetyZone(7, zoneNamed("fresh", kind)), 0) << kind;
        auto calls = controller.calls();
        ASSERT_EQ(calls.size(), 42u);
        const auto& calc = calls[40].argsOf<kCalculateParas>();
        const auto& corners = std::get<1>(calc);
        ASSERT_EQ(corners.size(), kind == 1 ? 3u : 2u);
        for (std::size_t i = 0; i < corners.size(); ++i) {
            // Corners come from consecutive triples of data, e.g. corner 1 is (4, 5, 6).
            EXPECT_EQ(corners[i].x, data[3 * i]);
            EXPECT_EQ(corners[i].y, data[3 * i + 1]);
            EXPECT_EQ(corners[i].z, data[3 * i + 2]);
        }
        // The raw values go along with the corners in the calculation's points, counted by kind.
        std::size_t values = kind == 1 ? 9u : (kind == 0 || kind == 2) ? 6u : 0u;
        EXPECT_EQ(std::get<0>(calc).points.size(), values);
        const auto& write = calls[41].argsOf<kSafetyZoneOperation>();
        EXPECT_EQ(std::get<0>(write), 7);
        // Operation 1 is the write, and the zone's number travels as the first argument.
        EXPECT_EQ(std::get<2>(write), 1);
        EXPECT_EQ(std::get<1>(write).values.size(), corners.size());  // as the calculation returned it
        // The handler stored what was written, so the map shows the new name.
        EXPECT_EQ(zones[7].name, "fresh");
    }
}

// The values a write sends, as the calculation received them.
std::vector<double> valuesSent(const fake::FakeController& controller) {
    // The values come from the first calculation call found; an empty vector means no calculation
    // was made.
    for (const auto& call : controller.calls())
        if (call.id == kCalculateParas) return std::get<0>(call.argsOf<kCalculateParas>()).points;
    return {};
}

// The count field is filled by reads and ignored by writes: the kind alone says how many
// values are read, from an array of exactly that many (heap: an over-read is seen).
TEST_F(ZonesTest, WritesSendTheValuesOfTheKindWhateverTheCountSays) {
    struct Case {
        int kind;
        int count;  // data_count as the application left it
        std::size_t values;
    };
    // Whatever data_count holds (0, -1, or more or fewer than the kind uses), kind 1 sends nine
    // values and kinds 0 and 2 send six. Kind 4 sends none yet is still written.
    const Case cases[] = {
        {1, 3, 9}, {1, 0, 9}, {1, -1, 9}, {1, 1, 9}, {0, 2, 6}, {0, 9, 6}, {2, 0, 6}, {4, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", data_count " + std::to_string(c.count));
        // Each array is exactly as long as the kind needs, so reading past it leaves the
        // allocation. Kind 4 still gets six entries so that data is not null, which would be
        // refused with 33.
        std::vector<double> held(c.values == 0 ? 6 : c.values);
        // Values 1, 2, 3, ... make every position distinguishable in what is sent.
        for (std::size_t i = 0; i < held.size(); ++i) held[i] = double(i + 1);
        Corvane::SafetyZoneData z = zoneNamed("fresh", c.kind);
        z.data = held.data();
        z.data_count = c.count;
        controller.clearCalls();
        EXPECT_EQ(robot.SetSafetyZone(7, z), 0);
        // Forty reads, the calculation and the write, in every case.
        EXPECT_EQ(controller.callCount(), 42u);
        EXPECT_EQ(valuesSent(controller), std::vector<double>(held.begin(), held.begin() + c.values));
    }
}

// Read, then write back unchanged or with another kind: a controller that answers a zone
// with fewer values than any kind needs. The array the read gave holds what a write of
// any kind reads, zero past the values that came back (heap: an over-read is seen).
TEST_F(ZonesTest, AZoneReadBackIsWrittenAgainWithAnyKind) {
    zones[4].kind = 0;
    // A single value, fewer than any of kinds 0, 1 or 2 sends.
    zones[4].points = {2.5};
    Corvane::SafetyZoneData z;
    ASSERT_EQ(robot.GetSafetyZone(4, z), 0);
    ASSERT_EQ(z.data_count, 1) << "the count says how many values came back";
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        z.kind = kind;
        controller.clearCalls();
        EXPECT_EQ(robot.SetSafetyZone(4, z), 0);
        // Kind 1 sends nine values and kinds 0 and 2 send six: the one value read back is first
        // and every later position must be 0.
        std::vector<double> expected(kind == 1 ? 9 : 6, 0.0);
        expected[0] = 2.5;
        EXPECT_EQ(valuesSent(controller), expected);
        // The stored kind follows each write, so the next pass starts from the kind just written.
        EXPECT_EQ(zones[4].kind, kind);
    }
    // GetSafetyZone allocates name, name2 and data with new[], and the caller frees them with
    // delete[].
    delete[] z.name;
    delete[] z.name2;
    delete[] z.data;

    // A zone answered with no values at all still gives no array (33 when written as is).
    zones[5].points.clear();
    Corvane::SafetyZoneData empty;
    ASSERT_EQ(robot.GetSafetyZone(5, empty), 0);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.data_count, 0);
    // 33 is the refusal for a null data pointer, as seen in FieldChecksComeInTheirOrder.
    EXPECT_EQ(robot.SetSafetyZone(5, empty), 33);
    delete[] empty.name;
    delete[] empty.name2;
}

TEST_F(ZonesTest, RefusalsOfTheControllerGiveTheirCodes) {
    // A refused calculation gives 27.
    calculateAnswer = false;
    EXPECT_EQ(robot.SetSafetyZone(7, zoneNamed("fresh")), 27);
    calculateAnswer = true;
    // Reads of zones 0 to 38 succeed and zone 39's read is refused, so the name check fails with
    // 25 before any calculation.
    controller.handle("SafetyZoneOperation", [](int& n, SafetyZoneDataInterface&, int& op) { return op == 0 && n < 39; });
    EXPECT_EQ(robot.SetSafetyZone(7, zoneNamed("fresh")), 25);
    // Reads succeed but every write is refused, so the write gives 26 after a successful
    // calculation.
    controller.handle("SafetyZoneOperation", [](int&, SafetyZoneDataInterface&, int& op) { return op == 0; });
    EXPECT_EQ(robot.SetSafetyZone(7, zoneNamed("fresh")), 26);
}

TEST_F(ZonesTest, GetSafetyZoneConvertsTheAnswerEvenWhenFalse) {
    // The handler fills the zone whatever it returns, and accepts only zone 4.
    controller.handle("SafetyZoneOperation", [](int& n, SafetyZoneDataInterface& z, int&) {
        z.id = n;
        z.name = "read";
        z.points = {1.5, 2.5};
        return n == 4;
    });
    Corvane::SafetyZoneData out;
    EXPECT_EQ(robot.GetSafetyZone(4, out), 0);
    EXPECT_STREQ(out.name, "read");
    // The answer leaves the second name empty; it comes back as an empty string, not a null
    // pointer.
    EXPECT_STREQ(out.name2, "");
    ASSERT_EQ(out.data_count, 2);
    EXPECT_EQ(out.data[1], 2.5);
    delete[] out.name;
    delete[] out.name2;
    delete[] out.data;
    // A refused read still gives 25 with the answer converted into out, so the new arrays must be
    // freed as well.
    EXPECT_EQ(robot.GetSafetyZone(5, out), 25);
    EXPECT_STREQ(out.name, "read");
    delete[] out.name;
    delete[] out.name2;
    delete[] out.data;
}

TEST_F(ZonesTest, EnablingValidatesEveryIdFirst) {
    int ids[] = {3, 45, -2};
    ::testing::internal::CaptureStdout();
    // Both bad ids are printed on one line, each followed by a tab, and no zone is touched: every
    // id is validated before the first remote call.
    EXPECT_EQ(robot.SetSafetyZonesEnabled(ids, 3, true), 30);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "45\t-2\t\n");
    EXPECT_EQ(controller.callCount(), 0u);

    int good[] = {3, 4};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(robot.SetSafetyZonesEnabled(good, 2, true), 0);
    // Even with no bad id to report, the line is still ended.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n");
    EXPECT_TRUE(zones[3].enabled);
    EXPECT_TRUE(zones[4].enabled);
    // Each zone is read and written back with only the flag changed, so its name survives.
    EXPECT_EQ(zones[4].name, "zone4");

    // A null array, or a count of 0 or less, gives 14.
    EXPECT_EQ(robot.SetSafetyZonesEnabled(nullptr, 2, true), 14);
    EXPECT_EQ(robot.SetSafetyZonesEnabled(good, 0, true), 14);
    EXPECT_EQ(robot.SetSafetyZonesEnabled(good, -1, true), 14);
}

TEST_F(ZonesTest, EnablingStopsAtTheFirstRefusal) {
    // The read of zone 2 is refused; every write is accepted.
    controller.handle("SafetyZoneOperation", [this](int& n, SafetyZoneDataInterface& z, int& op) {
        if (op == 0) {
            z = zones[n];
            return n != 2;
        }
        zones[n] = z;
        return true;
    });
    int ids[] = {1, 2, 3};
    ::testing::internal::CaptureStdout();
    // 34 comes from zone 2's refused read. Zone 1 was already written and zone 3 is never read.
    EXPECT_EQ(robot.SetSafetyZonesEnabled(ids, 3, true), 34);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(zones[1].enabled);
    EXPECT_FALSE(zones[3].enabled);
}

// Zone 0 holds the other flag and zone 39 already the one asked for, which it keeps (the
// flag is set, not toggled); each is read and written back with nothing else changed.
TEST_F(ZonesTest, EnablingWritesTheFlagAskedForWhateverTheZoneHeld) {
    for (bool enable : {false, true}) {
        SCOPED_TRACE(enable);
        // Zone 0 starts with the opposite flag and zone 39 with the one requested.
        zones[0].enabled = !enable;
        zones[39].enabled = enable;
        int ids[] = {0, 39};
        controller.clearCalls();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(robot.SetSafetyZonesEnabled(ids, 2, enable), 0);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(zones[0].enabled, enable);
        EXPECT_EQ(zones[39].enabled, enable);
        EXPECT_EQ(zones[0].name, "zone0");
        EXPECT_EQ(zones[39].name, "zone39");
        std::vector<std::pair<int, int>> sent;  // zone, operation
        for (const fake::Call& call : controller.calls()) {
            const auto& args = call.argsOf<kSafetyZoneOperation>();
            sent.emplace_back(std::get<0>(args), std::get<2>(args));
        }
        // In id order, each zone is read (operation 0) and then written (operation 1), with no
        // other call.
        EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {39, 0}, {39, 1}}));
    }
}

TEST_F(ZonesTest, ZonesZeroAndThirtyNineAreWrittenAndRead) {
    for (int number : {0, 39}) {
        SCOPED_TRACE(number);
        const std::string name = "edge" + std::to_string(number);
        // name lives through the loop body, so its c_str stays valid for the call.
        EXPECT_EQ(robot.SetSafetyZone(number, zoneNamed(name.c_str())), 0);
        EXPECT_EQ(zones[number].name, name);
        Corvane::SafetyZoneData z;
        ASSERT_EQ(robot.GetSafetyZone(number, z), 0);
        EXPECT_STREQ(z.name, name.c_str());
        delete[] z.name;
        delete[] z.name2;
        delete[] z.data;
    }
}

class ChannelZonesTest : public ConnectedRobot {
protected:
    // Statuses are taken from the front, one per call of operations 1 and 2. Once none are left,
    // status stays as sent and the call succeeds only if it is 0.
    std::vector<int> statuses;  // per call, for operations 1 and 2
    std::vector<int> channelZones = {11, 12, 13};
    void SetUp() override {
        ConnectedRobot::SetUp();
        // Operation 0 replaces the list with channelZones and always succeeds.
        controller.handle("ChannelSafetyZoneOperation", [this](int&, std::vector<int>& list, int& op, int& status) {
            if (op == 0) {
                list = channelZones;
                return true;
            }
            if (!statuses.empty()) {
                status = statuses.front();
                statuses.erase(statuses.begin());
            }
            // Any nonzero status is a refusal.
            return status == 0;
        });
    }
};

TEST_F(ChannelZonesTest, ListingCopiesTheIdsUnchanged) {
    int ids[8] = {};
    // failed starts at -7 to show that a listing leaves it alone.
    int count = 8, failed = -7;
    // The listed ids come back without the minus one that zone operations apply.
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, ids, count, failed, 0), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ids[0], 11);
    EXPECT_EQ(ids[2], 13);
    EXPECT_EQ(failed, -7);
}

TEST_F(ChannelZonesTest, ListingNeverWritesPastTheCallersCount) {
    // The third slot holds -99 to show that nothing is written past the count.
    int ids[3] = {0, 0, -99};
    int count = 2, failed = 0;
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, ids, count, failed, 0), 0);
    // count stays at the caller's 2, although three ids were listed.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ids[1], 12);
    EXPECT_EQ(ids[2], -99);
}

TEST_F(ChannelZonesTest, OperationOneSendsIdPlusOneAndMapsStatuses) {
    int ids[] = {2, 7};
    int count = 2, failed = -1;
    // Zone 2 gets status 0 and zone 7 gets status 2, which maps to code 46 with 7 reported in
    // failed.
    statuses = {0, 2};
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(1, ids, count, failed, 1), 46);
    EXPECT_EQ(failed, 7);
    auto calls = controller.calls();
    std::vector<std::vector<int>> sent;
    for (auto& c : calls)
        if (c.id == kChannelZoneOperation) sent.push_back(std::get<1>(c.argsOf<kChannelZoneOperation>()));
    // Each id travels in its own call as id + 1: 2 goes out as 3 and 7 as 8.
    EXPECT_EQ(sent, (std::vector<std::vector<int>>{{3}, {8}}));
}

TEST_F(ChannelZonesTest, ChecksAndRefusals) {
    int ids[] = {2};
    int count = 1, failed = -1;
    // CHANNEL_NUM is 2 on the simulated controller: channels 0 and 1 exist.
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(2, ids, count, failed, 1), 44);
    // Operation 3 is refused with 42.
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, ids, count, failed, 3), 42);
    EXPECT_EQ(controller.callCount(kChannelZoneOperation), 0u);
    // Channel -1 passes the check, and with the status queue empty the call succeeds.
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(-1, ids, count, failed, 2), 0);
    statuses = {5};  // not a status of operation 1's table: the false answer decides
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, ids, count, failed, 1), 41);
    // failed reports the zone that was refused, 2.
    EXPECT_EQ(failed, 2);
    statuses = {3};
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, ids, count, failed, 2), 41);  // status not examined for 2
    // A null array, then counts of 0 and -1, each give 14.
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, nullptr, count, failed, 1), 14);
    for (int none : {0, -1}) EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, ids, none, failed, 1), 14) << none;
    // Once CHANNEL_NUM is gone from the system variables, the call gives 43.
    sim.update([](fake::SimState& s) { s.sysVars.erase("CHANNEL_NUM"); });
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, ids, count, failed, 1), 43);
}

// Ids travel as the id plus 1 and come back minus 1, wrapping in 32 bits at the ends of
// int rather than overflowing.
TEST_F(ChannelZonesTest, IdsAtTheEndsOfIntWrap) {
    std::vector<int> received;
    // Records the first id received, replaces it with INT_MIN and refuses, so failed shows the
    // answered id minus one.
    controller.handle("ChannelSafetyZoneOperation", [&](int&, std::vector<int>& list, int&, int&) {
        received.push_back(list.at(0));
        list[0] = INT_MIN;
        return false;
    });
    int ids[] = {INT_MAX};
    int count = 1, failed = 0;
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, ids, count, failed, 2), 41);
    EXPECT_EQ(received, std::vector<int>({INT_MIN}));
    // INT_MAX plus 1 wrapped to INT_MIN on the way out, and INT_MIN minus 1 wrapped back to
    // INT_MAX.
    EXPECT_EQ(failed, INT_MAX);
    ids[0] = 5;
    failed = -7;  // so that what the second call writes shows, not what the first one left
    received.clear();
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, ids, count, failed, 2), 41);
    // 5 goes out as 6, but the answer is INT_MIN again.
    EXPECT_EQ(received, std::vector<int>({6}));
    EXPECT_EQ(failed, INT_MAX) << "an answered INT_MIN is the zone INT_MAX";
}

TEST_F(ChannelZonesTest, EmptiedListReportsTheZoneSent) {
    controller.handle("ChannelSafetyZoneOperation", [](int&, std::vector<int>& list, int&, int&) {
        list.clear();
        return false;
    });
    int ids[] = {9};
    int count = 1, failed = -1;
    // With the answer's list emptied, failed falls back to the id that was sent, 9.
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, ids, count, failed, 2), 41);
    EXPECT_EQ(failed, 9);
}

// Channels count from 0 here, as on the controller: the channel goes out as given, with the
// operation asked for, in the listing as in the operations on zones.
TEST_F(ChannelZonesTest, TheChannelAndTheOperationGoOutAsGiven) {
    struct Case {
        int channel, operation;
    };
    for (Case c : {Case{1, 0}, Case{0, 1}, Case{1, 2}}) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + ", operation " + std::to_string(c.operation));
        int ids[] = {4, 5};
        int count = 2, failed = -1;
        controller.clearCalls();
        // Each case succeeds because the status queue is empty.
        EXPECT_EQ(robot.ChannelSafetyZoneOperation(c.channel, ids, count, failed, c.operation), 0);
        std::vector<std::pair<int, int>> sent;  // channel, operation
        for (const fake::Call& call : controller.calls()) {
            if (call.id != kChannelZoneOperation) continue;
            const auto& args = call.argsOf<kChannelZoneOperation>();
            sent.emplace_back(std::get<0>(args), std::get<2>(args));
        }
        // One listing, or one call per zone.
        const std::vector<std::pair<int, int>> expected(c.operation == 0 ? 1 : 2, {c.channel, c.operation});
        EXPECT_EQ(sent, expected);
    }
}
