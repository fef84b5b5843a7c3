// Platform messages exchanged between the signalling programs (uagate, ctigate)
// and the transport process ("ttudProc1" on node 1, "ttudProc2" on node 2; group
// aliases "ttudGroup1" / "ttudGroup2").
//
// Every body is little-endian with the byte offsets asserted below; the platform
// message header around it carries the type, the word 16 and the body length.
// An address is the 20-byte cMsgIPAddress value of the IP-address library; a
// port is a uint16 in host order.
//
// Readings this transport process applies where its callers disagree:
//
// * Register word 368 (ttudRegisterMsg_t::m_sslType). SIP writes sslType_e
//   (0 none, 1 normal, 2 mutual); CSTA writes 3 for its TLS listener and 0 for
//   TCP. Whether a listening point speaks TLS is decided by the transport code
//   at offset 8 alone. Word 368 only chooses the client-certificate policy of a
//   TLS listening point: 2 and 3 ask for a peer certificate and refuse a peer
//   without a valid one (mutual TLS: the CSTA TLS listener is its mutual-TLS
//   port); 0 and 1 authenticate the server only. Other values are refused.
//
// * Transport-out length. SIP sends 69 + text length (the RFC 5626 flag byte
//   after the text is counted), CSTA and SIP quick answers send 68 + length.
//   The transport takes the text length from offset 64 and accepts a platform
//   length of 68 + length or more; the byte after the text, when present, is
//   the RFC 5626 flag and is otherwise ignored. A shorter platform message is
//   answered with an error reply (TTUD_ERR_BAD_MESSAGE).
//
// * Transport-in address order. The peer's (remote) address comes first, at 8,
//   the local address at 32 (the order uagate's transport input and ctigate
//   read). After the text, at 60 + R where R is the text length rounded up to
//   a multiple of 4, the transport always writes the int8 length L of the
//   peer certificate's common name (0 when the connection is not mutual TLS),
//   three zero bytes, and from 64 + R the L name bytes. A reader that knows
//   only the text ignores everything after it.
//
// * Error reply words. The reply's word 0 is word 1 (offset 4) of the failed
//   body and its word 1 is word 0 of the failed body. For a transport-out of
//   uagate that gives {messageId, seqNum}; for ctigate {message type, handle};
//   for a register, unregister, close or accept {message type, word 0}. Both
//   readers find what they look for.
//
// * Connection ids. A TCP or TLS connection gets a positive id (1..2^31-1,
//   never reused while the connection exists). UDP traffic carries -1.
//
// * Connection close (0x100145A) names the connection at offset 8 in both the
//   uagate form and the ctigate form. Closing a connection that is already
//   gone is not an error (ctigate always answers a disconnect with a close).
#pragma once

#include "cMsgIPAddress.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// ---------------------------------------------------------------------------
// Platform message types.
// ---------------------------------------------------------------------------
constexpr uint32_t SRS_IPSEC_BYPASS_MSG = 0x100120C;
constexpr uint32_t SRS_TTUD_REGISTER_MSG = 0x1001451;
constexpr uint32_t SRS_TTUD_UNREGISTER_MSG = 0x1001452;
constexpr uint32_t SRS_TTUD_OUT_MSG = 0x1001453;
constexpr uint32_t SRS_TTUD_CTL_MSG = 0x1001454;
constexpr uint32_t SRS_TTUD_PLUGIN_CTL_MSG = 0x1001455;
constexpr uint32_t SRS_TTUD_IN_MSG = 0x1001456;
constexpr uint32_t SRS_TTUD_ERROR_MSG = 0x1001457;
constexpr uint32_t SRS_TTUD_CON_REQ_MSG = 0x1001458;
constexpr uint32_t SRS_TTUD_CON_ACCEPT_MSG = 0x1001459;
constexpr uint32_t SRS_TTUD_CON_CLOSE_MSG = 0x100145A;
constexpr uint32_t SRS_TTUD_CON_NEW_MSG = 0x100145B;
constexpr uint32_t SRS_TTUD_CON_REQ_RES_MSG = 0x100145C;
constexpr uint32_t SRS_TTUD_CON_DISCONNECT_MSG = 0x100145D;

