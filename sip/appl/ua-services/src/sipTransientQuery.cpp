// The transient status query of an endpoint: a snapshot of the endpoint's
// session-accounting record and of the calls it names.
#include "sipTransientQuery.h"

#include "QuvVytCom.h"
#include "XlaEpInfo.h"
#include "aliasList.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipEpInfo.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipSyncTrace.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <string>

namespace
{
// Answers a query for one endpoint's call status. The handler checks the raw record and reads the
// endpoint id from it, the builder resolves that id first to a public number and then to the
// endpoint's record, and the entries are filled from that record's session table. An unknown
// endpoint is reported as text inside a normal answer and an endpoint without a record as idle,
// whereas a malformed query gets no answer and a return value of 1.
constexpr int32_t kStatusQuery = 1;
// The call state is read as three bands: below 0x1800 setup, 0x1800 to 0x23FF established, 0x2400
// and above releasing.
constexpr int32_t kEstablishedFrom = 0x1800;
constexpr int32_t kReleasingFrom = 0x2400;
constexpr int kDnMax = 14;

// The target needs 15 bytes. strncpy writes no terminator when the source has 14 characters or
// more, so the last byte is set by hand and a longer number is cut.
void pdmCopyDn(char* to, const char* from)
{
    std::strncpy(to, from, kDnMax);
    to[kDnMax] = '\0';
}

int32_t pdmStatusOf(int32_t callState, bool originating)
{
    if (callState >= kReleasingFrom)
        return PDM_STATUS_RELEASING;
    if (callState >= kEstablishedFrom)
        return originating ? PDM_STATUS_ACTIVE_ORIGINATING : PDM_STATUS_ACTIVE_TERMINATING;
    return originating ? PDM_STATUS_SETUP_ORIGINATING : PDM_STATUS_SETUP_TERMINATING;
}

// The entries of the endpoint's record: the service mark, then one entry
// per session whose call still has its application.
void pdmFillEntries(const cUagateEndPointInfo& ep, sPdmStatusResponseMsg& out)
{
    int next = 0;
    if (ep.m_busyLineFlag)
    {
        SIP_TRACE(SIP_TRC_INFO, "handleTransientQueryStatusRequest: EXO or SILM is active on endpoint");
        out.m_entries[next].m_entry = static_cast<uint8_t>(next + 1);
        out.m_entries[next].m_status = PDM_STATUS_EXO_SILM;
        ++next;
    }
    for (const sSipSessionRow& row : ep.m_sessionTable.session)
    {
        // A busy-line mark has already used one entry, which leaves one fewer for sessions; rows
        // beyond the capacity are left out.
        if (next >= sPdmStatusResponseMsg::ENTRIES)
            break;
        if (row.type != SIP_EP_SESSION_VOICE_LOW && row.type != SIP_EP_SESSION_VOICE_HIGH)
            continue;
        int rc = 0;
        cSipContext* ctx =
            cSipShmData::findContextByIndexAndRange(row.ctxIndex, row.type == SIP_EP_SESSION_VOICE_LOW, rc);
        if (ctx == nullptr || rc != 0)
        {
            // A session row outliving its context is the records' matter:
            // it goes to the partner-copy trace.
            SIP_SYNC_TRACE(SIP_TRC_ERROR, "Could not find context for index = %d", row.ctxIndex);
            continue;
        }
        cSipBaseCallpAppl* appl = ctx->getSipAppl();
        if (appl == nullptr)
            continue;
        sPdmStatusEntry& e = out.m_entries[next];
        // The entry is taken before the dialog is looked up, so a call without one still shows,
        // with its number but with empty DNs and the zero status left by the builder's memset.
        e.m_entry = static_cast<uint8_t>(next + 1);
        ++next;
        cSipDialogBase* dialog = appl->getDialog();
        if (dialog == nullptr)
            continue;
        const std::string local = sipdlg::uriParts(dialog->getLocalUri()).user;
        const std::string remote = sipdlg::uriParts(dialog->getRemoteUri()).user;
        // As UA_SERVER this node received the call from the endpoint, so the endpoint is the
        // remote party: its number becomes the calling DN and the local URI's user the called DN.
        const bool originating = ctx->getUaType() == UA_SERVER;
        pdmCopyDn(e.m_calledDn, (originating ? local : remote).c_str());
        pdmCopyDn(e.m_callingDn, (originating ? remote : local).c_str());
        e.m_status = pdmStatusOf(ctx->getCallState(), originating);
        SIP_TRACE(SIP_TRC_INFO,
                  "handleTransientQueryStatusRequest: Status %d called party DN %s calling party DN %s Host %s:%d",
                  e.m_status, e.m_calledDn, e.m_callingDn, e.m_host, e.m_port);
    }
}
} // namespace

