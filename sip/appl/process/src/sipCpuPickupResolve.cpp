// The SUBSCRIBE resolver's branch for the "dialog" package: directed or
// group call pickup, with the group pickup's subscriber authorisation.
#include "sipCpuDirected.h"

#include "CpuSubscriberAuth.h"
#include "OpLog.h"
#include "headerFields.h"
#include "sipCpuGroup.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipQMessage.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUri.h"

#include <cstdio>
#include <string>

namespace
{
bool cpuIsDirectedRequest(cSip* sip)
{
    cSipParserInfo* pi = sip->getParserInfo();
    if (pi == nullptr)
        return false;
    sip->parseXbrandelCallType();
    return pi->xBrandelCallType.present && pi->xBrandelCallType.parsed && pi->xBrandelCallType.object.dirPick != 0;
}

// The operator-log entry of a refused group pickup authorisation.
void cpuLogRefusal(int result, const std::string& accessCode, const std::string& dn, const std::string& host,
                   int port, const std::string& callId, bool vip, cSipDialogBase* dialog)
{
    unsigned int eventId = 2559408;
    const char* format = "Group call pick-up SUBSCRIBE message received for DN not in a call pick-up group. "
                         "access code=%s from DN=%s device=%s:%d, with Call-ID=%s.";
    switch (result)
    {
    case CPU::CPU_AUTH_BAD_ACCESS_CODE:
    case CPU::CPU_AUTH_NO_ACCESS_CODE:
        eventId = 2559405;
        format = "Group call pick-up SUBSCRIBE message received with invalid access code. access code=%s from DN=%s "
                 "device=%s:%d, with Call-ID=%s.";
        break;
    case CPU::CPU_AUTH_NOT_IN_BG:
        eventId = 2559406;
        format = "Group call pick-up SUBSCRIBE message received for DN not in a BG. access code=%s from DN=%s "
                 "device=%s:%d, with Call-ID=%s.";
        break;
    case CPU::CPU_AUTH_NOT_CONFIGURED:
        eventId = 2559407;
        format = "Group call pick-up SUBSCRIBE message received with DN that is not configured. access code=%s from "
                 "DN=%s device=%s:%d, with Call-ID=%s.";
        break;
    default: break;
    }
    char text[800];
    std::snprintf(text, sizeof text, format, accessCode.c_str(), dn.c_str(), host.c_str(), port, callId.c_str());
    SIP_TRACE(SIP_TRC_ERROR, "%s", text);
    OpLogReport("uagate", __LINE__, 34, 1, eventId, "%s", text);
    if (vip)
        OpLogReport("uagate", __LINE__, 39, 1, eventId, "%s", text);
    if (dialog != nullptr)
        if (cSipTransactionBase* tx = dialog->findTransactionByMethod("SUBSCRIBE"))
            tx->m_opLogged = true;
}
} // namespace

cSipEventHandler* sipCpuSubscribeHandler(cSip* sip, const sip_msg_struct_t* rec, cSipDialogBase* dialog, bool vip,
                                         std::string& code, std::string& warning, eSipObjectType& type)
{
    (void)rec;
    if (cpuIsDirectedRequest(sip))
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: The request is for a CPU Directed BGID");
        cSipCpuDirected* directed = getNewCpuDirected();
        if (directed == nullptr)
        {
            code = "503";
            warning = "Unable to create the Directed CpuGroup application.";
            return nullptr;
        }
        SIP_TRACE(SIP_TRC_INFO, "INFO: Returning a cSipCpuDirected object(0x%08x)",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(directed)));
        type = SIP_OBJ_CPU_DIRECTED;
        return directed;
    }
    std::string fromUser = sipFromUriUser(sip);
    sipTrimBlanks(fromUser);
    std::string accessCode = sipRequestUriUser(sip);
    checkForPercentSignInUrlUser(accessCode);
    int32_t bgId = 0;
    int32_t cpuId = 0;
    const int result =
        CPU::CpuSubscriberAuthorization::authorizeSubscriber(fromUser.c_str(), accessCode.c_str(), bgId, cpuId);
    if (result != CPU::CPU_AUTH_OK)
    {
        const sipdlg::sUriParts device = sipdlg::uriParts(sipdlg::topContact(*sip));
        cpuLogRefusal(result, accessCode, fromUser, device.host, device.port, sip->getCallId(), vip, dialog);
        char text[600];
        std::snprintf(text, sizeof text,
                      "Invalid SUBSCRIBE message received with invalid Group pickup URI access code=%s from DN=%s "
                      "device=%s:%d.",
                      accessCode.c_str(), fromUser.c_str(), device.host.c_str(), device.port);
        code = "403";
        warning = text;
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "INFO: The request is for a CPU group BGID[%d] CPUID[%d]", bgId, cpuId);
    cSipEventHandler* group = sipCpuGroupFor(bgId, cpuId);
    if (group == nullptr)
    {
        code = "503";
        warning = "Unable to create the CpuGroup application";
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "INFO: Returning a cSipCpuGroup object(0x%08x)",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(group)));
    type = SIP_OBJ_CPU_GROUP;
    return group;
}