// Second word of every platform message header.
constexpr int32_t TTUD_MSG_VERSION = 16;

// Transport codes.
enum transportType_t : int32_t
{
    WIB_TT_UDP = 0,
    WIB_TT_TCP = 1,
    WIB_TT_TLS = 2,
};

// Register word 368: client-certificate policy of a TLS listening point.
enum sslType_e : int32_t
{
    SSL_TYPE_NONE = 0,     // no TLS, or TLS with server authentication only
    SSL_TYPE_NORMAL = 1,   // TLS, server authentication only
    SSL_TYPE_MUTUAL = 2,   // TLS, the peer must present a valid certificate
    SSL_TYPE_CSTA_TLS = 3, // the CSTA TLS listener: handled as mutual TLS
};

// Connection management mode of a listening point (register offset 40).
enum eTtudConMgmtMode : int32_t
{
    TTUD_CON_MGMT_NONE = 0,    // SIP: no connection notices
    TTUD_CON_MGMT_NOTIFY = 1,  // CSTA: new connection, accept, close, disconnect
};

// Framing plug-in names (register offset 44).
constexpr const char* TTUD_SIP_PLUGIN = "libSipPlugin.so";
constexpr const char* TTUD_CSTA_PLUGIN = "libcstattudplugin.so";

// Largest SIP text carried in a transport-in or transport-out message.
constexpr int32_t TTUD_MAX_SIP_TEXT = 32767;
// Largest CSTA application frame: the 16-bit length of its 8-byte header.
constexpr int32_t TTUD_MAX_CSTA_FRAME = 65535;
// CSTA application frame header: 0x00 0x00, 16-bit big-endian total length
// (header included), 4-character invoke id.
constexpr int32_t TTUD_CSTA_HEADER_SIZE = 8;

// Reasons of the error reply (ttudError_t::reason).
enum eTtudErrorReason : int32_t
{
    TTUD_ERR_BAD_MESSAGE = 1,      // too short, inconsistent length, unknown transport or plug-in
    TTUD_ERR_NO_CONNECTION = 2,    // the connection id names no open connection
    TTUD_ERR_CONNECT_FAILED = 3,   // an outgoing connection could not be opened
    TTUD_ERR_SEND_FAILED = 4,      // the socket refused the data or the connection broke
    TTUD_ERR_BIND_FAILED = 5,      // the listening point could not be opened
    TTUD_ERR_NOT_REGISTERED = 6,   // no such listening point (unregister, UDP source)
    TTUD_ERR_TLS_UNAVAILABLE = 7,  // TLS asked for but no certificate and key configured
    TTUD_ERR_QUEUE_FULL = 8,       // the connection's send queue is full
    TTUD_ERR_TOO_LARGE = 9,        // text longer than the transport carries
    TTUD_ERR_UNSUPPORTED = 10,     // a message type this transport does not handle
    TTUD_ERR_ADDRESS_GONE = 11,    // the listening point's address is no longer this machine's (UDP source)
};

// ---------------------------------------------------------------------------
// SRS_TTUD_REGISTER_MSG 0x1001451, 372 bytes: open a listening point.
// ---------------------------------------------------------------------------
struct ttudRegisterMsg_t
{
    int32_t m_conHdl;         // -1
    uint32_t m_msgType;       // 0x1001451
    int32_t m_transport;      // transportType_t
    cMsgIPAddress m_addr;     // listening address
    uint16_t m_port;          // listening port
    uint8_t m_reserved1[2];
    uint8_t m_tos;            // type-of-service byte of the listening point's sockets
    uint8_t m_reserved2[3];
    int32_t m_conMgmtMode;    // eTtudConMgmtMode
    char m_pluginName[64];    // TTUD_SIP_PLUGIN or TTUD_CSTA_PLUGIN, zero-padded
    int32_t m_paramLen;       // bytes used in m_params
    char m_params[256];       // SIP: ttudSipPluginParams_t; CSTA: receiver alias text
    int32_t m_sslType;        // sslType_e (see the readings above)
};

