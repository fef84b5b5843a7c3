// The proprietary Lintra-N facility both ways.
#include "LnqtmLintraN.h"

#include "Lnqtm.h"
#include "LnqtmCallIdentity.h"
#include "LnqtmConv.h"
#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "LnqtmPnsf.h"
#include "LnqtmTraces.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"

#include "UceMsgParam.h"
#include "UceSetup.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace LNQTM
{
namespace
{
// One Q.931-style element of a list: its offset and size; false at the end
// or for an element running past it.
bool nextElement(const std::vector<uint8_t>& list, std::size_t at, std::size_t& size)
{
    // An identifier with the top bit set is a complete element of one octet. Otherwise a length
    // octet follows, and 01 03 plus three octets gives size 5. On false, size may already hold the
    // length of the cut element, so callers must not use it.
    if (at >= list.size())
        return false;
    if ((list[at] & 0x80) != 0)
    {
        size = 1;
        return true;
    }
    if (at + 1 >= list.size())
        return false;
    size = 2 + static_cast<std::size_t>(list[at + 1]);
    return at + size <= list.size();
}

Q931::ITU_IE elementAt(const std::vector<uint8_t>& list, std::size_t at, std::size_t size)
{
    // Hands over the whole element, identifier and length included. The range must have passed
    // nextElement first, as nothing is checked here.
    return Q931::ITU_IE::MakeIE(list.data() + at, size);
}

// Ties an element identifier to the selector bit by which a caller asks for it and to the label
// under which the number is recorded.
struct sNumberKind
{
    uint8_t m_id;
    int m_selector;
    const char* m_name;
};
constexpr sNumberKind kNumbers[] = {
    {0x0C, LINTRA_N_CONNECTED_NUMBER, "linTra-N.conectedNumber"},
    {0x74, LINTRA_N_REDIRECTING_NUMBER, "linTra-N.redirectingNumber"},
    {0x76, LINTRA_N_REDIRECTION_NUMBER, "linTra-N.redirectionNumber"},
};
const sNumberKind* numberKindOf(uint8_t id)
{
    for (const sNumberKind& k : kNumbers)
        if (k.m_id == id)
            return &k;
    return nullptr;
}

// A result of 0 means the element isn't a name, which is how decode_lintraN sorts names from the
// other contents.
int nameSelectorOf(uint8_t id)
{
    switch (id)
    {
    case 0x7C: return LINTRA_N_CONNECTED_NAME;
    case 0x63: return LINTRA_N_REDIRECTING_NAME;
    case 0x61: return LINTRA_N_NAME_61;
    default: return 0;
    }
}

// A name element: octet 3 bits 7-6 the presentation, then the name.
void takeName(const std::vector<uint8_t>& list, std::size_t at, std::size_t size, sCisDisplayInfo& display,
              SMFacade* facade)
{
    // The length counts the presentation octet, so the name has length - 1 octets and starts at at
    // + 3. A presentation octet of 0xA0 gives (0xA0 >> 5) & 3 = 1, which marks the name as
    // private.
    const std::size_t length = size >= 2 ? list[at + 1] : 0;
    const uint8_t presentation = length >= 1 ? static_cast<uint8_t>((list[at + 2] >> 5) & 0x03) : 0;
    sCisNameInfo& n = display.m_nameInfo;
    n.m_priv = presentation == 1 ? 1 : 0;
    if (presentation == 2 || length < 2)
        n.m_outOfArea = 1;
    else
    {
        // One octet of m_name is held back so that the text stays terminated however long the
        // element is.
        const std::size_t kept = std::min<std::size_t>(length - 1, sizeof n.m_name - 1);
        std::memset(n.m_name, 0, sizeof n.m_name);
        std::memcpy(n.m_name, list.data() + at + 3, kept);
    }
    // Set even when the name is out of area, so a later name element of lower rank doesn't replace
    // it.
    display.m_namePresent = 1;
    const std::string converted = receivedDisplayName(std::string(n.m_name, strnlen(n.m_name, sizeof n.m_name)), facade);
    // The converted name may differ in length from the received one, so the field is cleared and
    // the copy bounded again; otherwise the tail of a longer original would remain.
    std::memset(n.m_name, 0, sizeof n.m_name);
    std::memcpy(n.m_name, converted.data(), std::min(converted.size(), sizeof n.m_name - 1));
}
}  // namespace

void add_lintra_n(const std::vector<uint8_t>* ieList, const std::vector<uint8_t>* contentList, SMFacade* facade,
                  Q931::ITU_Message& message, bool notification)
{
    const bool hasIes = ieList != nullptr && !ieList->empty();
    const bool hasContents = contentList != nullptr && !contentList->empty();
    // With nothing to carry, the message stays as it was and no operation number is allocated.
    if (!hasIes && !hasContents)
        return;
    // The context tags 0x80, 0x81 and 0x82 are the tag numbers 0, 1 and 2 that decode_lintraN
    // looks for. Absent fields are left out, and a missing first field reads back as no
    // notification.
    std::vector<ASN1::BEREncoded> fields;
    if (notification)
        fields.push_back(ASN1::Integer(1, 0x80));
    if (hasIes)
        fields.push_back(ASN1::BEREncoded::make(0x81, *ieList));
    if (hasContents)
        fields.push_back(ASN1::BEREncoded::make(0x82, *contentList));
    const ASN1::BEREncoded argument = ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields);
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseInvoke(facade->allocOperation(), NQ_Operation(LNQ_OP_LINTRA_N), argument)),
                  facade);
}

