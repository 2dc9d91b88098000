// Tool and workpiece frames.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "member.hpp"

namespace Corvane {

namespace {

constexpr unsigned int kLastTool = 31;
constexpr unsigned int kLastWorkpiece = 199;
constexpr unsigned int kToolCount = kLastTool + 1;
// The last argument of SetWobj / GetWobj: which of the two frames the call means.
constexpr int kToolFrame = 1;
constexpr int kWorkpieceFrame = 0;
constexpr std::size_t kToolNamePayload = 200;

template <class Public>
frame toWireFrame(const Public& f) {
    return frame{f.x, f.y, f.z, f.a, f.b, f.c};
}

tool toWire(const RobotTool& f) {
    tool t;
    t.tframe = toWireFrame(f);
    t.flag = f.flag;
    t.name = f.name;
    return t;
}

wobj toWire(const RobotWorkpiece& f) {
    wobj w;
    w.uframe = toWireFrame(f);
    w.flag = f.flag;
    w.name = f.name;
    return w;
}

// A new[] array the caller owns, holding the whole name and a NUL.
char* newName(const std::string& name) {
    char* copy = new char[name.size() + 1];
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    return copy;
}

// The caller's previous name pointer is replaced, not freed: it may point anywhere.
template <class Public>
void fromWire(const frame& f, bool flag, const std::string& name, Public& out) {
    out.x = f.x;
    out.y = f.y;
    out.z = f.z;
    out.a = f.a;
    out.b = f.b;
    out.c = f.c;
    out.flag = flag;
    out.name = newName(name);
}

void fromWire(const tool& t, RobotTool& out) { fromWire(t.tframe, t.flag, t.name, out); }
void fromWire(const wobj& w, RobotWorkpiece& out) { fromWire(w.uframe, w.flag, w.name, out); }

bool callSetWobj(MemberAccess& a, unsigned int number, const wobj& w, const tool& t, int kind) {
    return locked(a, [&](Proxy& p) { return bool(p.SetWobj(number, w, t, kind)); });
}

bool callGetWobj(MemberAccess& a, unsigned int number, wobj& w, tool& t, int kind) {
    return locked(a, [&](Proxy& p) { return bool(p.GetWobj(number, w, t, kind)); });
}

ResultCode setTool(MemberAccess& a, unsigned int number, const tool& t) {
    if (number > kLastTool) return kOutOfRange;
    return callSetWobj(a, number, wobj(), t, kToolFrame) ? kOk : kWriteRefused;
}

ResultCode setWorkpiece(MemberAccess& a, unsigned int number, const wobj& w) {
    if (number > kLastWorkpiece) return kOutOfRange;
    return callSetWobj(a, number, w, tool(), kWorkpieceFrame) ? kOk : kWriteRefused;
}

ResultCode getTool(MemberAccess& a, unsigned int number, RobotTool& out) {
    if (number > kLastTool) return kOutOfRange;
    wobj w;
    tool t;
    if (!callGetWobj(a, number, w, t, kToolFrame)) return kWriteRefused;
    fromWire(t, out);
    return kOk;
}

ResultCode getWorkpiece(MemberAccess& a, unsigned int number, RobotWorkpiece& out) {
    if (number > kLastWorkpiece) return kOutOfRange;
    wobj w;
    tool t;
    if (!callGetWobj(a, number, w, t, kWorkpieceFrame)) return kWriteRefused;
    fromWire(w, out);
    return kOk;
}

// Copies the name that starts the answer (up to its first zero byte, or all of it) into a
// caller buffer of `capacity` chars, cut to fit with its NUL.
void copyToolName(const std::vector<char>& answer, char* buffer, std::size_t capacity) {
    const std::size_t length =
        std::min(std::size_t(std::find(answer.begin(), answer.end(), '\0') - answer.begin()), capacity - 1);
    if (length != 0) std::memcpy(buffer, answer.data(), length);
    buffer[length] = '\0';
}

// The names that GetAllToolCoordinateNameAndValue gives the caller's tool entries. The
// caller owns them once the member succeeds; a member that fails part-way takes back the
// names it allocated and puts back the pointers the entries held, so that a caller, which
// cannot tell how far it came, is left with no name it must free.
class ToolNamesGiven {
public:
    explicit ToolNamesGiven(RobotTool* tools) : mTools(tools) {}
    ToolNamesGiven(const ToolNamesGiven&) = delete;
    ToolNamesGiven& operator=(const ToolNamesGiven&) = delete;
    ~ToolNamesGiven() {
        if (mKept) return;
        for (unsigned int i = 0; i < mFilled; ++i) {
            delete[] mTools[i].name;
            mTools[i].name = mPrevious[i];
        }
    }
    // Fills the next entry (they are filled in order) as a getter does.
    void fill(const tool& t) {
        mPrevious[mFilled] = mTools[mFilled].name;
        fromWire(t, mTools[mFilled]);
        ++mFilled;
    }
    void keep() { mKept = true; }

private:
    RobotTool* mTools;
    char* mPrevious[kToolCount] = {};
    unsigned int mFilled = 0;
    bool mKept = false;
};

}  // namespace

// A null name pointer in a frame to write is refused before any traffic rather than
// written as an empty name.
int CCorvane::SetToolCoordinateByIndex(unsigned int number, RobotTool frame) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        if (!frame.name) return kOutOfRange;
        return setTool(a, number, toWire(frame));
    });
}

