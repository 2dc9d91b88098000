// The body of the member fuzz target, shared with the test suite, which replays
// the inputs of fixed findings (fuzz/regressions/member_calls) through it.
//
// One input is one member call (of the class or its flat function) against a fake
// controller on a loopback address, connected once and kept across inputs:
//   byte 0       the member (modulo the number of members)
//   byte 1       bit 0: through the flat function, where there is one
//   byte 2       length L of the argument block
//   L bytes      the member's arguments, taken in order (zeros past the block)
//   the rest     the controller's replies, call after call, each
//                [kind][length, 2 bytes little-endian][length bytes]:
//                kind 0: a captured answer of the called method (the first byte picks which)
//                kind 1: the same, with each 3 bytes (offset, 2 bytes; xor mask) flipping one byte
//                kind 2: the bytes as the answer body
//                kind 3: the method's result and returned parameters, as values made of the bytes
//   Calls past the script get a plain answer: a true or zero result and the returned
//   parameters as they were sent, except that the control query grants control and
//   that, as on a healthy controller, a read-back shows what its setter sent earlier
//   in the input (the mode getters, the power state): a member that polls for its
//   change to show stops at the first poll unless the script says otherwise.
// Caller storage is heap-allocated at exactly the size the header documents, so that a
// write or read past it is seen by AddressSanitizer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "../src/member.hpp"
#include "Captured.hpp"
#include "Corvane.h"
#include "FakeController.hpp"
#include "RCF/Message.hpp"

namespace fuzzing {

// Bytes taken in order; zeros once they run out.
class Bytes {
public:
    Bytes() = default;
    Bytes(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    bool empty() const { return mPos >= mSize; }
    std::size_t left() const { return empty() ? 0 : mSize - mPos; }
    std::uint8_t u8() { return empty() ? 0 : mData[mPos++]; }
    std::uint16_t u16() { return std::uint16_t(u8() | (u8() << 8)); }
    std::uint32_t u32() { return std::uint32_t(u16()) | (std::uint32_t(u16()) << 16); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    bool flag() { return (u8() & 1) != 0; }
    double real() {
        std::uint64_t bits = u32() | (std::uint64_t(u32()) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    void raw(void* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) static_cast<std::uint8_t*>(out)[i] = u8();
    }
    // A small number: mostly near the bounds the members test (0..limit-1).
    unsigned int below(unsigned int limit) { return u16() % limit; }

private:
    const std::uint8_t* mData = nullptr;
    std::size_t mSize = 0;
    std::size_t mPos = 0;
};

// ---- kind 3 replies: values of the method's types made of the bytes. Once the bytes run
// out, what is left keeps the value it has (the request's, for a returned parameter).

// Texts and byte vectors: a length byte (from 0xf0 on, (n - 0xef) * 256, up to 4 KiB: past
// every bound the members keep, and short of the sizes whose every copy costs the allocator a
// fresh mapping), then up to 16 bytes of content, the rest of the length filled with 'x': a
// long unterminated text costs one byte, and the values after it do not move.
template <class Container>
void fillSequence(Bytes& b, Container& c) {
    const std::size_t n = b.u8();
    const std::size_t length = n < 0xf0 ? n : (n - 0xef) * 256;
    c.assign(length, 'x');
    for (std::size_t i = 0; i < length && i < 16 && !b.empty(); ++i) c[i] = static_cast<char>(b.u8());
}

template <class T>
void fill(Bytes& b, T& value);

template <class T>
void fillFields(Bytes& b, T& value) {
    static_assert(std::is_trivially_copyable<T>::value, "plain structure");
    b.raw(&value, sizeof value);
}

inline void fillStruct(Bytes& b, frame& v) { fillFields(b, v); }
inline void fillStruct(Bytes& b, joint& v) { fillFields(b, v); }
inline void fillStruct(Bytes& b, pose& v) { fillFields(b, v); }
inline void fillStruct(Bytes& b, robpose& v) { fillFields(b, v); }
inline void fillStruct(Bytes& b, tool& v) {
    fill(b, v.tframe);
    fill(b, v.flag);
    fill(b, v.name);
}
inline void fillStruct(Bytes& b, wobj& v) {
    fill(b, v.uframe);
    fill(b, v.flag);
    fill(b, v.name);
}
inline void fillStruct(Bytes& b, EnvelopDataInterface& v) {
    fill(b, v.id);
    fill(b, v.kind);
    fill(b, v.name);
    fill(b, v.name2);
    fill(b, v.data);
    fill(b, v.enabled);
}
inline void fillStruct(Bytes& b, SafetyZoneDataInterface& v) {
    fill(b, v.id);
    fill(b, v.name);
    fill(b, v.name2);
    fill(b, v.field4);
    fill(b, v.kind);
    fill(b, v.points);
    fill(b, v.values);
    fill(b, v.field8);
    fill(b, v.enabled);
    fill(b, v.flag2);
    fill(b, v.field11);
    fill(b, v.field12);
}

template <class T>
void fill(Bytes& b, T& value) {
    if (b.empty()) return;
    if constexpr (std::is_same<T, bool>::value) {
        value = b.flag();
    } else if constexpr (std::is_enum<T>::value) {
        value = static_cast<T>(b.i32());
    } else if constexpr (std::is_arithmetic<T>::value) {
        b.raw(&value, sizeof value);
    } else if constexpr (std::is_same<T, std::string>::value || std::is_same<T, std::vector<char>>::value) {
        fillSequence(b, value);
    } else if constexpr (SF::detail::IsVector<T>::value) {
        const std::size_t count = b.u8();
        value.assign(count, typename T::value_type());
        for (std::size_t i = 0; i < count && !b.empty(); ++i) {
            typename T::value_type element = value[i];
            fill(b, element);
            value[i] = element;
        }
    } else {
        fillStruct(b, value);
    }
}

// ---- the fake controller, its script and the connected object, kept across inputs

class MemberHarness {
public:
    // Any member making more remote calls than this in one input runs a loop that the
    // controller's answers size: a finding. The most any member needs is about 250.
    static constexpr std::size_t kMaxCalls = 5000;

    static MemberHarness& instance() {
        static MemberHarness harness;
        return harness;
    }

    fake::FakeController& controller() { return mController; }
    Corvane::CCorvane& connected() { return mConnected; }

    // Sets the replies of one input and makes sure the kept object is connected.
    void begin(Bytes script) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mScript = Bytes();
            mTyped = Bytes();
            mCalls = 0;
        }
        if (!Corvane::m_rcf_client[kSlot] || !Corvane::MemberAccess(mConnected).connected()) {
            if (mConnected.ConnectRobot(mController.ip()) != 0) {
                std::fprintf(stderr, "member harness: cannot connect to the fake controller\n");
                std::abort();
            }
        }
        mController.clearCalls();
        std::lock_guard<std::mutex> lock(mMutex);
        mScript = script;
    }

    // Ends an input: the calls it recorded are let go within it, so that an input that
    // keeps no memory looks like one to the fuzzer's leak check (which otherwise runs
    // the input again, and then a full leak scan).
    void end() { mController.clearCalls(); }

    // The kind 3 bytes of the call being answered (empty: a plain answer).
    Bytes takeTyped() {
        std::lock_guard<std::mutex> lock(mMutex);
        Bytes typed = mTyped;
        mTyped = Bytes();
        return typed;
    }

private:
    MemberHarness() : mConnected(kSlot) {
        installHandlers();
        mController.script([this](int id) { return next(id); });
    }
    // The last slot: the test suite, which replays findings, connects its objects on others.
    static constexpr unsigned int kSlot = 99;

    // Runs on the connection's thread, under the fake controller's lock.
    fake::Reaction next(int id) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (++mCalls > kMaxCalls) {
            std::fprintf(stderr, "member harness: more than %zu remote calls in one member call: a loop sized by "
                                 "the controller's answers\n", kMaxCalls);
            std::abort();
        }
        mTyped = Bytes();
        if (mScript.left() < 3) return fake::Reaction::answer();
        const int kind = mScript.u8() % 4;
        std::size_t length = mScript.u16();
        std::vector<std::uint8_t>& bytes = mEntry;
        bytes.assign(std::min(length, mScript.left()), 0);
        mScript.raw(bytes.data(), bytes.size());
        if (kind == 3) {
            mTyped = Bytes(bytes.data(), bytes.size());
            return fake::Reaction::answer();
        }
        std::vector<char> body;
        if (kind == 2) {
            body.assign(bytes.begin(), bytes.end());
        } else {
            auto captured = mCaptured.find(id);
            if (captured == mCaptured.end() || captured->second.empty()) return fake::Reaction::answer();
            body = captured->second[(bytes.empty() ? 0 : bytes[0]) % captured->second.size()];
            for (std::size_t i = 1; kind == 1 && i + 2 < bytes.size() && !body.empty(); i += 3)
                body[(bytes[i] | (bytes[i + 1] << 8)) % body.size()] ^= static_cast<char>(bytes[i + 2]);
        }
        // A ping-back frame makes the client wait for a further frame, which the fake never
        // sends unasked: the call would only end at its time-out. It fails instead.
        try {
            if (!body.empty() && RCF::decodeAnswer(body.data(), body.size(), nullptr).kind ==
                                     RCF::AnswerOutcome::PingBack)
                return fake::Reaction::exception("ping-back");
        } catch (const std::exception&) {
        }
        return fake::Reaction::rawFrame(std::move(body));
    }

