// Single variables: int, double, bool and string, by index and by name.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/Fixtures.hpp"

using Corvane::CCorvane;
using fake::bytesOf;

namespace {

// These are the ids of the recorded calls that the tests filter on: the write, the read, the name
// look-up, and the permission query that the setters make first.
constexpr int kSetParaValue = methodId("setParaValue");
constexpr int kGetParaValue = methodId("getParaValue", 2);
constexpr int kGetSysParaIndex = methodId("GetSysParaIndex");
constexpr int kPermissionQuery = methodId("GetVELTState");

// Narrows each int to a char, so 0xff becomes the byte ff and payloads can be written as unsigned
// byte values.
std::vector<char> bytes(std::initializer_list<int> values) {
    std::vector<char> out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

class SingleVariables : public testsupport::ConnectedRobot {
protected:
    // The recorded calls with the given id, in the order the controller received them.
    std::vector<fake::Call> callsOf(int id) const {
        std::vector<fake::Call> out;
        for (const fake::Call& call : controller.calls())
            if (call.id == id) out.push_back(call);
        return out;
    }
    // Registers a name under a family type in the simulated state, so the controller's look-up
    // answers with index. The tests use type 0 for int, 1 for double, 2 for bool and 3 for string.
    void knowName(int type, const std::string& name, unsigned int index) {
        sim.update([&](fake::SimState& s) { s.names[{type, name}] = index; });
    }
    // Every getParaValue is answered with `answer` and `result`.
    void answerReads(std::vector<char> answer, bool result = true) {
        // answer and result are captured by value because the handler is kept and runs on later
        // reads, after answerReads has returned. Every read gets the same bytes.
        controller.handle("getParaValue", [answer, result](std::string&, std::vector<char>& value) {
            value = answer;
            return result;
        });
    }
};

// Writes one value per family by index and by name, then reads each back the same way. Finally it
// checks the simulated state to confirm that the by-name calls landed on the looked-up indices 12
// to 15.
TEST_F(SingleVariables, EachFamilyRoundTripsByIndexAndByName) {
    grantControl();
    knowName(0, "counter", 12);
    knowName(1, "speed", 13);
    knowName(2, "ready", 14);
    knowName(3, "label", 15);

    // The by-index writes use indices 3 to 6, apart from the looked-up 12 to 15, so the two sets
    // of values do not overwrite each other.
    EXPECT_EQ(robot.SetIntVariableByIndex(3, -123456), 0);
    EXPECT_EQ(robot.SetDoubleVariableByIndex(4, 2.5e-3), 0);
    EXPECT_EQ(robot.SetBoolVariableByIndex(5, true), 0);
    EXPECT_EQ(robot.SetStringVariableByIndex(6, const_cast<char*>("hello")), 0);
    EXPECT_EQ(robot.SetIntVariableByName(const_cast<char*>("counter"), 77), 0);
    EXPECT_EQ(robot.SetDoubleVariableByName(const_cast<char*>("speed"), -9.75), 0);
    EXPECT_EQ(robot.SetBoolVariableByName(const_cast<char*>("ready"), true), 0);
    EXPECT_EQ(robot.SetStringVariableByName(const_cast<char*>("label"), const_cast<char*>("weld seam")), 0);

    int i = 0;
    double d = 0;
    bool b = false;
    char text[200] = {};
    EXPECT_EQ(robot.GetIntVariableByIndex(3, i), 0);
    EXPECT_EQ(i, -123456);
    EXPECT_EQ(robot.GetDoubleVariableByIndex(4, d), 0);
    EXPECT_DOUBLE_EQ(d, 2.5e-3);
    EXPECT_EQ(robot.GetBoolVariableByIndex(5, b), 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(robot.GetStringVariableByIndex(6, text), 0);
    EXPECT_STREQ(text, "hello");

    EXPECT_EQ(robot.GetIntVariableByName(const_cast<char*>("counter"), i), 0);
    EXPECT_EQ(i, 77);
    EXPECT_EQ(robot.GetDoubleVariableByName(const_cast<char*>("speed"), d), 0);
    EXPECT_DOUBLE_EQ(d, -9.75);
    // Reset to false, so the by-name read has to set true itself rather than keep the by-index
    // result.
    b = false;
    EXPECT_EQ(robot.GetBoolVariableByName(const_cast<char*>("ready"), b), 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(robot.GetStringVariableByName(const_cast<char*>("label"), text), 0);
    EXPECT_STREQ(text, "weld seam");

    // The by-name members addressed the indices the controller answered.
    auto params = sim.state().params;
    // Stored parameters are keyed by the wire path: the family name, its letter and the bracketed
    // index, for example int.I.[12] for counter.
    EXPECT_EQ(params.count("int.I.[12]"), 1u);
    EXPECT_EQ(params.count("double.D.[13]"), 1u);
    EXPECT_EQ(params.count("bool.B.[14]"), 1u);
    EXPECT_EQ(params.count("string.S.[15]"), 1u);
}

// What each setter puts on the wire: the path and the payload bytes.
struct SetterCase {
    const char* label;
    std::function<int(CCorvane&)> call;
    std::string path;
    std::vector<char> payload;
};

TEST_F(SingleVariables, SettersSendThePathAndTheValueBytes) {
    // These values are held in int variables. -1 must be sent as four ff bytes, and 2, given to
    // the bool setter, must be sent as the single byte 1.
    const int minusOne = -1;
    const int two = 2;
    // Ints go out as four little-endian bytes, so 0x01020304 becomes 04 03 02 01. The double 1.0
    // goes out as its eight little-endian IEEE-754 bytes and a bool as one byte, 0 or 1. A string
    // goes out as its characters without a terminating zero, so an empty string sends no bytes.
    const SetterCase cases[] = {
        {"int 0", [](CCorvane& r) { return r.SetIntVariableByIndex(0, 0x01020304); }, "int.I.[0]",
         bytes({0x04, 0x03, 0x02, 0x01})},
        {"int 999", [&](CCorvane& r) { return r.SetIntVariableByIndex(999, minusOne); }, "int.I.[999]",
         bytes({0xff, 0xff, 0xff, 0xff})},
        {"double", [](CCorvane& r) { return r.SetDoubleVariableByIndex(7, 1.0); }, "double.D.[7]",
         bytes({0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
        {"bool true", [](CCorvane& r) { return r.SetBoolVariableByIndex(42, true); }, "bool.B.[42]", bytes({1})},
        {"bool false", [](CCorvane& r) { return r.SetBoolVariableByIndex(42, false); }, "bool.B.[42]", bytes({0})},
        {"bool from 2", [&](CCorvane& r) { return r.SetBoolVariableByIndex(42, two); }, "bool.B.[42]", bytes({1})},
        {"bool false by name", [](CCorvane& r) { return r.SetBoolVariableByName(const_cast<char*>("ready"), false); },
         "bool.B.[14]", bytes({0})},
        {"string ab", [](CCorvane& r) { return r.SetStringVariableByIndex(100, const_cast<char*>("ab")); },
         "string.S.[100]", bytes({0x61, 0x62})},
        {"string empty", [](CCorvane& r) { return r.SetStringVariableByIndex(100, const_cast<char*>("")); },
         "string.S.[100]", {}},
    };
    grantControl();
    // Needed by the by-name case, whose look-up must give index 14 to produce the path
    // bool.B.[14].
    knowName(2, "ready", 14);
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.label);
        controller.clearCalls();
        EXPECT_EQ(c.call(robot), 0);
        auto writes = callsOf(kSetParaValue);
        // Each setter must write exactly once; a second write fails here.
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(std::get<0>(writes[0].argsOf<kSetParaValue>()), c.path);
        EXPECT_EQ(std::get<1>(writes[0].argsOf<kSetParaValue>()), c.payload);
    }
}

// No control is granted and no read handler is set. The 17 each getter returns is not under test
// here, only the requests: one read each and no permission query.
TEST_F(SingleVariables, GettersAskWithZeroBytesOfTheFamilysSizeAndNeedNoControl) {
    int i;
    double d;
    bool b;
    char text[200];
    EXPECT_EQ(robot.GetIntVariableByIndex(1, i), 17);
    EXPECT_EQ(robot.GetDoubleVariableByIndex(2, d), 17);
    EXPECT_EQ(robot.GetBoolVariableByIndex(3, b), 17);
    EXPECT_EQ(robot.GetStringVariableByIndex(999, text), 17);

    EXPECT_EQ(controller.callCount(kPermissionQuery), 0u);
    auto reads = callsOf(kGetParaValue);
    ASSERT_EQ(reads.size(), 4u);
    const std::string paths[] = {"int.I.[1]", "double.D.[2]", "bool.B.[3]", "string.S.[999]"};
    // The zero-filled request buffer has the family's size: 4 for int, 8 for double, 1 for bool
    // and 200 for string.
    const std::size_t sizes[] = {4, 8, 1, 200};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(std::get<0>(reads[k].argsOf<kGetParaValue>()), paths[k]);
        EXPECT_EQ(std::get<1>(reads[k].argsOf<kGetParaValue>()), std::vector<char>(sizes[k], 0));
    }
}

struct MemberCase {
    const char* label;
    std::function<int(CCorvane&)> call;
};

// Indices go up to 999. Anything larger gives 14 with no read, write or look-up, and every output
// stays as it was.
TEST_F(SingleVariables, IndexAbove999IsRefusedBeforeAnyVariableCall) {
    int i = 5;
    double d = 5;
    bool b = true;
    char text[200] = "keep";
    const int minusOne = -1;  // arrives as 4294967295
    const MemberCase cases[] = {
        {"set int 1000", [](CCorvane& r) { return r.SetIntVariableByIndex(1000, 1); }},
        {"set int -1", [&](CCorvane& r) { return r.SetIntVariableByIndex(minusOne, 1); }},
        {"set double 1000", [](CCorvane& r) { return r.SetDoubleVariableByIndex(1000, 1); }},
        {"set bool 4294967295", [](CCorvane& r) { return r.SetBoolVariableByIndex(4294967295u, true); }},
        {"set bool 1000", [](CCorvane& r) { return r.SetBoolVariableByIndex(1000, true); }},
        {"set string 1000", [](CCorvane& r) { return r.SetStringVariableByIndex(1000, const_cast<char*>("x")); }},
        {"get int 1000", [&](CCorvane& r) { return r.GetIntVariableByIndex(1000, i); }},
        {"get double -1", [&](CCorvane& r) { return r.GetDoubleVariableByIndex(minusOne, d); }},
        {"get double 1000", [&](CCorvane& r) { return r.GetDoubleVariableByIndex(1000, d); }},
        {"get bool 1000", [&](CCorvane& r) { return r.GetBoolVariableByIndex(1000, b); }},
        {"get string 1000", [&](CCorvane& r) { return r.GetStringVariableByIndex(1000, text); }},
    };
    // Control is granted so that a setter would otherwise get past the permission test; the
    // refusal must then come from the index alone.
    grantControl();
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.label);
        controller.clearCalls();
        EXPECT_EQ(c.call(robot), 14);
        // Permission queries are left out of the check, so the test holds whether the index check
        // comes before or after the query.
        EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
    }
    EXPECT_EQ(i, 5);
    EXPECT_EQ(d, 5);
    EXPECT_TRUE(b);
    EXPECT_STREQ(text, "keep");
}

// This is the upper edge: 999 is accepted by every family and leads to exactly one write or read.
TEST_F(SingleVariables, Index999IsTheLastOfEveryFamily) {
    int i = 0;
    double d = 0;
    bool b = false;
    char text[200] = "";
    struct Case {
        const char* label;
        std::function<int(CCorvane&)> call;
        int id;
    };
    const Case cases[] = {
        {"set int", [](CCorvane& r) { return r.SetIntVariableByIndex(999, 1); }, kSetParaValue},
        {"set double", [](CCorvane& r) { return r.SetDoubleVariableByIndex(999, 1); }, kSetParaValue},
        {"set bool", [](CCorvane& r) { return r.SetBoolVariableByIndex(999, true); }, kSetParaValue},
        {"set string", [](CCorvane& r) { return r.SetStringVariableByIndex(999, const_cast<char*>("x")); },
         kSetParaValue},
        {"get int", [&](CCorvane& r) { return r.GetIntVariableByIndex(999, i); }, kGetParaValue},
        {"get double", [&](CCorvane& r) { return r.GetDoubleVariableByIndex(999, d); }, kGetParaValue},
        {"get bool", [&](CCorvane& r) { return r.GetBoolVariableByIndex(999, b); }, kGetParaValue},
        {"get string", [&](CCorvane& r) { return r.GetStringVariableByIndex(999, text); }, kGetParaValue},
    };
    grantControl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        controller.clearCalls();
        EXPECT_EQ(c.call(robot), 0);
        EXPECT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{c.id});
    }
}

