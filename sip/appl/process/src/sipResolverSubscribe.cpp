// The SUBSCRIBE resolver: checks the subscriber of an out-of-dialog
// SUBSCRIBE, chooses the application by its event package, and answers
// through the subscription's dialog what cannot be served.
#include "sipUri.h"
#include "sipResolver.h"

#include "OpLog.h"
#include "headerFields.h"
#include "XlaContactAddr.h"
#include "sipCCScanAppl.h"
#include "sipToggleApp.h"
#include "sipCmnControl.h"
#include "sipCmnUtils.h"
#include "sipContextInfo.h"
#include "sipCpuDirected.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipE911MgrAppl.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipHotDeskingApp.h"
#include "sipLConfApp.h"
#include "sipLineApp.h"
#include "sipQMessage.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipWarningHeader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
constexpr const char kDialChars[] = "#()*+-";

bool subIsDial(char c)
{
    // The cast to unsigned char is needed because isdigit is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    return std::isdigit(static_cast<unsigned char>(c)) || std::strchr(kDialChars, c) != nullptr;
}

// A From user that may subscribe: dial characters only, or one that is not
// made of hexadecimal digits and dial characters alone and holds at least
// one character of a user name.
bool subUserAllowed(const std::string& user)
{
    // The first two flags start true and are cleared by the first character that breaks them; the
    // third works the other way round. For an empty user the loop does not run, allDial stays true
    // and the user is accepted.
    bool allDial = true;
    bool hexOrDial = true;
    bool nameChar = false;
    for (char c : user)
    {
        const auto u = static_cast<unsigned char>(c);
        if (!subIsDial(c))
            allDial = false;
        if (!subIsDial(c) && !std::isxdigit(u))
            hexOrDial = false;
        // The range from '#' to '/' covers the punctuation # $ % & ' ( ) * + , - . and the slash,
        // so these need no place in the string beside it.
        if (std::isalnum(u) || std::strchr("!=;?^_`{|}~", c) != nullptr || (c >= '#' && c <= '/'))
            nameChar = true;
    }
    // The order of these tests matters. "5551234" is all dial characters and passes here, although
    // it would also count as hexadecimal. "abc123" fails here and is refused by the next test.
    // "alice" has letters outside a to f, so it gets past both and is accepted for its name
    // characters.
    if (allDial)
        return true;
    if (hexOrDial)
        return false;
    return nameChar;
}

// The request's parts the resolver reads.
struct sSubscribeRequest
{
    std::string fromUser;
    std::string fromHost;
    std::string ruriUser;
    std::string toUser;
    std::string deviceHost;
    int devicePort = 0;
    std::string callId;
    bool hasEvent = false;
    std::string package;
};

// Gathers what the checks need into one value before any decision is taken. The From and To users
// are trimmed because they later serve as keys for lines, hot desking, toggles and conferences.
sSubscribeRequest subRead(cSip* sip)
{
    sSubscribeRequest r;
    r.fromUser = sipFromUriUser(sip);
    sipTrimBlanks(r.fromUser);
    r.fromHost = sipFromUriHost(sip);
    // The Request-URI user is a dialled code: an escaped "#" is read as "#".
    r.ruriUser = sipRequestUriUser(sip);
    checkForPercentSignInUrlUser(r.ruriUser);
    r.toUser = sipToUriUser(sip);
    sipTrimBlanks(r.toUser);
    // Host and port of the topmost Contact identify the device; they are used only in the refusal
    // texts.
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*sip));
    r.deviceHost = contact.host;
    r.devicePort = contact.port;
    r.callId = sip->getCallId();
    // The Event header is parsed on demand, and only when the parser information exists. If any of
    // the three conditions fails, hasEvent stays false and the caller answers 489.
    if (sip->getParserInfo() != nullptr && sip->parseEvent() == 0 && sip->getParserInfo()->event.present)
    {
        r.hasEvent = true;
        r.package = sip->getParserInfo()->event.package;
    }
    return r;
}

// The refusal that concerns provisioning goes to the operator log (and
// once more under the VIP facility for a VIP subscriber); the transaction
// layer then writes no entry of its own for the error response.
void subLogRefusal(unsigned int eventId, const std::string& text, bool vip, cSipDialogBase* dialog)
{
    // The text contains values taken from the request, so it is passed as an argument to "%s" and
    // never as the format itself.
    SIP_TRACE(SIP_TRC_ERROR, "%s", text.c_str());
    OpLogReport("uagate", __LINE__, 34, 1, eventId, "%s", text.c_str());
    if (vip)
        OpLogReport("uagate", __LINE__, 39, 1, eventId, "%s", text.c_str());
    if (dialog != nullptr)
        if (cSipTransactionBase* tx = dialog->findTransactionByMethod("SUBSCRIBE"))
            tx->m_opLogged = true;
}

