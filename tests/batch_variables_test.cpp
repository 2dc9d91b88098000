// Runs of variables of one type: round trips, the bytes on the wire, pose blocks, and
// answers that are false, short or too long.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/Fixtures.hpp"

using testsupport::ConnectedRobot;
using Corvane::RobotJoint;
using Corvane::RobotPos;

namespace {

constexpr int kSetRun = methodId("SetSingleTypeVariables");    // SetSingleTypeVariables
// Id of the four-argument getParaValue that every run reader calls.
constexpr int kGetRun = methodId("getParaValue", 4);  // getParaValue(name, payload, first, count)

// Each value is converted to char, so a list such as {0x61, 0x62, 0} gives the bytes of "ab" and
// its zero.
std::vector<char> bytes(std::initializer_list<int> values) {
    std::vector<char> out;
    for (int v : values) out.push_back(char(v));
    return out;
}

// The in-memory image of count objects: the payload a writer is expected to send, and what a read
// back must restore.
template <class T>
std::vector<char> rawBytes(const T* values, std::size_t count) {
    std::vector<char> out(sizeof(T) * count);
    std::memcpy(out.data(), values, out.size());
    return out;
}

// Only x changes with the argument, so each pose in a run can be told apart by it.
RobotPos poseAt(double x) { return RobotPos(x, 2, 3, 4, 5, 6, 1, 2, 3, 4); }

// j1 and e6 take opposite values from the argument; the other fields keep their
// default-constructed values.
RobotJoint jointAt(double j1) {
    RobotJoint j;
    j.j1 = j1;
    j.e6 = -j1;
    return j;
}

// The SetSingleTypeVariables calls the controller received: (first, last, name, payload).
using RunWrite = std::tuple<unsigned int, unsigned int, std::string, std::vector<char>>;
// Keeps only the SetSingleTypeVariables calls, in the order received, and decodes their four
// arguments.
std::vector<RunWrite> runWrites(const fake::FakeController& controller) {
    std::vector<RunWrite> writes;
    for (const auto& call : controller.calls())
        if (call.id == kSetRun) writes.push_back(call.argsOf<kSetRun>());
    return writes;
}

}  // namespace

// Writers need control, so every test here starts with it; the readers' test revokes it again.
class BatchVariables : public ConnectedRobot {
protected:
    void SetUp() override {
        ConnectedRobot::SetUp();
        grantControl();
    }
};

// Each type is written as a run, then read back into separate storage. Ints include INT_MAX and
// doubles sit at the top indices 998 and 999. Joints and poses are compared byte for byte.
TEST_F(BatchVariables, WrittenRunsReadBack) {
    int ints[3] = {7, -1, 2147483647};
    ASSERT_EQ(robot.SetIntVariables(10, 12, ints), 0);
    int intsBack[3] = {};
    EXPECT_EQ(robot.GetIntVariables(10, 12, intsBack), 0);
    EXPECT_EQ(std::vector<int>(intsBack, intsBack + 3), std::vector<int>(ints, ints + 3));

    double doubles[2] = {1.5, -2.25e300};
    ASSERT_EQ(robot.SetDoubleVariables(998, 999, doubles), 0);
    double doublesBack[2] = {};
    EXPECT_EQ(robot.GetDoubleVariables(998, 999, doublesBack), 0);
    EXPECT_EQ(doublesBack[0], 1.5);
    EXPECT_EQ(doublesBack[1], -2.25e300);

    bool bools[3] = {true, false, true};
    ASSERT_EQ(robot.SetBoolVariables(0, 2, bools), 0);
    // Starts opposite to what was written, so a read that changes nothing fails.
    bool boolsBack[3] = {false, true, false};
    EXPECT_EQ(robot.GetBoolVariables(0, 2, boolsBack), 0);
    EXPECT_TRUE(boolsBack[0]);
    EXPECT_FALSE(boolsBack[1]);
    EXPECT_TRUE(boolsBack[2]);

    char t0[] = "first", t1[] = "", t2[] = "third one";
    char* texts[3] = {t0, t1, t2};
    ASSERT_EQ(robot.SetStringVariables(40, 42, texts), 0);
    // The "x" shows any buffer that the read left untouched.
    char b0[32] = "x", b1[32] = "x", b2[32] = "x";
    char* buffers[3] = {b0, b1, b2};
    EXPECT_EQ(robot.GetStringVariables(40, 42, buffers), 0);
    EXPECT_STREQ(b0, "first");
    EXPECT_STREQ(b1, "");
    EXPECT_STREQ(b2, "third one");

    RobotJoint joints[2] = {jointAt(10), jointAt(20)};
    ASSERT_EQ(robot.SetJointVariables(5, 6, joints), 0);
    RobotJoint jointsBack[2];
    EXPECT_EQ(robot.GetJointVariables(5, 6, jointsBack), 0);
    EXPECT_EQ(rawBytes(jointsBack, 2), rawBytes(joints, 2));

    RobotPos poses[2] = {poseAt(1), poseAt(2)};
    int tools[2] = {3, -1};
    int wobjs[2] = {-1, -1};
    ASSERT_EQ(robot.SetPoseVariables(100, 101, poses, tools, wobjs), 0);
    RobotPos posesBack[2];
    EXPECT_EQ(robot.GetPoseVariables(100, 101, posesBack), 0);
    EXPECT_EQ(rawBytes(posesBack, 2), rawBytes(poses, 2));
}

