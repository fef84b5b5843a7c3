// Call diversion operations.
#include "LnqtmCallDiversion.h"

#include "LnqtmClassmarks.h"
#include "LnqtmConv.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"

#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceSetup.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
using Fields = std::vector<ASN1::BEREncoded>;

constexpr uint8_t ID_ENUMERATED = 0x0A;

void trace(SMFacade* facade, SMFacade::TraceSeverity severity, const std::string& text)
{
    facade->Trace(severity, text.c_str());
}

// The common frame: an invoke of operation with argument, the network
// facility extension end PINX to end PINX, interpretation discard.
void addInvoke(SMFacade* facade, const ASN1::BEREncoded& operation, const ASN1::BEREncoded& argument,
               Q931::ITU_Message& message)
{
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseInvoke(facade->allocOperation(), operation, argument)),
                  facade);
}

int64_t numberOf(const ASN1::BEREncoded& e)
{
    return ASN1::DecodeNumber(e.contents(), e.Length());
}

bool numberPresent(const cUceSetup& s, eUceMsgParam bit, const sCisDisplayInfo& d)
{
    return hasParam(s, bit) && d.m_numberPresent != 0;
}

bool namePresent(const cUceSetup& s, eUceMsgParam bit, const sCisDisplayInfo& d)
{
    return hasParam(s, bit) && d.m_namePresent != 0;
}

void copyNumber(const sCisDisplayInfo& from, sCisDisplayInfo& to)
{
    to.m_numberPresent = from.m_numberPresent;
    to.m_numInfo = from.m_numInfo;
}

void copyName(const sCisDisplayInfo& from, sCisDisplayInfo& to)
{
    to.m_namePresent = from.m_namePresent;
    to.m_nameInfo = from.m_nameInfo;
}

std::string displayOrNA(const cUceSetup& s, eUceMsgParam bit, const sCisDisplayInfo& d)
{
    return hasParam(s, bit) ? recordText(d) : std::string("N/A");
}

std::string setupRedirectingText(const char* head, const cUceSetup& s)
{
    std::ostringstream os;
    os << head << "\n";
    os << "  diversionCounter    = " << s.m_redirectingInfo.redirectCounter << "\n";
    os << "  diversionReason     = " << s.m_redirectingInfo.redirectReason << "\n";
    os << "  origDiversionReason = " << s.m_redirectingInfo.m_origRedirectingReason << "\n";
    return os.str();
}

// One reading of a classmark extension of divertingLegInformation2 into
// the SETUP and its diversion element.
void applyClassmarks(cUceSetup* setup, bool externalCall, SMFacade* facade)
{
    if (setup->m_bDoNotForward != 0)
        setParam(*setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD);
    if (externalCall && !facade->isIntExteClassmark_received())
    {
        trace(facade, SMFacade::TraceInfo, "Extermal call classmark received in DivLegInfo2 and not in Lintra-N");
        setup->m_classMarks.classmarks |= UCE_CLASSMARK_EXTERNAL_CALL;
        setParam(*setup, UCE_MSGPARAM_EXT2_CLASS_MARK);
    }
    else
        trace(facade, SMFacade::TraceInfo,
              "Extermal call classmark either has received in Lintra-N or it is marked as internal");
}

bool readClassmarks(const ASN1::BEREncoded& element, sNqCallDiv& div, cUceSetup* setup, bool& external,
                    SMFacade* facade)
{
    bool doNotForward = setup->m_bDoNotForward != 0;
    external = false;
    const bool read = getClassMarks(element, div.m_classmarks, doNotForward, facade, external);
    setup->m_bDoNotForward = doNotForward ? 1 : 0;
    return read;
}
}  // namespace

// ---- value tables ----------------------------------------------------------

eRedirectingReason mapNQRedirectReasonToUce(uint32_t reason)
{
    switch (reason)
    {
    case NQ_DIVERSION_CFU: return UCE_REDIRECT_REASON_UNCONDITIONAL;
    case NQ_DIVERSION_CFB: return UCE_REDIRECT_REASON_BUSY;
    case NQ_DIVERSION_CFNR: return UCE_REDIRECT_REASON_NO_ANSWER;
    default: return UCE_REDIRECT_REASON_UNKNOWN;
    }
}