int CCorvane::SetToolCoordinateByName(char* name, RobotTool frame) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        if (!frame.name) return kOutOfRange;
        unsigned int number = 0;
        if (!GetIndexByName(a, name, SYS_PARA_TOOL, number)) return kWriteRefused;
        return setTool(a, number, toWire(frame));
    });
}

int CCorvane::SetWorkpieceCoordinateByIndex(unsigned int number, RobotWorkpiece frame) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        if (!frame.name) return kOutOfRange;
        return setWorkpiece(a, number, toWire(frame));
    });
}

int CCorvane::SetWorkpieceCoordinateByName(char* name, RobotWorkpiece frame) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        if (!frame.name) return kOutOfRange;
        unsigned int number = 0;
        if (!GetIndexByName(a, name, SYS_PARA_WOBJ, number)) return kWriteRefused;
        return setWorkpiece(a, number, toWire(frame));
    });
}

int CCorvane::GetToolCoordinateByIndex(unsigned int number, RobotTool& frame) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) { return getTool(a, number, frame); });
}

int CCorvane::GetToolCoordinateByName(char* name, RobotTool& frame) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        unsigned int number = 0;
        if (!GetIndexByName(a, name, SYS_PARA_TOOL, number)) return kWriteRefused;
        return getTool(a, number, frame);
    });
}

int CCorvane::GetWorkpieceCoordinateByIndex(unsigned int number, RobotWorkpiece& frame) {
    return runMember(*this, Permission::NotNeeded,
                     [&](MemberAccess& a) { return getWorkpiece(a, number, frame); });
}

int CCorvane::GetWorkpieceCoordinateByName(char* name, RobotWorkpiece& frame) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        unsigned int number = 0;
        if (!GetIndexByName(a, name, SYS_PARA_WOBJ, number)) return kWriteRefused;
        return getWorkpiece(a, number, frame);
    });
}

int CCorvane::GetAllToolCoordinateNameAndValue(char** names, RobotTool* tools) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        // One pair serves all 32 reads: each read sends the previous answer as its in/out values.
        wobj w;
        tool t;
        ToolNamesGiven given(tools);
        for (unsigned int number = 0; number < kToolCount; ++number) {
            if (!callGetWobj(a, number, w, t, kToolFrame)) return kWriteRefused;
            given.fill(t);
            char path[100];
            std::snprintf(path, sizeof(path), "tool.TOOLS_NAME.[%d]", int(number));
            std::vector<char> value(kToolNamePayload, '\0');
            const bool read = locked(a, [&](Proxy& p) { return bool(p.getParaValue(std::string(path), value)); });
            if (!read) return kReadRefused;
            copyToolName(value, names[number], kToolNameCapacity);
        }
        given.keep();
        return kOk;
    });
}

}  // namespace Corvane
