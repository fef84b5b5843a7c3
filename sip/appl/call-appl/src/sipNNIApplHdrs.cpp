// Header lines of the trunk application's own: the Reason of the operator's
// reason table, the call identifiers of the CDR header, the User-Agent
// towards plain SIP trunks, the enterprise headers the engine passes
// through, the contact the engine imposes, the transfer NOTIFY and the
// Referred-By of a transferred call's INVITE.
#include "sipNNIAppl.h"

#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UcePduInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipConvertCause.h"
#include "sipDisplayUtil.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "sipUceMsg.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace
{
// Reason type of an entry whose primary cause is a Q.850 cause.
constexpr int32_t kNniReasonTypeQ850 = 1;

// One protocol part of a Reason line: the token, the cause (0: none) and
// the quoted text (empty: none).
void nniReasonPart(std::string& line, const char* protocol, int32_t cause, const std::string& text)
{
    // Appends to the line and leaves separators to the caller. SIP with 486 and "Busy Here" gives
    // SIP;cause=486;text="Busy Here"; with cause 0 and no text only the token is written.
    line += protocol;
    if (cause != 0)
        line += ";cause=" + std::to_string(cause);
    if (!text.empty())
        line += ";text=\"" + sipHeaderLineText(text) + "\"";
}

// The configured version token: the four characters from the first "V"
// when the third is "R" and the fifth ".", else empty.
bool nniIsUserAgentRequest(const std::string& method, bool withAck)
{
    // Says whether a method is one of those that may bring a User-Agent. The comparison is
    // case-sensitive, ACK counts only when the caller asks for it, and a method outside the list,
    // such as PRACK, gives false.
    static const char* const kMethods[] = {"INVITE", "REFER", "CANCEL", "UPDATE", "OPTIONS",
                                           "BYE",    "INFO",  "NOTIFY", "SUBSCRIBE"};
    for (const char* m : kMethods)
        if (method == m)
            return true;
    return withAck && method == "ACK";
}

std::string nniNodeText(const char (&node)[12])
{
    // Takes at most 10 of the 12 characters and stops at the first zero, so a node name that fills
    // the field needs no terminator.
    return std::string(node, ::strnlen(node, 10));
}

void nniCdrLine(std::string& text, const sGIDData& gid, const sTIDData& tid)
{
    // Appends one complete header line with its line end. Sequences 7 and 9 appear as "gid-seq =
    // 7" and "tid-seq = 9".
    text += "X-Brandel-CDR: gid-gn = " + sipHeaderLineText(nniNodeText(gid.m_node)) +
            ", gid-seq = " + std::to_string(gid.globalCallIDSequence) + ", tid-gn = " +
            sipHeaderLineText(nniNodeText(tid.m_node)) + ", tid-seq = " + std::to_string(tid.threadIDSequence) + "\r\n";
}

// One less than this, 4095, is the most that is read of a received Referred-By.
constexpr uint32_t kNniReferredByBuffer = 4096;
} // namespace

// Writes out only when a whole line was made. An unknown id, both protocols switched off, or a
// missing secondary cause leave it untouched, and the caller tests for an empty text to see that.
void cSipNNIAppl::sipConstructReasonHeaderFromReasonId(std::string& out, int reasonId, bool sendQ850, bool sendSip)
{
    // The shared pointer is held to the end of the method, because r refers into the table and
    // must not outlive it.
    const std::shared_ptr<const tSipReasonTable> table = sipReasonTable();
    const auto it = table->find(static_cast<uint32_t>(reasonId));
    if (it == table->end())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "REASON-TBL: No entry found for reasonId %d.", reasonId);
        return;
    }
    const cSipReason& r = it->second;
    // Any reason type other than 1 makes SIP the primary protocol. The two send switches are then
    // mapped onto primary and secondary, so the code below need not know which protocol is which.
    const bool q850Primary = r.reasonType == kNniReasonTypeQ850;
    const char* primaryProtocol = q850Primary ? "Q.850" : "SIP";
    const char* secondaryProtocol = q850Primary ? "SIP" : "Q.850";
    const bool sendPrimary = q850Primary ? sendQ850 : sendSip;
    const bool sendSecondary = q850Primary ? sendSip : sendQ850;
    std::string line = "Reason: ";
    if (sendPrimary)
    {
        // With type 1, causes 17 "User busy" and 486 "Busy Here" and both switches on, the line is
        // Reason: Q.850;cause=17;text="User busy",SIP;cause=486;text="Busy Here". With Q.850 off,
        // only the SIP part follows "Reason: ".
        nniReasonPart(line, primaryProtocol, r.primCauseId, r.primCause);
        if (r.secCauseId != 0 && sendSecondary)
        {
            line += ",";
            nniReasonPart(line, secondaryProtocol, r.secCauseId, r.secCause);
        }
        else if (r.secCauseId != 0)
            SIP_TRACE(SIP_TRC_DETAIL, "REASON-INFO: secondary cause %d not sent", r.secCauseId);
    }
    else if (sendSecondary)
    {
        // A secondary cause of 0 means there is none. Returning here avoids a Reason header
        // without any value.
        if (r.secCauseId == 0)
            return;
        nniReasonPart(line, secondaryProtocol, r.secCauseId, r.secCause);
    }
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL, "REASON-INFO: Endpoint Attributes epAttrSip and epAttQ.850 both off");
        return;
    }
    out = line + "\r\n";
}