eNqDiversionReason mapUceRedirectReasonToNQ(int32_t reason)
{
    switch (reason)
    {
    case 2: case 4: case 14: case 15: case 17: case 20: return NQ_DIVERSION_CFNR;
    case 3: case 12: case 13: return NQ_DIVERSION_CFU;
    case 1: case 16: return NQ_DIVERSION_CFB;
    default: return NQ_DIVERSION_UNKNOWN;
    }
}

eNqDiversionReason getNqDiversionReason(uint32_t reason)
{
    return reason >= NQ_DIVERSION_CFU && reason <= NQ_DIVERSION_CFNR ? static_cast<eNqDiversionReason>(reason)
                                                                     : NQ_DIVERSION_UNKNOWN;
}

eNotificationSubscriptionOptions mapNQSubscriptionOptionsToUce(int32_t option)
{
    switch (option)
    {
    case NQ_SUBOPT_NO_NOTIFICATION: return UCE_NOTIFICATION_SUBSCRIPTION_NO_NOTIFICATION;
    case NQ_SUBOPT_WITHOUT_DIVERTED_TO_NR: return UCE_NOTIFICATION_SUBSCRIPTION_WITHOUT_DIVERTED_TO_NR;
    case NQ_SUBOPT_WITH_DIVERTED_TO_NR: return UCE_NOTIFICATION_SUBSCRIPTION_WITH_DIVERTED_TO_NR;
    default: return UCE_NOTIFICATION_SUBSCRIPTION_NOT_SET;
    }
}

eNqSubscriptionOption mapUceSubscriptionOptionsToNQ(int32_t option)
{
    switch (option)
    {
    case UCE_NOTIFICATION_SUBSCRIPTION_WITH_DIVERTED_TO_NR: return NQ_SUBOPT_WITH_DIVERTED_TO_NR;
    case UCE_NOTIFICATION_SUBSCRIPTION_WITHOUT_DIVERTED_TO_NR: return NQ_SUBOPT_WITHOUT_DIVERTED_TO_NR;
    default: return NQ_SUBOPT_NO_NOTIFICATION;
    }
}

// ---- records ---------------------------------------------------------------

void initNQDiversionReasonHistory(sNqDivRsnHist& history)
{
    std::memset(&history, 0, sizeof history);
}

void initDivertingLegInformation1(sNqDivertingLegInformation1& record)
{
    std::memset(&record, 0, sizeof record);
    record.nominatedNr.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    record.m_redirectionName.m_availability = 1;
    record.m_redirectionName.m_presentation = 4;
    initNQDiversionReasonHistory(record.m_divRsnHist);
}

void initDivertingLegInformation3(sNqDivertingLegInformation3& record)
{
    initCisDisplayInfo(record.m_redirectionParty);
    record.m_rsvd = 0;
}

void initDivertingLegInformation3(sNqDivertingLegInformation3& record, const sCisDisplayInfo& display)
{
    record.m_redirectionParty = display;
    record.m_rsvd = 0;
}

// ---- divertingLegInformation1 ---------------------------------------------

void add_divertingLegInfo1(SMFacade* facade, const sNqDivertingLegInformation1& record, Q931::ITU_Message& message)
{
    const sGenericDestAddress& nr = record.nominatedNr;
    if (nr.m_present == 0 || nr.m_address.m_addressType != UCE_ADDRESS_TYPE_E164 ||
        nr.m_address.m_e164.m_digits[0] == '\0')
    {
        trace(facade, SMFacade::TraceError, "TX DivertingLegInformation1 skipped: Absent nominatedNr");
        return;
    }
    Fields fields{ASN1::Integer(getNqDiversionReason(record.diversionReason), ID_ENUMERATED),
                  ASN1::Integer(record.subscriptionOption, ID_ENUMERATED), make_party_num(nr)};
    const sGenericName& name = record.m_redirectionName;
    if (name.m_type == 3 && name.m_availability == 0 && name.m_presentation != 4)
    {
        ASN1::BEREncoded encoded;
        Fields ext{NQ_Operation(NQ_EXT_REDIRECTION_NAME)};
        if (generate_NameIdentification(name, encoded, facade))
            ext.push_back(ASN1::BEREncoded::make(
                ASN1::TAG_SEQUENCE, Fields{ASN1::BEREncoded::make(0xA0, Fields{encoded})}));
        else
            ext.clear();
        fields.push_back(ASN1::BEREncoded::make(0xA9, ext));
    }
    addInvoke(facade, QsigOperation(QSIG_OP_DIVLEG_INFO1), ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields),
              message);
    trace(facade, SMFacade::TraceInfo, "TX " + recordText(record));
    facade->setGenerated_Divleg1();
    facade->clearGenerated_Divleg3();
}