// A run write lands in per-index entries named like "int.I.[501]". A per-index entry set directly
// in the simulation is seen by the run reader, so both paths share one store.
TEST_F(BatchVariables, RunsShareTheStoreOfSingleVariables) {
    int ints[2] = {11, 12};
    ASSERT_EQ(robot.SetIntVariables(500, 501, ints), 0);
    auto params = sim.state().params;
    EXPECT_EQ(params["int.I.[501]"], fake::bytesOf<int>(12));
    sim.update([](fake::SimState& s) { s.params["string.S.[3]"] = bytes({'h', 'i'}); });
    char b0[8] = "x";
    char* buffers[1] = {b0};
    EXPECT_EQ(robot.GetStringVariables(3, 3, buffers), 0);
    EXPECT_STREQ(b0, "hi");
}

// Covers the longest int run (0..999), bools normalised to 0 or 1, and texts each followed by one
// zero byte: "ab" and "" give 61 62 00 00.
TEST_F(BatchVariables, WritersSendFirstLastNameAndEncodedRun) {
    int ints[1000];
    for (int i = 0; i < 1000; ++i) ints[i] = i * 3;
    double doubles[2] = {0.5, -1.0};
    bool bools[3];
    const unsigned char boolBytes[3] = {0, 1, 2};  // 2: a bool byte that is neither 0 nor 1
    // memcpy puts the raw byte 2 into bool storage, which assignment could not do.
    std::memcpy(bools, boolBytes, 3);
    char ab[] = "ab", empty[] = "";
    char* texts[2] = {ab, empty};
    RobotJoint joints[1] = {jointAt(4)};

    struct Case {
        const char* what;
        std::function<int()> write;
        RunWrite expected;
    };
    const std::vector<Case> cases = {
        {"ints 0..999", [&] { return robot.SetIntVariables(0, 999, ints); },
         RunWrite{0, 999, "int.I", rawBytes(ints, 1000)}},
        {"doubles", [&] { return robot.SetDoubleVariables(7, 8, doubles); },
         RunWrite{7, 8, "double.D", rawBytes(doubles, 2)}},
        {"bools as 00 01 01", [&] { return robot.SetBoolVariables(1, 3, bools); },
         RunWrite{1, 3, "bool.B", bytes({0, 1, 1})}},
        {"texts each with one zero byte", [&] { return robot.SetStringVariables(5, 6, texts); },
         RunWrite{5, 6, "string.S", bytes({0x61, 0x62, 0, 0})}},
        {"one joint", [&] { return robot.SetJointVariables(999, 999, joints); },
         RunWrite{999, 999, "joint.J", rawBytes(joints, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.clearCalls();
        EXPECT_EQ(c.write(), 0);
        // Apart from permission queries, each write is exactly one SetSingleTypeVariables call.
        EXPECT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kSetRun});
        auto writes = runWrites(controller);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0], c.expected);
    }
    // After the loop the record holds only the last case, the single joint. Its payload shows that
    // one RobotJoint travels as 96 bytes.
    EXPECT_EQ(std::get<3>(runWrites(controller).at(0)).size(), 96u);
}

