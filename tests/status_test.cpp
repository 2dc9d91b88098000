// Robot status and alarms against the simulated controller.
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "support/Fixtures.hpp"

using fake::Reaction;
using fake::SimState;

namespace {

class Status : public testsupport::ConnectedRobot {
protected:
    // Stores the values for axes 1, 2, ... under data type 5, the type alarmAxesRead expects;
    // index i goes to axis i + 1.
    void setAlarmValues(const std::vector<double>& values) {
        sim.update([&](SimState& s) {
            for (std::size_t i = 0; i < values.size(); ++i) s.axisData[{int(i) + 1, 5}] = values[i];
        });
    }
    // The axis numbers GetAxisData was asked for, checking that each asked for the alarm value.
    std::vector<int> alarmAxesRead() const {
        std::vector<int> axes;
        for (const auto& call : controller.calls()) {
            if (call.id != methodId("GetAxisData")) continue;
            EXPECT_EQ(int(std::get<1>(call.argsOf<methodId("GetAxisData")>())), 5);
            axes.push_back(std::get<0>(call.argsOf<methodId("GetAxisData")>()));
        }
        return axes;
    }
};

// Sentinels filled in before a call; finding one afterwards shows that the member left that slot
// alone.
constexpr unsigned int kUntouched = 0xDEADBEEF;
constexpr int kUntouchedInt = -777;
constexpr double kUntouchedDouble = -42.25;

TEST_F(Status, AlarmStateAndListFollowTheControllersList) {
    // Three alarms on the controller; any alarm makes GetAlarmState true.
    sim.update([](SimState& s) { s.alarms = {101, 202, 303}; });

    bool alarm = false;
    EXPECT_EQ(robot.GetAlarmState(alarm), 0);
    EXPECT_TRUE(alarm);

    unsigned int codes[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
    // A count of 2 copies only the first two codes.
    EXPECT_EQ(robot.GetAlarmList(codes, 2), 0);
    EXPECT_EQ(codes[0], 101u);
    EXPECT_EQ(codes[1], 202u);
    EXPECT_EQ(codes[2], kUntouched) << "wrote past the count the caller gave";

    // A count larger than the list copies the whole list and stops there.
    EXPECT_EQ(robot.GetAlarmList(codes, 5), 0);
    EXPECT_EQ(codes[2], 303u);
    EXPECT_EQ(codes[3], kUntouched) << "wrote past the list";
    EXPECT_EQ(codes[4], kUntouched);

    // Each of the three member calls asks GetAlarmList once and nothing else.
    EXPECT_EQ(controller.callIds(),
              (std::vector<int>{methodId("GetAlarmList"), methodId("GetAlarmList"), methodId("GetAlarmList")}));
}

TEST_F(Status, EmptyAlarmListIsNoAlarmAndWritesNothing) {
    bool alarm = true;
    EXPECT_EQ(robot.GetAlarmState(alarm), 0);
    EXPECT_FALSE(alarm);

    unsigned int codes[2] = {kUntouched, kUntouched};
    EXPECT_EQ(robot.GetAlarmList(codes, 2), 0);
    EXPECT_EQ(codes[0], kUntouched);
    EXPECT_EQ(codes[1], kUntouched);
    // A null array with count 0 is accepted.
    EXPECT_EQ(robot.GetAlarmList(nullptr, 0), 0);
}

TEST_F(Status, AxisAlarmStoresTruncatedValuesUntilTheFirstZero) {
    // Exactly +-1e-6 still counts as a value; 5e-7 is zero and ends the run.
    setAlarmValues({3.9, -3.9, 1e-6, -1e-6, 5e-7, 8.0});
    int values[8];
    std::fill(std::begin(values), std::end(values), kUntouchedInt);

    // Values are truncated toward zero: 3.9 gives 3, -3.9 gives -3, and ±1e-6 give 0. Axis 5's
    // 5e-7 is read but not stored and ends the run, so axis 6 is never read.
    EXPECT_EQ(robot.GetAxisAlarm(values, 8), 0);
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[1], -3);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[3], 0);
    EXPECT_EQ(values[4], kUntouchedInt);
    EXPECT_EQ(values[5], kUntouchedInt);
    EXPECT_EQ(alarmAxesRead(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(Status, AxisAlarmWithZeroOnAxisOneWritesNothing) {
    // Values strictly inside ±1e-6 count as zero, so only axis 1 is read and nothing is stored.
    for (double zero : {0.0, 9.99e-7, -9.99e-7}) {
        SCOPED_TRACE(zero);
        controller.clearCalls();
        setAlarmValues({zero, 4.0});
        int values[2] = {kUntouchedInt, kUntouchedInt};
        EXPECT_EQ(robot.GetAxisAlarm(values, 2), 0);
        EXPECT_EQ(values[0], kUntouchedInt);
        EXPECT_EQ(alarmAxesRead(), std::vector<int>{1});
    }
}

TEST_F(Status, AxisAlarmReadsNoMoreThanTheCallersCountOrSeventyTwoAxes) {
    // A hundred axes all at 2.5, so only the member's own limits stop the reading.
    setAlarmValues(std::vector<double>(100, 2.5));

    int few[4] = {kUntouchedInt, kUntouchedInt, kUntouchedInt, kUntouchedInt};
    // With count 3, three axes are read and each stores 2.
    EXPECT_EQ(robot.GetAxisAlarm(few, 3), 0);
    EXPECT_EQ(few[2], 2);
    EXPECT_EQ(few[3], kUntouchedInt);
    EXPECT_EQ(alarmAxesRead().size(), 3u);

    controller.clearCalls();
    std::vector<int> many(100, kUntouchedInt);
    // Count 100 is cut to 72 axes: slots 0 to 71 are written, and 72 onward are left alone.
    EXPECT_EQ(robot.GetAxisAlarm(many.data(), 100), 0);
    auto axes = alarmAxesRead();
    ASSERT_EQ(axes.size(), 72u);
    EXPECT_EQ(axes.back(), 72);
    EXPECT_EQ(many[71], 2);
    EXPECT_EQ(many[72], kUntouchedInt);

    controller.clearCalls();
    // A null array with count 0 reads no axis.
    EXPECT_EQ(robot.GetAxisAlarm(nullptr, 0), 0);
    EXPECT_TRUE(alarmAxesRead().empty());
}

TEST_F(Status, AxisAlarmValuesOutsideTheIntRangeSaturate) {
    // 1e20 saturates to INT_MAX and -1e20 to INT_MIN. NaN is stored as 0 yet does not end the run,
    // since axis 4 is still stored.
    setAlarmValues({1e20, -1e20, std::numeric_limits<double>::quiet_NaN(), 1.0});
    int values[4] = {};
    EXPECT_EQ(robot.GetAxisAlarm(values, 4), 0);
    EXPECT_EQ(values[0], INT_MAX);
    EXPECT_EQ(values[1], INT_MIN);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[3], 1);
}

TEST_F(Status, AxisAlarmKeepsTheAxesReadBeforeTheConnectionDropped) {
    setAlarmValues({7.0, 8.0, 9.0, 10.0});
    // Reactions apply in order to successive GetAxisData calls: two answered, then the third
    // dropped.
    controller.react(methodId("GetAxisData"), Reaction::answer());
    controller.react(methodId("GetAxisData"), Reaction::answer());
    controller.react(methodId("GetAxisData"), Reaction::drop());
    int values[4] = {kUntouchedInt, kUntouchedInt, kUntouchedInt, kUntouchedInt};
    // The drop gives 3, while the two axes already read stay stored.
    EXPECT_EQ(robot.GetAxisAlarm(values, 4), 3);
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(values[1], 8);
    EXPECT_EQ(values[2], kUntouchedInt);
    // The lock was released: the object still works.
    bool alarm = true;
    EXPECT_EQ(robot.GetAlarmState(alarm), 0);
}

TEST_F(Status, AxisDataSendsTheAxisFirstAndTheTypeSecond) {
    sim.update([](SimState& s) { s.axisData[{3, 7}] = 12.5; });
    double value = 0;
    // Type 7 on axis 3: the axis travels as the first argument and the type as the second.
    EXPECT_EQ(robot.GetAxisData(static_cast<Corvane::DataType>(7), 3, value), 0);
    EXPECT_EQ(value, 12.5);
    auto calls = controller.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<0>(calls[0].argsOf<methodId("GetAxisData")>()), 3);
    EXPECT_EQ(int(std::get<1>(calls[0].argsOf<methodId("GetAxisData")>())), 7);
}

TEST_F(Status, AllAxisSpeedsWritesNoMoreThanTheCountNorTheAnswer) {
    sim.update([](SimState& s) { s.axisSpeeds = {1, 2, 3, 4, 5, 6}; });
    double speeds[8];

    struct Case {
        int count;
        int written;
    };
    // The number written is the smaller of the count and the six speeds answered; counts of 0 and
    // -1 write nothing.
    for (Case c : {Case{4, 4}, Case{8, 6}, Case{0, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.count);
        std::fill(std::begin(speeds), std::end(speeds), kUntouchedDouble);
        EXPECT_EQ(robot.GetAllAxisSpeeds(speeds, c.count), 0);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(speeds[i], i < c.written ? i + 1.0 : kUntouchedDouble) << i;
    }
    auto calls = controller.calls();
    // One remote call per GetAllAxisSpeeds, even for counts of 0 and -1.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(std::get<0>(calls[0].argsOf<methodId("GetAllAxisSpeeds")>()).empty())
        << "the speeds vector goes out empty";
}

TEST_F(Status, AllAxisSpeedsRefusedLeavesTheArray) {
    sim.update([](SimState& s) { s.axisSpeedsAvailable = false; });
    double speeds[2] = {kUntouchedDouble, kUntouchedDouble};
    // A refused answer gives 17 and writes nothing.
    EXPECT_EQ(robot.GetAllAxisSpeeds(speeds, 2), 17);
    EXPECT_EQ(speeds[0], kUntouchedDouble);
}

TEST_F(Status, MechUnitModelReadsCountThenModelOnTheCurrentChannel) {
    // The current channel is 2.
    controller.handle("getCurrentChannel", [] { return 2u; });
    sim.update([](SimState& s) {
        s.channelVars[{2, "MECH_UNIT_NUM"}] = fake::bytesOf<int>(2);
        s.channelVars[{2, "MECH_UNIT_MODEL"}] = {'A', 'R', 'M', '7'};
    });
    unsigned int num = 0;
    char model[101];
    // Unit 1 is asked for: num gets the count, 2, and model gets the text read.
    EXPECT_EQ(robot.GetMechUnitModel(1, num, model), 0);
    EXPECT_EQ(num, 2u);
    EXPECT_STREQ(model, "ARM7");

    auto calls = controller.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].id, methodId("getCurrentChannel"));
    const auto& count = calls[1].argsOf<methodId("readChannelSysVar")>();
    EXPECT_EQ(std::get<0>(count), 2) << "the 0-based channel goes out unchanged";
    EXPECT_EQ(std::get<1>(count), "MECH_UNIT_NUM");
    // The count read passes 0 as its third argument with a zeroed 4-byte buffer, while the model
    // read passes 1 with a zeroed 100-byte buffer.
    EXPECT_EQ(std::get<2>(count), 0);
    EXPECT_EQ(std::get<3>(count), std::vector<char>(4, 0));
    const auto& unit = calls[2].argsOf<methodId("readChannelSysVar")>();
    EXPECT_EQ(std::get<0>(unit), 2);
    EXPECT_EQ(std::get<1>(unit), "MECH_UNIT_MODEL");
    EXPECT_EQ(std::get<2>(unit), 1);
    EXPECT_EQ(std::get<3>(unit), std::vector<char>(100, 0));
}