bool decode_divertingLegInfo1(const ASN1::BEREncoded& argument, sNqDivertingLegInformation1& record,
                              cSIPQ_NumberFields* fields, SMFacade* facade)
{
    initDivertingLegInformation1(record);
    if (argument.empty() || !argument.hasSubfield(2))
        return false;
    record.diversionReason = static_cast<uint32_t>(numberOf(argument.Subfield(0)));
    record.subscriptionOption = static_cast<int32_t>(numberOf(argument.Subfield(1)));
    facade->clearSubOpt_Restriction();
    facade->clearDivLeg1_suppress();
    if (record.subscriptionOption == NQ_SUBOPT_NO_NOTIFICATION)
        facade->setDivLeg1_suppress();
    if (record.subscriptionOption == NQ_SUBOPT_NO_NOTIFICATION ||
        record.subscriptionOption == NQ_SUBOPT_WITHOUT_DIVERTED_TO_NR)
        facade->setSubOpt_Restriction();
    if (DecodePartyNumber(argument.Subfield(2), record.nominatedNr, facade) && fields != nullptr)
        fields->addField(3, QSIG_OP_DIVLEG_INFO1, 2, "divertingLegInfo1.nominatedNr", record.nominatedNr.m_address,
                         facade);
    facade->setRedirectionNr(record.nominatedNr);
    if (argument.hasSubfield(3))
    {
        const ASN1::BEREncoded ext = argument.Subfield(3);
        if (ext.tagClass() == ASN1::CLASS_CONTEXT && (ext.tagNumber() == 9 || ext.tagNumber() == 10) &&
            ext.hasSubfield(0) && ext.Subfield(0).tagNumber() == 0)
            parse_NameIdentification(ext.Subfield(0), record.m_redirectionName, facade);
    }
    trace(facade, SMFacade::TraceInfo, "RX " + recordText(record));
    return true;
}

// ---- divertingLegInformation2 ---------------------------------------------

void add_divertingLegInfo2(SMFacade* facade, const cUceSetup& setup, Q931::ITU_Message& message)
{
    const sUceRedirectingInfo& info = setup.m_redirectingInfo;
    if (info.redirectCounter == 0)
    {
        trace(facade, SMFacade::TraceError, "TX DivertingLegInformation2 skipped: diversionCounter is 0");
        return;
    }
    const eNqDiversionReason last = mapUceRedirectReasonToNQ(info.redirectReason);
    const eNqDiversionReason original = mapUceRedirectReasonToNQ(info.m_origRedirectingReason);
    Fields fields{ASN1::Integer(info.redirectCounter),
                  ASN1::Integer(info.redirectCounter == 1 ? original : last, ID_ENUMERATED),
                  ASN1::Integer(original, 0x80)};
    const bool divertingNr = numberPresent(setup, UCE_MSGPARAM_REDIRECTING_PARTY, setup.m_redirectingParty);
    const bool origCalledNr = numberPresent(setup, UCE_MSGPARAM_ORIG_CALLED_PARTY, setup.m_origCalledParty);
    if (divertingNr)
        fields.push_back(
            ASN1::BEREncoded::make(0xA1, Fields{make_PresentedNumberUnscreened(setup.m_redirectingParty.m_numInfo)}));
    if (origCalledNr)
        fields.push_back(
            ASN1::BEREncoded::make(0xA2, Fields{make_PresentedNumberUnscreened(setup.m_origCalledParty.m_numInfo)}));
    ASN1::BEREncoded name;
    if (namePresent(setup, UCE_MSGPARAM_REDIRECTING_PARTY, setup.m_redirectingParty) &&
        generate_NameIdentification(setup.m_redirectingParty, name, facade))
        fields.push_back(ASN1::BEREncoded::make(0xA3, Fields{name}));
    if (namePresent(setup, UCE_MSGPARAM_ORIG_CALLED_PARTY, setup.m_origCalledParty) &&
        generate_NameIdentification(setup.m_origCalledParty, name, facade))
        fields.push_back(ASN1::BEREncoded::make(0xA4, Fields{name}));
    addInvoke(facade, QsigOperation(QSIG_OP_DIVLEG_INFO2), ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields),
              message);

    std::ostringstream os;
    os << "TX DivertingLegInformation2\n";
    os << "  diversionCounter    = " << info.redirectCounter << "\n";
    os << "  diversionReason     = " << info.redirectReason << "  (mapped to = )" << last << "\n";
    os << "  origDiversionReason = " << info.m_origRedirectingReason << "  (mapped to = )" << original << "\n";
    os << "  divertingNr         = " << (divertingNr ? recordText(setup.m_redirectingParty.m_numInfo) : "N/A") << "\n";
    os << "  origCalledNr        = " << (origCalledNr ? recordText(setup.m_origCalledParty.m_numInfo) : "N/A") << "\n";
    os << "  redirectingName     = "
       << (namePresent(setup, UCE_MSGPARAM_REDIRECTING_PARTY, setup.m_redirectingParty)
               ? recordText(setup.m_redirectingParty.m_nameInfo)
               : "N/A")
       << "\n";
    os << "  origCalledName      = "
       << (namePresent(setup, UCE_MSGPARAM_ORIG_CALLED_PARTY, setup.m_origCalledParty)
               ? recordText(setup.m_origCalledParty.m_nameInfo)
               : "N/A")
       << "\n";
    trace(facade, SMFacade::TraceInfo, os.str());
}

