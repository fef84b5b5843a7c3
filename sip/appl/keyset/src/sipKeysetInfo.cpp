// Keyset information: value names and the process thread's handling of the
// call engine's INFORMATION message.
#include "sipKeysetInfo.h"

#include "sipHotDeskingApp.h"

#include "UceInformation.h"
#include "VytCom.h"
#include "sipApplRecords.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipCpuGroup.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipThreadQueue.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipControl.h"
#include "sipXmlKeysetInfo.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
struct sName
{
    int32_t value;
    const char* text;
};

template <std::size_t N>
const char* nameOf(const sName (&table)[N], int32_t value, const char* other)
{
    for (const sName& n : table)
        if (n.value == value)
            return n.text;
    return other;
}

template <std::size_t N>
int32_t valueOf(const sName (&table)[N], const char* text)
{
    if (text == nullptr)
        return 0;
    for (const sName& n : table)
        if (strcasecmp(n.text, text) == 0)
            return n.value;
    return 0;
}

const sName kBodyStates[] = {{1, "unconfirmed"}, {2, "active"},         {3, "holding"},
                             {4, "bridged"},     {5, "line-forwarded"}, {6, "trying"}};
const sName kBodyEvents[] = {{1, "unknown"},     {2, "consultation"},        {3, "manual-hold"},
                             {4, "retrieve"},    {5, "manual-hold-timeout"}, {6, "answer"},
                             {7, "call-forwarded"}, {8, "release"},          {9, "reserve"}};
const sName kDiStates[] = {{1, "early"}, {2, "terminated"}, {3, "confirmed"}, {4, "trying"}};

const sName kUceStates[] = {{0, "unconfirmed"}, {1, "active"}, {2, "holding"}};
const sName kUceStateWords[] = {{0, "UNCONFIRMED"}, {1, "ACTIVE"}, {2, "HOLDING"}};
const sName kUceEvents[] = {{0, "unknown"},     {1, "consultation"},        {2, "manual-hold"},
                            {3, "retrieve"},    {4, "manual-hold-timeout"}, {5, "answer"},
                            {6, "call-forwarded"}, {7, "release"}};
const sName kUceEventWords[] = {{0, "UNKNOWN"},     {1, "CONSULTATION"},        {2, "MANUAL_HOLD"},
                                {3, "RETRIEVE"},    {4, "MANUAL_HOLD_TIMEOUT"}, {5, "ANSWER"},
                                {6, "CALL_FORWARDED"}, {7, "RELEASE"}};

// Byte positions of the INFORMATION read here.
constexpr std::size_t kFeatureAt = 116;
constexpr std::size_t kSubtypeAt = 124;
constexpr std::size_t kIdsPresentAt = 82;
constexpr std::size_t kLineNumberAt = 136;
constexpr int32_t kUceNotifyEvent = 200;

int32_t wordAt(const sip_msg_struct_t* rec, std::size_t at)
{
    int32_t v = 0;
    if (rec->pMsg != nullptr && rec->m_msgLength >= static_cast<int32_t>(at + 4))
        std::memcpy(&v, rec->pMsg + at, sizeof v);
    return v;
}

// A text of the record at a byte position, bounded by the record's end and
// by max characters.
std::string textAt(const sip_msg_struct_t* rec, std::size_t at, std::size_t max)
{
    if (rec->pMsg == nullptr || rec->m_msgLength <= static_cast<int32_t>(at))
        return {};
    const std::size_t room = static_cast<std::size_t>(rec->m_msgLength) - at;
    return std::string(rec->pMsg + at, strnlen(rec->pMsg + at, room < max ? room : max));
}

uint32_t transIdOf(const sip_msg_struct_t* rec)
{
    return rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u;
}

