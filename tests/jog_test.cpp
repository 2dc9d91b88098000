// Jogging and manual frames against the simulated controller.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Fixtures.hpp"

using Corvane::JogDir;
using Corvane::JogMode;

namespace {

// Each constant is the id under which the fake controller records that remote method, so tests
// compare these ids with the calls it recorded, in order.
constexpr int kGetControlMode = methodId("getControlMode");
constexpr int kGetCurrentChannel = methodId("getCurrentChannel");
constexpr int kGetProgState = methodId("getProgState");
constexpr int kSetManuTool = methodId("setManuTool");
constexpr int kGetManuTool = methodId("getManuTool");
constexpr int kSetManuDisplayWobj = methodId("setManuDisplayWobj");
constexpr int kGetManuDisplayWobj = methodId("getManuDisplayWobj");
constexpr int kSetManuAxisMode = methodId("setManuAxisMode");
constexpr int kSetManuStepOverride = methodId("setManuStepOverride");
constexpr int kStartJog = methodId("startJog");
constexpr int kStopJog = methodId("stopJog");
constexpr int kReadChannelSysVar = methodId("readChannelSysVar");
constexpr int kSetLinkageMechs = methodId("SetLinkageMechs");

// The simulated controller reads WOBJ_NUM 16 on connect: workpiece numbers up to 19.
constexpr unsigned int kLastWobj = 19;

// A text answer as the controller sends it: the text, zero-filled to 100 bytes.
std::vector<char> textPayload(const std::string& text) {
    // The text is copied without a terminator, and the resize then fills the rest with zero bytes;
    // a text longer than 100 bytes would be cut to 100. For example, "KVT-600" becomes its 7 bytes
    // followed by 93 zeros.
    std::vector<char> bytes(text.begin(), text.end());
    bytes.resize(100, '\0');
    return bytes;
}

// Unlike textPayload, this keeps only the text's own bytes, with no terminator and no padding, so
// a test can send answers that never end in a zero.
std::vector<char> rawText(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

using ChannelRead = std::tuple<int, std::string, int, std::vector<char>>;

// The fixture is a connected robot that already has control. It serves the control mode, program
// state and current channel from the fields below, so a test can change them between calls without
// registering new handlers.
class Jog : public testsupport::ConnectedRobot {
protected:
    int controlMode = 0;
    int progState = 0;
    unsigned int channel = 1;

    // The handlers capture this and read the fields at each call, so a later assignment such as
    // channel = 0 affects every read after it.
    void SetUp() override {
        ConnectedRobot::SetUp();
        grantControl();
        controller.handle("getControlMode", [this] { return ControlMode(controlMode); });
        controller.handle("getProgState", [this](int&) { return ProgState(progState); });
        controller.handle("getCurrentChannel", [this] { return channel; });
    }

    // The key uses the channel field as it is when this runs, so a test that changes the channel
    // must do it before storing units.
    void setUnitCount(std::vector<char> answer) {
        sim.update([&](fake::SimState& s) { s.channelVars[{int(channel), "MECH_UNIT_NUM"}] = answer; });
    }
    // A unit's model and name are stored under keys for this channel and the unit's 0-based index.
    void setUnit(int unit, std::vector<char> model, std::vector<char> name) {
        sim.update([&](fake::SimState& s) {
            s.channelVars[{int(channel), fake::unitVar("MECH_UNIT_MODEL", unit)}] = model;
            s.channelVars[{int(channel), fake::unitVar("MECH_UNIT_NAME", unit)}] = name;
        });
    }
    // Units given by model and name, as a controller answers them.
    void setUnits(const std::vector<std::pair<std::string, std::string>>& units) {
        // The count goes out as the 4 bytes of an int, and units are stored at indexes 0 to n-1 in
        // the order given.
        setUnitCount(fake::bytesOf<int>(int(units.size())));
        for (std::size_t i = 0; i < units.size(); ++i)
            setUnit(int(i), textPayload(units[i].first), textPayload(units[i].second));
    }

    // Each tuple is the read's channel, variable name, unit index and the payload the read sent,
    // taken from the calls in the order they were recorded.
    std::vector<ChannelRead> channelReads() const {
        std::vector<ChannelRead> reads;
        for (const fake::Call& c : controller.calls())
            if (c.id == kReadChannelSysVar) reads.push_back(c.argsOf<kReadChannelSysVar>());
        return reads;
    }

    // The defaults are a tool and workpiece in range, a step count of 5 and linking on, so each
    // test states only the argument it varies.
    int startJog(unsigned int tool = 1, unsigned int wobj = 2, bool link = true) {
        return robot.StartJog(JogMode(1), JogDir(0), tool, wobj, 5, link);
    }

    // A call on the object from another thread gets the object's lock. A lock left
    // held would block it for ever, so the suite stops instead of hanging.
    bool laterCallProceeds() {
        // The promise is shared with the detached thread, so the thread can still set it after
        // this function has returned through abort.
        auto result = std::make_shared<std::promise<int>>();
        std::future<int> done = result->get_future();
        std::thread([this, result] {
            unsigned int tool = 0, wobj = 0;
            result->set_value(robot.GetCurCoordinate(tool, wobj));
        }).detach();
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            std::fprintf(stderr, "the object's lock was left held\n");
            std::abort();
        }
        // True only when GetCurCoordinate returned 0; a call that returned but failed gives false.
        return done.get() == 0;
    }
};

}  // namespace

