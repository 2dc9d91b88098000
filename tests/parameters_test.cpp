// Controller parameters against the simulated controller.
#include <cstring>
#include <string>

#include "support/Fixtures.hpp"

using fake::Reaction;
using fake::SimState;

namespace {

// Seeds the simulated parameters that GetDH reads, and gives helpers to list the getParaValue
// requests the controller recorded and to override the answer for one path.
class Parameters : public testsupport::ConnectedRobot {
protected:
    void SetUp() override {
        ConnectedRobot::SetUp();
        // Seeds DH index 1 and its table: 30 doubles in row order, where row r, column c holds
        // r*10+c. For example, row 2, column 3 holds 23.0, so each cell of the decoded table can
        // be checked by its position.
        sim.update([](SimState& s) {
            s.params["robot.DH_INDEX"] = fake::bytesOf<int>(1);
            std::vector<char> table;
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 5; ++c) {
                    auto v = fake::bytesOf<double>(r * 10 + c);
                    table.insert(table.end(), v.begin(), v.end());
                }
            s.params["robot.DH_PARAMETER_1"] = table;
        });
    }
    // The (path, request payload) of every getParaValue call, in order.
    std::vector<std::pair<std::string, std::vector<char>>> parameterReads() const {
        // Keeps only calls to the two-argument getParaValue overload, in the order they were made.
        // The payload is what the client sent, so tests can check its size and its zero contents.
        std::vector<std::pair<std::string, std::vector<char>>> reads;
        for (const auto& call : controller.calls())
            if (call.id == methodId("getParaValue", 2))
                reads.emplace_back(std::get<0>(call.argsOf<methodId("getParaValue", 2)>()),
                                   std::get<1>(call.argsOf<methodId("getParaValue", 2)>()));
        return reads;
    }
    // Answers getParaValue for `path` with `answer` (true) and everything else from the store.
    void answerParameter(const std::string& path, std::vector<char> answer, bool result = true) {
        // `auto` makes a copy of the parameters, and the lambda captures it by value. Later
        // sim.update calls therefore do not reach this handler; any other path answers from the
        // snapshot, or with false when the path is missing.
        auto store = sim.state().params;
        controller.handle("getParaValue", [=](std::string& name, std::vector<char>& value) {
            if (name == path) {
                value = answer;
                return result;
            }
            auto it = store.find(name);
            if (it == store.end()) return false;
            value = it->second;
            return true;
        });
    }
    // Builds the values base, base+1, …, base+29, then resizes the bytes. A size of 239 cuts the
    // last double short, and 300 appends zero bytes.
    static std::vector<char> dhTable(double base, std::size_t bytes = 240) {
        std::vector<char> table;
        for (int i = 0; i < 30; ++i) {
            auto v = fake::bytesOf<double>(base + i);
            table.insert(table.end(), v.begin(), v.end());
        }
        table.resize(bytes, 0);
        return table;
    }
    void fillTable(double value) {
        // Filling every cell with the sentinel lets tests prove that a failed read wrote no part
        // of the table.
        for (auto& row : table)
            for (double& v : row) v = value;
    }
    // Output array for GetDH, filled row by row from the 30 table values.
    double table[6][5];
};

constexpr double kUntouched = -42.25;

// SOME_INT answers only 4 bytes, yet the client asks with a 200-byte zero payload and zeroes the
// rest of the buffer. The 10 '#' bytes past 200 catch any write beyond that size.
TEST_F(Parameters, CommonValueWritesExactlyTwoHundredBytes) {
    sim.update([](SimState& s) { s.params["robot.SOME_INT"] = fake::bytesOf<int>(0x01020304); });
    char buffer[210];
    std::memset(buffer, '#', sizeof(buffer));

    EXPECT_EQ(robot.GetParaValueCommon("robot.SOME_INT", buffer), 0);
    int value = 0;
    std::memcpy(&value, buffer, 4);
    EXPECT_EQ(value, 0x01020304);
    for (int i = 4; i < 200; ++i) ASSERT_EQ(buffer[i], 0) << "byte " << i << " past a short answer";
    for (int i = 200; i < 210; ++i) ASSERT_EQ(buffer[i], '#') << "wrote past 200 bytes";

    auto reads = parameterReads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].first, "robot.SOME_INT");
    EXPECT_EQ(reads[0].second, std::vector<char>(200, 0));

    // A longer answer is cut at 200 bytes.
    answerParameter("robot.LONG", std::vector<char>(300, 'z'));
    // The 300-byte answer shows that the copy stops at 200 bytes, leaving byte 200 as '#'.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(robot.GetParaValueCommon("robot.LONG", buffer), 0);
    EXPECT_EQ(std::string(buffer, 200), std::string(200, 'z'));
    EXPECT_EQ(buffer[200], '#');
}

