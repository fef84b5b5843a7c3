// Messages that leave the process for a call: call-engine messages of a
// context, the media-message queue, the session-count notification, the
// CSTA notification and the trace of a context update.
#include "sipContextInfo.h"
#include "sipUceMediaModInterface.h"

#include "OpOvl.h"
#include "OpRttCallTrace.h"
#include "QuvVytCom.h"
#include "UceAddrCompl.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdlib>
#include <cstring>
#include <deque>

namespace
{
// How long a message of a call in progress waits for room in a full queue
// of the call engine.
constexpr int kEngineQueueFullWaitMs = 1000;
constexpr int32_t kPlatformUceMsg = 0x1000064;
constexpr int32_t kPlatformUceOutsideCall = 0x1000065;
constexpr int32_t kPlatformCtiNotify = 0x10014B7;
constexpr int kAcarMsgLen = 9096;
constexpr std::size_t kMaxQueuedMedia = 5;
constexpr int kQsigCallTypeNwcpu = 4;

using tMediaQueue = std::deque<VytComMsg_t*>;

// The own alias when it fits a header alias field with its NUL, else null
// (an installation error: nothing leaves the process). The session-count
// notification traces the refusal in its own words.
const char* ownAliasOrNull(bool acar, bool traced, uint32_t traceId)
{
    const std::string& alias = sipCmnControl.getOwnAliasName();
    if (alias.size() >= sizeof(sAliasName))
    {
        const int length = static_cast<int>(alias.size());
        if (acar)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "ACAR-ERROR: Length of myAlias  too long (%d)", length);
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                           "LVL1:ERROR: Internal error - length of myAlias  too long (%d)", length);
        return nullptr;
    }
    return alias.c_str();
}

// The messages that the call engine answers itself at once: a SETUP (its
// SETUPACK, or the release of a refused call) and a RELEASE (its
// RELEASEACK). Only these are timed for the response-time overload. Any
// other message may have no answer at all: after the ANSWER of a called
// side the engine's next message to that side is the release at the far
// end's BYE, a talk time later, which says nothing of the engine's load.
bool awaitsEngineAnswer(int32_t type)
{
    return type == UCE_MSGTYPE_SETUP || type == UCE_MSGTYPE_RELEASE;
}

VytComMsg_t* copyMsg(int32_t type, const void* buffer, int length)
{
    auto* copy = new VytComMsg_t{type, VYT_COM_MSG_VERSION, length, std::malloc(static_cast<std::size_t>(length))};
    std::memcpy(copy->data, buffer, static_cast<std::size_t>(length));
    return copy;
}
}  // namespace

