// cSipDialogBase: one SIP dialog of the signalling manager (RFC 3261 12):
// Call-ID, local and remote URI, tags and CSeq numbers, local and remote
// target, route set and state, plus what the switch keeps around it (the
// far end's contact and connection, media-security capabilities, message
// ids and the links to its transactions, sent requests and retransmission
// blocks).
//
// A dialog lives in the dialog pool of the node's shared memory, so it is
// plain data in fixed fields: every text is copied bounded into its field
// (a text too long for its field is refused, never cut into another value).
// What cannot live there (lists of heap objects of one process) lives in a
// process-local cSipDialogHeapBlock, referenced once per process role.
//
// A dialog is used only by the process thread that owns its call; no lock
// is taken inside it. The store (sipDialogStore.h) locks its own tables.
#pragma once

#include "RmMsg.h"
#include <atomic>
#include "UceEnums.h"
#include "sipConnHdl.h"
#include "sipDialogTypes.h"
#include "sipDynShmLinkedList.h"
#include "sipEventHandler.h"
#include "sipLinkedList.h"
#include "sipDialogHeld.h"
#include "sipKeptInviteOk.h"
#include "sipTxAnswerData.h"
#include "spiPool.h"
#include "uriOffsets.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

class cSip;
class cSipEvent;
class cSipMsg;
class cSipMsgDialogData;
class cSipContext;
class cSipTransactionBase;
class cMidDialogSendMsgData;
class cSipKeptRequest;
class cSipDialogMsgRetransData;
class cSipProxyData;
class cSipContact;
class cSdpNegotiator;
struct sip_msg_struct_t;

// Dialog states (the values of eDialogState, sipUtils.h, whose 5 the dialog
// never enters, and 6 for a terminated dialog). 0 is the state of a new
// dialog.
enum eSipDlgState : int32_t
{
    DIALOG_INITIAL = 0,
    DIALOG_TRYING = 1,
    DIALOG_PROCEEDING = 2,
    DIALOG_EARLY = 3,
    DIALOG_CONFIRMED = 4,
    DIALOG_UNUSED_5 = 5,
    DIALOG_TERMINATED = 6,
};

// Dialog types.
enum eDialogType : int32_t
{
    DIALOG_TYPE_UNKNOWN = 0,         // made by the partner decoder
    DIALOG_TYPE_NET_SUBSCRIBE = 1,   // SUBSCRIBE received from the network
    DIALOG_TYPE_INVITE = 2,
    DIALOG_TYPE_OZMI_SUBSCRIBE = 3,  // SUBSCRIBE the switch itself opens
    DIALOG_TYPE_OPTIONS = 4,
};

const char* dialogStateStr(int32_t state);
const char* dialogTypeStr(int32_t type);

// Field sizes (characters, without the terminating NUL).
constexpr std::size_t SIP_DLG_KEY_MAX = 128;
constexpr std::size_t SIP_DLG_CALLID_MAX = 128;
constexpr std::size_t SIP_DLG_TAG_MAX = 128;
constexpr std::size_t SIP_DLG_NAME_MAX = 128;
constexpr std::size_t SIP_DLG_URI_MAX = 256;
constexpr std::size_t SIP_DLG_HOST_MAX = 128;
constexpr std::size_t SIP_DLG_BRANCH_MAX = 128;
constexpr std::size_t SIP_DLG_DN_MAX = 63;
constexpr std::size_t SIP_DLG_SRTP_TEXT_MAX = 25;

// SRTP mode of a destination endpoint (getDestSrtpMode).
enum eSipSrtpMode : int32_t
{
    SRTP_MODE_AUTO = 0,
    SRTP_MODE_ENABLED = 1,
    SRTP_MODE_1_M_LINE = 2,
    SRTP_MODE_2_M_LINE = 3,
    SRTP_MODE_SRTP_ONLY = 4,
    SRTP_MODE_DISABLED = 5,
};

// Message id that means "none" (eSipMsgId UAGATE_MSGID_MAX).
constexpr int32_t SIP_DLG_NO_MSG_ID = 176;

// Texts that few dialogs hold: the remote target URI that only the exchange
// with the partner node carries, and the recording data of a transfer-to
// participant. A dialog keeps them in an overflow block of the store only
// while one of them is set, instead of their largest size in every dialog
// of the pool.
struct sSipDialogSeldomTexts
{
    char remoteTargetUri[SIP_DLG_URI_MAX + 1];
    char recParticipantUri[SIP_DLG_URI_MAX + 1];
    char recParticipantNumber[SIP_DLG_DN_MAX + 1];
    char recParticipantId[SIP_DLG_DN_MAX + 1];

    bool empty() const
    {
        return remoteTargetUri[0] == '\0' && recParticipantUri[0] == '\0' && recParticipantNumber[0] == '\0' &&
               recParticipantId[0] == '\0';
    }
};

// The process-local companion of a dialog: its lists of heap objects. Made
// by the first operation that needs a list, destroyed by terminate (or a
// failed changeKey). Destroying it frees the last-message entries and the
// retransmission blocks and detaches the transactions (the transaction
// layer releases them).
class cSipDialogHeapBlock
{
public:
    cSipDialogHeapBlock();
    ~cSipDialogHeapBlock();
    cSipDialogHeapBlock(const cSipDialogHeapBlock&) = delete;
    cSipDialogHeapBlock& operator=(const cSipDialogHeapBlock&) = delete;
    // Two dialogs of every call make one: the parser's record pool keeps the
    // blocks.
    SPI_POOLED_RECORD

