// Responses a line appearance sends on a dialog of one of its calls or
// subscriptions: the send record is filled and handed to the dialog, which
// builds and sends the message.
#include "sipLineApp.h"

#include "sipCmnTxUtils.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipProxyData.h"
#include "sipUtils.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Send event of a response code: by class, none from 700 on.
int32_t sendEventOf(int code)
{
    // The send events of the classes must follow one another in the enum, as the class is added to
    // the first. Example: 180 gives eSend1XX, 200 gives eSend1XX + 1 and 486 gives eSend1XX + 3.
    // The result 0 means that nothing is sent.
    if (code >= 700)
        return 0;
    if (code < 200)
        return cSipEvent::eSend1XX;
    return cSipEvent::eSend1XX + code / 100 - 1;
}

// The line's trace id leads every answer's trace (under the line's call
// trace), before the branch is chosen.
void traceSendStart(const cSipLineApp& line)
{
    SIP_CALL_TRACE(SIP_TRC_DETAIL, line.m_detailedTrace, line.m_callTraceId, "DEBUG: traceId %d",
                   static_cast<int>(line.m_callTraceId));
    SIP_TRACE(SIP_TRC_DETAIL, "About to set branch");
}

// Shared end of both sendNXX forms. It returns 0 on each path, also without a dialog or with a
// code of 700 and above, so callers cannot tell from the result whether a response went out.
int sendOnDialog(const cSipLineApp& line, const char* code, const std::string& branch, const char* method,
                 const std::string& headers, const std::string& body, cSipDialogBase* dialog)
{
    if (dialog == nullptr)
        return 0;
    cMidDialogSendMsgData data;
    data.m_branch = branch;
    // Null texts are turned into empty ones here, because a std::string must not be assigned from
    // a null pointer.
    data.m_methodOrCode = code != nullptr ? code : "";
    data.m_cseqMethod = method != nullptr ? method : "";
    data.m_headers = headers;
    data.setBody(body.c_str(), body.size());
    data.m_transport = dialog->m_transportType;
    data.m_traceId = static_cast<int32_t>(line.m_callTraceId);
    data.m_detailedTrace = line.m_detailedTrace;
    // The event is chosen from the number at the start of the code text. Text without a number
    // gives 0, which sendEventOf treats like a code below 200.
    const int status = std::atoi(data.m_methodOrCode.c_str());
    SIP_TRACE(SIP_TRC_ERROR, "(%s) sending %d %s", const_cast<cSipLineApp&>(line).getKey(), status,
              getReasonPhrase(status));
    const int32_t event = sendEventOf(status);
    if (event != 0)
        generateAndProcessEvent(dialog, event, &data, nullptr);
    return 0;
}
} // namespace

// For callers that already know the branch; a null branch is passed on as an empty one.
int cSipLineApp::sendNXX(const char* code, const char* branch, const char* method, const std::string& headers,
                         const std::string& body, cSipDialogBase* dialog)
{
    traceSendStart(*this);
    return sendOnDialog(*this, code, branch != nullptr ? branch : "", method, headers, body, dialog);
}

// Takes the branch from the request's top Via, because in SIP a response belongs to the
// transaction which that branch names. With no request or no Via the branch stays empty.
int cSipLineApp::sendNXX(const char* code, cSip* request, const char* method, const std::string& headers,
                         const std::string& body, cSipDialogBase* dialog)
{
    traceSendStart(*this);
    std::string branch;
    if (request != nullptr)
    {
        const sipdlg::sTopVia via = sipdlg::topVia(*request);
        if (via.present)
            branch = via.branch;
    }
    return sendOnDialog(*this, code, branch, method, headers, body, dialog);
}

void cSipLineApp::clearReplacesData()
{
    std::memset(m_replacesCallId, 0, sizeof m_replacesCallId);
    // The mark for "no dialog" is -1, since 0 is accepted as an index by replacesDialog and would
    // name a dialog.
    m_replacesDialog = -1;
}

// The line keeps an index, not a pointer, and looks the dialog up anew on each call. The result
// has to be checked for null.
cSipDialogBase* cSipLineApp::replacesDialog() const
{
    if (m_replacesDialog < 0)
        return nullptr;
    int rc = 0;
    return cSipShmData::findDialogByIndex(m_replacesDialog, rc);
}

// ---- header lines of the line's messages ----------------------------------------------

