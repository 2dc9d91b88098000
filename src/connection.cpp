// The connection object, its slots, its lock and its connection members.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "member.hpp"
#include "payload.hpp"
#include "platform.hpp"

namespace Corvane {

const std::uint32_t max_connection_count = 100;
std::uint32_t curr_connection_count = 0;
RcfClient<I_RCInterface>* m_rcf_client[100] = {};
RCF::RcfInitDeinit* m_rcf_init[100] = {};

namespace {
constexpr int kControllerPort = 50001;
constexpr std::size_t kControlFlagIndex = 6;  // in GetVELTState's bool_states

// The slots' connections, beside the exported table of their proxies. The process lock
// guards the side table, the slots' addresses and every change of the two exported tables.
std::shared_ptr<SlotConnection> gSlotConnections[MemberAccess::kSlotCount];

std::shared_ptr<SlotConnection> currentConnection(unsigned int index) {
    platform::ProcessLock lock;
    return gSlotConnections[index];
}

// The library's own copy of the address each slot was last connected to, kept from one
// ConnectRobot of the slot to the next (a disconnect leaves it). The objects keep the
// caller's pointer only: an application may copy them field by field, so nothing an
// object holds may be freed by its destructor, and the caller's text may be gone by the
// time SendProgram needs it. Slot numbers past the tables keep theirs too (SendProgram
// needs no connection). Guarded by the process lock.
std::map<std::uint32_t, std::string> gSlotAddresses;

// Puts `next` (or nothing) into the slot under the process lock, with the slot's address
// changed in the same step where `address` says so, and closes the connection the slot
// held, under any call still in flight on it; the old connection is freed when its last
// user lets go.
enum class SlotAddress { Keep, Replace };
void swapSlot(std::uint32_t index, std::shared_ptr<SlotConnection> next, SlotAddress change, const char* address) {
    std::shared_ptr<SlotConnection> old;
    {
        platform::ProcessLock lock;
        if (change == SlotAddress::Replace) {
            if (address) gSlotAddresses[index] = address;
            else gSlotAddresses.erase(index);
        }
        if (index < MemberAccess::kSlotCount) {
            old = std::move(gSlotConnections[index]);
            platform::writeShared(m_rcf_client[index], next ? next->proxy.get() : nullptr);
            platform::writeShared(m_rcf_init[index], next ? next->init.get() : nullptr);
            gSlotConnections[index] = std::move(next);
        }
    }
    if (old) old->proxy->getClientStub().abort();
}

// Empties the slot; its address stays for SendProgram.
void closeSlot(std::uint32_t index) { swapSlot(index, nullptr, SlotAddress::Keep, nullptr); }

// The slot takes `next` (or nothing) and `address` together (a null address leaves the
// slot none): whatever objects of the slot connect at once, the address SendProgram reads
// is always the one the slot's connection was made for.
void connectSlot(std::uint32_t index, std::shared_ptr<SlotConnection> next, const char* address) {
    swapSlot(index, std::move(next), SlotAddress::Replace, address);
}
}  // namespace

Proxy& MemberAccess::pinProxy() {
    std::shared_ptr<SlotConnection> current =
        mSelf.m_index < kSlotCount ? currentConnection(mSelf.m_index) : nullptr;
    if (!current) throw RCF::Exception("The connection slot holds no proxy.", RCF::RcfError_PeerDisconnect);
    if (mPinned && mPinned != current)
        throw RCF::Exception("The slot was disconnected or connected again during the call.",
                             RCF::RcfError_PeerDisconnect);
    mPinned = std::move(current);
    mPinnedProxy = mPinned->proxy.get();
    return *mPinnedProxy;
}

std::optional<std::string> MemberAccess::robotIp() const {
    // The object's own field says whether it was ever given an address; the text comes
    // from the slot, never from the caller's buffer.
    if (!platform::readShared(mSelf.m_robot_ip)) return std::nullopt;
    platform::ProcessLock lock;
    auto kept = gSlotAddresses.find(mSelf.m_index);
    if (kept == gSlotAddresses.end()) return std::nullopt;
    return kept->second;
}

CCorvane::CCorvane(unsigned int index) : m_index(index), m_robot_ip(nullptr), m_connected(false), m_wobj_num(200) {
    platform::initMutex(m_mutex);
    platform::countUp(curr_connection_count);
}

CCorvane::CCorvane(const CCorvane& other)
    : m_index(other.m_index),
      m_robot_ip(platform::readShared(other.m_robot_ip)),
      m_connected(platform::readShared(other.m_connected)),
      m_wobj_num(platform::readShared(other.m_wobj_num)) {
#ifdef _WIN32
    m_mutex = other.m_mutex;  // copies share one kernel mutex
#else
    platform::initMutex(m_mutex);
#endif
    platform::countUp(curr_connection_count);
}

CCorvane::~CCorvane() {
    // The slot stays connected: its proxy belongs to the slot, not to this object. Copies,
    // also those an application makes field by field, share the address pointer and the
    // Windows mutex handle: neither is freed or closed here.
    platform::countDown(curr_connection_count);
}

CCorvane& CCorvane::operator=(const CCorvane& other) {
    if (this == &other) return *this;
    platform::writeShared(m_robot_ip, platform::readShared(other.m_robot_ip));
#ifdef _WIN32
    m_mutex = other.m_mutex;  // copies share one kernel mutex
#else
    // A copied pthread mutex could start out held; the copy gets a fresh lock of its own.
    platform::initMutex(m_mutex);
#endif
    m_index = other.m_index;
    platform::writeShared(m_connected, platform::readShared(other.m_connected));
    platform::writeShared(m_wobj_num, platform::readShared(other.m_wobj_num));
    return *this;
}

void CCorvane::Lock() { platform::lockMutex(m_mutex); }
void CCorvane::Unlock() { platform::unlockMutex(m_mutex); }

void CCorvane::DisconnectRobot() {
    closeSlot(m_index);
    platform::writeShared(m_connected, false);
}

int CCorvane::ConnectRobot(char* ip) {
    MemberAccess access(*this);
    try {
        platform::writeShared(m_robot_ip, ip);
        // The disconnect step; the slot's address is the new one from here on.
        connectSlot(m_index, nullptr, ip);
        platform::writeShared(m_connected, false);
        if (m_index >= MemberAccess::kSlotCount || !ip) return kProbeFailed;
        auto connection = std::make_shared<SlotConnection>();
        connection->init.reset(new RCF::RcfInitDeinit());
        connection->proxy.reset(new RcfClient<I_RCInterface>(RCF::TcpEndpoint(ip, kControllerPort), ""));
        // Another object of the slot may have connected it since the disconnect above: the
        // slot takes this connection and its address together.
        connectSlot(m_index, connection, ip);
        // The probe and the workpiece-frame read go through this connection only: should
        // another object of the slot connect it meanwhile, its success is not this one's.
        access.pin(std::move(connection));
        try {
            locked(access, [](Proxy& p) { return int(p.getVELTType()); });
        } catch (const RCF::Exception&) {
            return kProbeFailed;
        }
        platform::writeShared(m_connected, true);

        std::vector<char> wobj_num_vector(4, 0);
        bool ok = locked(access, [&](Proxy& p) { return bool(p.readSysVar("WOBJ_NUM", -1, wobj_num_vector)); });
        std::int32_t count = 0;
        if (ok && readPayload(wobj_num_vector, count)) platform::writeShared(m_wobj_num, count);
        return kOk;
    } catch (const std::exception&) {
        return kRemoteCallFailed;
    }
}

bool CCorvane::IsConnected() {
    if (!platform::readShared(m_connected)) return false;
    MemberAccess access(*this);
    try {
        locked(access, [](Proxy& p) { return int(p.getVELTType()); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool queryControlPermission(MemberAccess& access) {
    std::vector<bool> bool_states;
    std::vector<int> int_states;
    std::vector<float> float_states;
    std::vector<std::string> string_states;
    locked(access, [&](Proxy& p) {
        p.GetVELTState(bool_states, int_states, float_states, string_states, -1).get();
        return 0;
    });
    // A controller that reports fewer flags has not granted control.
    return bool_states.size() > kControlFlagIndex && bool_states[kControlFlagIndex];
}

ControlState controlState(MemberAccess& access) {
    try {
        return queryControlPermission(access) ? ControlState::Granted : ControlState::NotGranted;
    } catch (const RCF::Exception&) {
        return ControlState::Granted;  // the caller's own call reports the lost connection
    } catch (const std::exception&) {
        return ControlState::Unknown;
    }
}

bool CCorvane::HasControlPermission() {
    MemberAccess access(*this);
    // No controller, no control (and the empty slot is not reached).
    if (m_index >= MemberAccess::kSlotCount || !platform::readShared(m_rcf_client[m_index])) return false;
    return controlState(access) == ControlState::Granted;
}

}  // namespace Corvane
