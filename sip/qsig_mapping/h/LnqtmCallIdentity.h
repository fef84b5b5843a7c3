// The identity of a call across the private network (global call id and
// thread id, each a sequence number with the area id of the node that made
// it), as the IOC operation and other operations carry it, and the party
// data element (a presented number with an optional name).
#pragma once

#include "Asn1Ber.h"
#include "LnqtmConv.h"
#include "Q932Facility.h"
#include "SMFacade.h"

#include "UceDisplay.h"
#include "UceRecords.h"

#include <cstddef>
#include <cstdint>

namespace LNQTM
{
// The call engine's call index as it travels in its messages: both
// sequences and their area ids ("a2-a1-a0", at most 11 octets used).
struct sCallIndex
{
    int32_t globalCallIDSequence;
    char globalCIdCreatingAreaId[12];
    int32_t threadIDSequence;
    char threadIdCreatingAreaId[12];
};

// An AreaId { [0] area0Id, [1] area1Id, [2] area2Id } (read by position)
// into "a2-a1-a0"; a value above its limit (31, 255, 999) is left out with
// its separator, a missing area2Id or area1Id reads as 0. False (text
// empty) without area0Id; a text longer than size - 1 leaves it empty.
bool decode_AreaId(const ASN1::BEREncoded& element, char* text, std::size_t size, SMFacade* facade);
// The short form { number, threadIdValue, number, globalCIdValue } or the
// IOC form with [0] thread and [1] global area ids (each optional).
bool decode_callIdentArg(const ASN1::BEREncoded& argument, sGIDData& gid, sTIDData& tid, SMFacade* facade);
// The four elements of the short form appended; false (nothing) without a
// global call id sequence.
bool encode_callIdentArg(SMFacade* facade, const sCallIndex& index, ASN1::Constructed& container);
// The long form appended: the four elements and both area ids.
void encode_iocApdu(const sCallIndex& index, ASN1::Constructed& container, SMFacade* facade);
// A Facility element carrying the IOC invoke (NQ 4) of the call identity.
Q932::FacilityIE make_IOC_IE(const sGIDData& gid, const sTIDData& tid, SMFacade* facade);
// The presented number of a party data element into a number record.
bool decode_partyData(const ASN1::BEREncoded& element, sCisNumInfo& number, SMFacade* facade);
// PartyData of a display: the unscreened presented number, then [0] { name }
// when it has a name. False without a number (nothing appended) or when the
// name cannot be built (the number stays appended).
bool encode_partyData(SMFacade* facade, const sCisDisplayInfo& display, ASN1::Constructed& container);
}  // namespace LNQTM
