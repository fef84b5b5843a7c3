// Proprietary header lines of outgoing messages: the call type of the call
// (a list of tokens from the call-engine message and the call context), the
// target of a call and the mobile-client marker.
#include "sipBaseCallpAppl.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipDisplayUtil.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// The search for this name is case-sensitive and includes the colon. The constructor spells the
// name out again when it writes the line, so both spellings must stay equal or an old line would
// no longer be found and replaced.
constexpr const char* kCallTypeName = "X-Brandel-Call-Type:";

// Transfer kind of a park recall.
constexpr int32_t kParkRecall = 6;
// The call engine's rerouting marks a direct-station-select call with bit 0
// of the SETUP's call-type word (with the DSS-redirect bit for a DSS
// redirect); the SETUP built from a received INVITE marks it with
// UCE_SVC_CALL_TYPE_DSS_CALL. Either names a DSS call.
constexpr int32_t kSvcCallTypeEngineDss = 0x1;

// Presence word 2 of the messages that carry the four words after the
// header (read by copy: the message may sit at any address).
uint64_t presenceWord2(const cUceBaseMsg* msg)
{
    // The offset is taken from cUceSetup for whatever message is passed, so this holds only for
    // types that keep the word at the same place. The callers select them by message id first.
    uint64_t word = 0;
    std::memcpy(&word, reinterpret_cast<const char*>(msg) + offsetof(cUceSetup, m_existingMsgParametersExt2),
                sizeof word);
    return word;
}

// The call-origin data of the mid-call messages: their class marks, which
// count with presence bit 15 of word 2. Null for other messages.
const sClassmarks* originClassMarks(const cUceBaseMsg* msg)
{
    // The id alone decides the cast, so it must match the real type of the message.
    switch (msg->m_messageId)
    {
        case UCE_MSGTYPE_ADDRCOMPL: return &reinterpret_cast<const cUceAddrCompl*>(msg)->m_classMarks;
        case UCE_MSGTYPE_ANSWER: return &reinterpret_cast<const cUceAnswer*>(msg)->m_classMarks;
        case UCE_MSGTYPE_PROGRESS: return &reinterpret_cast<const cUceProgress*>(msg)->m_classMarks;
        case UCE_MSGTYPE_FACILITY: return &reinterpret_cast<const cUceFacility*>(msg)->m_classMarks;
        case UCE_MSGTYPE_MEDIAINFO: return &reinterpret_cast<const cUceMediaInfo*>(msg)->m_classMarks;
        default: return nullptr;
    }
}

// The flags are collected first from the message, the SDP and the context, and turned into text
// afterwards. The order of the tokens therefore depends on appendCallTypeItems and not on the
// order of detection, and a later step can still withdraw a flag.
struct sCallTypeFlags
{
    bool dss = false;
    bool dssRedirect = false;
    bool callback = false;
    bool parkRecall = false;
    bool secure = false;
    bool insecure = false;
    bool external = false;
    bool internal = false;
    bool collect = false;
    bool intercom = false;
    int32_t intercomType = 0;
    bool groupPickup = false;
    bool directedPickup = false;
    bool hunt = false;
    // The token that closes the list. It points to string literals, so nobody has to free it.
    const char* trailing = nullptr;

    bool any() const
    {
        // dssRedirect and intercomType are left out because they only qualify another flag:
        // setupFlags sets dss along with each redirect, and the intercom type counts only with
        // intercom.
        return dss || callback || parkRecall || secure || insecure || external || internal || collect || intercom ||
               groupPickup || directedPickup || hunt || trailing != nullptr;
    }
};

