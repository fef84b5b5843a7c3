// Numbers between the call engine's records and QSIG: the code-point
// conversions (numbering plan, nature of address, presentation, screening,
// path-replacement and rerouting errors), the number and name record
// conversions, and the party numbers, presented numbers and number
// elements decoded and built.
#pragma once

#include "Q931Message.h"
#include "Q932Party.h"
#include "SMFacade.h"

#include "UceAddress.h"
#include "UceDisplay.h"
#include "UceEnums.h"
#include "UceRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace LNQTM
{
constexpr uint8_t IE_CONNECTED_NUMBER = 0x4C;

// Code points (values outside the tables map to 0, 1008, 3, 9 or 1 as the
// conversion says).
int32_t npiQ931ToUce(uint8_t npi);
uint8_t npiUceToQ931(int32_t plan);
Q932::PartyChoice npiQ931ToQ932(uint8_t npi);
uint8_t npiQ932toQ931(uint32_t choice);
uint8_t q931_noa(int32_t plan, int32_t noa);
int32_t party_noa(uint8_t npi, uint8_t typeOfNumber);
uint8_t presUceToQ931(uint8_t presentation);
uint8_t presCisNumInfoToQ931(const sCisNumInfo* n);
Q932::Presentations presCisNumInfoToQ932(const sCisNumInfo* n);
Q932::Presentations presUceAddrToQ932(const sUceOrigAddressElement* a);
uint8_t scrnQ931ToUce(uint8_t s);
uint8_t scrnUceToQ931(uint8_t s);
uint8_t scrnQ932ToQ931(uint32_t s);
uint8_t scrnQ931ToQ932(uint8_t s);
int32_t qsig_to_uce_pr_error(uint32_t error);
uint32_t uce_to_qsig_pr_error(int32_t error);
int32_t qsig_to_uce_pr_problem_type(uint32_t type);
uint32_t uce_to_qsig_pr_problem_type(int32_t type);
uint32_t uce_to_qsig_reroute_error(uint32_t error);
uint32_t qsig_to_uce_reroute_error(uint32_t error);
// Coding standard and progress description pass unchanged; locations as
// uce_location (1-5, 7, 10 kept, else 0) in both directions.
uint8_t uce_codingStandard(uint8_t coding);
uint8_t q931_codingStandard(uint8_t coding);
uint8_t q931_location(uint8_t location);
uint8_t uce_progress(uint8_t description);
uint8_t q931_progress(uint8_t description);

// Trace names of the call engine's value sets, by value ("[%4.4X] " for a
// value outside them, built for the caller).
std::string uce_num_plans(int32_t plan);
std::string uce_called_noas(int32_t noa);
std::string uce_pres_inds(uint32_t presentation);
std::string screen_inds(uint32_t screening);
std::string name_types(uint32_t type);
std::string name_availabilities(uint32_t availability);

// Records.
void initCisNumInfo(sCisNumInfo& n);
void initCisNameInfo(sCisNameInfo& n);
void initCisDisplayInfo(sCisDisplayInfo& d);
void makeNumUnavailable(sCisDisplayInfo* d);
void makeNameUnavailable(sCisDisplayInfo* d);
void makeNumNameConsistent(sCisDisplayInfo* d);
void convertUCENumber(const sUceOrigAddressElement& from, sCisNumInfo& to);
void convertUCENumber(const sCisNumInfo& from, sUceOrigAddressElement& to);
void convertUCENumber(const sUceGenericAddressElement& from, sCisNumInfo& to);
void convertUCENumber(const sCisNumInfo& from, sGenericDestAddress& to);
// Names between the engine's QSIG name and the display record (at most 60
// octets of text either way; the name type is left as it was).
void convertUCEName(const sGenericName& from, sCisNameInfo& to);
void convertUCEName(const sCisNameInfo& from, sGenericName& to);
// The same digits, nature, plan and presentation.
bool compareUCENumbers(const sUceOrigAddressElement& a, const sCisNumInfo& n);
// A Progress indicator element (0x1E) into the record: true; any other
// element: false, the record untouched. A malformed element throws.
bool handle_progress(const Q931::ITU_IE& ie, sProgressIndicator& pi, SMFacade* facade);
// A Notification indicator element (0x27) is checked (a malformed one
// throws) but no description is mapped: always false, nothing written.
bool handle_notification(const Q931::ITU_IE& ie, eNotificationIndicator& ni, SMFacade* facade);
// At most 31 digits into the 32-octet field (an ERROR trace when cut).
void copy_uce_digits(const char* digits, std::size_t length, char (&target)[32], SMFacade* facade);

// Decoded (false with a trace for a malformed party number; a presented
// number with an unknown tag gives false without one).
bool DecodePartyNumber(const ASN1::BEREncoded& e, sCisNumInfo& n, SMFacade* facade);
bool DecodePartyNumber(const ASN1::BEREncoded& e, sUceGenericAddressElement& a, SMFacade* facade);
bool DecodePartyNumber(const ASN1::BEREncoded& e, sGenericDestAddress& d, SMFacade* facade);
bool DecodePresentedNumber(const ASN1::BEREncoded& e, sCisNumInfo& n, SMFacade* facade);
bool DecodePresentedNumber(const ASN1::BEREncoded& e, sCisDisplayInfo& d, SMFacade* facade);
bool DecodePresentedNumber(const ASN1::BEREncoded& e, sUceOrigAddressElement& a, bool screened, SMFacade* facade);
bool DecodePresentedNumber(const ASN1::BEREncoded& e, sGenericDestAddress& d, SMFacade* facade);
// An invoking-number layout element (octet 3, optional 3a, digits); an
// element shorter than its octet-3 group: InvalidContent.
bool DecodeInvokingNumberIE(const Q931::ITU_IE& ie, sCisNumInfo& n);
bool DecodeInvokingNumberIE(const Q931::ITU_IE& ie, sUceOrigAddressElement& a, SMFacade* facade);
bool handle_connected_number(const Q931::ITU_IE& ie, sCisDisplayInfo& d, SMFacade* facade);
// Copies the parts the target lacks; true when one was copied.
bool updateLintraNDispInfoIntoUceMsg(SMFacade* facade, const sCisDisplayInfo& source, sCisDisplayInfo& target);

// Built.
Q932::PartyNumber make_party_num(const sCisNumInfo& n);
Q932::PartyNumber make_party_num(const sUceGenericAddressElement& a);
Q932::PartyNumber make_party_num(const sGenericDestAddress& d);
Q932::PresentationNumberUnscreened make_PresentedNumberUnscreened(const sCisNumInfo& n);
Q932::PresentationNumberUnscreened make_PresentedNumberUnscreened(const sUceOrigAddressElement& a);
Q932::PresentationNumberScreened make_PresentedNumberScreened(const sCisNumInfo& n);
Q932::PresentationNumberScreened make_PresentedNumberScreened(const sUceOrigAddressElement& a);
// Octet 3a always written; screening 3 when the number is not presented.
Q931::ITU_IE make_invoking_number(uint8_t id, const sCisNumInfo& n);
// SEQUENCE { BIT STRING of the flags, screened presented number }.
bool uce_addr_to_apn(const sCisNumInfo& n, const bool* flags, std::size_t count, SMFacade* facade,
                     ASN1::BEREncoded& field);
}  // namespace LNQTM