bool decode_divertingLegInfo2(const ASN1::BEREncoded& argument, cUceSetup* setup, cSIPQ_NumberFields* fields,
                              SMFacade* facade)
{
    if (setup == nullptr || argument.empty() || !argument.hasSubfield(1))
        return false;
    sNqCallDiv div{};
    sUceRedirectingInfo& info = setup->m_redirectingInfo;
    setParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO);
    info.redirectCounter = static_cast<int32_t>(numberOf(argument.Subfield(0)));
    div.m_hopCounter = static_cast<uint32_t>(info.redirectCounter);
    div.m_flags |= sNqCallDiv::HOP_COUNTER;
    info.redirectReason = mapNQRedirectReasonToUce(static_cast<uint32_t>(numberOf(argument.Subfield(1))));

    std::size_t i = 2;
    const bool first = info.redirectCounter == 1;
    if (argument.hasSubfield(i) && argument.Subfield(i).tagNumber() == 0)
    {
        info.m_origRedirectingReason =
            first ? info.redirectReason
                  : mapNQRedirectReasonToUce(static_cast<uint32_t>(numberOf(argument.Subfield(i))));
        ++i;
    }
    else
        info.m_origRedirectingReason = first ? info.redirectReason : UCE_REDIRECT_REASON_UNKNOWN;

    initCisDisplayInfo(setup->m_redirectingParty);
    if (argument.hasSubfield(i) && argument.Subfield(i).tagNumber() == 1)
    {
        const ASN1::BEREncoded c = argument.Subfield(i);
        if (c.hasSubfield(0))
        {
            DecodePresentedNumber(c.Subfield(0), setup->m_redirectingParty, facade);
            setParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY);
            if (fields != nullptr)
                fields->addField(3, QSIG_OP_DIVLEG_INFO2, static_cast<uint8_t>(i), "divertingLegInfo2.divertingNr",
                                 setup->m_redirectingParty.m_numInfo, facade);
        }
        ++i;
    }
    initCisDisplayInfo(setup->m_origCalledParty);
    if (argument.hasSubfield(i) && argument.Subfield(i).tagNumber() == 2)
    {
        const ASN1::BEREncoded c = argument.Subfield(i);
        if (c.hasSubfield(0))
        {
            DecodePresentedNumber(c.Subfield(0), setup->m_origCalledParty, facade);
            setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
            if (fields != nullptr)
                fields->addField(3, QSIG_OP_DIVLEG_INFO2, static_cast<uint8_t>(i),
                                 "divertingLegInfo2.originalCalledNr", setup->m_origCalledParty.m_numInfo, facade);
        }
        else if (!first)
            makeNumUnavailable(&setup->m_origCalledParty);
        ++i;
    }
    if (argument.hasSubfield(i) && argument.Subfield(i).tagNumber() == 3 && argument.Subfield(i).hasSubfield(0))
    {
        parse_NameIdentification(argument.Subfield(i).Subfield(0), setup->m_redirectingParty, facade);
        setParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY);
        ++i;
    }
    if (argument.hasSubfield(i) && argument.Subfield(i).tagNumber() == 4 && argument.Subfield(i).hasSubfield(0))
    {
        parse_NameIdentification(argument.Subfield(i).Subfield(0), setup->m_origCalledParty, facade);
        setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
        ++i;
    }
    for (; argument.hasSubfield(i); ++i)
    {
        const ASN1::BEREncoded c = argument.Subfield(i);
        bool external = false;
        if (c.tagNumber() == 5)
        {
            if (readClassmarks(c, div, setup, external, facade))
                div.m_flags |= sNqCallDiv::CLASSMARKS;
            applyClassmarks(setup, external, facade);
        }
        else if (c.tagNumber() == 6)
        {
            const std::size_t count = c.numSubfields();
            for (std::size_t j = 0; j < count; ++j)
            {
                if (readClassmarks(c.Subfield(j), div, setup, external, facade))
                {
                    div.m_flags |= sNqCallDiv::CLASSMARKS;
                    applyClassmarks(setup, external, facade);
                    break;
                }
            }
        }
    }

    if (setup->m_pduLength == 0)
        setup->m_pduInfo.init();
    if (setup->m_pduInfo.addTLV(cUcePduInfo::eTLV_SIPQ_CallDiversion, sizeof div, &div) != PDU_OK)
        trace(facade, SMFacade::TraceInfo, "eTLV_SIPQ_CallDiversion TLV not written OK");
    else
    {
        setup->m_pduLength = setup->m_pduInfo.length();
        trace(facade, SMFacade::TraceInfo, "eTLV_SIPQ_CallDiversion TLV written OK");
    }
    populateDivLegInfo2OptionalFieldsToUCE(setup, facade);

    std::ostringstream os;
    os << setupRedirectingText("RX DivertingLegInformation2", *setup);
    os << "  Classmarks: 0x" << std::hex << setup->m_classMarks.classmarks << std::dec << "\n";
    os << "  redirectingParty    = " << displayOrNA(*setup, UCE_MSGPARAM_REDIRECTING_PARTY, setup->m_redirectingParty)
       << "\n";
    os << "  origCalledParty     = " << displayOrNA(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY, setup->m_origCalledParty)
       << "\n";
    os << "  uceSetup.m_bDoNotForward = "
       << (hasParam(*setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD) ? std::to_string(setup->m_bDoNotForward) : "N/A") << "\n";
    os << "RX " << div;
    trace(facade, SMFacade::TraceInfo, os.str());
    return true;
}

