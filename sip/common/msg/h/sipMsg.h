// cSipMsg: the builder of the text of one outgoing SIP request or response,
// with what the sender needs besides the text (destination, transport,
// connection handle, statistics details, path-switch state) and the position
// records of the mandatory headers, so that a CANCEL can be copied from its
// INVITE and the own address can be rewritten in place when the message
// moves to another connection path.
//
// cSipBuffer: the growable NUL-terminated text of the builder.
// cSipHeaderBitMap: which well-known headers a block of header lines holds.
#pragma once

#include "TtudMessages.h"
#include "XlaContactAddr.h"
#include "sipConnHdl.h"
#include "sipEvent.h"
#include "sipKeptText.h"
#include "sipMsgIds.h"
#include "spiPool.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class cSipMsgDialogData;
class cSipMsgTxData;

// Growable text, always followed by a NUL byte. Growth rule for n bytes
// appended to a text of `length` bytes: the space needed is length + n + 1;
// when `capacity` is smaller it is doubled, and when the doubled value is
// still too small it becomes length + n + 11.
class cSipBuffer
{
public:
    explicit cSipBuffer(size_t initialCapacity = 0);
    cSipBuffer(const cSipBuffer& other);
    cSipBuffer& operator=(const cSipBuffer& other);
    cSipBuffer(cSipBuffer&& other) noexcept;
    cSipBuffer& operator=(cSipBuffer&& other) noexcept;
    ~cSipBuffer();

    // Appends n bytes by the growth rule; returns the data pointer. When the
    // block cannot be grown the text is left unchanged. A message is built of
    // some two hundred small appends: one that fits the block is written
    // here, inline (the length of a literal known to the compiler), and only
    // one that needs a block of its own goes the growing way.
    char* append(const char* text, size_t n)
    {
        if (data != nullptr && text != nullptr && n < capacity - length)
        {
            std::memmove(data + length, text, n);
            length += n;
            data[length] = '\0';
            return data;
        }
        return appendGrowing(text, n);
    }
    char* append(const char* text) { return append(text, text != nullptr ? std::strlen(text) : 0); }
    char* append(char c) { return append(&c, 1); }
    // Replaces the whole text.
    void assign(const char* text, size_t n);
    // Removes the text from position pos to the end.
    void truncate(size_t pos);
    // Replaces oldLen bytes at pos with newLen bytes of text (the rest of the
    // text moves left or right). False when pos/oldLen lie outside the text
    // or the block cannot be grown.
    bool replace(size_t pos, size_t oldLen, const char* text, size_t newLen);

    // Gives back the room past the text (and its NUL): for a message kept
    // after it was sent (a transaction keeps it to send again), whose
    // builder room of several kB would otherwise stay with it.
    void shrinkToFit();

    // In line: the builders ask it of a constant suffix at every line end.
    bool endsWith(std::string_view suffix) const
    {
        return data != nullptr && length >= suffix.size() &&
               std::memcmp(data + length - suffix.size(), suffix.data(), suffix.size()) == 0;
    }
    const char* c_str() const { return data != nullptr ? data : ""; }

    char* data = nullptr;   // the text, always followed by a NUL byte
    size_t length = 0;      // number of text bytes (without the NUL)
    size_t capacity = 0;    // bytes allocated

private:
    // Gives the block back (the buffer is empty after).
    void release() noexcept;
    // Moves the text into a block of newCap bytes (at least length + 1);
    // false, the text unchanged, when memory is out.
    bool moveTo(size_t newCap);

    bool reserveFor(size_t n);
    // append's way for a text that does not fit the block (or no block yet).
    char* appendGrowing(const char* text, size_t n);
};

// RAck data of a PRACK: the RSeq of the reliable provisional response and
// the CSeq number of the INVITE.
struct sRSeq
{
    int32_t rseq = 0;
    int32_t cseq = 0;
};

class cSipMsg
{
public:
    // Several are built for every call and freed, often on another thread,
    // once sent or answered: the parser's record pool keeps the blocks.
    SPI_POOLED_RECORD
    static constexpr size_t INITIAL_CAPACITY = 5000;
    // Position records are 16 bits wide: only header lines that end within
    // the first 65,535 bytes of the text can be recorded.
    static constexpr size_t MAX_RECORDED_POS = 0xFFFF;

    cSipMsg();
    ~cSipMsg();
    cSipMsg(const cSipMsg&) = default;
    cSipMsg& operator=(const cSipMsg&) = default;

