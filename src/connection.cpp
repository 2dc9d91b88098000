// The connection object, its slots, its lock and its connection members.
#include <memory>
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
}  // namespace

CCorvane::CCorvane(unsigned int index) : m_index(index), m_robot_ip(nullptr), m_connected(false), m_wobj_num(200) {
    platform::initMutex(m_mutex);
    platform::countUp(curr_connection_count);
}

CCorvane::CCorvane(const CCorvane& other)
    : m_index(other.m_index),
      m_robot_ip(other.m_robot_ip),
      m_connected(other.m_connected),
      m_wobj_num(other.m_wobj_num) {
#ifdef _WIN32
    m_mutex = other.m_mutex;  // copies share one kernel mutex
#else
    platform::initMutex(m_mutex);
#endif
    platform::countUp(curr_connection_count);
}

CCorvane::~CCorvane() {
    // The slot stays connected: its proxy belongs to the slot, not to this object.
    // The Windows mutex handle may be shared with copies, so it is not closed here.
    platform::countDown(curr_connection_count);
}

CCorvane& CCorvane::operator=(const CCorvane& other) {
    if (this == &other) return *this;
#ifdef _WIN32
    m_mutex = other.m_mutex;  // copies share one kernel mutex
#else
    // A copied pthread mutex could start out held; the copy gets a fresh lock of its own.
    platform::initMutex(m_mutex);
#endif
    m_index = other.m_index;
    m_robot_ip = other.m_robot_ip;
    m_connected = other.m_connected;
    m_wobj_num = other.m_wobj_num;
    return *this;
}

void CCorvane::Lock() { platform::lockMutex(m_mutex); }
void CCorvane::Unlock() { platform::unlockMutex(m_mutex); }

void CCorvane::DisconnectRobot() {
    if (m_index < MemberAccess::kSlotCount) {
        delete m_rcf_client[m_index];
        m_rcf_client[m_index] = nullptr;
        delete m_rcf_init[m_index];
        m_rcf_init[m_index] = nullptr;
    }
    m_connected = false;
}

int CCorvane::ConnectRobot(char* ip) {
    MemberAccess access(*this);
    try {
        m_robot_ip = ip;
        DisconnectRobot();
        if (m_index >= MemberAccess::kSlotCount || !ip) return kProbeFailed;
        m_rcf_init[m_index] = new RCF::RcfInitDeinit();
        m_rcf_client[m_index] = new RcfClient<I_RCInterface>(RCF::TcpEndpoint(ip, kControllerPort), "");
        try {
            locked(access, [](Proxy& p) { return int(p.getVELTType()); });
        } catch (const RCF::Exception&) {
            return kProbeFailed;
        }
        m_connected = true;

        std::vector<char> wobj_num_vector(4, 0);
        bool ok = locked(access, [&](Proxy& p) { return bool(p.readSysVar("WOBJ_NUM", -1, wobj_num_vector)); });
        std::int32_t count = 0;
        if (ok && readPayload(wobj_num_vector, count)) m_wobj_num = count;
        return kOk;
    } catch (const std::exception&) {
        return kRemoteCallFailed;
    }
}

bool CCorvane::IsConnected() {
    if (!m_connected) return false;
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

bool CCorvane::HasControlPermission() {
    MemberAccess access(*this);
    if (m_index >= MemberAccess::kSlotCount || !m_rcf_client[m_index]) return false;  // no controller, no control
    try {
        return queryControlPermission(access);
    } catch (const std::exception&) {
        return true;  // the caller's own remote call will report the failure
    }
}

}  // namespace Corvane