void populateDivLegInfo2OptionalFieldsToUCE(cUceSetup* setup, SMFacade* facade)
{
    if (setup == nullptr || !hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO))
        return;
    sCisDisplayInfo& orig = setup->m_origCalledParty;
    sCisDisplayInfo& redir = setup->m_redirectingParty;
    const bool first = setup->m_redirectingInfo.redirectCounter == 1;
    auto note = [facade](const char* text) { trace(facade, SMFacade::TraceInfo, text); };
    auto origNumberUnavailable = [&]() {
        makeNumUnavailable(&orig);
        setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
        note("FRN3446-divLegInfo2: Setting m_origCalledParty.Number to unavailable");
    };
    auto redirNumberUnavailable = [&]() {
        makeNumUnavailable(&redir);
        setParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY);
        note("FRN3446-divLegInfo2: Setting m_redirectingParty.Number to unavailable");
    };
    auto origNameUnavailable = [&]() {
        makeNameUnavailable(&orig);
        setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
        note("FRN3446-divLegInfo2: Setting m_originalCalledParty.Name to unavailable");
    };
    auto redirNameUnavailable = [&]() {
        makeNameUnavailable(&redir);
        setParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY);
        note("FRN3446-divLegInfo2: Setting m_redirectingParty.Name to unavailable");
    };

    const bool origNr = numberPresent(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY, orig);
    const bool redirNr = numberPresent(*setup, UCE_MSGPARAM_REDIRECTING_PARTY, redir);
    if (first && !origNr && redirNr)
    {
        copyNumber(redir, orig);
        setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
        note("FRN3446-divLegInfo2: m_origCalledParty.Number populated from m_redirectingParty.Number");
    }
    else if (first && origNr && !redirNr)
    {
        copyNumber(orig, redir);
        setParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY);
        note("FRN3446-divLegInfo2: m_redirectingParty.Number populated from m_origCalledParty.Number");
    }
    else
    {
        if (!origNr)
            origNumberUnavailable();
        if (!redirNr)
            redirNumberUnavailable();
    }

    const bool origName = namePresent(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY, orig);
    const bool redirName = namePresent(*setup, UCE_MSGPARAM_REDIRECTING_PARTY, redir);
    if (first && !origName && redirName)
    {
        copyName(redir, orig);
        setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
        note("FRN3446-divLegInfo2: m_origCalledParty.Name populated from m_redirectingParty.Name");
        return;
    }
    if (first && origName && !redirName)
    {
        copyName(orig, redir);
        setParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY);
        note("FRN3446-divLegInfo2: m_redirectingParty.Name populated from m_origCalledParty.Name");
        return;
    }
    if (!origName)
        origNameUnavailable();
    if (!redirName)
        redirNameUnavailable();
}