// Reads the SETUP's optional fields behind their presence bits, since a field without its bit
// holds no valid data.
void setupFlags(const cUceSetup& setup, sCallTypeFlags& f)
{
    f.dssRedirect = setup.checkSvcCallType(UCE_SVC_CALL_TYPE_DSS_REDIRECT);
    // Four sources lead to a DSS call: the redirect bit, either of the two call-type marks, the
    // class mark that forbids do-not-disturb, and the do-not-forward parameter. A call-type word
    // of 0x1 alone gives dss without dssRedirect.
    f.dss = f.dssRedirect || setup.checkSvcCallType(UCE_SVC_CALL_TYPE_DSS_CALL | kSvcCallTypeEngineDss) ||
            (hasParam(setup, UCE_MSGPARAM_EXT2_CLASS_MARK) &&
             (setup.m_classMarks.classmarks & UCE_CLASSMARK_DND_NOT_ALLOWED) != 0) ||
            hasParam(setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD);
    f.parkRecall = hasParam(setup, UCE_MSGPARAM_EXT1_BT_IND) && setup.m_bt.m_ctSecondCallType == kParkRecall;
    // A call-completion call placed for the calling side asks for a call back.
    f.callback = hasParam(setup, UCE_MSGPARAM_EXT2_CCS_MARKER) && setup.m_ccsCallMarker == 1 && setup.m_callSide == 0;
    f.intercom = hasParam(setup, UCE_MSGPARAM_EXT3_INTERCOM);
    // Copied without a check of its own; appendCallTypeItems looks at it only when the intercom
    // flag is set.
    f.intercomType = setup.m_intercomRequest.m_intercomType;
    // The bit-wise data count only when the SETUP says it carries them.
    const bool bitwise = hasParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
    f.collect = bitwise && (setup.m_setupOptionBits & UCE_SETUP_BITS_COLLECT_CALL) != 0;
    f.hunt = bitwise && (setup.m_setupOptionBits & UCE_SETUP_BITS_ACD_DISTRIBUTION) != 0;
}

const char* mwciToken(const sUceMWCInfo& info)
{
    // The tokens do not follow the constants' names: the active secondary leg is reported as the
    // answered primary. A type without a token gives null, and the list then gets no closing item
    // from here.
    switch (info.m_multiWayCallInfoType)
    {
        case UCE_MWCI_CT_COMPLETE_PRIMARY: return "ct_complete_pri_alerting";
        case UCE_MWCI_CT_COMPLETE_SECONDARY: return "ct_complete_sec";
        case UCE_MWCI_CT_ACTIVE_PRIMARY: return "ct_active";
        case UCE_MWCI_CT_ACTIVE_SECONDARY: return "ct_complete_pri_answered";
        default: return nullptr;
    }
}

// Each token is written with a trailing ", ", so that the next can follow without a test. The
// caller relies on this: it puts the closing token straight behind it or cuts the last two
// characters.
void appendCallTypeItems(std::string& items, const sCallTypeFlags& f, const char* /*key*/)
{
    if (f.dss)
        items += f.dssRedirect ? "DSS_call, DSS_Redirect, " : "DSS_call, ";
    if (f.callback)
        items += "callback-req, ";
    if (f.parkRecall)
        items += "RECALL_PARK, ";
    // Secure wins if both flags are set, so the header does not carry two contradicting marks.
    if (f.secure)
        items += "ST-secure, ";
    else if (f.insecure)
        items += "ST-insecure, ";
    // One of the three at most is written. A collect call that is also marked external yields only
    // the external token.
    if (f.external)
        items += "Org-NWid-external-public, ";
    else if (f.internal)
        items += "Org-NWid-internal-private, ";
    else if (f.collect)
        items += "collect-call, ";
    if (f.intercom)
    {
        // An unknown intercom type is traced and adds no token, so the list can stay empty
        // although any() was true.
        if (f.intercomType == 0)
            items += "speaker-1-way, ";
        else if (f.intercomType == 1)
            items += "speaker-2-way, ";
        else
            SIP_TRACE(SIP_TRC_ERROR, "Invalid intercomCallType [%d] received in UCE SETUP", f.intercomType);
    }
    if (f.groupPickup)
        items += "GROUP_PICK, ";
    if (f.directedPickup)
        items += "DIR_PICK, ";
    if (f.hunt)
        items += "hunt-call, ";
}
} // namespace

bool cSipBaseCallpAppl::isXBrandelCallTypeHeaderExists(const std::string& text)
{
    return text.find(kCallTypeName) != std::string::npos;
}

// Takes out the first call-type line together with its line end. Without such a line, or if it has
// no line end, the text stays as it is and the result is false.
bool cSipBaseCallpAppl::sipXBrandelCallTypeHeaderRemove(std::string& text)
{
    const std::size_t start = text.find(kCallTypeName);
    if (start == std::string::npos)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "X-Brandel-Call-Type does not exist");
        return false;
    }
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failure while appending to X-Brandel-Call-Type");
        return false;
    }
    std::size_t stop = end;
    // For "X-Brandel-Call-Type: hunt-call\r\n" the end is found at the CR and both characters go;
    // a lone CR or LF counts as one. A line end left behind could form an empty line, which ends
    // the header section of a SIP message. compare stops at the end of the string, so a CR as the
    // last character is no overrun.
    if (text.compare(end, 2, "\r\n") == 0)
        stop += 2;
    else
        ++stop;
    text.erase(start, stop - start);
    SIP_TRACE(SIP_TRC_DETAIL, "X-Brandel-Call-Type is going to be overwritten");
    return true;
}

