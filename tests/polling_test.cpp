// Poll counts and pause lengths of the members that wait for the controller, from the
// recorded pauses (nothing is slept): power polls every 30 ms, modes and control every
// 10 ms, each at most 100 times with a pause after every miss; the waits for a running
// program pause 100 ms before every poll and have no limit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "FakeController.hpp"
#include "SimController.hpp"
#include "support/Fixtures.hpp"
#include "support/Internals.hpp"

#if CORVANE_TEST_INTERNALS

#include "support/Trace.hpp"

using namespace testsupport;
using Corvane::CCorvane;

// Named, not anonymous: the test parameter type must not have internal linkage.
namespace polling {

// The read-back of method Id misses (answers `miss`) `misses` times, then answers `hit`.
template <int Id, class R>
void hitAfter(fake::FakeController& c, int misses, R miss, R hit) {
    // The counter sits on the heap behind a shared pointer because the lambda captures by value
    // and outlives hitAfter; every copy of the lambda shares the one count.
    auto answered = std::make_shared<int>(0);
    // The comparison uses the count before the increment. With misses = 2 the answers run miss,
    // miss, hit, and hit from then on. The handler takes any arguments and ignores them.
    c.handle<Id>([=](auto&...) { return (*answered)++ < misses ? miss : hit; });
}

// 1000 is above the 100-poll limit of every bounded member in the table, so the hit is never
// reached and each "never" case ends after exactly 100 polls.
constexpr int kNever = 1000;  // more misses than any member polls

// One row per member. prepare sets up the fake and the simulator before the call. member makes the
// call and returns its code. result is the expected code. trace is the expected run of controller
// calls ("+name") and recorded pauses ("-Nms").
struct PollCase {
    const char* name;
    std::function<void(fake::FakeController&, fake::SimController&)> prepare;
    std::function<int(CCorvane&)> member;
    int result;
    std::string trace;
};

// Every expected trace begins with this query, because it is the first call each member makes.
const std::string P = "+GetVELTState";  // the permission query

char kProgram[] = "weld.prg";

// Sets how many getProgState polls still see the motion running. With 3, Move2Pos records four
// pause-and-poll rounds, and the last one sees the motion stopped.
void motionRunsFor(fake::SimController& sim, int polls) {
    sim.update([polls](fake::SimState& s) { s.motionRunPolls = polls; });
}

// Example from the first row: two misses each add a poll and a 30 ms pause, then the third poll
// hits and no pause follows it.
const PollCase kCases[] = {
    // Power: 30 ms after each miss, up to 100 polls.
    {"PowerOn reached at the third poll",
     [](fake::FakeController& c, fake::SimController&) { hitAfter<6>(c, 2, false, true); },
     [](CCorvane& r) { return r.PowerOn(); }, 0,
     P + " +powerOn " + repeated("+isPowerOn -30ms", 2) + " +isPowerOn"},
    {"PowerOn never reached",
     [](fake::FakeController& c, fake::SimController&) { hitAfter<6>(c, kNever, false, true); },
     [](CCorvane& r) { return r.PowerOn(); }, 6, P + " +powerOn " + repeated("+isPowerOn -30ms", 100)},
    {"PowerOff reached at the first poll",
     [](fake::FakeController& c, fake::SimController&) { hitAfter<6>(c, 0, true, false); },
     [](CCorvane& r) { return r.PowerOff(); }, 0, P + " +powerOff +isPowerOn"},
    {"PowerOff never reached",
     [](fake::FakeController& c, fake::SimController&) { hitAfter<6>(c, kNever, true, false); },
     [](CCorvane& r) { return r.PowerOff(); }, 7, P + " +powerOff " + repeated("+isPowerOn -30ms", 100)},
    // Modes: the read in the set's span does not count as a poll; 10 ms after each miss.
    {"SetControlMode reached at the fourth poll",
     [](fake::FakeController& c, fake::SimController&) { hitAfter<8>(c, 4, ControlMode(0), ControlMode(2)); },
     [](CCorvane& r) { return r.SetControlMode(Corvane::RobotMode(2)); }, 0,
     P + " +setControlMode +getControlMode " + repeated("+getControlMode -10ms", 3) + " +getControlMode"},
    {"SetControlMode never reached",
     [](fake::FakeController& c, fake::SimController&) { hitAfter<8>(c, kNever, ControlMode(0), ControlMode(2)); },
     [](CCorvane& r) { return r.SetControlMode(Corvane::RobotMode(2)); }, 8,
     P + " +setControlMode +getControlMode " + repeated("+getControlMode -10ms", 100)},
    {"SetSimuMode never reached",
     [](fake::FakeController& c, fake::SimController&) { hitAfter<12>(c, kNever, UserSimuMode(0), UserSimuMode(1)); },
     [](CCorvane& r) { return r.SetSimuMode(Corvane::UserSimulationMode(1)); }, 8,
     P + " +isPowerOn +setSimuMode +getSimuMode " + repeated("+getSimuMode -10ms", 100)},
    {"SetProgStepMode reached at the second poll",
     [](fake::FakeController& c, fake::SimController&) { hitAfter<34>(c, 2, ProgStepMode(0), ProgStepMode(2)); },
     [](CCorvane& r) { return r.SetProgStepMode(Corvane::ProgramStepMode(2), 1); }, 0,
     P + " +setProgStepMode +getProgStepMode +getProgStepMode -10ms +getProgStepMode"},
    {"SetProgStepMode never reached",
     [](fake::FakeController& c, fake::SimController&) { hitAfter<34>(c, kNever, ProgStepMode(0), ProgStepMode(2)); },
     [](CCorvane& r) { return r.SetProgStepMode(Corvane::ProgramStepMode(2), 1); }, 8,
     P + " +setProgStepMode +getProgStepMode " + repeated("+getProgStepMode -10ms", 100)},
    {"SetProgDirMode never reached",
     [](fake::FakeController& c, fake::SimController&) { hitAfter<32>(c, kNever, ProgDirMode(0), ProgDirMode(1)); },
     [](CCorvane& r) { return r.SetProgDirMode(Corvane::ProgramDirMode(1), 2); }, 8,
     P + " +setProgDirMode +getProgDirMode " + repeated("+getProgDirMode -10ms", 100)},
    // Control: polls through the control query, then asks once more.
    {"EnableApiControl never granted",
     [](fake::FakeController& c, fake::SimController& sim) {
         // Control is taken away again after grantControl, and RequestHMIMaster gets a handler
         // that does nothing. All 100 GetVELTState polls therefore miss, and the member asks once
         // more and returns 19.
         sim.update([](fake::SimState& s) { s.hasControl = false; });
         c.handle("RequestHMIMaster", [] {});
     },
     [](CCorvane& r) { return r.EnableApiControl(true); }, 19,
     P + " +SetHMIType +RequestHMIMaster " + repeated("+GetVELTState -10ms", 100) + " +GetVELTState"},
    // Waits for a running program: 100 ms, then the state, while it is running.
    {"Move2Pos waits while the motion runs",
     [](fake::FakeController&, fake::SimController& sim) { motionRunsFor(sim, 3); },
     [](CCorvane& r) { return r.Move2Pos(Corvane::RobotPos(500, 0, 600, 180, 0, 180), 1, 2, 50, 10, -1, true); }, 0,
     P + " +getProgState +getCurrentChannel +getParaValue +setManuTool +setManuDisplayWobj +StartMovePos " +
         repeated("-100ms +getProgState", 4)},
    {"Move2Pos without waiting",
     [](fake::FakeController&, fake::SimController& sim) { motionRunsFor(sim, 3); },
     [](CCorvane& r) { return r.Move2Pos(Corvane::RobotPos(500, 0, 600, 180, 0, 180), 1, 2, 50, 10, -1, false); }, 0,
     P + " +getProgState +getCurrentChannel +getParaValue +setManuTool +setManuDisplayWobj +StartMovePos"},
    {"Line2MultiPos waits after every point",
     [](fake::FakeController&, fake::SimController& sim) { motionRunsFor(sim, 1); },
     [](CCorvane& r) {
         // Two points give two StartLinePos calls. With motionRunsFor 1, each call is followed by
         // two pause-and-poll rounds.
         const Corvane::RobotPos points[2] = {Corvane::RobotPos(500, 0, 600, 180, 0, 180),
                                              Corvane::RobotPos(510, 0, 600, 180, 0, 180)};
         return r.Line2MultiPos(points, 2, 1, 2, 100, 10, 10);
     },
     0,
     P + " +getProgState +getCurrentChannel +getParaValue +setManuTool +setManuDisplayWobj " +
         repeated("+StartLinePos -100ms +getProgState -100ms +getProgState", 2)},
    {"Move2Home waits while the motion runs",
     [](fake::FakeController&, fake::SimController& sim) {
         // 150 running polls are more than the 100-poll limit of the other members. The 151
         // recorded rounds show that this wait has no limit.
         motionRunsFor(sim, 150);  // no limit on the polls
         // Power is on in the simulator, and the trace shows isPowerOn is queried before the move
         // starts.
         sim.update([](fake::SimState& s) { s.powerOn = true; });
     },
     [](CCorvane& r) { return r.Move2Home(1, true); }, 0,
     P + " +isPowerOn +writeSysVar +startMoveHome " + repeated("-100ms +getProgState", 151)},
    {"PauseProgram waits while the program runs",
     [](fake::FakeController&, fake::SimController& sim) {
         // The simulator reports the program running for two polls, so three pause-and-poll rounds
         // are recorded and the third sees it stopped.
         sim.update([](fake::SimState& s) {
             s.programStates[1] = 1;
             s.runningPolls = 2;
         });
     },
     [](CCorvane& r) { return r.PauseProgram(2); }, 0, P + " +pauseProgram " + repeated("-100ms +getProgState", 3)},
    {"PauseProgram ends on a failed poll",
     [](fake::FakeController& c, fake::SimController& sim) {
         // The program would keep running for 1000 polls. The reactions are queued in order: the
         // first getProgState answers normally and the second throws, so the member stops after
         // two rounds and returns 3.
         sim.update([](fake::SimState& s) { s.runningPolls = 1000; });
         c.react(methodId("getProgState"), fake::Reaction::answer());
         c.react(methodId("getProgState"), fake::Reaction::exception());
     },
     [](CCorvane& r) { return r.PauseProgram(2); }, 3, P + " +pauseProgram " + repeated("-100ms +getProgState", 2)},
};

// gtest finds PrintTo for a parameter by argument-dependent lookup in the parameter's namespace.
// Printing only the name keeps messages readable, since the std::function members cannot be
// printed.
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

// controller, sim and robot come from ConnectedRobot; the parameter is one PollCase row.
class Polling : public ConnectedRobot, public ::testing::WithParamInterface<PollCase> {};

// grantControl runs before prepare so that a row can withdraw control again. The trace starts
// after both, so setup calls never appear in it.
TEST_P(Polling, PollsAndPausesAsOften) {
    const PollCase& c = GetParam();
    grantControl();
    c.prepare(controller, sim);
    MemberTrace trace(controller, robot);
    EXPECT_EQ(c.member(robot), c.result);
    EXPECT_EQ(trace.take(), c.trace);
}

// Each row of kCases becomes one test instance, named through rowName.
INSTANTIATE_TEST_SUITE_P(Members, Polling, ::testing::ValuesIn(kCases),
                         rowName<PollCase>);

}  // namespace polling

#endif
