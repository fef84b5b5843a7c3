// Call diversion operations: divertingLegInformation1 (QSIG 20),
// divertingLegInformation2 (QSIG 21) and divertingLegInformation3
// (QSIG 22) built from and read into call-engine data, the proprietary
// diversion-reason history (NQ 44), the value tables between QSIG diversion
// reasons / subscription options and the call engine's, and the reader of
// the classmark extension a divertingLegInformation2 may carry.
//
// Adders append at most one Facility element to the outgoing message.
// Decoders read the received argument and return false when it lacks its
// mandatory components; malformed BER inside a component throws from the
// codec (the ROSE dispatcher catches it).
#pragma once

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "SMFacade.h"
#include "LnqtmTraces.h"
#include "UceMsgParam.h"

#include "UceAddress.h"
#include "UceDisplay.h"
#include "UceEnums.h"
#include "UceRecords.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>

struct cUceSetup;
namespace LNQTM
{
class cSIPQ_NumberFields;
}

// Reasons of all diversions of a call, oldest first.
struct sNqDivRsnHist
{
    static constexpr uint8_t MAX_REASONS = 15;
    uint8_t m_count;
    uint8_t m_reasons[MAX_REASONS];  // eNqDiversionReason
};
static_assert(sizeof(sNqDivRsnHist) == 16);

// divertingLegInformation1 in call-engine terms (QSIG values).
struct sNqDivertingLegInformation1
{
    uint32_t diversionReason;    // eNqDiversionReason
    int32_t subscriptionOption;  // eNqSubscriptionOption
    sGenericDestAddress nominatedNr;
    sGenericName m_redirectionName;
    sNqDivRsnHist m_divRsnHist;
};
static_assert(std::is_standard_layout_v<sNqDivertingLegInformation1>);

// The diversion element of a diverted SETUP (PDU item 19, 280 octets).
struct sNqCallDiv
{
    static constexpr uint8_t HOP_COUNTER = 0x01;
    static constexpr uint8_t CLASSMARKS = 0x02;
    static constexpr uint8_t DIVERTING_AREA = 0x04;
    static constexpr uint8_t ORIG_CALLED_AREA = 0x08;
    // The flags take the first word of eight octets; the hop counter on
    // arrival follows at octet 8, where the interworking decision of an
    // outgoing SETUP reads it.
    uint8_t m_flags;
    uint8_t m_rsvd1[7];
    uint32_t m_hopCounter;
    uint8_t m_classmarks[256];  // the classmark octets after identifier and length
    uint32_t m_divertingAreaID;
    uint32_t m_origCalledAreaID;
    uint8_t m_rsvd2[4];
};
static_assert(sizeof(sNqCallDiv) == 280);
static_assert(offsetof(sNqCallDiv, m_hopCounter) == 8);
static_assert(offsetof(sNqCallDiv, m_classmarks) == 12);
static_assert(offsetof(sNqCallDiv, m_divertingAreaID) == 268);
static_assert(offsetof(sNqCallDiv, m_origCalledAreaID) == 272);

