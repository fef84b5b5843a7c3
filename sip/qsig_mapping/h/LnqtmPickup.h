// Call pickup across the network: group indication on (NQ 25) and off
// (NQ 26), call pickup join (NQ 28) and call pickup information (NQ 27) on
// a call-independent connection. The BER codecs of their arguments and
// results, the group-indication invokes and answers this side sends, and
// the FACILITY handlers of the invokes it receives.
//
// The wire record (sQsigPick) keeps what the operations carry: both pickup
// groups with their numbers of up to 31 digits, the ringing call's whole
// identity (both sequences and their area ids) and the two parties. The
// engine's own pickup record (sPick, m_pickData of the information request
// and response) has no room for the groups' numbers and the area ids: an
// information request or response carries the wire record in its
// kind-dependent area at PICK_RECORD_OFFSET, and the type and the two
// parties are also kept in m_pickData, where the engine reads them.
#pragma once

#include "Asn1Ber.h"
#include "LnqtmCallIdentity.h"
#include "Q931Message.h"
#include "SMFacade.h"

#include "UceAddress.h"
#include "UceDisplay.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct cUceInfoRequest;
struct cUceInfoResponse;
struct cUceSetup;
class cSIPQ_NumberFields;

namespace LNQTM
{
// A pickup group: its number (digits, NUL-terminated) and its index.
struct sPickGrp
{
    char m_grpNumber[32];
    uint32_t m_grpIndex;
};

// The pickup record of the four operations.
struct sQsigPick
{
    static constexpr uint32_t PICK_JOIN = 1;
    static constexpr uint32_t GROUP_INDICATION_ON = 2;
    static constexpr uint32_t GROUP_INDICATION_OFF = 3;
    static constexpr uint32_t PICK_INFO = 4;
    uint32_t m_pickType;
    sPickGrp m_srcPickGrp;
    sPickGrp m_destPickGrp;
    sCallIndex m_callIndex;
    uint32_t m_rsvd[2];
    sCisDisplayInfo m_partyToRetrieveDisplayInfo;
    sCisDisplayInfo m_partyToRetrieveFromDisplayInfo;
};
static_assert(std::is_standard_layout_v<sQsigPick>);

// The engine's call pickup service, started for a received pickup join.
constexpr int32_t SERVICE_CALL_PICKUP = 92;

// Where an information request or response carries the wire record.
constexpr std::size_t PICK_RECORD_OFFSET = 2048;
sQsigPick pickOf(const cUceInfoRequest& request);
void setPickOf(cUceInfoRequest& request, const sQsigPick& pick);

// A SETUP's pickup record (m_pickData): the SETUP's fixed part has no room
// for it, so it rides as the item PDU_PICKUP_RECORD of the SETUP's
// tunnelled-data area, its presence marked by SPICK_SET. pickDataOf gives
// false (the record cleared) when the SETUP carries none or a damaged one;
// setPickDataOf replaces the item, and copies the record's kind into the
// SETUP's m_callPickupKind, or gives false, the SETUP unchanged, when the
// area has no room.
bool pickDataOf(const cUceSetup& setup, sQsigPick& pick);
bool setPickDataOf(cUceSetup& setup, const sQsigPick& pick);

void initPickGrpAddr(sPickGrp& group);
// Clears both groups and both parties; the type and call index stay.
void initCallPickUp(sQsigPick& pick);
// The group number as a calling number (presentation allowed, user
// provided and verified) and as a called number.
sUceOrigAddressElement setSrcGrpAddrAsCallingNum(const sPickGrp& group);
sUceGenericAddressElement setDestGrpAddrAsCalledNum(const sPickGrp& group);

// Decoders: true on success; each traces why it fails.
bool decode_pickGrp(const ASN1::BEREncoded& element, sPickGrp& group, SMFacade* facade);
bool decode_groupIndicationOnArg(const ASN1::BEREncoded& argument, sQsigPick& pick, SMFacade* facade);
bool decode_groupIndicationOffArg(const ASN1::BEREncoded& argument, sQsigPick& pick, SMFacade* facade);
bool decode_cPickJoinArg(const ASN1::BEREncoded& argument, sQsigPick& pick, SMFacade* facade);
bool decode_cPickJoinGroupOption(const ASN1::BEREncoded& element, sQsigPick& pick, SMFacade* facade);
bool decode_cPickJoinRes(const ASN1::BEREncoded& result, sQsigPick& pick, SMFacade* facade);
bool decode_cPickInfoArg(const ASN1::BEREncoded& argument, sQsigPick& pick, SMFacade* facade);
// Encoders append to the container; false (nothing appended) for an index
// outside 1..65534, an empty number or a party without a number.
bool encode_pickGrp(SMFacade* facade, const sPickGrp& group, ASN1::Constructed& container);
bool encode_cPickJoinGroupOption(SMFacade* facade, const sQsigPick& pick, ASN1::Constructed& container);
bool encode_cPickJoinRes(SMFacade* facade, const sQsigPick& pick, ASN1::Constructed& container);

// The invokes (interpretation reject, invoke ids from the facade, kept as
// sent); false when the record cannot be sent.
bool generate_GrpIndOn_Inv(SMFacade* facade, const sQsigPick& pick, Q931::ITU_Message& message);
bool generate_GrpIndOff_Inv(SMFacade* facade, const sQsigPick& pick, Q931::ITU_Message& message);
// The answer to the oldest open group indication on, by the response's
// code: a result for 0, else an error (1008 for 4 and for a code outside
// the table).
void generate_GrpIndOn_Res(SMFacade* facade, const cUceInfoResponse& response, Q931::ITU_Message& message);

// The invokes of a received SETUP, into the SETUP's pickup record.
// Group indication on and off make the SETUP a call-independent request
// (true: handled); a call pickup join asks the engine to start the call
// pickup service and leaves the SETUP unhandled (false). An argument that
// cannot be read leaves the record cleared; the group indications are then
// rejected.
bool setup_GrpIndOn_Inv(uint16_t invokeId, const ASN1::BEREncoded& argument, cUceSetup& setup, SMFacade* facade,
                        cSIPQ_NumberFields* fields);
bool setup_GrpIndOff_Inv(uint16_t invokeId, const ASN1::BEREncoded& argument, cUceSetup& setup, SMFacade* facade);
bool setup_CPickJoin_Inv(uint16_t invokeId, const ASN1::BEREncoded& argument, cUceSetup& setup, SMFacade* facade,
                         cSIPQ_NumberFields* fields);
// The call pickup join invoke of an outgoing SETUP whose pickup record is
// a join (the picking party from the SETUP's display, the groups and the
// ringing call from the record; interpretation clear call); false, nothing
// added, when the SETUP asks for none or the record cannot be sent.
bool generate_CPickJoin_Inv(SMFacade* facade, const cUceSetup& setup, Q931::ITU_Message& message);

// FACILITY invoke handlers; the context is an sFacilityHandlerContext.
void handle_GrpIndOn_Inv(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                         const ASN1::BEREncoded& argument, void* context);
void handle_GrpIndOff_Inv(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                          const ASN1::BEREncoded& argument, void* context);
}  // namespace LNQTM