TEST_F(Status, MechUnitOutsideTheRangeOrTheCountIsRefused) {
    controller.handle("getCurrentChannel", [] { return 0u; });
    sim.update([](SimState& s) {
        s.channelVars[{0, "MECH_UNIT_NUM"}] = fake::bytesOf<int>(1);
        s.channelVars[{0, "MECH_UNIT_MODEL"}] = {'S', 'I', 'M', '6'};
    });
    unsigned int num = 99;
    char model[101] = "untouched";
    // Unit 3 is refused with 14 before any remote call, and num is left alone.
    EXPECT_EQ(robot.GetMechUnitModel(3, num, model), 14);
    EXPECT_EQ(controller.callCount(), 0u);
    EXPECT_EQ(num, 99u);

    // One unit: unit 1 is refused after the count is handed back.
    EXPECT_EQ(robot.GetMechUnitModel(1, num, model), 14);
    EXPECT_EQ(num, 1u);
    EXPECT_STREQ(model, "untouched");
    // Only the channel and count reads happen; the model is never asked for.
    EXPECT_EQ(controller.callIds(), (std::vector<int>{methodId("getCurrentChannel"), methodId("readChannelSysVar")}));

    // Unit 0 is below the count of 1 and succeeds.
    EXPECT_EQ(robot.GetMechUnitModel(0, num, model), 0);
    EXPECT_STREQ(model, "SIM6");
}

