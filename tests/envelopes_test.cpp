/*
 * Drives the robot's envelope calls against the test controller, whose EnvelopOperation handler
 * keeps envelopes in a map by number: operation 0 copies the stored one out, any other stores what
 * was sent. Tests check return codes and the recorded calls, whose argument tuples carry selector,
 * number, envelope and operation. SetEnvelop's checks run in a fixed order before anything is
 * sent; SetEnvelopEnabled reads and then writes each listed envelope in turn and stops at the
 * first refusal, leaving later ones untouched.
 */
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/Fixtures.hpp"

using testsupport::ConnectedRobot;

namespace {

// Key for argsOf, which gives a recorded call's arguments as a tuple: element 0 the selector, 1
// the envelope number, 2 the envelope, 3 the operation (0 read, 1 write as the handler and checks
// use them).
constexpr int kEnvelopOperation = methodId("EnvelopOperation");

class EnvelopesTest : public ConnectedRobot {
protected:
    // operator[] creates a default envelope, so reading a number never stored hands back defaults.
    std::map<int, EnvelopDataInterface> envelopes;
    // -1 refuses no read here; a refused read still copies the envelope out before returning
    // false.
    int refuseReadOf = -1;
    void SetUp() override {
        ConnectedRobot::SetUp();
        // Registered after the base SetUp; a test can replace it with its own handler, as later
        // tests do.
        controller.handle("EnvelopOperation", [this](int&, int& n, EnvelopDataInterface& e, int& op) {
            if (op == 0) {
                e = envelopes[n];
                return n != refuseReadOf;
            }
            envelopes[n] = e;
            return true;
        });
    }
    // Four values, the only count SetEnvelop accepts in these tests.
    double data[4] = {1, 2, 3, 4};
};

}  // namespace

TEST_F(EnvelopesTest, SetEnvelopChecksInOrder) {
    struct Case {
        int count, number, kind, expected;
    };
    // Checks run count, then number, then kind: counts 3 and 5 give 38 even with number and kind
    // bad, numbers 7 and -1 give 40 even with kind bad, and with a good number kinds 7 and -1 give
    // 39.
    for (const Case& c : {Case{3, 9, 9, 38}, Case{5, 9, 9, 38}, Case{4, 7, 9, 40}, Case{4, -1, 0, 40},
                          Case{4, 6, 7, 39}, Case{4, 0, -1, 39}}) {
        Corvane::EnvelopData e;
        e.data = data;
        e.data_count = c.count;
        e.kind = c.kind;
        EXPECT_EQ(robot.SetEnvelop(0, c.number, e), c.expected);
    }
    // None of the rejected calls reaches the controller.
    EXPECT_EQ(controller.callCount(), 0u);
}

