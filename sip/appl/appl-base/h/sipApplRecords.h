// Records in which the call applications carry a request or a response from
// one of their hooks to another through the events they raise on
// themselves. A record is made by the code that raises the event (usually
// on its stack) and is valid while the event is processed; the hooks turn it
// into the cMidDialogSendMsgData that the dialog sends. A record owns only
// its strings and byte vector; the context, dialog and messages it points to
// belong to others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cSip;
class cSipContext;
class cSipDialogBase;
struct genOptHdr;

// A request the application is to send in the call's dialog (events 20
// "SendRequest", 21 "SendRequestAck", the call-engine events).
struct cSipCtxApplRequest
{
    // Bits of m_flags.
    static constexpr uint8_t FLAG_SDP_BODY = 0x01;
    static constexpr uint8_t FLAG_SETUP_MARK_1 = 0x02;
    static constexpr uint8_t FLAG_SETUP_MARK_2 = 0x04;
    static constexpr uint8_t FLAG_KEYSET_MARK = 0x08;
    static constexpr uint8_t FLAG_SESSION_REFRESH = 0x10;  // a session refresh (RFC 4028)
    static constexpr uint8_t FLAG_INTERCEPT_BODY = 0x20;  // m_interceptBody is a body part
    static constexpr uint8_t FLAG_JSON_BODY = 0x40;

    cSipContext* m_ctx = nullptr;
    cSipDialogBase* m_dialog = nullptr;
    // The platform message that carried the call-engine message behind the
    // request, when there is one.
    const void* m_uceMsg = nullptr;
    genOptHdr* m_optHdr = nullptr;
    // Complete header lines, each ended by CRLF.
    std::string m_headerText;
    std::string m_method;
    int32_t m_uaServer = 0;
    int32_t m_distinctiveRinging = 0;
    std::string m_eventPackage;
    std::string m_interceptBody;
    std::vector<uint8_t> m_signallingBody;
    int64_t m_reserved = 0;
    std::string m_transitBody;
    std::string m_transitContentType;
    std::string m_leadingHeaderText;
    int32_t m_allowedMedia = 0xffffff;
    int32_t m_allowedMediaCount = 0;
    int32_t m_releaseCause = 0;
    // Reason header data (cause 0: none).
    int32_t m_reasonCause = 0;
    std::string m_reasonText;
    std::string m_furtherText;
    std::string m_jsonBody;
    uint8_t m_flags = 0;
    uint8_t m_spareFlags = 0;
    // Body texts of a MESSAGE and a NOTIFY.
    std::string m_messageText;
    std::string m_notifyBody;
};

// A response the application is to send for a request of the call (events
// 22..27, the call-engine events).
struct cSipCtxApplResponse
{
    static constexpr uint8_t FLAG_SDP_BODY = 0x01;
    static constexpr uint8_t FLAG_JSON_BODY = 0x40;  // m_jsonBody is a body part

    cSipContext* m_ctx = nullptr;
    cSipDialogBase* m_dialog = nullptr;
    const void* m_uceMsg = nullptr;
    // The parsed request being answered.
    cSip* m_request = nullptr;
    int32_t m_statusCode = 0;
    std::string m_method;
    // Header lines to add, each ended by CRLF.
    std::string m_extraHeaders;
    std::vector<uint8_t> m_signallingBody;
    std::string m_transitBody;
    std::string m_transitContentType;
    std::string m_furtherText;
    int32_t m_reasonCause = 0;
    std::string m_reasonText;
    uint8_t m_flags = 0;
    uint8_t m_spareFlags = 0;
    std::string m_jsonBody;
};
