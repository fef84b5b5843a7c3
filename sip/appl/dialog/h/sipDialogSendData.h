// Records of the dialog layer's events.
//
// cMidDialogSendMsgData: what an application hands its dialog to send
// (events 20 "SendRequest" .. 27 "Send6XX"); also the entry of a dialog's
// last-message list (a copy of every request sent, kept until its final
// response, so that a challenged request can be sent again with
// credentials).
// The data of network-side events is sSipEventData (sipEventData.h).
#pragma once

#include "sipKeptText.h"
#include "spiPool.h"

#include <cstdint>
#include <string>

class cSip;
class cSipDialogBase;

class cMidDialogSendMsgData
{
public:
    cMidDialogSendMsgData();
    // A copy of another record: its own links cleared, its own body buffer.
    explicit cMidDialogSendMsgData(const cMidDialogSendMsgData* other);
    ~cMidDialogSendMsgData();
    cMidDialogSendMsgData(const cMidDialogSendMsgData&) = delete;
    cMidDialogSendMsgData& operator=(const cMidDialogSendMsgData&) = delete;
    // A copy is kept of every request sent until its final response: the
    // parser's record pool keeps the blocks.
    SPI_POOLED_RECORD

    cMidDialogSendMsgData* m_prev = nullptr;
    cMidDialogSendMsgData* m_next = nullptr;
    std::string m_host;
    uint16_t m_port = 5060;
    int32_t m_transport = 3;
    // The Via branch (of the request answered, or of the request's own
    // transaction): inside the record, as branches nearly always fit.
    cSipKeptText<64> m_branch;
    // The sender made m_branch for this request: its transaction takes it
    // instead of a new one (not copied with the record, so that a request
    // sent again from a copy gets a branch of its own).
    bool m_ownBranch = false;
    std::string m_methodOrCode;
    std::string m_cseqMethod;
    std::string m_headers;
    // The message body: text, length (0: no body), capacity; no buffer
    // (m_text null) until a body is set.
    struct sBody
    {
        char* m_text = nullptr;
        uint64_t m_length = 0;
        uint64_t m_capacity = 0;
    } m_body;
    int32_t m_traceId = 0;
    bool m_traceIdSet = false;
    bool m_detailedTrace = false;
    bool m_useGivenDest = false;
    std::string m_altContact;
    int32_t m_epId = 0;
    std::string m_contactFeatureTags;
    bool m_isNotify = false;
    std::string m_requestUri;
    std::string m_ruriUser;
    std::string m_ruriHost;
    int32_t m_ruriPort = 0;
    bool m_ruriParsed = false;

    // Replaces the body (grows the buffer when needed).
    void setBody(const char* text, uint64_t length);
    // Fills the record for an answer to the request: branch, host and port
    // of its top Via (port 0: the transport's default), transport type and
    // the response code text.
    void setViaInfoAndAddDefContentLenHdr(cSip* request, const char* code);
    // Splits m_requestUri into user, host and port and cuts it behind the
    // host; nothing when it is empty or has no "@".
    void parseRequestLn();
};

// The send event of a response code's class (Send1XX .. Send6XX).
int32_t sipSendEventOfCode(int code);
// Answers the request within its dialog: the response code, the CSeq method
// and extra header lines (each ending in CRLF), raised as the send event of
// the code's class. Nothing without a dialog.
void sipAnswerInDialog(cSipDialogBase* dialog, cSip* request, const char* code, const char* method,
                       const std::string& headers = std::string(), int32_t traceId = 0, bool traced = false);

// Decimal texts of numbers into a caller's buffer of at least 12 bytes.
char* ultoa(unsigned int value, char* buffer);
char* ltoa(int value, char* buffer);