    // Copy of the INVITE kept for alternate routing, owned by the block.
    cMidDialogSendMsgData* m_rerouteData = nullptr;
    // The last offer sent after it was rewritten for the far end, owned.
    cSdpNegotiator* m_modifiedOffer = nullptr;
    // Proxy data the call application attached: the dialog's alternate-
    // routing data (with the INVITE kept to send again), owned; dropped by
    // deleteRerouteDataBlock.
    cSipProxyData* m_proxyData = nullptr;
    cLinkedList<cSipKeptRequest> m_lastMsgData_list;
    cLinkedList<cSipDialogMsgRetransData> m_retrans_msg_list;
    cLinkedList<cSipTransactionBase> m_tx_list;
};

// Bits of m_boolFlags.
enum eSipDialogFlag : uint32_t
{
    DLG_VIP_CALL = 1u << 0,
    DLG_IS_SERVER = 1u << 1,
    DLG_IS_SECURE = 1u << 2,
    DLG_PROXY_BYPASS_ALLOWED = 1u << 3,
    DLG_PROXY_SRTP_MIKEY = 1u << 4,
    DLG_USE_PROXY_SRTP_DATA = 1u << 5,
    DLG_CONTACT_SRTP_MIKEY = 1u << 6,
    DLG_PROXY_SRTP_SDES = 1u << 7,
    DLG_CONTACT_SRTP_SDES = 1u << 8,
    DLG_PROXY_ANAT = 1u << 9,
    DLG_USE_PROXY_ANAT_DATA = 1u << 10,
    DLG_CONTACT_ANAT = 1u << 11,
    DLG_CONTACT_ICE = 1u << 12,
    DLG_INVITE_513_RESENT = 1u << 13,
    DLG_CONTACT_MTLS = 1u << 14,
    // The latest request in the dialog came from the peer: set when a
    // request arrives, cleared when the dialog sends one. Session refreshes
    // read it to tell who spoke last.
    DLG_LAST_REQUEST_FROM_PEER = 1u << 15,
    DLG_APP_ROUTE_DATA = 1u << 17,
    DLG_PROXY_ROUTE_DATA = 1u << 18,
    DLG_FROM_HOST_VIRTUAL_IP = 1u << 19,
    DLG_MORVEL_SUPPORT = 1u << 20,
    DLG_ESRP_KNOWN = 1u << 21,
    DLG_NG911_CALL = 1u << 22,
    DLG_CONTACT_DTLS = 1u << 23,
    DLG_AS_SIP_INTERFACE = 1u << 24,
    DLG_DISABLE_SRTP = 1u << 25,
    DLG_REMOTE_TAG_CHANGED = 1u << 26,
    DLG_PSAP_LINE = 1u << 27,
    DLG_PSAP_CANCEL = 1u << 28,
    DLG_REC_TRANSFER_PARTICIPANT = 1u << 29,
    // The dialog's INVITE was answered 180 (PSAP deflect bookkeeping).
    DLG_RINGING_RECEIVED = 1u << 30,
};

// Bits of m_processFlags.
enum eSipDialogProcessFlag : uint16_t
{
    DLG_CREATED_BY_ACTIVE = 1u << 0,
    DLG_RESTARTED = 1u << 1,
};

class cSipDialogBase : public virtual cSipEventHandler, public cDynShmListObject<cSipDialogBase>
{
public:
    // A dialog outside the pool (tests): init() runs.
    cSipDialogBase();
    // In-place restore of a pooled dialog by a process that takes the pool
    // over: sets the vtable pointers and keeps every field but this
    // process's heap references.
    explicit cSipDialogBase(sDynShmRestore restore);
    ~cSipDialogBase() override;
    cSipDialogBase(const cSipDialogBase&) = delete;
    cSipDialogBase& operator=(const cSipDialogBase&) = delete;
    // The pool's free of an element: the overflow blocks of the route set
    // and of the kept INVITE answer and 2xx that the element's memory names
    // go back. The element may hold no
    // dialog (taken and never made, or made by an earlier run): the route
    // set is found by its place in the type, not through the object.
    static void releasePooledTexts(void* element);
    // Marks in held (by overflow pool index) the blocks that the element's
    // route set and kept values name, read from the element's memory as
    // releasePooledTexts finds them.
    static void notePooledTextBlocks(const void* element, std::vector<bool>& held);

private:
    // Hands visit the route set and the kept values that the element's
    // memory holds (const ones for a const element), found by their place in
    // the type; nothing for a null element.
    template <typename tMemory, typename tVisit>
    static void visitPooledTexts(tMemory* element, tVisit&& visit);

public:

    // ---- handler slots ---------------------------------------------------
    int handlerType() override { return 1; }
    cSipDialogBase* asDialog() override { return this; }
    int process_event(cSipEvent& event) override;
    void removeChild(cSipEventHandler* child) override;
    using cSipEventHandler::removeChild;
    void setKey(const char* key) override;
    const char* getKey() override { return m_key; }
    const char* getKey() const { return m_key; }
    void setIndex(int index) override { m_index = index; }
    int getIndex() override { return m_index; }

    // ---- creation, identity, end -----------------------------------------
    // Every field to its starting value.
    void init();
    void initInstance(bool flag);
    // The store re-keys the dialog; false when it refuses: the dialog is
    // then detached from its parent, in no table and must not be used.
    bool changeKey(const char* newKey);
    // Frees the dialog (requester null: always accepted; else only its
    // parent may). A dialog not in use only traces.
    virtual void terminate(cSipEventHandler* requester);

    void setDialogState(int32_t state);
    int32_t getDialogState() const { return m_dialogState; }
    int32_t getDialogType() const { return m_dialogType; }
    void setDialogType(int32_t type) { m_dialogType = type; }

