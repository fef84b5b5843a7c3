// Keyset information: the names of the keyset states, events and types,
// both as written into keyset-info bodies and as the call engine carries
// them in its INFORMATION message, and the process thread's handling of
// that message (queue message 2200).
#pragma once

#include <cstdint>
#include <string>

class cSipXmlKeysetInfo;

class cSipContext;
struct cUceInformation;
struct sip_msg_struct_t;

// States, events and dialog states of keyset-info bodies.
enum eKIState : int32_t
{
    KI_STATE_UNCONFIRMED = 1,
    KI_STATE_ACTIVE = 2,
    KI_STATE_HOLDING = 3,
    KI_STATE_BRIDGED = 4,
    KI_STATE_LINE_FORWARDED = 5,
    KI_STATE_TRYING = 6,
};
enum eKIEvent : int32_t
{
    KI_EVENT_UNKNOWN = 1,
    KI_EVENT_CONSULTATION = 2,
    KI_EVENT_MANUAL_HOLD = 3,
    KI_EVENT_RETRIEVE = 4,
    KI_EVENT_MANUAL_HOLD_TIMEOUT = 5,
    KI_EVENT_ANSWER = 6,
    KI_EVENT_CALL_FORWARDED = 7,
    KI_EVENT_RELEASE = 8,
    KI_EVENT_RESERVE = 9,
};
enum eDiState : int32_t
{
    DI_STATE_EARLY = 1,
    DI_STATE_TERMINATED = 2,
    DI_STATE_CONFIRMED = 3,
    DI_STATE_TRYING = 4,
};
// Texts of the body values ("INVALID" for any other value).
const char* kiBodyStateStr(int32_t state);
const char* kiBodyEventStr(int32_t event);
const char* diStateStr(int32_t state);
// Direction of a call in keyset-info bodies: 1 "recipient", 2 "initiator",
// any other "INVALID".
const char* diDirectionStr(int32_t direction);

// The call engine's keyset values (sUceInfoKeyset) and their texts.
enum eUceKiEvent : int32_t
{
    UCE_KI_EVENT_RELEASE = 7,
    UCE_KI_EVENT_ALERTING = 8,
    UCE_KI_EVENT_RESERVE = 9,
    UCE_KI_EVENT_UNRESERVE = 10,
};
// 0 "unconfirmed", 1 "active", 2 "holding", other "unknown".
const char* kiStateStr(int32_t state);
// 0 "unknown", 1 "consultation" ... 7 "release", other "unknown".
const char* kiEventStr(int32_t event);
// 1 "CONFERENCE", other "NORMAL".
const char* kiTypeStr(int32_t type);
// Parsers of the engine's texts, without regard to case; 0 for a text not
// in the table.
int32_t kiState(const char* text);
int32_t kiEvent(const char* text);
int32_t kiType(const char* text);

// The keyset information of one INFORMATION for a line call, as texts.
struct cSipInfoData
{
    std::string m_dialogStateText;
    std::string m_kiStateText;
    std::string m_kiEventText;
    std::string m_kiTypeText;
    // A manual-hold recall goes to the holding line only.
    bool m_recallOnlyHoldingLine = false;
};

// The call engine's keyset information for a call, handed to the keyset
// line call of the context: 0 handed over, -1 refused (not keyset
// information, no context, or the context's application is no keyset line
// call).
int handleKeysetUceInformation(cSipContext* ctx, const cUceInformation* info);
// A device's keyset-info body told to the call engine: an INFORMATION
// (keyset information: the body's ki state, event and type in the engine's
// values) for the call the body's dialog names. event receives the body's
// ki-event. Nothing goes for a reservation (ki-event 9), a body without
// Call-ID or a Call-ID no context has (either process group's); a context
// without call-engine alias takes the configured one. True when sent.
bool sendInformationToUce(const cSipXmlKeysetInfo& body, int32_t& event);
// Hands a response of the code to the method's request to the context's
// application as the send event of the code's class (none from 700 on): 0
// handed over, 1 the context has no application.
int sendLineAppResponse(cSipContext* ctx, int code, const std::string& method);

// Process-queue message 2200 (the record holds the INFORMATION): by the
// feature word at byte 116, keyset information goes to the call (subtypes
// 7 and 4) or to the line appearance of the DN at byte 136 (9 and 10);
// hot-desking and pickup-group information to their applications. queue
// names the process thread in the trace.
void sipHandleUceInformationMsg(sip_msg_struct_t* rec, int queue);
