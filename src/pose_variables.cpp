// Pose and joint variables (controller system variables addressed by a group
// name and a sub-index) and the names of variables.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "member.hpp"
#include "para_path.hpp"
#include "payload.hpp"

namespace Corvane {

namespace {

static_assert(sizeof(RobotPos) == 112, "a pose variable travels as the 112 bytes of RobotPos");
static_assert(sizeof(RobotJoint) == 96, "a joint variable travels as the 96 bytes of RobotJoint");

constexpr unsigned int kMaxPoseIndex = 9999;
constexpr unsigned int kPoseGroupSize = 1000;
constexpr unsigned int kMaxSubIndex = 999;
constexpr unsigned int kPoseGroupCount = 10;
constexpr int kMaxTool = 32;
constexpr int kWobjAboveCount = 3;
constexpr const char* kJointVariable = "J";

// The three system variables of one pose group: 0 is "P", 1..9 are "PV1".."PV9".
struct PoseGroup {
    std::string para_path;
    std::string para_path_tool;
    std::string para_path_wobj;
};

PoseGroup poseGroup(unsigned int group) {
    if (group == 0) return {"P", "P_TOOL", "P_WOBJ"};
    return {formatParaPath("PV%d", group), formatParaPath("PV%d_TOOL", group), formatParaPath("PV%d_WOBJ", group)};
}

bool toolAndWobjInRange(MemberAccess& a, int tool, int wobj) {
    // Wide arithmetic: a controller's WOBJ_NUM near the int limit must not overflow the bound.
    return tool <= kMaxTool && std::int64_t(wobj) <= std::int64_t(a.wobjNum()) + kWobjAboveCount;
}

bool writeElement(MemberAccess& a, const std::string& variable, unsigned int subIndex,
                  const std::vector<char>& payload) {
    // The two flags are the controller's; every write of these variables passes true, false.
    return locked(a, [&](Proxy& p) { return bool(p.writeSysVar(variable, int(subIndex), payload, true, false)); });
}

// Reads one element into `value`; false when the controller refuses or answers
// fewer bytes than the value has (then `value` is untouched).
template <class T>
bool readElement(MemberAccess& a, const std::string& variable, unsigned int subIndex, T& value) {
    std::vector<char> payload(sizeof(T), 0);
    bool ok = locked(a, [&](Proxy& p) { return bool(p.readSysVar(variable, int(subIndex), payload)); });
    return ok && readPayload(payload, value);
}

// Position, tool number and workpiece number are written one by one; a refusal leaves
// what was already written as it is.
int writePose(MemberAccess& a, unsigned int group, unsigned int subIndex, const RobotPos& pose, int tool, int wobj) {
    const PoseGroup names = poseGroup(group);
    if (!writeElement(a, names.para_path, subIndex, makePayload(pose))) return kWriteRefused;
    if (tool >= 0 && !writeElement(a, names.para_path_tool, subIndex, makePayload(tool))) return kWriteRefused;
    if (wobj >= 0 && !writeElement(a, names.para_path_wobj, subIndex, makePayload(wobj))) return kWriteRefused;
    return kOk;
}

// Each output is written only once its own read has answered.
int readPose(MemberAccess& a, unsigned int group, unsigned int subIndex, RobotPos& pose, int& tool, int& wobj) {
    const PoseGroup names = poseGroup(group);
    if (!readElement(a, names.para_path, subIndex, pose)) return kReadRefused;
    if (!readElement(a, names.para_path_tool, subIndex, tool)) return kReadRefused;
    if (!readElement(a, names.para_path_wobj, subIndex, wobj)) return kReadRefused;
    return kOk;
}

// Asks the groups "P", "PV1" ... "PV9" in turn; the first that knows the name
// gives its group. Each try sends the index the try before left.
bool findPoseVariable(MemberAccess& a, const char* name, unsigned int& index, unsigned int& group) {
    index = 0xFFFFFFFFu;
    for (unsigned int g = 0; g < kPoseGroupCount; ++g) {
        if (GetIndexByName(a, name, SysParaType(SYS_PARA_POSE_P + int(g)), index)) {
            group = g;
            return true;
        }
    }
    return false;
}

std::string variableNamePath(VarNameType type, unsigned int index) {
    switch (type) {
        case VAR_NAME_INT: return formatParaPath("int.I_NAME.[%d]", index);
        case VAR_NAME_BOOL: return formatParaPath("bool.B_NAME.[%d]", index);
        case VAR_NAME_DOUBLE: return formatParaPath("double.D_NAME.[%d]", index);
        case VAR_NAME_STRING: return formatParaPath("string.S_NAME.[%d]", index);
        case VAR_NAME_POSE:
            // The controller has name tables for the groups P, PV1 and PV2 only.
            if (index < 1000) return formatParaPath("pose.P_NAME.[%d]", index);
            if (index < 2000) return formatParaPath("pose1.PV1_NAME.[%d]", index - 1000);
            return formatParaPath("pose2.PV2_NAME.[%d]", index - 2000);
        case VAR_NAME_JOINT:
        default: return formatParaPath("joint.J_NAME.[%d]", index);
    }
}

}  // namespace

int CCorvane::SetPoseVariableByIndex(unsigned int index, RobotPos pose, int tool, int wobj) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        if (index > kMaxPoseIndex || !toolAndWobjInRange(a, tool, wobj)) return int(kOutOfRange);
        return writePose(a, index / kPoseGroupSize, index % kPoseGroupSize, pose, tool, wobj);
    });
}

