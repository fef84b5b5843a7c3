// cSipCpuDirected: directed call pickup. Two exchanges:
//  - a phone's SUBSCRIBE for the "dialog" package marked DIR_PICK is relayed
//    as a record to the pickup server process ("ssnpbk11"); its subscribe
//    response answers the SUBSCRIBE, its notify request becomes one NOTIFY
//    with a dialog-info body that also ends the subscription; the server's
//    get-dialog requests are answered from this instance's call contexts;
//  - the call engine's directed-pickup information request (information
//    type 1) is answered with the context of the call that can be picked up.
// Objects live on the process heap: one per relayed SUBSCRIBE (the parent of
// its dialog until the exchange ends), one per server message or engine
// request (made, given one event, deleted).
//
// Also here: the answer to another instance's context-information request
// of a directed pickup (platform message 151, answered 152 or 153).
#pragma once

#include "SsnpMsgs.h"
#include "sipEventHandler.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class cSipContext;
class cSipDialogBase;
class cSip;
struct sip_msg_struct_t;
struct VytComMsg_t;

// Alias of the pickup server process.
inline constexpr const char* SIP_SSNP_ALIAS = "ssnpbk11";

// SIP events raised on a fresh object for the server's messages, and the
// call engine's request.
enum eCpudEvent : int32_t
{
    eUceMsg = 214,
    eSsnpSubscribeRequest = 410,
    eSsnpSubscribeResponse = 411,
    eSsnpNotifyRequest = 412,
    eSsnpNotifyResponse = 413,
    eSsnpGetDialogResponse = 416,
    eSsnpGetDialogRequest = 417,
};

// Layout of the answer to the call engine's directed-pickup request (the
// information-response image of 9096 bytes).
struct sCpudInfoResponse
{
    static constexpr std::size_t SIZE = 9096;
    static constexpr std::size_t FOUND_AT = 80;
    static constexpr std::size_t CONTEXT_AT = 84;
    static constexpr std::size_t ALIAS_AT = 104;
    static constexpr std::size_t DIRECTION_AT = 120;
    static constexpr std::size_t KIND_AT = 124;
};

class cSipCpuDirected : public cSipEventHandler
{
public:
    cSipCpuDirected();
    ~cSipCpuDirected() override;

    // Objects alive in the process (each exchange ends by deleting its own).
    static int liveCount();

    int process_event(cSipEvent& event) override;

    // 0 when the context's call can be picked up (state and direction
    // set), 1 otherwise.
    static int requestCpudInfo(cSipContext* ctx, eSSNPdialogState& state, eDirection& direction);

    // The SUBSCRIBE relay's guard-timer expiry (value 0, data the record
    // copy): the pending SUBSCRIBE is answered 500.
    static void cpudTimeoutCallback(unsigned value, unsigned timerId, void* data);
    // The guard expiry on the thread that owns the dialog: answers 500 (the
    // record copy is freed).
    static void processGuardExpiry(cCpudSubscribeRequest* copy);

private:
    int processSubscribeEvent(cSipEvent& event, cSipDialogBase* dialog, cSip* request);
    int processSubscribe(cSipDialogBase* dialog, cSip* request);
    int processSubscribeResponse(const sip_msg_struct_t* rec);
    int processNotifyRequest(const sip_msg_struct_t* rec);
    int processGetDialogRequest(const sip_msg_struct_t* rec);
    int processUceGetDialogRequest(const sip_msg_struct_t* rec);
    int processTxTimerTimeout(cSipEvent& event);
    void processDialogResponse(cSipEvent& event, cSipDialogBase* dialog);

    // Ends the exchange: the dialog is terminated and this object deleted.
    void endExchange(cSipDialogBase* dialog);
};

// A new object on the process heap (also kept in g_pCpuDirected).
cSipCpuDirected* getNewCpuDirected();
extern cSipCpuDirected* g_pCpuDirected;

// SIP event raised for a server message type; 0 for any other type.
int32_t getCpudSipEvent(uint32_t platformType);

// True for a call-engine information request of the directed-pickup kind
// (the word at offset 76 is 1).
bool sipInfoReqIsDirectedCallPickup(const sip_msg_struct_t* rec);
bool sipInfoReqIsDirectedCallPickup(const void* msg, int32_t length);

// Which calls can be picked up: 3 an alerting call at a client leg before
// Completed, 8 a manually held call, 0 none.
int getCpudSsnpState(cSipContext* ctx);

// Texts of the server's dialog states and directions in dialog-info bodies.
const char* convertEnumDialogStateToStr(eSSNPdialogState state);
const char* convertEnumDialogDirectionToStr(eDirection direction);

// A display name for a dialog-info element (whose builder escapes and
// quotes it): cut so that its escaped form keeps at most 60 characters,
// never inside an entity. Quotes the name carries are part of it: escaping
// comes before quoting, so they are written as "&quot;".
std::string sipCpuDisplayForXml(std::string name);

// The dialog-info body of a directed pickup: header (version, entity "sip:"
// and the entity user), one dialog element per record (at most five are
// read whatever the count), closing tag.
void constructDialogInfoXml(std::string& out, const std::string& entityUser, const std::string& version,
                            const sDialogInfo* records, int count);

// Process-thread entries: a server message (types 0x100189D..0x10018A2) and
// the engine's directed-pickup request (queue message 9302). Each raises its
// event on a fresh object and deletes it.
void sipCpudHandleSsnpMessage(uint32_t type, sip_msg_struct_t* rec);
void sipCpudHandleUceInfoRequest(sip_msg_struct_t* rec);

// Queue message of the guard expiry on the owning thread.
constexpr uint32_t SIPQ_CPUD_GUARD_EXPIRY = 9310;

// Main thread: the answer to another instance's context-information
// request (message 151 with its 512-byte body): 152 with the call's data or
// 153, to the reply alias of the request. 0 sent, 1 the send failed.
int handleAndSendCpudCtxInfo(const VytComMsg_t& msg);

// The SUBSCRIBE resolver's choice for the "dialog" package: a directed
// pickup (X-Brandel-Call-Type DIR_PICK) gets a new cSipCpuDirected, any
// other request the group pickup of the subscriber's pickup group after its
// authorisation. Null when refused: code and warning then hold the answer
// (a refused authorisation is also written to the operator log, the VIP
// facility too when vip).
cSipEventHandler* sipCpuSubscribeHandler(cSip* sip, const sip_msg_struct_t* rec, cSipDialogBase* dialog, bool vip,
                                         std::string& code, std::string& warning, eSipObjectType& type);
