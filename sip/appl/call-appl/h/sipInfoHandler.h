// cSipInfoHandler: carries SIP INFO and CANCEL requests of a call end to end.
// A request one leg receives goes to the call engine as a FACILITY (200 INFO,
// 202 CANCEL) and the other leg sends it in its own dialog; the answer comes
// back the same way (201, 203, or 204 with a bare status code) and is
// rewritten to carry this leg's From, To, Call-ID, CSeq and Via.
//
// One handler per call context, made on first use on the process heap and
// deleted with the context (sipInfoHandlerDelete). Each exchange still
// waiting for its answer is a cSipInfoTx in the handler's list; an exchange
// forwarded to the call engine is supervised for 33 seconds.
#pragma once

#include "VytTm.h"
#include "sipEventHandler.h"
#include "sipLinkedList.h"

#include <cstddef>
#include <cstdint>
#include <string>

class cSip;
class cSipContext;
class cSipDialogBase;
class cSipMsg;
class cSipTransactionBase;
struct cUceFacility;
struct sip_msg_struct_t;

// One pending exchange.
class cSipInfoTx : public cListObject<cSipInfoTx>
{
public:
    // Supervision of an exchange forwarded to the call engine.
    static constexpr int kSupervisionSeconds = 33;

    VytTmTimerId m_timerId{};
    bool m_timerSet = false;
    // True when the call engine started the exchange (this leg sent the
    // request), false when this leg received it.
    bool m_fromEngine = false;
    int32_t m_index = 0;  // exchange id of the FACILITY messages
    int32_t m_cseq = 0;   // CSeq number of the request
    cSipTransactionBase* m_pTx = nullptr;  // server transaction of a received request
    // Header lines of the received request, as received (line ends and
    // continuation lines included); m_via holds every Via line in order.
    std::string m_from;
    std::string m_to;
    std::string m_callId;
    std::string m_cseqHdr;
    std::string m_via;
    int32_t m_state = 3;  // 0 request sent, 2 flash-hook INFO sent
    bool m_isCancel = false;

    // Keeps the From, To, Call-ID, CSeq and Via lines of a request's header
    // text (the start line and other lines are skipped; the last of a kind
    // wins, every Via is kept).
    void saveHeaders(const char* text, std::size_t length);
    // A header line with its continuation lines: copied to out (appendHeader)
    // or only measured (skipHeader); the number of characters consumed. Both
    // stop at a NUL or at length.
    static std::size_t appendHeader(std::string& out, const char* text, std::size_t length);
    static std::size_t skipHeader(const char* text, std::size_t length);
    // Traces the supervision the exchange would have; no timer runs (an
    // exchange keeps its record until answered or until the call ends).
    // Always true.
    bool setTimer(int seconds, cSipContext* ctx);
    void clearTimer();
};

class cSipInfoHandler : public cSipEventHandler
{
public:
    // Notification indicators of the FACILITY messages of the handler.
    enum eNotification : int32_t
    {
        kInfoRequest = 200,
        kInfoResponse = 201,
        kCancelRequest = 202,
        kCancelResponse = 203,
        kBareResponse = 204,
    };
    // The event a FACILITY of the call engine is raised as on the handler.
    static constexpr int32_t kFacilityEvent = 213;

    explicit cSipInfoHandler(cSipContext* ctx);
    ~cSipInfoHandler() override;
    cSipInfoHandler(const cSipInfoHandler&) = delete;
    cSipInfoHandler& operator=(const cSipInfoHandler&) = delete;

    // ---- entry points (0 handled) --------------------------------------------
    // A SIP INFO request, or a response to an INFO, of an existing call.
    static int handleInfoMsg(sip_msg_struct_t* rec, cSipContext* ctx);
    // A call-engine FACILITY of the handler (notification 200-204, or a
    // flash-hook request): raised as event 213 on the call's handler.
    static int handleUceFacilityMsg(sip_msg_struct_t* rec, cSipContext* ctx);
    // True for a FACILITY of the handler (notification indicator 200-204).
    static bool isInfoHdlUceFac(const cUceFacility* facility);
    // The call's handler (made when the context has none), or null without
    // context.
    static cSipInfoHandler* of(cSipContext* ctx);