    // ---- generic header adding (all append at the end of the text) --------
    // name, ": " unless the name holds its ':' (within its first 100
    // characters), value, line end.
    void addHeader(const char* name, const char* value);
    // A block of header lines; ends with exactly one "\r\n".
    void addHeaders(const char* lines);
    void addHeaders(const cSipBuffer& lines);
    // Makes the text end with an empty line.
    void ensure2CRLF();
    // ensure2CRLF, then the body bytes.
    void addBody(const char* body);
    void addBody(std::string_view body);
    void addBody(const cSipBuffer& body);
    // Ends a message without body: "Content-Length: 0" and the empty line.
    void buildEndOfMessage();

    // ---- headers with a fixed name -------------------------------------------
    void sipAddContentLength(int count, bool force = false);
    void sipAddContentType(const char* type);
    static void sipAddContentType(std::string& text, const char* type);
    static void sipAddContentType(std::string& text, const std::string& type);
    void sipAddMaxForward(int count);
    void sipAddUserAgent(const char* text);
    void sipAddReason(const char* text);
    void sipAddXBrandelCallType(const char* text);
    void sipAddAllow();

    // ---- application headers (kept apart, written by addApplicationHeaders) -
    void buildExpiresHeader(int seconds);
    void buildEventHeader(const char* package, const char* id);
    void buildRetryAfterHeader(int seconds);
    void buildSubscriptionStateHeader(const char* state, const char* reason, int expires, int retryAfter);
    // Expires, Event, Retry-After, Subscription-State, each when set.
    void addApplicationHeaders();

    // ---- statistics details (read by the sender) -------------------------------
    void setDetailsForStatistics(cSipEvent::eSipEvent event, const std::string& text, unsigned number,
                                 const std::string& text2);
    void setDetailsForStatistics(cSipEvent::eSipEvent event, const std::string& text, cSipEvent::eSipEvent event2,
                                 unsigned number);

    // ---- position bookkeeping --------------------------------------------------
    // Adjusts one record for `delta` bytes inserted at `position` (a removal
    // is passed as the 16-bit complement).
    static void updateMyIndexs(uint16_t position, uint16_t delta, uint16_t& offset, uint16_t& length);
    // The same for To, From, Call-ID, CSeq, Via, Route and Contact.
    void updateMyIndexs(uint16_t position, uint16_t delta);

    // ---- mandatory parts of requests inside dialogs ---------------------------
    // Request line, To, From, Call-ID, CSeq, Route, RAck (PRACK), Contact
    // (not for BYE, CANCEL, PRACK), own Via. Returns 0.
    int buildRequestMandatoryPart(cSipMsgDialogData* dialog, const char* method, const char* branch, int cseq,
                                  sRSeq rack, int branchNum, const char* featureTags, bool replaceFromHost);
    void sipAddRequestHeader(cSipMsgDialogData* dialog, const char* method);
    void sipAddRequestTO(cSipMsgDialogData* dialog, const char* method);
    void sipAddRequestFROM(cSipMsgDialogData* dialog, bool replaceFromHost);
    void sipAddCallId(cSipMsgDialogData* dialog);
    void sipAddCSeq(const char* method, int number);
    void sipAddRequestRouteHeaders(cSipMsgDialogData* dialog);
    void sipAddContactHeader(cSipMsgDialogData* dialog, const char* featureTags);
    void sipAddVIA(const std::string& transport, const std::string& host, const std::string& port,
                   const char* branch, int branchNum, const std::string& extraParams);

    // ---- mandatory parts of responses --------------------------------------------
    // Status line, Call-ID, CSeq, From, To, Record-Route, Via, Contact,
    // Timestamp (100). Returns 0.
    int buildResponseMandatoryPart(cSipMsgDialogData* dialog, cSipMsgTxData* tx, const char* code,
                                   const char* reason, bool addContact, const cConnHdl& connHdl);
    // Status line; returns the message type of the status code.
    eSIP_MSG_TYPE sipAddResponseHeader(const char* code, const char* reason);
    void sipAddResponseFROM(cSipMsgTxData* tx);
    void sipAddResponseTO(cSipMsgTxData* tx, const char* tag);
    void sipAddResponseRecordRouteHeaders(cSipMsgDialogData* dialog);
    void sipAddAllVias(cSipMsgTxData* tx);
    void sipAddTimeStamp(cSipMsgTxData* tx);