    // This process's heap block (null when none): the one of its role, or
    // the one it made in its other role before; the second form makes it in
    // the slot of the current role when missing (null only when it cannot be
    // made). destroyHeapBlock frees it from the slot it was made in.
    cSipDialogHeapBlock* heapBlock() const;
    cSipDialogHeapBlock* getOrMakeHeapBlock();
    void destroyHeapBlock();
    // Keeps a copy of the offer as it was rewritten for the far end (the
    // heap block's modified offer); false when the block cannot be made.
    bool keepModifiedOffer(const cSdpNegotiator& offer);
    void deleteRerouteDataBlock();

    // ---- flags -------------------------------------------------------------
    bool flag(uint32_t bit) const { return (m_boolFlags & bit) != 0; }
    void setFlag(uint32_t bit, bool on) { m_boolFlags = on ? (m_boolFlags | bit) : (m_boolFlags & ~bit); }
    bool isServer() const { return flag(DLG_IS_SERVER); }
    bool isLastRequestFromPeer() const { return flag(DLG_LAST_REQUEST_FROM_PEER); }

    // The dialog-proxy id counter of an INVITE dialog; with next set it is
    // first advanced by one.
    int32_t getDialogProxyId(bool next)
    {
        if (next)
            ++m_dialogProxyId;
        return m_dialogProxyId;
    }
    void setDialogProxyId(int32_t id) { m_dialogProxyId = id; }

    // ---- texts ---------------------------------------------------------------
    const char* getCallId() const { return m_callId; }
    bool setCallId(std::string_view callId);
    const char* getLocalTag() const { return m_localTag; }
    bool setLocalTag(std::string_view tag);
    const char* getRemoteTag() const { return m_remoteTag; }
    bool setRemoteTag(std::string_view tag);
    const char* getLocalDisplayName() const { return m_localDisplayName; }
    const char* getRemoteDisplayName() const { return m_remoteDisplayName; }
    bool setLocalDisplayName(std::string_view name);
    bool setRemoteDisplayName(std::string_view name);
    const char* getInviteBranch() const { return m_inviteBranch; }
    bool setInviteBranch(std::string_view branch);
    // The Request-URI of the dialog's last INVITE, which its CANCEL and the
    // ACK of a non-2xx answer repeat (RFC 3261 9.1, 17.1.1.3).
    const char* getInviteRequestUri() const { return m_inviteRequestUri; }
    bool setInviteRequestUri(std::string_view uri);
    const char* getRemCtrlNotifyBranch() const { return m_remCtrlNotifyBranch; }
    bool setRemCtrlNotifyBranch(std::string_view branch);
    const char* getSubscriberDn() const { return m_subscriberDn; }
    bool setSubscriberDn(std::string_view dn);

    // Local and remote URI (From/To of the dialog's requests).
    std::string getLocalUri() const { return m_localUri; }
    std::string getRemoteUri() const { return m_remoteUri; }
    // The same texts as views of the dialog's own fields (no copy): valid
    // while the dialog lives and the field is not set again.
    std::string_view localUriView() const { return m_localUri; }
    std::string_view remoteUriView() const { return m_remoteUri; }
    // "sip:" user ["@" host] [":" port]; nothing when user is null.
    void setLocalUri(const char* user, const char* host, uint16_t port);
    void setRemoteUri(const char* user, const char* host, uint16_t port);
    void setRemoteUri(const char* uri, std::size_t length);
    // The local URI text as it stands, parsed unless the dialog is a
    // server-side one.
    void setLocalUri(const char* uri, std::size_t length);
    // Both URI texts as they stand (no parse).
    void setUris(std::string_view remote, std::string_view local);
    void getLocalUriUser(char* buffer, std::size_t size) const;
    void getLocalUriHost(char* buffer, std::size_t size) const;
    void getRemoteUriUser(char* buffer, std::size_t size) const;
    void getRemoteUriHost(char* buffer, std::size_t size) const;

    // Remote target (the peer's Contact as last learned) and local target
    // (own Contact).
    std::string getRemoteTarget() const { return m_remoteTargetSet.m_contact; }
    std::string_view remoteTargetView() const { return m_remoteTargetSet.m_contact; }
    bool setRemoteTarget(std::string_view target);
    std::string getLocalTargetUri() const { return m_localTargetUri; }
    std::string_view localTargetUriView() const { return m_localTargetUri; }
    bool setLocalTargetUri(std::string_view uri);
    std::string getLocalTargetUser() const { return m_localTargetUser; }
    std::string getLocalTargetHost() const { return m_localTargetHost; }
    void setLocalTarget(const std::string& user, const std::string& host);
    // Builds and stores this system's Contact for the dialog: scheme, user
    // (none when empty), own address, port and transport of the dialog's
    // connection; put in angle brackets (with ";user=phone" when the
    // dialog is an AS-SIP interface of an AS-SIP appliance, then params)
    // when it is such an interface, params is not empty or isFocus, and
    // ";isfocus" after them.
    void setLocalTargetURI(const std::string& user, bool secure, bool isFocus, const std::string& params);
    // Keeps the local target on this node's current address for the
    // dialog's connection: when the address differs from the target's host,
    // the host (and a maddr naming it) is replaced in place; the user,
    // scheme, port and every parameter set with the target stay. True when
    // the target changed.
    bool checkLocalTargetUri();
    // The user of the request URI of the dialog's outgoing call (at most
    // 63 characters, cut).
    const char* getRequestUser() const { return m_requestUser; }
    void setRequestUser(std::string_view user);

