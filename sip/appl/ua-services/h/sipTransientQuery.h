// The transient status query of an endpoint: a management process asks for
// the momentary state of one endpoint (idle, an override or silent-monitoring
// service active, its calls and their phase) and gets a snapshot of this
// process's shared-memory records as the reply to its query.
#pragma once

#include <cstdint>

struct sip_msg_struct_t;

// Platform message types of the query (both handled alike; the main thread
// queues them to the first process thread as SIPQ_PDM_MSG with the reply
// information of the query kept in the record) and of the answer.
constexpr int32_t SIPQ_PDM_MSG = 0x1000FA1;
constexpr int32_t SRS_PDM_QUERY_STATUS_2 = 0x1000FA2;
constexpr int32_t SRS_PDM_STATUS_RESPONSE = 0x1000FA3;

// The answer (PdmStatusResponseMsg), 2832 bytes, little-endian: the word 2,
// 25 status entries of 108 bytes, a 128-byte text.
struct sPdmStatusEntry
{
    uint8_t m_entry;        // entry number from 1; 0 an unused entry
    uint8_t m_zero[3];
    int32_t m_status;       // ePdmEndpointStatus
    char m_calledDn[16];    // at most 14 characters
    char m_callingDn[16];   // at most 14 characters
    char m_host[64];        // always empty
    int32_t m_port;         // always 5060
};
static_assert(sizeof(sPdmStatusEntry) == 108);

struct sPdmStatusResponseMsg
{
    static constexpr int ENTRIES = 25;
    int32_t m_kind;  // always 2
    sPdmStatusEntry m_entries[ENTRIES];
    char m_text[128];
};
static_assert(sizeof(sPdmStatusResponseMsg) == 2832);

enum ePdmEndpointStatus : int32_t
{
    PDM_STATUS_NO_DIALOG = 0,          // a call whose application has no dialog
    PDM_STATUS_IDLE = 1,               // no session-accounting record
    PDM_STATUS_EXO_SILM = 2,           // override or silent monitoring active
    PDM_STATUS_SETUP_ORIGINATING = 3,
    PDM_STATUS_SETUP_TERMINATING = 4,
    PDM_STATUS_ACTIVE_ORIGINATING = 5,
    PDM_STATUS_ACTIVE_TERMINATING = 6,
    PDM_STATUS_RELEASING = 7,
};

// Builds the answer to the queued query (body: kind at 0, endpoint id at
// 4, asking process's name at 16) and sends it as the reply to the query.
// 0 answered, 1 the query was not answered (wrong kind, no body, the send
// failed).
int handleTransientQueryStatusRequest(sip_msg_struct_t* rec);

// The answer for one endpoint id, without sending it.
void sipBuildTransientStatus(int32_t epId, sPdmStatusResponseMsg& out);