    // ---- requests outside dialogs -------------------------------------------------
    void sipSetRequestLine(const char* method, bool sips, const char* user, const char* host, int port,
                           transportType_t transport);
    void sipAddFromHeader(bool flag, const char* user, const char* host, const char* tag);
    void sipAddToHeader(const char* user, const char* host, int port, const char* tag, bool flag);
    void sipAddCallIdHeader(const char* callId);
    // Raw header lines (with their line end): length 0 takes the whole text.
    void sipAddFromHeader(const char* line, size_t length);
    void sipAddToHeader(const char* line, size_t length);
    void sipAddCallIdHeader(const char* line, size_t length);
    void sipAddCSeqHeader(const char* line, size_t length);
    void sipAddRouteHeader(const char* line, size_t length);
    // Contact with the own target URI of a connection.
    void sipAddContactHeader(bool sips, const char* user, const cConnHdl& connHdl, transportType_t transport);

    // ---- CANCEL and connection-path change -------------------------------------
    // CANCEL copied from an INVITE message: 0 built, 1 when invite is null.
    int buildCancelRequestMandatoryPart(const cSipMsg* invite, const char* host, int port, const cConnHdl& connHdl,
                                        int ttudMid, transportType_t transport);
    // Complete CANCEL from a client transaction's INVITE (with Max-Forwards,
    // Reason, call type and Content-Length): 0 built, -1 without INVITE.
    // Not complete: without Max-Forwards and without the end of the message,
    // which the caller writes after header lines of its own.
    int buildCancelRequest(cSipMsgTxData* tx, const char* reason, const char* callType, bool complete = true);
    // Rewrites the own address in the top Via / in the Contact for another
    // connection handle; m_connHdl is not changed.
    void updateMyTopVia(const cConnHdl& newHdl);
    void updateMyContact(const cConnHdl& newHdl);
    // Moves the message to the next connection path; false when none is left.
    bool change2nextPath();

    // Address type of the own address in Via / Contact (appliance mode uses
    // the IP-version types kept apart for each).
    XLA::ContactAddrType viaAddrType() const;
    XLA::ContactAddrType contactAddrType() const;

