// sip_msg_struct_t: the record in which one SIP message travels through the
// signalling manager's threads (queued by pointer, see sipThreadQueue.h).
// It owns copies of the text and of the platform message, and every object
// hung off it; its destructor frees them.
//
// The destructor is defined in sipQMessageDelete.h, which brings the parsed
// message and the session description with it; include that header where
// records are deleted.
//
// A transport-in message is outside input: the record checks the text
// length and the common-name length against the platform message length and
// keeps an empty text (m_msgLength 0) when they do not fit.
#pragma once

#include "TtudMessages.h"
#include "VytCom.h"
#include "cMsgIPAddress.h"
#include "sipConnHdl.h"
#include "sipDASyncData.h"
#include "sipThreadQueue.h"
#include "spiPool.h"

#include <cstdint>

class cSip;
class cSdpNegotiator;
class cSipContext;
class cSipDialogBase;
class cSipTransactionBase;
class cSipEventHandler;
struct sSsoDecryptData;
namespace XLA
{
struct XlaEpInfoReplyMsg;
}

// Base of the signalling manager's objects that a record owns without this
// library knowing them (short-message object, further object).
class cSipMsgOwned
{
public:
    virtual ~cSipMsgOwned() = default;
};

struct sSipMsgAddr
{
    cMsgIPAddress m_addr;
    uint16_t m_port;
};

struct sip_msg_struct_t
{
    sip_msg_struct_t(const char* text, unsigned long length, int traceCallId, bool traceOn);
    sip_msg_struct_t(ttudMessageIn_t* in, VytComMsg_t& msg, VytComMsgInfo_t& info);
    inline ~sip_msg_struct_t();
    sip_msg_struct_t(const sip_msg_struct_t&) = delete;
    sip_msg_struct_t& operator=(const sip_msg_struct_t&) = delete;
    // One record per received message, made on the receiving thread and
    // freed on the process thread: pooled, as its text copies are.
    SPI_POOLED_RECORD

    // m_flags bits.
    static constexpr uint8_t FLAG_SDP_STATE = 0x01;
    static constexpr uint8_t FLAG_QSIG_STATE = 0x04;
    // The failure the message reports is to be rerouted.
    static constexpr uint8_t FLAG_REROUTE = 0x08;
    static constexpr uint8_t FLAG_CALL_TRACE = 0x10;
    static constexpr uint8_t FLAG_VIP = 0x80;
    // m_flags2 bits.
    static constexpr uint8_t FLAG2_DOMAIN_NOT_SERVED = 0x02;
    static constexpr uint8_t FLAG2_TRUSTED = 0x04;
    static constexpr uint8_t FLAG2_MTLS = 0x08;
    static constexpr uint8_t FLAG2_ACCESS_TOKEN = 0x10;
    // An initial INVITE marked on its way to a process thread (sipInFlight.h).
    static constexpr uint8_t FLAG2_IN_FLIGHT = 0x20;
    // The digest check let the request through before its server
    // transaction was made (a REGISTER without credentials,
    // sipRegisterChallenge.h): the transaction does not check it again.
    static constexpr uint8_t FLAG2_DIGEST_CHECKED = 0x40;
    // epAttrs2 and epAttrs3 hold the provisioned attribute words of epId,
    // read for a response at the intake (the server-to-server mark).
    static constexpr uint8_t FLAG2_EP_ATTRS_READ = 0x01;
    // The originating endpoint's request user is analysed together with its
    // host (EP_ATTR4_ANALYSE_USER_WITH_HOST of its translation data).
    static constexpr uint8_t FLAG2_ANALYSE_USER_WITH_HOST = 0x80;

    VytComMsg_t m_platformMsg{};
    VytComMsgInfo_t m_platformMsgInfo{};
    char* pMsg = nullptr;
    cSip* pSipObject = nullptr;
    cSdpNegotiator* pSdpObject = nullptr;
    cSipMsgOwned* pSmsObject = nullptr;
    void* pSipp = nullptr;  // tunnelled QSIG record (calloc'd)
    cSipContext* pSipCtx = nullptr;
    cSipContext* pSipReplaceCtx = nullptr;
    char* pXmlBody = nullptr;
    char* pLocationObjBody = nullptr;  // pidf location object (heap copy, NUL-terminated)
    char* pJsonBody = nullptr;         // JSON body (heap copy, NUL-terminated)
    char* m_buffer3 = nullptr;
    char* ssoDocBody = nullptr;
    int32_t m_xmlBodyKind = 0;  // kind of pXmlBody: 1 keyset-info ... 16 emergency state
    int32_t m_msgLength = 0;
    int32_t m_reserved2 = 0;
    sSipMsgAddr m_localAddr{};
    sSipMsgAddr m_remoteAddr{};
    int32_t m_transport = 3;
    cConnHdl m_connHdl;
    int32_t m_reserved3 = -1;
    int64_t m_recvTime = 0;
    quv_msg_block_t* pMsgBlock = nullptr;
    bool m_sdp200ParseFailed = false;  // the SDP of a 200 response did not parse
    uint8_t m_managerBytes[23];  // the signalling manager's; not set here
    cSipTransactionBase* m_transaction = nullptr;
    cSipEventHandler* m_eventHandler = nullptr;
    int32_t epType = 0;
    uint32_t m_traceCallId = 0;
    int32_t epId = 0;
    int32_t m_reserved4 = 0;
    int32_t m_index1 = -1;
    int32_t m_index2 = -1;
    int32_t profileId = 0;
    int32_t epAttrs = 0;
    uint32_t epAttrs2 = 0;
    int32_t epAttrs3 = 0;
    int32_t m_reserved5 = 0;
    int32_t accountAuth = 1;
    int64_t m_reserved6 = 0;
    int32_t m_reserved7 = 0;
    cSipMsgOwned* m_object1 = nullptr;
    int32_t m_commonNameLength = 0;
    const char* m_commonName = nullptr;
    char defaultHomeDn[30];
    XLA::XlaEpInfoReplyMsg* m_xlaEpInfo = nullptr;
    sDASyncData* m_daSyncData = nullptr;
    int32_t m_reserved8 = 0;
    sSsoDecryptData* m_ssoDecryptData = nullptr;
    uint8_t m_flags = 0;
    uint8_t m_flags2 = 0;
    // The dialog layer's entry made a new dialog for this request (its
    // first request); a request inside an existing dialog leaves it false.
    bool m_dialogCreated = false;
    uint8_t m_spare[5] = {};
    // The hash of the transaction key under which this record is marked on
    // its way (FLAG2_IN_FLIGHT, sipInFlight.h).
    uint64_t m_inFlightKey = 0;
    // The dialog the dispatcher found under the message's key to choose its
    // thread; the process thread takes it without a second look-up while
    // the dialog is still in use under that key (findDialogId).
    cSipDialogBase* m_dispatchDialog = nullptr;
    // The transaction the dispatcher found under the message's key to choose
    // its thread, that thread and the thread's unfiled mark then: the thread
    // takes it without a second look-up while the mark holds
    // (cSipTimerTxData::stillFiledSince).
    cSipTransactionBase* m_dispatchTx = nullptr;
    int32_t m_dispatchTxThread = -1;
    uint32_t m_dispatchTxMark = 0;
};