// Parameters of a SIP listening point (76 bytes at register offset 112).
struct ttudSipPluginParams_t
{
    int32_t m_kind;           // 2 when filled by the signalling program ({31, 0} default)
    int32_t m_instanceKey;    // 11, 12, 21, 22
    char m_alias[68];         // receiver of the listening point's traffic, NUL-terminated
};

// ---------------------------------------------------------------------------
// SRS_TTUD_UNREGISTER_MSG 0x1001452, 36 bytes: close a listening point.
// ---------------------------------------------------------------------------
struct ttudUnregisterMsg_t
{
    int32_t m_conHdl;         // -1
    uint32_t m_msgType;       // 0x1001452
    int32_t m_transport;
    cMsgIPAddress m_addr;
    uint16_t m_port;
    uint8_t m_reserved[2];
};

// ---------------------------------------------------------------------------
// SRS_TTUD_OUT_MSG 0x1001453: 68-byte head, then `length` bytes of text, then
// (optionally) the RFC 5626 flag byte.
// ---------------------------------------------------------------------------
struct ttudMessageOut_t
{
    int32_t seqNum;           // sender's reference, returned in replies (CSTA: handle)
    int32_t messageId;        // sender's reference (SIP message id; CSTA: 0x1001453)
    int32_t conHdl;           // connection id; -1 (or unknown) = none chosen yet
    int32_t transport;        // transportType_t
    cMsgIPAddress localAddr;
    uint16_t localPort;
    uint8_t reserved1[2];
    cMsgIPAddress remoteAddr;
    uint16_t remotePort;
    uint8_t reserved2[2];
    int32_t length;           // text bytes that follow the head
};
constexpr std::size_t TTUD_OUT_HEAD_SIZE = 68;

// ---------------------------------------------------------------------------
// SRS_TTUD_IN_MSG 0x1001456: 60-byte head, the text, the common-name trailer.
// ---------------------------------------------------------------------------
struct ttudMessageIn_t
{
    int32_t conHdl;           // connection id; -1 for UDP
    int32_t transport;        // transportType_t
    cMsgIPAddress remoteAddr; // the peer
    uint16_t remotePort;
    uint8_t reserved1[2];
    cMsgIPAddress localAddr;  // where the text arrived
    uint16_t localPort;
    uint8_t reserved2[2];
    int32_t length;           // text bytes that follow the head
};
constexpr std::size_t TTUD_IN_HEAD_SIZE = 60;

// Offset of the common-name length byte after a text of `textLen` bytes.
constexpr std::size_t ttudInCommonNameOffset(std::size_t textLen)
{
    return TTUD_IN_HEAD_SIZE + ((textLen + 3) & ~std::size_t{3});
}
// Whole body size of a transport-in message.
constexpr std::size_t ttudInMsgSize(std::size_t textLen, std::size_t commonNameLen)
{
    return ttudInCommonNameOffset(textLen) + 4 + commonNameLen;
}
// Longest common name carried (the length is an int8).
constexpr std::size_t TTUD_MAX_COMMON_NAME = 127;
// Largest transport-in body: the platform's largest message. A stream frame
// whose body (head, text and common-name trailer) would be larger is not
// delivered: its connection is cut as for any oversized frame.
constexpr std::size_t TTUD_MAX_IN_MSG = 65536;

// ---------------------------------------------------------------------------
// SRS_TTUD_ERROR_MSG 0x1001457: 20-byte head, then the failed body as it came.
// ---------------------------------------------------------------------------
struct ttudError_t
{
    int32_t msgId;            // word 1 of the failed body
    int32_t ctxIdx;           // word 0 of the failed body
    int32_t reason;           // eTtudErrorReason
    uint32_t messageType;     // platform type of the failed message
    int32_t messageLen;       // length of the failed body
};
constexpr std::size_t TTUD_ERROR_HEAD_SIZE = 20;
// Longest copy of a failed body: a transport-out with the longest SIP text and its flag byte.
constexpr std::size_t TTUD_ERROR_MAX_COPY = TTUD_OUT_HEAD_SIZE + TTUD_MAX_SIP_TEXT + 1;

