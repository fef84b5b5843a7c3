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

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Sends a response with any status below 700 on a dialog of the line. Both sendNXX forms settle
// the Via branch and meet in sendOnDialog, which fills the send record and raises the event for
// the code's class. The remaining methods clear and look up the dialog that a Replaces refers to,
// kept as an index.
constexpr const char* kSendSrc = "sipLineAppSend.cpp";

// Send event of a response code: by class, none from 700 on.
int32_t sendEventOf(int code)
{
    // Relies on the send events being numbered in class order: 180 gives eSend1XX, 200 adds 1 and
    // 486 adds 3. Zero means that nothing is to be sent.
    if (code >= 700)
        return 0;
    if (code < 200)
        return cSipEvent::eSend1XX;
    return cSipEvent::eSend1XX + code / 100 - 1;
}

int sendOnDialog(const cSipLineApp& line, const char* code, const std::string& branch, const char* method,
                 const std::string& headers, const std::string& body, cSipDialogBase* dialog)
{
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] DEBUG: traceId %d", kSendSrc, kSendSrc, __LINE__,
              static_cast<int>(line.m_callTraceId));
    // No dialog means no message, yet the result is 0 just as after a send, so callers cannot tell
    // the two apart.
    if (dialog == nullptr)
        return 0;
    cMidDialogSendMsgData data;
    data.m_branch = branch;
    data.m_methodOrCode = code != nullptr ? code : "";
    data.m_cseqMethod = method != nullptr ? method : "";
    data.m_headers = headers;
    // The size is passed along, so the length does not depend on a null byte.
    data.setBody(body.c_str(), body.size());
    data.m_transport = dialog->m_transportType;
    data.m_traceId = static_cast<int32_t>(line.m_callTraceId);
    data.m_detailedTrace = line.m_detailedTrace;
    const int status = std::atoi(data.m_methodOrCode.c_str());
    SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] (%s) sending %d %s", kSendSrc, kSendSrc, __LINE__,
              const_cast<cSipLineApp&>(line).getKey(), status, getReasonPhrase(status));
    const int32_t event = sendEventOf(status);
    if (event != 0)
        generateAndProcessEvent(dialog, event, &data, nullptr);
    return 0;
}
} // namespace

// For callers that already know the branch; null becomes an empty one.
int cSipLineApp::sendNXX(const char* code, const char* branch, const char* method, const std::string& headers,
                         const std::string& body, cSipDialogBase* dialog)
{
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] About to set branch", kSendSrc, kSendSrc, __LINE__);
    return sendOnDialog(*this, code, branch != nullptr ? branch : "", method, headers, body, dialog);
}

int cSipLineApp::sendNXX(const char* code, cSip* request, const char* method, const std::string& headers,
                         const std::string& body, cSipDialogBase* dialog)
{
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] About to set branch", kSendSrc, kSendSrc, __LINE__);
    // Taken from the request's topmost Via, so the response carries the branch of the transaction
    // it answers. It stays empty without a request or Via.
    std::string branch;
    if (request != nullptr)
    {
        const sipdlg::sVia via = sipdlg::topVia(*request);
        if (via.present)
            branch = via.branch;
    }
    return sendOnDialog(*this, code, branch, method, headers, body, dialog);
}

void cSipLineApp::clearReplacesData()
{
    std::memset(m_replacesCallId, 0, sizeof m_replacesCallId);
    // Index 0 is a usable dialog, so -1 stands for none; replacesDialog tests for below zero.
    m_replacesDialog = -1;
}

cSipDialogBase* cSipLineApp::replacesDialog() const
{
    if (m_replacesDialog < 0)
        return nullptr;
    int rc = 0;
    return cSipShmData::findDialogByIndex(m_replacesDialog, rc);
}
