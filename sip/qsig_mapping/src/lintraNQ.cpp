// The proprietary Lintra-NQ operations: SIP header transport, impact level
// and chief/secretary.
#include "LnqtmLintraNQ.h"

#include "Lnqtm.h"
#include "LnqtmConv.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "RoseDispatch.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceSetup.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{
// Builds and reads the ROSE arguments of three proprietary operations carried in Q.931 FACILITY
// elements. The add and gen functions wrap an ASN.1 argument into an invoke under a newly
// allocated operation id, and the decode functions take an argument apart into plain output
// values. The impact level also travels through call-engine messages: getUceMsgImpactLevel picks
// the field and its presence word by message id, and both the sending and the writing function go
// through it. The numbers of a decoded chief and secretary pair can afterwards be handed to the
// active number field collection.
constexpr const char* kNqSource = "lintraNQ";

// The line is a parameter so that the trace shows the caller's __LINE__ and not a place inside
// this helper.
void nqTrace(SMFacade* facade, int line, const std::string& text)
{
    sourceTrace(facade, SMFacade::TraceInfo, kNqSource, line, text);
}

// Tag number 2 is the ASN.1 INTEGER. Constructed and zero-length elements are refused, so a caller
// that tests this first has at least one octet to convert.
bool isInteger(const ASN1::BEREncoded& e) { return !e.isConstructed() && e.tagNumber() == 2 && e.Length() > 0; }

// More than eight octets cannot be held in an int64_t, so such an integer reads as -1 without
// being converted.
int64_t integerOf(const ASN1::BEREncoded& e) { return e.Length() <= 8 ? e.intValue() : -1; }

// The warn-agent of the call's contact address; empty when the address
// does not convert.
ASN1::BEREncoded warnAgent(SMFacade* facade)
{
    const int kind = facade->whatContactAddrTypeIs();
    const char* host = facade->getContactHost();
    const std::string text = host != nullptr ? host : "";
    const ASN1::BEREncoded port = ASN1::Integer(facade->getContactPort());
    // Kind 3 is sent as a SEQUENCE of host text and port. Kind 2 is converted as IPv6 and other
    // values as IPv4; kind 0 does not arrive here because add_SipHeaderTransport tests for it
    // first.
    if (kind == 3)
    {
        nqTrace(facade, __LINE__, "add_SipHeaderTransport: Host=" + text);
        return ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{ASN1::OctetString(text), port});
    }
    nqTrace(facade, __LINE__, "add_SipHeaderTransport: IpAddr=" + text);
    if (kind == 2)
    {
        uint8_t a[16] = {};
        // Text that is no numeric IPv6 address gives the empty result. The caller then leaves out
        // the warning but still sends the rest of the operation.
        if (inet_pton(AF_INET6, text.c_str(), a) != 1)
            return {};
        char line[200];
        std::snprintf(line, sizeof line,
                      "add_SipHeaderTransport: Ip6=0x%x 0x%x 0x%x 0x%x | x%x 0x%x 0x%x 0x%x | x%x 0x%x 0x%x 0x%x | "
                      "x%x 0x%x 0x%x 0x%x",
                      a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14],
                      a[15]);
        nqTrace(facade, __LINE__, line);
        // The context tag tells the receiver the address family: [1] holds the 16 IPv6 octets and
        // the port, while [0] below holds the 4 IPv4 octets and the port.
        return ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{
                                                ASN1::BEREncoded::make(ASN1::TAG_OCTET_STRING, std::vector<uint8_t>(a, a + 16)),
                                                port});
    }
    uint8_t a[4] = {};
    if (inet_pton(AF_INET, text.c_str(), a) != 1)
        return {};
    char line[80];
    // The first octet is widened to unsigned before the shift, because 128 or more shifted left by
    // 24 does not fit a signed int. The octets 1, 2, 3, 4 are traced as 0x1020304.
    std::snprintf(line, sizeof line, "add_SipHeaderTransport: Ip4=0x%x",
                  (static_cast<unsigned>(a[0]) << 24) | (a[1] << 16) | (a[2] << 8) | a[3]);
    nqTrace(facade, __LINE__, line);
    return ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{
                                            ASN1::BEREncoded::make(ASN1::TAG_OCTET_STRING, std::vector<uint8_t>(a, a + 4)),
                                            port});
}