// ---------------------------------------------------------------------------
// SRS_TTUD_CON_REQ_RES_MSG 0x100145C, 8 bytes: a transport-out opened (or
// picked) a connection other than the one it named.
// ---------------------------------------------------------------------------
struct ttudConReqRes_t
{
    int32_t seqNum;           // seqNum of that transport-out
    int32_t conHdl;           // the connection now carrying the sender's traffic
};

// ---------------------------------------------------------------------------
// Connection notices of mode 1 (CSTA).
// ---------------------------------------------------------------------------
// SRS_TTUD_CON_NEW_MSG 0x100145B, 56 bytes (transport -> registered program).
struct ttudConNew_t
{
    int32_t conHdl;
    uint32_t msgType;         // 0x100145B
    cMsgIPAddress remoteAddr;
    uint16_t remotePort;
    uint8_t reserved1[2];
    cMsgIPAddress localAddr;
    uint16_t localPort;
    uint8_t reserved2[2];
};

// SRS_TTUD_CON_ACCEPT_MSG 0x1001459, 12 bytes (program -> transport).
struct ttudConAccept_t
{
    int32_t conHdl;
    uint32_t msgType;         // 0x1001459
    int32_t conHdl2;          // the handle again
};

// SRS_TTUD_CON_CLOSE_MSG 0x100145A, 36 bytes (program -> transport). ctigate
// writes {handle, type, handle, zeros}; uagate {-1, type, id, far end}.
struct ttudConClose_t
{
    int32_t seqNum;
    uint32_t msgType;         // 0x100145A
    int32_t conHdl;           // the connection to close
    cMsgIPAddress farAddr;    // uagate: the far end; ctigate: zero
    uint16_t farPort;
    uint8_t reserved[2];
};

// SRS_TTUD_CON_DISCONNECT_MSG 0x100145D, 28 bytes (transport -> program).
// conHdl -1: every connection on the listener address m_addr is gone.
struct ttudConDisconnect_t
{
    int32_t conHdl;
    cMsgIPAddress addr;
    uint8_t reserved[4];
};

// SRS_IPSEC_BYPASS_MSG 0x100120C: the words uagate reads back from an error
// reply. This transport runs without IPsec, so there is nothing to bypass and
// the message is accepted without effect.
struct srsIpsecBypassMsg_t
{
    int32_t msgCode;
    int32_t localIp;
    int32_t remoteIp;
    int32_t localPort;
    int32_t remotePort;
    int32_t id;
};