bool cSipContext::sipSendUceMsg(int32_t type, void* buffer, int length, int overloadValue,
                                const sCommonContextId* dest, const char* primaryAlias)
{
    const bool traced = isCallTraced();
    if (buffer == nullptr || length < static_cast<int>(sizeof(cUceBaseMsg)))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:ERROR: message %d of %d bytes has no header", type,
                       length);
        return true;
    }
    printUceMsgSent(static_cast<eUceMessageType>(type), length);
    if (awaitsEngineAnswer(type))
        OpOvl_note_begin_event(type, reinterpret_cast<const char*>(m_sourceContext.contextName), overloadValue);

    auto* hdr = static_cast<cUceBaseMsg*>(buffer);
    hdr->m_messageId = type;
    int32_t platformType = kPlatformUceMsg;
    if (type == UCE_MSGTYPE_INFO_REQUEST)
    {
        cSipBaseCallpAppl* appl = getSipAppl();
        const bool nwcpu =
            m_applType == SIP_APPL_QSIG && appl != nullptr && appl->getQsigCallType() == kQsigCallTypeNwcpu;
        platformType = nwcpu ? kPlatformUceMsg : kPlatformUceOutsideCall;
    }
    if (m_uaType == UA_SERVER)
        hdr->m_callSide = 0;
    else if (type == UCE_MSGTYPE_SETUP)
        hdr->m_callSide = 0;
    else if (m_bits.m_3pccFlipSideActive)
        hdr->m_callSide = 0;
    else if (m_uaType == UA_CLIENT)
        hdr->m_callSide = 1;
    hdr->m_sourceContext = m_sourceContext;
    hdr->m_destContext = dest != nullptr ? *dest : m_destContext;

    const char* own = ownAliasOrNull(false, traced, m_traceId);
    if (own == nullptr)
    {
        if (type == UCE_MSGTYPE_ADDRCOMPL)
            m_bits.m_addrComplSent = 1;
        return true;
    }
    hdr->m_sourceAliasName.set(own);
    hdr->m_traceFlag = m_traceId != 0 ? 1 : 0;
    const int combined = setCombinedTrcId(static_cast<int>(m_traceId), isCallTraced() ? 1 : 0);
    hdr->m_traceId = combined;

    if (type == UCE_MSGTYPE_MEDIAINFO && static_cast<cUceMediaInfo*>(buffer)->m_action == eActionRequest)
    {
        if (m_resendUceMsg != 0)
            m_resendUceMsg = 0;
        else
        {
            freeVytComMsg(m_savedUceMsg);
            m_savedUceMsg = copyMsg(platformType, buffer, length);
        }
    }
    else if (type == UCE_MSGTYPE_ADDRCOMPL && length >= static_cast<int>(sizeof(cUceAddrCompl)) &&
             sipTraceOn(SIP_TRC_INFO, traced))
    {
        const auto* ac = static_cast<const cUceAddrCompl*>(buffer);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "DEBUG: outgoing UCE Addr Complete message has m_allowEvent=%d UCE_SIP_EVENT_TALK=%d "
                       "m_ext2=%llu BITWISE=%d",
                       ac->m_allowEvent, 1, static_cast<unsigned long long>(ac->m_existingMsgParametersExt2), 16);
    }

    char alias[SIP_CTX_ALIAS_SIZE] = {};
    if (primaryAlias != nullptr)
    {
        std::memcpy(alias, primaryAlias, ::strnlen(primaryAlias, sizeof alias - 1));
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Sending Release to primaryAlias=%s", alias);
    }
    else
        std::memcpy(alias, m_uceAlias, ::strnlen(m_uceAlias, sizeof alias - 1));

    VytComMsg_t msg{platformType, VYT_COM_MSG_VERSION, length, buffer};
    // The engine's queue is full while it catches up with a burst of calls.
    // A message of a call in progress waits for room, bounded, as a lost one
    // would leave the call on one side only (an answer or a release the
    // engine never hears of); the SETUP of a new call is not held, its call
    // is refused instead.
    const int rc =
        QuvVytComSendMessageWait(alias, &msg, 2, 0, type == UCE_MSGTYPE_SETUP ? 0 : kEngineQueueFullWaitMs);
    if (type == UCE_MSGTYPE_ADDRCOMPL)
        m_bits.m_addrComplSent = 1;
    if (rc != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:ERROR: UAGATE failed to send %d(%s) to '%s'; errorNo=%d",
                       type, getString(type), alias, ___VytErrno);
        return true;
    }
    // The line's context text is made only when the line is written.
    if (sipTraceOn(SIP_TRC_INFO, traced))
    {
        char destText[2 * sizeof m_destContext.contextName + 1];
        ctxToStr(hdr->m_destContext.contextName, destText, static_cast<int>(sizeof m_destContext.contextName));
        int32_t srcIndex = 0;
        std::memcpy(&srcIndex, m_sourceContext.contextName, sizeof srcIndex);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "LVL1:UAGATE sent %d(%s) to UCE(%s), SourceCtxIndex=%d, UceDestCtx=%s, call-id=%s, "
                       "CombinedTrcId=%d",
                       type, getString(type), alias, srcIndex, destText, m_callId, combined);
    }
    return false;
}

int cSipContext::sipReSendUceMsg(int32_t type)
{
    if (type != UCE_MSGTYPE_MEDIAINFO)
        return 1;
    if (m_savedUceMsg == nullptr || m_savedUceMsg->data == nullptr)
    {
        SIP_CALL_RESULT_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "mediaInfo==NULL OR savedMediaInfo==NULL");
        return 1;
    }
    m_resendUceMsg = 1;
    VytComMsg_t* saved = m_savedUceMsg;
    sipSendUceMsg(UCE_MSGTYPE_MEDIAINFO, saved->data, saved->length, 0, nullptr, nullptr);
    m_resendUceMsg = 0;
    freeVytComMsg(saved);
    m_savedUceMsg = nullptr;
    return 0;
}

