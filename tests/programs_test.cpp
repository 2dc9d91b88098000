/*
 * Checks the program members of CCorvane against the simulated controller through the Programs
 * fixture, which connects, grants control and sets the shared root before each test. LoadProgram
 * fetches the shared root, appends script/ and the name, and raises proxy slot 0's remote call
 * timeout to 300000 ms until the next connect. Channels go out one lower, except that LoadProgram,
 * PauseProgram and GetLoadedProg first replace -1 with getCurrentChannel's answer, which is sent
 * as is. PauseProgram then polls getProgState until it stops reporting 1. Codes seen: 2
 * unconnected, 3 wire failure, 4 no control, 11 to 13 refusals, 14 null, 17 a refused read.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "I_RCInterface.hpp"
#include "RCF/RCF.hpp"
#include "support/Fixtures.hpp"
#include "support/Pauses.hpp"

using testsupport::ConnectedRobot;

namespace {

// The slot table is exported by the Linux builds only; the Windows DLL keeps it inside.
#ifdef _WIN32
#define EXPECT_PROXY_TIMEOUT(slot, ms) (void)0
#else
// Reads the timeout from the client stub of the exported proxy in the given slot, so a test can
// see when LoadProgram changes it.
#define EXPECT_PROXY_TIMEOUT(slot, ms) \
    EXPECT_EQ(Corvane::m_rcf_client[slot]->getClientStub().getRemoteCallTimeoutMs(), ms)
#endif

class Programs : public ConnectedRobot {
protected:
    testsupport::SkippedPauses pauses;  // the waits count polls; their pauses are tabled elsewhere
    void SetUp() override {
        // Connecting comes first; control and the shared root are set afterwards, so every test
        // can call control-needing members and sees paths under /ctl/share.
        ConnectedRobot::SetUp();
        grantControl();
        sim.update([](fake::SimState& s) { s.sharedRootPath = "/ctl/share"; });
    }
    // The program state GetProgramState reports: `running` polls in state 1, then 0.
    void runForPolls(int running) {
        // The counter lives in a shared_ptr so the handler copy kept by the controller counts down
        // across calls; runForPolls(3) answers 1, 1, 1, then 0 on every later poll, four polls for
        // one pause.
        auto left = std::make_shared<int>(running);
        controller.handle("getProgState", [left](int&) { return ProgState((*left)-- > 0 ? 1 : 0); });
    }
    void answerCurrentChannel(unsigned int channel) {
        controller.handle("getCurrentChannel", [channel] { return channel; });
    }
};

}  // namespace

TEST_F(Programs, LoadProgramJoinsTheSharedRootAndKeepsTheLongTimeout) {
    // Before any load, slot 0 has RCF's default timeout.
    EXPECT_PROXY_TIMEOUT(0, RCF::kDefaultRemoteCallTimeoutMs);
    char name[] = "folder\\main.prg";
    EXPECT_EQ(robot.LoadProgram(name, 1), 0);

    ASSERT_EQ(callIdsWithoutPermissionQueries(),
              (std::vector<int>{methodId("GetSharedRootPath"), methodId("loadProgram")}));
    const auto args = controller.calls().back().argsOf<methodId("loadProgram")>();
    // Channel 1 goes out as 0.
    EXPECT_EQ(std::get<0>(args), 0u);
#ifdef _WIN32
    EXPECT_EQ(std::get<1>(args), "/ctl/share/script/folder/main.prg");
#else
    // Only the Windows build turns the name's backslash into a slash; here it goes through as
    // given.
    EXPECT_EQ(std::get<1>(args), "/ctl/share/script/folder\\main.prg");
#endif
    EXPECT_EQ(std::get<2>(args), "");
    // The simulated controller records the program under wire channel 0.
    EXPECT_EQ(sim.state().loadedPrograms.count(0), 1u);

    // The time-out stays for every later call, until the proxy is replaced.
    EXPECT_PROXY_TIMEOUT(0, 300000u);
    bool on;
    EXPECT_EQ(robot.IsPowerOn(on), 0);
    EXPECT_PROXY_TIMEOUT(0, 300000u);
    // Connecting again replaces the proxy, which brings back the default timeout.
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    EXPECT_PROXY_TIMEOUT(0, RCF::kDefaultRemoteCallTimeoutMs);
}

TEST_F(Programs, LoadProgramIntoTheCurrentChannel) {
    answerCurrentChannel(1);
    char name[] = "weld.prg";
    // -1 makes LoadProgram ask getCurrentChannel, and its answer 1 is sent unchanged, not lowered
    // to 0.
    EXPECT_EQ(robot.LoadProgram(name, -1), 0);
    ASSERT_EQ(
        callIdsWithoutPermissionQueries(),
        (std::vector<int>{methodId("GetSharedRootPath"), methodId("getCurrentChannel"), methodId("loadProgram")}));
    const auto args = controller.calls().back().argsOf<methodId("loadProgram")>();
    EXPECT_EQ(std::get<0>(args), 1u);
    EXPECT_EQ(std::get<1>(args), "/ctl/share/script/weld.prg");
}

TEST_F(Programs, LoadProgramRefusedGivesThirteenAndStillKeepsTheTimeout) {
    controller.handle("loadProgram", [](unsigned int&, std::string&, std::string&, int&) { return false; });
    char name[] = "missing.prg";
    EXPECT_EQ(robot.LoadProgram(name, 0), 13);
    // Channel 0 goes out as the unsigned image of -1.
    EXPECT_EQ(std::get<0>(controller.calls().back().argsOf<methodId("loadProgram")>()), 4294967295u);
    // A refused load still leaves the raised timeout in place.
    EXPECT_PROXY_TIMEOUT(0, 300000u);
}

#ifdef _WIN32
TEST_F(Programs, LoadProgramLeavesBackslashesWhenThePathBeginsWithOne) {
    // With a root starting with a backslash, neither root nor name is converted; only the joining
    // slash and script/ use forward slashes.
    sim.update([](fake::SimState& s) { s.sharedRootPath = "\\\\ctl\\share"; });
    controller.handle("loadProgram", [](unsigned int&, std::string&, std::string&, int&) { return true; });
    char name[] = "a\\b.prg";
    EXPECT_EQ(robot.LoadProgram(name, 2), 0);
    EXPECT_EQ(std::get<1>(controller.calls().back().argsOf<methodId("loadProgram")>()),
              "\\\\ctl\\share/script/a\\b.prg");
}
#endif

TEST_F(Programs, StartAndResetSendChannelMinusOneWithoutCurrentChannelLookUp) {
    struct Case {
        const char* what;
        std::function<int(Corvane::CCorvane&, int)> member;
        int id;
        const char* method;
        int refusedCode;
    };
    const Case cases[] = {
        {"start", [](Corvane::CCorvane& r, int ch) { return r.StartProgram(ch); }, methodId("startProgram"),
         "startProgram", 11},
        {"reset", [](Corvane::CCorvane& r, int ch) { return r.ResetProgram(ch); }, methodId("resetProgram"),
         "resetProgram", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shared so the handler installed once can be switched to refuse after the channel loop.
        auto answer = std::make_shared<bool>(true);
        controller.handle(c.method, [answer](int&) { return *answer; });
        // 3 goes out as 2 and -1 as -2: neither member looks up the current channel.
        for (int channel : {3, -1}) {
            controller.clearCalls();
            EXPECT_EQ(c.member(robot, channel), 0);
            auto calls = controller.calls();
            ASSERT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{c.id});
            // argsOf takes the method id as a template argument, so each method needs its own
            // branch.
            int sent = c.id == methodId("startProgram") ? std::get<0>(calls.back().argsOf<methodId("startProgram")>())
                                                        : std::get<0>(calls.back().argsOf<methodId("resetProgram")>());
            EXPECT_EQ(sent, channel - 1);
        }
        *answer = false;
        // A refusal gives 11 for start and 12 for reset.
        EXPECT_EQ(c.member(robot, 1), c.refusedCode);
    }
}

TEST_F(Programs, PauseProgramWaitsWhileTheProgramRuns) {
    runForPolls(3);
    EXPECT_EQ(robot.PauseProgram(2), 0);
    // No current-channel query for an explicit channel; the polls ask with -1.
    auto ids = callIdsWithoutPermissionQueries();
    EXPECT_EQ(ids, (std::vector<int>{methodId("pauseProgram"), methodId("getProgState"), methodId("getProgState"),
                                     methodId("getProgState"), methodId("getProgState")}));
    for (const auto& call : controller.calls()) {
        if (call.id == methodId("pauseProgram")) {
            EXPECT_EQ(std::get<0>(call.argsOf<methodId("pauseProgram")>()), 1);
        } else if (call.id == methodId("getProgState")) {
            EXPECT_EQ(std::get<0>(call.argsOf<methodId("getProgState")>()), -1);
        }
    }
}

TEST_F(Programs, PauseProgramOnTheCurrentChannelAndAPauseRefused) {
    answerCurrentChannel(1);
    // The refusal of pauseProgram is not reported: with the first poll answering 0 the member
    // still returns 0.
    controller.handle("pauseProgram", [](int&) { return false; });
    runForPolls(0);
    EXPECT_EQ(robot.PauseProgram(-1), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(),
              (std::vector<int>{methodId("getCurrentChannel"), methodId("pauseProgram"), methodId("getProgState")}));
    // pauseProgram is second to last, before the single poll, and carries the looked-up channel 1
    // unshifted.
    EXPECT_EQ(std::get<0>(controller.calls()[controller.calls().size() - 2].argsOf<methodId("pauseProgram")>()), 1);
}

TEST_F(Programs, PauseProgramReportsAFailedPoll) {
    runForPolls(100);
    // Every poll throws; the member gives 3 after the first one, with no retry.
    controller.reactAlways(methodId("getProgState"), fake::Reaction::exception());
    EXPECT_EQ(robot.PauseProgram(1), 3);
    EXPECT_EQ(controller.callCount(methodId("getProgState")), 1u);
}

TEST_F(Programs, GetLoadedProgReadsTheChannelsPath) {
    answerCurrentChannel(1);
    sim.update([](fake::SimState& s) {
        const std::string path = "/ctl/share/script/a.prg";
        s.channelVars[{1, "AUTO_LOAD_PROGRAM_PATH"}] = std::vector<char>(path.begin(), path.end());
    });
    char buffer[256];
    // Filling with x shows how many bytes are written: the text, one terminator, and nothing past
    // it.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(robot.GetLoadedProg(buffer, -1), 0);
    EXPECT_STREQ(buffer, "/ctl/share/script/a.prg");
    EXPECT_EQ(buffer[std::strlen(buffer) + 1], 'x');

    EXPECT_EQ(controller.callIds(),
              (std::vector<int>{methodId("getCurrentChannel"), methodId("readSysVar"), methodId("readChannelSysVar")}));
    auto calls = controller.calls();
    const auto& sysVar = calls[1].argsOf<methodId("readSysVar")>();
    // CHANNEL_NUM is read first, with -1, into four zero bytes.
    EXPECT_EQ(std::get<0>(sysVar), "CHANNEL_NUM");
    EXPECT_EQ(std::get<1>(sysVar), -1);
    EXPECT_EQ(std::get<2>(sysVar), std::vector<char>(4, 0));
    const auto& channelVar = calls[2].argsOf<methodId("readChannelSysVar")>();
    EXPECT_EQ(std::get<0>(channelVar), 1);
    EXPECT_EQ(std::get<1>(channelVar), "AUTO_LOAD_PROGRAM_PATH");
    EXPECT_EQ(std::get<2>(channelVar), -1);
    // The channel variable is read into a 200-byte zero buffer, which bounds the text copied out.
    EXPECT_EQ(std::get<3>(channelVar), std::vector<char>(200, 0));
}

TEST_F(Programs, GetLoadedProgStaysWithinTheAnswerAndTheBuffer) {
    struct Case {
        std::size_t answerBytes;
        std::size_t expectedLength;
    };
    // A full or longer answer gives 200 bytes of text; a short one only what came.
    for (Case c : {Case{200, 200}, Case{300, 200}, Case{5, 5}, Case{0, 0}}) {
        // 300 answer bytes are cut to 200 and 0 gives an empty string; the terminator sits right
        // after the copied text.
        SCOPED_TRACE(c.answerBytes);
        controller.handle("readChannelSysVar", [c](int&, std::string&, int&, std::vector<char>& value) {
            value.assign(c.answerBytes, 'p');
            return true;
        });
        char buffer[320];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(robot.GetLoadedProg(buffer, 2), 0);
        EXPECT_EQ(std::string(buffer, c.expectedLength), std::string(c.expectedLength, 'p'));
        EXPECT_EQ(buffer[c.expectedLength], '\0');
        EXPECT_EQ(buffer[c.expectedLength + 1], 'x');
    }

    // A refused read gives 17 and leaves the buffer as it was.
    controller.handle("readChannelSysVar", [](int&, std::string&, int&, std::vector<char>&) { return false; });
    char untouched[8] = "keepme";
    EXPECT_EQ(robot.GetLoadedProg(untouched, 2), 17);
    EXPECT_STREQ(untouched, "keepme");
}

TEST_F(Programs, NullNameOrBufferIsRefusedWithoutTraffic) {
    // Null pointers give 14 without any program call.
    EXPECT_EQ(robot.LoadProgram(nullptr, 1), 14);
    EXPECT_EQ(robot.GetLoadedProg(nullptr, 1), 14);
    EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
}

TEST_F(Programs, FailedCallsGiveThreeAndReleaseTheLock) {
    char name[] = "p.prg";
    // A failing root lookup stops LoadProgram before it sends loadProgram.
    controller.react(methodId("GetSharedRootPath"), fake::Reaction::exception());
    EXPECT_EQ(robot.LoadProgram(name, 1), 3);
    EXPECT_EQ(controller.callCount(methodId("loadProgram")), 0u);

    controller.react(methodId("loadProgram"), fake::Reaction::exception());
    EXPECT_EQ(robot.LoadProgram(name, 1), 3);
    // A failing current-channel lookup stops PauseProgram before the pause is sent.
    controller.react(methodId("getCurrentChannel"), fake::Reaction::exception());
    EXPECT_EQ(robot.PauseProgram(-1), 3);
    EXPECT_EQ(controller.callCount(methodId("pauseProgram")), 0u);
    controller.react(methodId("startProgram"), fake::Reaction::exception());
    EXPECT_EQ(robot.StartProgram(1), 3);
    controller.react(methodId("readChannelSysVar"), fake::Reaction::exception());
    char buffer[201];
    EXPECT_EQ(robot.GetLoadedProg(buffer, 1), 3);

    // Each failure released the lock: the next member goes through.
    EXPECT_EQ(robot.LoadProgram(name, 1), 0);
}

TEST_F(Programs, TheSimulatedControllerRunsAProgramThroughItsStates) {
    char name[] = "demo.prg";
    ASSERT_EQ(robot.LoadProgram(name, 1), 0);
    ASSERT_EQ(robot.StartProgram(1), 0);
    // Start moves the simulated program on wire channel 0 to state 1, pause to 2 and reset back to
    // 0.
    EXPECT_EQ(sim.state().programStates.at(0), 1);
    // runForPolls(0) ends the pause's wait at its first poll.
    runForPolls(0);
    ASSERT_EQ(robot.PauseProgram(1), 0);
    EXPECT_EQ(sim.state().programStates.at(0), 2);
    ASSERT_EQ(robot.ResetProgram(1), 0);
    EXPECT_EQ(sim.state().programStates.at(0), 0);
    char buffer[201];
    ASSERT_EQ(robot.GetLoadedProg(buffer, 1), 0);
    EXPECT_STREQ(buffer, "/ctl/share/script/demo.prg");
    // Nothing loaded on the controller's channel 1: start is refused.
    EXPECT_EQ(robot.StartProgram(2), 11);
}

namespace {

struct ProgramsMember {
    const char* name;
    std::function<int(Corvane::CCorvane&)> call;
    bool needsControl;
};

std::vector<ProgramsMember> programsMembers() {
    // Static so the captureless lambdas can refer to them; the buffer holds 200 bytes of text plus
    // the terminator.
    static char name[] = "p.prg";
    static char buffer[201];
    return {
        {"LoadProgram", [](Corvane::CCorvane& r) { return r.LoadProgram(name, 1); }, true},
        {"StartProgram", [](Corvane::CCorvane& r) { return r.StartProgram(1); }, true},
        {"PauseProgram", [](Corvane::CCorvane& r) { return r.PauseProgram(-1); }, true},
        {"ResetProgram", [](Corvane::CCorvane& r) { return r.ResetProgram(1); }, true},
        {"GetLoadedProg", [](Corvane::CCorvane& r) { return r.GetLoadedProg(buffer, -1); }, false},
    };
}

}  // namespace

TEST_F(Programs, NotConnectedGivesTwoWithNoTraffic) {
    // A fresh robot that never connected; the fixture's controller must see no call at all.
    Corvane::CCorvane unconnected(7);
    for (const auto& m : programsMembers()) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.call(unconnected), 2);
    }
    EXPECT_EQ(controller.callCount(), 0u);
}

TEST_F(Programs, NoControlGivesFourAndOnlyThePermissionQuery) {
    // Control is taken back after the fixture's grant; each control-needing member then makes only
    // the permission query and returns 4.
    revokeControl();
    for (const auto& m : programsMembers()) {
        if (!m.needsControl) continue;
        SCOPED_TRACE(m.name);
        controller.clearCalls();
        EXPECT_EQ(m.call(robot), 4);
        EXPECT_EQ(controller.callIds(), std::vector<int>{methodId("GetVELTState")});
    }
}