    template <int Id, class R, class... Ps>
    void installHandler(R (*)(Ps...)) {
        using Serve = fake::detail::Serve<R, Ps...>;
        if (const int readBack = readBackOf(fake::Method<Id>::name)) {
            mSetters[readBack].push_back([](const fake::Call& call) {
                return std::apply([](auto&... a) { return setValue(fake::Method<Id>::name, a...); },
                                  call.argsOf<Id>());
            });
            mSetterIds[readBack].push_back(Id);
        }
        mController.handle<Id>([this](std::decay_t<Ps>&... args) -> typename Serve::HandlerResult {
            Bytes b = takeTyped();
            if constexpr (Id == kControlQuery) {
                // A plain answer grants this client control, so that the members that need
                // it get past their permission check unless the script says otherwise.
                if (b.empty()) grantControl(args...);
            }
            if constexpr (std::is_same<R, RCF::Void>::value) {
                (fillReturned<Ps>(b, args), ...);
            } else {
                // A plain answer is a healthy controller's: a request done (true), values zero.
                R result{};
                if constexpr (std::is_same<R, bool>::value) result = true;
                if constexpr (std::is_enum<R>::value || std::is_integral<R>::value) {
                    std::int64_t sent = 0;
                    if (b.empty() && recall(Id, sent)) result = static_cast<R>(sent);
                }
                fill(b, result);
                (fillReturned<Ps>(b, args), ...);
                return result;
            }
        });
    }