// Readers send the name, a zero-filled payload of count times the element size, the first index
// and the count rather than the last index. For example, ints 10..12 give 3 × 4 = 12 bytes and
// count 3. Texts send an empty payload.
TEST_F(BatchVariables, ReadersSendNameZeroPayloadFirstAndCount) {
    int ints[3];
    double doubles[1];
    bool bools[4];
    char b0[4], b1[4];
    char* buffers[2] = {b0, b1};
    RobotJoint joints[2];
    RobotPos poses[1];

    struct Case {
        const char* what;
        std::function<int()> read;
        std::tuple<std::string, std::vector<char>, int, int> expected;
    };
    const std::vector<Case> cases = {
        {"ints 10..12", [&] { return robot.GetIntVariables(10, 12, ints); },
         {"int.I", std::vector<char>(12, 0), 10, 3}},
        {"double", [&] { return robot.GetDoubleVariables(999, 999, doubles); },
         {"double.D", std::vector<char>(8, 0), 999, 1}},
        {"bools", [&] { return robot.GetBoolVariables(0, 3, bools); }, {"bool.B", std::vector<char>(4, 0), 0, 4}},
        {"texts with an empty request", [&] { return robot.GetStringVariables(20, 21, buffers); },
         {"string.S", std::vector<char>(), 20, 2}},
        {"joints", [&] { return robot.GetJointVariables(1, 2, joints); },
         {"joint.J", std::vector<char>(192, 0), 1, 2}},
        {"pose", [&] { return robot.GetPoseVariables(0, 0, poses); }, {"pose.P", std::vector<char>(112, 0), 0, 1}},
    };
    revokeControl();  // readers need no control
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.clearCalls();
        EXPECT_EQ(c.read(), 0);
        auto calls = controller.calls();
        // Exactly one call: readers make no permission query either.
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].id, kGetRun);
        EXPECT_EQ(calls[0].argsOf<kGetRun>(), c.expected);
    }
}

// The refused runs cover last before first, last past 999 and first past 999. They also cover
// 0..0xFFFFFFFF, where last - first + 1 wraps to 0 in unsigned arithmetic, and 0xFFFFFFFF..0.
TEST_F(BatchVariables, IndicesOutsideTheRunBoundsGive14WithoutTheCall) {
    int ints[2] = {};
    double doubles[2] = {};
    bool bools[2] = {};
    char b0[4] = "", b1[4] = "";
    char* texts[2] = {b0, b1};
    RobotJoint joints[2];
    RobotPos poses[2];
    int numbers[2] = {-1, -1};

    using Member = std::function<int(unsigned int, unsigned int)>;
    const std::vector<std::pair<const char*, Member>> members = {
        {"SetIntVariables", [&](unsigned f, unsigned l) { return robot.SetIntVariables(f, l, ints); }},
        {"SetDoubleVariables", [&](unsigned f, unsigned l) { return robot.SetDoubleVariables(f, l, doubles); }},
        {"SetBoolVariables", [&](unsigned f, unsigned l) { return robot.SetBoolVariables(f, l, bools); }},
        {"SetStringVariables", [&](unsigned f, unsigned l) { return robot.SetStringVariables(f, l, texts); }},
        {"SetJointVariables", [&](unsigned f, unsigned l) { return robot.SetJointVariables(f, l, joints); }},
        {"GetIntVariables", [&](unsigned f, unsigned l) { return robot.GetIntVariables(f, l, ints); }},
        {"GetDoubleVariables", [&](unsigned f, unsigned l) { return robot.GetDoubleVariables(f, l, doubles); }},
        {"GetBoolVariables", [&](unsigned f, unsigned l) { return robot.GetBoolVariables(f, l, bools); }},
        {"GetStringVariables", [&](unsigned f, unsigned l) { return robot.GetStringVariables(f, l, texts); }},
        {"GetJointVariables", [&](unsigned f, unsigned l) { return robot.GetJointVariables(f, l, joints); }},
        // Reads of poses stop at 999 although writes go up to 9999.
        {"GetPoseVariables", [&](unsigned f, unsigned l) { return robot.GetPoseVariables(f, l, poses); }},
    };
    const std::vector<std::pair<unsigned int, unsigned int>> outside = {
        {5, 4}, {998, 1000}, {1000, 1001}, {0, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0}};
    for (const auto& member : members) {
        for (const auto& run : outside) {
            SCOPED_TRACE(std::string(member.first) + " " + std::to_string(run.first) + ".." +
                         std::to_string(run.second));
            controller.clearCalls();
            EXPECT_EQ(member.second(run.first, run.second), 14);
            // Writers may still query permissions before refusing, but the data call must not be
            // made.
            EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
        }
    }
    // Pose writes reach 9999, so their refused runs start from that limit.
    for (const auto& run : std::vector<std::pair<unsigned int, unsigned int>>{
             {5, 4}, {9999, 10000}, {10000, 10000}, {0, 0xFFFFFFFFu}}) {
        controller.clearCalls();
        EXPECT_EQ(robot.SetPoseVariables(run.first, run.second, poses, numbers, numbers), 14);
        EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
    }
}