// The cast is right only when the message id has been matched to tMsg, which the switch in
// getUceMsgImpactLevel does. Both results point into the message and are valid no longer than it
// is.
template <class tMsg>
void levelOf(cUceBaseMsg* msg, uint64_t** presence, int32_t** level)
{
    tMsg* m = reinterpret_cast<tMsg*>(msg);
    *presence = &m->m_existingMsgParameters;
    *level = &m->m_impactLevel;
}
// Counterpart of levelOf for the structures that name the field m_callImpactLevel, here SETUP and
// ANSWER.
template <class tMsg>
void callLevelOf(cUceBaseMsg* msg, uint64_t** presence, int32_t** level)
{
    tMsg* m = reinterpret_cast<tMsg*>(msg);
    *presence = &m->m_existingMsgParameters;
    *level = &m->m_callImpactLevel;
}

}  // namespace

// Both parts of the argument are optional: a protocolCause of -1 leaves out the reason list, and
// the warning list needs sipWarning as well as a known and convertible contact address. The invoke
// is added even when neither list was built.
void add_SipHeaderTransport(Q931::ITU_Message& message, int protocolCause, SMFacade* facade, bool sipWarning)
{
    std::vector<ASN1::BEREncoded> fields;
    if (protocolCause != -1)
    {
        // The leading 0 names SIP as the protocol, the one value that decode_SipHeaderTransport
        // accepts. A cause of 486 gives [0] { SEQUENCE { 0, 486 } }.
        const ASN1::BEREncoded entry = ASN1::BEREncoded::make(
            ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{ASN1::Integer(0), ASN1::Integer(static_cast<uint32_t>(protocolCause))});
        fields.push_back(ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{entry}));
    }
    if (facade->whatContactAddrTypeIs() != 0 && sipWarning)
    {
        const ASN1::BEREncoded agent = warnAgent(facade);
        if (agent.empty())
            nqTrace(facade, __LINE__, "add_SipHeaderTransport: contact address cannot be converted, no SipWarning");
        else
        {
            // The order code, agent, text is fixed, since the decoder looks for the code at
            // position 0 and the text at position 2.
            const ASN1::BEREncoded entry = ASN1::BEREncoded::make(
                ASN1::TAG_SEQUENCE,
                std::vector<ASN1::BEREncoded>{ASN1::Integer(SHT_WARNING_CODE), agent, ASN1::OctetString(SHT_WARNING_TEXT)});
            fields.push_back(ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{entry}));
        }
    }
    const ASN1::BEREncoded argument = ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields);
    const ASN1::BEREncoded nfe = endPinxExtension();
    // The discard interpretation lets a peer that does not know this proprietary operation drop it
    // without clearing the call or answering with a reject.
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseInvoke(facade->allocOperation(), NQ_Operation(LNQ_OP_SIP_HEADER_TRANSPORT),
                                                    argument)),
                  facade);
    nqTrace(facade, __LINE__,
            "Added ANF-SHT SIP Header Transport with protocolCause=" + std::to_string(protocolCause) +
                (sipWarning ? " & SIPWarning field" : ""));
}