// ---------------------------------------------------------------------------
// Layout checks: these bodies cross process borders byte for byte.
// ---------------------------------------------------------------------------
#define TTUD_WIRE(T) \
    static_assert(std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>, #T " is a wire layout")
TTUD_WIRE(ttudRegisterMsg_t);
TTUD_WIRE(ttudSipPluginParams_t);
TTUD_WIRE(ttudUnregisterMsg_t);
TTUD_WIRE(ttudMessageOut_t);
TTUD_WIRE(ttudMessageIn_t);
TTUD_WIRE(ttudError_t);
TTUD_WIRE(ttudConReqRes_t);
TTUD_WIRE(ttudConNew_t);
TTUD_WIRE(ttudConAccept_t);
TTUD_WIRE(ttudConClose_t);
TTUD_WIRE(ttudConDisconnect_t);
TTUD_WIRE(srsIpsecBypassMsg_t);
#undef TTUD_WIRE

static_assert(sizeof(cMsgIPAddress) == 20);

static_assert(offsetof(ttudRegisterMsg_t, m_conHdl) == 0);
static_assert(offsetof(ttudRegisterMsg_t, m_msgType) == 4);
static_assert(offsetof(ttudRegisterMsg_t, m_transport) == 8);
static_assert(offsetof(ttudRegisterMsg_t, m_addr) == 12);
static_assert(offsetof(ttudRegisterMsg_t, m_port) == 32);
static_assert(offsetof(ttudRegisterMsg_t, m_tos) == 36);
static_assert(offsetof(ttudRegisterMsg_t, m_conMgmtMode) == 40);
static_assert(offsetof(ttudRegisterMsg_t, m_pluginName) == 44);
static_assert(offsetof(ttudRegisterMsg_t, m_paramLen) == 108);
static_assert(offsetof(ttudRegisterMsg_t, m_params) == 112);
static_assert(offsetof(ttudRegisterMsg_t, m_sslType) == 368);
static_assert(sizeof(ttudRegisterMsg_t) == 372);

static_assert(offsetof(ttudSipPluginParams_t, m_instanceKey) == 4);
static_assert(offsetof(ttudSipPluginParams_t, m_alias) == 8);
static_assert(sizeof(ttudSipPluginParams_t) == 76);

static_assert(offsetof(ttudUnregisterMsg_t, m_transport) == 8);
static_assert(offsetof(ttudUnregisterMsg_t, m_addr) == 12);
static_assert(offsetof(ttudUnregisterMsg_t, m_port) == 32);
static_assert(sizeof(ttudUnregisterMsg_t) == 36);

static_assert(offsetof(ttudMessageOut_t, seqNum) == 0);
static_assert(offsetof(ttudMessageOut_t, messageId) == 4);
static_assert(offsetof(ttudMessageOut_t, conHdl) == 8);
static_assert(offsetof(ttudMessageOut_t, transport) == 12);
static_assert(offsetof(ttudMessageOut_t, localAddr) == 16);
static_assert(offsetof(ttudMessageOut_t, localPort) == 36);
static_assert(offsetof(ttudMessageOut_t, remoteAddr) == 40);
static_assert(offsetof(ttudMessageOut_t, remotePort) == 60);
static_assert(offsetof(ttudMessageOut_t, length) == 64);
static_assert(sizeof(ttudMessageOut_t) == TTUD_OUT_HEAD_SIZE);

static_assert(offsetof(ttudMessageIn_t, conHdl) == 0);
static_assert(offsetof(ttudMessageIn_t, transport) == 4);
static_assert(offsetof(ttudMessageIn_t, remoteAddr) == 8);
static_assert(offsetof(ttudMessageIn_t, remotePort) == 28);
static_assert(offsetof(ttudMessageIn_t, localAddr) == 32);
static_assert(offsetof(ttudMessageIn_t, localPort) == 52);
static_assert(offsetof(ttudMessageIn_t, length) == 56);
static_assert(sizeof(ttudMessageIn_t) == TTUD_IN_HEAD_SIZE);
static_assert(ttudInCommonNameOffset(5) == 68 && ttudInCommonNameOffset(8) == 68);

static_assert(offsetof(ttudError_t, msgId) == 0);
static_assert(offsetof(ttudError_t, ctxIdx) == 4);
static_assert(offsetof(ttudError_t, reason) == 8);
static_assert(offsetof(ttudError_t, messageType) == 12);
static_assert(offsetof(ttudError_t, messageLen) == 16);
static_assert(sizeof(ttudError_t) == TTUD_ERROR_HEAD_SIZE);
// The longest reply is the copy limit ctigate reads (32856 bytes).
static_assert(TTUD_ERROR_HEAD_SIZE + TTUD_ERROR_MAX_COPY == 32856);

static_assert(offsetof(ttudConReqRes_t, conHdl) == 4 && sizeof(ttudConReqRes_t) == 8);

static_assert(offsetof(ttudConNew_t, remoteAddr) == 8);
static_assert(offsetof(ttudConNew_t, remotePort) == 28);
static_assert(offsetof(ttudConNew_t, localAddr) == 32);
static_assert(offsetof(ttudConNew_t, localPort) == 52);
static_assert(sizeof(ttudConNew_t) == 56);

static_assert(offsetof(ttudConAccept_t, conHdl2) == 8 && sizeof(ttudConAccept_t) == 12);

static_assert(offsetof(ttudConClose_t, conHdl) == 8);
static_assert(offsetof(ttudConClose_t, farAddr) == 12);
static_assert(offsetof(ttudConClose_t, farPort) == 32);
static_assert(sizeof(ttudConClose_t) == 36);

static_assert(offsetof(ttudConDisconnect_t, addr) == 4);
static_assert(sizeof(ttudConDisconnect_t) == 28);

static_assert(offsetof(srsIpsecBypassMsg_t, id) == 20 && sizeof(srsIpsecBypassMsg_t) == 24);
