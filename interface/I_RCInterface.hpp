// The controller's remote interface I_RCInterface, as far as this library calls it,
// and its client proxy RcfClient<I_RCInterface>.
#pragma once

#include <string>
#include <vector>

#include "RCF/Future.hpp"
#include "RCF/RCF.hpp"
#include "WireTypes.hpp"

// Every remote method: X(function id, R or V, parameter count, result, name, parameters...).
// The function id is what identifies a method on the wire; the controller numbers its
// methods by their position in its declaration, so the ids are fixed.
#define I_RCINTERFACE_METHODS(X)                                                                              \
    X(1, R, 2, robpose, getPose, int, int)                                                                    \
    X(2, R, 1, joint, getJoint, int)                                                                          \
    X(3, R, 4, bool, SetSingleTypeVariables, unsigned int, unsigned int, const std::string&,                  \
      const std::vector<char>&)                                                                               \
    X(4, R, 0, bool, powerOn)                                                                                 \
    X(5, R, 0, bool, powerOff)                                                                                \
    X(6, R, 0, bool, isPowerOn)                                                                               \
    X(7, R, 1, bool, setControlMode, ControlMode)                                                             \
    X(8, R, 0, ControlMode, getControlMode)                                                                   \
    X(11, R, 1, bool, setSimuMode, UserSimuMode)                                                              \
    X(12, R, 0, UserSimuMode, getSimuMode)                                                                    \
    X(13, R, 1, bool, switchChannel, unsigned int)                                                            \
    X(14, R, 0, unsigned int, getCurrentChannel)                                                              \
    X(15, R, 1, ProgState, getProgState, int)                                                                 \
    X(17, V, 2, RCF::Void, setManuTool, unsigned int, int)                                                    \
    X(18, R, 1, unsigned int, getManuTool, int)                                                               \
    X(21, R, 2, bool, setManuDisplayWobj, unsigned int, int)                                                  \
    X(22, R, 1, unsigned int, getManuDisplayWobj, int)                                                        \
    X(23, V, 1, RCF::Void, setManuAxisMode, AxisMode)                                                         \
    X(25, V, 2, RCF::Void, setSpeedPercent, int, int)                                                         \
    X(26, R, 1, int, getSpeedPercent, unsigned int)                                                           \
    X(27, V, 2, RCF::Void, setManuStepOverride, int, int)                                                     \
    X(29, R, 2, bool, startJog, Direction, int)                                                               \
    X(30, V, 0, RCF::Void, stopJog)                                                                           \
    X(31, R, 2, bool, setProgDirMode, ProgDirMode, int)                                                       \
    X(32, R, 1, ProgDirMode, getProgDirMode, int)                                                             \
    X(33, R, 2, bool, setProgStepMode, ProgStepMode, int)                                                     \
    X(34, R, 1, ProgStepMode, getProgStepMode, int)                                                           \
    X(37, R, 4, bool, loadProgram, unsigned int, const std::string&, std::string&, int&)                      \
    X(40, R, 1, bool, resetProgram, int)                                                                      \
    X(41, R, 1, bool, startProgram, int)                                                                      \
    X(42, R, 1, bool, pauseProgram, int)                                                                      \
    X(54, V, 0, RCF::Void, clearAlarm)                                                                        \
    X(55, R, 3, bool, readSysVar, const std::string&, int, std::vector<char>&)                                \
    X(56, R, 5, bool, writeSysVar, const std::string&, int, const std::vector<char>&, bool, bool)             \
    X(58, R, 4, bool, readChannelSysVar, int, const std::string&, int, std::vector<char>&)                    \
    X(68, R, 0, std::vector<unsigned int>, GetAlarmList)                                                      \
    X(69, R, 6, bool, StartMovePos, pose, unsigned int, unsigned int, double, double, double)                 \
    X(70, R, 3, unsigned int, GetGenericGIO, IO_TYPE, unsigned int, unsigned int)                             \
    X(71, V, 4, RCF::Void, SetGenericGIO, IO_TYPE, unsigned int, unsigned int, unsigned int)                  \
    X(72, R, 9, bool, StartJumpPos, pose, double, double, double, unsigned int, unsigned int, double, double,  \
      double)                                                                                                 \
    X(74, R, 7, bool, StartLinePos, pose, unsigned int, unsigned int, double, double, double, double)         \
    X(75, R, 4, bool, StartMoveJoint, joint, double, double, double)                                          \
    X(77, R, 9, bool, StartCirclePos, pose, pose, double, unsigned int, unsigned int, double, double, double, \
      double)                                                                                                 \
    X(109, R, 2, bool, getParaValue, const std::string&, std::vector<char>&)                                  \
    X(110, R, 2, bool, setParaValue, const std::string&, const std::vector<char>&)                            \
    X(121, R, 2, bool, CalculateParasInSafetyZone, SafetyZoneDataInterface&, const std::vector<robpose>&)     \
    X(122, R, 0, int, getVELTType)                                                                            \
    X(140, V, 5, RCF::Void, GetVELTState, std::vector<bool>&, std::vector<int>&, std::vector<float>&,         \
      std::vector<std::string>&, int)                                                                         \
    X(145, V, 1, RCF::Void, SetHMIType, int)                                                                  \
    X(146, V, 0, RCF::Void, RequestHMIMaster)                                                                 \
    X(148, R, 2, double, GetAxisData, int, AxisDataType)                                                      \
    X(164, R, 1, bool, SetLinkageMechs, const std::vector<std::string>&)                                      \
    X(165, R, 4, bool, SetWobj, unsigned int, const wobj&, const tool&, int)                                  \
    X(166, R, 4, bool, GetWobj, unsigned int, wobj&, tool&, int)                                              \
    X(187, R, 3, bool, GetSysParaIndex, std::string, SysParaType, unsigned int&)                              \
    X(188, R, 5, bool, CheckLinePosValid, pose, std::vector<pose>, unsigned int, unsigned int,                \
      std::vector<bool>&)                                                                                     \
    X(190, V, 0, RCF::Void, stopMoveTarget)                                                                   \
    X(191, V, 0, RCF::Void, startMoveHome)                                                                    \
    X(192, R, 3, bool, SafetyZoneOperation, int, SafetyZoneDataInterface&, int)                               \
    X(193, R, 4, bool, ChannelSafetyZoneOperation, int, std::vector<int>&, int, int&)                         \
    X(195, R, 4, bool, EnvelopOperation, int, int, EnvelopDataInterface&, int)                                \
    X(202, R, 0, std::string, GetSharedRootPath)                                                              \
    X(207, R, 4, bool, CheckPtpPosValid, std::vector<pose>, unsigned int, unsigned int, std::vector<bool>&)   \
    X(217, R, 4, bool, VELTIkSolver, const pose&, int, int, joint&)                                           \
    X(220, R, 4, bool, VELTFkSolver, const joint&, int, int, pose&)                                           \
    X(252, R, 1, int, SendInterpData, std::vector<joint>)                                                     \
    X(253, R, 1, int, ExternalInterpControl, bool)                                                            \
    X(254, R, 2, bool, GetInterpNum, unsigned int&, unsigned int&)                                            \
    X(261, R, 4, bool, getParaValue, const std::string&, std::vector<char>&, int, int)                        \
    X(262, R, 1, bool, GetAllAxisSpeeds, std::vector<double>&)                                                \
    X(264, R, 2, bool, GetWeldPackAndPLCStatus, bool&, bool&)

