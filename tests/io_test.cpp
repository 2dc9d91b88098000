// Digital inputs and outputs against the simulated controller.
#include <functional>
#include <string>

#include "support/Fixtures.hpp"

using Corvane::CCorvane;
using fake::Reaction;
using fake::SimState;

namespace {

// No grantControl here, so only writers call it for themselves.
class DigitalIo : public testsupport::ConnectedRobot {};

TEST_F(DigitalIo, ReadersSendTheKindAndTheRunUnchanged) {
    // The answer encodes the request, so each reader shows it took the answer to its own call.
    controller.handle("GetGenericGIO", [](IO_TYPE& type, unsigned int& first, unsigned int& last) {
        // For example, GetMultiDigitalIn(3, 9) expects 0 * 1000000 + 3 * 1000 + 9 = 3009; the
        // encoding stays distinct while first and last are below 1000.
        return unsigned(type) * 1000000u + first * 1000u + last;
    });
    struct Case {
        std::string name;
        std::function<int(CCorvane&, unsigned int&)> read;
        int type;
        unsigned int first, last;
    };
    std::vector<Case> cases = {
        {"GetDigitalIn", [](CCorvane& r, unsigned int& v) { return r.GetDigitalIn(7, v); }, 0, 7, 7},
        {"GetMultiDigitalIn", [](CCorvane& r, unsigned int& v) { return r.GetMultiDigitalIn(3, 9, v); }, 0, 3, 9},
        {"GetDigitalOut", [](CCorvane& r, unsigned int& v) { return r.GetDigitalOut(7, v); }, 1, 7, 7},
        {"GetMultiDigitalOut", [](CCorvane& r, unsigned int& v) { return r.GetMultiDigitalOut(9, 3, v); }, 1, 9, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so calls holds only this reader's request.
        controller.clearCalls();
        unsigned int value = 0;
        EXPECT_EQ(c.read(robot, value), 0) << "readers need no control";
        EXPECT_EQ(value, unsigned(c.type) * 1000000u + c.first * 1000u + c.last);
        auto calls = controller.calls();
        ASSERT_EQ(calls.size(), 1u) << "no permission query for a reader";
        const auto& args = calls[0].argsOf<methodId("GetGenericGIO")>();
        EXPECT_EQ(int(std::get<0>(args)), c.type);
        EXPECT_EQ(std::get<1>(args), c.first);
        EXPECT_EQ(std::get<2>(args), c.last);
    }
}

TEST_F(DigitalIo, WritersSendOutputsTheRunAndTheValueUnchanged) {
    grantControl();
    EXPECT_EQ(robot.SetDigitalOut(5, 1), 0);
    EXPECT_EQ(robot.SetMultiDigitalOut(9, 2, 0xABCDu), 0);  // first above last: the controller decides
    auto calls = controller.calls();
    std::vector<std::tuple<IO_TYPE, unsigned int, unsigned int, unsigned int>> writes;
    for (const auto& call : calls)
        if (call.id == methodId("SetGenericGIO")) writes.push_back(call.argsOf<methodId("SetGenericGIO")>());
    ASSERT_EQ(writes.size(), 2u);
    // A single write goes out as a run of one, SetGenericGIO(output, 5, 5, 1).
    EXPECT_EQ(writes[0], std::make_tuple(IO_DIGITAL_OUTPUT, 5u, 5u, 1u));
    EXPECT_EQ(writes[1], std::make_tuple(IO_DIGITAL_OUTPUT, 9u, 2u, 0xABCDu));
    EXPECT_EQ(callIdsWithoutPermissionQueries(),
              (std::vector<int>{methodId("SetGenericGIO"), methodId("SetGenericGIO")}));
}

TEST_F(DigitalIo, OutputsWrittenAreReadBack) {
    grantControl();
    sim.update([](SimState& s) { s.digitalIn[2] = true; });
    EXPECT_EQ(robot.SetMultiDigitalOut(0, 3, 0b1010u), 0);
    EXPECT_EQ(robot.SetDigitalOut(0, 1), 0);
    unsigned int value = 0;
    EXPECT_EQ(robot.GetMultiDigitalOut(0, 3, value), 0);
    // Outputs 0..3 hold 0b1010, and setting output 0 makes them 0b1011.
    EXPECT_EQ(value, 0b1011u);
    EXPECT_EQ(robot.GetDigitalOut(1, value), 0);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(robot.GetMultiDigitalIn(1, 2, value), 0);
    // Bits count from the first index of the run, so input 1 is bit 0 (clear) and input 2 is bit 1
    // (set): 0b10.
    EXPECT_EQ(value, 0b10u);
}

TEST_F(DigitalIo, ReaderValueIsWrittenOnlyWhenTheCallSucceeds) {
    // The dropped answer makes the reader return 3 and leave the caller's 1234 in place.
    controller.react(methodId("GetGenericGIO"), Reaction::drop());
    unsigned int value = 1234;
    EXPECT_EQ(robot.GetDigitalIn(1, value), 3);
    EXPECT_EQ(value, 1234u);
}

}  // namespace