// ---- queued media messages ------------------------------------------------------

bool cSipContext::setQMediaPtr(VytComMsg_t* msg, bool pastLimit)
{
    if (msg == nullptr)
        return false;
    auto* list = static_cast<tMediaQueue*>(m_qMediaList);
    if (list == nullptr)
    {
        list = new tMediaQueue;
        m_qMediaList = list;
    }
    if (list->size() >= kMaxQueuedMedia && !pastLimit)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId,
                       "There are already %d messages in the queue - Do not add a new message in the queue",
                       static_cast<int>(kMaxQueuedMedia));
        return false;
    }
    list->push_back(msg);
    return true;
}

const VytComMsg_t* cSipContext::frontQMediaPtr() const
{
    const auto* list = static_cast<const tMediaQueue*>(m_qMediaList);
    return list == nullptr || list->empty() ? nullptr : list->front();
}

int cSipContext::queuedMediaCount() const
{
    const auto* list = static_cast<const tMediaQueue*>(m_qMediaList);
    return list == nullptr ? 0 : static_cast<int>(list->size());
}

bool cSipContext::hasQueuedMediaOfType(int32_t type) const
{
    const auto* list = static_cast<const tMediaQueue*>(m_qMediaList);
    if (list == nullptr)
        return false;
    for (const VytComMsg_t* msg : *list)
        if (msg != nullptr && msg->data != nullptr && msg->length >= static_cast<int32_t>(sizeof(cUceBaseMsg)) &&
            static_cast<const cUceBaseMsg*>(msg->data)->m_messageId == type)
            return true;
    return false;
}

VytComMsg_t* cSipContext::takeQMediaPtr()
{
    auto* list = static_cast<tMediaQueue*>(m_qMediaList);
    if (list == nullptr || list->empty())
        return nullptr;
    VytComMsg_t* msg = list->front();
    list->pop_front();
    return msg;
}

void cSipContext::deleteQMediaPtrList()
{
    auto* list = static_cast<tMediaQueue*>(m_qMediaList);
    if (list == nullptr || list->empty())
        SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "The queue is empty -There is nothing to remove");
    if (list == nullptr)
        return;
    for (VytComMsg_t* msg : *list)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId,
                       "QUEUE-INFO: Ptr where queued msg was stored is being freed [%p]", msg->data);
        SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "QUEUE-INFO: Ptr to VytComMsg_t is being freed [%p]",
                       static_cast<void*>(msg));
        freeVytComMsg(msg);
    }
    delete list;
    m_qMediaList = nullptr;
}

void cSipContext::freeProcessLocal()
{
    deleteQMediaPtrList();
    freeOptInfo();
    freeSavedUpdateRequest();
    freeSavedEngineMessages();
    delete m_ctxInfoSetup;
    m_ctxInfoSetup = nullptr;
    removeRmContactList();
    deleteRmSavedDataAtEnd();
    deleteRmSavedUpdateData();
}

void cSipContext::freeOptInfo()
{
    if (tOptInfo* opt = getOptInfo(); opt != nullptr)
    {
        opt->freeOptInfoData(isCallTraced(), m_traceId);
        delete opt;
    }
    m_optInfoPtr = nullptr;
}

void cSipContext::freeSavedUpdateRequest()
{
    delete[] m_updateReqMsg.m_buf;
    m_updateReqMsg.m_buf = nullptr;
    m_updateReqMsg.m_len = 0;
}

void cSipContext::freeSavedEngineMessages()
{
    freeVytComMsg(m_savedUceMsg);
    m_savedUceMsg = nullptr;
    if (m_cisDisplay != nullptr)
    {
        // The display the engine gave with a suppressed INVITE (malloc'd).
        std::free(m_cisDisplay);
        m_cisDisplay = nullptr;
        SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "INFO: Free and set m_cisDisplay pointer to NULL.");
    }
    if (m_qUceFacMsg != nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "delete m_qUceFacMsg = [%p] and ->data = [%p]",
                       static_cast<void*>(m_qUceFacMsg), m_qUceFacMsg->data);
        freeVytComMsg(m_qUceFacMsg);
        m_qUceFacMsg = nullptr;
    }
}