// Returns true when at least one usable reason or warning was found. Unknown lists and malformed
// entries are skipped one by one, so a bad entry does not hide a good one behind it.
bool decode_SipHeaderTransport(const ASN1::BEREncoded& argument, int& protocolCause, bool& sipWarning,
                               SMFacade* facade)
{
    // The outputs are reset before anything is read, so a false return leaves -1 and false and no
    // values of an earlier call.
    protocolCause = -1;
    sipWarning = false;
    bool answer = false;
    const std::size_t count = argument.numSubfields();
    for (std::size_t i = 0; i < count; ++i)
    {
        const ASN1::BEREncoded list = argument.Subfield(i);
        const uint32_t tag = list.tagNumber();
        // The lists are told apart by tag and not by position, because either may be missing: 0 is
        // the reason list and 1 the warning list.
        if (tag != 0 && tag != 1)
            continue;
        const std::size_t entries = list.numSubfields();
        for (std::size_t j = 0; j < entries; ++j)
        {
            const ASN1::BEREncoded entry = list.Subfield(j);
            if (!entry.hasSubfield(0) || !isInteger(entry.Subfield(0)))
                continue;
            const int64_t first = integerOf(entry.Subfield(0));
            if (tag == 0)
            {
                if (first != 0)
                {
                    nqTrace(facade, __LINE__,
                            "decode_SipHeaderTransport: SipReason with Protocol value " + std::to_string(first) +
                                ", not 0 (SIP). Ignoring.");
                    continue;
                }
                if (!entry.hasSubfield(1) || !isInteger(entry.Subfield(1)))
                    continue;
                const int64_t cause = integerOf(entry.Subfield(1));
                nqTrace(facade, __LINE__, "decode_SipHeaderTransport: SipReason with ProtocolCause " + std::to_string(cause));
                // The first reason stored wins. With the causes 486 and 503 in the list, 486 is
                // returned and 503 is merely traced.
                if (protocolCause == -1)
                {
                    protocolCause = static_cast<int>(cause);
                    answer = true;
                }
                continue;
            }
            // A warning counts when both its code and its text match. The agent between them is
            // not looked at.
            if (first != SHT_WARNING_CODE)
            {
                nqTrace(facade, __LINE__,
                        "decode_SipHeaderTransport: SipWarning with WarnCode value " + std::to_string(first) +
                            ", not 370. Ignoring.");
                continue;
            }
            if (!entry.hasSubfield(2))
                continue;
            const ASN1::BEREncoded text = entry.Subfield(2);
            if (text.isConstructed() || text.tagNumber() != 4)
                continue;
            // The contents of an OCTET STRING carry no terminator, so the string is built with the
            // element's length.
            const std::string str(reinterpret_cast<const char*>(text.contents()), text.Length());
            nqTrace(facade, __LINE__, "decode_SipHeaderTransport: SipWarning with WarnText Str " + str);
            if (str == SHT_WARNING_TEXT && !sipWarning)
            {
                sipWarning = true;
                answer = true;
            }
        }
    }
    return answer;
}

// A level of -1 is sent as an empty [0], which decodeImpactLevelInv reads back as -1. The element
// [1] is left empty in both cases, so no local level is sent.
Q932::FacilityIE genImpactLevelInv(int callLevel, SMFacade* facade)
{
    const ASN1::BEREncoded call = callLevel == -1 ? ASN1::BEREncoded::make(0xA0, std::vector<uint8_t>{})
                                                  : ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{ASN1::Integer(callLevel)});
    // Level 5 gives the contents A0 03 02 01 05 A1 00, and level -1 gives A0 00 A1 00. The empty
    // [0] keeps its place because the decoder expects the call level as the first element.
    const ASN1::BEREncoded argument = ASN1::BEREncoded::make(
        ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{call, ASN1::BEREncoded::make(0xA1, std::vector<uint8_t>{})});
    const ASN1::BEREncoded nfe = endPinxExtension();
    return Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                            Q932::RoseInvoke(facade->allocOperation(), NQ_Operation(LNQ_OP_IMPACT_LEVEL), argument));
}

