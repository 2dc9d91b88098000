// Tool and workpiece frames: round trips, what SetWobj / GetWobj carry, bounds, name
// look-ups, returned names and the read of all tool frames with their names.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/Fixtures.hpp"

using testsupport::ConnectedRobot;
using Corvane::RobotTool;
using Corvane::RobotWorkpiece;

namespace {

// Ids of the controller methods recorded by the fake, used to pick the frame calls and the name
// look-up out of the call log.
constexpr int kSetWobj = methodId("SetWobj");
constexpr int kGetWobj = methodId("GetWobj");
constexpr int kLookUp = methodId("GetSysParaIndex");
constexpr int kReadParameter = methodId("getParaValue", 2);

// Fills six consecutive values from base; base 10 gives x..c = 10..15. Only the name pointer is
// stored, so the buffer must outlive the frame.
template <class Frame>
Frame makeFrame(double base, bool flag, char* name) {
    Frame f;
    f.x = base;
    f.y = base + 1;
    f.z = base + 2;
    f.a = base + 3;
    f.b = base + 4;
    f.c = base + 5;
    f.flag = flag;
    f.name = name;
    return f;
}

std::vector<double> valuesOf(const frame& f) { return {f.x, f.y, f.z, f.a, f.b, f.c}; }
template <class Frame>
std::vector<double> valuesOf(const Frame& f) {
    return {f.x, f.y, f.z, f.a, f.b, f.c};
}

// A half of SetWobj or GetWobj that is not in use arrives with this value: all six zeros, flag
// false and an empty name.
bool isDefault(const tool& t) { return valuesOf(t.tframe) == std::vector<double>(6, 0.0) && !t.flag && t.name.empty(); }
bool isDefault(const wobj& w) { return valuesOf(w.uframe) == std::vector<double>(6, 0.0) && !w.flag && w.name.empty(); }

// Builds the tool the fake controller returns on the wire; base 0 gives values 0..5 and sets the
// flag.
tool wireTool(double base, const std::string& name) {
    tool t;
    t.tframe = frame{base, base + 1, base + 2, base + 3, base + 4, base + 5};
    t.flag = true;
    t.name = name;
    return t;
}

// Names the library returns are new[] arrays the caller owns.
struct OwnedName {
    // Freed with delete[] at the end of scope. A null name left by a failed read is fine, since
    // delete[] on null does nothing.
    char* name;
    ~OwnedName() { delete[] name; }
};

}  // namespace

// Control is granted for every test here because the set members need it. AllToolFrames revokes it
// where the read needs none.
class Frames : public ConnectedRobot {
protected:
    void SetUp() override {
        ConnectedRobot::SetUp();
        grantControl();
    }
};