// ---------------------------------------------------------------- StartJog

TEST_F(Jog, StartJogWithoutLinkSetsTheFramesAnEmptyLinkageAndStarts) {
    setUnits({{"Positioner", "p1"}});
    ASSERT_EQ(robot.StartJog(JogMode(2), JogDir(1), 3, 4, 0xFFFFFFFFu, false), 0);

    // The order is the contract: mode and program checks first, then the channel and its unit
    // count, the two frames, the linkage, and only then the axis mode, step override and start.
    EXPECT_EQ(callIdsWithoutPermissionQueries(),
              (std::vector<int>{kGetControlMode, kGetProgState, kGetCurrentChannel, kReadChannelSysVar,
                                kSetManuTool, kSetManuDisplayWobj, kSetLinkageMechs, kSetManuAxisMode,
                                kSetManuStepOverride, kStartJog}));
    auto calls = controller.calls();
    // Looks up the first recorded call with an id and throws when there is none, so a missing call
    // fails the test instead of being read.
    auto argsOf = [&calls](int id) -> const fake::Call& {
        for (const fake::Call& c : calls)
            if (c.id == id) return c;
        throw std::logic_error("no such call");
    };
    EXPECT_EQ(std::get<0>(argsOf(kGetProgState).argsOf<kGetProgState>()), -1);
    // The channel's 0-based number goes unchanged into the read; the unit count payload is 4 zero bytes.
    EXPECT_EQ(channelReads(), (std::vector<ChannelRead>{{1, "MECH_UNIT_NUM", 0, std::vector<char>(4, 0)}}));
    // The tool and workpiece go out as given, each with -1 as the second argument.
    EXPECT_EQ(argsOf(kSetManuTool).argsOf<kSetManuTool>(), std::make_tuple(3u, -1));
    EXPECT_EQ(argsOf(kSetManuDisplayWobj).argsOf<kSetManuDisplayWobj>(), std::make_tuple(4u, -1));
    EXPECT_TRUE(std::get<0>(argsOf(kSetLinkageMechs).argsOf<kSetLinkageMechs>()).empty());
    EXPECT_EQ(std::get<0>(argsOf(kSetManuAxisMode).argsOf<kSetManuAxisMode>()), AxisMode(2));
    EXPECT_EQ(argsOf(kSetManuStepOverride).argsOf<kSetManuStepOverride>(), std::make_tuple(-1, -1));
    EXPECT_EQ(argsOf(kStartJog).argsOf<kStartJog>(), std::make_tuple(Direction(1), -1));

    // The simulated controller confirms that the jog began with the frames that were sent.
    const fake::SimState s = sim.state();
    EXPECT_TRUE(s.jogging);
    EXPECT_EQ(s.manuTool, 3u);
    EXPECT_EQ(s.manuWobj, 4u);
}

