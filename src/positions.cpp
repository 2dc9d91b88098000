// Positions, position checks and kinematics.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "frame_numbers.hpp"
#include "member.hpp"
#include "wirecopy.hpp"

namespace Corvane {

namespace {

// Returned when the controller answers a position check with false; bad arguments give kOutOfRange
// instead, so a caller can tell the two apart.
constexpr int kPositionsRejected = 5;

// The common steps of both position checks: argument tests, the target and flag
// lists, the remote call (through `call`) and the flags written back.
template <class Call>
int checkPositions(MemberAccess& a, const RobotPos* targets, unsigned int count, unsigned int tool,
                   unsigned int wobj, bool* valid, unsigned int valid_count, Call&& call) {
    // The flag array needs a slot for every target: with count 3 and valid_count 2 the call stops
    // here with kOutOfRange, before anything is sent.
    if (!toolAndWobjInRange(a, tool, wobj) || valid_count < count) return kOutOfRange;
    // A null pointer is accepted only with a zero count, so an empty check still reaches the
    // controller.
    if ((count > 0 && targets == nullptr) || (valid_count > 0 && valid == nullptr)) return kOutOfRange;

    std::vector<pose> target_list;
    target_list.reserve(count);
    // Targets keep their order on the wire, so flag i answers for target i.
    for (unsigned int i = 0; i < count; ++i) target_list.push_back(toWire(targets[i]));
    std::vector<bool> valid_vector(valid_count);
    // The caller's flags go out as they are, so the controller sees their starting values, not all
    // false.
    for (unsigned int i = 0; i < valid_count; ++i) valid_vector[i] = valid[i];

    // The checks run without the object's lock, as the controller's own clients do;
    // callers keep them apart from other calls on the same object.
    const bool answer = call(a.proxy(), target_list, valid_vector);

    // A flag the controller did not answer is not reported as valid.
    const std::size_t answered = std::min<std::size_t>(valid_vector.size(), valid_count);
    // Only flags the controller sent back can be true; extra answers are dropped. If the
    // controller returns one flag and valid_count is 3, valid[0] takes that answer and valid[1]
    // and valid[2] become false.
    for (std::size_t i = 0; i < valid_count; ++i) valid[i] = i < answered && valid_vector[i];
    // The flags are written back even when the controller rejects the check.
    return answer ? kOk : kPositionsRejected;
}

}  // namespace

// The pose and the joint reading are taken in one lock span, so they come from the same moment,
// and are then merged field by field into one RobotPos.
int CCorvane::GetPos(RobotPos& out) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        robpose pos{};
        joint j{};
        // One span: no other call on this object comes between the position and the joints.
        locked(a, [&](Proxy& p) {
            pos = p.getPose(-1, -1).get();
            j = p.getJoint(-1).get();
            return 0;
        });
        out.x = pos.x;
        out.y = pos.y;
        out.z = pos.z;
        out.a = pos.a;
        out.b = pos.b;
        out.c = pos.c;
        out.cfg1 = pos.cfg1;
        out.cfg2 = pos.cfg2;
        // The extra values e1 to e6 come from the joint reading, not from the pose.
        out.e1 = j.e1;
        out.e2 = j.e2;
        out.e3 = j.e3;
        out.e4 = j.e4;
        out.e5 = j.e5;
        out.e6 = j.e6;
        // cfg3 and cfg4 come from the pose, like cfg1 and cfg2.
        out.cfg3 = pos.cfg3;
        out.cfg4 = pos.cfg4;
        return kOk;
    });
}

int CCorvane::GetJoint(RobotJoint& out) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        const joint j = locked(a, [](Proxy& p) { return p.getJoint(-1).get(); });
        out = fromWire(j);
        return kOk;
    });
}

// Unlike the read members, the checks need Permission::Required; the start pose is converted
// inside the call and is not part of the target list.
int CCorvane::CheckLinePosValid(RobotPos start, const RobotPos* targets, unsigned int count, unsigned int tool,
                                unsigned int wobj, bool* valid, unsigned int valid_count) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        return checkPositions(a, targets, count, tool, wobj, valid, valid_count,
                              [&](Proxy& p, std::vector<pose>& target_list, std::vector<bool>& valid_vector) {
                                  return bool(p.CheckLinePosValid(toWire(start), target_list, tool, wobj,
                                                                  valid_vector));
                              });
    });
}

int CCorvane::CheckPtpPosValid(const RobotPos* targets, unsigned int count, unsigned int tool, unsigned int wobj,
                               bool* valid, unsigned int valid_count) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        return checkPositions(a, targets, count, tool, wobj, valid, valid_count,
                              [&](Proxy& p, std::vector<pose>& target_list, std::vector<bool>& valid_vector) {
                                  return bool(p.CheckPtpPosValid(target_list, tool, wobj, valid_vector));
                              });
    });
}

// m and n are passed to the controller as int and not checked here.
int CCorvane::FkSolver(RobotJoint target, unsigned int m, unsigned int n, RobotPos& out) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        const joint wire_target = toWire(target);
        pose result{};
        const bool solved = locked(a, [&](Proxy& p) {
            return bool(p.VELTFkSolver(wire_target, static_cast<int>(m), static_cast<int>(n), result));
        });
        // When the controller does not solve the pose, out is left as the caller passed it and the
        // result is kReadRefused.
        if (!solved) return kReadRefused;
        out = fromWire(result);
        return kOk;
    });
}

int CCorvane::IkSolver(RobotPos target, unsigned int m, unsigned int n, RobotJoint& out) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        const pose wire_target = toWire(target);
        joint result{};
        const bool solved = locked(a, [&](Proxy& p) {
            return bool(p.VELTIkSolver(wire_target, static_cast<int>(m), static_cast<int>(n), result));
        });
        // When the solve fails, out keeps its old contents, the same as in FkSolver.
        if (!solved) return kReadRefused;
        out = fromWire(result);
        return kOk;
    });
}

}  // namespace Corvane