TEST_F(Parameters, CommonValueRefusedLeavesTheBuffer) {
    char buffer[200];
    std::memset(buffer, '#', sizeof(buffer));
    // UNKNOWN is not in the simulated store, so the read is refused: the return value is 17 and no
    // byte of the buffer changes.
    EXPECT_EQ(robot.GetParaValueCommon("robot.UNKNOWN", buffer), 17);
    EXPECT_EQ(std::string(buffer, 200), std::string(200, '#'));
}

TEST_F(Parameters, CommonWriteSendsTheBytesWithoutControl) {
    char data[] = {1, 2, 0, 4, 5};
    EXPECT_FALSE(robot.HasControlPermission());
    // Clearing the calls first means the count of exactly two shows that SetParaValueCommon made
    // no control-permission query, even without permission.
    controller.clearCalls();
    EXPECT_EQ(robot.SetParaValueCommon("robot.SOME_BYTES", data, 5), 0);
    // A length of 0 still sends a call, carrying an empty vector.
    EXPECT_EQ(robot.SetParaValueCommon("robot.EMPTY", data, 0), 0);
    auto calls = controller.calls();
    ASSERT_EQ(calls.size(), 2u) << "no permission query";
    EXPECT_EQ(std::get<0>(calls[0].argsOf<methodId("setParaValue")>()), "robot.SOME_BYTES");
    EXPECT_EQ(std::get<1>(calls[0].argsOf<methodId("setParaValue")>()), std::vector<char>(data, data + 5));
    EXPECT_EQ(std::get<0>(calls[1].argsOf<methodId("setParaValue")>()), "robot.EMPTY");
    EXPECT_TRUE(std::get<1>(calls[1].argsOf<methodId("setParaValue")>()).empty());

    // What was written reads back.
    char buffer[200];
    EXPECT_EQ(robot.GetParaValueCommon("robot.SOME_BYTES", buffer), 0);
    EXPECT_EQ(std::vector<char>(buffer, buffer + 5), std::vector<char>(data, data + 5));

    // A setParaValue answer of false maps to return value 16.
    controller.handle("setParaValue", [](std::string&, std::vector<char>&) { return false; });
    EXPECT_EQ(robot.SetParaValueCommon("robot.SOME_BYTES", data, 5), 16);
}

TEST_F(Parameters, RunTimeIsTheDoubleOfAccMotionTime) {
    // The run time is read as a double from ACC_MOTION_TIME, requested with an 8-byte zero
    // payload.
    sim.update([](SimState& s) { s.params["robot.ACC_MOTION_TIME"] = fake::bytesOf<double>(1234.5); });
    double runTime = 0;
    EXPECT_EQ(robot.GetRobotRunTime(runTime), 0);
    EXPECT_EQ(runTime, 1234.5);
    auto reads = parameterReads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].first, "robot.ACC_MOTION_TIME");
    EXPECT_EQ(reads[0].second, std::vector<char>(8, 0));
}

TEST_F(Parameters, RunTimeRefusedOrShortLeavesTheDouble) {
    // Both a refusal and an accepted 4-byte answer, too short for a double, give 17 and leave the
    // output at the sentinel.
    for (bool result : {false, true}) {
        SCOPED_TRACE(result);
        answerParameter("robot.ACC_MOTION_TIME", {1, 2, 3, 4}, result);
        double runTime = kUntouched;
        EXPECT_EQ(robot.GetRobotRunTime(runTime), 17);
        EXPECT_EQ(runTime, kUntouched);
    }
}