// ---- SetPoseVariables: blocks of 1000 indices

TEST_F(BatchVariables, PoseRunsAreCutAtEveryThousand) {
    struct Case {
        unsigned int first, last;
        std::vector<std::pair<unsigned int, unsigned int>> blocks;
    };
    // Blocks end at each multiple of 1000 minus one. For example, 1500..3200 becomes 1500..1999,
    // 2000..2999 and 3000..3200.
    const std::vector<Case> cases = {
        {0, 998, {{0, 998}}},                          // 999 entries
        {0, 999, {{0, 999}}},                          // 1000 entries
        {0, 1000, {{0, 999}, {1000, 1000}}},           // 1001 entries
        {1, 1000, {{1, 999}, {1000, 1000}}},           // 1000 entries across a thousand
        {999, 1001, {{999, 999}, {1000, 1001}}},
        {1500, 3200, {{1500, 1999}, {2000, 2999}, {3000, 3200}}},
        {9999, 9999, {{9999, 9999}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        const std::size_t count = c.last - c.first + 1;
        std::vector<RobotPos> poses;
        // Each pose carries its own index in x, so a block holding the wrong slice is seen.
        for (std::size_t k = 0; k < count; ++k) poses.push_back(poseAt(double(c.first + k)));
        // All frame numbers are -1, so only pose.P writes are expected.
        std::vector<int> tools(count, -1), wobjs(count, -1);
        controller.clearCalls();
        EXPECT_EQ(robot.SetPoseVariables(c.first, c.last, poses.data(), tools.data(), wobjs.data()), 0);
        auto writes = runWrites(controller);
        ASSERT_EQ(writes.size(), c.blocks.size());
        for (std::size_t b = 0; b < c.blocks.size(); ++b) {
            const auto [s, e] = c.blocks[b];
            EXPECT_EQ(std::get<0>(writes[b]), s);
            EXPECT_EQ(std::get<1>(writes[b]), e);
            EXPECT_EQ(std::get<2>(writes[b]), "pose.P");
            // Each block sends the slice of poses that starts at s - first and holds e - s + 1
            // entries.
            EXPECT_EQ(std::get<3>(writes[b]), rawBytes(poses.data() + (s - c.first), e - s + 1));
        }
    }
}

// Each block writes pose.P, then pose.P_TOOL and pose.P_WOBJ only if that block holds a
// non-negative number of that kind. Block 999 has only a workpiece, so it gets no tool write.
// Block 1000..1001 gets both and sends every entry, -1s included. Tool 32 is still accepted.
TEST_F(BatchVariables, PoseBlocksWriteTheirOwnToolAndWorkpieceNumbers) {
    RobotPos poses[3] = {poseAt(999), poseAt(1000), poseAt(1001)};
    int tools[3] = {-1, 32, -1};
    int wobjs[3] = {4, -1, 19};  // the simulated controller reports 16 workpiece frames: 16 + 3 is the last
    ASSERT_EQ(robot.SetPoseVariables(999, 1001, poses, tools, wobjs), 0);
    const std::vector<RunWrite> expected = {
        {999, 999, "pose.P", rawBytes(poses, 1)},
        {999, 999, "pose.P_WOBJ", rawBytes(wobjs, 1)},
        {1000, 1001, "pose.P", rawBytes(poses + 1, 2)},
        {1000, 1001, "pose.P_TOOL", rawBytes(tools + 1, 2)},
        {1000, 1001, "pose.P_WOBJ", rawBytes(wobjs + 1, 2)},
    };
    EXPECT_EQ(runWrites(controller), expected);
}

TEST_F(BatchVariables, BlocksWithoutANonNegativeNumberSkipThatWrite) {
    RobotPos poses[2] = {poseAt(1), poseAt(2)};
    int tools[2] = {-1, -5};  // all negative: even -5 is not checked when nothing is written
    int wobjs[2] = {-1, -1};
    ASSERT_EQ(robot.SetPoseVariables(0, 1, poses, tools, wobjs), 0);
    auto writes = runWrites(controller);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(std::get<2>(writes[0]), "pose.P");
}

// Frame numbers are checked after the block's poses, and the tool write before the workpiece
// check. A -2 is refused when a non-negative number sits beside it. With 16 frames, 20 is one past
// the last accepted number, 19.
TEST_F(BatchVariables, FrameNumbersOutOfRangeStopAfterThePosesWereWritten) {
    RobotPos poses[2] = {poseAt(1), poseAt(2)};
    struct Case {
        const char* what;
        std::vector<int> tools, wobjs;
        std::vector<std::string> written;
    };
    const std::vector<Case> cases = {
        {"tool 33", {5, 33}, {-1, -1}, {"pose.P"}},
        {"tool -2 beside a valid one", {-2, 0}, {-1, -1}, {"pose.P"}},
        {"workpiece count + 4", {1, -1}, {0, 20}, {"pose.P", "pose.P_TOOL"}},
        {"workpiece -2", {-1, -1}, {-2, 3}, {"pose.P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.clearCalls();
        // Removes the entry so that the check below sees this round's pose write rather than one
        // from an earlier round.
        sim.update([](fake::SimState& s) { s.params.erase("pose.P.[8]"); });
        std::vector<int> tools = c.tools, wobjs = c.wobjs;
        EXPECT_EQ(robot.SetPoseVariables(8, 9, poses, tools.data(), wobjs.data()), 14);
        std::vector<std::string> written;
        for (const auto& w : runWrites(controller)) written.push_back(std::get<2>(w));
        EXPECT_EQ(written, c.written);
        // What was written before the refusal stays written.
        EXPECT_EQ(sim.state().params["pose.P.[8]"], rawBytes(poses, 1));
    }
}

// The controller refuses the tool write of the second block. The member then gives 16 and makes no
// further call, so that block's workpiece write never happens.
TEST_F(BatchVariables, APoseRunStopsAtTheFirstRefusedWriteAndKeepsEarlierBlocks) {
    std::vector<RunWrite> accepted;
    controller.handle("SetSingleTypeVariables",
                      [&](unsigned int& first, unsigned int& last, std::string& name, std::vector<char>& payload) {
                          if (name == "pose.P_TOOL" && first == 1000) return false;
                          accepted.emplace_back(first, last, name, payload);
                          return true;
                      });
    RobotPos poses[3] = {poseAt(1), poseAt(2), poseAt(3)};
    int tools[3] = {1, 2, 3};
    int wobjs[3] = {1, 2, 3};
    EXPECT_EQ(robot.SetPoseVariables(999, 1001, poses, tools, wobjs), 16);
    std::vector<std::string> names;
    for (const auto& w : accepted) names.push_back(std::get<2>(w) + "@" + std::to_string(std::get<0>(w)));
    EXPECT_EQ(names, (std::vector<std::string>{"pose.P@999", "pose.P_TOOL@999", "pose.P_WOBJ@999", "pose.P@1000"}));
    EXPECT_EQ(runWrites(controller).size(), 5u);  // the refused tool write is the last call
}

// ---- answers the readers get

TEST_F(BatchVariables, ReadersCopyTheAnswerAlsoWhenItIsFalse) {
    // The reply carries two ints but a false result. The member must still copy both values and
    // give 16.
    controller.handle("getParaValue", [](std::string&, std::vector<char>& payload, int&, int&) {
        payload = fake::bytesOf<int>(41);
        auto second = fake::bytesOf<int>(42);
        payload.insert(payload.end(), second.begin(), second.end());
        return false;
    });
    int values[2] = {0, 0};
    EXPECT_EQ(robot.GetIntVariables(0, 1, values), 16);
    EXPECT_EQ(values[0], 41);
    EXPECT_EQ(values[1], 42);

    controller.handle("getParaValue", [](std::string&, std::vector<char>& payload, int&, int&) {
        payload = bytes({'o', 'k', 0});
        return false;
    });
    char b0[8] = "old";
    char* buffers[1] = {b0};
    EXPECT_EQ(robot.GetStringVariables(0, 0, buffers), 16);
    EXPECT_STREQ(b0, "ok");
}

// Only whole elements are copied. Five bytes fill the first int only, and the two bool bytes 0 and
// 3 fill two bools, with 3 reading as true. An empty reply leaves the pose as it was.
TEST_F(BatchVariables, AShortAnswerFillsOnlyTheElementsItCovers) {
    std::vector<char> answer;
    controller.handle("getParaValue", [&](std::string&, std::vector<char>& payload, int&, int&) {
        payload = answer;
        return true;
    });
    answer = fake::bytesOf<int>(5);
    answer.push_back(9);  // one byte of the second element
    int ints[3] = {-7, -7, -7};
    EXPECT_EQ(robot.GetIntVariables(0, 2, ints), 0);
    EXPECT_EQ(ints[0], 5);
    EXPECT_EQ(ints[1], -7);
    EXPECT_EQ(ints[2], -7);

    answer = bytes({0, 3});
    bool bools[3] = {true, false, true};
    EXPECT_EQ(robot.GetBoolVariables(0, 2, bools), 0);
    EXPECT_FALSE(bools[0]);
    EXPECT_TRUE(bools[1]);
    EXPECT_TRUE(bools[2]);

    answer.clear();
    RobotPos poses[1] = {poseAt(77)};
    EXPECT_EQ(robot.GetPoseVariables(0, 0, poses), 0);
    EXPECT_EQ(poses[0].x, 77);
}

TEST_F(BatchVariables, ALongAnswerFillsNoMoreThanTheRun) {
    // Sends four doubles more than asked for; with the run 0..2 the count is 3, so seven values
    // arrive.
    controller.handle("getParaValue", [](std::string&, std::vector<char>& payload, int&, int& count) {
        payload.assign(std::size_t(count + 4) * sizeof(double), 0);
        for (int k = 0; k < count + 4; ++k) {
            const double value = k + 1;
            std::memcpy(payload.data() + k * sizeof(double), &value, sizeof(double));
        }
        return true;
    });
    double values[4] = {-1, -1, -1, -1};
    EXPECT_EQ(robot.GetDoubleVariables(0, 2, values), 0);
    EXPECT_EQ(values[2], 3.0);
    // The fourth element lies outside the run and keeps its -1.
    EXPECT_EQ(values[3], -1.0);
}

// Texts are split at zero bytes, and a last text without its zero runs to the reply's end. Run
// buffers left over after the reply is used up get "", while buffers past the run stay untouched.
TEST_F(BatchVariables, TextsAreTakenInOrderAndCutAtTheAnswersEnd) {
    std::vector<char> answer;
    controller.handle("getParaValue", [&](std::string&, std::vector<char>& payload, int&, int&) {
        payload = answer;
        return true;
    });
    char b[5][8];
    char* buffers[5] = {b[0], b[1], b[2], b[3], b[4]};
    auto reset = [&] {
        for (auto& one : b) std::strcpy(one, "old");
    };

    reset();
    answer = bytes({'a', 'b', 0, 0, 'c', 'd'});  // the last text lacks its zero byte
    EXPECT_EQ(robot.GetStringVariables(0, 3, buffers), 0);
    EXPECT_STREQ(b[0], "ab");
    EXPECT_STREQ(b[1], "");
    EXPECT_STREQ(b[2], "cd");
    EXPECT_STREQ(b[3], "");  // nothing left in the answer
    EXPECT_STREQ(b[4], "old");

    reset();
    answer = bytes({'x', 0, 'y', 0, 'z', 'z', 'z', 0});  // more texts than the run
    EXPECT_EQ(robot.GetStringVariables(0, 1, buffers), 0);
    EXPECT_STREQ(b[0], "x");
    EXPECT_STREQ(b[1], "y");
    EXPECT_STREQ(b[2], "old");

    reset();
    answer.clear();
    EXPECT_EQ(robot.GetStringVariables(0, 1, buffers), 0);
    EXPECT_STREQ(b[0], "");
    EXPECT_STREQ(b[1], "");
}

// Each caller buffer holds 200 bytes (heap, so that a write past one is seen): a text
// gets at most 199 characters and its zero, and the next buffer the next text.
TEST_F(BatchVariables, TextsLongerThanTheirBufferAreCutTo199Characters) {
    std::vector<char> answer;
    controller.handle("getParaValue", [&](std::string&, std::vector<char>& payload, int&, int&) {
        payload = answer;
        return true;
    });
    // Heap buffers of exactly 200 bytes each. The 250 'a's are cut to 199, 'b' fits, and 199 'c's
    // fill the third buffer with its zero.
    std::vector<std::vector<char>> storage(3, std::vector<char>(200));
    char* buffers[3] = {storage[0].data(), storage[1].data(), storage[2].data()};

    answer.assign(250, 'a');
    answer.push_back(0);
    answer.push_back('b');
    answer.push_back(0);
    answer.insert(answer.end(), 199, 'c');
    answer.push_back(0);
    EXPECT_EQ(robot.GetStringVariables(0, 2, buffers), 0);
    EXPECT_EQ(std::string(buffers[0]), std::string(199, 'a'));
    EXPECT_STREQ(buffers[1], "b");
    EXPECT_EQ(std::string(buffers[2]), std::string(199, 'c'));

    // A single 64 KiB text with no zero byte fills the first buffer to 199 characters; the other
    // two get "".
    answer.assign(64 * 1024, 'z');  // one long text without its zero byte
    EXPECT_EQ(robot.GetStringVariables(5, 7, buffers), 0);
    EXPECT_EQ(std::string(buffers[0]), std::string(199, 'z'));
    EXPECT_STREQ(buffers[1], "");
    EXPECT_STREQ(buffers[2], "");
}

TEST_F(BatchVariables, AFailedCallGives3AndLeavesTheArrayAndTheLock) {
    // The next read fails at the call itself, so the member gives 3 and copies nothing into
    // values.
    controller.react(kGetRun, fake::Reaction::exception());
    int values[2] = {-3, -3};
    EXPECT_EQ(robot.GetIntVariables(0, 1, values), 3);
    EXPECT_EQ(values[0], -3);
    EXPECT_EQ(values[1], -3);

    controller.react(kSetRun, fake::Reaction::exception());
    EXPECT_EQ(robot.SetIntVariables(0, 1, values), 3);
    // The lock was released: the next call goes through.
    EXPECT_EQ(robot.SetIntVariables(0, 1, values), 0);
}