// A null string to write, or a null buffer to fill, gives 14. The by-name members also stop before
// their name look-up.
TEST_F(SingleVariables, AMissingTextOrBufferIsRefusedWithoutAVariableCall) {
    grantControl();
    EXPECT_EQ(robot.SetStringVariableByIndex(1, nullptr), 14);
    EXPECT_EQ(robot.SetStringVariableByName(const_cast<char*>("label"), nullptr), 14);
    EXPECT_EQ(robot.GetStringVariableByIndex(1, nullptr), 14);
    EXPECT_EQ(robot.GetStringVariableByName(const_cast<char*>("label"), nullptr), 14);
    EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
}

// By-name members look the name up with their family's type and a 0 in the third argument, then
// use the answered index as it is. For example, 1500 is above the by-index limit of 999 but is
// still written.
TEST_F(SingleVariables, NameLookUpUsesTheFamilysTypeAndTheIndexFoundUntested) {
    grantControl();
    // One name is registered under all four types with different indices, so each write's path
    // shows which type was asked for.
    knowName(0, "big", 1500);
    knowName(1, "big", 7);
    knowName(2, "big", 8);
    knowName(3, "big", 9);
    char* big = const_cast<char*>("big");
    EXPECT_EQ(robot.SetIntVariableByName(big, 1), 0);
    EXPECT_EQ(robot.SetDoubleVariableByName(big, 1), 0);
    EXPECT_EQ(robot.SetBoolVariableByName(big, true), 0);
    EXPECT_EQ(robot.SetStringVariableByName(big, const_cast<char*>("s")), 0);

    auto lookUps = callsOf(kGetSysParaIndex);
    ASSERT_EQ(lookUps.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(std::get<0>(lookUps[k].argsOf<kGetSysParaIndex>()), "big");
        EXPECT_EQ(int(std::get<1>(lookUps[k].argsOf<kGetSysParaIndex>())), k);
        EXPECT_EQ(std::get<2>(lookUps[k].argsOf<kGetSysParaIndex>()), 0u);  // the request carries 0
    }
    auto writes = callsOf(kSetParaValue);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(std::get<0>(writes[0].argsOf<kSetParaValue>()), "int.I.[1500]");
    EXPECT_EQ(std::get<0>(writes[1].argsOf<kSetParaValue>()), "double.D.[7]");
    EXPECT_EQ(std::get<0>(writes[2].argsOf<kSetParaValue>()), "bool.B.[8]");
    EXPECT_EQ(std::get<0>(writes[3].argsOf<kSetParaValue>()), "string.S.[9]");
    // The look-up runs after the permission query and before the write.
    EXPECT_EQ(controller.callIds().front(), kPermissionQuery);
}

