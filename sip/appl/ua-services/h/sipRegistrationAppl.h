// cSipRegistrationAppl: the application of a REGISTER (the resolver's answer
// for one, RFC 3261 10.3). It checks the request, hands the registration to
// the provisioning registrar (0x1000683 to "XdmSipAlias") and holds the
// server transaction (through its dialog) until the registrar's reply,
// which it turns into the answer; then the request's context, dialog and
// the application itself are freed. One application per REGISTER, on the
// process thread of its context.
//
// Its choices:
// - Endpoint: the To URI as alias, user@host first, then user; unknown: 404.
// - Expires of a Contact: its parameter, else the Expires header, else 3600;
//   below the minimum ("Quv/Sip/Min_Register_Time") 423 with Min-Expires;
//   above 7 days granted as 7 days; 0 unregisters it.
// - Contact "*" only with Expires 0 (else 400): every binding of the
//   endpoint is sent with time to live 0, two per request. More than two
//   Contacts: 403 with a Warning, nothing registered. No Contact: 200 with
//   the current bindings, nothing sent.
// - Registrar codes: 0 gives 200 listing every current binding with its
//   remaining expires (read back from the translation data); 380 404; 381,
//   383, 386, 387 400; 206, 390-397 403; 405 (registrars overloaded) and
//   1089 (the dispatcher could not post it on) 503 with Retry-After, as is
//   a send refused by the dispatcher's full queue; no reply within the
//   time-out ("Quv/Sip/RegistrarReplyTimeout" in ms, default 4000, on the
//   node's clock) 503 with Retry-After 5 (a registrar starting again: the
//   phone registers again soon); any other code and another failed send
//   500.
// - A REGISTER of a Call-ID whose registration still waits for the
//   registrar shares its context and is taken after it (CSeq order): checked
//   and answered at once when it sends nothing, else its requests are held
//   and sent when the one before it is answered; each gets its own answer.
// - No digest, nonce or HA1 reaches a trace.
#pragma once

#include "XdmRegisterContact.h"
#include "cMsgIPAddress.h"
#include "sipEventHandler.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class cSip;
class cSipContext;
class cSipDialogBase;
class cSipTransactionBase;
struct sip_msg_struct_t;

class cSipRegistrationAppl : public cSipEventHandler
{
public:
    cSipRegistrationAppl() = default;
    ~cSipRegistrationAppl() override;
    cSipRegistrationAppl(const cSipRegistrationAppl&) = delete;
    cSipRegistrationAppl& operator=(const cSipRegistrationAppl&) = delete;

    int process_event(cSipEvent& event) override;
    // The server transaction ending under it (it no longer answers on it).
    void removeChild(cSipEventHandler* child) override;

    // Serves the REGISTER of tx without a dialog: callId is the request's,
    // toTag the tag its answer's To gets (empty when the request's To has
    // one), source the
    // packet's source address (as text the requester of a name look-up the
    // answer's sending makes, written only then);
    // took is set when the request reaches it (the digest check let it
    // through), from then on it ends itself.
    void serveOn(cSipTransactionBase* tx, std::string callId, std::string toTag, const cMsgIPAddress& source,
                 bool& took);
    // A served REGISTER that never reached it (refused by the digest check):
    // the transaction, when it is still there, no longer reports to it; it
    // is freed.
    void abandon();
    // Whether a REGISTER of CSeq cseq is out of order on the context: a
    // registration of its Call-ID still waits and the last REGISTER taken
    // (its CSeq into last) has a higher CSeq.
    static bool cseqBehindWaiting(int32_t context, int32_t cseq, int32_t& last);

    // The registrar's reply for the context (its process thread): the
    // waiting registration takes it; false when none waits.
    static bool takeReply(int32_t context, const XdmRegisterContactAck_t& ack);
    // The process queue of the registration waiting for the context's
    // reply, -1 when none waits.
    static int waitingQueue(int32_t context);
    // Answers 503 with Retry-After to the registrations of the queue whose
    // reply is overdue.
    static void expireWaiting(int queue);
    // Registrations waiting for a reply, over all threads.
    static int waitingCount();

    // The SIP answer of a registrar code (see above).
    static int answerCodeOf(int registrarCode);

private:
    // The REGISTER from its dialog: checked, sent on or answered.
    void handleRegister(cSipEvent& event, cSipDialogBase* dialog);
    // The final answer; everything of the registration freed after it
    // (this object included).
    void answer(int code, const std::string& headers);
    // A refusal: a 503 carries the overload's Retry-After.
    void answerRefused(int code);
    void answerWithBindings();
    // The requests to the registrar sent, this registration waiting for
    // their replies (each request wiped once sent); a failed send answered.
    void sendRequests(XdmRegisterContactRequest_t* requests, std::size_t count);
    // The held requests sent (a "*" read against the bindings as they are now).
    void sendHeld();
    // The requests of a "*" on base: every binding of the endpoint with
    // time to live 0, two per request; none when it has none.
    void wildcardRequests(const XdmRegisterContactRequest_t& base,
                          std::vector<XdmRegisterContactRequest_t>& requests) const;
    void onReply(const XdmRegisterContactAck_t& ack);
    // The answer built and sent on the served transaction.
    void answerOnTransaction(int code, const std::string& headers);

    cSipDialogBase* m_dialog = nullptr;
    // Without a dialog: the served transaction, the answer's To tag and the
    // request's Call-ID and source.
    cSipTransactionBase* m_tx = nullptr;
    std::string m_localTag;
    std::string m_callId;
    cMsgIPAddress m_source{};
    bool m_served = false;  // the transaction's user (without a dialog)
    bool m_took = false;
    bool* m_tookFlag = nullptr;
    int32_t m_cseq = 0;
    cSipContext* m_context = nullptr;
    int32_t m_contextIndex = -1;
    int32_t m_endpointId = 0;
    bool m_listed = false;     // entered among the registrations waiting (by sendRequests)
    int32_t m_pending = 0;     // registrar replies still awaited
    int32_t m_sent = 0;        // registrar requests sent for the REGISTER
    int32_t m_result = 0;      // the first failing registrar code
    int32_t m_traceId = 0;
    bool m_traced = false;
    // The answer's routing, taken from the request's top Via.
    std::string m_branch;
    std::string m_viaHost;
    uint16_t m_viaPort = 0;
    int32_t m_viaTransport = 3;
    std::string m_warningHost;  // the From host, for a Warning's IP version
    // A REGISTER of the Call-ID of a registration still waiting: its
    // requests are held until those before it are answered, then sent.
    bool m_follows = false;
    std::vector<XdmRegisterContactRequest_t> m_held;
    bool m_heldWildcard = false;  // m_held holds the base of a "*"
    cSipRegistrationAppl* m_next = nullptr;  // the next REGISTER of the Call-ID
};