namespace LNQTM
{
enum eNqDiversionReason : uint32_t
{
    NQ_DIVERSION_UNKNOWN = 0,
    NQ_DIVERSION_CFU = 1,
    NQ_DIVERSION_CFB = 2,
    NQ_DIVERSION_CFNR = 3,
};

enum eNqSubscriptionOption : int32_t
{
    NQ_SUBOPT_NO_NOTIFICATION = 0,
    NQ_SUBOPT_WITHOUT_DIVERTED_TO_NR = 1,
    NQ_SUBOPT_WITH_DIVERTED_TO_NR = 2,
};

constexpr int QSIG_OP_DIVLEG_INFO1 = 20;
constexpr int QSIG_OP_DIVLEG_INFO2 = 21;
constexpr int QSIG_OP_DIVLEG_INFO3 = 22;
constexpr unsigned NQ_OP_DIVERSION_REASON_HISTORY = 44;
// The object identifier naming the redirection-name extension of
// divertingLegInformation1.
constexpr unsigned NQ_EXT_REDIRECTION_NAME = 20007;

// divertingLegInformation3 in this library's terms.
struct sNqDivertingLegInformation3
{
    sCisDisplayInfo m_redirectionParty;
    uint32_t m_rsvd;
};

// Value tables (pure).
eRedirectingReason mapNQRedirectReasonToUce(uint32_t reason);
eNqDiversionReason mapUceRedirectReasonToNQ(int32_t reason);
eNqDiversionReason getNqDiversionReason(uint32_t reason);
eNotificationSubscriptionOptions mapNQSubscriptionOptionsToUce(int32_t option);
eNqSubscriptionOption mapUceSubscriptionOptionsToNQ(int32_t option);

void initNQDiversionReasonHistory(sNqDivRsnHist& history);
void initDivertingLegInformation1(sNqDivertingLegInformation1& record);
void initDivertingLegInformation3(sNqDivertingLegInformation3& record);
void initDivertingLegInformation3(sNqDivertingLegInformation3& record, const sCisDisplayInfo& display);

// Adds QSIG 20 unless the nominated number is absent, not E.164 or empty
// (traced as skipped); sets divertingLegInformation1 generated and clears
// divertingLegInformation3 generated.
void add_divertingLegInfo1(SMFacade* facade, const sNqDivertingLegInformation1& record, Q931::ITU_Message& message);
// Fills the record, records the nominated number in fields (may be null),
// keeps the nominated number and the subscription option's restriction
// and suppression in the facade.
bool decode_divertingLegInfo1(const ASN1::BEREncoded& argument, sNqDivertingLegInformation1& record,
                              cSIPQ_NumberFields* fields, SMFacade* facade);

// Adds QSIG 21 from the SETUP's redirecting data unless its counter is 0.
void add_divertingLegInfo2(SMFacade* facade, const cUceSetup& setup, Q931::ITU_Message& message);
// Writes the redirecting data, parties, do-not-forward, classmarks and the
// diversion element (item 19) straight into the SETUP.
bool decode_divertingLegInfo2(const ASN1::BEREncoded& argument, cUceSetup* setup, cSIPQ_NumberFields* fields,
                              SMFacade* facade);
// Completes a diverted SETUP's original called and redirecting parties
// from each other or as unavailable.
void populateDivLegInfo2OptionalFieldsToUCE(cUceSetup* setup, SMFacade* facade);

// Adds QSIG 22 (always) and sets divertingLegInformation3 generated.
void add_divertingLegInfo3(SMFacade* facade, const sNqDivertingLegInformation3& record, Q931::ITU_Message& message);
// Honours the restriction of the last divertingLegInformation1: with it
// the record stays empty (result true).
bool decode_divertingLegInfo3(const ASN1::BEREncoded& argument, sNqDivertingLegInformation3& record,
                              SMFacade* facade);

// Adds NQ 44 with the last 15 reasons at most; nothing for an empty history.
void add_NQDiversionReasonHistory(SMFacade* facade, const sNqDivRsnHist& history, Q931::ITU_Message& message);
void decode_nqDiversionReasonHistory(const ASN1::BEREncoded& argument, sNqDivRsnHist& history, SMFacade* facade);

// Reads one classmark extension element: the classmark octets (at most
// 256) into classmarks, the do-not-forward and external-call marks.
// False when the element is not context-specific or has fewer than two
// components; an empty element throws std::logic_error, a malformed
// classmark element Q931::ITU_Message::InvalidContent.
bool getClassMarks(ASN1::BEREncoded element, unsigned char* classmarks, bool& doNotForward, SMFacade* facade,
                   bool& externalCall);

std::ostream& operator<<(std::ostream& os, const sNqDivertingLegInformation3& record);

// The diverted-to party of a divertingLegInformation3 shown in the display
// of the engine message an ALERTING or CONNECT makes (`tMsg`: an address
// complete or an answer): its number where the display has none yet, its
// name. The caller checks the subscription option first.
template <typename tMsg>
void showDivertedToParty(tMsg& msg, const sCisDisplayInfo& party, const SMFacade* facade)
{
    sCisDisplayInfo& display = msg.m_displayInfo;
    if (party.m_numberPresent != 0 && (!hasParam(msg, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) || display.m_numberPresent == 0))
    {
        display.m_numInfo = party.m_numInfo;
        display.m_numberPresent = 1;
        setParam(msg, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        const std::string text = "Lintra-N Connected Number is missing so far. Using number info from previously "
                                 "received divLegInfo1: " +
                                 recordText(party.m_numInfo);
        facade->Trace(SMFacade::TraceInfo, text.c_str());
    }
    if (party.m_namePresent != 0)
    {
        display.m_nameInfo = party.m_nameInfo;
        display.m_namePresent = 1;
        setParam(msg, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    }
}
}  // namespace LNQTM

std::ostream& operator<<(std::ostream& os, const sNqDivertingLegInformation1& record);
std::ostream& operator<<(std::ostream& os, const sNqCallDiv& record);
std::ostream& operator<<(std::ostream& os, const sNqDivRsnHist& record);