TEST_F(Jog, StartJogLinksTheLinkableUnitsInUnitOrder) {
    // The channel is set before setUnits so the units are stored under channel 0, the channel the
    // reads then ask for.
    channel = 0;
    // Each model is one linkable kind: a KVT prefix, Positioner, Track and a KWN prefix.
    setUnits({{"KVT-600", "turntable"}, {"Positioner", "pos1"}, {"Track", "rail"}, {"KWN", "kwn"}});
    ASSERT_EQ(startJog(), 0);

    EXPECT_EQ(sim.state().linkedMechs, (std::vector<std::string>{"turntable", "pos1", "rail", "kwn"}));
    const std::vector<ChannelRead> reads = channelReads();
    // There are 9 reads: 1 for the count and 2 for each of the 4 units.
    ASSERT_EQ(reads.size(), 9u);
    EXPECT_EQ(std::get<1>(reads[0]), "MECH_UNIT_NUM");
    for (int unit = 0; unit < 4; ++unit) {
        SCOPED_TRACE(unit);
        // The reads for unit u sit at 1 + 2u (model) and 2 + 2u (name). For unit 2 that is
        // reads[5] and reads[6].
        const ChannelRead& model = reads[1 + 2 * unit];
        const ChannelRead& name = reads[2 + 2 * unit];
        EXPECT_EQ(std::get<0>(model), 0);
        EXPECT_EQ(std::get<1>(model), "MECH_UNIT_MODEL");
        EXPECT_EQ(std::get<2>(model), unit);
        EXPECT_EQ(std::get<0>(name), 0);
        EXPECT_EQ(std::get<1>(name), "MECH_UNIT_NAME");
        EXPECT_EQ(std::get<2>(name), unit);
    }
    // The text payloads start as 100 zero bytes and are reused from unit to unit.
    EXPECT_EQ(std::get<3>(reads[1]), std::vector<char>(100, 0));
    // reads[3] is the model read for unit 1, and it carries unit 0's model answer. The model
    // buffer is therefore reused across model reads, separately from the name reads in between.
    EXPECT_EQ(std::get<3>(reads[3]), textPayload("KVT-600"));

    const std::vector<int> ids = callIdsWithoutPermissionQueries();
    // Only the last four calls are compared, because the reads before them depend on the number of
    // units.
    const std::vector<int> tail(ids.end() - 4, ids.end());
    EXPECT_EQ(tail, (std::vector<int>{kSetLinkageMechs, kSetManuAxisMode, kSetManuStepOverride, kStartJog}));
    // The step count goes out as given (the override beside it is the controller's -1).
    EXPECT_EQ(controller.calls().back().argsOf<kStartJog>(), std::make_tuple(Direction(0), 5));
}