bool decode_lintraN(const ASN1::BEREncoded& argument, SMFacade* facade, bool& notification,
                    cSIPQ_NumberFields* fields, int selector, sCisDisplayInfo* display, int& found,
                    ClassmarkData* classmarks, PNSF_IE* pnsf, Q931::CauseIE* cause)
{
    // Both results are reset before the first return, so a caller finds defined values even after
    // a refusal.
    notification = false;
    found = 0;
    // A display record is filled when the caller passes one and also selects at least one kind of
    // name or number.
    const bool displayOut = display != nullptr && selector != 0;
    if (fields == nullptr && !displayOut && classmarks == nullptr && pnsf == nullptr && cause == nullptr)
        return false;
    std::vector<uint8_t> ies;
    std::vector<uint8_t> contents;
    const std::size_t count = argument.numSubfields();
    for (std::size_t i = 0; i < count; ++i)
    {
        // Fields are recognised by tag, not by position. If a tag is repeated, the last value of
        // an element list replaces the earlier one.
        const ASN1::BEREncoded e = argument.Subfield(i);
        if (e.tagClass() != ASN1::CLASS_CONTEXT)
            continue;
        switch (e.tagNumber())
        {
        case 0:
            if (!e.isConstructed() && e.Length() >= 1 && e.intValue() == 1)
                notification = true;
            break;
        case 1: ies = e.contentOctets(); break;
        case 2: contents = e.contentOctets(); break;
        default: break;
        }
    }
    if (notification)
        sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__, "Lintra-N: messageType is NOTIFY");
    // The notification flag alone doesn't make the call succeed, but it stays set for the caller.
    if (ies.empty() && contents.empty())
        return false;
    bool result = false;
    std::size_t size = 0;
    std::size_t index = 0;
    // The index counts the elements stepped over as well, so a recorded number keeps its position
    // in the list. Size and index advance in the loop header, which lets the body use continue
    // freely.
    for (std::size_t at = 0; nextElement(ies, at, size); at += size, ++index)
    {
        const uint8_t id = ies[at];
        if (id == Q931::IE_CAUSE && cause != nullptr)
        {
            found |= LINTRA_N_FOUND_CAUSE;
            *cause = Q931::CauseIE(elementAt(ies, at, size));
            sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__, "Lintra-N: CAUSE");
            result = true;
            continue;
        }
        const sNumberKind* kind = numberKindOf(id);
        if (kind == nullptr)
            continue;
        sCisNumInfo number{};
        initCisNumInfo(number);
        DecodeInvokingNumberIE(elementAt(ies, at, size), number);
        // The connected number, 0x0C, replaces whatever is there, while the others fill an empty
        // place. 0x74 followed by 0x0C therefore shows the connected number, and so does the
        // reverse order.
        if (displayOut && (selector & kind->m_selector) != 0 &&
            (id == 0x0C || display->m_numberPresent == 0))
        {
            display->m_numInfo = number;
            display->m_numberPresent = 1;
        }
        if (fields != nullptr)
            fields->addField(NUMBER_FIELD_LINTRA_N_IE, id, static_cast<uint8_t>(index), kind->m_name, number, facade);
        // A recognised number counts as success even if neither the display nor the field list
        // took it.
        result = true;
    }
    // The loop has no condition of its own because the reason for stopping matters: the end of the
    // list is normal, a cut classmark element is not. When that throws, results already stored
    // from earlier elements remain with the caller.
    for (std::size_t at = 0;; at += size)
    {
        if (!nextElement(contents, at, size))
        {
            // A classmark element cut short is refused, not stepped over.
            if (classmarks != nullptr && at < contents.size() && contents[at] == IE_CLASSMARKS)
                throw Q931::ITU_Message::INSUFFICIENT_DATA;
            break;
        }
        const uint8_t id = contents[at];
        const int nameSelector = nameSelectorOf(id);
        if (nameSelector != 0)
        {
            // Names follow the same ranking as numbers: 0x7C overrides, and the first of the
            // others is kept.
            if (displayOut && (selector & nameSelector) != 0 && (id == 0x7C || display->m_namePresent == 0))
            {
                takeName(contents, at, size, *display, facade);
                result = true;
            }
            continue;
        }
        if (id == IE_CLASSMARKS && classmarks != nullptr)
        {
            // A classmark element that can't be translated is traced and skipped; the elements
            // after it are still read, and its found bit stays clear.
            if (classmarks->decode_classmarks(elementAt(contents, at, size), facade))
            {
                found |= LINTRA_N_FOUND_CLASSMARKS;
                result = true;
            }
            else
                facade->Trace(SMFacade::TraceError, "Failed to translate CLASSMARKS");
            continue;
        }
        if (id == 0x01 && pnsf != nullptr)
        {
            *pnsf = PNSF_IE(elementAt(contents, at, size));
            found |= LINTRA_N_FOUND_PNSF;
            sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                        "Lintra-N: PNSF with code=" + std::to_string(pnsf->privateFacilityCode()));
            result = true;
        }
    }
    if (display != nullptr)
        facade->Trace(SMFacade::TraceInfo, ("Lintra-N: " + recordText(*display)).c_str());
    return result;
}