void keysetInformation(sip_msg_struct_t* rec)
{
    const int32_t subtype = wordAt(rec, kSubtypeAt);
    if (subtype == 7 || subtype == 4)
    {
        VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
        cSipContext* ctx = nullptr;
        if (contextUceGet(view, ctx) == nullptr || ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "Received a NULL context from UCE");
            return;
        }
        SIP_TRACE(SIP_TRC_INFO, "uceINformation received for keyset call.");
        handleKeysetUceInformation(ctx, reinterpret_cast<const cUceInformation*>(rec->pMsg));
        return;
    }
    if (subtype != UCE_KI_EVENT_RESERVE && subtype != UCE_KI_EVENT_UNRESERVE)
        return;
    const std::string dn = textAt(rec, kLineNumberAt, 16);
    int rc = 0;
    cSipLineApp* line = dn.empty() ? nullptr : cSipShmData::findLineAppByKey(dn.c_str(), rc);
    if (line == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: sipProcessThread: No sipLineApp for the DN=%s.", dn.c_str());
        return;
    }
    sSipEventData data;
    data.m_msg = rec;
    generateAndProcessEvent(line, kUceNotifyEvent, &data, nullptr);
}

// The hot-desking application of the report's hot-desking number takes it.
void hotDeskingInformation(sip_msg_struct_t* rec)
{
    sipHotDeskingUceInformation(rec);
}

void pickupGroupInformation(sip_msg_struct_t* rec)
{
    const bool present = rec->m_msgLength > static_cast<int32_t>(kIdsPresentAt) &&
                         (static_cast<unsigned char>(rec->pMsg[kIdsPresentAt]) & 0x04) != 0;
    if (!present)
    {
        SIP_TRACE(SIP_TRC_ERROR, "BGID/CPUID not present in the i/c uceInformation msg.");
        return;
    }
    // The pickup group of the business group and pickup group takes event 200.
    sipCpuGroupUceInformation(rec);
}
} // namespace

const char* kiBodyStateStr(int32_t state)
{
    return nameOf(kBodyStates, state, "INVALID");
}

const char* kiBodyEventStr(int32_t event)
{
    return nameOf(kBodyEvents, event, "INVALID");
}

const char* diStateStr(int32_t state)
{
    return nameOf(kDiStates, state, "INVALID");
}

const char* diDirectionStr(int32_t direction)
{
    return direction == 1 ? "recipient" : direction == 2 ? "initiator" : "INVALID";
}

const char* kiStateStr(int32_t state)
{
    return nameOf(kUceStates, state, "unknown");
}

const char* kiEventStr(int32_t event)
{
    return nameOf(kUceEvents, event, "unknown");
}

const char* kiTypeStr(int32_t type)
{
    return type == 1 ? "CONFERENCE" : "NORMAL";
}

int32_t kiState(const char* text)
{
    return valueOf(kUceStateWords, text);
}

int32_t kiEvent(const char* text)
{
    return valueOf(kUceEventWords, text);
}

int32_t kiType(const char* text)
{
    return text != nullptr && strcasecmp(text, "CONFERENCE") == 0 ? 1 : 0;
}

int handleKeysetUceInformation(cSipContext* ctx, const cUceInformation* info)
{
    if (info == nullptr || info->m_featureType != UCE_INFO_KEYSET)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleKeysetUceInformation: ERROR - Not a Keyset related message");
        return -1;
    }
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleKeysetUceInformation: ERROR - Missing context");
        return -1;
    }
    cSipKeysetLineCall* call = sipKeysetLineCallOf(ctx);
    if (call == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleKeysetUceInformation: ERROR - No KLC Object");
        return -1;
    }
    const sUceInfoKeyset& keyset = info->m_data.m_keyset;
    if (keyset.m_kiEvent == UCE_KI_EVENT_RELEASE)
    {
        call->processUceInformation(ctx, info);
        return 0;
    }
    cSipInfoData data;
    data.m_dialogStateText = "confirmed";
    data.m_kiStateText = kiStateStr(keyset.m_contactState);
    data.m_kiEventText = kiEventStr(keyset.m_kiEvent);
    data.m_kiTypeText = kiTypeStr(keyset.m_kiType);
    data.m_recallOnlyHoldingLine = hasParam(*info, UCE_MSGPARAM_EXT3_MANUAL_HOLD_RECALL_ONLY_HOLDING_LINE);
    if (data.m_recallOnlyHoldingLine)
        SIP_TRACE(SIP_TRC_INFO, "UCE_MSGPARAM_EXT3_MANUAL_HOLD_RECALL_ONLY_HOLDING_LINE set.");
    call->uceInformation(data);
    return 0;
}