TEST_F(Parameters, DhReadsTheIndexThenItsTable) {
    int index = -5;
    fillTable(kUntouched);
    EXPECT_EQ(robot.GetDH(index, table), 0);
    EXPECT_EQ(index, 1);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(table[r][c], r * 10 + c) << r << "," << c;

    // GetDH makes two reads: the index with a 200-byte payload, then DH_PARAMETER_<index> with a
    // 300-byte payload.
    auto reads = parameterReads();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].first, "robot.DH_INDEX");
    EXPECT_EQ(reads[0].second, std::vector<char>(200, 0));
    EXPECT_EQ(reads[1].first, "robot.DH_PARAMETER_1");
    EXPECT_EQ(reads[1].second, std::vector<char>(300, 0));
}

TEST_F(Parameters, DhTablePathCarriesTheIndexWithItsSign) {
    for (int dhIndex : {3, -1}) {
        SCOPED_TRACE(dhIndex);
        std::vector<char> answer = fake::bytesOf<int>(dhIndex);
        answer.resize(200, 0);
        // The table path is built with std::to_string of the decoded index, so -1 gives
        // "robot.DH_PARAMETER_-1". table[5][4] is the 30th value, dhIndex+29.
        sim.update([&](SimState& s) { s.params["robot.DH_PARAMETER_" + std::to_string(dhIndex)] = dhTable(dhIndex); });
        answerParameter("robot.DH_INDEX", answer);
        controller.clearCalls();
        int index = 0;
        EXPECT_EQ(robot.GetDH(index, table), 0);
        EXPECT_EQ(index, dhIndex);
        EXPECT_EQ(table[5][4], dhIndex + 29.0);
        EXPECT_EQ(parameterReads().at(1).first, "robot.DH_PARAMETER_" + std::to_string(dhIndex));
    }
}

TEST_F(Parameters, DhRefusalsAndShortAnswers) {
    struct Case {
        std::string name;
        std::vector<char> indexAnswer;
        bool indexResult;
        std::vector<char> tableAnswer;
        bool tableResult;
        int expected;
        bool indexWritten;
    };
    // Failures on the index give 17 and make only one read. Failures on the table give 16 after
    // the index is already written. A 239-byte table counts as short because it holds fewer than
    // 30 whole doubles.
    std::vector<Case> cases = {
        {"index refused", fake::bytesOf<int>(2), false, dhTable(0), true, 17, false},
        {"index too short", {2, 0}, true, dhTable(0), true, 17, false},
        {"table refused", fake::bytesOf<int>(2), true, dhTable(0), false, 16, true},
        {"table too short", fake::bytesOf<int>(2), true, dhTable(0, 239), true, 16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler captures c by reference; c stays alive for the whole iteration that uses the
        // handler.
        controller.handle("getParaValue", [&](std::string& name, std::vector<char>& value) {
            bool isIndex = name == "robot.DH_INDEX";
            value = isIndex ? c.indexAnswer : c.tableAnswer;
            return isIndex ? c.indexResult : c.tableResult;
        });
        controller.clearCalls();
        int index = -5;
        fillTable(kUntouched);
        EXPECT_EQ(robot.GetDH(index, table), c.expected);
        EXPECT_EQ(index, c.indexWritten ? 2 : -5);
        for (auto& row : table)
            for (double v : row) ASSERT_EQ(v, kUntouched);
        EXPECT_EQ(parameterReads().size(), c.indexWritten ? 2u : 1u);
    }
}

TEST_F(Parameters, DhLongerTableAnswerUsesTheFirstThirtyValues) {
    // A 300-byte answer still decodes its first 240 bytes as the 30 values; the zero padding after
    // them is ignored.
    answerParameter("robot.DH_PARAMETER_1", dhTable(100, 300));
    int index = 0;
    EXPECT_EQ(robot.GetDH(index, table), 0);
    EXPECT_EQ(table[0][0], 100.0);
    EXPECT_EQ(table[5][4], 129.0);
}

TEST_F(Parameters, DhKeepsTheIndexWhenTheTableReadDrops) {
    // The first getParaValue, for the index, is answered normally, and the second, for the table,
    // is dropped.
    controller.react(methodId("getParaValue", 2), Reaction::answer());
    controller.react(methodId("getParaValue", 2), Reaction::drop());
    int index = -5;
    fillTable(kUntouched);
    // A dropped table read returns 3, yet the index read before it has already been written; the
    // table stays untouched.
    EXPECT_EQ(robot.GetDH(index, table), 3);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(table[0][0], kUntouched);
}

}  // namespace