void cSipNNIAppl::buildProxyPrivacyIndependentHeaders(std::string& headers, int uceCause, bool answerSupervision,
                                                      int relReasonId, int sipCode)
{
    cSipContext* ctx = getCallContext();
    std::string text;
    // This bit overrules everything that follows, including the answer supervision case.
    if (ctx != nullptr && ctx->m_bits.m_xlaEpAttrNotSendReason != 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "REASON-INFO: Provisioning attribute isXlaEpAttrNotSendReason set.");
        return;
    }
    const bool g = m_bits.m_xlaEpAttrGenerateReason != 0;
    const bool q = m_bits.m_xlaEpAttrSendReasonForQ850 != 0;
    const bool s = m_bits.m_xlaEpAttrSendReasonForSip != 0;
    if (answerSupervision && g)
    {
        // The code passed in is replaced by the configured one and stays replaced. If the table
        // has no entry for it, the text is still empty and the selection below runs with the new
        // value.
        sipCode = sipControl.m_sipExceptionAnswerSupvTimeout;
        sipConstructReasonHeaderFromReasonId(text, sipCode, q, s);
        SIP_TRACE(SIP_TRC_DETAIL, "REASON-INFO: Reason Header constructed based on SIP RespCode %d", sipCode);
    }
    if ((s || q) && g && text.empty())
    {
        // One source is chosen and there is no second try: a release reason id that the table
        // lacks yields no header, even if the SIP code has an entry. With id -1, SIP code 486 and
        // cause 17, entry 486 is looked up; with SIP code 0, entry 17.
        if (relReasonId != -1)
        {
            sipConstructReasonHeaderFromReasonId(text, relReasonId, q, s);
            SIP_TRACE(SIP_TRC_DETAIL, "REASON-INFO: Reason Header constructed based on UceRelReasonId %d", relReasonId);
        }
        else if (sipCode >= 400 && sipCode <= 699)
        {
            sipConstructReasonHeaderFromReasonId(text, sipCode, q, s);
            SIP_TRACE(SIP_TRC_DETAIL, "REASON-INFO: Reason Header constructed based on SIP RespCode %d", sipCode);
        }
        else if (uceCause >= 1 && uceCause <= 127)
        {
            sipConstructReasonHeaderFromReasonId(text, uceCause, q, s);
            SIP_TRACE(SIP_TRC_DETAIL, "REASON-INFO: Reason Header constructed based on UCE CauseCode%d", uceCause);
        }
        else
            SIP_TRACE(SIP_TRC_DETAIL,
                      "REASON-INFO: No Reason Header needs to be added in o/g message");
    }
    if (text.empty())
        return;
    SIP_TRACE(SIP_TRC_DETAIL, "REASON-INFO: Reason Header being added into proxyHdrs %s", text.c_str());
    // Appended, so headers already collected by the caller stay in front.
    headers += text;
}

