// The structures and enumerations that travel between the library and the
// controller's I_RCInterface service. Field order, types and widths decide the
// bytes on the wire and must match the controller's declaration exactly.
#pragma once

#include <string>
#include <vector>

#include "SF/Archive.hpp"

enum ControlMode : int {};
enum UserSimuMode : int {};
enum ProgState : int { PROG_STATE_RUNNING = 1 };
enum ProgDirMode : int {};
enum ProgStepMode : int {};
enum Direction : int {};
enum AxisMode : int {};
enum AxisDataType : int { AXIS_DATA_ALARM = 5 };
enum SysParaType : int {
    SYS_PARA_INT = 0,
    SYS_PARA_DOUBLE = 1,
    SYS_PARA_BOOL = 2,
    SYS_PARA_STRING = 3,
    SYS_PARA_JOINT = 4,
    SYS_PARA_POSE_P = 5,   // 6..14: PV1..PV9
    SYS_PARA_POSE_PV9 = 14,
    SYS_PARA_TOOL = 15,
    SYS_PARA_WOBJ = 16,
};
enum IO_TYPE : int { IO_DIGITAL_INPUT = 0, IO_DIGITAL_OUTPUT = 1 };

struct frame {
    double x, y, z, a, b, c;
    void serialize(SF::Archive& ar) { ar & x & y & z & a & b & c; }
};

struct joint {
    double j1, j2, j3, j4, j5, j6;
    double e1, e2, e3, e4, e5, e6;
    void serialize(SF::Archive& ar) { ar & j1 & j2 & j3 & j4 & j5 & j6 & e1 & e2 & e3 & e4 & e5 & e6; }
};

struct pose {
    double x, y, z, a, b, c;
    int cfg1, cfg2;
    double e1, e2, e3, e4, e5, e6;
    int cfg3, cfg4;
    void serialize(SF::Archive& ar) {
        ar & x & y & z & a & b & c & cfg1 & cfg2 & e1 & e2 & e3 & e4 & e5 & e6 & cfg3 & cfg4;
    }
};

struct robpose {
    double x, y, z, a, b, c;
    int cfg1, cfg2, cfg3, cfg4;
    void serialize(SF::Archive& ar) { ar & x & y & z & a & b & c & cfg1 & cfg2 & cfg3 & cfg4; }
};

struct tool {
    frame tframe;
    bool flag;
    std::string name;
    tool() : tframe{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, flag(false) {}
    void serialize(SF::Archive& ar) { ar & tframe & flag & name; }
};

struct wobj {
    frame uframe;
    bool flag;
    std::string name;
    wobj() : uframe{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, flag(false) {}
    void serialize(SF::Archive& ar) { ar & uframe & flag & name; }
};

// The ints and flags of a default-constructed envelope or zone are zero: reads
// send one as their in/out argument, and nothing undefined goes on the wire.
struct EnvelopDataInterface {
    int id = 0;
    int kind = 0;
    std::string name;
    std::string name2;
    std::vector<double> data;
    bool enabled = false;
    void serialize(SF::Archive& ar) { ar & id & kind & name & name2 & data & enabled; }
};

struct SafetyZoneDataInterface {
    int id = 0;
    std::string name;
    std::string name2;
    int field4 = 0;
    int kind = 0;
    std::vector<double> points;
    std::vector<double> values;
    int field8 = 0;
    bool enabled = false;
    bool flag2 = false;
    int field11 = 0;
    int field12 = 0;
    void serialize(SF::Archive& ar) {
        ar & id & name & name2 & field4 & kind & points & values & field8 & enabled & flag2 & field11 & field12;
    }
};