    // Contact of the far end and next-hop host.
    void setContactHost(const char* host, std::size_t length);
    const char* getContactHost() const { return m_contactHost; }
    void setRouteHost(const char* host, std::size_t length);
    // A loose route set from a route list (at most 15 entries, each as
    // "<entry;lr>"), the next hop the last entry's host and port; only with
    // central SBC support on. Routes already stored stay.
    void setLooseRouteSet(const std::vector<std::string>& routes);
    // The dialog's ESRP (escaped) in front of the list of an NG911 call.
    void insertOrigRURIAndEsrpInRouteSet(std::vector<std::string>& routes, const std::string& requestUri);
    // A remote target without scheme gets "sip:" ("sips:" on a secure dialog).
    void updateRemoteTarget();
    // The far end's display name, URI, tag and CSeq from the From (13) or
    // To (31) header of msg, as when a call is replaced.
    void updateRemoteInfo(cSip* msg, int headerType);

    // Recording data of a transfer-to participant.
    bool hasTransferTarget() const { return flag(DLG_REC_TRANSFER_PARTICIPANT); }
    std::string getTransferTargetId() const;
    std::string getTransferTargetAddr() const;
    std::string getTransferTargetName() const;
    // Refuses (keeps nothing, no mark) a text longer than its field.
    void setTransferTarget(const std::string& id, const std::string& addr, const std::string& name);
    // Keeps each text cut to its field (at most 256 characters of the URI, 63
    // of the number and of the id) and marks the dialog as having a
    // transfer-to participant.
    void keepTransferTarget(std::string_view id, std::string_view addr, std::string_view name);

    // Parts of the remote target: user, host, port and transport name.
    std::string getRemoteTargetUser() const;
    std::string getRemoteTargetHost() const;
    int32_t getRemoteTargetPort() const;
    std::string getRemoteTargetTransport() const;
    void setRemoteTargetParts(const std::string& user, const std::string& host, int32_t port,
                              const std::string& transport);
    // Connection of the dialog: handle, connection flag and type.
    const cConnHdl& getConnHdl() const { return m_connHdl; }
    void setConnHdl(const cConnHdl& hdl) { m_connHdl = hdl; }
    bool getConnectionFlag() const { return m_connectionFlag; }
    int32_t getConnectionType() const { return m_connectionType; }
    void setConnection(bool flag, int32_t type)
    {
        m_connectionFlag = flag;
        m_connectionType = type;
    }
    // The far end's registered endpoint: id, contact host and port.
    int32_t getEndpointId() const { return m_contactEpId; }
    std::string getEndpointAddr() const { return m_contactHost; }
    int32_t getEndpointPort() const { return m_contactPort; }
    void setEndpoint(int32_t epId, const std::string& addr, int32_t port);
    // Proxy data of the heap block (none when absent); not owned.
    cSipProxyData* getProxyData() const;
    void setProxyData(cSipProxyData* data);
    // Host and port the dialog's last request was sent to (its next hop).
    std::string getNextHopHost() const { return m_nextHopHost; }
    int32_t getNextHopPort() const { return m_nextHopPort; }
    void setNextHop(const std::string& host, int32_t port);

    // ---- media-security capabilities ----------------------------------------
    bool getSRTPSupport(bool contactOnly) const;
    void setSRTPSupport(bool value);
    bool getSRTPSDESSupport(bool contactOnly) const;
    void setSRTPSDESSupport(bool value);
    bool getANATSupport(bool contactOnly) const;
    void setANATSupport(bool value);
    bool getICESupport() const { return flag(DLG_CONTACT_ICE); }
    void setContactICESupport(bool value) { setFlag(DLG_CONTACT_ICE, value); }
    bool getMtlsSupport() const { return flag(DLG_CONTACT_MTLS); }
    void setContactMtlsSupport(bool value) { setFlag(DLG_CONTACT_MTLS, value); }
    bool getSuppressDTLSSupport() const;
    bool getDisableSrtp() const { return flag(DLG_DISABLE_SRTP); }
    void setDisableSrtp(bool value);
    int32_t getDestSrtpMode() const { return m_destSrtpMode; }
    void setDestSrtpMode(int32_t mode);
    bool getBESrtpInterworking() const { return m_beSrtpInterworking; }
    void setBESrtpInterworking(bool value);
    // The m-line records of the last offer sent in this dialog, each up to
    // SIP_DLG_SRTP_TEXT_MAX m-line index bytes ended by 0: the m-lines whose
    // SRTP was disabled (getMLineIndices, m_beSrtpSdpText), those changed by
    // best-effort interworking (m_beSrtpIwSdpText) and those removed with
    // the ANAT alternatives (getAnatIndices, m_anatSdpText). Each is
    // cleared when the next offer is rewritten; the first and the last also
    // when the call becomes stable.
    const char* getMLineIndices() const { return m_beSrtpSdpText; }
    bool hasMLineIndices() const { return m_beSrtpSdpText[0] != '\0'; }
    void clearMLineIndices() { m_beSrtpSdpText[0] = '\0'; }
    const char* getAnatIndices() const { return m_anatSdpText; }
    void clearAnatIndices() { m_anatSdpText[0] = '\0'; }
    bool isRemoteTagChanged() const { return flag(DLG_REMOTE_TAG_CHANGED); }
    void setRemoteTagChanged(bool value) { setFlag(DLG_REMOTE_TAG_CHANGED, value); }
    void setAsSipInterface(bool value);

    // ---- queries --------------------------------------------------------------
    bool isServerInviteTxnPending() const;
    // Endpoint id of the call of an INVITE dialog's owning call application;
    // 0 for another dialog type, without parent or for no call application.
    int32_t getEpIdFromCallAppl() const;
    // The endpoint of a subscription dialog's party (the subscriber's number
    // for a network SUBSCRIBE, the display name for one the switch opened):
    // its id in the translation data, 0 when not found or not a subscription.
    int32_t getEpIdFromSubscDlg() const;

