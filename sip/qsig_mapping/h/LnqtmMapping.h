// The per-message mapping below the library's entry points: the decoder and
// coder of one tunnelled QSIG message, the mappers of the message types and
// the generators of the messages this side builds. The entry points (Lnqtm.h)
// are the only callers from outside the library; the call application and
// the service mappings add their rows to the dispatch tables declared here.
//
// Errors: the codec throws std::logic_error; decodeTunnelledMessage catches
// every exception of a received message, createTunnelMessage lets them pass
// to the entry point, which catches them (nothing leaves the library).
#pragma once

#include "Lnqtm.h"
#include "Q931Elements.h"
#include "LnqtmClassmarks.h"
#include "Asn1Ber.h"
#include "Q931Message.h"
#include "UceDisplay.h"
#include "UceRecords.h"

#include <cstdint>
#include <string>
#include <vector>

struct cUceBaseMsg;
struct cUceRelease;

namespace LNQTM
{
// Placeholder type of a message that has not been built yet.
constexpr uint8_t NO_MESSAGE_TYPE = 0xFF;
// Notification descriptions the call engine hears of.
constexpr uint32_t NOTIFICATION_REMOTE_HOLD = 121;
constexpr uint32_t NOTIFICATION_REMOTE_RETRIEVAL = 122;
// Q.931 protocol discriminator of user-network call control.
constexpr uint8_t Q931_DISCRIMINATOR = 0x08;

// A received-message mapper: the decoded message, the call-engine message
// prepared for it (may be null) and the facade; the result is what
// decodeTunnelledMessage returns.
using tMapper = int (*)(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);

// One row of the received-message table: the message type, the trace
// written before the mapper runs (null: "LNQTM:: Received <name>, <n>
// bytes"), whether the mapper needs a call-engine message, and the mapper
// (null: nothing is mapped).
struct sMapperEntry
{
    uint8_t m_type;
    const char* m_trace;
    bool m_needsMessage;
    tMapper m_mapper;
};

// The received-message table, ended by a row of type 0. The rows of the
// messages whose mappers are not in this library yet have a null mapper;
// the call application fills them in place (setMapper) once, when it is
// loaded and before the first call.
sMapperEntry* receivedMapperTable();
// Puts a mapper into the row of a message type; false when the table has
// no row for it.
bool setMapper(uint8_t type, tMapper mapper);

// Decodes one received QSIG message into msg (may be null) and the facade.
// Any exception is caught: traced, and recorded as an invalid message
// (cause 97, the fourth octet as the type) so that the next message built
// is a STATUS. The mapper's result, else 0.
int decodeTunnelledMessage(const uint8_t* octets, unsigned long length, cUceBaseMsg* msg, SMFacade* facade);

// Builds the QSIG message to send for msg (null: only what is pending on
// the QSIG side) into qsig; may clear advance so that the caller does not
// move the call state. True when a message was built; when the dispatch
// built none ("No message generated!") qsig is emptied. Codec errors raised
// while building pass to the caller.
bool createTunnelMessage(const cUceBaseMsg* msg, SMFacade* facade, std::vector<uint8_t>& qsig, bool& advance);

// The call has QSIG items pending to be sent; a RELEASE COMPLETE can be sent
// now (state Release and no DISCONNECT answer owed).
bool pendingData(SMFacade* facade);
bool relCompReady(SMFacade* facade);

// One trace line through the facade.
inline void traceText(const SMFacade* facade, SMFacade::TraceSeverity severity, const std::string& text)
{
    facade->Trace(severity, text.c_str());
}

// The octets of the encoded message into the output the caller owns
// (exactly that many octets).
void save_message(const Q931::ITU_Message& message, std::vector<uint8_t>& qsig);

// "[8001]": a call reference for traces.
std::string prCRV(unsigned int value);
// The object identifier of the standard QSIG operations (1 3 12 9), as
// components.
constexpr unsigned int QSIG_OID_LENGTH = 4;
extern const unsigned int QSIG_OID[QSIG_OID_LENGTH];
// True when the components are exactly those of QSIG_OID.
bool isQsigOid(const unsigned int* components, unsigned int count);
// Name of a Q.931 message type and of a call state for traces ("[002A] "
// for an unknown value).
std::string qsigMessageName(unsigned int type);
std::string callStateName(unsigned int state);
std::string uceMessageName(unsigned int type);

// Adds a Facility element with a ROSE Reject for every rejected operation
// of the facade, then empties that list; a message still of the placeholder
// type becomes that FACILITY, else the elements are merged in identifier
// order.
void addRejection(SMFacade* facade, Q931::ITU_Message& message);
// One Reject (problem kind [1] invoke problem, value 1 unless given) in a
// Facility element (network facility extension end PINX to end PINX,
// interpretation discard) appended to the message.
void generate_append_reject(Q931::ITU_Message& message, SMFacade* facade, uint16_t invokeId, unsigned int kind = 1,
                            uint8_t problem = 1);

// Clearing messages received: the Cause elements go to the call-engine
// RELEASE and the facade; DISCONNECT owes a RELEASE (disconnectAck).
// process_disconnect: true when the message was a DISCONNECT.
bool process_disconnect(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);
bool process_release(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);
bool process_rel_comp(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);
// The invoke table of the clearing messages (ccCancel, ccSuspend,
// busyName); the service mappings add their rows.
class cInvokeTable;
cInvokeTable& clearingHandlers();
// Clearing messages built from a call-engine RELEASE: the header, the Cause
// chosen from the RELEASE and the call-completion errors owed.
bool build_rel_msg(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message, uint8_t type,
                   const char* name);
bool generate_disconnect(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);
bool generate_release(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);
bool generate_rel_comp(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);
// The network facility extension end PINX to end PINX, no numbers.
ASN1::BEREncoded endPinxExtension();
// A Facility element with a return error (local error value) for the invoke.
void gen_cc_re(uint16_t invokeId, int32_t error, Q931::ITU_Message& message, SMFacade* facade);
// The group-indication error a RELEASE owes: a return error for the first
// group indication on recorded as received, with the RELEASE's error code.
void generate_GrpIndOn_Re(SMFacade* facade, const cUceRelease& rel, Q931::ITU_Message& message);

// STATUS received: 1 when it clears the call (a release is requested of the
// facade), else 0. STATUS built: Cause (location 1) and Call state.
int process_status(const Q931::ITU_Message& message, SMFacade* facade);
void generate_status(SMFacade* facade, uint8_t cause, uint8_t diagnosticsLength, const uint8_t* diagnostics,
                     Q931::ITU_Message& message);
// One of the nine states of the tunnel's call-state machine.
inline bool isCallState(SMFacade::CallStates s)
{
    switch (s)
    {
    case SMFacade::NullState:
    case SMFacade::Initiated:
    case SMFacade::Proceeding:
    case SMFacade::Delivered:
    case SMFacade::Present:
    case SMFacade::Received:
    case SMFacade::Active:
    case SMFacade::Disconnect:
    case SMFacade::Release: return true;
    }
    return false;
}
// The call state to signal (0 for 19 and every state outside the machine),
// and whether a peer's reported state fits the local one.
uint8_t translate_state(SMFacade::CallStates state);
bool compatible_state(uint8_t reported, int local);

// NOTIFY received: remote hold (121) and retrieval (122) into a call-engine
// FACILITY. NOTIFY built from one notification value.
int process_notification(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);
void generate_notification(SMFacade* facade, unsigned int notification, Q931::ITU_Message& message);
// The notification description of a Notification indicator element (the
// 7-bit groups up to the octet with bit 8 set); false when it has none.
bool notificationDescription(const Q931::ITU_IE& ie, uint32_t& description);
// The call engine's notification indicator of a received Notification
// indicator element: only the descriptions the engine names with the same
// meaning (user suspended 0, user resumed 1, remote hold 121, remote
// retrieval 122, call is diverting 123) reach it; false for every other
// one. A malformed element throws the codec's error.
bool engineNotification(const Q931::ITU_IE& ie, int32_t& indicator);

// PROGRESS received: cause, progress indicators, the PROGRESS operations
// (the table takes the service mappings' rows in place) into the
// call-engine PROGRESS or ADDRCOMPL. Always false.
bool process_progress(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);
class cInvokeTable;
cInvokeTable& progressHandlers();
// PROGRESS built from a call-engine PROGRESS or ADDRCOMPL through the
// adapter's sending operations: Cause, the Facility elements (connected
// name, Lintra-N, path-reservation result, impact level, SIP header
// transport), one Progress indicator. True with message replaced; false
// (message untouched) for another message type.
bool generate_progress(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);

// The kind of the first component of a Facility element (0 for another
// element, or a segment while its component is incomplete); kind takes the
// component kind (1 invoke, 2 result, 3 error, 4 reject).
SMFacade::eRoseOperation getFacilityIEOperation(const Q931::ITU_IE& ie, SMFacade* facade,
                                                struct sSegmentedAPDUField& segments, int& kind);
// The kinds of the Facility elements of a message, in element order (each
// element's first component; elements without a kind are left out), each
// found one traced.
std::vector<SMFacade::eRoseOperation> getFacilityOperations(const Q931::ITU_Message& message, SMFacade* facade);
bool hasOperation(const std::vector<SMFacade::eRoseOperation>& ops, SMFacade::eRoseOperation op);

// Generators of ALERTING (generate_alerting unless replaced) and FACILITY
// (the call application's), set in place when it is loaded; null: the
// message is not built here.
using tGenerator = bool (*)(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);
enum eGenerator : int
{
    GENERATOR_ALERTING = 0,
    GENERATOR_FACILITY = 1,
    GENERATOR_COUNT = 2,
};
void setGenerator(eGenerator which, tGenerator generator);
// A Q.931 location as the call engine keeps it (1-5, 7, 10; else 0).
uint8_t uce_location(uint8_t location);

// The fields of a call-engine PROGRESS, ADDRCOMPL or FACILITY that the
// PROGRESS mapping reads and writes; a field the message type lacks is
// null and never touched.
class Uce4Progress
{
public:
    explicit Uce4Progress(cUceBaseMsg* msg);
    // The adapter of a message being sent: only the const operations below
    // may be used on it.
    explicit Uce4Progress(const cUceBaseMsg* msg);
    void save_cause(const Q931::CauseIE& cause, SMFacade* facade);
    void save_progress(const Q931::ITU_IE& ie, SMFacade* facade);
    // A QSIG Name argument (connectedName, busyName) into the display.
    void save_name(const ASN1::BEREncoded& name, SMFacade* facade);
    // A Lintra-N name record (an earlier name of the display stays).
    void save_name(const sCisNameInfo& name, SMFacade* facade);
    // A Lintra-N number record (one neither available nor with digits
    // clears the number).
    void save_number(const sCisNumInfo& number, SMFacade* facade);
    // The classmarks of a Lintra-N facility into the engine's word.
    void save_classmarks(const ClassmarkData& classmarks, SMFacade* facade);
    // A speaker-phone answer: the intercom response (always negative).
    void save_pnsfInfo(const PNSF_IE& pnsf, SMFacade* facade);
    void save_lintraN_cause(const Q931::CauseIE& cause, SMFacade* facade);
    void save_farendringback(bool on);
    void save_callImpactLevel(int level);
    void save_callDegradationToAudioOnly();
    // The chief's display while the message has a cause and no number (the
    // presence is set later by checkCheSeDispInfoPrioritazionForProg).
    void update_DispInfoForCheSe(const sCisDisplayInfo& chief, SMFacade* facade);
    void makeNumNameConsistentForProg();
    void checkCheSeDispInfoPrioritazionForProg(SMFacade* facade);