TEST_F(Status, MechUnitAnswersOfOddSizesStayInBounds) {
    std::vector<char> countAnswer;
    std::vector<char> modelAnswer;
    controller.handle("readChannelSysVar", [&](int&, std::string& name, int&, std::vector<char>& value) {
        value = name == "MECH_UNIT_NUM" ? countAnswer : modelAnswer;
        return true;
    });
    unsigned int num = 99;
    char model[110];

    // A count answer too short to hold an int reports no units.
    countAnswer = {3, 0};
    EXPECT_EQ(robot.GetMechUnitModel(0, num, model), 14);
    EXPECT_EQ(num, 0u);

    countAnswer = fake::bytesOf<int>(3);
    struct Case {
        std::vector<char> answer;
        std::string model;
    };
    // The model stops at the first zero byte, an empty answer gives an empty string, and 150 bytes
    // are cut to the caller's 100.
    std::vector<Case> cases = {
        {{'A', 'B', '\0', 'C'}, "AB"},
        {{}, ""},
        {std::vector<char>(150, 'x'), std::string(100, 'x')},  // cut at the caller's 100 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.size());
        modelAnswer = c.answer;
        // Filling with '#' shows any write past the terminating zero.
        std::fill(std::begin(model), std::end(model), '#');
        // Unit 2 is below the count of 3.
        EXPECT_EQ(robot.GetMechUnitModel(2, num, model), 0);
        EXPECT_EQ(num, 3u);
        EXPECT_EQ(std::string(model), c.model);
        EXPECT_EQ(model[c.model.size() + 1], '#') << "wrote past the terminating zero";
    }
}