void cSipNNIAppl::sipConstructXBrandelCdrHdr(std::string& text, void* uceMsg)
{
    const auto* msg = static_cast<const cUceBaseMsg*>(uceMsg);
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL,
                  "No xBrandel CDR headers appended to the message - Uce msg is null.");
        return;
    }
    // The mask is compared as a whole below: a message with only part of these presence bits gets
    // no header, since the line needs the global and the thread identifier together.
    const uint64_t both = UCE_MSGPARAM_EXT2_CDR_IDS;
    if (msg->m_messageId == UCE_MSGTYPE_SETUP)
    {
        const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
        // The private-call indication of the bit-wise data: the engine's mark
        // of a call to a trunk of a private network.
        const bool privateNetwork = hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
                                    (setup->m_setupOptionBits & UCE_SETUP_BITS_SIPNNI_PRIVNW) != 0;
        // A SETUP needs the private network mark as well as the identifiers. The multi-way call
        // information further down needs the identifiers alone.
        if ((setup->m_existingMsgParametersExt2 & both) == both && privateNetwork)
            nniCdrLine(text, setup->m_gidData, setup->m_tidData);
        else
            SIP_TRACE(SIP_TRC_DETAIL,
                      "No xBrandel CDR headers appended to the message - No CDR info in Uce msg.");
        return;
    }
    if (msg->m_messageId == UCE_MSGTYPE_MWC_INFO)
    {
        const auto* mwci = reinterpret_cast<const cUceMultiWayCallInfo*>(msg);
        if ((mwci->m_info.m_existingMsgParametersExt2 & both) == both)
            nniCdrLine(text, mwci->m_info.m_gidData, mwci->m_info.m_tidData);
        else
            SIP_TRACE(SIP_TRC_DETAIL,
                      "No xBrandel CDR headers appended to the message - No CDR info in Uce msg.");
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL,
              "No xBrandel CDR headers appended to the message - Uce msg is not UceSetup.");
}

void cSipNNIAppl::sipGetTransparentHeaderDataFromPdu(std::string& headers, const cUcePduInfo* pdu)
{
    // With no transparent headers configured and ESRP mode off, the PDU is not looked at.
    if (sipControl.transparentHeaders()->count() == 0 && !sipCmnControl.isESRPmodeEnabled())
        return;
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr && ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders != 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Xla Attribute Do Not Send Esrp Headers is set");
        return;
    }
    if (pdu == nullptr || !pdu->isControlHdrValid())
        return;
    const uint8_t* group = nullptr;
    uint32_t groupLength = 0;
    if (pdu->getPduItem(cUcePduInfo::PDU_SETUP_TRANSPARENT_HEADERS, &group, &groupLength) != PDU_OK ||
        group == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Could not find Enterprise Transparent Headers");
        return;
    }
    // The group holds a whole area of its own (header and items).
    cUcePduInfo inner;
    const uint8_t* lines = nullptr;
    uint32_t linesLength = 0;
    bool found = false;
    // The size is checked before the copy into the fixed area; a larger group is treated as not
    // found and is not cut short.
    if (groupLength <= cUcePduInfo::kCapacity)
    {
        std::memcpy(inner.m_data, group, groupLength);
        // The inner header is checked against the length really copied, and only then is an item
        // looked up in it. The order matters, as the lookup relies on that header.
        found = inner.isControlHdrValid(groupLength) &&
                inner.getPduItem(cUcePduInfo::eTLV_T_SIP_XISCCCOFID, &lines, &linesLength) == PDU_OK &&
                lines != nullptr;
    }
    if (!found)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Could not retrieve Enterprise Transparent Headers");
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Retrieved Enterprise Transparent Headers");
    // The item pointer leads into the local copy, so the text has to be appended before the method
    // ends. Reading stops at the first zero or at the item's length, whichever comes first.
    headers.append(reinterpret_cast<const char*>(lines), ::strnlen(reinterpret_cast<const char*>(lines), linesLength));
}

void cSipNNIAppl::sipConstructUserAgentVersionInfo(std::string& headers, const std::string& method, int status)
{
    cSipContext* ctx = getCallContext();
    // The include attribute must be on, the SIP-Q attribute off and the trunk not part of a
    // private network.
    if (ctx == nullptr || ctx->m_bits.m_xlaAttrIncludeUserAgentHeader == 0 ||
        ctx->m_bits.m_xlaEpAttrSipQSupported != 0 || getSipPrivateNetwork())
        return;
    // Status -1 stands for a request, any other value for a response. An ACK with -1 passes and a
    // 200 to an INVITE passes; a 180, or a 200 with method ACK, does not.
    if (status == -1 ? !nniIsUserAgentRequest(method, true)
                     : (status != 200 || !nniIsUserAgentRequest(method, false)))
        return;
    headers += "User-Agent: " + sipUserAgentValue(sipCmnControl.getNewSoftwareVersion()) + "\r\n";
}

// For callers that do not need to know whether the contact comes from a reroute; the flag is
// dropped.
void cSipNNIAppl::sipConstructAltContactInfo(std::string& out, const cUceBaseMsg* msg)
{
    bool reroute = false;
    sipConstructAltContactInfo(out, msg, reroute);
}

void sipApplyAltContactFocus(cSipContext* ctx, const sSipAltContact& alt)
{
    if (ctx == nullptr)
        return;
    // Clearing comes before setting, so with both marks the bit ends as 1. With neither, the bit
    // keeps its value.
    if (alt.clearFocus)
        ctx->m_bits.m_isFocus = 0;
    if (alt.focus)
        ctx->m_bits.m_isFocus = 1;
}

