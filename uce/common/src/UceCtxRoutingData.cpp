// Routing data of a call's process-local part (what translation and routing
// found and how often the call was rerouted) and the node area id text.
#include "cUceRWCallContext.h"

#include <cstdio>
#include <cstring>

#include "QuvMainParms.h"
#include "UceTrace.h"
#include "XlaCallTypes.h"

#define CTX_TRACE(level, ...) UCE_TRACE(UCE_TRC_COMMON, level, __VA_ARGS__)

char nodeAreaID[11] = {};

void recomputeNodeAreaId()
{
    nodeAreaID[0] = '\0';
    char work[50];
    std::snprintf(work, sizeof work, "%.*s.%.*s.%.*s", static_cast<int>(sizeof QuvMainParms.nodeIdArea2),
                  QuvMainParms.nodeIdArea2, static_cast<int>(sizeof QuvMainParms.nodeIdArea1),
                  QuvMainParms.nodeIdArea1, static_cast<int>(sizeof QuvMainParms.nodeIdArea0),
                  QuvMainParms.nodeIdArea0);
    std::snprintf(nodeAreaID, sizeof nodeAreaID, "%.*s", static_cast<int>(sizeof nodeAreaID - 1), work);
    UCE_TRACE(UCE_TRC_COMMON, 5, "UCE: nodeAreaID = %s", nodeAreaID);
}

namespace
{
constexpr uint16_t kNoRerouteCount = 0xFFFF;
constexpr uceModelID_t kLastModelId = 510;
constexpr uint16_t kRerouteOnContactListLimit = 6;

// Copies at most 31 characters of a text into a 32-byte field.
void keepText(char (&field)[32], const char* text)
{
    std::snprintf(field, sizeof field, "%s", text != nullptr ? text : "");
}

template <class T>
T* as(uint8_t* bytes)
{
    return reinterpret_cast<T*>(bytes);
}
} // namespace

uint16_t cUceRWCallContext::getCurrentRoute() const { return isLocalContextOk() ? m_local->currentRoute : 0; }

void cUceRWCallContext::setCurrentRoute(uint16_t route)
{
    if (isLocalContextOk()) m_local->currentRoute = route;
}

XLA::XlaRouteList* cUceRWCallContext::getRoutingResults()
{
    return isLocalContextOk() ? as<XLA::XlaRouteList>(m_local->routeList) : nullptr;
}

void cUceRWCallContext::setRoutingResults(const XLA::XlaRouteList& list)
{
    static_assert(sizeof(XLA::XlaRouteList) == sizeof(sLocalContextInfo::routeList));
    if (isLocalContextOk()) std::memcpy(m_local->routeList, &list, sizeof m_local->routeList);
}

XLA::XlaCallInfo* cUceRWCallContext::getCallInfo()
{
    return isLocalContextOk() ? as<XLA::XlaCallInfo>(m_local->callInfo) : nullptr;
}

void cUceRWCallContext::setCallInfo(const XLA::XlaCallInfo& info)
{
    static_assert(sizeof(XLA::XlaCallInfo) == sizeof(sLocalContextInfo::callInfo));
    CTX_TRACE(4, "CTX[setCallInfo]:  XLA attribute:[%x]", static_cast<unsigned>(info.m_attributes));
    if (isLocalContextOk()) std::memcpy(m_local->callInfo, &info, sizeof m_local->callInfo);
}

XLA::XlaReturnCode cUceRWCallContext::getRouteResponse() const
{
    return static_cast<XLA::XlaReturnCode>(isLocalContextOk() ? m_local->routeReturnCode : 0);
}

void cUceRWCallContext::updRouteResponse(XLA::XlaReturnCode code)
{
    if (isLocalContextOk()) m_local->routeReturnCode = code;
}

int cUceRWCallContext::registerXlaFailureResp(uceModelID_t model)
{
    if (!isLocalContextOk() || model < 1 || model > kLastModelId)
    {
        CTX_TRACE(2, "CTX[registerXlaFailureResp]:  Failed to register");
        return 0;
    }
    m_local->xlaFailureModel = model;
    return 1;
}

int cUceRWCallContext::deregisterXlaFailureResp(uceModelID_t model)
{
    if (!isLocalContextOk() || m_local->xlaFailureModel != model)
    {
        CTX_TRACE(2, "CTX[deregisterXlaFailureResp]:  Failed to de-register");
        return 0;
    }
    m_local->xlaFailureModel = 0;
    return 1;
}

uceModelID_t cUceRWCallContext::anyoneNeedsXlaFailureResp() const
{
    if (!isLocalContextOk())
    {
        CTX_TRACE(3, "CTX[anyoneNeedsXlaFailureResp]:  No model has registered");
        return 0;
    }
    return m_local->xlaFailureModel;
}