void cSipLineApp::buildHeaders(const std::string& method, const std::string& code, std::string& headers,
                               const std::string& body, const std::string& event, const std::string& eventId,
                               const std::string& state, int expires, const std::string& accept)
{
    // An empty code marks a request, any other code a response, and lines are appended to what the
    // caller has in headers. Example: a NOTIFY request with state "active" and expires 600 gets
    // Event, "Subscription-state: active;expires=600" and, if given, Accept; a 200 to SUBSCRIBE
    // gets just Expires from these tests.
    const bool request = code.empty();
    const bool subscribe = method == "SUBSCRIBE";
    const bool notify = method == "NOTIFY";
    if (subscribe && (code == "200" || request))
        headers += "Expires: " + std::to_string(expires) + "\r\n";
    if ((subscribe || notify) && request)
        headers += "Event: " + event + (eventId.empty() ? std::string() : ";id=" + eventId) + "\r\n";
    // An expires of 0 or less is left out of the state, as suits a subscription that has ended.
    if (notify && request)
        headers += "Subscription-state: " + state + (expires > 0 ? ";expires=" + std::to_string(expires) : "") + "\r\n";
    // A 415 answer carries Accept as well, since that is how SIP tells the sender which body types
    // would be taken.
    if ((subscribe || notify) && (request || code == "415") && !accept.empty())
        headers += "Accept: " + accept + "\r\n";
    if (!body.empty())
    {
        // The first five letters decide, in either case. A NOTIFY for a REFER reports progress as
        // a SIP fragment; any other event, an empty one included, is labelled as keyset
        // information.
        if (strncasecmp(event.c_str(), "refer", 5) == 0)
            constructContentTypeHeader(headers, "message", "sipfrag", "version=2.0", "");
        else
            constructContentTypeHeader(headers, "application", "keyset-info+xml", "", "");
        constructContentLengthHeader(headers, static_cast<int>(body.size()));
        SIP_TRACE(SIP_TRC_DETAIL, "cSipLineApp::buildHeaders: body length = %d\n", static_cast<int>(body.size()));
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "msg has no body; contentlength=0");
}

void cSipLineApp::buildKeysetInfoHeaders(std::string& headers, const std::string& body, const std::string& eventId,
                                         const std::string& state, int expires)
{
    // Unlike buildHeaders, this form puts an expires value in the state each time: 0 or less
    // becomes 3600, and 600 stays 600. Headers passed in are kept in front of the new ones.
    const std::string expiresText = expires <= 0 ? std::string("3600") : std::to_string(expires);
    const std::string event = "Event: keyset-info" + (eventId.empty() ? std::string() : ";id=" + eventId) + "\r\n";
    headers = headers.empty() ? event : headers + event;
    headers += "Subscription-state: " + state + ";expires=" + expiresText + "\r\n";
    headers += "Accept: application/keyset-info+xml\r\n";
    if (!body.empty())
    {
        constructContentTypeHeader(headers, "application", "keyset-info+xml", "", "");
        constructContentLengthHeader(headers, static_cast<int>(body.size()));
    }
    // The dialog takes this hop count in place of its own.
    constructMaxForwardsHeader(headers, 70);
}

// Gives the dialog the address and connection of a subscriber's contact as its route data. Without
// a dialog nothing is created.
void cSipLineApp::saveProxyData(cSipDialogBase* dialog, const cSipContactList& contact)
{
    if (dialog == nullptr)
        return;
    const cSipContact& c = contact.m_contact;
    SIP_TRACE(SIP_TRC_DETAIL, "pContact data: subHost=%s, subPort= %d, subConnHdl= 0x%x-%d", c.m_host, c.m_port,
              static_cast<unsigned>(c.m_connId), static_cast<int>(c.m_connPath));
    // A new record is made for each call and handed to the dialog by setProxyData; this method
    // neither keeps nor deletes it.
    auto* data = new cSipProxyData;
    data->m_host = c.m_host;
    data->m_port = c.m_port;
    // The endpoint id is the one value taken from the dialog itself, all others come from the
    // contact.
    data->m_epId = dialog->getEpIdFromCallAppl();
    data->m_connHdl.m_connId = c.m_connId;
    data->m_connHdl.m_connPath = c.m_connPath;
    data->m_connHdl.m_server2server = c.m_server2server;
    data->m_server2server = c.m_server2server != 0;
    data->m_transportType = xlaTransport2ttudTransport(c.m_contactAttr);
    data->m_contactAttr = c.m_contactAttr;
    dialog->setProxyData(data);
    SIP_TRACE(SIP_TRC_DETAIL, "Dialog reRouteData updated with: subHost= %s, subPort= %d,subConnHdl= 0x%x-%d", c.m_host,
              c.m_port, static_cast<unsigned>(c.m_connId), static_cast<int>(c.m_connPath));
}
