// cSipNNIAppl: the trunk application. One object serves one call leg
// towards a network peer (a gateway, a SIP trunk or another switch). It
// lives in the store's pool of trunk applications under its key (the leg's
// Call-ID) and plugs its behaviour into the hooks of cSipBaseCallpAppl.
//
// Two call-engine messages may be held on the process heap (only the call's
// process thread touches them; they are never copied to the partner): one
// multi-way call information message queued while a transfer NOTIFY is
// outstanding, and the MEDIAINFO whose re-INVITE may meet a 491 and be
// replayed (the Retry-After data).
#pragma once

#include "sipBaseCallpAppl.h"
#include "sipDynShmLinkedList.h"

#include <cstdint>

struct VytComMsg_t;
struct sE164Address;
enum eCallState : int32_t;

class cSipNNIAppl : public cSipBaseCallpAppl, public cDynShmListObject<cSipNNIAppl>
{
public:
    // Handler type the resolver records for a trunk application.
    static constexpr int APPLICATION_TYPE = 10;

    // The endpoint attribute flags of the leg, in the three bytes the
    // partner record copies as one unit.
    struct sNNIBits
    {
        // Byte 1 (bits 0, 5 and 6 unused).
        uint8_t m_unused0 : 1;
        uint8_t m_xlaEpAttrGenerateReason : 1;
        uint8_t m_xlaEpAttrSendReasonForQ850 : 1;
        uint8_t m_xlaEpAttrSendReasonForSip : 1;
        uint8_t m_notifyPending : 1;
        uint8_t m_unused5 : 2;
        uint8_t m_contactUser : 1;
        // Byte 2.
        uint8_t m_xlaEndpointReroutingAttr : 1;
        uint8_t m_uceSurveillanceInfoRcvd : 1;
        uint8_t m_xlaEpAttrPublicOffNetTraffic : 1;
        uint8_t m_sipPrivateNetwork : 1;
        uint8_t m_xlaEndpointSessionTimer : 1;
        uint8_t m_xlaEpAttrDoNotSendInviteWithoutSDP : 1;
        uint8_t m_xlaEpAttrPrackEnable : 1;
        uint8_t m_xlaEpAttrPeerDomainSupported : 1;
        // Byte 3.
        uint8_t m_xlaEpAttrAcceptXChannelHeader : 1;
        // A sip(s) URI without user parameter counts as an IP user, not as
        // a phone number.
        uint8_t m_xlaEpAttrUserIpByDefault : 1;
        uint8_t m_unused3 : 6;
    };

    cSipNNIAppl() noexcept;
    // In-place restore of a pooled application: every field and both list
    // links are kept; the held messages are process-heap copies of the
    // process that made them and are forgotten (never freed).
    explicit cSipNNIAppl(sDynShmRestore r) noexcept;
    ~cSipNNIAppl() override = default;

    // Start values of the own part: no context, flags clear, nothing queued
    // (a queued message is not freed here).
    void init();

    // ---- fixed and attribute answers ----
    int sipGetApplicationType() const override { return APPLICATION_TYPE; }
    const char* sipGetApplicationTypeName() const override { return "NNIAppl"; }
    bool getSipPrivateNetwork() const override { return m_bits.m_sipPrivateNetwork; }
    bool getXlaEpAttrDoNotSendInviteWithoutSDP() const override
    {
        return m_bits.m_xlaEpAttrDoNotSendInviteWithoutSDP;
    }
    bool applicationSupportSessionTimerFeature() const override { return true; }
    // The endpoint's session-timer attribute, when the application supports
    // session timers.
    bool isSessionTimerEnable() const override;
    // Every trunk on a SIP appliance, else the endpoint's PRACK attribute.
    bool isPrackEnable() const override;
    void setPrackInterworkAllowed(bool allowed) override;
    // The final answer to this side's PRACK ends the exchange and unblocks
    // the call. 0.
    int postProcessPrackResponse(cSipEvent& event) override;
    // A PRACK of the peer: 481 when it does not acknowledge the last
    // reliable response, 403 when it carries an offer, else 200; afterwards
    // no PRACK is pending either way. 1 without context.
    int postProcessPrack(cSipEvent& event) override;
    bool isSipNNIAppl() const override { return true; }

    // ---- an INVITE of the peer ----
    // Copies the trunk endpoint's attribute bits into the flags (and the
    // record-call flag of the base); the other flags keep their values.
    void sipSetEndpointAttributes(const XLA::XlaEpInfoReplyMsg& reply);
    // Before validation: the event's dialog becomes the current one, the
    // endpoint attributes are taken over, the offer may be cached and
    // recording marked. 1 when the endpoint reply, the dialog or the
    // context is missing.
    int preProcessInvite(cSipEvent& event) override;
    // A received offer leaves the context waiting to answer; then the
    // state machine runs.
    int postProcessInvite(cSipEvent& event) override;
    int postProcessReInvite(cSipEvent& event) override;
    // The URI format of an address from the URI kind (205 sip, 237 sips,
    // 238 tel) and its user parameter; a sip(s) URI without user parameter
    // is a phone number unless userInfoIp is false. Only the format changes.
    void sipBuildE164AddrFromSipMsg(sE164Address& addr, const char* userParam, const char* user, int urlType,
                                    bool userInfoIp) const;
    // A transfer INVITE on a secure-network trunk: the refer id of the
    // Request-URI names the call whose REFER this node sent; its Refer-To
    // gives the called number and the refer id (tunnelled item 44). A
    // Replaces header, or the peer dialog of the call its Call-ID names,
    // gives the Replaces value (item 45). Failures are traced and leave the
    // SETUP as it was.
    void processASSIPTransferInvite(cUceSetup& setup, cSip* msg, cUcePduInfo* pdu);