// Answers the SUBSCRIBE through its dialog with the code and Warning text.
void subAnswer(cSipDialogBase* dialog, cSip* sip, const sip_msg_struct_t* rec, const std::string& code,
               const std::string& warning)
{
    // Without a dialog there is nothing to answer through, so no response leaves from here.
    if (dialog == nullptr)
        return;
    std::string line;
    if (!warning.empty())
    {
        // Warning code 399 is SIP's code for miscellaneous warnings with free text. The IP version
        // handed to the header builder is taken from the host of the From URI. With no warning
        // text, the line stays empty and only the status code carries the reason.
        const sipdlg::sUriParts from = sipdlg::uriParts(sipdlg::from(*sip).uri);
        constructWarningHeader(line, 399, warning.c_str(), sipIpVersionOfHost(from.host), true);
    }
    sipAnswerInDialog(dialog, sip, code.c_str(), "SUBSCRIBE", line, static_cast<int32_t>(rec->m_traceCallId),
                      (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0);
}
} // namespace

// Runs through the checks in order: SIP object, From user, Event header, then the event package. A
// branch that finds an application returns it at once; a branch that fails leaves its code and
// warning behind, and the single answer at the end sends them.
cSipEventHandler* cSipResolver::getSubscribeHandler(cSipEvent& event, eSipObjectType& type)
{
    type = SIP_OBJ_NONE;
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL sipObj");
        return nullptr;
    }
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    // The dialog comes from the handler on top of the event and may be null, so it is checked
    // before each use in this function and in the two helpers that log and answer.
    cSipDialogBase* dialog = sipDialogOf(event.topHandler());
    const sSubscribeRequest r = subRead(sip);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "LVL1:Request URI: user = %s, From: user = %s, host = %s",
                   r.ruriUser.c_str(), r.fromUser.c_str(), r.fromHost.c_str());
    const bool vip = sipGetVipStatusFromXla(r.fromUser.c_str());
    // Set before any check can refuse the request, so the dialog carries the VIP status for a
    // refusal as well.
    if (dialog != nullptr)
        dialog->setFlag(DLG_VIP_CALL, vip);

    // 403 is the default and stands for refusals of the subscriber or the request, such as an
    // unsuitable user or a DN that is no keyset. Other branches replace it: 489 for a missing or
    // unknown event, 503 when an application could not be obtained.
    std::string code = "403";
    std::string warning;
    if (!subUserAllowed(r.fromUser))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Subscribe from Alphnumeric URI UserId is not allowed.");
        warning = "Alphnumeric URI [" + r.fromUser + "] UserId is not allowed.";
    }
    else if (!r.hasEvent)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Missing mandatory event header");
        code = "489";
        warning = "Missing Event header.";
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Event Type is %s", r.package.c_str());
        const std::string& p = r.package;
        // This narrower test has to precede the plain keyset-toggle branch, which would otherwise
        // take hot desking requests too. The package must match exactly, while the Request-URI
        // user is compared without regard to case.
        if (p == "keyset-toggle" && strcasecmp(r.ruriUser.c_str(), "HDlogonToggle") == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Received HotDesking subscription request for DN=%s",
                           r.fromUser.c_str());
            if (cSipEventHandler* app = sipHotDeskingForSubscribe(r.fromUser, type))
                return app;
            code = "503";
            warning = "Failed to allocate a new HotDesking Application Resource.";
        }
        else if (p == "keyset-toggle")
        {
            if (cSipEventHandler* toggle = sipToggleAppForSubscribe(r.fromUser, traced, traceId))
            {
                type = SIP_OBJ_TOGGLE_APP;
                return toggle;
            }
            code = "503";
            warning = "Unable to create Toggle Application.";
        }
        else if (p == "conference")
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Received LConf subscription request for DN=%s",
                           r.fromUser.c_str());
            // The conference is looked up by the To user, while hot desking, toggle and line
            // requests go by the From user.
            if (cSipEventHandler* app = sipLConfForSubscribe(r.toUser, dialog, type))
                return app;
            code = "503";
            warning = "Unable to create Large Conference Application.";
        }
        else if (p == "dialog")
        {
            // The pickup resolver receives code and warning, so it can choose its own refusal. If
            // it returns no handler, whatever they hold at that point is sent below.
            if (cSipEventHandler* pickup = sipCpuSubscribeHandler(sip, rec, dialog, vip, code, warning, type))
                return pickup;
        }
        else if (p == "CCBS" || p == "CCNR")
        {
            if (cSipEventHandler* scan = sipNewCCScanForSubscribe(traced, traceId))
            {
                type = SIP_OBJ_CC_SCAN;
                return scan;
            }
            code = "503";
            warning = "Unable to create the CCScan application.";
        }
        else if (p == "reg")
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: The request is destined for the E911 Manager application");
            if (cSipEventHandler* mgr = sipResolveRegSubscribe(dialog, traced, traceId))
            {
                type = SIP_OBJ_E911_MGR;
                return mgr;
            }
            code = "503";
            warning = "Unable to create the E911 Manager application.";
        }
        else if (p == "keyset-info")
        {
            // Checked before the line is resolved, because sipResolveLineApp can create a line
            // application and must not do so for a DN that has no keyset.
            if (!isKeysetNumber(r.fromUser.c_str()))
            {
                char text[600];
                // The text is written twice into the same buffer: first the short form, copied
                // into warning for the response, then the longer form with the Call-ID for the
                // operator log. Overlong values are cut at the buffer's size.
                std::snprintf(text, sizeof text,
                              "Invalid keyset SUBSCRIBE message received from non-KEYSET DN=%s device=%s:%d.",
                              r.fromUser.c_str(), r.deviceHost.c_str(), r.devicePort);
                warning = text;
                std::snprintf(text, sizeof text,
                              "Invalid SUBSCRIBE message for Event keyset-info received, from non-KEYSET DN=%s "
                              "device=%s:%d, with Call-ID=%s.",
                              r.fromUser.c_str(), r.deviceHost.c_str(), r.devicePort, r.callId.c_str());
                subLogRefusal(2559409, text, vip, dialog);
            }
            else
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: Request is for a Line Appearance with key = %s",
                               r.fromUser.c_str());
                if (cSipLineApp* line = sipResolveLineApp(r.fromUser.c_str(), traceId, traced))
                {
                    type = SIP_OBJ_LINE_APP;
                    return line;
                }
                code = "503";
                warning = "Unable to create the LineApp application.";
            }
        }
        else if (p == "message-summary")
        {
            char text[600];
            std::snprintf(text, sizeof text, "Invalid SUBSCRIBE message for unsupported Event %s from DN=%s device=%s:%d.",
                          p.c_str(), r.fromUser.c_str(), r.deviceHost.c_str(), r.devicePort);
            // The copy has to be taken before the buffer is filled again. The code stays 403 here,
            // while an unknown package in the last branch gets 489.
            warning = text;
            std::snprintf(text, sizeof text,
                          "Invalid SUBSCRIBE message for unsupported Event %s from DN=%s device=%s:%d with Call-ID=%s.",
                          p.c_str(), r.fromUser.c_str(), r.deviceHost.c_str(), r.devicePort, r.callId.c_str());
            subLogRefusal(2559410, text, vip, dialog);
        }
        else if (cSipSubscribeNotifyAppl::getEventIndex(p) != 0)
        {
            // Packages with a non-zero index share one resolver. It receives answer along with
            // code and warning, and when it returns no handler with answer cleared, nothing is
            // sent from here.
            bool answer = true;
            if (cSipEventHandler* app = sipResolveSubscribeNotify(rec, dialog, p, type, code, warning, answer))
                return app;
            if (!answer)
                return nullptr;
        }
        else
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Invalid event header - respond with 489 \n");
            // Reached only when no named branch matched and the package has no index either, so a
            // new package must be added above or to the index to avoid this refusal.
            code = "489";
            warning = "Invalid Event header.";
            char text[600];
            std::snprintf(text, sizeof text,
                          "Invalid SUBSCRIBE message for unsupported Event %s from DN=%s device=%s:%d with Call-ID=%s.",
                          p.c_str(), r.fromUser.c_str(), r.deviceHost.c_str(), r.devicePort, r.callId.c_str());
            subLogRefusal(2559410, text, vip, dialog);
        }
    }
    // Every refusal except the one with answer cleared comes through here, which keeps it to one
    // response per SUBSCRIBE.
    subAnswer(dialog, sip, rec, code, warning);
    return nullptr;
}