TEST_F(Status, MechUnitKeepsTheCountWhenTheModelReadDrops) {
    controller.handle("getCurrentChannel", [] { return 0u; });
    sim.update([](SimState& s) { s.channelVars[{0, "MECH_UNIT_NUM"}] = fake::bytesOf<int>(1); });
    // The count read is answered and the model read dropped.
    controller.react(methodId("readChannelSysVar"), Reaction::answer());
    controller.react(methodId("readChannelSysVar"), Reaction::drop());
    unsigned int num = 99;
    char model[101] = "untouched";
    // The drop gives 3, with num already set from the count read.
    EXPECT_EQ(robot.GetMechUnitModel(0, num, model), 3);
    EXPECT_EQ(num, 1u);
    EXPECT_STREQ(model, "untouched");
}

TEST_F(Status, WeldPackAndPlcSendTheCallersFlagsAndTakeTheAnswers) {
    sim.update([](SimState& s) {
        s.weldPack = false;
        s.plc = true;
    });
    bool weldPack = true, plc = false;
    // The caller's flags go out as the arguments and are replaced by the answers.
    EXPECT_EQ(robot.GetWeldPackAndPLCStatus(weldPack, plc), 0);
    EXPECT_FALSE(weldPack);
    EXPECT_TRUE(plc);
    auto calls = controller.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(std::get<0>(calls[0].argsOf<methodId("GetWeldPackAndPLCStatus")>()));
    EXPECT_FALSE(std::get<1>(calls[0].argsOf<methodId("GetWeldPackAndPLCStatus")>()));

    // A refusal still hands back whatever the answer carried.
    controller.handle("GetWeldPackAndPLCStatus", [](bool& w, bool& p) {
        w = true;
        p = true;
        return false;
    });
    weldPack = plc = false;
    // A refusal gives 23, yet both answered flags are written.
    EXPECT_EQ(robot.GetWeldPackAndPLCStatus(weldPack, plc), 23);
    EXPECT_TRUE(weldPack);
    EXPECT_TRUE(plc);
}

}  // namespace