    // ---- transactions and sent requests (process-local lists) ------------------
    void addTransaction(cSipTransactionBase* tx);
    void removeTransaction(cSipTransactionBase* tx);
    cSipTransactionBase* findTransactionByMethod(const char* method) const;
    // With a method, only a transaction of that method matches: a CANCEL's
    // server transaction shares its branch with the INVITE's.
    cSipTransactionBase* findTransactionByBranch(const char* branch, const char* method = nullptr) const;
    void updateAllTransactionConnHdls(const cConnHdl& connHdl);
    // Takes ownership of a kept request (at most 5 kept: the oldest goes).
    void addLastMsgList(cSipKeptRequest* entry);
    int removeLastMsg(cSipKeptRequest* entry);
    cSipKeptRequest* findLastMsgByBranch(std::string_view branch) const;
    int removeAllEntriesFromLastMsgList();
    void removeTransactionForFinalResponse(cSip* response, const cSipEvent& event);

    // ---- retransmission blocks ---------------------------------------------------
    cSipDialogMsgRetransData* findRetransMsgBlockFromDialog(int32_t key, bool ackReceived) const;
    int removeRetransMsgBlockFromDialog(cSipDialogMsgRetransData* block);
    cSipDialogMsgRetransData* removeRetransMsgBlockFromDialog(int32_t key);
    void addRetransMsgBlock(cSipDialogMsgRetransData* block);

    // ---- event processing ----------------------------------------------------------
    int processNetworkSideEvent(cSipEvent& event);
    int processAppSideEvent(cSipEvent& event);
    bool isStateIndependentEvent(cSipEvent& event);
    int sipValidateDialogData(cSip* msg, cSipEvent& event);
    void passEventToParent(cSipEvent& event);
    // A 1xx of another early dialog of a trunk call under passive forking:
    // the remote tag follows it as the endpoint's forking support says.
    void followForkedEarlyDialog(sip_msg_struct_t* rec, std::string_view toTag);
    void sendToParent(cSipEvent& event, int appTimerType, cSipEventHandler* parent);
    void sipProcessQueuedEvent(cSipEvent*& slot);
    void cleanupQueuedEvent(cSipEvent*& slot);
    void sipAddToTagToQueuedUpdateAndProc();
    // traced, traceId: the call trace of the message the number comes
    // from (its line is then written for the call too).
    void setInviteSeqNum(int32_t number, bool traced = false, uint32_t traceId = 0);

    // ---- route set, targets, contact -------------------------------------------------
    // Takes from a request that opens the dialog (this side UAS): Call-ID,
    // tags, URIs, remote CSeq, Record-Route, remote target, source.
    void saveRequestData(cSipEvent& event);
    // Parses the dialog's local and remote URIs (taken from To and From of a
    // received request) into their offset records.
    void parseServerUris();
    // With INFO tracing on, writes the parts the parser found in the local
    // and remote URIs and the remote target's user (never a password).
    void traceParsedUriData() const;
    void saveRecordRouteData(cSipEvent& event);
    void processContactHdr(cSip* msg, bool initial);
    // Transport of the next hop that a message's Record-Route defines (the
    // topmost entry for a server dialog, the last one for a client dialog):
    // its transport parameter, else TLS for a SIPS URI, else the dialog's
    // own transport (a sip: URI without parameter leaves an established
    // connection's transport as it is). 0 without Record-Route; secure, when
    // given, tells whether that entry is a SIPS URI.
    int32_t getTransportFromRecordRouteHdrs(cSip* msg, bool* secure = nullptr) const;
    void updateAllowedMedia(cSip* msg);
    // Fills a builder record from the dialog (the texts point into it),
    // after checking the local target (checkLocalTargetUri).
    void updateDialogIfData(cSipMsgDialogData& out);
    // Copies a text into a fixed field of size bytes (refused, traced, when
    // it does not fit).
    static void copyUri(char* field, std::size_t size, std::string_view text);
    // The bytes a partner message of a dialog may take at most: its own
    // fields and the texts it keeps outside itself, every one at its
    // largest.
    static int syncRoom();

private:
    int syncWith(const char* prefix, int prefixLength, bool shortList) const;

public:

