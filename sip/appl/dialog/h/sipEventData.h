// The data record of the events of a received message (request, ACK,
// responses, UPDATE, CANCEL, BYE received, connection change): the received
// message, the handlers it concerns, the key under which its sender
// authenticated and the directory number of the dialog involved.
// The dialog layer fills it; a transaction's process_event writes itself
// into m_transaction before it runs the event.
#pragma once

#include "sipEvent.h"

class cSip;
struct sip_msg_struct_t;
class cSipEventHandler;
class cSipTransactionBase;

struct sSipEventData
{
    sip_msg_struct_t* m_msg = nullptr;          // the received message
    cSipEventHandler* m_handler = nullptr;      // the dialog or application concerned
    cSipEventHandler* m_transaction = nullptr;  // the transaction handling the message
    char m_authKey[33] = {};                    // authentication key, empty when none
    char m_dn[33] = {};                         // the dialog's directory number, empty when none

    // The parsed message, or null.
    cSip* getSipMsg() const;
};

// The received record an event of the network side carries, or null. Only
// for events raised from a received message: events of the process queue
// carry the record itself in m_data.
inline sip_msg_struct_t* sipNetworkRecordOf(const cSipEvent& event)
{
    return event.m_data != nullptr ? static_cast<const sSipEventData*>(event.m_data)->m_msg : nullptr;
}

// Releases what was made for a request that its transaction refused or
// failed to answer (dialog, call context, application). The dialog layer
// installs the routine; until then nothing is released.
using tReleaseResourcesAfterChallenge = void (*)(sip_msg_struct_t* request, cSipTransactionBase* tx);
void sipSetReleaseResourcesAfterChallenge(tReleaseResourcesAfterChallenge fn);
void releaseResourcesAfterChallenge(sip_msg_struct_t* request, cSipTransactionBase* tx);