// A false result alone does not mean insecure: insecure is raised only where the message
// explicitly turns security off, and it is not reset here, so the caller must initialise it.
bool cSipBaseCallpAppl::sipGetXBrandelSecureCallType(const cUceBaseMsg* msg, bool& insecure)
{
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Uce Message is NULL");
        return false;
    }
    // The messages in the first group share the place of presence word 2, which makes the common
    // read valid; a new type may join only if its layout agrees.
    switch (msg->m_messageId)
    {
        case UCE_MSGTYPE_SETUP:
        case UCE_MSGTYPE_ADDRCOMPL:
        case UCE_MSGTYPE_ANSWER:
        case UCE_MSGTYPE_PROGRESS:
        case UCE_MSGTYPE_FACILITY:
        case UCE_MSGTYPE_MEDIAINFO:
        case UCE_MSGTYPE_RELEASE:
        case UCE_MSGTYPE_RELEASEACK:
        case UCE_MSGTYPE_INFORMATION:
            return (presenceWord2(msg) & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0;
        case UCE_MSGTYPE_MWC_INFO:
        {
            const sUceMWCInfo& info = reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info;
            // Other kinds of multi-way information have no SPE data to read, so neither secure nor
            // insecure is reported.
            if (info.m_multiWayCallInfoType != UCE_MWCI_SPE)
                return false;
            const bool secure = info.m_mwciSpeData.m_spe.m_secure != 0;
            if (!secure)
            {
                insecure = true;
                SIP_TRACE(SIP_TRC_INFO,
                          "Header X-Brandel-Call-type: ST-Insecure added to header using UCE_MWCI_SPE "
                          "setting");
            }
            return secure;
        }
        default:
            SIP_TRACE(SIP_TRC_ERROR, "Uce Message %d not handled. Could not get Secure call type.", msg->m_messageId);
            return false;
    }
}

// Raises at most one of the two flags and leaves both alone when the message says nothing. The
// caller's starting values count: for mid-call messages the private-network default applies only
// while both are false.
void cSipBaseCallpAppl::determineCallTypeExternalOrInternal(const cUceBaseMsg* msg, bool& external, bool& internal)
{
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "no context found - cannot determine if call is external or internal");
        return;
    }
    if (msg == nullptr)
        return;
    switch (msg->m_messageId)
    {
        case UCE_MSGTYPE_SETUP:
        {
            const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
            // The external class mark goes first, so a SETUP with both indications counts as
            // external.
            if (hasParam(*setup, UCE_MSGPARAM_EXT2_CLASS_MARK) &&
                (setup->m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL) != 0)
                external = true;
            // The private-call indication: the call goes to a private network.
            else if (hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
                     (setup->m_setupOptionBits & UCE_SETUP_BITS_SIPNNI_PRIVNW) != 0)
                internal = true;
            break;
        }
        case UCE_MSGTYPE_ADDRCOMPL:
        case UCE_MSGTYPE_ANSWER:
        case UCE_MSGTYPE_PROGRESS:
        case UCE_MSGTYPE_FACILITY:
        case UCE_MSGTYPE_MEDIAINFO:
        {
            const sClassmarks* origin = originClassMarks(msg);
            // The presence bit is tested together with the pointer, because a class-mark record
            // exists in the structure even when the sender did not fill it.
            if ((presenceWord2(msg) & UCE_MSGPARAM_EXT2_CLASS_MARK) != 0 && origin != nullptr &&
                (origin->classmarks & UCE_CLASSMARK_EXTERNAL_CALL) != 0)
                external = true;
            // Otherwise a call of a private network is internal.
            else if (!external && !internal && getSipPrivateNetwork())
                internal = true;
            break;
        }
        default:
            break;
    }
}