void tOptInfo::freeOptInfoData(bool traced, uint32_t traceId)
{
    const auto released = [&](const char* what, const void* block) {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Freeing %s data block from heap [0x%p]", what, block);
    };
    if (m_optHdr != nullptr)
        released("optHdr", static_cast<const void*>(m_optHdr.get()));
    m_optHdr.reset();
    const auto text = [&](const char* what, std::string& block) {
        if (!block.empty())
            released(what, static_cast<const void*>(block.data()));
        std::string().swap(block);
    };
    text("mimeCorrelationId", m_mimeCorrelationId);
    text("transparencyPart", m_transparencyPart);
    if (!m_qsigMime.empty())
        released("qsigMine", static_cast<const void*>(m_qsigMime.data()));
    std::vector<uint8_t>().swap(m_qsigMime);
    // The identity the display builders last produced.
    text("pai_name", m_displayName);
    text("pai_num", m_user);
    text("pai_sipUri", m_alnumSipUri);
    text("pidfLOXmlBody", m_pidfLoBody);
    text("m_jsonBody", m_jsonBody);
}

void cSipContext::createOptInfo()
{
    if (m_optInfoPtr == nullptr)
        m_optInfoPtr = new tOptInfo;
}

// ---- senders without a call context -----------------------------------------------

int sipSendAcarNotifyMsg(int sessionCount, const char* alias, int32_t endpointId)
{
    const char* own = ownAliasOrNull(true, false, 0);
    if (own == nullptr || alias == nullptr)
        return 1;
    auto* body = static_cast<unsigned char*>(std::calloc(1, kAcarMsgLen));
    auto* hdr = reinterpret_cast<cUceBaseMsg*>(body);
    hdr->m_messageId = UCE_MSGTYPE_INFO_RESPONSE;
    hdr->m_sourceAliasName.set(own);
    const int32_t words[5] = {126, 25, sessionCount == 0 ? 1 : 0, 3, endpointId};
    std::memcpy(body + sizeof(cUceBaseMsg), words, sizeof words);
    VytComMsg_t msg{kPlatformUceOutsideCall, VYT_COM_MSG_VERSION, kAcarMsgLen, body};
    const bool sent = VytComSendMessage(alias, &msg, 2) == VytSuccess;
    std::free(body);
    if (!sent)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: UAGATE failed to send notification to'%s'; errorNo=%d", alias,
                  ___VytErrno);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "ACAR-INFO: UAGATE sent notification to ACAR (%s)", alias);
    return 0;
}

int sipSendCtigateMsg(void* buffer, int length)
{
    VytComMsg_t msg{kPlatformCtiNotify, VYT_COM_MSG_VERSION, length, buffer};
    if (VytComSendMessage("ctigate_G1", &msg, 2) != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: UAGATE failed to send notification to CTIGATE; errorNo=%d",
                  ___VytErrno);
        return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "UAGATE sent notification to CTIGATE");
    return 0;
}

void cSipContext::PrintSipCtxChange(const sMwciUpdateCtxData& data) const
{
    const bool traced = isCallTraced();
    char text[2 * sizeof m_destContext.contextName + 1];
    ctxToStr(m_destContext.contextName, text, static_cast<int>(sizeof m_destContext.contextName));
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "LVL1:ONDC: Uce Ctx ID in SIP Context = %s", text);
    ctxToStr(data.m_engineContext.contextName, text, static_cast<int>(sizeof data.m_engineContext.contextName));
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                   "LVL1:ONDC Context Update:New UCE Ctx Id in UCE_MWCI_UPDATE_CTX_REQ= %s.", text);
    char alias[sizeof data.m_alias.aliasName + 1] = {};
    std::memcpy(alias, data.m_alias.aliasName, sizeof data.m_alias.aliasName);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "LVL1:ONDC Context Update: new PrimaryAlias = %s ", alias);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                   "LVL1:ONDC Context Update: Current UaType in SIP Context is=%d.", m_uaType);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "LVL1:ONDC Context Update::  New Callside sent %d",
                   static_cast<int>(data.m_flipSide));
}