    // ---- sending ----------------------------------------------------------------------
    void sendRequest(cSipEvent& event);
    void sendRequestAck(cSipEvent& event);
    void sendResponse(cSipEvent& event);
    // A hook that may take a 2xx the dialog is to send (true: taken, not
    // sent now; the hook sends it later through the dialog's eSend2XX event
    // with the same data, which it then lets go). One per process; null:
    // none (every response goes out at once).
    using tInviteOkHold = bool (*)(cSipDialogBase& dialog, const cMidDialogSendMsgData& data);
    static void setInviteOkHold(tInviteOkHold hold) { s_inviteOkHold.store(hold); }
    void keepInviteAnswer(const cSipTransactionBase& tx) override;
    // Clears the kept answer data only now: a final response handed to the
    // transaction waits in the event list until it is sent, and a process
    // that dies before that leaves the INVITE answerable by the next.
    void inviteAnswerSent() override { m_inviteAnswer.clear(); }
    // Answers the kept INVITE with a final code through its rebuilt
    // transaction: 0 sent, 1 nothing kept or not sent.
    int answerKeptInvite(int code);
    // The INVITE received on this dialog is still unanswered (no final
    // response has gone out) and its answer data is kept.
    bool inviteAnswerKept() const { return m_inviteAnswer.kept(); }
    // Keeps the built 2xx to the INVITE of tx (not when it does not fit:
    // nothing is kept then, and the call depends on the process that built
    // it), before the dialog is confirmed and the call moves on.
    void keepInviteOk(const cSipMsg& msg, const cSipTransactionBase& tx);
    // The ACK of the INVITE of CSeq cseq came: its 2xx is no longer kept.
    void inviteOkAcknowledged(int32_t cseq);
    // A 2xx to an INVITE is kept whose ACK has not come.
    bool inviteOkKept() const { return m_keptInviteOk.kept(); }
    // Sends the kept 2xx again and repeats it until its ACK, as the process
    // that built it would have: 0 sent, 1 nothing kept or not sent.
    int resendKeptInviteOk();
    // The INVITE server transaction rebuilt from the kept answer data for a
    // final response code to the request of branch; null when none is kept
    // for it.
    cSipTransactionBase* restoreInviteTransaction(int code, const char* branch, bool traced, uint32_t traceId);
    // The destination of an in-dialog message: the first route, else the far
    // end's contact; a host named by its domain name is resolved unless
    // resolve is false (the sender names the destination itself). False
    // when there is none.
    bool setSocketData(cSipMsg& msg, bool resolve = true) const;
    // The port the dialog's next hop names (its first route's, else its
    // remote target's); 0 when it names none.
    int nextHopPort() const;
    void sipBuildToHdr(std::string& out) const;
    // Sends or queues a CANCEL of the pending INVITE: 0 sent or queued, 1
    // nothing to cancel, -1 nothing could be allocated; for a CANCEL the
    // request sending asks for, 2 when the INVITE never left (no text to
    // build it from). The CANCEL carries
    // the header lines an application built for it (its Reason above all).
    virtual int cancelInvite(bool traced, int traceId, bool ctxCompletedElsewhere, eUceReleaseReason reason,
                             bool completedElsewhere, eRedirectingReason redirectingReason,
                             const std::string& headers = std::string());
    // The first INVITE client transaction of the dialog that is neither
    // completed nor terminated; null when none.
    cSipTransactionBase* pendingInviteClient() const;
    // A CANCEL of an NG911 call on a switch serving an emergency answering
    // point marks its dialog (DLG_PSAP_CANCEL).
    void markPsapCancel();
    // CANCEL of an unanswered INVITE whose client transaction died with the
    // process that sent it (this dialog taken over after a restart): built
    // from the dialog's own data. 1 when there is no such INVITE.
    // The CANCEL also files a client transaction of that INVITE, rebuilt
    // from the same data and with no parent, so that the callee's final
    // answer is acknowledged (and its repeats absorbed) as the lost
    // transaction would have done it, even once the call and this dialog
    // are freed.
    // It carries the Reason and call type of the cancellation (none when
    // empty).
    // The header lines an application built for the CANCEL go with it.
    int cancelInheritedInvite(bool traced, uint32_t traceId, const std::string& reason,
                              const std::string& callType, const std::string& headers = std::string());
    // The ACK of a final non-2xx response to such an INVITE (RFC 3261
    // 17.1.1.3: the INVITE's branch, Request-URI, CSeq number, From and
    // Call-ID, the response's To), sent for each copy of the response since
    // no client transaction absorbs them. 0 sent, 1 the response is not to
    // the INVITE this dialog took over, -1 it could not be sent.
    int ackInheritedInviteFailure(cSip& response, bool traced, uint32_t traceId);
    // Ends a dialog whose call is gone (found so by a process started anew):
    // a confirmed one sends its BYE under the error handler, which frees it
    // once the BYE is answered or times out; any other, or one whose BYE
    // cannot be sent, is freed at once. 0 the BYE went out, 1 freed.
    int endWithoutCall();
private:
    void keepInheritedInviteTransaction(bool traced, uint32_t traceId);
    // A new CANCEL client transaction set up as every request of the dialog
    // (parent, connection, trace, target, VIP mark) and filed in its list.
    void setUpCancelTransaction(cSipTransactionBase& tx, bool traced, uint32_t traceId);
public:
    // The Reason value and call type of such a CANCEL: the completed-
    // elsewhere Reason for a pickup (with its call type "DIR_PICK" or
    // "GROUP_PICK"), a call completed elsewhere (release reason or either
    // flag) or a DSS pickup while that indication is on; else both empty.
    static void cancelReasonOf(bool ctxCompletedElsewhere, eUceReleaseReason reason, bool completedElsewhere,
                               eRedirectingReason redirectingReason, std::string& reasonText,
                               std::string& callType);
    // Ends a CANCEL built without its end with the header lines an
    // application built for it: a Max-Forwards of 70 unless the lines hold
    // their own, the lines (a length line among them left out), the empty
    // body.
    static void endCancelWithHeaders(cSipMsg& msg, const std::string& headers);
    // True when the dialog, still without a provisional response and with
    // its CANCEL queued, was handed to the error handler: its INVITE
    // transaction gets a fresh timer B of 64 x T1 and outlives the first
    // expiry once, so the CANCEL can still go when a response comes.
    virtual bool isolateForCancel();
    // True when the early dialog, whose CANCEL crossed an answer, was handed
    // to the error handler with its pending INVITE client transaction: the
    // transaction's supervision becomes the free timer X of 64 x T1, whose
    // expiry tells the error handler and frees the transaction. False in
    // another state or without such a transaction (nothing changes).
    virtual bool isolateForCancelAnswerGlare();
    void cancelInviteRetransmissions(bool alsoTimeout);
    void cancelActiveTransactions(cSipEvent& event);
    bool sipDialogSendAuthChallenge(sip_msg_struct_t* rec, cSip* msg);
    // Makes a new error handler application the dialog's parent.
    void linkToErrHdlrAppl();