// I_RCInterface has no methods of its own: it serves as the tag that selects the RcfClient
// specialization below and as the source of the interface name, while the remote methods live only
// in the I_RCINTERFACE_METHODS table.
class I_RCInterface {
public:
    // The same string is handed to RCF::I_RcfClient by the proxy's constructor and returned by
    // getInterfaceName_, so changing it here changes the interface name the proxy is built with.
    static const char* getInterfaceName() { return "I_RCInterface"; }
};

// The primary template is only declared, never defined, so RcfClient can be instantiated only for
// interfaces that have an explicit specialization such as the one below; RcfClient of any other
// type stays an incomplete type and fails to compile when used.
template <class Interface>
class RcfClient;

// The client proxy. Constructing it does not touch the network: the first call connects.
template <>
class RcfClient<I_RCInterface> : public RCF::I_RcfClient {
public:
    // The interface name is taken from I_RCInterface rather than passed in, so every proxy of this
    // type is built with the same name; only the endpoint and the server binding name vary between
    // instances.
    RcfClient(const RCF::Endpoint& endpoint, const std::string& serverBindingName)
        : RCF::I_RcfClient(I_RCInterface::getInterfaceName(), endpoint, serverBindingName) {}
    // Because this overrides the base destructor, the base's destructor is virtual, and deleting a
    // proxy through an RCF::I_RcfClient pointer runs this one.
    ~RcfClient() override = default;

    // Expands RCF_METHOD once per row of the table, giving each row's function id, R or V kind,
    // parameter count, result type, name and parameter list, so the proxy gets one member per row.
    // The ids have gaps (there is no 9, 10 or 16), so a new row must carry the id the controller
    // gives that method, not the next free number. getParaValue appears twice, as ids 109 and 261,
    // and the two differ only in their parameter count, 2 against 4, so they become overloads.
    // Rows marked V declare RCF::Void as their result.
    I_RCINTERFACE_METHODS(RCF_METHOD)

private:
    // Returns exactly what I_RCInterface::getInterfaceName returns, so the private and public
    // names cannot drift apart.
    static const char* getInterfaceName_() { return I_RCInterface::getInterfaceName(); }
};