// ---- classmark extension ----------------------------------------------------

bool getClassMarks(ASN1::BEREncoded element, unsigned char* classmarks, bool& doNotForward, SMFacade* facade,
                   bool& externalCall)
{
    if (element.empty())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    if (element.tagClass() != ASN1::CLASS_CONTEXT || !element.hasSubfield(1))
        return false;
    const ASN1::BEREncoded argument = element.Subfield(1);
    if (!argument.hasSubfield(0))
        return true;
    const ASN1::BEREncoded ie = argument.Subfield(0);
    if (ie.Length() == 0 || ie.contents()[0] != IE_CLASSMARKS)
        return true;
    // Identifier 3 is below 80 hex: the element has a length octet, and
    // MakeIE refuses one whose contents do not fit.
    if (ie.Length() < 2)
        throw Q931::ITU_Message::InvalidContent("Insufficient Data");
    const Q931::ITU_IE classmarkIE = Q931::ITU_IE::MakeIE(ie.contents(), ie.Length());
    if (classmarks != nullptr)
        std::memcpy(classmarks, ie.contents() + 2, classmarkIE.Length());
    ClassmarkData data;
    data.decode_classmarks(classmarkIE, facade);
    if ((data.m_a & 0x80) != 0)
        doNotForward = true;
    if ((data.m_a & 0x20) != 0)
        facade->setSubOpt_Restriction();
    if ((data.m_a & 0x03) == 0x03)
    {
        trace(facade, SMFacade::TraceInfo, "It is external Call. The  Bit is set");
        externalCall = true;
    }
    return true;
}

// ---- divertingLegInformation3 ---------------------------------------------

void add_divertingLegInfo3(SMFacade* facade, const sNqDivertingLegInformation3& record, Q931::ITU_Message& message)
{
    const sCisDisplayInfo& party = record.m_redirectionParty;
    Fields fields{ASN1::Boolean(party.m_numberPresent != 0 ? party.m_numInfo.m_priv == 0 : true)};
    ASN1::BEREncoded name;
    if (party.m_namePresent != 0 && generate_NameIdentification(party, name, facade))
        fields.push_back(ASN1::BEREncoded::make(0xA0, Fields{name}));
    addInvoke(facade, QsigOperation(QSIG_OP_DIVLEG_INFO3), ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields),
              message);
    trace(facade, SMFacade::TraceInfo, "TX " + recordText(record));
    facade->setGenerated_Divleg3();
}