namespace
{
constexpr uint8_t kNoCause[] = {0x08, 0x02, 0x80, 0xFF};
}  // namespace

// Gives every part a usable value before decoding, with the same starting classmarks as
// handle_lintra_n. The found bits, not these values, tell what was received.
sLintraNParts::sLintraNParts()
    : m_cause(Q931::ITU_IE::MakeIE(kNoCause, sizeof kNoCause)), m_pnsf(0), m_classmarks(0x18, 0x03, 0x00)
{
    initCisDisplayInfo(m_display);
}

bool decodeLintraNParts(const ASN1::BEREncoded& argument, SMFacade* facade, int selector, sLintraNParts& parts,
                        bool withCause)
{
    bool notification = false;
    // The notification flag is dropped here. Without withCause, cause elements are passed over and
    // m_cause keeps its previous value. As classmarks are requested on each call, the exception
    // for a cut classmark element can leave this function.
    return decode_lintraN(argument, facade, notification, activeNumberFields(), selector, &parts.m_display, parts.m_found,
                          &parts.m_classmarks, &parts.m_pnsf, withCause ? &parts.m_cause : nullptr);
}

void get_lintraN_cause(const Q931::CauseIE& cause, SMFacade* facade)
{
    const Q931::CauseIE copy(cause);
    const uint8_t value = copy.causeValue();
    // Values under another coding standard are traced but not stored.
    if (copy.codingStandard() == 3)
        facade->setLintraNCauseIEPrivateCodingCauseCode(value);
    sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                "Lintra-N Cause IE with CV(" + std::to_string(value) + ") received");
}