TEST_F(Frames, ToolAndWorkpieceFramesReadBackByNumberAndByName) {
    char gripper[] = "gripper";
    // 31 is the last valid tool number; 32 is refused in the bounds test.
    ASSERT_EQ(robot.SetToolCoordinateByIndex(31, makeFrame<RobotTool>(10, true, gripper)), 0);
    char old[] = "caller's";
    RobotTool t = makeFrame<RobotTool>(0, false, old);
    // t enters with a pointer to the caller's buffer, and a successful read replaces it with a new
    // array.
    ASSERT_EQ(robot.GetToolCoordinateByName(gripper, t), 0);
    OwnedName tName{t.name};
    EXPECT_NE(t.name, old);
    EXPECT_STREQ(t.name, "gripper");
    EXPECT_STREQ(old, "caller's");  // the previous name is neither freed nor written
    EXPECT_EQ(valuesOf(t), (std::vector<double>{10, 11, 12, 13, 14, 15}));
    EXPECT_TRUE(t.flag);

    // 199 is the last workpiece whatever count of workpiece frames the controller reported (16 here).
    char table[] = "table";
    ASSERT_EQ(robot.SetWorkpieceCoordinateByIndex(199, makeFrame<RobotWorkpiece>(-1, false, table)), 0);
    char renamed[] = "table2";
    // Looks up "table", which resolves to workpiece 199, and writes new values from 7 together
    // with the new name "table2".
    ASSERT_EQ(robot.SetWorkpieceCoordinateByName(table, makeFrame<RobotWorkpiece>(7, true, renamed)), 0);
    RobotWorkpiece w{};
    // Reading back by number shows that the write by name changed both the values and the name.
    ASSERT_EQ(robot.GetWorkpieceCoordinateByIndex(199, w), 0);
    OwnedName wName{w.name};
    EXPECT_STREQ(w.name, "table2");
    EXPECT_EQ(valuesOf(w), (std::vector<double>{7, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(w.flag);
    RobotWorkpiece byName{};
    // The new name now finds the same workpiece.
    ASSERT_EQ(robot.GetWorkpieceCoordinateByName(renamed, byName), 0);
    OwnedName byNameName{byName.name};
    EXPECT_EQ(valuesOf(byName), valuesOf(w));
}

// Both methods carry a number, a wobj, a tool and a kind. The kind is 1 for a tool and 0 for a
// workpiece, and the half not in use is sent as its default.
TEST_F(Frames, SetWobjAndGetWobjCarryTheFrameKindAndADefaultOther) {
    char name[] = "t1";
    ASSERT_EQ(robot.SetToolCoordinateByIndex(3, makeFrame<RobotTool>(1, true, name)), 0);
    ASSERT_EQ(robot.SetWorkpieceCoordinateByIndex(4, makeFrame<RobotWorkpiece>(2, true, name)), 0);
    RobotTool t{};
    RobotWorkpiece w{};
    ASSERT_EQ(robot.GetToolCoordinateByIndex(5, t), 0);
    ASSERT_EQ(robot.GetWorkpieceCoordinateByIndex(6, w), 0);
    OwnedName n1{t.name}, n2{w.name};

    // A copy of the log, kept alive while frameCalls points into it.
    auto calls = controller.calls();
    std::vector<const fake::Call*> frameCalls;
    for (const auto& c : calls)
        if (c.id == kSetWobj || c.id == kGetWobj) frameCalls.push_back(&c);
    // Any calls other than these four, such as permission queries, are filtered out above.
    ASSERT_EQ(frameCalls.size(), 4u);

    // The wire arguments come in this order: number, wobj, tool, kind.
    const auto& [n0, w0, t0, k0] = frameCalls[0]->argsOf<kSetWobj>();
    EXPECT_EQ(n0, 3u);
    EXPECT_TRUE(isDefault(w0));
    EXPECT_EQ(valuesOf(t0.tframe), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(t0.flag);
    EXPECT_EQ(t0.name, "t1");
    EXPECT_EQ(k0, 1);

    const auto& [nw, ww, tw, kw] = frameCalls[1]->argsOf<kSetWobj>();
    EXPECT_EQ(nw, 4u);
    EXPECT_EQ(valuesOf(ww.uframe), (std::vector<double>{2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(ww.flag);
    EXPECT_EQ(ww.name, "t1");
    EXPECT_TRUE(isDefault(tw));
    EXPECT_EQ(kw, 0);

    const auto& [ng, wg, tg, kg] = frameCalls[2]->argsOf<kGetWobj>();
    EXPECT_EQ(ng, 5u);
    // A read sends both halves as their defaults, since the answer fills them.
    EXPECT_TRUE(isDefault(wg) && isDefault(tg));
    EXPECT_EQ(kg, 1);
    EXPECT_EQ(std::get<0>(frameCalls[3]->argsOf<kGetWobj>()), 6u);
    EXPECT_EQ(std::get<3>(frameCalls[3]->argsOf<kGetWobj>()), 0);
}

// Tools are valid from 0 to 31 and workpieces from 0 to 199. A number past those bounds, or a
// frame to write without a name, is refused with 14 before any call.
TEST_F(Frames, NumbersPastTheFixedBoundsGive14WithoutACall) {
    char name[] = "n";
    RobotTool t{};
    RobotWorkpiece w{};
    const std::vector<std::pair<const char*, std::function<int()>>> cases = {
        {"set tool 32", [&] { return robot.SetToolCoordinateByIndex(32, makeFrame<RobotTool>(0, false, name)); }},
        {"set workpiece 200",
         [&] { return robot.SetWorkpieceCoordinateByIndex(200, makeFrame<RobotWorkpiece>(0, false, name)); }},
        {"get tool 32", [&] { return robot.GetToolCoordinateByIndex(32, t); }},
        {"get workpiece 200", [&] { return robot.GetWorkpieceCoordinateByIndex(200, w); }},
        {"get tool 2^32-1", [&] { return robot.GetToolCoordinateByIndex(0xFFFFFFFFu, t); }},
        // A frame to write needs a name.
        {"set tool without a name", [&] { return robot.SetToolCoordinateByIndex(0, makeFrame<RobotTool>(0, false, nullptr)); }},
        {"set workpiece by name without a frame name",
         [&] { return robot.SetWorkpieceCoordinateByName(name, makeFrame<RobotWorkpiece>(0, false, nullptr)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Cleared for each case so the check below sees only that case's traffic.
        controller.clearCalls();
        EXPECT_EQ(c.second(), 14);
        // Permission queries are ignored. Any other call would mean the refusal came only after
        // contacting the controller.
        EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
    }
    // Refused reads allocate no name.
    EXPECT_EQ(t.name, nullptr);
    EXPECT_EQ(w.name, nullptr);
}

// A by-name member first calls GetSysParaIndex with the name, type 15 for tools or 16 for
// workpieces, and index 0. An unknown name gives 16, and a number found past the bounds gives 14,
// with no call following either.
TEST_F(Frames, ByNameMembersLookTheNameUpFirst) {
    sim.update([](fake::SimState& s) {
        s.names[{15, "far"}] = 40;   // a tool number past 31
        s.names[{16, "far"}] = 200;  // a workpiece number past 199
    });
    char far[] = "far", missing[] = "missing", name[] = "n";
    RobotTool t{};
    RobotWorkpiece w{};
    struct Case {
        const char* what;
        std::function<int()> run;
        int result;
        int type;
        std::string lookedUp;
    };
    // Each case gives the expected result, the look-up type, and the name the look-up must carry.
    const std::vector<Case> cases = {
        {"set tool, unknown", [&] { return robot.SetToolCoordinateByName(missing, makeFrame<RobotTool>(0, 0, name)); },
         16, 15, "missing"},
        {"set tool, number 40", [&] { return robot.SetToolCoordinateByName(far, makeFrame<RobotTool>(0, 0, name)); },
         14, 15, "far"},
        {"set workpiece, unknown",
         [&] { return robot.SetWorkpieceCoordinateByName(missing, makeFrame<RobotWorkpiece>(0, 0, name)); }, 16, 16,
         "missing"},
        {"set workpiece, number 200",
         [&] { return robot.SetWorkpieceCoordinateByName(far, makeFrame<RobotWorkpiece>(0, 0, name)); }, 14, 16,
         "far"},
        {"get tool, unknown", [&] { return robot.GetToolCoordinateByName(missing, t); }, 16, 15, "missing"},
        {"get tool, number 40", [&] { return robot.GetToolCoordinateByName(far, t); }, 14, 15, "far"},
        {"get workpiece, unknown", [&] { return robot.GetWorkpieceCoordinateByName(missing, w); }, 16, 16, "missing"},
        {"get workpiece, number 200", [&] { return robot.GetWorkpieceCoordinateByName(far, w); }, 14, 16, "far"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.clearCalls();
        EXPECT_EQ(c.run(), c.result);
        auto calls = controller.calls();
        std::vector<int> ids = callIdsWithoutPermissionQueries();
        ASSERT_EQ(ids, std::vector<int>{kLookUp});  // nothing follows a failed or out-of-range look-up
        for (const auto& call : calls) {
            if (call.id != kLookUp) continue;
            const auto& [lookedUp, type, index] = call.argsOf<kLookUp>();
            EXPECT_EQ(lookedUp, c.lookedUp);
            EXPECT_EQ(int(type), c.type);
            EXPECT_EQ(index, 0u);
        }
    }
    // None of these failures allocated a name.
    EXPECT_EQ(t.name, nullptr);
    EXPECT_EQ(w.name, nullptr);
}

TEST_F(Frames, ARefusedReadLeavesTheCallersFrameAlone) {
    // The refusing handler fills names into its answer, so a member that copied them anyway would
    // be caught.
    controller.handle("GetWobj", [](unsigned int&, wobj& w, tool& t, int&) {
        w.name = "answer";
        t.name = "answer";
        return false;
    });
    char mine[] = "mine";
    RobotTool t = makeFrame<RobotTool>(5, true, mine);
    RobotWorkpiece w = makeFrame<RobotWorkpiece>(5, true, mine);
    // A read the controller refuses gives 16.
    EXPECT_EQ(robot.GetToolCoordinateByIndex(1, t), 16);
    EXPECT_EQ(robot.GetWorkpieceCoordinateByIndex(1, w), 16);
    // Pointers and values stay as the caller set them: t.x is still 5, and w.c is 5 + 5 = 10.
    EXPECT_EQ(t.name, mine);
    EXPECT_EQ(w.name, mine);
    EXPECT_EQ(t.x, 5);
    EXPECT_EQ(w.c, 10);

    controller.handle("SetWobj", [](unsigned int&, wobj&, tool&, int&) { return false; });
    // A refused write also gives 16.
    EXPECT_EQ(robot.SetToolCoordinateByIndex(1, t), 16);
}

TEST_F(Frames, ReturnedNamesAreWholeNewArrays) {
    std::string answerName;
    controller.handle("GetWobj", [&](unsigned int&, wobj&, tool& t, int&) {
        t.name = answerName;
        return true;
    });
    // Tests an empty name, one 300 bytes long, and one with a zero byte inside. The last passes
    // only if the copy goes by the answer's length and not up to the first zero.
    for (const std::string& name : {std::string(), std::string(300, 'n'), std::string("a\0b", 3)}) {
        answerName = name;
        RobotTool t{};
        ASSERT_EQ(robot.GetToolCoordinateByIndex(0, t), 0);
        OwnedName owned{t.name};
        EXPECT_EQ(std::memcmp(t.name, name.data(), name.size()), 0);
        // Each returned array ends in a terminator placed after the full length.
        EXPECT_EQ(t.name[name.size()], '\0');
    }
}

// ---- all tool frames with their names

class AllToolFrames : public Frames {
protected:
    // 8 spare bytes per buffer, filled with '#', reveal any write past the capacity.
    char buffers[32][Corvane::CCorvane::kToolNameCapacity + 8];
    char* names[32];
    RobotTool tools[32];

    void SetUp() override {
        Frames::SetUp();
        for (int k = 0; k < 32; ++k) {
            std::memset(buffers[k], '#', sizeof(buffers[k]));
            names[k] = buffers[k];
            tools[k] = RobotTool{};
        }
    }
    // Frees the names the read returned; entries left null are fine for delete[].
    void TearDown() override {
        for (auto& t : tools) delete[] t.name;
        Frames::TearDown();
    }
};

TEST_F(AllToolFrames, Reads32FramesAnd32NamesInTurn) {
    sim.update([](fake::SimState& s) {
        for (unsigned int k = 0; k < 32; ++k) s.tools[k] = wireTool(k * 10.0, "frame" + std::to_string(k));
        // The stored name runs past a zero byte and reads back as "seven", cut at the zero.
        s.params["tool.TOOLS_NAME.[7]"] = {'s', 'e', 'v', 'e', 'n', 0, 'x'};
        s.params["tool.TOOLS_NAME.[8]"] = {'e', 'i', 'g', 'h', 't'};  // no zero byte
    });
    revokeControl();  // no control needed
    ASSERT_EQ(robot.GetAllToolCoordinateNameAndValue(names, tools), 0);

    auto calls = controller.calls();
    // 64 calls: per tool, a frame read followed by a name read, with nothing else in between.
    ASSERT_EQ(calls.size(), 64u);
    for (unsigned int k = 0; k < 32; ++k) {
        SCOPED_TRACE(k);
        const auto& frameCall = calls[2 * k];
        const auto& nameCall = calls[2 * k + 1];
        ASSERT_EQ(frameCall.id, kGetWobj);
        ASSERT_EQ(nameCall.id, kReadParameter);
        const auto& [number, w, t, kind] = frameCall.argsOf<kGetWobj>();
        EXPECT_EQ(number, k);
        EXPECT_EQ(kind, 1);
        // Each read sends the previous answer back as its in/out values.
        if (k == 0) EXPECT_TRUE(isDefault(t));
        else EXPECT_EQ(t.name, "frame" + std::to_string(k - 1));
        const auto& [path, payload] = nameCall.argsOf<kReadParameter>();
        EXPECT_EQ(path, "tool.TOOLS_NAME.[" + std::to_string(k) + "]");
        // Each name read sends 200 zero bytes as its payload.
        EXPECT_EQ(payload, std::vector<char>(200, 0));

        EXPECT_STREQ(tools[k].name, ("frame" + std::to_string(k)).c_str());
        EXPECT_EQ(tools[k].x, k * 10.0);
        EXPECT_TRUE(tools[k].flag);
    }
    // The names come from the parameter reads, not from the frames: tool 0's frame is named
    // "frame0", yet its name reads empty.
    EXPECT_STREQ(names[0], "");
    EXPECT_STREQ(names[7], "seven");
    EXPECT_STREQ(names[8], "eight");
}

TEST_F(AllToolFrames, NamesAreCutToTheBufferCapacity) {
    const std::size_t capacity = Corvane::CCorvane::kToolNameCapacity;
    sim.update([](fake::SimState& s) { s.params["tool.TOOLS_NAME.[2]"] = std::vector<char>(300, 'L'); });
    ASSERT_EQ(robot.GetAllToolCoordinateNameAndValue(names, tools), 0);
    // The member keeps capacity - 1 bytes and ends them with a zero. For a capacity of N, the 300
    // 'L's become N - 1 'L's followed by a zero at index N - 1.
    EXPECT_EQ(std::string(names[2]), std::string(capacity - 1, 'L'));
    for (std::size_t i = capacity; i < sizeof(buffers[2]); ++i) ASSERT_EQ(buffers[2][i], '#') << i;
}

// A failure part-way keeps the values, flags and name buffers filled before it, but leaves
// the caller no new name array: the caller cannot tell how far the member came, so each
// name pointer holds what it held before the call.
TEST_F(AllToolFrames, AFailureKeepsTheValuesReadAndGivesNoNames) {
    sim.update([](fake::SimState& s) {
        // Values start at k + 1, so even tool 0 holds 1 and stands apart from an untouched entry's
        // 0.
        for (unsigned int k = 0; k < 32; ++k) s.tools[k] = wireTool(k + 1, "t" + std::to_string(k));
    });
    struct Case {
        const char* name;
        std::function<void()> fail;
        int expected;
        unsigned int toolsFilled;  // tool entries 0.. that hold the values read
        unsigned int namesFilled;  // name buffers 0.. that hold the names read
    };
    // Removing name 4 stops the read after frames 0 to 4 and names 0 to 3, with result 17.
    const Case cases[] = {
        {"name read of tool 4 answers false",
         [&] { sim.update([](fake::SimState& s) { s.params.erase("tool.TOOLS_NAME.[4]"); }); }, 17, 5, 4},
        {"frame read of tool 6 answers false",
         [&] {
             // This frame handler refuses tool 6 with 16, after frames and names 0 to 5 were read.
             controller.handle("GetWobj", [](unsigned int& number, wobj&, tool& t, int&) {
                 t.tframe.x = number + 1;
                 t.name = "x";
                 return number < 6;
             });
         },
         16, 6, 6},
        {"connection lost at the name read of tool 2",
         [&] {
             // Calls alternate frame and name. Five answers cover frame 0, name 0, frame 1, name 1
             // and frame 2, so the drop hits name 2: result 3, with frames 0 to 2 and names 0 to 1
             // filled.
             for (int i = 0; i < 5; ++i) controller.react(fake::kAnyMethod, fake::Reaction::answer());
             controller.react(fake::kAnyMethod, fake::Reaction::drop());
         },
         3, 3, 2},
    };
    std::vector<std::unique_ptr<char[]>> before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        before.clear();
        for (unsigned int k = 0; k < 32; ++k) {
            // Each tool gets its own caller array, so any replaced pointer shows up in the check
            // below.
            before.emplace_back(new char[1]{});
            tools[k] = RobotTool{};
            tools[k].name = before.back().get();
            std::memset(buffers[k], '#', sizeof(buffers[k]));
        }
        c.fail();
        EXPECT_EQ(robot.GetAllToolCoordinateNameAndValue(names, tools), c.expected);
        for (unsigned int k = 0; k < 32; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(tools[k].name, before[k].get()) << "a name the caller would have to free";
            EXPECT_EQ(tools[k].x, k < c.toolsFilled ? double(k + 1) : 0.0);
            EXPECT_EQ(names[k][0] != '#', k < c.namesFilled);
        }
        for (auto& t : tools) t.name = nullptr;  // still owned by `before`
        // Restores the fake's frame model and name 4, which the first case erased, then
        // reconnects, since the third case dropped the connection.
        fake::installBatchFramesModel(sim);
        sim.update([](fake::SimState& s) { s.params["tool.TOOLS_NAME.[4]"] = {'f', 'o', 'u', 'r'}; });
        ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    }
}

// A look-up that raises gives 3, and so does a raising GetWobj. The successful read that follows
// proves the object's lock was released after each failure.
TEST_F(Frames, AFailedCallGives3AndReleasesTheLock) {
    controller.react(kLookUp, fake::Reaction::exception());
    char name[] = "n";
    RobotTool t{};
    EXPECT_EQ(robot.GetToolCoordinateByName(name, t), 3);
    controller.react(kGetWobj, fake::Reaction::exception());
    EXPECT_EQ(robot.GetToolCoordinateByIndex(0, t), 3);
    // The failed read left no name to free.
    EXPECT_EQ(t.name, nullptr);
    ASSERT_EQ(robot.GetToolCoordinateByIndex(0, t), 0);
    delete[] t.name;
}