XLA::XlaTransResult* cUceRWCallContext::getXlaDestination()
{
    return isLocalContextOk() ? as<XLA::XlaTransResult>(m_local->routingDest) : nullptr;
}

void cUceRWCallContext::setXlaDestination(const XLA::XlaTransResult& result)
{
    CTX_TRACE(4, "CTX[setXlaDestination], type: %d, key: %d", result.m_destType, result.m_destKey);
    if (!isLocalContextOk()) return;
    XLA::XlaTransResult* dest = as<XLA::XlaTransResult>(m_local->routingDest);
    dest->m_destType = result.m_destType;
    dest->m_destKey = result.m_destKey;
}

void cUceRWCallContext::clearXlaDestination()
{
    if (!isLocalContextOk()) return;
    as<XLA::XlaTransResult>(m_local->routingDest)->m_destType = -1;
    CTX_TRACE(4, "CTX[clearXlaDestination]");
}

int32_t cUceRWCallContext::getTotalRoutingIndex() const { return isLocalContextOk() ? m_local->totalRoutingIndex : 0; }

void cUceRWCallContext::setTotalRoutingIndex(int32_t index)
{
    if (!isLocalContextOk()) return;
    m_local->totalRoutingIndex = index;
    CTX_TRACE(4, "CTX[setTotalRoutingIndex], index: %d", index);
}

int32_t cUceRWCallContext::getSelectedRoutesCount() const
{
    return isLocalContextOk() ? m_local->selectedRoutesCount : 0;
}

void cUceRWCallContext::setSelectedRoutesCount(int32_t count)
{
    if (!isLocalContextOk()) return;
    m_local->selectedRoutesCount = count;
    CTX_TRACE(4, "CTX[setSelectedRoutesCount], count: %d", count);
}

XLA::XlaOrigInfo* cUceRWCallContext::getLastOrigInfo()
{
    return isLocalContextOk() ? as<XLA::XlaOrigInfo>(m_local->lastOrigInfo) : nullptr;
}

void cUceRWCallContext::setLastOrigInfo(const XLA::XlaOrigInfo& info)
{
    static_assert(sizeof(XLA::XlaOrigInfo) == sizeof(sLocalContextInfo::lastOrigInfo));
    if (!isLocalContextOk()) return;
    std::memcpy(m_local->lastOrigInfo, &info, sizeof m_local->lastOrigInfo);
    CTX_TRACE(4, "CTX[setLastOrigInfo]");
}

uint16_t cUceRWCallContext::getRerouteCount() const
{
    return isLocalContextOk() ? m_local->rerouteCount : kNoRerouteCount;
}

void cUceRWCallContext::setRerouteCount(uint16_t count)
{
    if (isLocalContextOk()) m_local->rerouteCount = count;
}

int32_t cUceRWCallContext::getTypeOfReroute() const { return isLocalContextOk() ? m_local->typeOfReroute : 0; }

void cUceRWCallContext::setTypeOfReroute(int32_t type)
{
    if (!isLocalContextOk()) return;
    m_local->typeOfReroute = type;
    CTX_TRACE(4, "CTX[setTypeOfReroute]:  Type of reroute saved in local context, typeOfReroute=%d", type);
}

void cUceRWCallContext::resetTypeOfReroute()
{
    if (!isLocalContextOk() || m_local->typeOfReroute == 0) return;
    m_local->typeOfReroute = 0;
    CTX_TRACE(4, "CTX[resetTypeOfReroute]:  Type of reroute reset in local context, typeOfReroute=%d", 0);
}

void cUceRWCallContext::incSIPRerouteOnContactListLoopControl()
{
    if (!isLocalContextOk())
    {
        CTX_TRACE(3, "CTX[incSIPRerouteOnContactListLoopControl]:  Incorrect PID, not incrementing RROCLLC");
        return;
    }
    if (m_local->rerouteOnContactListLoop < 0xFFFF) ++m_local->rerouteOnContactListLoop;
}

bool cUceRWCallContext::checkSIPRerouteOnContactListLoopControl() const
{
    if (!isLocalContextOk())
    {
        CTX_TRACE(3, "CTX[checkSIPRerouteOnContactListLoopControl]:  Incorrect PID, returning false to force exit "
                     "from RROCL");
        return false;
    }
    return m_local->rerouteOnContactListLoop < kRerouteOnContactListLimit;
}