// For a name the simulation does not know, setters give 16 and getters give 17. Only the look-up
// is made, and outputs stay untouched.
TEST_F(SingleVariables, AnUnknownNameGives16ToSettersAnd17ToGettersWithoutAVariableCall) {
    int i = 1;
    double d = 1;
    bool b = true;
    char text[200] = "keep";
    char* name = const_cast<char*>("nowhere");
    struct Case {
        const char* label;
        std::function<int(CCorvane&)> call;
        int type;
        int code;
    };
    const Case cases[] = {
        {"set int", [&](CCorvane& r) { return r.SetIntVariableByName(name, 1); }, 0, 16},
        {"set double", [&](CCorvane& r) { return r.SetDoubleVariableByName(name, 1); }, 1, 16},
        {"set bool", [&](CCorvane& r) { return r.SetBoolVariableByName(name, true); }, 2, 16},
        {"set string", [&](CCorvane& r) { return r.SetStringVariableByName(name, name); }, 3, 16},
        {"get int", [&](CCorvane& r) { return r.GetIntVariableByName(name, i); }, 0, 17},
        {"get double", [&](CCorvane& r) { return r.GetDoubleVariableByName(name, d); }, 1, 17},
        {"get bool", [&](CCorvane& r) { return r.GetBoolVariableByName(name, b); }, 2, 17},
        {"get string", [&](CCorvane& r) { return r.GetStringVariableByName(name, text); }, 3, 17},
    };
    grantControl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        controller.clearCalls();
        EXPECT_EQ(c.call(robot), c.code);
        auto ids = callIdsWithoutPermissionQueries();
        ASSERT_EQ(ids, std::vector<int>{kGetSysParaIndex});
        // Only one look-up is recorded per case, since the calls are cleared before each one.
        auto lookUp = callsOf(kGetSysParaIndex)[0].argsOf<kGetSysParaIndex>();
        EXPECT_EQ(std::get<0>(lookUp), "nowhere");
        EXPECT_EQ(int(std::get<1>(lookUp)), c.type);
    }
    EXPECT_EQ(i, 1);
    EXPECT_EQ(d, 1);
    EXPECT_TRUE(b);
    EXPECT_STREQ(text, "keep");
}