    // ---- fields ---------------------------------------------------------------------
    cSipBuffer m_text;
    std::string m_protocol;
    std::string m_host;                         // destination host: IP text or host name
    int32_t m_viaAddrTypeIPver = XLA::CONTACT_ADDR_IPV4;  // appliance mode: 2 or 3
    uint16_t m_port = 0;                        // 0: default port of the transport
    int32_t m_transportType = WIB_TT_UDP;       // transportType_t
    cConnHdl m_connHdl;
    int32_t m_ttudMid = -1;                     // transport message id
    int32_t m_msgId = -1;                       // eSIP_MSG_TYPE
    bool m_reRoutingActive = false;
    // The request URI of a request built here (inside the message up to 96
    // characters).
    cSipKeptText<96> m_requestUri;
    std::string m_viaSpamParams;
    bool m_saveResolvedHostNeeded = false;
    bool m_rcf5626Enabled = false;              // RFC 5626 (outbound) handling
    bool m_sipSrcInContact = false;             // ";+sip.src" in the Contact
    uint16_t m_startLineEnd = 0;
    uint16_t m_toPos = 0, m_toLen = 0;
    uint16_t m_fromPos = 0, m_fromLen = 0;
    uint16_t m_callIdPos = 0, m_callIdLen = 0;
    uint16_t m_cseqPos = 0, m_cseqLen = 0;
    uint16_t m_viaPos = 0, m_viaLen = 0;
    uint16_t m_routePos = 0, m_routeLen = 0;
    uint16_t m_contactPos = 0, m_contactLen = 0;
    uint16_t m_callTraceIndex = 0;
    bool m_callTraceFlag = false;
    std::string m_method;
    std::string m_expiresHdr;
    std::string m_eventHdr;
    std::string m_subscriptionStateHdr;
    std::string m_retryAfterHdr;
    int32_t m_statEvent = 0;                    // cSipEvent::eSipEvent
    std::string m_statText;
    std::string m_statText2;
    uint32_t m_statNumber = 0;
    int32_t m_statEvent2 = 0;                   // cSipEvent::eSipEvent
    bool m_switchSourceIpEnabled = false;
    // The message is meant to stay on its connection path: a response that
    // comes back on another one is reported as unexpected.
    bool m_pathLocked = false;
    sSwitchSourceIpInfo m_switchSourceIpInfo{1, 0, 0};
    std::string m_resolveRequester;
    int32_t m_xlaAddrType = XLA::CONTACT_ADDR_IPV4;
    int32_t m_contactAddrTypeIPver = XLA::CONTACT_ADDR_IPV4;  // appliance mode: 2 or 3

private:
    // Clears every position record (the text is being replaced).
    void resetRecords();
    // routeCount clamped to 0..15.
    static int routeCountOf(const cSipMsgDialogData* dialog);
    void appendRoute(const char* entry);
    // Trace line of this message: written when the level is on or the
    // message's per-call trace flag is set.
    void trace(unsigned level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // Sets a position record for the text from pos to the current end; the
    // record stays unset when the line does not fit in 16 bits.
    void setRecord(size_t pos, uint16_t& offset, uint16_t& length) const;
    // Appends the bytes of another message's record and records them here.
    void copyRecord(const cSipMsg& from, uint16_t fromPos, uint16_t fromLen, uint16_t& offset, uint16_t& length);
    void copyCancelRequestLine(const cSipMsg& invite);
    void copyCancelCSeq(const cSipMsg& invite);
    void endLine();
    void appendRawRecorded(const char* line, size_t length, uint16_t& offset, uint16_t& len, bool onlyWhenUnset);
    // Replaces the own address of the current handle by that of newHdl
    // within one record (all occurrences when `all`).
    void replaceOwnAddress(uint16_t& offset, uint16_t& length, XLA::ContactAddrType type, const cConnHdl& newHdl,
                           bool all);
};

// Which well-known headers a block of header lines holds. Lines that start
// within the first 2000 characters are classified; the third word is
// never set.
class cSipHeaderBitMap
{
public:
    // Bits of the first word.
    static constexpr uint32_t ACCEPT = 0x1, ACCEPT_ENCODING = 0x2, ACCEPT_LANGUAGE = 0x4, ALERT_INFO = 0x8,
                              ALLOW = 0x10, AUTHORIZATION = 0x20, AUTHENTICATION_INFO = 0x40, CALL_ID = 0x80,
                              CALL_INFO = 0x100, CONTACT = 0x200, CONTENT_DISPOSITION = 0x400,
                              CONTENT_ENCODING = 0x800, CONTENT_LENGTH = 0x1000, CSEQ = 0x4000, DATE = 0x8000,
                              DIVERSION = 0x10000, ERROR_INFO = 0x20000, EXPIRES = 0x40000, FROM = 0x80000,
                              IN_REPLY_TO = 0x100000, MAX_FORWARDS = 0x200000, MIME_VERSION = 0x400000,
                              MIN_EXPIRES = 0x800000, ORGANIZATION = 0x1000000, PRIORITY = 0x4000000,
                              PROXY_AUTHENTICATE = 0x8000000, PROXY_AUTHORIZATION = 0x10000000,
                              PROXY_REQUIRE = 0x20000000, RACK = 0x40000000, REASON = 0x80000000;
    // Bits of the second word.
    static constexpr uint32_t RECORD_ROUTE = 0x1, REPLY_TO = 0x2, REQUIRE = 0x4, RETRY_AFTER = 0x8, ROUTE = 0x10,
                              RSEQ = 0x20, SERVER = 0x40, SUBJECT = 0x80, SUPPORTED = 0x100, TIMESTAMP = 0x200,
                              TO = 0x400, UNSUPPORTED = 0x800, USER_AGENT = 0x1000, VIA = 0x2000, WARNING = 0x4000,
                              WWW_AUTHENTICATE = 0x8000;

    static constexpr size_t MAX_SCAN = 2000;         // lines must start below this offset
    static constexpr int MAX_CONTINUATION_LINES = 9;  // skipped in a row

    // Sets the bits of the header lines found in the text.
    void parse_headers(const char* text);
    // Classifies one line by its first character.
    void set_bit_map(const char* line);

    void set_a_hdr_bit(const char* line);
    void set_c_hdr_bit(const char* line);
    void set_d_hdr_bit(const char* line);
    void set_e_hdr_bit(const char* line);
    void set_f_hdr_bit(const char* line);
    void set_i_hdr_bit(const char* line);
    void set_m_hdr_bit(const char* line);
    void set_o_hdr_bit(const char* line);
    void set_p_hdr_bit(const char* line);
    void set_r_hdr_bit(const char* line);
    void set_s_hdr_bit(const char* line);
    void set_t_hdr_bit(const char* line);
    void set_u_hdr_bit(const char* line);
    void set_v_hdr_bit(const char* line);
    void set_w_hdr_bit(const char* line);
    void set_other_hdr_bit(const char* line);

    bool hasFirst(uint32_t bit) const { return (m_bits[0] & bit) != 0; }
    bool hasSecond(uint32_t bit) const { return (m_bits[1] & bit) != 0; }

    uint32_t m_bits[3] = {0, 0, 0};
};
