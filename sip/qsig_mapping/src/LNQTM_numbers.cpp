// Value conversions between the call engine's number records and the Q.931
// and Q.932 code points, and the party numbers and presented numbers of
// operation arguments and number elements decoded and built.
#include "LnqtmNumbers.h"

#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmTraces.h"
#include "Q931Elements.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace LNQTM
{
// ---- code points ----
int32_t npiQ931ToUce(uint8_t npi)
{
    return npi == 1 ? UCE_NP_ISDN : npi == 9 ? UCE_NP_PRIVATE : UCE_NP_UNKNOWN;
}
uint8_t npiUceToQ931(int32_t plan)
{
    return plan == UCE_NP_ISDN ? 1 : plan == UCE_NP_PRIVATE ? 9 : 0;
}
Q932::PartyChoice npiQ931ToQ932(uint8_t npi)
{
    return npi == 1 ? Q932::PARTY_PUBLIC : npi == 9 ? Q932::PARTY_PRIVATE : Q932::PARTY_UNKNOWN;
}
uint8_t npiQ932toQ931(uint32_t choice)
{
    return choice == Q932::PARTY_PUBLIC ? 1 : choice == Q932::PARTY_PRIVATE ? 9 : 0;
}
uint8_t q931_noa(int32_t, int32_t noa)
{
    switch (noa)
    {
    case UCE_NOA_SUBSCRIBER: return 4;
    case UCE_NOA_NATIONAL: return 2;
    case UCE_NOA_INTERNATIONAL: return 1;
    default: return 0;
    }
}
int32_t party_noa(uint8_t, uint8_t ton)
{
    switch (ton)
    {
    case 1: return UCE_NOA_INTERNATIONAL;
    case 2: return UCE_NOA_NATIONAL;
    case 4: return UCE_NOA_SUBSCRIBER;
    default: return UCE_NOA_UNKNOWN;
    }
}
uint8_t presUceToQ931(uint8_t presentation)
{
    return presentation == 1 ? 1 : presentation == 0 || presentation == 2 ? 0 : 2;
}
uint8_t presCisNumInfoToQ931(const sCisNumInfo* n)
{
    return n->m_priv != 0 ? 1 : n->m_outOfArea != 0 ? 2 : 0;
}
Q932::Presentations presCisNumInfoToQ932(const sCisNumInfo* n)
{
    if (n->m_outOfArea == 0)
        return n->m_priv != 0 ? Q932::PRESENTATION_RESTRICTED_NUMBER : Q932::PRESENTATION_ALLOWED;
    return n->m_priv != 0 ? Q932::PRESENTATION_RESTRICTED : Q932::NUMBER_NOT_AVAILABLE;
}
Q932::Presentations presUceAddrToQ932(const sUceOrigAddressElement* a)
{
    if (a->m_address.m_addressType != UCE_ADDRESS_TYPE_E164)
        return Q932::NUMBER_NOT_AVAILABLE;
    switch (a->m_presentationIndicator)
    {
    case 1: return a->m_address.m_e164.m_digits[0] != '\0' ? Q932::PRESENTATION_RESTRICTED_NUMBER : Q932::PRESENTATION_RESTRICTED;
    case 0:
    case 2: return Q932::PRESENTATION_ALLOWED;
    default: return Q932::NUMBER_NOT_AVAILABLE;
    }
}
uint8_t scrnQ931ToUce(uint8_t s) { return s; }
uint8_t scrnUceToQ931(uint8_t s) { return s >= 1 && s <= 3 ? s : 0; }
uint8_t scrnQ932ToQ931(uint32_t s) { return s < 4 ? static_cast<uint8_t>(s) : 0; }
uint8_t scrnQ931ToQ932(uint8_t s) { return s < 4 ? s : 0; }

int32_t qsig_to_uce_pr_error(uint32_t error)
{
    switch (error)
    {
    case 3: return 0;
    case 1000: return 1;
    case 1002: return 2;
    case 1003: return 3;
    case 1004: return 4;
    case 1005: return 5;
    case 1006: return 6;
    case 1001: return 7;
    case 10: return 8;
    default: return 9;
    }
}
uint32_t uce_to_qsig_pr_error(int32_t error)
{
    static constexpr uint32_t kErrors[] = {3, 1000, 1002, 1003, 1004, 1005, 1006, 1001, 10};
    return error >= 0 && error <= 8 ? kErrors[error] : 1008;
}
int32_t qsig_to_uce_pr_problem_type(uint32_t type) { return type >= 1 && type <= 3 ? static_cast<int32_t>(type) : 0; }
uint32_t uce_to_qsig_pr_problem_type(int32_t type) { return type >= 1 && type <= 3 ? static_cast<uint32_t>(type) : 0; }
uint32_t uce_to_qsig_reroute_error(uint32_t error)
{
    switch (error)
    {
    case 1: return 12;
    case 2: return 24;
    case 5: return 10;
    default: return 3;
    }
}
uint32_t qsig_to_uce_reroute_error(uint32_t error)
{
    return error == 10 ? 5 : error == 24 ? 2 : 1;
}

uint8_t uce_codingStandard(uint8_t coding) { return coding; }
uint8_t q931_codingStandard(uint8_t coding) { return coding; }
uint8_t q931_location(uint8_t location) { return uce_location(location); }
uint8_t uce_progress(uint8_t description) { return description; }
uint8_t q931_progress(uint8_t description) { return description; }

// ---- trace names ----
namespace
{
// Presentation values of the engine's addresses and names.
constexpr uint8_t gPresAllow = 0;
constexpr uint8_t gPresRestrict = 1;
constexpr uint8_t gPresToggle = 2;
constexpr uint8_t gPresNotAvail = 4;

struct sValueName
{
    int64_t m_value;
    const char* m_name;
};
template <std::size_t N>
std::string nameOf(const sValueName (&table)[N], int64_t value)
{
    for (const sValueName& v : table)
        if (v.m_value == value)
            return v.m_name;
    char text[16];
    // The value as the unsigned 32 bits it is held in (-1 is FFFFFFFF).
    std::snprintf(text, sizeof text, "[%4.4X] ", static_cast<uint32_t>(value));
    return text;
}
constexpr sValueName gNumPlans[] = {{0, "Unknown(0)"}, {1, "ISDN(1)"}, {5, "Private(5)"}};
constexpr sValueName gCalledNoas[] = {{0, "Unk(0)"}, {1, "Subs(1)"}, {3, "Natl(3)"}, {4, "Intl(4)"}};
constexpr sValueName gPresInds[] = {{0, "Allow"}, {1, "Restrict"}, {2, "Toggle"}, {3, "No Ind"}, {4, "Not Avail"}};
constexpr sValueName gScreenInds[] = {
    {0, "UserUnscreened(0)"}, {1, "UserVerified(1)"}, {2, "UserFailed(2)"}, {3, "Network(3)"}};
constexpr sValueName gNameTypes[] = {
    {0, "Unknown"}, {1, "CallingName"}, {2, "OriginalCalledName"}, {3, "RediretingName"}, {4, "ConnectedName"}};
constexpr sValueName gNameAvailabilities[] = {{0, "Available"}, {1, "NotAvailable"}};
}  // namespace
std::string uce_num_plans(int32_t plan) { return nameOf(gNumPlans, plan); }
std::string uce_called_noas(int32_t noa) { return nameOf(gCalledNoas, noa); }
std::string uce_pres_inds(uint32_t presentation) { return nameOf(gPresInds, presentation); }
std::string screen_inds(uint32_t screening) { return nameOf(gScreenInds, screening); }
std::string name_types(uint32_t type) { return nameOf(gNameTypes, type); }
std::string name_availabilities(uint32_t availability) { return nameOf(gNameAvailabilities, availability); }

// ---- records ----
void initCisNumInfo(sCisNumInfo& n)
{
    n.m_priv = 0;
    n.m_outOfArea = 0;
    n.m_noa = UCE_NOA_UNKNOWN;
    n.m_numberingPlan = UCE_NP_ISDN;
    n.m_number.setDnNull();
}
void initCisNameInfo(sCisNameInfo& n)
{
    n.m_priv = 0;
    n.m_outOfArea = 0;
    std::memset(n.m_name, 0, sizeof n.m_name);
}
void initCisDisplayInfo(sCisDisplayInfo& d)
{
    d.m_numberPresent = 0;
    d.m_namePresent = 0;
    initCisNumInfo(d.m_numInfo);
    initCisNameInfo(d.m_nameInfo);
}
void makeNumUnavailable(sCisDisplayInfo* d)
{
    if (d == nullptr || d->m_numberPresent != 0)
        return;
    d->m_numberPresent = 1;
    d->m_numInfo.m_priv = 0;
    d->m_numInfo.m_outOfArea = 1;
    d->m_numInfo.m_number.setDnNull();
    d->m_numInfo.m_noa = UCE_NOA_UNKNOWN;
    d->m_numInfo.m_numberingPlan = UCE_NP_UNKNOWN;
}
void makeNameUnavailable(sCisDisplayInfo* d)
{
    if (d == nullptr || d->m_namePresent != 0)
        return;
    d->m_namePresent = 1;
    d->m_nameInfo.m_priv = 0;
    d->m_nameInfo.m_outOfArea = 1;
    d->m_nameInfo.m_name[0] = '\0';
}
void makeNumNameConsistent(sCisDisplayInfo* d)
{
    if (d == nullptr || (d->m_numberPresent != 0) == (d->m_namePresent != 0))
        return;
    makeNumUnavailable(d);
    makeNameUnavailable(d);
}

void copy_uce_digits(const char* digits, std::size_t length, char (&target)[32], SMFacade* facade)
{
    std::memset(target, 0, sizeof target);
    if (digits == nullptr)
        return;
    if (length >= sizeof target)
    {
        facade->Trace(SMFacade::TraceSevere, ("ERROR: Too many IE digits (" + std::string(digits, length) +
                                              "), truncated to (" + std::string(digits, 31) + ")")
                                                 .c_str());
        length = 31;
    }
    std::memcpy(target, digits, length);
}

void convertUCENumber(const sUceOrigAddressElement& from, sCisNumInfo& to)
{
    const sE164Address& e = from.m_address.m_e164;
    const bool empty = e.m_digits[0] == '\0';
    to.m_number.setDn(std::string_view(e.m_digits, strnlen(e.m_digits, sizeof e.m_digits)));
    to.m_noa = e.m_natureOfAddress;
    to.m_numberingPlan = e.m_numberingPlan;
    if (from.m_presentationIndicator == 1)
    {
        to.m_priv = 1;
        to.m_outOfArea = empty ? 1 : 0;
    }
    else
    {
        to.m_priv = 0;
        to.m_outOfArea = from.m_presentationIndicator == 0 || from.m_presentationIndicator == 2 ? 0 : 1;
    }
}

void convertUCENumber(const sCisNumInfo& from, sUceOrigAddressElement& to)
{
    to.m_presentationIndicator = from.m_priv != 0 ? 1 : from.m_outOfArea != 0 ? 3 : 0;
    to.m_screeningIndicator = 0;
    to.m_reason = 0;
    to.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    to.m_address.m_e164.m_natureOfAddress = from.m_noa;
    to.m_address.m_e164.m_numberingPlan = from.m_numberingPlan;
    const std::string_view dn = from.m_number.getDn();
    std::memset(to.m_address.m_e164.m_digits, 0, sizeof to.m_address.m_e164.m_digits);
    std::memcpy(to.m_address.m_e164.m_digits, dn.data(), std::min<std::size_t>(dn.size(), 31));
}

void convertUCENumber(const sUceGenericAddressElement& from, sCisNumInfo& to)
{
    const sE164Address& e = from.m_e164;
    to.m_number.setDn(std::string_view(e.m_digits, strnlen(e.m_digits, sizeof e.m_digits)));
    to.m_noa = e.m_natureOfAddress;
    to.m_numberingPlan = e.m_numberingPlan;
    to.m_priv = 0;
    to.m_outOfArea = 0;
}

void convertUCENumber(const sCisNumInfo& from, sGenericDestAddress& to)
{
    sE164Address& e = to.m_address.m_e164;
    e.m_natureOfAddress = from.m_noa;
    e.m_numberingPlan = from.m_numberingPlan;
    const std::string_view dn = from.m_number.getDn();
    std::memset(e.m_digits, 0, sizeof e.m_digits);
    std::memcpy(e.m_digits, dn.data(), std::min<std::size_t>(dn.size(), 31));
    to.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    to.m_present = 1;
}

void convertUCEName(const sGenericName& from, sCisNameInfo& to)
{
    const std::size_t length = strnlen(from.m_name, std::min(sizeof from.m_name, sizeof to.m_name - 1));
    std::memset(to.m_name, 0, sizeof to.m_name);
    std::memcpy(to.m_name, from.m_name, length);
    if (from.m_presentation == gPresRestrict)
    {
        to.m_priv = 1;
        to.m_outOfArea = length == 0 ? 1 : 0;
    }
    else
    {
        to.m_priv = 0;
        to.m_outOfArea = from.m_presentation == gPresAllow || from.m_presentation == gPresToggle ? 0 : 1;
    }
}

void convertUCEName(const sCisNameInfo& from, sGenericName& to)
{
    const std::size_t length = strnlen(from.m_name, sizeof from.m_name - 1);
    std::memset(to.m_name, 0, sizeof to.m_name);
    std::memcpy(to.m_name, from.m_name, length);
    to.m_availability = 0;
    if (from.m_priv != 0)
    {
        to.m_presentation = gPresRestrict;
        if (from.m_outOfArea != 0 && length == 0)
            to.m_availability = 1;
    }
    else if (from.m_outOfArea != 0)
    {
        to.m_presentation = gPresNotAvail;
        to.m_availability = 1;
    }
    else
        to.m_presentation = gPresAllow;
}

bool compareUCENumbers(const sUceOrigAddressElement& a, const sCisNumInfo& n)
{
    const sE164Address& e = a.m_address.m_e164;
    const std::string_view digits(e.m_digits, strnlen(e.m_digits, sizeof e.m_digits));
    if (digits != n.m_number.getDn() || e.m_natureOfAddress != n.m_noa || e.m_numberingPlan != n.m_numberingPlan)
        return false;
    switch (a.m_presentationIndicator)
    {
    case gPresRestrict: return n.m_priv != 0 && n.m_outOfArea == 0;
    case gPresAllow:
    case gPresToggle: return n.m_priv == 0 && (n.m_outOfArea != 0) == digits.empty();
    default: return n.m_priv == 0 && n.m_outOfArea != 0;
    }
}

bool handle_progress(const Q931::ITU_IE& ie, sProgressIndicator& pi, SMFacade*)
{
    if (ie.Id() != Q931::IE_PROGRESS)
        return false;
    const Q931::ProgressIE progress(ie);
    pi.m_codingStandard = uce_codingStandard(progress.codingStandard());
    pi.m_location = uce_location(progress.location());
    pi.m_description = uce_progress(progress.description());
    return true;
}

bool handle_notification(const Q931::ITU_IE& ie, eNotificationIndicator&, SMFacade*)
{
    if (ie.Id() != Q931::IE_NOTIFICATION)
        return false;
    // Checked only: no description has an engine value of its own.
    const Q932::NotificationIE checked(ie);
    return false;
}

// ---- party numbers decoded ----
namespace
{
// Plan and nature of a checked party number.
void planAndNature(const Q932::PartyNumber& p, int32_t& plan, int32_t& noa)
{
    const uint8_t npi = npiQ932toQ931(p.choice());
    noa = p.choice() == Q932::PARTY_PUBLIC || p.choice() == Q932::PARTY_PRIVATE ? party_noa(npi, p.typeOfNumber())
                                                                               : UCE_NOA_UNKNOWN;
    plan = npiQ931ToUce(npi);
}

constexpr int32_t kAddressQualifier = 4;
}  // namespace

namespace
{
// A checked party number with its plan and nature; false with the trace
// when it is malformed.
bool readPartyNumber(const ASN1::BEREncoded& e, std::string& digits, int32_t& plan, int32_t& noa, SMFacade* facade)
{
    try
    {
        const Q932::PartyNumber p(e);
        planAndNature(p, plan, noa);
        digits = p.digits();
        return true;
    }
    catch (const std::logic_error&)
    {
        facade->Trace(SMFacade::TraceError, "Improperly formatted PartyNumber field");
        return false;
    }
}
}  // namespace

bool DecodePartyNumber(const ASN1::BEREncoded& e, sCisNumInfo& n, SMFacade* facade)
{
    std::string digits;
    int32_t plan = 0;
    int32_t noa = 0;
    if (!readPartyNumber(e, digits, plan, noa, facade))
        return false;
    n.m_numberingPlan = plan;
    n.m_noa = noa;
    n.m_number.setDn(digits);
    return true;
}

bool DecodePartyNumber(const ASN1::BEREncoded& e, sUceGenericAddressElement& a, SMFacade* facade)
{
    std::string digits;
    int32_t plan = 0;
    int32_t noa = 0;
    if (!readPartyNumber(e, digits, plan, noa, facade))
        return false;
    a.m_addressType = UCE_ADDRESS_TYPE_E164;
    a.m_e164.m_numberingPlan = plan;
    a.m_e164.m_natureOfAddress = noa;
    copy_uce_digits(digits.data(), digits.size(), a.m_e164.m_digits, facade);
    return true;
}

bool DecodePartyNumber(const ASN1::BEREncoded& e, sGenericDestAddress& d, SMFacade* facade)
{
    d.m_present = 0;
    if (!DecodePartyNumber(e, d.m_address, facade))
        return false;
    d.m_present = 1;
    return true;
}

bool DecodePresentedNumber(const ASN1::BEREncoded& e, sCisNumInfo& n, SMFacade* facade)
{
    initCisNumInfo(n);
    const uint32_t tag = e.tagNumber();
    if (e.isConstructed())
    {
        if (tag != Q932::PRESENTATION_ALLOWED && tag != Q932::PRESENTATION_RESTRICTED_NUMBER)
            return false;
        n.m_priv = tag == Q932::PRESENTATION_RESTRICTED_NUMBER ? 1 : 0;
        n.m_outOfArea = 0;
        if (!e.hasSubfield(0) || !DecodePartyNumber(e.Subfield(0), n, facade))
            return false;
        if (n.m_number.isNull())
            n.m_outOfArea = 1;
        return true;
    }
    if (tag != Q932::PRESENTATION_RESTRICTED && tag != Q932::NUMBER_NOT_AVAILABLE)
        return false;
    n.m_priv = tag == Q932::PRESENTATION_RESTRICTED ? 1 : 0;
    n.m_outOfArea = 1;
    n.m_number.setDnNull();
    return true;
}

bool DecodePresentedNumber(const ASN1::BEREncoded& e, sCisDisplayInfo& d, SMFacade* facade)
{
    d.m_numberPresent = 0;
    initCisNumInfo(d.m_numInfo);
    if (!DecodePresentedNumber(e, d.m_numInfo, facade))
        return false;
    d.m_numberPresent = 1;
    return true;
}

bool DecodePresentedNumber(const ASN1::BEREncoded& e, sUceOrigAddressElement& a, bool screened, SMFacade* facade)
{
    a.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    a.m_address.m_e164.m_uriFormat = kAddressQualifier;
    switch (e.tagNumber())
    {
    case Q932::PRESENTATION_ALLOWED:
    case Q932::PRESENTATION_RESTRICTED_NUMBER:
    {
        a.m_screeningIndicator = 0;
        if (screened)
        {
            if (!e.hasSubfield(1))
                return false;
            const ASN1::BEREncoded s = e.Subfield(1);
            a.m_screeningIndicator = scrnQ931ToUce(
                scrnQ932ToQ931(static_cast<uint32_t>(ASN1::DecodeNumber(s.contents(), std::min<std::size_t>(s.Length(), 4)))));
        }
        if (!e.hasSubfield(0) || !DecodePartyNumber(e.Subfield(0), a.m_address, facade))
            return false;
        a.m_address.m_e164.m_uriFormat = kAddressQualifier;
        if (e.tagNumber() == Q932::PRESENTATION_RESTRICTED_NUMBER)
            a.m_presentationIndicator = 1;
        else
            a.m_presentationIndicator = a.m_address.m_e164.m_digits[0] == '\0' ? 3 : 0;
        return true;
    }
    case Q932::PRESENTATION_RESTRICTED:
    case Q932::NUMBER_NOT_AVAILABLE:
        a.m_presentationIndicator = e.tagNumber() == Q932::PRESENTATION_RESTRICTED ? 1 : 3;
        a.m_screeningIndicator = 0;
        std::memset(a.m_address.m_e164.m_digits, 0, sizeof a.m_address.m_e164.m_digits);
        return true;
    default: return false;
    }
}

bool DecodePresentedNumber(const ASN1::BEREncoded& e, sGenericDestAddress& d, SMFacade* facade)
{
    d.m_present = 0;
    d.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    d.m_address.m_e164.m_uriFormat = kAddressQualifier;
    switch (e.tagNumber())
    {
    case Q932::PRESENTATION_ALLOWED:
    case Q932::PRESENTATION_RESTRICTED_NUMBER:
        if (!e.isConstructed() || !e.hasSubfield(0))
            return false;
        d.m_present = 1;
        return DecodePartyNumber(e.Subfield(0), d.m_address, facade);
    case Q932::PRESENTATION_RESTRICTED:
    case Q932::NUMBER_NOT_AVAILABLE:
        d.m_present = 1;
        std::memset(d.m_address.m_e164.m_digits, 0, sizeof d.m_address.m_e164.m_digits);
        return true;
    default: return false;
    }
}

namespace
{
// Octet 3 (index 2) of an invoking-number element, its group length, and
// octet 3a when present.
struct sNumberOctets
{
    uint8_t m_ton = 0;
    uint8_t m_npi = 0;
    bool m_has3a = false;
    uint8_t m_presentation = 0;
    uint8_t m_screening = 0;
    std::string m_digits;
};

sNumberOctets numberOctets(const Q931::ITU_IE& ie)
{
    if (ie.isSingleOctet() || ie.Length() < 1)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    sNumberOctets n;
    n.m_ton = ie.Field(2, 3, 5);
    n.m_npi = ie.Field(2, 4, 1);
    // The octet-3 group ends at the first of octets 3, 3a, 3b with bit 8
    // set; four octets when none has it.
    std::size_t group = 4;
    for (std::size_t i = 0; i < 3; ++i)
        if (ie.Field(2 + i, 1, 8) != 0)
        {
            group = i + 1;
            break;
        }
    if (group > ie.Length())
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    n.m_has3a = ie.Length() > 1 && ie.Field(3, 1, 8) != 0 && group >= 2;
    if (n.m_has3a)
    {
        n.m_presentation = ie.Field(3, 2, 6);
        n.m_screening = ie.Field(3, 2, 1);
    }
    const std::vector<uint8_t> digits = ie.GetData(2 + group, ie.Length() - group);
    n.m_digits.assign(digits.begin(), digits.end());
    return n;
}
}  // namespace

bool DecodeInvokingNumberIE(const Q931::ITU_IE& ie, sCisNumInfo& n)
{
    const sNumberOctets o = numberOctets(ie);
    n.m_priv = o.m_has3a && o.m_presentation == 1 ? 1 : 0;
    if (!o.m_digits.empty() && !(o.m_has3a && o.m_presentation == 2))
    {
        n.m_outOfArea = 0;
        n.m_number.setDn(o.m_digits);
    }
    else
    {
        n.m_outOfArea = 1;
        n.m_number.setDnNull();
    }
    n.m_numberingPlan = npiQ931ToUce(o.m_npi);
    n.m_noa = party_noa(o.m_npi, o.m_ton);
    return true;
}

bool DecodeInvokingNumberIE(const Q931::ITU_IE& ie, sUceOrigAddressElement& a, SMFacade* facade)
{
    const sNumberOctets o = numberOctets(ie);
    char (&digits)[32] = a.m_address.m_e164.m_digits;
    if (o.m_has3a && o.m_presentation == 1)
    {
        a.m_presentationIndicator = 1;
        copy_uce_digits(o.m_digits.data(), o.m_digits.size(), digits, facade);
    }
    else if ((o.m_has3a && o.m_presentation == 2) || o.m_digits.empty())
    {
        a.m_presentationIndicator = 3;
        std::memset(digits, 0, sizeof digits);
    }
    else
    {
        a.m_presentationIndicator = 0;
        copy_uce_digits(o.m_digits.data(), o.m_digits.size(), digits, facade);
    }
    a.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    a.m_screeningIndicator = scrnQ931ToUce(o.m_has3a ? o.m_screening : 0);
    a.m_address.m_e164.m_numberingPlan = npiQ931ToUce(o.m_npi);
    a.m_address.m_e164.m_natureOfAddress = party_noa(o.m_npi, o.m_ton);
    return true;
}

bool handle_connected_number(const Q931::ITU_IE& ie, sCisDisplayInfo& d, SMFacade* facade)
{
    facade->Trace(SMFacade::TraceInfo, " Entering LNQTM::handle_connected_number()");
    if (ie.octets().empty() || ie.Id() != IE_CONNECTED_NUMBER)
        throw Q931::ITU_Message::INVALID_DATA;
    if (!DecodeInvokingNumberIE(ie, d.m_numInfo))
        return false;
    d.m_numberPresent = 1;
    facade->Trace(SMFacade::TraceInfo, (" Connected Number = " + recordText(d.m_numInfo)).c_str());
    if (cSIPQ_NumberFields* fields = activeNumberFields())
        fields->addField(NUMBER_FIELD_QSIG_IE, IE_CONNECTED_NUMBER, 0, "QSIG Connected Number", d.m_numInfo, facade);
    return true;
}

bool updateLintraNDispInfoIntoUceMsg(SMFacade* facade, const sCisDisplayInfo& source, sCisDisplayInfo& target)
{
    bool copied = false;
    if (target.m_numberPresent == 0 && source.m_numberPresent != 0)
    {
        target.m_numberPresent = 1;
        target.m_numInfo = source.m_numInfo;
        facade->Trace(SMFacade::TraceInfo, ("Updated UceMsg display with: " + recordText(target.m_numInfo)).c_str());
        copied = true;
    }
    if (target.m_namePresent == 0 && source.m_namePresent != 0)
    {
        target.m_namePresent = 1;
        target.m_nameInfo = source.m_nameInfo;
        facade->Trace(SMFacade::TraceInfo, ("Updated UceMsg display with: " + recordText(target.m_nameInfo)).c_str());
        copied = true;
    }
    return copied;
}

// ---- built ----
Q932::PartyNumber make_party_num(const sCisNumInfo& n)
{
    const std::string_view dn = n.m_number.getDn();
    if (dn.empty())
        return Q932::PartyNumber(Q932::PARTY_UNKNOWN, 0, "");
    return Q932::PartyNumber(npiQ931ToQ932(npiUceToQ931(n.m_numberingPlan)), q931_noa(n.m_numberingPlan, n.m_noa),
                             std::string(dn));
}

Q932::PartyNumber make_party_num(const sUceGenericAddressElement& a)
{
    const sE164Address& e = a.m_e164;
    const std::size_t length = strnlen(e.m_digits, sizeof e.m_digits);
    if (a.m_addressType != UCE_ADDRESS_TYPE_E164 || length == 0)
        return Q932::PartyNumber(Q932::PARTY_UNKNOWN, 0, "");
    return Q932::PartyNumber(npiQ931ToQ932(npiUceToQ931(e.m_numberingPlan)),
                             q931_noa(e.m_numberingPlan, e.m_natureOfAddress), std::string(e.m_digits, length));
}

Q932::PartyNumber make_party_num(const sGenericDestAddress& d)
{
    return make_party_num(d.m_address);
}

Q932::PresentationNumberUnscreened make_PresentedNumberUnscreened(const sCisNumInfo& n)
{
    const Q932::Presentations p = presCisNumInfoToQ932(&n);
    if (p == Q932::PRESENTATION_RESTRICTED || p == Q932::NUMBER_NOT_AVAILABLE)
        return Q932::PresentationNumberUnscreened(p);
    return Q932::PresentationNumberUnscreened(p, make_party_num(n));
}

Q932::PresentationNumberUnscreened make_PresentedNumberUnscreened(const sUceOrigAddressElement& a)
{
    const Q932::Presentations p = presUceAddrToQ932(&a);
    if (p == Q932::PRESENTATION_RESTRICTED || p == Q932::NUMBER_NOT_AVAILABLE)
        return Q932::PresentationNumberUnscreened(p);
    return Q932::PresentationNumberUnscreened(p, make_party_num(a.m_address));
}

Q932::PresentationNumberScreened make_PresentedNumberScreened(const sCisNumInfo& n)
{
    const Q932::Presentations p = presCisNumInfoToQ932(&n);
    if (p == Q932::PRESENTATION_RESTRICTED || p == Q932::NUMBER_NOT_AVAILABLE)
        return Q932::PresentationNumberScreened(p);
    return Q932::PresentationNumberScreened(p, make_party_num(n), Q932::USER_VERIFIED_PASSED);
}

Q932::PresentationNumberScreened make_PresentedNumberScreened(const sUceOrigAddressElement& a)
{
    const Q932::Presentations p = presUceAddrToQ932(&a);
    if (p == Q932::PRESENTATION_RESTRICTED || p == Q932::NUMBER_NOT_AVAILABLE)
        return Q932::PresentationNumberScreened(p);
    return Q932::PresentationNumberScreened(
        p, make_party_num(a.m_address),
        static_cast<Q932::ScreeningIndicators>(scrnQ931ToQ932(scrnUceToQ931(a.m_screeningIndicator))));
}

Q931::ITU_IE make_invoking_number(uint8_t id, const sCisNumInfo& n)
{
    const std::string_view dn = n.m_number.getDn();
    Q931::ITU_IE ie(id, dn.size() + 2);
    const uint8_t presentation = presCisNumInfoToQ931(&n);
    ie.Octet(2) = static_cast<uint8_t>(((q931_noa(n.m_numberingPlan, n.m_noa) & 0x07) << 4) |
                                       (npiUceToQ931(n.m_numberingPlan) & 0x0F));
    ie.Octet(3) = static_cast<uint8_t>(0x80 | ((presentation & 0x03) << 5) | (presentation != 0 ? 3 : 0));
    if (!dn.empty())
        std::memcpy(&ie.Octet(4), dn.data(), dn.size());
    return ie;
}

bool uce_addr_to_apn(const sCisNumInfo& n, const bool* flags, std::size_t count, SMFacade* facade,
                     ASN1::BEREncoded& field)
{
    try
    {
        const std::vector<bool> bits(flags, flags + count);
        field = ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{
                                                               ASN1::BitString(bits), make_PresentedNumberScreened(n)});
        return true;
    }
    catch (const std::logic_error& e)
    {
        facade->Level1Trace(SMFacade::TraceSevere,
                            (std::string("Exception ") + e.what() + " constructing APN NPI = " +
                             std::to_string(n.m_numberingPlan) + " NOA = " + std::to_string(n.m_noa) + " digits = '" +
                             std::string(n.m_number.getDn()) + "'")
                                .c_str());
        return false;
    }
}
}  // namespace LNQTM