    // The method whose plain answer shows what the method `name` sets: getX for setX, the
    // power query for the power switches; 0 for none.
    static int readBackOf(const std::string& name) {
        static const std::map<std::string, int> ids = {
#define FUZZ_METHOD_ID(id, kind, n, R, name_, ...) {#name_, id},
            I_RCINTERFACE_METHODS(FUZZ_METHOD_ID)
#undef FUZZ_METHOD_ID
        };
        std::string getter;
        if (name == "powerOn" || name == "powerOff")
            getter = "isPowerOn";
        else if (name.compare(0, 3, "set") == 0)
            getter = "get" + name.substr(3);
        auto it = ids.find(getter);
        return it == ids.end() ? 0 : it->second;
    }
    // What a setter call sets: the power switches their state, else the first argument
    // when it is a number or an enumeration.
    template <class First, class... Rest>
    static std::optional<std::int64_t> setValue(const char* name, const First& first, const Rest&...) {
        if constexpr (std::is_enum<First>::value || std::is_integral<First>::value)
            return static_cast<std::int64_t>(first);
        (void)name;
        return std::nullopt;
    }
    static std::optional<std::int64_t> setValue(const char* name) {
        return std::string(name) == "powerOn" ? 1 : std::string(name) == "powerOff" ? 0 : std::optional<std::int64_t>();
    }
    // What the latest setter call of this input (answered or not) sent for `getter`.
    bool recall(int getter, std::int64_t& value) {
        auto setters = mSetters.find(getter);
        if (setters == mSetters.end()) return false;
        const std::vector<int>& ids = mSetterIds.find(getter)->second;
        fake::Call call;
        if (!mController.latestCall(ids, call) || !call.args.has_value()) return false;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (call.id == ids[i]) {
                std::optional<std::int64_t> sent = setters->second[i](call);
                if (sent) value = *sent;
                return sent.has_value();
            }
        return false;
    }

    static constexpr int kControlQuery = methodId("GetVELTState");
    template <class... Rest>
    static void grantControl(std::vector<bool>& flags, Rest&...) {
        flags.assign(8, true);
    }

    template <class P, class T>
    static void fillReturned(Bytes& b, T& arg) {
        if constexpr (!fake::detail::IsConstRefOrValue<P>::value) fill(b, arg);
    }

    void installHandlers() {
#define FUZZ_INSTALL_HANDLER(id, kind, n, R, name, ...) \
    installHandler<id>(static_cast<R (*)(__VA_ARGS__)>(nullptr));
        I_RCINTERFACE_METHODS(FUZZ_INSTALL_HANDLER)
#undef FUZZ_INSTALL_HANDLER
    }