// Reads the imposed contact out of the message types that can bring one. The other fields of out
// may be filled even when the result is false, so a caller must look at the result first. For
// multi-way call information the caller lists the kinds it accepts; an empty list accepts none.
bool sipReadAltContact(const cUceBaseMsg* msg, std::initializer_list<int32_t> mwciKinds, sSipAltContact& out)
{
    out = sSipAltContact{};
    if (msg == nullptr)
        return false;
    // Bounded by the field's size, so a contact that fills its field completely is read without
    // running past it.
    const auto text = [](const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); };
    // The four presence words follow the header in every message read here
    // but the multi-way call information (whose words lie in its body).
    uint64_t ext2 = 0;
    // Copied by the offset the word has in cUceSetup, which ties the other messages to that
    // layout: moving the presence words in one of them breaks this read. For multi-way call
    // information the word stays 0.
    if (msg->m_messageId != UCE_MSGTYPE_MWC_INFO)
        std::memcpy(&ext2, reinterpret_cast<const char*>(msg) + offsetof(cUceSetup, m_existingMsgParametersExt2),
                    sizeof ext2);
    const bool focusParam = (ext2 & UCE_MSGPARAM_EXT2_FOCUS) != 0;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_SETUP:
    {
        const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
        // In a SETUP the contact depends on m_isFocus but the focus mark on m_external_conference,
        // so a contact can come without the mark. In an ANSWER below both depend on m_isFocus.
        out.present = focusParam && setup->m_isFocus != 0;
        out.focus = setup->m_external_conference != 0;
        out.uri = text(setup->m_focusContact, sizeof setup->m_focusContact);
        break;
    }
    case UCE_MSGTYPE_ANSWER:
    {
        const auto* answer = reinterpret_cast<const cUceAnswer*>(msg);
        out.present = focusParam && answer->m_isFocus != 0;
        out.focus = answer->m_isFocus != 0;
        out.uri = text(answer->m_focusContact, sizeof answer->m_focusContact);
        break;
    }
    case UCE_MSGTYPE_MEDIAINFO:
    {
        const auto* info = reinterpret_cast<const cUceMediaInfo*>(msg);
        out.present = focusParam && info->m_altContactPresent != 0;
        out.focus = info->m_altContactIsFocus != 0;
        out.uri = text(info->m_altContact, sizeof info->m_altContact);
        break;
    }
    case UCE_MSGTYPE_MWC_INFO:
    {
        const auto* mwci = reinterpret_cast<const cUceMultiWayCallInfo*>(msg);
        bool kindCarries = false;
        // The kind must be one the caller listed, otherwise the contact is reported as not present
        // even if the message has it.
        for (const int32_t kind : mwciKinds)
            kindCarries = kindCarries || mwci->m_info.m_multiWayCallInfoType == kind;
        out.present = kindCarries && mwci->m_info.m_altContactPresent != 0;
        out.focus = mwci->m_info.m_altContactIsFocus != 0;
        out.uri = uceMwciAltContact(mwci->m_info);
        break;
    }
    case UCE_MSGTYPE_RELEASE:
    {
        const auto* rel = reinterpret_cast<const cUceRelease*>(msg);
        // Three things must agree: the release reason of a passed-through 302, the contact flag
        // and the presence bit.
        out.present = rel->m_internalReleaseReason == UCE_RELEASE_REASON_302_PASSED_THROUGH &&
                      rel->m_rerouteContactFlag != 0 && (ext2 & UCE_MSGPARAM_EXT2_REROUTE_CONTACT) != 0;
        out.focus = rel->m_rerouteContactIsFocus != 0;
        // Together with a focus value of 0 this leaves the context's focus bit alone; a release
        // can set that bit but not clear it.
        out.clearFocus = false;
        out.reroute = true;
        out.uri = text(rel->m_rerouteContact, sizeof rel->m_rerouteContact);
        break;
    }
    default: return false;
    }
    return out.present;
}

void cSipNNIAppl::sipConstructAltContactInfo(std::string& out, const cUceBaseMsg* msg, bool& reroute)
{
    // Reset before the first return, so that no earlier value of the caller's flag survives a
    // message without a contact.
    reroute = false;
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Null uce msg - alt contact info not constructed");
        return;
    }
    sSipAltContact alt;
    if (!sipReadAltContact(msg, {UCE_MWCI_MEDIA_INFO_REQ}, alt))
        return;
    // Applied before the test for an empty contact: a message may change the focus state without
    // naming a contact. The out text is then left as it was.
    sipApplyAltContactFocus(getCallContext(), alt);
    if (alt.uri.empty())
        return;
    out = alt.uri;
    reroute = alt.reroute;
}