TEST_F(EnvelopesTest, SetEnvelopWritesExactlyFourValuesOrNone) {
    Corvane::EnvelopData e;
    e.kind = 6;
    e.data_count = 4;
    e.name = const_cast<char*>("env");
    e.data = data;
    // A write is operation 1, sent with the caller's selector 5 and number 6.
    ASSERT_EQ(robot.SetEnvelop(5, 6, e), 0);
    auto args = controller.calls().at(0).argsOf<kEnvelopOperation>();
    EXPECT_EQ(std::get<0>(args), 5);
    EXPECT_EQ(std::get<1>(args), 6);
    EXPECT_EQ(std::get<3>(args), 1);
    EXPECT_EQ(std::get<2>(args).data, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(std::get<2>(args).name, "env");
    EXPECT_EQ(std::get<2>(args).name2, "");
    // Null data with a count of 4 still passes the checks and stores an envelope with no values.
    e.data = nullptr;
    ASSERT_EQ(robot.SetEnvelop(5, 6, e), 0);
    EXPECT_TRUE(envelopes[6].data.empty());
    // Every operation refused: the write then returns 35.
    controller.handle("EnvelopOperation", [](int&, int&, EnvelopDataInterface&, int&) { return false; });
    EXPECT_EQ(robot.SetEnvelop(5, 6, e), 35);
}

TEST_F(EnvelopesTest, GetEnvelopAllocatesEvenWhenRefused) {
    envelopes[2].name = "two";
    envelopes[2].data = {9, 8};
    Corvane::EnvelopData out;
    // A read is operation 0; out gets newly allocated name, name2 and data arrays that the caller
    // frees with delete[].
    EXPECT_EQ(robot.GetEnvelop(1, 2, out), 0);
    EXPECT_STREQ(out.name, "two");
    EXPECT_STREQ(out.name2, "");
    ASSERT_EQ(out.data_count, 2);
    EXPECT_EQ(out.data[0], 9);
    const auto calls = controller.calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& read = calls[0].argsOf<kEnvelopOperation>();
    EXPECT_EQ(std::make_tuple(std::get<0>(read), std::get<1>(read), std::get<3>(read)), std::make_tuple(1, 2, 0));
    delete[] out.name;
    delete[] out.name2;
    delete[] out.data;
    refuseReadOf = 99;
    // The refused read of 99 returns 36, yet the handler had already copied a default envelope
    // out, so out still gets an allocated empty name and no array.
    EXPECT_EQ(robot.GetEnvelop(1, 99, out), 36);
    EXPECT_STREQ(out.name, "");
    EXPECT_EQ(out.data, nullptr);
    delete[] out.name;
    delete[] out.name2;
}

TEST_F(EnvelopesTest, EnablingStopsAtTheFirstRefusal) {
    int numbers[] = {0, 1, 2};
    refuseReadOf = 1;
    // Envelope 0 is read and written with the flag set, the read of 1 is refused with 37, and 2 is
    // never touched.
    EXPECT_EQ(robot.SetEnvelopEnabled(3, numbers, 3, true), 37);
    EXPECT_TRUE(envelopes[0].enabled);
    EXPECT_FALSE(envelopes[2].enabled);
    refuseReadOf = -1;
    EXPECT_EQ(robot.SetEnvelopEnabled(3, numbers, 3, true), 0);
    EXPECT_TRUE(envelopes[2].enabled);
    // A null list or a count of 0 or -1 gives 14 before any call.
    EXPECT_EQ(robot.SetEnvelopEnabled(3, nullptr, 3, true), 14);
    EXPECT_EQ(robot.SetEnvelopEnabled(3, numbers, 0, true), 14);
    EXPECT_EQ(robot.SetEnvelopEnabled(3, numbers, -1, true), 14);
}

// Each envelope is read, gets the flag asked for and is written back as read otherwise:
// to the same selector and number, in the caller's order. Envelope 4 holds the other flag
// and envelope 1 already the one asked for, which it keeps (the flag is set, not toggled).
TEST_F(EnvelopesTest, EnablingWritesTheFlagAskedForIntoWhatWasRead) {
    for (bool enable : {false, true}) {
        SCOPED_TRACE(enable);
        int numbers[] = {4, 1};
        for (int n : numbers) {
            EnvelopDataInterface e;
            e.id = 10 + n;
            e.kind = n;
            e.name = "env" + std::to_string(n);
            e.name2 = "second";
            e.data = {double(n), 2.5, -1, 8};
            // Envelope 4 starts with the opposite flag, envelope 1 already with the one asked for.
            e.enabled = n == 4 ? !enable : enable;
            envelopes[n] = e;
        }
        // Drops the calls of the previous round, so only this round's four are checked.
        controller.clearCalls();
        EXPECT_EQ(robot.SetEnvelopEnabled(-3, numbers, 2, enable), 0);

        const auto calls = controller.calls();
        ASSERT_EQ(calls.size(), 4u);
        // Read then write for each number, in the list's order.
        const int expectedOrder[][2] = {{4, 0}, {4, 1}, {1, 0}, {1, 1}};  // number, operation
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const auto& args = calls[i].argsOf<kEnvelopOperation>();
            EXPECT_EQ(std::get<0>(args), -3) << i;
            EXPECT_EQ(std::get<1>(args), expectedOrder[i][0]) << i;
            EXPECT_EQ(std::get<3>(args), expectedOrder[i][1]) << i;
        }
        for (int n : numbers) {
            SCOPED_TRACE(n);
            const EnvelopDataInterface& e = envelopes[n];
            EXPECT_EQ(e.enabled, enable);
            EXPECT_EQ(e.id, 10 + n);
            EXPECT_EQ(e.kind, n);
            EXPECT_EQ(e.name, "env" + std::to_string(n));
            EXPECT_EQ(e.name2, "second");
            EXPECT_EQ(e.data, (std::vector<double>{double(n), 2.5, -1, 8}));
        }
    }
}

TEST_F(EnvelopesTest, EnablingStopsAtARefusedWrite) {
    int numbers[] = {0, 1, 2};
    controller.handle("EnvelopOperation", [this](int&, int& n, EnvelopDataInterface& e, int& op) {
        if (op == 0) {
            e = envelopes[n];
            return true;
        }
        if (n == 1) return false;
        envelopes[n] = e;
        return true;
    });
    // The write of 1 is refused, so the result is 37 and envelope 2 is neither read nor written.
    EXPECT_EQ(robot.SetEnvelopEnabled(0, numbers, 3, true), 37);
    EXPECT_TRUE(envelopes[0].enabled);
    EXPECT_FALSE(envelopes[2].enabled);
    EXPECT_EQ(controller.callCount(), 4u);  // read and write of 0, read and refused write of 1
}

TEST(EnvelopesUnconnected, ListChecksComeBeforeTheConnectedCheck) {
    // Never connected: every call below that gets past its list checks returns 2.
    Corvane::CCorvane robot(7);
    int numbers[] = {1};
    int count = 1, failed = 0;
    // A null list returns 14 from each of these calls even without a connection.
    EXPECT_EQ(robot.SetEnvelopEnabled(0, nullptr, 1, true), 14);
    EXPECT_EQ(robot.SetSafetyZonesEnabled(nullptr, 1, true), 14);
    EXPECT_EQ(robot.ChannelSafetyZoneOperation(0, nullptr, count, failed, 0), 14);
    EXPECT_EQ(robot.SetEnvelopEnabled(0, numbers, 1, true), 2);
    Corvane::EnvelopData e;
    EXPECT_EQ(robot.GetEnvelop(0, 0, e), 2);
    Corvane::SafetyZoneData z;
    EXPECT_EQ(robot.GetSafetyZone(0, z), 2);
}