// When the controller answers false, setters give 16 and getters give 17. Getters also leave their
// outputs alone, even though the answer carries enough bytes for every family.
TEST_F(SingleVariables, FalseAnswersGive16And17AndLeaveOutputsAlone) {
    grantControl();
    controller.handle("setParaValue", [](std::string&, std::vector<char>&) { return false; });
    EXPECT_EQ(robot.SetIntVariableByIndex(1, 1), 16);
    EXPECT_EQ(robot.SetStringVariableByIndex(1, const_cast<char*>("x")), 16);

    // Eight bytes of 1 would make a valid int, double, bool and string, so only the false result
    // can cause the refusal.
    answerReads(bytes({1, 1, 1, 1, 1, 1, 1, 1}), false);
    int i = 9;
    double d = 9;
    bool b = false;
    char text[200] = "keep";
    EXPECT_EQ(robot.GetIntVariableByIndex(1, i), 17);
    EXPECT_EQ(robot.GetDoubleVariableByIndex(1, d), 17);
    EXPECT_EQ(robot.GetBoolVariableByIndex(1, b), 17);
    EXPECT_EQ(robot.GetStringVariableByIndex(1, text), 17);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(d, 9);
    EXPECT_FALSE(b);
    EXPECT_STREQ(text, "keep");
}

