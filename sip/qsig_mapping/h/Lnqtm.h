// Entry points of the QSIG library that the signalling manager calls for a
// QSIG message carried in a SIP body, the tunnel's Q.931 call states, and
// the records the library stores in the call's facade by id.
#pragma once

#include "SMFacade.h"

#include <cstdint>
#include <vector>

struct cUceBaseMsg;

namespace LNQTM
{
// QSIG operation values (local INTEGER values) the mapping decodes.
enum eQsigOperations : int
{
    QSIG_OP_PATH_REPLACE_SETUP = 5,
    QSIG_OP_CCNR_REQUEST = 27,
    QSIG_OP_CCBS_REQUEST = 40,
    QSIG_OP_MWI_ACTIVATE = 80,
    QSIG_OP_MWI_DEACTIVATE = 81,
    QSIG_OP_MWI_INTERROGATE = 82,
};

// Proprietary operations: OBJECT IDENTIFIER values made of NQ_PREFIX
// followed by the operation number in base-128 form.
enum eLNQOperations : uint32_t
{
    LNQ_OP_LINTRA_N = 0,
    LNQ_OP_IOC = 4,
    LNQ_OP_CHIEF_SECRETARY = 5,
    LNQ_OP_APD = 6,
    LNQ_OP_GROUP_INDICATION_ON = 25,
    LNQ_OP_GROUP_INDICATION_OFF = 26,
    LNQ_OP_CPICK_INFO = 27,
    LNQ_OP_CPICK_JOIN = 28,
    LNQ_OP_APDU_SEGMENT = 65,
    LNQ_OP_SPE = 110,
    LNQ_OP_IMPACT_LEVEL = 116,
    LNQ_OP_SIP_HEADER_TRANSPORT = 117,
};
// The 7 encoded octets every proprietary operation value starts with.
inline constexpr uint8_t NQ_PREFIX[7] = {0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01};
// The lawful-interception operation: OBJECT IDENTIFIER of these contents.
inline constexpr uint8_t LI_HI3_OID[7] = {0x04, 0x00, 0x02, 0x02, 0x02, 0x04, 0x02};

// Ids of the facade's data record.
enum eFacadeDataId : int
{
    FACADE_DATA_MWI = 1,
    FACADE_DATA_CALL_COMPLETION = 2,
    FACADE_DATA_GROUP_INDICATION = 3,
};

// A party number as the records carry it: digits (at most 31), numbering
// plan and nature of address in the call engine's values.
struct sQsigNumber
{
    char m_digits[32];
    int32_t m_numberingPlan;
    int32_t m_natureOfAddress;
};

// Message-waiting request of a call-independent connection (data id 1).
struct sQsigMwiData
{
    // 1 activate, 2 deactivate, any other value interrogate.
    int32_t m_mwiOperation;
    uint8_t m_flag;
    uint8_t m_rsvd5[3];
    int32_t m_word;
    sQsigNumber servedUserNr;
    int32_t mwiService;
    // 1 when msgCentreId holds the message centre.
    int32_t m_msgCentrePresent;
    sQsigNumber msgCentreId;
    // Number of messages; NB_OF_MESSAGES_UNKNOWN when the network gave none.
    int32_t nbOfMessages;
    sQsigNumber originatingNr;

    static constexpr int32_t NB_OF_MESSAGES_UNKNOWN = 999999;
};

// Group indication of a network call pickup received with the call (data
// id 3): the pickup group's destination access code and group number.
struct sQsigGroupIndData
{
    uint16_t m_invokeId;
    uint8_t m_rsvd2[2];
    char m_accessCode[32];
    int32_t m_groupNumber;
};

// One QSIG message of a received body with the call-engine message type it
// maps to (0 none) and the operation kind (SMFacade::eRoseOperation) that
// decided it.
struct sQSIGUceItem
{
    std::vector<uint8_t> m_qsig;
    int32_t m_uceType = 0;
    int32_t m_operation = 0;
};

// Before decoding: the call-engine messages a received QSIG message stands
// for, appended to items (at least one item for every message; one of type
// 0 for a message the state does not allow or the codec refuses, which is
// traced "qtunnel::*** Invalid Message for Call State! ***"). Moves no call
// state; marks a call-engine RELEASE passed. Nothing is thrown.
void uceMessageTypeOf(const std::vector<uint8_t>& qsig, SIPQ_Facade* facade, std::vector<sQSIGUceItem>& items);

// The number of information elements the codec finds in the message, 0 when
// it cannot be decoded. A decoded message's count is the library's own
// line "[INFO: qtunnel_<line>] Found <n> operations" (libraryTrace).
void mimeNumOfFacilityIEs(const std::vector<uint8_t>& qsig, int& count);

// Message type of a QSIG message: octet 4 when the message is longer than 4
// octets and its call reference is 2 octets long, else 0.
uint8_t qsigMessageType(const std::vector<uint8_t>& qsig);

// Q.931 call state after a message received from (recv) or sent to (xmit)
// the QSIG peer in a state.
SMFacade::CallStates receiveTransition(SMFacade::CallStates state, uint8_t messageType);
SMFacade::CallStates transmitTransition(SMFacade::CallStates state, uint8_t messageType);

// Decodes a received QSIG message into the call-engine message prepared for
// it (null for none) through the facade and, with applyTransition, moves
// the tunnel's call state. A SETUP fills the called and calling numbers, the
// call-completion request (bits 0x100000 CCBS / 0x200000 CCNR of the second
// extension word, also m_ccCall 1 CCBS, 2 CCNR; the can-retain-service bit
// 0x800000 of the third; m_ccRetainData cleared) and the path-replacement call identity of a
// cUceSetup; message-waiting and group-indication operations are stored in
// the facade's data record (ids 1 and 3); an SPE invoke marks the facade.
// DISCONNECT, RELEASE and RELEASE COMPLETE give the call-engine RELEASE its
// cause; STATUS is checked against the call state; NOTIFY remote hold and
// retrieval go into a call-engine FACILITY. A message the codec refuses is
// recorded as invalid (cause 97): the next message built is a STATUS. An
// unrecognised operation whose interpretation asks for it leaves a
// clear-call request. Nothing is thrown. True when the call-engine message
// is to be sent to the call engine.
bool incomingQSIG(const std::vector<uint8_t>& qsig, cUceBaseMsg* msg, SIPQ_Facade* facade, bool applyTransition);

// Builds the QSIG to send towards the peer into qsig and moves the tunnel's
// call state. What the call owes the peer goes first: CALL PROCEEDING for a
// received SETUP, CONNECT ACKNOWLEDGE, the clearing message of a release
// request or a received DISCONNECT, a STATUS for an invalid received
// message; then the message for msg: a call-engine RELEASE becomes
// DISCONNECT (a channel was received), RELEASE COMPLETE (state Initiated)
// or RELEASE with its cause. Operations to be rejected ride along (or go
// in a FACILITY of their own). Nothing is thrown. It makes the SETUP of the call-independent
// connections this node opens: without a call-engine message and with the
// facade's message-waiting record (data id 1) a SETUP with the
// mwiActivate or mwiDeactivate invoke (called number the served user,
// calling number the message centre); with an initial call-completion
// information request (information type 23, operation 0) a SETUP with the
// ccbsRequest or ccnrRequest invoke (calling number A, called number B).
// The invoke ids are allocated by the facade and stored in it. True when
// qsig holds a message to send; false (qsig emptied) otherwise.
bool outgoingQSIG(const cUceBaseMsg* msg, std::vector<uint8_t>& qsig, SIPQ_Facade* facade);
}  // namespace LNQTM