bool add_lintraN_cause(std::vector<uint8_t>& list, uint8_t cause, Q931::Locations location)
{
    // 128 selects the private cause: 0xE0 carries coding standard 3 and 0x81 the value 1, so
    // get_lintraN_cause at the receiver stores 1. The location is ignored in this case.
    if (cause == 128)
    {
        list.insert(list.end(), {Q931::IE_CAUSE, 0x02, 0xE0, 0x81});
        return true;
    }
    // The value must fit in seven bits beside the top bit, and 0 and 127 are refused too; the list
    // is then left unchanged. Cause 16 at location 1 appends 0x81 and 0x90 after the identifier
    // and length.
    if (cause < 1 || cause > 126)
        return false;
    list.insert(list.end(), {Q931::IE_CAUSE, 0x02, static_cast<uint8_t>(0x80 | (location & 0x0F)),
                             static_cast<uint8_t>(0x80 | cause)});
    return true;
}

void add_iocApdu(const sGIDData* gid, const sTIDData* tid, Q931::ITU_Message& message, SMFacade* facade)
{
    if (gid == nullptr || tid == nullptr)
        return;
    addFacilityIE(message, make_IOC_IE(*gid, *tid, facade), facade);
    facade->Trace(SMFacade::TraceInfo, "add_iocApdu: Generated IOC");
}
namespace
{
void setupInfo(SMFacade* facade, const std::string& text) { facade->Trace(SMFacade::TraceInfo, text.c_str()); }

// The classmarks of the facility into the SETUP.
void setupClassmarks(const ClassmarkData& marks, cUceSetup& setup, SMFacade* facade)
{
    setParam(setup, UCE_MSGPARAM_EXT3_LINTRA_CLASSMARKS_RECEIVED);
    setup.m_ccCallbackPossible = marks.m_b & 0x01;
    // A reference, so the trace further down shows the word as toUceClassmarks left it.
    uint32_t& word = setup.m_classMarks.classmarks;
    if ((marks.m_a & 0x01) != 0)
    {
        setupInfo(facade, "RX-SETUP: Classmark indicates internal/External call. The flag should not overwritten by "
                          "any other FacilityIE");
        facade->setIntExteClassmark_received(true);
    }
    // Only the external mark survives the rules; the facility's external
    // indication sets it.
    marks.toUceClassmarks(setup.m_classMarks);
    const bool doNotForward = (marks.m_a & 0x80) != 0;
    setParam(setup, UCE_MSGPARAM_EXT2_CLASS_MARK);
    trace_uce_classmarks("UceSetup classmarks", word);
    if (doNotForward)
    {
        setParam(setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD);
        setup.m_bDoNotForward = 1;
        setupInfo(facade, "RX-SETUP: Classmark indicates 'Do Not Forward'");
    }
}

// The request's code and first qualifier octet, as the answer repeats them.
void pendPnsfAnswer(const PNSF_IE& pnsf, bool reject, SMFacade* facade)
{
    const uint8_t code = pnsf.privateFacilityCode();
    setupInfo(facade, "RX-SETUP: PNSF #" + std::to_string(code) +
                          (reject ? " request will be rejected in the first end-to-end msg"
                                  : " request will be acknowledged in the first end-to-end msg"));
    // Only the answer is prepared here; it goes out with a later message. If the request has no
    // qualifier octet, the second place is a zero filler and the length of 1 excludes it.
    const char request[2] = {static_cast<char>(code), static_cast<char>(pnsf.hasOctet4(0) ? pnsf.octet4(0) : 0)};
    const uint8_t length = pnsf.hasOctet4(0) ? 2 : 1;
    if (reject)
        facade->setRejectPNSFRequest(request, length);
    else
        facade->setAckPNSFRequest(request, length);
}

// A speaker-phone control request: an intercom call, started as a service
// when the request names its kind (00 01 00 two-way, 00 01 one-way).
void setupIntercom(const PNSF_IE& pnsf, cUceSetup& setup, SMFacade* facade)
{
    setupInfo(facade, "RX-SETUP: PNSF indicates 'Intercom Call' ");
    // The call is marked as intercom before the fields are checked, so an incomplete request still
    // sets the flag but starts no service.
    facade->setIntercomCall(true);
    // An absent octet matches nothing, not even 0. That is what separates 00 01 00, mode 1, from
    // 00 01, mode 0.
    auto octet = [&pnsf](std::size_t i, uint8_t value) { return pnsf.hasOctet4(i) && pnsf.octet4(i) == value; };
    if (!octet(0, 0) || !octet(1, 1))
    {
        setupInfo(facade, "RX-SETUP: Intercom Call the PNSF does not contain the minimum fields");
        return;
    }
    setup.m_intercomMode = octet(2, 0) ? 1 : 0;
    setup.m_svcInitRequest.m_startService = 1;
    setup.m_svcInitRequest.m_startServiceId = SERVICE_INTERCOM;
    setParam(setup, UCE_MSGPARAM_EXT3_INTERCOM);
}
}  // namespace

