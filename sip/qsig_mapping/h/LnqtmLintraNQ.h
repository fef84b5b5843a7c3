// Proprietary Lintra-NQ operations: SIP header transport (NQ 117: the SIP
// cause of a release, and the warning that the call is degraded to audio
// only), impact level (NQ 116: the call level) and chief/secretary (NQ 5:
// the two parties' numbers and names).
#pragma once

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "SMFacade.h"

#include "UceBaseMsg.h"
#include "UceDisplay.h"

#include <cstdint>

namespace LNQTM
{
// The warning text of a call degraded to audio only.
constexpr const char* SHT_WARNING_TEXT = "0100:insufficient NW bandwidth for video";
constexpr uint32_t SHT_WARNING_CODE = 370;

// Adds the SIP header transport invoke: [0] { { 0, cause } } when cause is
// not -1, [1] { { 370, agent, text } } when warning is asked and the
// contact address can be given (an address that does not convert leaves
// the warning out).
void add_SipHeaderTransport(Q931::ITU_Message& message, int protocolCause, SMFacade* facade, bool sipWarning);
// The first SIP reason cause (-1 none) and whether the audio-only warning
// came; true when either was found.
bool decode_SipHeaderTransport(const ASN1::BEREncoded& argument, int& protocolCause, bool& sipWarning,
                               SMFacade* facade = nullptr);

// SEQUENCE { [0] { level } (empty for -1), [1] {} } in an NQ 116 invoke.
Q932::FacilityIE genImpactLevelInv(int callLevel, SMFacade* facade);
// The call level (-1 for none, NULL, empty or malformed); false (level -2)
// for an argument of another structure.
bool decodeImpactLevelInv(const ASN1::BEREncoded& argument, SMFacade* facade, int& callLevel);
// The presence word and level field of the message types that have one.
bool getUceMsgImpactLevel(cUceBaseMsg* msg, uint64_t** presence, int32_t** level);
// The impact level invoke of a message that carries a level of -1 to 9,
// for an endpoint configured for it.
void addImpactLevelInv(const cUceBaseMsg* msg, SMFacade* facade, Q931::ITU_Message& message);
// Writes the level into the message (presence set); a multi-way call
// information of no type becomes a display update.
bool writeImpactLevelInUceMsg(SMFacade* facade, cUceBaseMsg* msg, int callLevel);

// SEQUENCE { chief number, secretary number, [1] { chief name } OPTIONAL,
// [2] secretary name OPTIONAL }: true when both numbers were read.
bool decodeChiefSecretaryInv(const ASN1::BEREncoded& argument, SMFacade* facade, sCisDisplayInfo& chief,
                             sCisDisplayInfo& secretary);
// Both numbers of a chief/secretary operation into the number fields of
// the message being decoded, when they are collected.
void recordChiefSecretaryNumbers(const sCisDisplayInfo& chief, const sCisDisplayInfo& secretary, SMFacade* facade);
}  // namespace LNQTM
