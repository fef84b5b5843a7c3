// cSipCCScan: a call-completion scan, a pooled object of the shared-memory
// store found by its key of at most 31 characters, given or made by the
// object itself.
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>

class cSipCCScan : public cSipShmKeyedRecord<cSipCCScan, 31>
{
public:
    static constexpr int KEY_SIZE = KEY_MAX + 1;

    // Empty key, created now.
    explicit cSipCCScan(int32_t now) : m_creationTime(now) { setKey(""); }
    // Makes a new key of its own ("CCS" and 16 random letters and digits) and
    // sets it.
    void getNewKey();

    int32_t creationTime() const { return m_creationTime; }
    void setCreationTime(int32_t t) { m_creationTime = t; }

    // Encodes the scan (key and creation time) and queues it for the
    // partner: 0, 1 when it could not be encoded. bulk: part of a bulk
    // synchronisation.
    int bulkSync(bool bulk) const;
    int encodeSync(char* buf, int room) const;
    // Applies a received message: the scan of that key is made or brought
    // up to date. 0 applied, 1 refused.
    static int decodeSync(const char* items, int len, int operation);

private:
    int32_t m_creationTime;
};

struct sip_msg_struct_t;

// The call-completion scan service (the platform alias of the messages of
// call completion and of session-count subscriptions).
constexpr const char* SIP_CCSCAN_ALIAS = "ccscanactive";
// Call-engine messages sent outside any call (the service's information
// requests and the notifications to it).
constexpr int32_t SRS_UCE_OUTSIDE_CALL = 0x1000065;

// Queue message 2400 (an information request of the call-completion scan
// service, or of a QSIG gateway) on a process thread: to the scan object,
// to the QSIG side, or as a session-count subscription.
void sipHandleAcarReqMsg(sip_msg_struct_t* rec);
// True when the queued information request is a call-completion message
// (information kind 19).
bool sipInfoReqIsToCCScan(sip_msg_struct_t* rec);
// Finds (by its key) or makes the scan object of a queued call-completion
// message and hands the message to it.
void sipSendMsgToCCScan(sip_msg_struct_t* rec);
// An endpoint session-count subscription of the service: switches the
// endpoint's notification on or off and, switching on, tells the service
// whether the endpoint has a call. 0 done, 1 refused or failed.
int sipHandleAcarSubReq(sip_msg_struct_t* rec);

// The QSIG side's test and handling of a gateway's call-completion request
// (information kind 23); the QSIG application provides them.
bool sipInfoReqIsToGateway(sip_msg_struct_t* rec);
int sipQsigProcessUceInfoReq(sip_msg_struct_t* rec);
