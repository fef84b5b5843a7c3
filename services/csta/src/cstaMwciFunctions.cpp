// Multi-way call information and CSTA information sent by the CSTA sides.
#include <cstring>
#include <memory>
#include <string>

#include "CstaMwci.h"
#include "CstaPcData.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "QuvVytCom.h"
#include "SvcCallServices.h"
#include "UceCsta.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaMwciFunctions";
constexpr uint64_t kSmTypePresent = 0x1;  // presence bit of the signalling-manager type

// Header of a message of the current call: trace flag and id of the call.
template <class tMessage>
void fillHeader(tMessage& msg, const sCommonContextId& source, const sCommonContextId& destination, const char* alias,
                int32_t callSide)
{
    msg.m_sourceContext = source;
    msg.m_destContext = destination;
    msg.m_sourceAliasName.set(alias ? alias : "");
    msg.m_traceFlag = UceRWcontext && UceRWcontext->isCallTraceActive() ? 1 : 0;
    msg.m_traceId = UceRWcontext ? static_cast<int32_t>(UceRWcontext->getCallTraceId()) : 0;
    msg.m_callSide = callSide;
}

template <class tMessage>
int send(const char* alias, tMessage& msg, uint32_t length)
{
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), UCE_VYT_MSG_VERSION, static_cast<int32_t>(length), &msg};
    return QuvVytComSendMessage(alias, &out, 2, 0);
}

std::string aliasText(const sAliasName& alias) { return std::string(uceGetText(alias.aliasName, sizeof alias.aliasName)); }

int32_t smType(int32_t side) { return UceRWcontext ? UceRWcontext->getLegSignalingManagerType(side) : 0; }
}  // namespace

bool CstaSendMWCIMsgToUce(int32_t side, const sUceMWCInfo& info)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendMWCIMsgToUce");
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    sCommonContextId legContext{};
    if (UceRWcontext)
        UceRWcontext->getLegContextID(side, legContext);
    const char* smAlias = UceRWcontext ? UceRWcontext->getLegSignalingManagerAlias(side) : "";
    fillHeader(*msg, legContext, UceCurrCtxname, smAlias, side);
    msg->m_info = info;
    CSTA_FAIL(CSTA_LVL_FLOW, "Sending MWCIMsg type=%d as SM:%s, SMtype:%d, SMside=%d, SMCtx=%s", info.m_multiWayCallInfoType,
              smAlias ? smAlias : "", info.m_smType, side, CstaCtxToStr(&legContext));
    if (send(My_alias_with_backup, *msg, cUceMultiWayCallInfo::kFixedLength) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "Error sending MWCI message to partner UCE: %s. errno: %d", My_alias_with_backup,
                  ___VytErrno);
        return false;
    }
    return true;
}

bool CstaSendMWCInfoMsgToSM(int32_t side, int32_t type)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    std::memset(static_cast<void*>(&msg->m_info), 0, sizeof msg->m_info);
    msg->m_info.m_smType = smType(side);
    msg->m_info.m_multiWayCallInfoType = type;
    msg->m_info.m_existingMsgParameters |= kSmTypePresent;
    sCommonContextId legContext{};
    const char* smAlias = UceRWcontext ? UceRWcontext->getLegSignalingManagerAlias(side) : nullptr;
    if (!UceRWcontext || UceRWcontext->getLegContextID(side, legContext) == 0 || !smAlias || !smAlias[0])
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "error sending MWCI to SM - %d", ___VytErrno);
        return false;
    }
    fillHeader(*msg, UceCurrCtxname, legContext, My_alias_with_backup, side);
    if (send(smAlias, *msg, cUceMultiWayCallInfo::kFixedLength) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "error sending MWCI to SM - %d", ___VytErrno);
        return false;
    }
    CSTA_FAIL(CSTA_LVL_FLOW, "send UceMwcInfo msg to SM");
    return true;
}

bool CstaSendMWCInfoMsgToUce(int32_t /*side*/, const sCommonContextId& destination, int32_t destinationSide, int32_t type)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    msg->m_info.m_multiWayCallInfoType = type;
    fillHeader(*msg, UceCurrCtxname, destination, My_alias_with_backup, destinationSide);
    if (send(My_alias_with_backup, *msg, cUceMultiWayCallInfo::kFixedLength) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "error sending MWCInfo to UCE - %d", ___VytErrno);
        return false;
    }
    CSTA_FAIL(CSTA_LVL_FLOW, "sending MWCInfo to UCE");
    return true;
}

bool CstaSendMWCInfoMsgToPartnerUce(const sCommonContextId& destination, const sAliasName& alias,
                                    int32_t destinationSide, const sUceMWCInfo& info)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    msg->m_info = info;
    fillHeader(*msg, UceCurrCtxname, destination, My_alias_with_backup, destinationSide);
    const std::string to = aliasText(alias);
    CSTA_FAIL(CSTA_LVL_FLOW, "Sending MWCIMsg type=%d to %s, ctx: %s, side=%d", info.m_multiWayCallInfoType, to.c_str(),
              CstaCtxToStr(&destination), destinationSide);
    if (send(to.c_str(), *msg, cUceMultiWayCallInfo::kFixedLength) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "error sending MWCInfo to UCE - %d", ___VytErrno);
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "MWCInfo sent");
    return true;
}

bool CstaSendCstaInfoMsgToPartnerUce(const sCommonContextId& destination, const sAliasName& alias,
                                     int32_t destinationSide, const sCstaInfoData& data)
{
    auto msg = std::make_unique<cCstaInformation>();
    fillHeader(*msg, UceCurrCtxname, destination, My_alias_with_backup, destinationSide);
    msg->setCstaInfoData(data);
    const std::string to = aliasText(alias);
    CSTA_FAIL(CSTA_LVL_FLOW, "Sending CstaInfoMsg to %s, ctx: %s, side=%d", to.c_str(), CstaCtxToStr(&destination),
              destinationSide);
    if (send(to.c_str(), *msg, cCstaInformation::kFixedLength) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "error sending CstaInfo to UCE - %d", ___VytErrno);
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInfo sent");
    return true;
}

void CstaRaiseMWCIEvent(int32_t side, int32_t type, void* distributor)
{
    auto info = std::make_unique<sUceMWCInfo>();
    SvcMwcUtil::initializeMwci(*info, type);
    info->m_multiWayCallInfoType = type;
    info->m_smType = smType(side);
    info->m_existingMsgParameters |= kSmTypePresent;
    // The side's half call: the incoming one for A, the outgoing one for B.
    SvcMwcUtil::sendMWCIEvent(side == 0 ? 1 : 2, *info, distributor);
}