void cUceRWCallContext::clearSIPRerouteOnContactListLoopControl()
{
    if (!isLocalContextOk())
    {
        CTX_TRACE(3, "CTX[clearSIPRerouteOnContactListLoopControl]:  Incorrect PID, not clearing RROCLLC");
        return;
    }
    m_local->rerouteOnContactListLoop = 0;
}

int32_t cUceRWCallContext::getPreWANSubscriberIndex() const
{
    const int32_t index = isLocalContextOk() ? m_local->preWanSubscriberIndex : 0;
    CTX_TRACE(5, "CTX[getpreWANSubscriberIndex]:  Returns %d", index);
    return index;
}

void cUceRWCallContext::setPreWANSubscriberIndex(int32_t index)
{
    if (!isLocalContextOk()) return;
    m_local->preWanSubscriberIndex = index;
    CTX_TRACE(4, "CTX[setpreWANSubscriberIndex]:  Storing %d", index);
}

int32_t cUceRWCallContext::getPreCACEndpointId() const
{
    const int32_t id = isLocalContextOk() ? m_local->preCacEndpointId : 0;
    CTX_TRACE(5, "CTX[getPreCACEndpointId]:  Returns %d", id);
    return id;
}

void cUceRWCallContext::setPreCACEndpointId(int32_t id)
{
    if (!isLocalContextOk()) return;
    m_local->preCacEndpointId = id;
    CTX_TRACE(4, "CTX[setPreCACEndpointId]:  Storing %d", id);
}

const char* cUceRWCallContext::getReroutingNumber() const
{
    const char* number = isLocalContextOk() ? m_local->reroutingNumber : "";
    CTX_TRACE(5, "CTX[getReroutingNumber]:  Returns %s", number);
    return number;
}

void cUceRWCallContext::setReroutingNumber(const char* number)
{
    if (!isLocalContextOk()) return;
    keepText(m_local->reroutingNumber, number);
    CTX_TRACE(4, "CTX[setReroutingNumber]:  Storing %s", m_local->reroutingNumber);
}

const char* cUceRWCallContext::getOrigMLHGTerminalDn() const
{
    const char* dn = isLocalContextOk() ? m_local->origMlhgTerminalDn : "";
    CTX_TRACE(5, "CTX[getOrigMLHGTerminalDn]:  Returns %s", dn);
    return dn;
}

void cUceRWCallContext::setOrigMLHGTerminalDn(const char* dn)
{
    if (!isLocalContextOk()) return;
    keepText(m_local->origMlhgTerminalDn, dn);
    CTX_TRACE(4, "CTX[setOrigMLHGTerminalDn]:  Storing %s", m_local->origMlhgTerminalDn);
}

const char* cUceRWCallContext::getRedirectingNumber() const
{
    return isLocalContextOk() ? m_local->redirectingNumber : "";
}

void cUceRWCallContext::setRedirectingNumber(const char* number)
{
    if (!isLocalContextOk()) return;
    std::snprintf(m_local->redirectingNumber, sizeof m_local->redirectingNumber, "%s", number != nullptr ? number : "");
    CTX_TRACE(4, "CTX[setRedirectingNumber]:  Storing %s", m_local->redirectingNumber);
}

XLA::EpAccountAuth cUceRWCallContext::getASideAccountAuth() const
{
    return isLocalContextOk() ? static_cast<XLA::EpAccountAuth>(m_local->aSideAccountAuth)
                              : XLA::XLA_AUTH_SVC_BASED_ON_SUBS;
}

int32_t cUceRWCallContext::getASideEpProfileId() const { return isLocalContextOk() ? m_local->aSideEpProfileId : 0; }

void cUceRWCallContext::setASideEpProfileId(int32_t id)
{
    if (!isLocalContextOk()) return;
    m_local->aSideEpProfileId = id;
    CTX_TRACE(4, "CTX[setASideEpProfileId]:  Set to %d", id);
}

int32_t cUceRWCallContext::getOrigASideEpProfileId() const
{
    if (!isLocalContextOk()) return 0;
    return m_local->origASideEpProfileId != 0 ? m_local->origASideEpProfileId : m_local->aSideEpProfileId;
}

void cUceRWCallContext::setOrigASideEpProfileId(int32_t id)
{
    if (!isLocalContextOk()) return;
    m_local->origASideEpProfileId = id;
    CTX_TRACE(4, "CTX[setOrigASideEpProfileId]:  Set to %d", id);
}

void cUceRWCallContext::setASideAccountAuth(XLA::EpAccountAuth auth)
{
    if (!isLocalContextOk()) return;
    m_local->aSideAccountAuth = auth;
    CTX_TRACE(4, "CTX[setASideAccountAuth]:  Set to %d", static_cast<int>(auth));
}