// Rebuilds the call-type line from the message and the context: collect the flags, let the context
// and the offerless case withdraw the security marks, then write the list. If nothing applies, no
// new line is added.
void cSipBaseCallpAppl::sipConstructXBrandelCallTypeHeader(cUceBaseMsg* msg, std::string& text)
{
    // Removed before the early returns, so that an outdated call type does not stay in the text
    // when this message has none.
    sipXBrandelCallTypeHeaderRemove(text);
    cSipContext* ctx = getCallContext();
    if (msg == nullptr)
    {
        // Without a message the context is the only source, and the offer/answer fix-up is the
        // only call type it can give.
        if (ctx != nullptr && ctx->m_bits.m_oaFixup != 0)
            text += "X-Brandel-Call-Type: oa-fixup\r\n";
        else
            SIP_TRACE(SIP_TRC_DETAIL,
                      "No X-Brandel-Call-type header to be appended to the message, or destination is "
                      "NULL");
        return;
    }
    sCallTypeFlags f;
    if (msg->m_messageId == UCE_MSGTYPE_SETUP)
        setupFlags(*reinterpret_cast<const cUceSetup*>(msg), f);
    else if (msg->m_messageId == UCE_MSGTYPE_RELEASE)
    {
        // A release names its pickup kind through the reason, and no other reason sets a flag
        // here.
        const int32_t reason = reinterpret_cast<const cUceRelease*>(msg)->releaseReason;
        f.directedPickup = reason == UCE_RELEASE_REASON_DIRECTED_PICKUP;
        f.groupPickup = reason == UCE_RELEASE_REASON_GROUP_PICKUP;
    }
    // The order matters: the message's own indication is read first, and the SDP below is
    // consulted only if that did not say secure.
    f.secure = sipGetXBrandelSecureCallType(msg, f.insecure);
    if (!f.secure && ctx != nullptr && ctx->getSdpMsg() != nullptr &&
        ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent() && ctx->getSdpMsg()->m_uceSideSdp.getSdpSecurityType() == 3)
    {
        f.insecure = true;
        SIP_TRACE(SIP_TRC_DETAIL, "ST-insecure hdr will be added");
    }
    // Without a context, or with m_wibSubscriber set, the line gets no network token. A collect
    // call can then show its own token, which external or internal would suppress.
    if (ctx != nullptr && ctx->m_bits.m_wibSubscriber == 0)
        determineCallTypeExternalOrInternal(msg, f.external, f.internal);
    if (msg->m_messageId == UCE_MSGTYPE_MWC_INFO)
    {
        const sUceMWCInfo& info = reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info;
        // For a media-info request this gives null, so the fix-up token below does not overwrite
        // another one.
        f.trailing = mwciToken(info);
        if (info.m_multiWayCallInfoType == UCE_MWCI_MEDIA_INFO_REQ)
        {
            // An offerless re-INVITE between the same peers fixes up the
            // offer/answer exchange.
            if (info.m_mwciSpeData.m_mediaRequest.m_samePeers != 0 && ctx != nullptr && ctx->m_bits.m_oaFixup != 0)
                f.trailing = "oa-fixup";
            f.secure = f.insecure = false;
            SIP_TRACE(SIP_TRC_DETAIL, "Do not include the security indication in the offerless re-INVITE.");
        }
    }
    // The context's suppression holds for one message.
    if (ctx != nullptr && ctx->m_bits.m_doNotSendSecurityIndication != 0)
    {
        // Clearing the bit after its use lets the next message carry the security mark again. A
        // call without a message returns earlier and leaves the bit set for the next one.
        f.secure = f.insecure = false;
        ctx->m_bits.m_doNotSendSecurityIndication = 0;
    }
    if (!f.any())
        return;
    std::string items;
    appendCallTypeItems(items, f, getKey());
    // Every item ends in ", ". An insecure active primary leg therefore becomes "ST-insecure,
    // ct_active", while a secure DSS call goes from "DSS_call, ST-secure, " to "DSS_call,
    // ST-secure".
    if (f.trailing != nullptr)
        items += f.trailing;
    else if (items.size() >= 2)
        items.resize(items.size() - 2);
    // Needed besides any(): a SETUP whose only mark is an intercom request of an unknown type
    // reaches this point without a token, and a header without a value must not go out.
    if (items.empty())
        return;
    text += "X-Brandel-Call-Type: " + items + "\r\n";
}