void sipBuildTransientStatus(int32_t epId, sPdmStatusResponseMsg& out)
{
    // Clearing first means that entries which are not filled go out as zeros apart from their
    // port.
    std::memset(&out, 0, sizeof out);
    out.m_kind = 2;
    for (sPdmStatusEntry& e : out.m_entries)
        e.m_port = 5060;
    static const char kUnknown[] = "Endpoint Id not found";
    if (epId == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleTransientQueryStatusRequest: Endpoint ID %d is invalid. ", epId);
        std::memcpy(out.m_text, kUnknown, sizeof kUnknown);
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "handleTransientQueryStatusRequest: Retriveing Data for endpoint %d", epId);
    aliasList list;
    list.m_epId = epId;
    XLA::XlaEpInfoReplyMsg reply;
    if (getEpstateFromXLA(&list, reply, nullptr, false) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "handleTransientQueryStatusRequest: End point profile for:%d is not presnet in XLA shared memory.",
                  epId);
        std::memcpy(out.m_text, kUnknown, sizeof kUnknown);
        return;
    }
    int rc = 0;
    cUagateEndPointInfo* ep = cSipShmData::findEndPoint(reply.m_publicNumber, rc);
    if (rc != 0 && ep == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "handleTransientQueryStatusRequest: failed to find endPoint = %s ",
                  reply.m_publicNumber);
    // A failed lookup here is no error to the asker: an endpoint known to XLA but without a record
    // is reported as one idle entry.
    if (ep == nullptr || rc != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "handleTransientQueryStatusRequest: Endpoint is idle.");
        out.m_entries[0].m_entry = 1;
        out.m_entries[0].m_status = PDM_STATUS_IDLE;
        return;
    }
    pdmFillEntries(*ep, out);
}

int handleTransientQueryStatusRequest(sip_msg_struct_t* rec)
{
    // Eight bytes hold the two 32-bit fields read below.
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 8)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleTransientQueryStatusRequest: Wrong PDM message type");
        return 1;
    }
    int32_t kind = 0;
    int32_t epId = 0;
    std::memcpy(&kind, rec->pMsg, sizeof kind);
    std::memcpy(&epId, rec->pMsg + 4, sizeof epId);
    if (kind != kStatusQuery)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleTransientQueryStatusRequest: Wrong PDM message type");
        return 1;
    }
    std::string asker;
    // The asker's name starts at byte 16 and is used just for the failure trace; strnlen keeps the
    // read inside the record when no terminator is there.
    if (rec->m_msgLength > 16)
        asker.assign(rec->pMsg + 16, strnlen(rec->pMsg + 16, static_cast<std::size_t>(rec->m_msgLength - 16)));
    sPdmStatusResponseMsg answer;
    sipBuildTransientStatus(epId, answer);
    VytComMsg_t msg{SRS_PDM_STATUS_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof answer), &answer};
    if (QuvVytComReply(&rec->m_platformMsgInfo, &msg) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleTransientQueryStatusRequest: Failed to send PdmStatusResponseMsg to PDM %s.",
                  asker.c_str());
        return 1;
    }
    return 0;
}