    // ---- events ----
    // eReplaceDialog: the event's dialog becomes the current one (none
    // without data). 0 for every event.
    int sipProcessInternalEvent(cSipEvent& event) override;
    int postProcessReplaceDialog(cSipEvent& event) override;
    // 1 without context; a PRACK time-out while a PRACK was sent lets the
    // call go on; only the UPDATE-response timer of the expiries is
    // handled; anything else runs the state machine.
    int sipProcessApplicationTimerEvent(cSipEvent& event) override;
    void sipPostProcessEvent(cSipEvent& event) override;
    // Terminates the current dialog when this application owns it, frees
    // the base part and the held messages, and returns the pool element.
    void sipFreeAppl() override;
    using cSipBaseCallpAppl::sipFreeAppl;
    void addChild(cSipEventHandler* child, eSipObjectType type) override;
    void removeChild(cSipEventHandler* child, eSipObjectType type) override;
    using cSipBaseCallpAppl::addChild;
    using cSipBaseCallpAppl::removeChild;

    // ---- requests of the peer inside the dialog ----
    // A talk NOTIFY: 400 for another package, 481 when the other leg is
    // gone, 405 when its phone does not take the talk event, else 200 and
    // the NOTIFY goes on to a line leg. 1 without context or other leg.
    int sipHandleNotify(cSipEvent& event) override;
    // The state machine starts the transfer.
    int postProcessRefer(cSipEvent& event) override;

    // ---- held call-engine messages ----
    // Keeps a copy of the message (a newer one replaces the older).
    void queueUCEMessage(const VytComMsg_t* msg);
    void deleteQueuedMessage();
    // Raises the queued message as a new multi-way call information event,
    // then frees it.
    void processQueuedUCEMessage();
    const VytComMsg_t* queuedUceMsg() const { return m_queuedUceMsg; }
    // Keeps a copy of the MEDIAINFO, the call state and the value to give
    // the context's m_suppressInviteWithoutSdp at replay (needs a context).
    void addRetryAfterData(const VytComMsg_t* msg, eCallState state, bool suppressInviteWithoutSdp);
    void clearRetryAfterData();
    const VytComMsg_t* retryAfterMsg() const { return m_retryAfterMsg; }
    eCallState retryAfterState() const { return static_cast<eCallState>(m_retryAfterCallState); }
    bool retryAfterSuppressInviteWithoutSdp() const { return m_retryAfterSuppressInviteWithoutSdp; }

    // ---- copy to the partner node (data type 20) ----
    static constexpr int16_t TAG_NNI_CALL_ID = 10700;
    static constexpr int16_t TAG_NNI_CTX_IDX = 10701;
    static constexpr int16_t TAG_NNI_BITS = 10702;
    // 10703..10708: the six flags of the full form, one byte each.
    static constexpr int16_t TAG_NNI_GENERATE_REASON = 10703;
    static constexpr int16_t TAG_NNI_END = 10709;
    // The partner deletes its copy.
    static constexpr int32_t OP_DELETE_NNI_APP_DATA = 36;
    // Copies the application once its call is Completed.
    void sipPostEventSyncActions() override;
    // Queues the record (full: the six flags one by one, else the three
    // flag bytes) and then the current dialog: 0 sent, 1 not.
    int syncNNIApp(bool full);
    // Writes the record at the cursor: length holds the room on entry and
    // the bytes written on return. 0, or 1 (no context, another group's
    // call, no room).
    int encode(char*& cursor, int& length, bool full);
    using cSipBaseCallpAppl::encode;
    // The partner's side of a record of data type 20 (the bytes after the
    // header): 0 done, 1 dropped (traced).
    static int decode(const char*& cursor, int& remaining, int32_t operation);
    bool isContextOfThisGroup() const;
    // The items of a record after the context index (the base part from
    // its first tag); an item past the bytes left ends the reading (1).
    int decodeItems(cSipContext* ctx, const char*& cursor, int& remaining);

    // ---- fields (no default initialisers: the restore constructor keeps them) ----

    sNNIBits m_bits;
    VytComMsg_t* m_queuedUceMsg;
    VytComMsg_t* m_retryAfterMsg;
    int32_t m_retryAfterCallState;
    bool m_retryAfterSuppressInviteWithoutSdp;
    bool m_retryAfterDataFlag;
};

static_assert(sizeof(cSipNNIAppl::sNNIBits) == 3, "the trunk flags are three bytes");