    // ---- timers and transport errors ----------------------------------------------------
    int processTimerEvent(cSipEvent& event);
    int processTxTimerEvent(cSipEvent& event);
    void UpdateConnectionHandler(cSipEvent& event);
    int handleDialogTransportError(cSipEvent& event);
    // The proxy-bypass time (ms) of the next proxy attempt; 0 when none
    // applies.
    int determineProxyBypassTiming();
    // A test audit of the INVITE's target when a CANCEL goes out while the
    // dialog is still trying or proceeding and the call not yet further.
    void checkDialogStateAndStartTestAudit();
    // An audit of an endpoint marked inaccessible that answers all the
    // same (epId: the endpoint of the received message).
    void sipSendAuditIfEpRespondsWhileCommLost(cSip* msg, unsigned int epId);
    // The same for a received response: the attribute words the intake
    // read for the record's endpoint (FLAG2_EP_ATTRS_READ) stand for a
    // look-up of that endpoint.
    void sipSendAuditIfEpRespondsWhileCommLost(const sip_msg_struct_t& rec);
    // The immediate audit of endpoint id that answered msg.
    void sendCommLostAudit(cSip* msg, int32_t id);
    // The endpoint whose connection a transport error or TLS timer concerns:
    // the call's for an INVITE dialog, the contact's for a subscription.
    int transportErrorEpId() const;

    // ---- alternate routing and media security ------------------------------------
    // Sends the saved INVITE again through a new client transaction, to the
    // proxy nextProxy or (0) to the end target: 0 sent, 1 not.
    int alternateRoute(unsigned int nextProxy, int callSupervisionMs, int proxyBypassMs);
    // A request of the dialog built from its send data (socket data from the
    // route set or remote target, or with toContact from the dialog's
    // contact); the caller owns it.
    // creating: the request opens the dialog (an INVITE without offer of a
    // CSTA call then names this side a recording-capable source).
    // Null when the request has no next hop (neither a route nor a contact
    // host; never with toContact).
    cSipMsg* buildDialogRequest(const cMidDialogSendMsgData& d, const char* method, const char* branch, int32_t cseq,
                                bool toContact, bool creating = false);
    // The message's address types: Via from the remote target's type, and
    // on an appliance the Contact's and the host's IP versions (2 or 3 only;
    // another host version is traced when traceBadVersion is set).
    void setMsgAddrTypes(cSipMsg& msg, bool traceBadVersion = true) const;
    // Marks the message to go again from another source address after a
    // transport error when the interfaces of its connection's kind have no
    // failover of their own.
    void setupSwitchSourceIp(cSipMsg* msg) const;
    // Marks a request for RFC 5626 keep-alives when it goes over this
    // dialog's server-to-server TLS connection to an endpoint that asks for
    // them.
    void setKeepAliveMark(cSipMsg& msg, int32_t epId, bool creating, bool traced, uint32_t traceId) const;
    // Keeps the first INVITE's send data in the reroute data in use; a copy
    // kept by a request after the opening one is traced.
    void saveInviteForReroute(const cMidDialogSendMsgData& d, bool creating, bool traced, uint32_t traceId);
    // Gives a new client transaction the dialog's call supervision time and,
    // while the call may be rerouted, its proxy-bypass time.
    void setSupervisionTimers(cSipTransactionBase& tx, const std::string& method, bool creating, bool traced,
                              uint32_t traceId);
    // The media-security flags of the dialog for the chosen contact; epId is
    // the endpoint the contact belongs to (0: the contact's own, else the
    // dialog's endpoint), whose SRTP setting the dialog takes.
    void determineSupportForSdp(cSipContact& contact, int32_t epId = 0);

    // ---- partner node ---------------------------------------------------------
    // The full (encode) or short (notifyEncode) item list at the cursor;
    // length: the room on entry, the bytes written on return. 0 written, 1
    // when an item did not fit (nothing usable written).
    int encode(char*& cursor, int& length) const;
    int notifyEncode(char*& cursor, int& length) const;
    // Which items a decoded list carried, for the steps after the decoding.
    struct sDecodedItems
    {
        bool connHdl = false;
        bool localTarget = false;
        bool localTargetParsed = false;
    };
    // Updates this dialog from an item list whose first item is its key;
    // false when the list is not a dialog's or a bad item ended it. seen,
    // when given, tells which of the marked items came.
    bool decodeItems(const char* cursor, int length, sDecodedItems* seen = nullptr);
    // A node that sends from another source address than its partner keeps
    // its own connection path (ownPath, a value above 3 taken as 0) and
    // writes its own address into the local target URI's host and maddr,
    // for the items that came; nothing for TLS or with the switch off.
    void takeOwnSourceAfterDecode(int32_t ownPath, const sDecodedItems& seen);
    // The parsed records of the URIs point at this dialog's own texts (a
    // record written by another process or the partner node points at
    // memory of that process).
    void pointParsedAtOwnTexts();
    // The dialog of a received item list, found by its key or made; null
    // when the list is not a dialog's or no dialog can be had.
    static cSipDialogBase* decode(const char* cursor, int length);
    // The caller's prefix and the full (bulk) or short (notify) list queued
    // to the partner node: 0 queued, -1 no prefix, else the encoder's result.
    int bulkSync(const char* prefix, int prefixLength) const;
    int notifySync(const char* prefix, int prefixLength) const;