void cSipBaseCallpAppl::sipConstructXBrandelTargetHeader(const cUceBaseMsg* msg, std::string& text)
{
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL,
                  "No X-Brandel-Target header to be appended to the message or destination is NULL.");
        return;
    }
    if (msg->m_messageId != UCE_MSGTYPE_SETUP)
        return;
    const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
    if (!hasParam(*setup, UCE_MSGPARAM_TARGET_TEXT))
        return;
    // The length is bounded by the field, which may be filled to its last byte without a
    // terminator. An empty target writes no header.
    const std::string_view target(setup->m_targetText, ::strnlen(setup->m_targetText, sizeof setup->m_targetText));
    if (!target.empty())
        text += "X-Brandel-Target: " + sipHeaderLineText(target) + "\r\n";
}

// Appends its fixed line without a condition or a search for an existing one, so the caller
// decides when it applies and must call it once per message.
void cSipBaseCallpAppl::sipConstructXBrandelYrvoHeader(std::string& text)
{
    text += "X-Brandel-YRVO: ons-not-registered\r\n";
}

// Takes the user data out of a SETUP and leaves the formatting to buildXBrandelApplDataHeader.
// Other messages, and a SETUP without the parameter, leave the text unchanged.
void cSipBaseCallpAppl::sipConstructXBrandelApplDataHeader(std::string& text, const cUceBaseMsg* msg)
{
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
        return;
    const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
    if (!hasParam(*setup, UCE_MSGPARAM_EXT2_USER_DATA))
        return;
    // The user data area in its wider view: a CSTA request's user data
    // reaches the header whole (up to 256 bytes), shorter user-to-user data
    // reads alike.
    const sApplicationData& data = setup->m_applicationData;
    // Tested while the length is still signed: a negative value converted to size_t would become
    // huge and pass the minimum below as the full record size.
    if (data.m_length <= 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) uui_data from setup - length is zero.", getCallContext() != nullptr ? getCallContext()->m_callId : "");
        return;
    }
    // The given length, never beyond the record, read as text up to its
    // first zero byte; the record's three words behind the data are its
    // encoding, purpose and content codes (a CSTA request's user data sets
    // each to 1: hex, csta-data, userdata).
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(data.m_length), sizeof data.m_data);
    // The text ends at the first zero byte or at the given length, whichever comes first. A length
    // of 10 with a zero at offset 4 gives four characters.
    const auto* bytes = reinterpret_cast<const char*>(data.m_data);
    buildXBrandelApplDataHeader(text, std::string_view(bytes, ::strnlen(bytes, length)), data.m_present[0],
                                data.m_present[1], data.m_present[2]);
}

// Writes one complete line: the data, then encoding, purpose and content in this order. The codes
// come in as plain integers, so the order of the three arguments is not checked by the compiler.
void cSipBaseCallpAppl::buildXBrandelApplDataHeader(std::string& text, std::string_view data, int32_t encoding,
                                                    int32_t purpose, int32_t content)
{
    text += "X-Brandel-Application-Data: " + sipHeaderLineText(data);
    // A code without a text gives null and drops only its own parameter. If just the purpose is
    // unknown, encoding and content are still written.
    if (const char* e = getApplicationDataEncoding(static_cast<eApplicationDataEncoding>(encoding)); e != nullptr)
        text += std::string(";encoding=") + e;
    if (const char* p = getApplicationDataPurpose(static_cast<eApplicationDataPurpose>(purpose)); p != nullptr)
        text += std::string(";purpose=") + p;
    if (const char* c = getApplicationDataContent(static_cast<eApplicationDataContent>(content)); c != nullptr)
        text += std::string(";content=") + c;
    text += "\r\n";
}

// The receiving counterpart of sipGetXBrandelSecureCallType: the security mark of a received
// call-type header goes into the presence bit which that method reads. Without a message or the
// header the word stays as it is.
void cSipBaseCallpAppl::populateXBrandelCallType(cSip* msg, uint64_t& presenceWord2)
{
    const sipp_xbrandel_call_type* ct = msg != nullptr ? sipCallTypeOf(msg) : nullptr;
    if (ct == nullptr)
        return;
    // There are three outcomes: secure sets the bit, insecure clears it, and a header with neither
    // keeps the bit it finds. Secure wins if both are given. The mask is widened before it is
    // inverted, because inverting a 32-bit unsigned value first would give zeros in the upper half
    // and wipe those presence bits too.
    if (ct->stSecure != 0)
        presenceWord2 |= UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;
    else if (ct->stInsecure != 0)
        presenceWord2 &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
    SIP_TRACE(SIP_TRC_DETAIL, "X-Brandel-Call-Type security into the UCE message: %s",
              ct->stSecure != 0 ? "secure" : ct->stInsecure != 0 ? "insecure" : "not given");
}