    // Sending: each adds to the PROGRESS being built, or to one of the two
    // Lintra-N lists (list 1 the Q.931 elements, list 2 the private ones).
    // The Cause (an engine cause 128 as cause 21, the location only where
    // the message has one, the diagnostics only where it has them).
    void add_cause(SMFacade* facade, Q931::ITU_Message& message) const;
    // For an engine cause 128: the privately coded cause 1 (list 1), and
    // the facade told so.
    void add_lintraN_cause(SMFacade* facade, std::vector<uint8_t>& list) const;
    // The display's number as element 0x0C (list 1).
    void add_lintraN_connectedNumber(SMFacade* facade, std::vector<uint8_t>& list) const;
    // The display's name as a connectedName invoke.
    void add_connectedName(SMFacade* facade, Q931::ITU_Message& message) const;
    // B-channel facilities for a cause 17 and the speaker-phone answer
    // (list 2).
    void add_pnsf(SMFacade* facade, std::vector<uint8_t>& list) const;
    // The classmark element (list 2).
    void add_classmarks(SMFacade* facade, std::vector<uint8_t>& list) const;
    // The result of the peer's ccPathReserve; a codec error is traced and
    // the message goes on without it.
    void add_pathReservation_rr(SMFacade* facade, Q931::ITU_Message& message) const;
    void add_callDegradationToAudioOnly(SMFacade* facade, Q931::ITU_Message& message) const;
    // Exactly one Progress indicator.
    void add_progress(SMFacade* facade, Q931::ITU_Message& message) const;
    // Nothing: notification indicators are not sent in a PROGRESS.
    void add_notification(SMFacade* facade, Q931::ITU_Message& message) const;

private:
    bool has(uint64_t bit) const;
    void set(uint64_t bit);
    uint64_t* m_words = nullptr;
    uint64_t* m_words2 = nullptr;
    uint64_t* m_words3 = nullptr;
    int32_t* m_impactLevel = nullptr;
    sClassmarks* m_classmarks = nullptr;
    int32_t* m_intercom = nullptr;
    uint8_t* m_degradation8 = nullptr;    // PROGRESS: a byte of flags
    uint32_t* m_degradation32 = nullptr;  // ADDRCOMPL: a word of flags
    uint32_t m_degradationBit = 0;
    int32_t* m_notification = nullptr;
    sProgressIndicator* m_progress = nullptr;
    int32_t* m_cause = nullptr;
    int32_t* m_location = nullptr;
    int32_t* m_diagnosticsLength = nullptr;
    uint8_t* m_diagnostics = nullptr;
    sCisDisplayInfo* m_display = nullptr;
    uint8_t* m_farEndRingBack = nullptr;
};

// The answer to this side's SPE invoke says insecure (an error or a
// reject of the stored invoke id; another id is ignored): call type 64,
// the invoke cleared, the answer noted, the text traced; a reject on an
// interworked call also blocks SPE.
void speAnswerInsecure(SMFacade* facade, uint16_t invokeId, const char* text, bool reject);

// The SETUP mapper: numbers, call completion, message waiting, group
// indication, secure path and path replacement of a received SETUP.
int process_setup(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);
// The SETUP of a call-independent connection this node opens (message
// waiting from the facade's record, call completion from an information
// request); false when none is to be built.
bool generate_cisc_setup(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);
// The message-waiting SETUP of the record the facade holds (activate or
// deactivate); always built.
bool generate_cisc_setup_for_mwi(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);
}  // namespace LNQTM