// Three kinds of result must be kept apart: -2 with false for an unusable argument, -1 with true
// when no call level could be read, and otherwise the level itself. The local level is read for
// the trace and not returned.
bool decodeImpactLevelInv(const ASN1::BEREncoded& argument, SMFacade* facade, int& callLevel)
{
    callLevel = -2;
    if (argument.empty() || !argument.isConstructed() || !argument.hasSubfield(0))
    {
        facade->Trace(SMFacade::TraceInfo, "Incorrect structure in ImpactLevel Operation");
        return false;
    }
    int level = -1;
    const ASN1::BEREncoded call = argument.Subfield(0);
    // A missing or empty [0] is no failure; the level stays -1 and true is still returned.
    if (call.tagNumber() != 0 || !call.hasSubfield(0))
        facade->Trace(SMFacade::TraceInfo, "Subfield(callLevel) in ImpactLevel Operation not found");
    else
    {
        const ASN1::BEREncoded inner = call.Subfield(0);
        // At most four octets are accepted so that the value fits an int. An ASN.1 NULL, tag 5, is
        // taken as no level without a complaint in the trace.
        if (isInteger(inner) && inner.Length() <= 4)
            level = static_cast<int>(inner.intValue());
        else if (inner.tagNumber() != 5)
            facade->Trace(SMFacade::TraceInfo, "Incorrect Subfield(callLevel) in ImpactLevel Operation");
    }
    // Kept apart from the value, because a NULL local level is given and yet has the value -1; the
    // trace shows the field just when it was given.
    bool localGiven = false;
    int local = -1;
    if (argument.hasSubfield(1))
    {
        const ASN1::BEREncoded localField = argument.Subfield(1);
        if (localField.tagNumber() == 1 && localField.hasSubfield(0))
        {
            const ASN1::BEREncoded inner = localField.Subfield(0);
            if (isInteger(inner) && inner.Length() <= 4)
            {
                local = static_cast<int>(inner.intValue());
                localGiven = true;
            }
            else if (inner.tagNumber() == 5)
                localGiven = true;
            else
                facade->Trace(SMFacade::TraceInfo, "Incorrect Subfield(localLevel) in ImpactLevel Operation");
        }
        else
            facade->Trace(SMFacade::TraceInfo, "Subfield(localLevel) in ImpactLevel Operation not found");
    }
    nqTrace(facade, __LINE__,
            "ImpactLevel received: CallLevel=" + std::to_string(level) +
                (localGiven ? ", LocalLevel=" + std::to_string(local) : std::string()));
    callLevel = level;
    return true;
}

// On true, both pointers lead into msg, so the caller can read the level or change it in place. On
// false they are left as they were, which is why the callers return before using them.
bool getUceMsgImpactLevel(cUceBaseMsg* msg, uint64_t** presence, int32_t** level)
{
    if (msg == nullptr)
        return false;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_SETUP: callLevelOf<cUceSetup>(msg, presence, level); return true;
    case UCE_MSGTYPE_ADDRCOMPL: levelOf<cUceAddrCompl>(msg, presence, level); return true;
    case UCE_MSGTYPE_ANSWER: callLevelOf<cUceAnswer>(msg, presence, level); return true;
    case UCE_MSGTYPE_PROGRESS: levelOf<cUceProgress>(msg, presence, level); return true;
    case UCE_MSGTYPE_MEDIAINFO: levelOf<cUceMediaInfo>(msg, presence, level); return true;
    // This message keeps its presence word and level in the nested m_info, so the templates for
    // the flat messages do not fit.
    case UCE_MSGTYPE_MWC_INFO:
    {
        auto* m = reinterpret_cast<cUceMultiWayCallInfo*>(msg);
        // The engine's field of the call level, which it fills from an
        // ANSWER and the SIP side reads.
        *presence = &m->m_info.m_existingMsgParameters;
        *level = &m->m_info.m_callImpactLevel;
        return true;
    }
    default: return false;
    }
}

// Sends nothing unless the endpoint attribute is set, the message type carries a level, its
// presence bit is on and the value lies between -1 and 9.
void addImpactLevelInv(const cUceBaseMsg* msg, SMFacade* facade, Q931::ITU_Message& message)
{
    if (!facade->isImpactLevelEndpointAttrSet(false))
        return;
    uint64_t* presence = nullptr;
    int32_t* level = nullptr;
    // Read only: the fields are looked at, never written.
    if (!getUceMsgImpactLevel(const_cast<cUceBaseMsg*>(msg), &presence, &level))
        return;
    if ((*presence & UCE_MSGPARAM_CALL_IMPACT_LEVEL) == 0 || *level < -1 || *level > 9)
        return;
    addFacilityIE(message, genImpactLevelInv(*level, facade), facade);
    nqTrace(facade, __LINE__, "addImpactLevelInv: Generated ImpactLevel Inv");
}