    // True when the message's CSeq number is that of a pending exchange.
    bool isInfoHdlTransaction(cSip* msg) const;
    int process_event(cSipEvent& event) override;

    bool isDialogEarly() const;
    bool isDialogConfirmed() const;
    bool isPartnerUagate() const;
    bool otherSideInfoSupport() const { return m_otherSideInfoSupport; }
    cSipDialogBase* getDialog() const;
    int32_t getTransportType() const;

    // A locally built response of the status code on the transaction, with
    // the call's Call-ID and the extra header text.
    void sendResponse(int code, cSipTransactionBase* tx, const char* extra);
    // Ends an exchange: detaches the transaction (it frees itself later) and
    // deletes the record; either may be null.
    void clearTransaction(cSipTransactionBase* tx, cSipInfoTx* record);
    void removeTxFromInfoHdl(cSipTransactionBase* tx);
    // Rebuilds the body of the message from its parsed parts (multipart
    // bodies with their delimiters). The text is empty without a body.
    static std::string build_transparent_body(cSip* msg);

    // ---- FACILITY side ------------------------------------------------------------
    int process_facility_request(cUceFacility* facility, const sip_msg_struct_t* rec, const char* method);
    int process_facility_request_flashhook(cUceFacility* facility, const sip_msg_struct_t* rec);
    int process_facility_response(cUceFacility* facility, const char* method);
    void send_fac_response(cUceFacility* facility, uint16_t code);
    // Writes the response of the other leg's header text, with this leg's
    // saved lines in place of its From, To, Call-ID, CSeq and Via, no
    // Contact, and the Content-Type line and body given.
    static void modify_response(const std::string& headers, const std::string& body, const std::string& contentType,
                                cSipMsg& out, const cSipInfoTx& record);
    // One line of the other leg's response: the characters consumed when the
    // line is one this leg replaces or drops, else 0.
    static std::size_t replaceHeader(const char* line, std::size_t length, cSipMsg& out, bool& viaWritten,
                                     const cSipInfoTx& record);

    // ---- exchanges ---------------------------------------------------------------
    const cLinkedList<cSipInfoTx>& exchanges() const { return m_tx_list; }
    int32_t lastIndex() const { return m_lastIndex; }

private:
    int process_info(cSipEvent& event);
    int process_cancel(cSipEvent& event);
    int process_info_response(cSipEvent& event);
    int process_cancel_response(cSipEvent& event);
    int process_facility(cSipEvent& event);
    // Sends the request the FACILITY asks for in the dialog, built by the
    // call's application from the FACILITY's items; a call without
    // application sends it with the dialog's own lines only.
    void sendEngineRequest(cUceFacility* facility, const sip_msg_struct_t* rec, const char* method,
                           cSipDialogBase* dialog);
    // A FACILITY with the notification, the exchange id and the items (empty
    // texts are left out): 0 sent, else not.
    int sendFacility(int32_t notification, int32_t index, const std::string& headers, const std::string& contentType,
                     const std::string& body, const std::string& raw);
    // Forwards a received request's exchange to the call engine and starts
    // its supervision; a FACILITY that cannot be sent ends the exchange with
    // 500. 0 forwarded.
    int forward(cSipInfoTx* record, int32_t notification, const std::string& headers, const std::string& contentType,
                const std::string& body, const std::string& raw);
    cSipInfoTx* newRecord(bool fromEngine, int32_t index, cSipTransactionBase* tx);
    cSipInfoTx* findByCSeq(int32_t cseq, bool cancelOnly) const;

    cSipContext* m_ctx;
    int32_t m_lastIndex = 0;
    cLinkedList<cSipInfoTx> m_tx_list{"cSipInfoHandler::m_tx_list"};
    bool m_otherSideInfoSupport = true;
};

// Deletes the call's handler, if any (the context's clean-up).
void sipInfoHandlerDelete(cSipContext* ctx);