// The case table shows which check refuses first. In the first case the program is running and the
// tool and workpiece are out of range, yet mode 1 alone gives 5 after a single call; the argument
// checks (14) come after the program state check (15) and before the channel is read.
TEST_F(Jog, StartJogRefusesInItsOrder) {
    struct Case {
        const char* what;
        int controlMode, progState;
        unsigned int tool, wobj;
        int result;
        std::vector<int> calls;
    };
    const Case cases[] = {
        {"control mode 1 before everything", 1, 1, 33, 99, 5, {kGetControlMode}},
        {"running program before the arguments", 0, 1, 33, 99, 15, {kGetControlMode, kGetProgState}},
        {"tool 33", 0, 0, 33, 0, 14, {kGetControlMode, kGetProgState}},
        {"wobj one past WOBJ_NUM + 3", 0, 0, 0, kLastWobj + 1, 14, {kGetControlMode, kGetProgState}},
        {"wobj far out", 0, 0, 0, 0xFFFFFFFFu, 14, {kGetControlMode, kGetProgState}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controlMode = c.controlMode;
        progState = c.progState;
        // Clearing before each case makes the comparison hold only that case's calls.
        controller.clearCalls();
        EXPECT_EQ(startJog(c.tool, c.wobj), c.result);
        EXPECT_EQ(callIdsWithoutPermissionQueries(), c.calls);
    }
    // No refused case may leave the simulated controller jogging.
    EXPECT_FALSE(sim.state().jogging);

    // Mode 2 and state 2 are accepted, and tool 32 with workpiece 19 are the highest values that
    // pass.
    controlMode = 2;
    progState = 2;
    EXPECT_EQ(startJog(32, kLastWobj), 0);
}

TEST_F(Jog, StartJogRefusesUnitsThatCannotBeLinkedAndFreesTheLock) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> units;
        std::size_t linkedBeforeRefusal;
    };
    // Going by these cases, Positioner and Track must match the whole model, letter case included.
    // KVT and KWN prefixes are accepted (KVT1 here; KWN-7 and KVT further down), while a model
    // under three bytes is refused.
    const Case cases[] = {
        {"more behind Positioner", {{"Positioner2", "p"}}, 0},
        {"Track in other letters", {{"track", "t"}}, 0},
        {"TRACK in capitals", {{"TRACK", "t"}}, 0},
        {"model shorter than three", {{"KV", "k"}}, 0},
        {"empty model", {{"", "e"}}, 0},
        {"no linkable kind", {{"Robot", "r"}}, 0},
        {"second unit refused after a linkable first", {{"KVT1", "turntable"}, {"Arm", "arm"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All channel variables are cleared first, so no unit or count from an earlier case is
        // read in this one.
        sim.update([](fake::SimState& s) { s.channelVars.clear(); });
        setUnits(c.units);
        controller.clearCalls();
        // Tool 7 and workpiece 8 are in range, so the 14 comes from the units alone.
        EXPECT_EQ(startJog(7, 8), 14);

        // The frames were already set; neither the linkage nor the jog.
        const std::vector<int> ids = callIdsWithoutPermissionQueries();
        EXPECT_EQ(controller.callCount(kSetManuTool), 1u);
        EXPECT_EQ(controller.callCount(kSetManuDisplayWobj), 1u);
        EXPECT_EQ(controller.callCount(kSetLinkageMechs), 0u);
        EXPECT_EQ(controller.callCount(kStartJog), 0u);
        // The last call is the model read that caused the refusal.
        EXPECT_EQ(ids.back(), kReadChannelSysVar);
        // One name read per unit linked before the refusal.
        EXPECT_EQ(channelReads().size(), 1 + 2 * c.linkedBeforeRefusal + 1);
        // A refusal partway through must still release the object's lock, or this later call would
        // block.
        EXPECT_TRUE(laterCallProceeds());
    }
    EXPECT_FALSE(sim.state().jogging);
}

TEST_F(Jog, StartJogAnsweredFalseGivesEighteenAndFreesTheLock) {
    // The controller accepts the call but answers false, which StartJog reports as 18 after it has
    // sent the call once.
    controller.handle("startJog", [](Direction&, int&) { return false; });
    EXPECT_EQ(startJog(), 18);
    EXPECT_EQ(controller.callCount(kStartJog), 1u);
    EXPECT_TRUE(laterCallProceeds());
}

TEST_F(Jog, StartJogWithLinkAndNoUnitsSendsAnEmptyLinkage) {
    struct Case {
        const char* what;
        std::vector<char> countAnswer;
    };
    // A count answer of 2 bytes, or of none, is handled like a count of zero.
    const Case cases[] = {
        {"zero units", fake::bytesOf<int>(0)},
        {"a count answer shorter than 4 bytes", {3, 0}},
        {"an empty count answer", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setUnitCount(c.countAnswer);
        // A linkable unit 0 is still stored, which shows that the count alone decides whether any
        // unit is read.
        setUnit(0, textPayload("Track"), textPayload("rail"));
        // The stale entry shows that SetLinkageMechs is sent and replaces the linkage with an
        // empty list.
        sim.update([](fake::SimState& s) { s.linkedMechs = {"stale"}; });
        controller.clearCalls();
        EXPECT_EQ(startJog(), 0);
        // Only the count is read.
        EXPECT_EQ(channelReads().size(), 1u);
        EXPECT_EQ(controller.callCount(kSetLinkageMechs), 1u);
        EXPECT_TRUE(sim.state().linkedMechs.empty());
    }
}

TEST_F(Jog, StartJogReadsUnterminatedTextsOnlyAsFarAsTheAnswer) {
    setUnitCount(fake::bytesOf<int>(3));
    setUnit(0, rawText("Track"), rawText("rail"));
    // The 300-byte name has no terminator and is longer than the payload the read sends.
    setUnit(1, rawText("KWN-7"), rawText(std::string(300, 'n')));
    // The zero inside the name ends it, so "a" is linked and the 'b' is dropped.
    setUnit(2, rawText("KVT"), std::vector<char>{'a', 0, 'b'});
    ASSERT_EQ(startJog(), 0);
    // A text is never longer than the 100-byte payload the read sent.
    EXPECT_EQ(sim.state().linkedMechs, (std::vector<std::string>{"rail", std::string(100, 'n'), "a"}));

    // A model answer of two bytes is too short to be linked.
    setUnitCount(fake::bytesOf<int>(1));
    setUnit(0, rawText("KV"), rawText("x"));
    // With the 2-byte model answer the jog is refused with 14, the same as for a model under three
    // letters.
    EXPECT_EQ(startJog(), 14);
}

// The unit count comes from the controller: it never sizes the loop beyond 32 units.
// A larger (or negative) count is refused before the manual frames change.
TEST_F(Jog, StartJogLinksAtMostThirtyTwoUnits) {
    struct Case {
        std::int32_t count;
        int expected;
    };
    // 32 is accepted. 33, the largest int and -1 are each refused with 14.
    for (const Case& c : {Case{32, 0}, Case{33, 14}, Case{0x7fffffff, 14}, Case{-1, 14}}) {
        SCOPED_TRACE(c.count);
        sim.update([](fake::SimState& s) { s.channelVars.clear(); });
        // Forty units are stored so that a loop running past 32 would find data to read and link.
        for (int i = 0; i < 40; ++i) setUnit(i, textPayload("Track"), textPayload("rail" + std::to_string(i)));
        setUnitCount(fake::bytesOf<std::int32_t>(c.count));
        controller.clearCalls();
        EXPECT_EQ(startJog(), c.expected);
        if (c.expected == 0) {
            // That is 65 reads: the count plus a model and a name for each of the 32 units.
            EXPECT_EQ(channelReads().size(), 1u + 2u * 32u);
            ASSERT_EQ(sim.state().linkedMechs.size(), 32u);
            // The last unit linked is index 31, so units 32 to 39 are never read.
            EXPECT_EQ(sim.state().linkedMechs.back(), "rail31");
        } else {
            // The refusal comes right after the count read, before setManuTool, so the manual
            // frames stay as they were.
            EXPECT_EQ(callIdsWithoutPermissionQueries(),
                      (std::vector<int>{kGetControlMode, kGetProgState, kGetCurrentChannel, kReadChannelSysVar}));
        }
        EXPECT_TRUE(laterCallProceeds());
    }
}

// The unit bound belongs to linking: without it no unit is read, whatever the count says.
TEST_F(Jog, StartJogWithoutLinkIgnoresTheUnitCount) {
    // Each count here would be refused when linking (except through the link flag being off).
    for (std::int32_t count : {33, 0x7fffffff, -1}) {
        SCOPED_TRACE(count);
        setUnitCount(fake::bytesOf<std::int32_t>(count));
        sim.update([](fake::SimState& s) { s.linkedMechs = {"stale"}; });
        controller.clearCalls();
        EXPECT_EQ(startJog(1, 2, false), 0);
        // Only the count read is made, and the jog still starts with an empty linkage.
        EXPECT_EQ(channelReads().size(), 1u);
        EXPECT_EQ(controller.callCount(kStartJog), 1u);
        EXPECT_TRUE(sim.state().linkedMechs.empty());
    }
}

// Only a running program (1) and only control mode 1 refuse the jog.
TEST_F(Jog, StartJogRunsInEveryOtherStateAndMode) {
    // These 16 pairs leave out only program state 1 and control mode 1, the two values that
    // refuse.
    for (int state : {0, 2, 3, -1}) {
        for (int mode : {0, 2, 3, -1}) {
            SCOPED_TRACE("state " + std::to_string(state) + " mode " + std::to_string(mode));
            progState = state;
            controlMode = mode;
            controller.clearCalls();
            EXPECT_EQ(startJog(1, 2, false), 0);
            EXPECT_EQ(controller.callCount(kStartJog), 1u);
        }
    }
}

TEST_F(Jog, StartJogFailingOnTheWireGivesThreeAndFreesTheLock) {
    setUnits({{"Track", "rail"}});
    // The calls are dropped at three stages: reading the channel, sending the linkage and starting
    // the jog. Each drop gives 3, and the last recorded call is the one that was dropped.
    for (int id : {kGetCurrentChannel, kSetLinkageMechs, kStartJog}) {
        SCOPED_TRACE(id);
        controller.clearCalls();
        controller.react(id, fake::Reaction::drop());
        EXPECT_EQ(startJog(), 3);
        EXPECT_EQ(callIdsWithoutPermissionQueries().back(), id);
        EXPECT_TRUE(laterCallProceeds());
    }
}

// ---------------------------------------------------------------- StopJog and the manual frames

TEST_F(Jog, StopJogEndsJogging) {
    // The jog is started without linking, so that stopping is the only thing this test looks at.
    ASSERT_EQ(startJog(1, 2, false), 0);
    controller.clearCalls();
    EXPECT_EQ(robot.StopJog(), 0);
    // Stopping makes exactly one remote call.
    EXPECT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kStopJog});
    EXPECT_FALSE(sim.state().jogging);
}

TEST_F(Jog, SetCurCoordinateSendsTheNumbersUntested) {
    // 1000 and 250 are accepted with no range check, unlike StartJog, which refuses tool 33 and
    // workpiece 20.
    EXPECT_EQ(robot.SetCurCoordinate(1000, 250), 0);
    ASSERT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kSetManuTool, kSetManuDisplayWobj}));
    auto calls = controller.calls();
    EXPECT_EQ(calls[calls.size() - 2].argsOf<kSetManuTool>(), std::make_tuple(1000u, -1));
    EXPECT_EQ(calls.back().argsOf<kSetManuDisplayWobj>(), std::make_tuple(250u, -1));
}