void handle_lintra_n(const ASN1::BEREncoded& argument, cUceBaseMsg* msg, SMFacade* facade,
                     cSIPQ_NumberFields* fields)
{
    if (facade == nullptr)
        return;
    // The cast to cUceSetup below relies on this test of the message type.
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
    {
        facade->Trace(SMFacade::TraceInfo, "RX-SETUP: Invalid Uce msg for handling of the Lintra-N IE");
        return;
    }
    cUceSetup& setup = *reinterpret_cast<cUceSetup*>(msg);
    ClassmarkData marks(0x18, 0x03, 0x00);
    PNSF_IE pnsf(0);
    facade->Trace(SMFacade::TraceInfo, "RX-SETUP: Found Lintra-N IE");
    bool notification = false;
    int found = 0;
    bool decoded = false;
    try
    {
        // Selector 0 and the null display and cause leave names and causes unread; numbers go to
        // fields when it is given.
        decoded = decode_lintraN(argument, facade, notification, fields, 0, nullptr, found, &marks, &pnsf, nullptr);
    }
    catch (const std::logic_error&)
    {
        decoded = false;
    }
    // Also reached when the facility decodes but holds nothing this call asked for. Number fields
    // recorded before a failure are not taken back.
    if (!decoded)
    {
        facade->Trace(SMFacade::TraceError, "RX-SETUP: Lintra-N IE decoding failure");
        return;
    }
    // Classmarks are applied before the PNSF test, as that test ends the function when no request
    // is present.
    if ((found & LINTRA_N_FOUND_CLASSMARKS) != 0)
        setupClassmarks(marks, setup, facade);
    if ((found & LINTRA_N_FOUND_PNSF) == 0)
        return;
    // Intrusion requests are set up for rejection and forced release for acknowledgement; a code
    // not listed gets no answer from here.
    switch (pnsf.privateFacilityCode())
    {
    case PNSF_INTRUSION:
    case PNSF_EMERGENCY_INTRUSION: pendPnsfAnswer(pnsf, true, facade); break;
    case PNSF_FORCED_RELEASE: pendPnsfAnswer(pnsf, false, facade); break;
    case PNSF_SPEAKER_PHONE: setupIntercom(pnsf, setup, facade); break;
    default: break;
    }
}
}  // namespace LNQTM