// Stores the level and raises its presence bit together; addImpactLevelInv ignores a level whose
// bit is not set. Returns false with the message unchanged when the attribute is off or the type
// has no such field.
bool writeImpactLevelInUceMsg(SMFacade* facade, cUceBaseMsg* msg, int callLevel)
{
    uint64_t* presence = nullptr;
    int32_t* level = nullptr;
    if (!facade->isImpactLevelEndpointAttrSet(false) || !getUceMsgImpactLevel(msg, &presence, &level))
        return false;
    *level = callLevel;
    *presence |= UCE_MSGPARAM_CALL_IMPACT_LEVEL;
    if (msg->m_messageId == UCE_MSGTYPE_MWC_INFO)
    {
        auto* m = reinterpret_cast<cUceMultiWayCallInfo*>(msg);
        // A message that has no kind yet becomes a display update. A kind already chosen, such as
        // a path replacement, is kept.
        if (m->m_info.m_multiWayCallInfoType == UCE_MWCI_TYPE_UNDEFINED)
            m->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
    }
    facade->Trace(SMFacade::TraceInfo, "ImpactLevel CallLevel written in UceMsg");
    return true;
}

// The argument holds the chief's number, the secretary's number and then up to two names told
// apart by their tags. The result is true only when both numbers were decoded, since the
// secretary's is tried after the chief's has succeeded.
bool decodeChiefSecretaryInv(const ASN1::BEREncoded& argument, SMFacade* facade, sCisDisplayInfo& chief,
                             sCisDisplayInfo& secretary)
{
    // Tested before the records are initialised, so an argument with fewer than two elements
    // leaves chief and secretary untouched.
    if (!argument.hasSubfield(1))
    {
        facade->Trace(SMFacade::TraceInfo, "Incorrect structure in ChiefSecretary Operation");
        return false;
    }
    initCisDisplayInfo(chief);
    initCisDisplayInfo(secretary);
    if (DecodePresentedNumber(argument.Subfield(0), chief.m_numInfo, facade))
    {
        chief.m_numberPresent = 1;
        if (DecodePresentedNumber(argument.Subfield(1), secretary.m_numInfo, facade))
            secretary.m_numberPresent = 1;
    }
    const bool answer = secretary.m_numberPresent != 0;
    // Position of the secretary's name: 2 when no chief name was read, 3 once a chief name has
    // taken position 2.
    std::size_t secretaryName = 2;
    if (answer && argument.hasSubfield(2))
    {
        const ASN1::BEREncoded third = argument.Subfield(2);
        // A name element without contents is the codec's fault, passed on to
        // the operation's caller like every fault of this argument.
        if (third.tagNumber() == 1)
        {
            if (third.isConstructed() && parse_NameIdentification(third.Subfield(0), chief, facade))
            {
                chief.m_namePresent = 1;
                secretaryName = 3;
            }
        }
    }
    else
        makeNameUnavailable(&chief);
    if (argument.hasSubfield(secretaryName))
    {
        const ASN1::BEREncoded name = argument.Subfield(secretaryName);
        if (name.tagNumber() == 2 && parse_NameIdentification(name, secretary, facade))
            secretary.m_namePresent = 1;
    }
    else
        makeNameUnavailable(&secretary);
    if (answer)
        nqTrace(facade, __LINE__,
                "ChiefSecretary received: Secretary Num=" + std::string(secretary.m_numInfo.m_number.getDn()) +
                    ",Name=" + secretary.m_nameInfo.m_name);
    return answer;
}
void recordChiefSecretaryNumbers(const sCisDisplayInfo& chief, const sCisDisplayInfo& secretary, SMFacade* facade)
{
    // Numbers are recorded only while a collection is active; without one the call does nothing.
    cSIPQ_NumberFields* fields = activeNumberFields();
    if (fields == nullptr)
        return;
    // The third value, 0 here and 1 below, is the position of the number within the operation's
    // argument.
    fields->addField(NUMBER_FIELD_NQ_OPERATION, LNQ_OP_CHIEF_SECRETARY, 0, "ChiefSecretary.chiefNumber", chief.m_numInfo,
                     facade);
    fields->addField(NUMBER_FIELD_NQ_OPERATION, LNQ_OP_CHIEF_SECRETARY, 1, "ChiefSecretary.secretaryNumber",
                     secretary.m_numInfo, facade);
}
}  // namespace LNQTM