int CCorvane::SetPoseVariableByName(char* name, RobotPos pose, int tool, int wobj) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        if (!toolAndWobjInRange(a, tool, wobj)) return int(kOutOfRange);
        unsigned int index = 0;
        unsigned int group = 0;
        if (!findPoseVariable(a, name, index, group)) return int(kWriteRefused);
        if (index > kMaxSubIndex) return int(kOutOfRange);
        return writePose(a, group, index, pose, tool, wobj);
    });
}

int CCorvane::GetPoseVariableByIndex(unsigned int index, RobotPos& pose, int& tool, int& wobj) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        if (index > kMaxPoseIndex) return int(kOutOfRange);
        return readPose(a, index / kPoseGroupSize, index % kPoseGroupSize, pose, tool, wobj);
    });
}

int CCorvane::GetPoseVariableByName(char* name, RobotPos& pose, int& tool, int& wobj) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        unsigned int index = 0;
        unsigned int group = 0;
        if (!findPoseVariable(a, name, index, group)) return int(kReadRefused);
        if (index > kMaxSubIndex) return int(kOutOfRange);
        return readPose(a, group, index, pose, tool, wobj);
    });
}

int CCorvane::SetJointVariableByIndex(unsigned int index, RobotJoint joint) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        if (index > kMaxSubIndex) return int(kOutOfRange);
        return writeElement(a, kJointVariable, index, makePayload(joint)) ? int(kOk) : int(kWriteRefused);
    });
}

int CCorvane::SetJointVariableByName(char* name, RobotJoint joint) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        unsigned int index = 0;
        if (!GetIndexByName(a, name, SYS_PARA_JOINT, index)) return int(kWriteRefused);
        if (index > kMaxSubIndex) return int(kOutOfRange);
        return writeElement(a, kJointVariable, index, makePayload(joint)) ? int(kOk) : int(kWriteRefused);
    });
}

int CCorvane::GetJointVariableByIndex(unsigned int index, RobotJoint& joint) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        if (index > kMaxSubIndex) return int(kOutOfRange);
        return readElement(a, kJointVariable, index, joint) ? int(kOk) : int(kReadRefused);
    });
}

int CCorvane::GetJointVariableByName(char* name, RobotJoint& joint) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        unsigned int index = 0;
        if (!GetIndexByName(a, name, SYS_PARA_JOINT, index)) return int(kReadRefused);
        if (index > kMaxSubIndex) return int(kOutOfRange);
        return readElement(a, kJointVariable, index, joint) ? int(kOk) : int(kReadRefused);
    });
}

int CCorvane::SetVariableName(VarNameType type, unsigned int index, char* name) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        // One unsigned comparison: negative kinds are refused as well.
        if (static_cast<unsigned int>(type) > VAR_NAME_JOINT || !name) return int(kOutOfRange);
        const std::string para_path = variableNamePath(type, index);
        const std::vector<char> payload(name, name + std::strlen(name));
        bool ok = locked(a, [&](Proxy& p) { return bool(p.setParaValue(para_path, payload)); });
        return ok ? int(kOk) : int(kWriteRefused);
    });
}

}  // namespace Corvane