void cSipNNIAppl::sipConstructNotifyTransfer(std::string& headers, std::string& body, const cUceBaseMsg* msg)
{
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_MWC_INFO)
        return;
    const auto* mwci = reinterpret_cast<const cUceMultiWayCallInfo*>(msg);
    const char* state = nullptr;
    std::string frag;
    switch (mwci->m_info.m_multiWayCallInfoType)
    {
    // The transfer is under way but not finished, so the subscription stays active with a 100. The
    // 200 comes with the progress answer kind below, which ends the subscription.
    case UCE_MWCI_CALL_TRANSFER_SUCCESS:
        state = "active;expires=3600";
        frag = "SIP/2.0 100 Trying";
        break;
    case UCE_MWCI_CALL_TRANSFER_FAIL:
    case UCE_MWCI_ASSIP_TRANSFER_FAILURE:
    {
        state = "terminated;reason=noresource";
        const int32_t status = mwci->m_info.m_mwciSpeData.m_transferFailure.m_sipResponseCode;
        // Only a final failure status is passed on: 486 is reported as 486, while 0 or 200 becomes
        // 403, so that a failed transfer cannot be reported as a success.
        const int code = status >= 300 && status <= 699 ? status : 403;
        frag = "SIP/2.0 " + std::to_string(code) + " " + getReasonPhrase(code);
        break;
    }
    case UCE_MWCI_CT_PROGRESS_ANSWER:
        state = "terminated";
        frag = "SIP/2.0 200 OK";
        break;
    default:
        // Any other kind leaves headers and body untouched.
        return;
    }
    // The body is replaced while the headers are appended to. Nothing was written before this
    // point, so the early returns leave no half-made NOTIFY.
    body = frag + "\r\n";
    headers += "Event: refer\r\nSubscription-State: " + std::string(state) + "\r\n";
    // The dialog layer writes the Content-Length of the body it sends.
    constructContentTypeHeader(headers, "message", "sipfrag", "version=2.0", "");
}

void cSipNNIAppl::constructReferredByHeader(std::string& headers, cSipContext* ctx, const cUceBaseMsg* msg,
                                            XLA::ContactAddrType type)
{
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "No Referred By parameters in the message - message is not UceSetup");
        return;
    }
    // The header goes out only when the endpoint attribute allows it; a missing context counts as
    // not allowed.
    if (ctx == nullptr || !ctx->bits2(CTX2_ALLOW_INSECURE_REFERRED_BY))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) EpAttrAllowSendingInsecureReferredByHeader NOT set", "constructReferredByHeader");
        return;
    }
    std::string name;
    std::string user;
    std::string host;
    cSipDisplay::getReferredByParms(name, user, host, msg, type, ctx);
    // Without a user no address can be formed, so the whole header is left out.
    if (user.empty())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "No Referred-By parameters in the UceSetup");
        return;
    }
    // The angle bracket is still open after this. Each way out from here has to add the closing
    // bracket and the line end, either through the received parameters or through the last
    // statement.
    headers += "Referred-By: " + sipHeaderLineText(name) + "<sip:" + sipHeaderLineText(user) + "@" +
               sipHeaderLineText(host);
    // The parameters of the Referred-By the other leg received follow the
    // user and host taken from the SETUP.
    const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
    // The PDU area is read only with a length from 1 to 3499 and a valid control header; otherwise
    // the header is closed without parameters.
    if (setup->m_pduLength >= 1 && setup->m_pduLength <= 3499 && setup->m_pduInfo.isControlHdrValid())
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (setup->m_pduInfo.getPduItem(cUcePduInfo::PDU_REFERRED_BY, &data, &length) == PDU_OK && data != nullptr &&
            length > 0)
        {
            const std::string received(reinterpret_cast<const char*>(data),
                                       ::strnlen(reinterpret_cast<const char*>(data),
                                                 std::min<uint32_t>(length, kNniReferredByBuffer - 1)));
            // Everything from the first ";" or ">" is taken over. With user 5 and host c from the
            // SETUP, a received <sip:1@b;x=1>;y=2 contributes ";x=1>;y=2" and the result is
            // <sip:5@c;x=1>;y=2. If neither character occurs, the plain closing below is used.
            const std::size_t from = received.find_first_of(";>");
            if (from != std::string::npos)
            {
                // Whole lines only: a line end inside the tunnelled text must
                // not start a header of its own.
                headers += sipHeaderLineText(received.substr(from)) + "\r\n";
                return;
            }
        }
    }
    // Closes the address when no received parameters were added.
    headers += ">\r\n";
}
