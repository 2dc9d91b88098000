// An application as it is compiled against the class's published declaration, which has
// no copy constructor: every copy below (by value, in a vector, by construction) is made
// field by field, without the library seeing it. Run by the suite against a simulated
// controller that grants control and reports 16 workpiece frames.
//   fieldwise_copies <controller address> <slot>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Corvane.h"  // the project's header with the copy constructor's declaration taken out

using Corvane::CCorvane;

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fieldwise copies: %s\n", what);
    ++failures;
}

// A member that needs the connection and control, and one that reads the workpiece-frame
// count: 16 frames accept workpiece numbers up to 19.
void expectWorking(CCorvane& robot, const char* what) {
    unsigned int ratio = 0;
    expect(robot.GetSpeedRatio(ratio) == 0, what);
    expect(robot.Move2Pos(Corvane::RobotPos(0, 0, 0, 0, 0, 0), 0, 19, 10, 0, -1, false) == 0, what);
    expect(robot.Move2Pos(Corvane::RobotPos(0, 0, 0, 0, 0, 0), 0, 20, 10, 0, -1, false) == 14, what);
}

void byValue(CCorvane robot) { expectWorking(robot, "an object passed by value"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fieldwise_copies <controller address> <slot>\n");
        return 2;
    }
    const unsigned int slot = static_cast<unsigned int>(std::atoi(argv[2]));
    char* address = new char[std::strlen(argv[1]) + 1];
    std::strcpy(address, argv[1]);
    {
        CCorvane robot(slot);
        expect(robot.ConnectRobot(address) == 0, "connect");
        expectWorking(robot, "the connected object");
        {
            CCorvane copy(robot);
            expectWorking(copy, "a copy");
        }
        byValue(robot);
        std::vector<CCorvane> many;
        for (int i = 0; i < 20; ++i) many.push_back(robot);  // each growth copies the elements again
        for (CCorvane& element : many) expectWorking(element, "a copy in a vector");
        many.clear();
        expectWorking(robot, "the object after its copies were destroyed");

        CCorvane* made = Corvane::CreateCCorvane(slot);
        expect(made != nullptr, "CreateCCorvane");
        if (made) {
            *made = robot;
            CCorvane kept(*made);
            expect(Corvane::DestoryCCorvane(made) == 0, "DestoryCCorvane");
            expectWorking(kept, "a copy of a destroyed object");
        }
        robot.DisconnectRobot();
        unsigned int ratio = 0;
        expect(robot.GetSpeedRatio(ratio) == 2, "the disconnected object");
    }
    delete[] address;
    return failures == 0 ? 0 : 1;
}