    // ---- fields (in shared memory) ---------------------------------------------------------
    int32_t m_index;
    int64_t m_threadIndex;
    char m_callId[SIP_DLG_CALLID_MAX + 1];
    char m_localDisplayName[SIP_DLG_NAME_MAX + 1];
    char m_localUri[SIP_DLG_URI_MAX + 1];
    sUriOffsets m_localUriParsed;
    char m_localTag[SIP_DLG_TAG_MAX + 1];
    int32_t m_localSeqNum;
    int32_t m_localRSeqNum;
    int32_t m_localRSeqCSeq;
    char m_remoteDisplayName[SIP_DLG_NAME_MAX + 1];
    char m_remoteUri[SIP_DLG_URI_MAX + 1];
    sUriOffsets m_remoteUriParsed;
    char m_remoteTag[SIP_DLG_TAG_MAX + 1];
    int32_t m_remoteSeqNum;
    int32_t m_remoteRSeqNum;
    int32_t m_remoteRSeqCSeq;
    int32_t m_remoteRAckNum;
    int32_t m_rseqCounter;
    char m_localTargetUri[SIP_DLG_URI_MAX + 1];
    sUriOffsets m_localTargetUriParsed;
    char m_localTargetUser[SIP_DLG_NAME_MAX + 1];
    char m_localTargetHost[SIP_DLG_HOST_MAX + 1];
    cContactSet m_remoteTargetSet;
    int32_t m_inviteSeqNum;
    cSipRouteSet m_routeSet;
    int32_t m_dialogState;
    int32_t m_dialogType;
    int32_t m_stateChangeTime;
    char m_key[SIP_DLG_KEY_MAX + 2];
    uint16_t m_contactPort;
    char m_contactHost[SIP_DLG_HOST_MAX + 1];
    int32_t m_contactAddrIPver;
    int32_t m_contactEpId;
    // The bandwidth reservation of the contact this dialog goes to, kept
    // until the call takes it as its own.
    uRmId m_rmReservationId;
    char m_xlaContactHost[SIP_DLG_HOST_MAX + 1];
    uint16_t m_xlaContactPort;
    char m_inviteBranch[SIP_DLG_BRANCH_MAX + 1];
    char m_inviteRequestUri[SIP_DLG_URI_MAX + 1];
    char m_remCtrlNotifyBranch[SIP_DLG_BRANCH_MAX + 1];
    int32_t m_transportType;
    cConnHdl m_connHdl;
    int32_t m_ttudMid;
    char m_subscriberDn[SIP_DLG_DN_MAX + 1];
    char m_requestUser[SIP_DLG_DN_MAX + 1];
    void* m_routeDataRefs[3];
    int32_t m_lastSentMsgId;
    int32_t m_lastRcvdMsgId;
    int32_t m_lastRcvdMethodId;
    int32_t m_allowedMediaType;
    int32_t m_allowedMediaCount;
    cSipDialogHeapBlock* m_heapBlock[2];
    char m_beSrtpSdpText[SIP_DLG_SRTP_TEXT_MAX + 1];
    char m_anatSdpText[SIP_DLG_SRTP_TEXT_MAX + 1];
    char m_beSrtpIwSdpText[SIP_DLG_SRTP_TEXT_MAX + 1];
    char m_sourceAddress[SIP_DLG_HOST_MAX + 1];
    cSipEvent* m_queuedEvent;
    cSipEvent* m_queuedUpdateEvent;
    char m_locationDomain[SIP_DLG_HOST_MAX + 1];
    int32_t m_callSupervisionTime;
    void* m_bodyBuffer;
    char m_esrpUri[SIP_DLG_DN_MAX + 1];
    char m_viaSpamParams[SIP_DLG_HOST_MAX + 1];
    int32_t m_sipUaForkingSupport;
    int32_t m_dialogProxyId;
    int32_t m_destSrtpMode;
    bool m_beSrtpInterworking;
    uint32_t m_boolFlags;
    uint16_t m_processFlags;
    // The mutual-TLS dual-path rule of the entry kept the dialog's handle
    // for the request being processed (its 481 goes on the transaction's).
    bool m_keptConnForRequest;
    bool m_connectionFlag;
    int32_t m_connectionType;
    char m_nextHopHost[SIP_DLG_HOST_MAX + 1];
    int32_t m_nextHopPort;
    // What answering the last INVITE received on this dialog takes, kept
    // while it is unanswered: the server transaction lives in the process,
    // the dialog in shared memory, so a process started anew rebuilds the
    // transaction from this to send the final response.
    // Held in overflow blocks only while kept.
    cSipDialogHeld<sSipTxAnswerData> m_inviteAnswer;
    // The last 2xx sent to an INVITE on this dialog, kept until its ACK, in
    // overflow blocks only while kept.
    cSipDialogHeld<sSipKeptInviteOk> m_keptInviteOk;
    static inline std::atomic<tInviteOkHold> s_inviteOkHold{nullptr};
    // The texts few dialogs hold, in one overflow block while any is set.
    cSipDialogHeld<sSipDialogSeldomTexts> m_seldomTexts;

private:
    // The seldom texts (all empty when none are held).
    sSipDialogSeldomTexts seldomTexts() const;
    // Keeps them (gives the block back when all are empty); false when no
    // block could be had (nothing is then held).
    bool keepSeldomTexts(const sSipDialogSeldomTexts& texts);
};

// A new dialog filed under key (at most 128 characters kept) with its type;
// null for an empty key, an exhausted pool or a refused filing.
cSipDialogBase* getNewDialog(const char* key, int32_t type);

// The process core's resolver of the application that serves a request
// opening a dialog: the handler and its object type (SIP_OBJ_NONE for a
// handler held by address), or null. Installed by the process at start;
// without one the error handler application takes such a request.
using tSipEventHandlerResolver = cSipEventHandler* (*)(cSipEvent& event, eSipObjectType& type);
void sipSetEventHandlerResolver(tSipEventHandlerResolver fn);

// The dialog of a handler (null when the handler is no dialog).
cSipDialogBase* sipDialogOf(cSipEventHandler* handler);