// With control revoked, the read still succeeds. callIds, unlike callIdsWithoutPermissionQueries,
// shows that no permission query is made either.
TEST_F(Jog, GetCurCoordinateReadsBackWithoutControl) {
    ASSERT_EQ(robot.SetCurCoordinate(6, 9), 0);
    revokeControl();
    controller.clearCalls();
    unsigned int tool = 0, wobj = 0;
    EXPECT_EQ(robot.GetCurCoordinate(tool, wobj), 0);
    EXPECT_EQ(tool, 6u);
    EXPECT_EQ(wobj, 9u);
    EXPECT_EQ(controller.callIds(), (std::vector<int>{kGetManuTool, kGetManuDisplayWobj}));
    auto calls = controller.calls();
    // Both reads pass -1 as their argument.
    EXPECT_EQ(std::get<0>(calls[0].argsOf<kGetManuTool>()), -1);
    EXPECT_EQ(std::get<0>(calls[1].argsOf<kGetManuDisplayWobj>()), -1);
}

TEST_F(Jog, GetCurCoordinateFailingAtTheWorkpieceKeepsTheCallersWorkpiece) {
    sim.update([](fake::SimState& s) {
        s.manuTool = 4;
        s.manuWobj = 5;
    });
    // The tool read succeeds and only the workpiece read fails on the wire.
    controller.react(kGetManuDisplayWobj, fake::Reaction::drop());
    unsigned int tool = 100, wobj = 100;
    EXPECT_EQ(robot.GetCurCoordinate(tool, wobj), 3);
    // The tool read before the failure is already written to the caller, while the workpiece keeps
    // the caller's 100.
    EXPECT_EQ(tool, 4u);
    EXPECT_EQ(wobj, 100u);
    EXPECT_TRUE(laterCallProceeds());
}