bool sendInformationToUce(const cSipXmlKeysetInfo& body, int32_t& event)
{
    cUceInformation info;
    info.m_featureType = UCE_INFO_KEYSET;
    sUceInfoKeyset& keyset = info.m_data.m_keyset;
    // The body's values in the engine's numbering.
    keyset.m_contactState = body.m_data.m_kiState == 2 ? 1 : body.m_data.m_kiState == 3 ? 2 : 0;
    const int32_t kiEvent = body.m_data.m_kiEvent;
    keyset.m_kiEvent = kiEvent >= 2 && kiEvent <= 8 ? kiEvent - 1 : 0;
    keyset.m_kiType = body.m_data.m_kiType == 2 ? 1 : 0;
    // The device's report stands for a dialog still being tried.
    constexpr int32_t kDialogStateTrying = 4;
    keyset.m_dialogState = kDialogStateTrying;
    event = kiEvent;
    if (kiEvent == 9)
        return false;
    bool sent = false;
    if (body.m_dialog.m_callId[0] != '\0')
    {
        SIP_TRACE(SIP_TRC_INFO, "Call Id = %s", body.m_dialog.m_callId);
        int rc = 0;
        if (cSipContext* ctx = cSipShmData::findContextByCallId(body.m_dialog.m_callId, rc, true))
        {
            if (ctx->m_uceAlias[0] == '\0')
            {
                std::snprintf(ctx->m_uceAlias, sizeof ctx->m_uceAlias, "%.15s", sipControl.m_uceRoundRobin.c_str());
                SIP_TRACE(SIP_TRC_INFO, "Primary Alias = %s\n", ctx->m_uceAlias);
            }
            sent = !ctx->sipSendUceMsg(UCE_MSGTYPE_INFORMATION, &info, static_cast<int>(sizeof info), 0,
                                       nullptr, nullptr);
        }
    }
    SIP_TRACE(SIP_TRC_INFO, "feature[%d] ki_state[%d] ki_event[%d] ki_type[%d] dialog_state[%d]", info.m_featureType,
              keyset.m_contactState, keyset.m_kiEvent, keyset.m_kiType, keyset.m_dialogState);
    return sent;
}

void sipHandleUceInformationMsg(sip_msg_struct_t* rec, int queue)
{
    if (rec == nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "Received a UCE information message (cUceInformation)\n[%d] sipProcessThread TransId[0x%08x]",
              queue, transIdOf(rec));
    switch (wordAt(rec, kFeatureAt))
    {
    case UCE_INFO_HOT_DESKING: hotDeskingInformation(rec); break;
    case UCE_INFO_PICKUP_GROUP: pickupGroupInformation(rec); break;
    case UCE_INFO_KEYSET: keysetInformation(rec); break;
    default: SIP_TRACE(SIP_TRC_INFO, "uceInformation msg rcvd for non-CPU feature."); break;
    }
}

int sendLineAppResponse(cSipContext* ctx, int code, const std::string& method)
{
    cSipBaseCallpAppl* appl = ctx != nullptr ? ctx->getSipAppl() : nullptr;
    if (appl == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: No cSipLineApp saved in context. Failed to send %d %s response.", code,
                  getReasonPhrase(code));
        return 1;
    }
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_statusCode = code;
    resp.m_method = method;
    int32_t event = 0;
    if (code < 200)
        event = cSipEvent::eSend1XX;
    else if (code < 700)
        event = cSipEvent::eSend1XX + code / 100 - 1;
    generateAndProcessEvent(appl, event, &resp, nullptr);
    return 0;
}