bool decode_divertingLegInfo3(const ASN1::BEREncoded& argument, sNqDivertingLegInformation3& record,
                              SMFacade* facade)
{
    initDivertingLegInformation3(record);
    if (argument.empty() || !argument.hasSubfield(0))
        return false;
    if (facade->isSubOpt_Restriction())
    {
        trace(facade, SMFacade::TraceInfo,
              "Subscription Option (from divLegInfo1) does not allow diversion disclosure. Ignore divLegInfo3 data.");
        return true;
    }
    trace(facade, SMFacade::TraceInfo, "Subscription Option (from divLegInfo1) allows diversion disclosure");
    sCisDisplayInfo& party = record.m_redirectionParty;
    if (facade->isReceived_DivLegInfo1())
    {
        const sGenericDestAddress& nr = facade->getRedirectionNr();
        convertUCENumber(nr.m_address, party.m_numInfo);
        party.m_numberPresent = 1;
        const ASN1::BEREncoded allowed = argument.Subfield(0);
        party.m_numInfo.m_priv = (allowed.Length() > 0 && allowed.contents()[0] != 0) ? 0 : 1;
        trace(facade, SMFacade::TraceInfo, "Using number from previously received divLegInfo1: " + recordText(nr));
    }
    if (argument.hasSubfield(1))
    {
        const ASN1::BEREncoded name = argument.Subfield(1);
        if (name.tagNumber() == 0 && name.hasSubfield(0))
            parse_NameIdentification(name.Subfield(0), party, facade);
    }
    trace(facade, SMFacade::TraceInfo, "RX " + recordText(record));
    return true;
}

// ---- diversion-reason history ----------------------------------------------

void add_NQDiversionReasonHistory(SMFacade* facade, const sNqDivRsnHist& history, Q931::ITU_Message& message)
{
    if (history.m_count == 0)
        return;
    const std::size_t count = std::min<std::size_t>(history.m_count, sNqDivRsnHist::MAX_REASONS);
    Fields reasons;
    for (std::size_t i = 0; i < count; ++i)
        reasons.push_back(ASN1::Integer(history.m_reasons[i]));
    addInvoke(facade, NQ_Operation(NQ_OP_DIVERSION_REASON_HISTORY),
              ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, reasons), message);
    trace(facade, SMFacade::TraceInfo, "TX " + recordText(history));
}

void decode_nqDiversionReasonHistory(const ASN1::BEREncoded& argument, sNqDivRsnHist& history, SMFacade* facade)
{
    initNQDiversionReasonHistory(history);
    for (std::size_t i = 0; history.m_count < sNqDivRsnHist::MAX_REASONS && argument.hasSubfield(i); ++i)
        history.m_reasons[history.m_count++] = static_cast<uint8_t>(numberOf(argument.Subfield(i)));
    trace(facade, SMFacade::TraceInfo, "RX " + recordText(history));
}

// ---- trace texts --------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, const sNqDivertingLegInformation3& record)
{
    return os << "DivertingLegInformation3\n  redirectionParty = " << record.m_redirectionParty << "\n";
}
}  // namespace LNQTM

std::ostream& operator<<(std::ostream& os, const sNqDivertingLegInformation1& record)
{
    using LNQTM::operator<<;
    os << "DivertingLegInformation1\n";
    os << "  diversionReason    = " << record.diversionReason << "\n";
    os << "  subscriptionOption = " << record.subscriptionOption << "\n";
    os << "  nominatedNr        = " << record.nominatedNr << "\n";
    return os;
}

std::ostream& operator<<(std::ostream& os, const sNqCallDiv& record)
{
    auto value = [&record](uint8_t flag, uint32_t v) {
        return (record.m_flags & flag) != 0 ? std::to_string(v) : std::string("N/A");
    };
    os << "sNqCallDiv:\n";
    os << "  m_hopCounter       = " << value(sNqCallDiv::HOP_COUNTER, record.m_hopCounter) << "\n";
    os << "  m_divertingAreaID  = " << value(sNqCallDiv::DIVERTING_AREA, record.m_divertingAreaID) << "\n";
    os << "  m_origCalledAreaID = " << value(sNqCallDiv::ORIG_CALLED_AREA, record.m_origCalledAreaID) << "\n";
    os << "  m_classmarks       = " << ((record.m_flags & sNqCallDiv::CLASSMARKS) != 0 ? "Present" : "N/A") << "\n";
    return os;
}

std::ostream& operator<<(std::ostream& os, const sNqDivRsnHist& record)
{
    os << "NQDiversionReasonHistory\n";
    os << "  Reason Count = " << static_cast<unsigned>(record.m_count) << "\n";
    os << "Reasons=";
    for (std::size_t i = 0; i < record.m_count && i < sNqDivRsnHist::MAX_REASONS; ++i)
        os << "  " << static_cast<unsigned>(record.m_reasons[i]);
    os << "\n";
    return os;
}