    fake::FakeController mController;
    Corvane::CCorvane mConnected;
    std::map<int, std::vector<std::vector<char>>> mCaptured = capturedAnswers(CORVANE_VECTOR_DIR);
    std::mutex mMutex;
    Bytes mScript;
    Bytes mTyped;
    std::vector<std::uint8_t> mEntry;
    std::size_t mCalls = 0;
    // By getter: its setters' ids and what a call of each sets (the handlers are installed
    // before the connection threads start, which only read these).
    std::map<int, std::vector<int>> mSetterIds;
    std::map<int, std::vector<std::optional<std::int64_t> (*)(const fake::Call&)>> mSetters;
};

// ---- caller storage

template <class T>
struct Heap {
    // Exactly n elements, none for 0: a read past them is an overflow the sanitizer sees.
    explicit Heap(std::size_t n) : data(new T[n]()), size(n) {}
    std::unique_ptr<T[]> data;
    std::size_t size;
    T* get() { return size ? data.get() : nullptr; }
};

// A zero-terminated text of up to 255 characters, in an array of exactly its size.
inline Heap<char> text(Bytes& b) {
    const std::size_t length = b.u8();
    Heap<char> t(length + 1);
    for (std::size_t i = 0; i < length; ++i) t.data[i] = static_cast<char>(b.u8() | 1);
    t.data[length] = '\0';
    return t;
}

inline Corvane::RobotPos robotPos(Bytes& b) {
    Corvane::RobotPos p;
    p.x = b.real();
    p.cfg1 = b.i32();
    return p;
}

inline Corvane::RobotJoint robotJoint(Bytes& b) {
    Corvane::RobotJoint j;
    j.j1 = b.real();
    return j;
}

template <class Frame>
void freeName(Frame& f) {
    delete[] f.name;
    f.name = nullptr;
}

inline void freeZone(Corvane::SafetyZoneData& z) {
    delete[] z.name;
    delete[] z.name2;
    delete[] z.data;
}

inline void freeEnvelop(Corvane::EnvelopData& e) {
    delete[] e.name;
    delete[] e.name2;
    delete[] e.data;
}

// What a member works on: the object (a fresh copy of the connected one per input), its
// arguments, and whether the flat function is called.
struct Call {
    Corvane::CCorvane* robot;
    Bytes& args;
    bool flat;
    fake::FakeController& controller;
};

#define FUZZ_CALL(name, ...) (c.flat ? Corvane::name(c.robot, __VA_ARGS__) : c.robot->name(__VA_ARGS__))
#define FUZZ_CALL0(name) (c.flat ? Corvane::name(c.robot) : c.robot->name())

using Driver = void (*)(Call&);

// Batch runs: first..last within 0..1199 (the members accept 0..999), arrays of exactly
// last - first + 1 elements, none for a run the members refuse.
struct Run {
    unsigned int first, last;
    std::size_t count;
};
inline Run run(Bytes& b, unsigned int limit = 1200) {
    Run r;
    r.first = b.below(limit);
    r.last = r.first + b.u8() % 24;
    if (b.flag()) r.last = b.below(limit);
    r.count = r.first <= r.last ? std::size_t(r.last - r.first + 1) : 0;
    return r;
}

inline Corvane::SafetyZoneData zoneFrom(Bytes& b, Heap<char>& name, Heap<char>& name2, Heap<double>& data) {
    Corvane::SafetyZoneData z;
    z.name = name.get();
    z.name2 = name2.get();
    z.kind = int(b.u8() % 5) - 1;
    z.data = data.get();
    z.data_count = static_cast<int>(data.size);
    z.field8 = b.u8() % 3;
    z.field11 = b.u8();
    z.field12 = b.u8();
    z.enabled = b.flag();
    return z;
}

// A batch member on a run of plain values.
template <class T, int (Corvane::CCorvane::*Member)(unsigned int, unsigned int, T*),
          int (*Flat)(Corvane::CCorvane*, unsigned int, unsigned int, T*)>
void plainRun(Call& c) {
    Run r = run(c.args);
    Heap<T> v(r.count);
    c.flat ? Flat(c.robot, r.first, r.last, v.get()) : (c.robot->*Member)(r.first, r.last, v.get());
}

// The frame members, alike for tools and workpieces: by number (0..limit-1) or by name.
template <class Frame>
Frame frameFrom(Bytes& b, Heap<char>& name) {
    Frame f{b.real(), 0, 0, 0, 0, 0, b.flag(), name.get()};
    return f;
}
template <class Frame, int (Corvane::CCorvane::*Member)(unsigned int, Frame),
          int (*Flat)(Corvane::CCorvane*, unsigned int, Frame), unsigned int limit>
void setFrameByIndex(Call& c) {
    Heap<char> name = text(c.args);
    Frame f = frameFrom<Frame>(c.args, name);
    const unsigned int number = c.args.below(limit);
    c.flat ? Flat(c.robot, number, f) : (c.robot->*Member)(number, f);
}
template <class Frame, int (Corvane::CCorvane::*Member)(char*, Frame), int (*Flat)(Corvane::CCorvane*, char*, Frame)>
void setFrameByName(Call& c) {
    Heap<char> byName = text(c.args);
    Heap<char> name = text(c.args);
    Frame f = frameFrom<Frame>(c.args, name);
    c.flat ? Flat(c.robot, byName.get(), f) : (c.robot->*Member)(byName.get(), f);
}
template <class Frame, int (Corvane::CCorvane::*Member)(unsigned int, Frame&),
          int (*Flat)(Corvane::CCorvane*, unsigned int, Frame&), unsigned int limit>
void getFrameByIndex(Call& c) {
    Frame f{};
    const unsigned int number = c.args.below(limit);
    c.flat ? Flat(c.robot, number, f) : (c.robot->*Member)(number, f);
    freeName(f);
}
template <class Frame, int (Corvane::CCorvane::*Member)(char*, Frame&), int (*Flat)(Corvane::CCorvane*, char*, Frame&)>
void getFrameByName(Call& c) {
    Heap<char> name = text(c.args);
    Frame f{};
    c.flat ? Flat(c.robot, name.get(), f) : (c.robot->*Member)(name.get(), f);
    freeName(f);
}

// An input picks its member by position in this table, and so do the regression inputs in
// fuzz/regressions/member_calls: add new members at the end.
inline const Driver kDrivers[] = {
    // ---- connection and control
    [](Call& c) { FUZZ_CALL(ConnectRobot, c.controller.ip()); },
    [](Call& c) { c.flat ? void(Corvane::DisconnectRobot(c.robot)) : c.robot->DisconnectRobot(); },
    [](Call& c) { c.flat ? void(Corvane::IsConnected(c.robot)) : void(c.robot->IsConnected()); },
    [](Call& c) { c.robot->HasControlPermission(); },
    [](Call& c) { FUZZ_CALL(EnableApiControl, c.args.flag()); },
    [](Call& c) { FUZZ_CALL0(PowerOn); },
    [](Call& c) { FUZZ_CALL0(PowerOff); },
    [](Call& c) {
        bool on = false;
        FUZZ_CALL(IsPowerOn, on);
    },
    [](Call& c) { FUZZ_CALL(SetControlMode, Corvane::RobotMode(c.args.i32())); },
    [](Call& c) {
        Corvane::RobotMode m{};
        FUZZ_CALL(GetControlMode, m);
    },
    [](Call& c) { FUZZ_CALL(SetSimuMode, Corvane::UserSimulationMode(c.args.i32())); },
    [](Call& c) { FUZZ_CALL(SetProgStepMode, Corvane::ProgramStepMode(c.args.i32()), c.args.i32()); },
    [](Call& c) { FUZZ_CALL(SetProgDirMode, Corvane::ProgramDirMode(c.args.i32()), c.args.i32()); },
    [](Call& c) { FUZZ_CALL(SwitchChannel, c.args.u32()); },
    [](Call& c) {
        unsigned int n = 0;
        FUZZ_CALL(GetForeChannelNum, n);
    },
    [](Call& c) { FUZZ_CALL(SetSpeedRatio, c.args.below(120)); },
    [](Call& c) {
        unsigned int r = 0;
        FUZZ_CALL(GetSpeedRatio, r);
    },
    [](Call& c) { FUZZ_CALL0(ClearAlarm); },
    [](Call& c) {
        Corvane::ProgramState s{};
        FUZZ_CALL(GetProgramState, s);
    },
    // ---- motion
    [](Call& c) { FUZZ_CALL(Move2Home, c.args.u8(), c.args.flag()); },
    [](Call& c) {
        FUZZ_CALL(Move2Joint, robotJoint(c.args), c.args.real(), c.args.real(), c.args.real(), c.args.flag());
    },
    [](Call& c) {
        FUZZ_CALL(Move2Pos, robotPos(c.args), c.args.below(40), c.args.below(260), c.args.real(), c.args.real(),
                  c.args.real(), c.args.flag());
    },
    [](Call& c) {
        Heap<Corvane::RobotPos> targets(c.args.u8() % 8);
        FUZZ_CALL(Move2MultiPos, targets.get(), unsigned(targets.size), c.args.below(40), c.args.below(260),
                  c.args.real(), c.args.real());
    },
    [](Call& c) {
        FUZZ_CALL(Line2Pos, robotPos(c.args), c.args.below(40), c.args.below(260), c.args.real(), c.args.real(),
                  c.args.real(), c.args.real(), c.args.flag());
    },
    [](Call& c) {
        Heap<Corvane::RobotPos> targets(c.args.u8() % 8);
        FUZZ_CALL(Line2MultiPos, targets.get(), unsigned(targets.size), c.args.below(40), c.args.below(260),
                  c.args.real(), c.args.real(), c.args.real());
    },
    [](Call& c) {
        FUZZ_CALL(Circle2Pos, robotPos(c.args), robotPos(c.args), c.args.real(), c.args.below(40),
                  c.args.below(260), c.args.real(), c.args.real(), c.args.real(), c.args.real(), c.args.flag());
    },
    [](Call& c) {
        FUZZ_CALL(Jump2Pos, robotPos(c.args), c.args.real(), c.args.real(), c.args.real(), c.args.below(40),
                  c.args.below(260), c.args.real(), c.args.real(), c.args.real());
    },
    [](Call& c) { FUZZ_CALL0(StopMove); },
    // ---- jog
    [](Call& c) {
        // Arguments taken in a fixed order, whatever order a compiler evaluates a call's in.
        const auto mode = Corvane::JogMode(c.args.i32());
        const auto dir = Corvane::JogDir(c.args.i32());
        const unsigned int tool = c.args.below(40), wobj = c.args.below(260), n = c.args.u32();
        const bool link = c.args.flag();
        FUZZ_CALL(StartJog, mode, dir, tool, wobj, n, link);
    },
    [](Call& c) { FUZZ_CALL0(StopJog); },
    [](Call& c) { FUZZ_CALL(SetCurCoordinate, c.args.u32(), c.args.u32()); },
    [](Call& c) {
        unsigned int tool = 0, wobj = 0;
        FUZZ_CALL(GetCurCoordinate, tool, wobj);
    },
    // ---- positions
    [](Call& c) {
        Corvane::RobotPos p;
        FUZZ_CALL(GetPos, p);
    },
    [](Call& c) {
        Corvane::RobotJoint j;
        FUZZ_CALL(GetJoint, j);
    },
    [](Call& c) {
        Heap<Corvane::RobotPos> targets(c.args.u8() % 8);
        Heap<bool> valid(c.args.u8() % 8);
        FUZZ_CALL(CheckLinePosValid, robotPos(c.args), targets.get(), unsigned(targets.size), c.args.below(40),
                  c.args.below(260), valid.get(), unsigned(valid.size));
    },
    [](Call& c) {
        Heap<Corvane::RobotPos> targets(c.args.u8() % 8);
        Heap<bool> valid(c.args.u8() % 8);
        FUZZ_CALL(CheckPtpPosValid, targets.get(), unsigned(targets.size), c.args.below(40), c.args.below(260),
                  valid.get(), unsigned(valid.size));
    },
    [](Call& c) {
        Corvane::RobotPos out;
        FUZZ_CALL(FkSolver, robotJoint(c.args), c.args.u32(), c.args.u32(), out);
    },
    [](Call& c) {
        Corvane::RobotJoint out;
        FUZZ_CALL(IkSolver, robotPos(c.args), c.args.u32(), c.args.u32(), out);
    },
    // ---- status
    [](Call& c) {
        bool alarm = false;
        FUZZ_CALL(GetAlarmState, alarm);
    },
    [](Call& c) {
        Heap<unsigned int> codes(c.args.u8() % 40);
        FUZZ_CALL(GetAlarmList, codes.get(), unsigned(codes.size));
    },
    [](Call& c) {
        Heap<int> values(c.args.u8() % 80);
        FUZZ_CALL(GetAxisAlarm, values.get(), unsigned(values.size));
    },
    [](Call& c) {
        double v = 0;
        FUZZ_CALL(GetAxisData, Corvane::DataType(c.args.u8() % 8), c.args.below(80), v);
    },
    [](Call& c) {
        Heap<double> speeds(c.args.u8() % 40);
        FUZZ_CALL(GetAllAxisSpeeds, speeds.get(), int(speeds.size));
    },
    [](Call& c) {
        unsigned int num = 0;
        Heap<char> model(101);
        FUZZ_CALL(GetMechUnitModel, c.args.below(4), num, model.get());
    },
    [](Call& c) {
        bool weld = false, plc = false;
        FUZZ_CALL(GetWeldPackAndPLCStatus, weld, plc);
    },
    // ---- interpolation (no flat functions)
    [](Call& c) {
        Heap<Corvane::RobotJoint> joints(c.args.u8() % 8);
        int answer = 0;
        c.robot->SendInterpData(joints.get(), unsigned(joints.size), answer);
    },
    [](Call& c) {
        unsigned int left = 0;
        c.robot->GetInterpLeftNum(left);
    },
    [](Call& c) {
        unsigned int length = 0;
        c.robot->GetInterpBufLen(length);
    },
    [](Call& c) {
        int answer = 0;
        c.robot->EnableInterpControl(c.args.flag(), answer);
    },
    // ---- digital I/O
    [](Call& c) {
        unsigned int v = 0;
        FUZZ_CALL(GetDigitalIn, c.args.u32(), v);
    },
    [](Call& c) {
        unsigned int v = 0;
        FUZZ_CALL(GetMultiDigitalIn, c.args.u32(), c.args.u32(), v);
    },
    [](Call& c) {
        unsigned int v = 0;
        FUZZ_CALL(GetDigitalOut, c.args.u32(), v);
    },
    [](Call& c) {
        unsigned int v = 0;
        FUZZ_CALL(GetMultiDigitalOut, c.args.u32(), c.args.u32(), v);
    },
    [](Call& c) { FUZZ_CALL(SetDigitalOut, c.args.u32(), c.args.u32()); },
    [](Call& c) { FUZZ_CALL(SetMultiDigitalOut, c.args.u32(), c.args.u32(), c.args.u32()); },
    // ---- single variables
    [](Call& c) { FUZZ_CALL(SetIntVariableByIndex, c.args.below(1100), c.args.i32()); },
    [](Call& c) {
        Heap<char> name = text(c.args);
        FUZZ_CALL(SetIntVariableByName, name.get(), c.args.i32());
    },
    [](Call& c) { FUZZ_CALL(SetDoubleVariableByIndex, c.args.below(1100), c.args.real()); },
    [](Call& c) {
        Heap<char> name = text(c.args);
        FUZZ_CALL(SetDoubleVariableByName, name.get(), c.args.real());
    },
    [](Call& c) { FUZZ_CALL(SetBoolVariableByIndex, c.args.below(1100), c.args.flag()); },
    [](Call& c) {
        Heap<char> name = text(c.args);
        FUZZ_CALL(SetBoolVariableByName, name.get(), c.args.flag());
    },
    [](Call& c) {
        Heap<char> value = text(c.args);
        FUZZ_CALL(SetStringVariableByIndex, c.args.below(1100), value.get());
    },
    [](Call& c) {
        Heap<char> name = text(c.args);
        Heap<char> value = text(c.args);
        FUZZ_CALL(SetStringVariableByName, name.get(), value.get());
    },
    [](Call& c) {
        int v = 0;
        FUZZ_CALL(GetIntVariableByIndex, c.args.below(1100), v);
    },
    [](Call& c) {
        Heap<char> name = text(c.args);
        int v = 0;
        FUZZ_CALL(GetIntVariableByName, name.get(), v);
    },
    [](Call& c) {
        double v = 0;
        FUZZ_CALL(GetDoubleVariableByIndex, c.args.below(1100), v);
    },
    [](Call& c) {
        Heap<char> name = text(c.args);
        double v = 0;
        FUZZ_CALL(GetDoubleVariableByName, name.get(), v);
    },
    [](Call& c) {
        bool v = false;
        FUZZ_CALL(GetBoolVariableByIndex, c.args.below(1100), v);
    },
    [](Call& c) {
        Heap<char> name = text(c.args);
        bool v = false;
        FUZZ_CALL(GetBoolVariableByName, name.get(), v);
    },
    [](Call& c) {
        Heap<char> value(200);
        FUZZ_CALL(GetStringVariableByIndex, c.args.below(1100), value.get());
    },
    [](Call& c) {
        Heap<char> name = text(c.args);
        Heap<char> value(200);
        FUZZ_CALL(GetStringVariableByName, name.get(), value.get());
    },
    // ---- pose and joint variables, names
    [](Call& c) {
        FUZZ_CALL(SetPoseVariableByIndex, c.args.below(11000), robotPos(c.args), c.args.i32(), c.args.i32());
    },
    [](Call& c) {
        Heap<char> name = text(c.args);
        FUZZ_CALL(SetPoseVariableByName, name.get(), robotPos(c.args), c.args.i32(), c.args.i32());
    },
    [](Call& c) {
        Corvane::RobotPos p;
        int tool = 0, wobj = 0;
        FUZZ_CALL(GetPoseVariableByIndex, c.args.below(11000), p, tool, wobj);
    },
    [](Call& c) {
        Heap<char> name = text(c.args);
        Corvane::RobotPos p;
        int tool = 0, wobj = 0;
        FUZZ_CALL(GetPoseVariableByName, name.get(), p, tool, wobj);
    },
    [](Call& c) { FUZZ_CALL(SetJointVariableByIndex, c.args.below(1100), robotJoint(c.args)); },
    [](Call& c) {
        Heap<char> name = text(c.args);
        FUZZ_CALL(SetJointVariableByName, name.get(), robotJoint(c.args));
    },
    [](Call& c) {
        Corvane::RobotJoint j;
        FUZZ_CALL(GetJointVariableByIndex, c.args.below(1100), j);
    },
    [](Call& c) {
        Heap<char> name = text(c.args);
        Corvane::RobotJoint j;
        FUZZ_CALL(GetJointVariableByName, name.get(), j);
    },
    [](Call& c) {
        const auto type = Corvane::VarNameType(c.args.u8() % 8);
        const unsigned int index = c.args.below(11000);
        Heap<char> name = text(c.args);
        FUZZ_CALL(SetVariableName, type, index, name.get());
    },
    // ---- batch variables
    &plainRun<int, &Corvane::CCorvane::SetIntVariables, &Corvane::SetIntVariables>,
    &plainRun<double, &Corvane::CCorvane::SetDoubleVariables, &Corvane::SetDoubleVariables>,
    &plainRun<bool, &Corvane::CCorvane::SetBoolVariables, &Corvane::SetBoolVariables>,
    [](Call& c) {
        Run r = run(c.args);
        std::vector<Heap<char>> texts;
        Heap<char*> pointers(r.count);
        for (std::size_t i = 0; i < r.count; ++i) {
            texts.push_back(text(c.args));
            pointers.data[i] = texts.back().get();
        }
        FUZZ_CALL(SetStringVariables, r.first, r.last, pointers.get());
    },
    &plainRun<Corvane::RobotJoint, &Corvane::CCorvane::SetJointVariables, &Corvane::SetJointVariables>,
    [](Call& c) {
        Run r = run(c.args, 11000);
        Heap<Corvane::RobotPos> poses(r.count);
        Heap<int> tools(r.count), wobjs(r.count);
        for (std::size_t i = 0; i < r.count && !c.args.empty(); ++i) {
            tools.data[i] = int(c.args.u8()) - 2;
            wobjs.data[i] = int(c.args.u8()) - 2;
        }
        FUZZ_CALL(SetPoseVariables, r.first, r.last, poses.get(), tools.get(), wobjs.get());
    },
    &plainRun<int, &Corvane::CCorvane::GetIntVariables, &Corvane::GetIntVariables>,
    &plainRun<double, &Corvane::CCorvane::GetDoubleVariables, &Corvane::GetDoubleVariables>,
    &plainRun<bool, &Corvane::CCorvane::GetBoolVariables, &Corvane::GetBoolVariables>,
    [](Call& c) {
        // Each buffer of the documented 200 bytes.
        Run r = run(c.args);
        std::vector<Heap<char>> storage;
        Heap<char*> buffers(r.count);
        for (std::size_t i = 0; i < r.count; ++i) {
            storage.emplace_back(200);
            buffers.data[i] = storage.back().get();
        }
        FUZZ_CALL(GetStringVariables, r.first, r.last, buffers.get());
    },
    &plainRun<Corvane::RobotJoint, &Corvane::CCorvane::GetJointVariables, &Corvane::GetJointVariables>,
    &plainRun<Corvane::RobotPos, &Corvane::CCorvane::GetPoseVariables, &Corvane::GetPoseVariables>,
    // ---- tool and workpiece frames
    &setFrameByIndex<Corvane::RobotTool, &Corvane::CCorvane::SetToolCoordinateByIndex,
                     &Corvane::SetToolCoordinateByIndex, 40>,
    &setFrameByName<Corvane::RobotTool, &Corvane::CCorvane::SetToolCoordinateByName,
                    &Corvane::SetToolCoordinateByName>,
    &setFrameByIndex<Corvane::RobotWorkpiece, &Corvane::CCorvane::SetWorkpieceCoordinateByIndex,
                     &Corvane::SetWorkpieceCoordinateByIndex, 220>,
    &setFrameByName<Corvane::RobotWorkpiece, &Corvane::CCorvane::SetWorkpieceCoordinateByName,
                    &Corvane::SetWorkpieceCoordinateByName>,
    &getFrameByIndex<Corvane::RobotTool, &Corvane::CCorvane::GetToolCoordinateByIndex,
                     &Corvane::GetToolCoordinateByIndex, 40>,
    &getFrameByName<Corvane::RobotTool, &Corvane::CCorvane::GetToolCoordinateByName,
                    &Corvane::GetToolCoordinateByName>,
    &getFrameByIndex<Corvane::RobotWorkpiece, &Corvane::CCorvane::GetWorkpieceCoordinateByIndex,
                     &Corvane::GetWorkpieceCoordinateByIndex, 220>,
    &getFrameByName<Corvane::RobotWorkpiece, &Corvane::CCorvane::GetWorkpieceCoordinateByName,
                    &Corvane::GetWorkpieceCoordinateByName>,
    [](Call& c) {
        std::vector<Heap<char>> storage;
        Heap<char*> names(32);
        for (int i = 0; i < 32; ++i) {
            storage.emplace_back(Corvane::CCorvane::kToolNameCapacity);
            names.data[i] = storage.back().get();
        }
        Heap<Corvane::RobotTool> tools(32);
        c.robot->GetAllToolCoordinateNameAndValue(names.get(), tools.get());
        for (int i = 0; i < 32; ++i) freeName(tools.data[i]);
    },
    // ---- programs (SendProgram runs share commands on this machine: left out)
    [](Call& c) {
        Heap<char> name = text(c.args);
        FUZZ_CALL(LoadProgram, name.get(), int(c.args.u8() % 6) - 1);
    },
    [](Call& c) { FUZZ_CALL(StartProgram, int(c.args.u8() % 6) - 1); },
    [](Call& c) { FUZZ_CALL(PauseProgram, int(c.args.u8() % 6) - 1); },
    [](Call& c) { FUZZ_CALL(ResetProgram, int(c.args.u8() % 6) - 1); },
    [](Call& c) {
        Heap<char> path(201);
        FUZZ_CALL(GetLoadedProg, path.get(), int(c.args.u8() % 6) - 1);
    },
    // ---- parameters
    [](Call& c) {
        Heap<char> path = text(c.args);
        Heap<char> value(200);
        FUZZ_CALL(GetParaValueCommon, path.get(), value.get());
    },
    [](Call& c) {
        Heap<char> path = text(c.args);
        Heap<char> data(c.args.u8());
        c.robot->SetParaValueCommon(path.get(), data.get(), unsigned(data.size));
    },
    [](Call& c) {
        double t = 0;
        FUZZ_CALL(GetRobotRunTime, t);
    },
    [](Call& c) {
        int index = 0;
        Heap<double> table(6 * 5);  // six rows of five
        c.robot->GetDH(index, reinterpret_cast<double(*)[5]>(table.get()));
    },
    // ---- safety zones
    [](Call& c) {
        Heap<char> name = text(c.args);
        Heap<char> name2 = text(c.args);
        Heap<double> data(c.args.u8() % 12);
        Corvane::SafetyZoneData z = zoneFrom(c.args, name, name2, data);
        if (!c.args.flag()) z.data_count = 0;  // a zone built by hand
        // A write reads the zone's corner points whatever its count says: three (9 values)
        // for kind 1, two (6 values) for every other kind, also for a kind other than 0, 1
        // and 2, whose data goes out empty but whose two corner points are still sent. The
        // caller's array holds exactly those, so that a read past them is an overflow; the
        // count stays as the input made it.
        Heap<double> needed(z.kind == 1 ? 9 : 6);
        std::copy(data.data.get(), data.data.get() + std::min(data.size, needed.size), needed.data.get());
        if (z.data) z.data = needed.get();
        FUZZ_CALL(SetSafetyZone, (int(c.args.u8()) + 2) % 44 - 2, z);
    },
    [](Call& c) {
        Corvane::SafetyZoneData z;
        FUZZ_CALL(GetSafetyZone, (int(c.args.u8()) + 2) % 44 - 2, z);
        freeZone(z);
    },
    [](Call& c) {
        // Read, change, write back, as an application does.
        Corvane::SafetyZoneData z;
        const int number = (int(c.args.u8()) + 2) % 44 - 2;
        if (FUZZ_CALL(GetSafetyZone, number, z) == 0) {
            z.enabled = !z.enabled;
            FUZZ_CALL(SetSafetyZone, number, z);
        }
        freeZone(z);
    },
    [](Call& c) {
        Heap<int> ids(c.args.u8() % 6);
        for (std::size_t i = 0; i < ids.size; ++i) ids.data[i] = (int(c.args.u8()) + 2) % 44 - 2;
        FUZZ_CALL(SetSafetyZonesEnabled, ids.get(), int(ids.size), c.args.flag());
    },
    [](Call& c) {
        Heap<int> ids(c.args.u8() % 6);
        for (std::size_t i = 0; i < ids.size; ++i) ids.data[i] = (int(c.args.u8()) + 2) % 44 - 2;
        int count = int(ids.size), failed = 0;
        FUZZ_CALL(ChannelSafetyZoneOperation, int(c.args.u8() % 6) - 1, ids.get(), count, failed,
                  int(c.args.u8() % 4));
    },
    // ---- envelopes
    [](Call& c) {
        Heap<char> name = text(c.args);
        Heap<double> data(4);
        Corvane::EnvelopData e;
        e.kind = c.args.u8() % 8;
        e.name = name.get();
        e.data = data.get();
        e.data_count = c.args.flag() ? 4 : c.args.u8();
        FUZZ_CALL(SetEnvelop, c.args.i32(), c.args.u8() % 8, e);
    },
    [](Call& c) {
        Corvane::EnvelopData e;
        FUZZ_CALL(GetEnvelop, c.args.i32(), c.args.u8() % 8, e);
        freeEnvelop(e);
    },
    [](Call& c) {
        Corvane::EnvelopData e;
        const int selector = c.args.i32(), number = c.args.u8() % 8;
        if (FUZZ_CALL(GetEnvelop, selector, number, e) == 0) FUZZ_CALL(SetEnvelop, selector, number, e);
        freeEnvelop(e);
    },
    [](Call& c) {
        Heap<int> numbers(c.args.u8() % 6);
        FUZZ_CALL(SetEnvelopEnabled, c.args.i32(), numbers.get(), int(numbers.size), c.args.flag());
    },
    // ---- slot bookkeeping of the flat set
    [](Call& c) {
        Corvane::GetMaxConnectionCount();
        Corvane::GetCurrentConnectionCount();
        Corvane::DestoryCCorvane(Corvane::CreateCCorvane(c.args.below(110)));
    },
};
constexpr std::size_t kDriverCount = sizeof(kDrivers) / sizeof(kDrivers[0]);
static_assert(kDriverCount <= 128, "make_corpus writes seeds for member values 0..127");

#undef FUZZ_CALL
#undef FUZZ_CALL0

inline void runMemberInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return;
    MemberHarness& harness = MemberHarness::instance();
    const std::size_t argLength = std::min<std::size_t>(data[2], size - 3);
    Bytes args(data + 3, argLength);
    harness.begin(Bytes(data + 3 + argLength, size - 3 - argLength));
    // A fresh copy per input: what a member changes on its object (the workpiece count a
    // reconnect reads, a disconnect) stays out of the next input.
    Corvane::CCorvane robot(harness.connected());
    Call call{&robot, args, (data[1] & 1) != 0, harness.controller()};
    kDrivers[data[0] % kDriverCount](call);
    harness.end();
}

}  // namespace fuzzing