TEST_F(SingleVariables, ValuesAreTakenFromTheFrontOfLongerAnswers) {
    answerReads(bytes({0x78, 0x56, 0x34, 0x12, 0xaa, 0xbb, 0xcc, 0xdd, 0xee}));
    int i = 0;
    EXPECT_EQ(robot.GetIntVariableByIndex(1, i), 0);
    EXPECT_EQ(i, 0x12345678);

    std::vector<char> answer = bytesOf(-0.5);
    answer.push_back(0x7f);
    answerReads(answer);
    double d = 0;
    EXPECT_EQ(robot.GetDoubleVariableByIndex(1, d), 0);
    EXPECT_EQ(d, -0.5);
}

// A bool is true for any non-zero first byte, and the following 0 byte is ignored. b starts as the
// opposite of the expected value, so a getter that skipped the assignment would fail.
TEST_F(SingleVariables, BoolAnswersAreTrueForAnyNonZeroFirstByte) {
    const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {2, true}, {0xff, true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.first);
        answerReads(bytes({c.first, 0}));
        bool b = !c.second;
        EXPECT_EQ(robot.GetBoolVariableByIndex(1, b), 0);
        EXPECT_EQ(b, c.second);
    }
}

// Answers shorter than the family's size give 17 and write nothing: 3 bytes for int, 7 for double,
// and none for bool.
TEST_F(SingleVariables, ShortAnswersAreRefusedWithoutReadingPastThem) {
    int i = 3;
    double d = 3;
    bool b = true;
    answerReads(bytes({1, 2, 3}));
    EXPECT_EQ(robot.GetIntVariableByIndex(1, i), 17);
    answerReads(bytes({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(robot.GetDoubleVariableByIndex(1, d), 17);
    answerReads({});
    EXPECT_EQ(robot.GetBoolVariableByIndex(1, b), 17);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(d, 3);
    EXPECT_TRUE(b);
}

// A string answer is copied up to its first zero or its last byte, then terminated. For example, x
// y 0 z gives xy, and abc without a zero still gives abc.
TEST_F(SingleVariables, StringAnswersEndAtTheirFirstZeroOrAtTheirEnd) {
    struct Case {
        const char* label;
        std::vector<char> answer;
        std::string text;
    };
    std::vector<char> abc = bytes({'a', 'b', 'c'});
    std::vector<char> abcThenZeros = abc;
    abcThenZeros.resize(200, 0);
    std::vector<char> zeroInside = bytes({'x', 'y', 0, 'z'});
    const Case cases[] = {
        {"zero-terminated", abcThenZeros, "abc"},
        {"no zero byte", abc, "abc"},
        {"zero inside", zeroInside, "xy"},
        {"empty answer", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        answerReads(c.answer);
        char text[200];
        // Filled with # so that any byte written beyond the terminator shows up.
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(robot.GetStringVariableByIndex(1, text), 0);
        EXPECT_EQ(std::string(text), c.text);
        // Nothing written past the terminating zero.
        EXPECT_EQ(text[c.text.size() + 1], '#');
    }
}

// 500 bytes of q fill the 200-byte buffer with 199 q and a terminating zero. text has 210 bytes,
// so any write past 200 would show as a lost # mark.
TEST_F(SingleVariables, AnOverLongStringAnswerIsCutToTheBufferOf200Bytes) {
    answerReads(std::vector<char>(500, 'q'));
    char text[210];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(robot.GetStringVariableByIndex(1, text), 0);
    EXPECT_EQ(std::string(text), std::string(199, 'q'));
    for (std::size_t k = 200; k < sizeof text; ++k) EXPECT_EQ(text[k], '#') << k;
}

// An exception answer to a write, or a dropped read, gives 3 and leaves the output alone. A later
// call still succeeds, so the failed member released its lock.
TEST_F(SingleVariables, AFailedCallGives3AndReleasesTheLock) {
    grantControl();
    controller.react(kSetParaValue, fake::Reaction::exception());
    EXPECT_EQ(robot.SetIntVariableByIndex(1, 1), 3);
    // The read now fails as well, and i must keep its value of 4.
    controller.react(kGetParaValue, fake::Reaction::drop());
    int i = 4;
    EXPECT_EQ(robot.GetIntVariableByIndex(1, i), 3);
    EXPECT_EQ(i, 4);

    // A failing look-up ends the member before any variable call.
    controller.clearCalls();
    controller.react(kGetSysParaIndex, fake::Reaction::exception());
    EXPECT_EQ(robot.GetIntVariableByName(const_cast<char*>("counter"), i), 3);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kGetSysParaIndex});

    // The lock was released: the next call goes through.
    EXPECT_EQ(robot.SetIntVariableByIndex(2, 5), 0);
    // These calls succeed, so the reactions set above affected only the earlier calls, and the 5
    // that was written reads back.
    EXPECT_EQ(robot.GetIntVariableByIndex(2, i), 0);
    EXPECT_EQ(i, 5);
}

}  // namespace
