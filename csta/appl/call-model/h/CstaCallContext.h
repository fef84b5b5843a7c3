// The call-context store: one 2204-byte record for every device's connection
// in a call, kept in the record-store file pool (survives a restart) and
// indexed in memory by context id, device DN, reported call id and
// one-number device.
//
// Readers get copies of the records. Every change has a local form (suffix
// Async, also used to apply the partner's changes) and a replicating form
// that, when the local form returned 0, queues the change; replicate() sends
// the queued changes of the message in hand as one bundle to the partner.
//
// Results: 0 done, -1 unknown context (a put: no free block), -2/-3 lock
// failures, -5 invalid argument (text too long, empty key, duplicate
// context, wrong type), -6 nothing changed, -7 changed locally but the
// context is not established (nothing is replicated).
#pragma once

#include <type_traits>

#include "CstaReplication.h"
#include "VytTm.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class DeviceInSFRFormatWriter;
class VString;

// Flag word 1.
constexpr int32_t CCFLAG_ESTABLISHED = 0x2;
constexpr int32_t CCFLAG_LCS_MEMBER = 0x10;
constexpr int32_t CCFLAG_CALLBACK_ALLOWED = 0x40;
constexpr int32_t CCFLAG_SUPERSEDE_PENDING = 0x100;
// The same bit while a request waits for the call engine: its response has
// not arrived yet; the next bit: its event has not arrived yet.
constexpr int32_t CCFLAG_NOTRECEIVED_RESP = 0x100;
constexpr int32_t CCFLAG_NOTRECEIVED_EVENT = 0x200;
constexpr int32_t CCFLAG_EXT_OND_CONSULTATION = 0x1000;
constexpr int32_t CCFLAG_EXT_OND = 0x2000;
constexpr int32_t CCFLAG_DEL_TEMPCONTEXT = 0x4000;
constexpr int32_t CCFLAG_QUEUED_CAUSE_PARK = 0x40000;
constexpr int32_t CCFLAG_KEYSET_SECONDARYLINE = 0x80000;
constexpr int32_t CCFLAG_ISOLATED_CALL_LEG = 0x1000000;
// The call leg is to be isolated once the device's new call is set up.
constexpr int32_t CCFLAG_TOBE_ISOLATED = 0x800000;
constexpr int32_t CCFLAG_DELIVERED = 0x2000000;
constexpr int32_t CCFLAG_KEYSET_PRIMARYLINE = 0x10000000;
constexpr int32_t CCFLAG_BRIDGED_APPEARANCE = 0x20000000;
constexpr int32_t CCFLAG_BROADCAST = 0x400;
// The same bit as the keyset handlers use it: a context made in the queued
// state for another appearance of a line in a call; its events are withheld
// from applications with shared-bridged appearances enabled.
constexpr int32_t CCFLAG_NOT_FOR_SBA = CCFLAG_BRIDGED_APPEARANCE;
// Flag word 2.
constexpr int32_t CCFLAG2_UID_CALLING = 0x1;
constexpr int32_t CCFLAG2_UID_CALLED = 0x2;
constexpr int32_t CCFLAG2_SELF_CALL_BSIDE = 0x4;
constexpr int32_t CCFLAG2_INTERCOM = 0x10;
constexpr int32_t CCFLAG2_BRIDGED_ACTIVE_HOLD = 0x20000;
// The same bit: this context is the one that holds the call.
constexpr int32_t CCFLAG2_HOLDING_CTX = CCFLAG2_BRIDGED_ACTIVE_HOLD;
// A keyset line's reservation was already cleared towards applications
// without shared-bridged appearances.
constexpr int32_t CCFLAG2_RES_CLEARED_FOR_NON_SBA = 0x400000;

// Connection states of a call context.
enum eCtigateConnectionState : int32_t
{
    CSTA_NULL = 0,
    CSTA_INITIATED = 1,
    CSTA_ALERTING = 2,
    CSTA_CONNECTED = 3,
    CSTA_FAILED = 4,
    CSTA_HOLD = 5,
    CSTA_QUEUED = 6,
    CSTA_OFFERED = 7,
    CSTA_HELDCONNECTED = 8,
    CSTA_HOLDONHELD = 9,
};

enum eCallSide : int32_t
{
    CALL_SIDE_A = 0,
    CALL_SIDE_B = 1,
};

// Replicated methods of the store (object id 0).
constexpr int CSTA_REPL_OBJ_CALL_CONTEXT = 0;
enum eCallContextMethod : int
{
    CCM_PUT = 0,
    CCM_DEL = 1,
    CCM_SET_UCE_CTX_ID = 2,
    CCM_SET_CALL_SIDE = 3,
    CCM_SET_CALLING_DN = 4,
    CCM_SET_CALLED_DN = 5,
    CCM_SET_CONNECTION_STATE = 6,
    CCM_REFRESH_REQUEST = 13,
    CCM_REFRESH = 14,
    CCM_SET_INVOKE_ID = 17,
    CCM_SET_CONN_HDL = 18,
    CCM_SET_REQUEST_TYPE = 19,
    CCM_SET_UCE_ALIAS = 20,
    CCM_DEL_ALL = 23,
    CCM_SET_REPORTED_CALL_ID = 28,
    CCM_SET_FLAGS = 29,
    CCM_SET_ONS_DEVICE = 33,
    CCM_SET_MEDIA_TYPE = 48,
    CCM_BUNDLE = 59,
    CCM_SET_ORIG_DIALED_NUM = 60,
    CCM_SET_ASSOC_CALLING_NUM = 63,
    CCM_SET_ASSOC_CALLED_NUM = 64,
    CCM_SET_ORIG_DIALED_OND = 65,
    CCM_SET_CONTACT_ADDRESS = 66,
    CCM_SET_FLOW_DIRECTION = 67,
    CCM_SET_PARTICIPATION_TYPE = 69,
    CCM_SET_SERVICES_PERMITTED = 70,
    CCM_SET_UID = 71,
    CCM_SET_KEY_ID = 72,
    CCM_SET_CALLING_DEVICE_INFO = 81,
    CCM_SET_CALLED_DEVICE_INFO = 82,
    CCM_SET_REPORTING_DEV_EPID = 83,
    CCM_SET_INTERMEDIATE_STATE_SP = 85,
    CCM_SET_CORRELATOR_DATA = 86,
    CCM_SET_CALLED_DEVICE_KEY_ID = 87,
};

class DeviceInSFRFormatWriter;
class cCtigateEvent;

class cCstaCallContext
{
public:
    // A new, empty context with a fresh context id.
    cCstaCallContext();
    // An empty record without an id, for a copy out of the store to land in:
    // a reader's record gets the stored id with the copy, and one made the
    // default way would draw (and lock for) a context id it never uses.
    enum eNoId
    {
        NO_ID
    };
    explicit cCstaCallContext(eNoId);

    char m_cstaCtxId[17];
    char m_uceCallContextId[33];
    char m_deviceDN[33];
    uint8_t m_pad1[1];
    int32_t m_connectionState;
    int32_t m_callSide;
    char m_callingDeviceDN[128];
    char m_calledDeviceDN[128];
    char m_invokeID[5];
    uint8_t m_pad2[3];
    int32_t m_connHdl;
    int32_t m_cstaRequestType;
    char m_uceAlias[17];
    unsigned char m_reportedCallId[17];
    uint8_t m_pad3[2];
    int32_t m_flags;
    int32_t m_flags2;
    char m_onsDevice[128];
    int32_t m_mediaType;
    VytTmTimerId m_timerId;
    char m_origDialedNum[128];
    char m_assocCalledNum[33];
    char m_assocCallingNum[33];
    uint8_t m_pad4[2];
    int32_t m_callCharacteristics;
    char m_originallyDialedOND[128];
    char m_contactIPAddress[128];
    uint16_t m_contactPort;
    uint8_t m_pad5[2];
    int32_t m_flowDirection;
    int32_t m_participationType;
    int32_t m_startTime;
    int32_t m_servicesPermitted;
    unsigned char m_uid[17];
    char m_keyId[33];
    char m_reportedConnectionDeviceOnd[33];  // at most 32 characters
    // The line key the called-device information names its device with
    // (empty: none, or left out); kept beside the information text.
    char m_calledDeviceKeyId[33];
    uint8_t m_rsvd1140[62];
    char m_callingDeviceInfo[356];
    char m_calledDeviceInfo[356];
    char m_reportingDevEPID[9];
    uint8_t m_pad6[1];
    int32_t m_intermediateConnectionStateForSP;
    unsigned char m_primaryOldCstaCallId[17];
    char m_correlatorData[257];
    uint8_t m_pad7[2];

    // ---- the store ------------------------------------------------------------------------
    static void setInstance(int instance);
    // The context-id prefix (the last two characters of the instance name).
    static void setProcessId(const std::string& instanceName);
    // Writes a fresh id ("<prefix><seconds % 100000><counter>") and the start time.
    void createCstaCallContextId();

    static int putCstaCallContextIntoSharedMemory(cCstaCallContext& ctx);
    static int putCstaCallContextIntoSharedMemoryAsync(cCstaCallContext& ctx);
    static int setEstablished(const char* ctxId);
    static int getCstaCallContextFromSharedMemory(const char* ctxId, cCstaCallContext& out);
    // Calls use(context) with the stored context of the id, in place under
    // the store's shared lock (no copy of the whole record for a question of
    // a few fields): false when there is none. use only reads the context it
    // is given and touches neither the store nor anything that locks it.
    template <typename F>
    static bool readCstaCallContext(const char* ctxId, F&& use)
    {
        return readCstaCallContext(
            ctxId, [](const cCstaCallContext& c, void* f) { (*static_cast<std::remove_reference_t<F>*>(f))(c); },
            static_cast<void*>(&use));
    }
    static bool readCstaCallContext(const char* ctxId, void (*use)(const cCstaCallContext&, void*), void* arg);
    static int delCstaCallContextFromSharedMemory(const char* ctxId);
    static int delCstaCallContextFromSharedMemoryAsync(const char* ctxId);
    // Empties the store here and at the partner (sent at once).
    static int delCstaCallContextAll();
    static int delCstaCallContextAllAsync();
    // Deletes (replicating) the temporary contexts of the device in that
    // call; the number deleted.
    static int deleteTempCallContext(const char* dn, const char* reportedCallId);
    // When the device has at most two contexts and one carries the isolated
    // call leg mark, clears it (replicating); the removal's result, else 0.
    static int UpdateIsolatedCallInfo(const char* dn);
    // Queues the ghost-call audit on the work thread; the audit time in
    // milliseconds (0: the audit is off and nothing is queued).
    static int32_t auditForGhostCalls();
    // The audit: one AreUThere request per call and device for every context
    // at least the audit time old; a context whose call engine cannot be
    // asked is deleted.
    static void doAuditForGhostCalls();
    // Number of stored contexts.
    static int countCstaCallContexts();

    // Context ids of a device (its DN key, "b" appended for the B side of a
    // self call), in index order.
    static int getCstaCallContextIdsOfDevice(const std::string& deviceKey, std::string* ids, int max);
    // Context ids under a reported call id text or a one-number device, in index order.
    static int getCstaCallContextIdsOfReportedId(const std::string& text, std::string* ids, int max);
    static int getCstaCallContextIdsOfOnsCallId(const std::string& text, std::string* ids, int max);
    static int getCstaCallContextIdsOfOnd(const std::string& ond, std::string* ids, int max);

    // Sends the changes queued since the last call as one bundle; the
    // number of changes sent.
    static int replicate();
    // Changes queued and not yet sent.
    static std::size_t pendingReplication();
    // Applies one change of the partner (object id 0); false when refused.
    static bool applyReplicated(const sRemoteMethodCall& call);

    // Indexes the records found in the files (at start).
    static int rebuildMappingObjects();
    // Forgets the indexes and the queue and unmaps the files (tests that
    // simulate a restart).
    // For a refresh from the partner: frees every record locally (nothing
    // replicated, no outside data written), and the images of all records.
    static void clearStoreAsync();
    static std::vector<std::string> recordImages();
    static void detachStore();

    // True (once per message and DN) when detailed tracing is on.
    static bool PrintContextsForDN(const char* dn);
    static void ClearPrintContextsVector();

    // A new device writer (the caller deletes it) for the context's device:
    // its international number (the event's display number first, when an
    // event is given), DN, one-number device and key id; "nk" marks a number
    // the number data could not complete.
    static DeviceInSFRFormatWriter* CreateXMLWriter(const cCstaCallContext& ctx, const cCtigateEvent* event);
    // The same with the device's international number (and its "nk" mark)
    // already formatted for that event, for several contexts of one device.
    static DeviceInSFRFormatWriter* CreateXMLWriter(const cCstaCallContext& ctx, const char* number, bool notKnown);

    static void reportedCallIdStringToBin(const char* text, unsigned char* out);
    static void reportedCallIdBinToString(const unsigned char* bin, char (&out)[33]);
    // A leading "sip:" is skipped on both; the rest must be equal.
    static bool CompareONDStrings(const char* a, const char* b);
    static bool isSbaConnectionInactive(const cCstaCallContext& ctx);

    // ---- look-ups (copies; ids and reported call id texts) ---------------------------------
    // Pairs (reported call id text, connection state), one per reported call id.
    using tDevStates = std::vector<std::pair<std::string, int32_t>>;
    // The kind of a new application request, for the pending-request check.
    enum ePendingKind : int
    {
        PENDING_KIND_CLEAR_CONNECTION,
        PENDING_KIND_DEFLECT_CALL,
        PENDING_KIND_CONSULTATION_CALL,
        PENDING_KIND_JOIN_CALL,
        PENDING_KIND_MAKE_CALL,
        PENDING_KIND_OTHER,
    };
    // Pending request types (internal event numbers) the check knows.
    static constexpr int32_t REQUEST_TYPE_ACCEPT_CALL = 54;
    static constexpr int32_t REQUEST_TYPE_JOIN_CALL = 60;

    static int getCstaContextCountForDevice(const char* dn, bool countNull);
    static bool getCstaContextIdForDevice(const char* dn, const char* invokeId, char (&out)[17]);
    static int getCstaContextWithFlag(const char* dn, int32_t bits, cCstaCallContext& out, bool second = false);
    static int isAnyIsolatedCallOnDn(const char* dn, bool& out);
    // Append copies (the vector is not cleared); true when it is not empty.
    static bool getCstaCallContextsForDevice(std::vector<cCstaCallContext>& out, const char* dn,
                                             const char* ignoreCtxId);
    static bool getCstaCallContextsForReportedCallId(std::vector<cCstaCallContext>& out, const char* rcidText,
                                                     const char* ignoreCtxId);
    // Appends copies of the contexts under the device key with that reported
    // call id (its text), in the device's order: those of
    // getCstaCallContextsForDevice with that id, without a walk of the others.
    static void getCstaCallContextsOfDeviceCall(std::vector<cCstaCallContext>& out, const char* dn,
                                                const char* rcidText);
    static bool getCstaReportedCallId(const char* uceCtxId, const char* dn, char (&out)[33]);
    static int getONSFromOND(const char* ond, cCstaCallContext& out);
    static bool isReportedCallIdInDevStates(const std::string& text, const tDevStates& states);
    // The last context of the DN in that call (with the key, or unkeyed or
    // an active primary line); with a wanted side, a self call's B side.
    static int getCstaCallContextID(const char* uceCtxId, const char* dn, char (&out)[17],
                                    const int32_t* wantedSide = nullptr, const char* keyId = nullptr);
    static int getCstaCallContextIDFromReportedID(const unsigned char* rcid, const char* dn, char (&out)[17],
                                                  const char* ond, const char* keyId, bool anyKey);
    static int getCstaCallContextIDFromReportedID(const char* rcidText, const char* dn, char (&out)[17],
                                                  const char* ond, const char* keyId, bool anyKey);
    // The device's context in its other call, when it has exactly two.
    static int getOtherCstaCtx(const char* dn, const char* currentUceCtxId, cCstaCallContext& out);
    static int getCstaCtxFromPartnerDevice(const char* partnerDev, const char* partnerUceCtxId, const char* dn,
                                           cCstaCallContext& out, const char* keyId = nullptr);
    static int getCstaCtxsFromPartnerDevice(const char* dn, const char* rcidText, const char* partnerDev,
                                            std::vector<cCstaCallContext>& out);
    static bool getPartnerCstaCallCtx(const char* dn, const unsigned char* rcid, cCstaCallContext& out);
    static bool getCstaSpecificStateCallCtxs(const char* dn, const unsigned char* rcid,
                                             std::vector<cCstaCallContext>& out, int32_t state,
                                             const char* ignoreCtxId = nullptr);
    static bool getCstaBridgedCallCtxs(const char* dn, const unsigned char* rcid, std::vector<cCstaCallContext>& out);
    static bool getCstaAllDNCallCtxsForRepCallID(const char* dn, const unsigned char* rcid,
                                                 std::vector<cCstaCallContext>& out, const char* ignoreCtxId = nullptr,
                                                 const char* ignoreKeyId = nullptr);
    // The ids of the device's other calls at the same one-number device (and
    // contact address unless ignored); 0, or -1 for a null or unknown context.
    static int getOtherCallRecordsList(const cCstaCallContext* ctx, std::vector<std::string>& ids,
                                       bool ignoreAddress, const unsigned char* rcid);
    // Copies of the device's other contexts (with any false: only those at
    // the same one-number device and contact address).
    static int getOtherCallRecordsList(const cCstaCallContext* ctx, std::vector<cCstaCallContext>& out, bool any);
    // Calls f with each context that form copies, in its order, until f
    // gives true; f reads the stored record in place, under the store's
    // lock, and calls nothing of the store. 0, or -1 for a null ctx.
    static int visitOtherCallRecords(const cCstaCallContext* ctx, bool any,
                                     const std::function<bool(const cCstaCallContext&)>& f);
    static bool isOtherCallRecordForDnPresent(const cCstaCallContext* ctx, bool ignoreAddress,
                                              const unsigned char* rcid);
    // Calls f with each context the ids form of getOtherCallRecordsList
    // lists, in its order, until f gives true; f reads the stored record in
    // place, under the store's lock, and calls nothing of the store. 0, or
    // -1 as the ids form.
    static int visitOtherCallRecords(const cCstaCallContext* ctx, bool ignoreAddress, const unsigned char* rcid,
                                     const std::function<bool(const cCstaCallContext&)>& f);

    // ---- the device's other calls, without a walk of them --------------------------------
    // Each answers from what the store keeps per device (its leg groups, its
    // contexts by engine call and by reported call id, its contexts with a
    // flag of kIndexedFlags and those with a request pending, its counts of
    // contexts, inactive shared lines, isolated and alerting legs), so that
    // an event costs the same however many other calls ctx's device (its
    // DN) has. ctx itself is left out by its id.
    // The flags the store keeps its contexts by, per device.
    static constexpr int32_t kIndexedFlags =
        CCFLAG_KEYSET_SECONDARYLINE | CCFLAG_EXT_OND_CONSULTATION | CCFLAG_ISOLATED_CALL_LEG | CCFLAG_TOBE_ISOLATED;
    // Which of the device's other contexts a flagged look-up takes: all,
    // those that are not inactive shared lines, or those at ctx's one-number
    // device and contact address (as getOtherCallRecordsList with any false).
    enum eOthersTaken : int
    {
        OTHERS_ALL,
        OTHERS_ACTIVE,
        OTHERS_AT_CONTACT,
    };
    // The contact address of the device's latest other context that has one
    // and is not an inactive shared line; false when there is none.
    static bool getLatestOtherContact(const cCstaCallContext* ctx, std::string& address, uint16_t& port);
    // Appends the ids of the device's other contexts taken that have all the
    // bits (some, all within kIndexedFlags), in the device's order, at most
    // `most`. 0, or -1 (null ctx, no bits or others).
    static int getOtherCallRecordsFlagged(const cCstaCallContext* ctx, int32_t bits, eOthersTaken taken,
                                          std::vector<std::string>& ids, std::size_t most = SIZE_MAX);
    // Copies of the device's other contexts taken (all, or those at ctx's
    // one-number device and contact address) with an application request
    // pending (an invoke id), in the device's order (appended). 0, or -1 for
    // a null ctx or OTHERS_ACTIVE.
    static int getOtherCallRecordsPending(const cCstaCallContext* ctx, eOthersTaken taken,
                                          std::vector<cCstaCallContext>& out);
    // The ids of the contexts under the device key in that engine call, in
    // the device's order (appended).
    static void getCstaContextIdsInCall(const char* dn, const char* uceCtxId, std::vector<std::string>& ids);
    // A copy of the device's first other context in that engine call; false
    // when there is none.
    static bool getOtherCallRecordInCall(const cCstaCallContext* ctx, const char* uceCtxId, cCstaCallContext& out);
    // Whether another context of the device is alerting with its call leg
    // not isolated.
    static bool isOtherCallAlerting(const cCstaCallContext* ctx);
    // Whether another context of the device has its call leg isolated.
    static bool isOtherCallIsolated(const cCstaCallContext* ctx);
    static int getConnectionState(const char* dn, tDevStates& out, const char* ond, const char* contactAddr,
                                  uint16_t port, const char* currentCtxId, const char* keyId);
    // How many of the states getConnectionState gives are held (hold, hold
    // on held), connected (connected, held connected) and alerting.
    struct sLegCounts
    {
        int n = 0;
        int held = 0;
        int connected = 0;
        int alerting = 0;
    };
    // What getConnectionState gives, as counts, with the states themselves
    // only when there are at most listUpTo (listed tells which). Answered
    // from the counts the store keeps per device, so that a device with many
    // calls costs what one with a single call does; the same return code.
    struct sDeviceLegs
    {
        sLegCounts counts;
        bool listed = false;
        tDevStates states;
    };
    // With ownRcidText, the leg of that reported call id counts in ownState
    // (an event's own call, before its new state is stored).
    static int getDeviceLegs(const char* dn, sDeviceLegs& out, const char* ond, const char* contactAddr,
                             uint16_t port, const char* currentCtxId, const char* keyId, std::size_t listUpTo,
                             const char* ownRcidText = nullptr, int32_t ownState = 0);
    static int getAllMediaCallStates(const char* dn, tDevStates& audio, tDevStates& video, tDevStates& message);
    static int isPartnerDeviceInOfferedState(const char* ctxId);
    static int isPartnerDeviceInExternalONDConsultation(const char* ctxId);
    // 0 found, 1 none.
    static int getOnsCallContextListForCallId(const char* rcidText, std::vector<cCstaCallContext>& out,
                                              int32_t& count);
    // A call of the device other than ignoreCtxId (failed B sides and
    // one-number calls do not count); keyMismatch: a call under another key.
    static bool deviceDNHasCalls(const char* dn, const char* ignoreCtxId, const char* keyId = nullptr);
    // With sendAudit, the call found is audited with an AreUThere request
    // (auditSent: whether it went out).
    static bool deviceDNHasCalls(const char* dn, const char* ignoreCtxId, bool sendAudit, bool& auditSent,
                                 bool& keyMismatch, const char* keyId, bool skipBridged);
    // 0 go on, 1 ignore (a repetition), 2 reject, 4/5 the new request
    // supersedes the pending one (4 with the supersede flag).
    static int checkForPendingRequest(const char* ctxId, ePendingKind kind, const char* invokeId, int32_t connHdl);

    // ---- fields ---------------------------------------------------------------------------
    static int setUceCallContextId(const char* ctxId, const char* text);
    static int setUceCallContextIdAsync(const char* ctxId, const char* text);
    static int getUceCallContextId(const char* ctxId, char* buf, std::size_t len);
    static int setCallSide(const char* ctxId, int32_t side);
    static int setCallSideAsync(const char* ctxId, int32_t side);
    static int getCallSide(const char* ctxId, int32_t& side);
    static int setCallingDeviceDN(const char* ctxId, const char* dn);
    static int setCallingDeviceDNAsync(const char* ctxId, const char* dn);
    static int getCallingDeviceDN(const char* ctxId, char (&out)[33]);
    static int setCalledDeviceDN(const char* ctxId, const char* dn);
    static int setCalledDeviceDNAsync(const char* ctxId, const char* dn);
    static int getCalledDeviceDN(const char* ctxId, char (&out)[33]);
    static int setConnectionState(const char* ctxId, int32_t state);
    static int setConnectionStateAsync(const char* ctxId, int32_t state);
    static int getConnectionState(const char* ctxId, int32_t& state);
    static int setInvokeID(const char* ctxId, const char* invokeId);
    static int setInvokeIDAsync(const char* ctxId, const char* invokeId);
    static int getInvokeID(const char* ctxId, char (&out)[5]);
    static int setConnHdl(const char* ctxId, int32_t handle);
    static int setConnHdlAsync(const char* ctxId, int32_t handle);
    static int getConnHdl(const char* ctxId, int32_t& handle);
    static int setCstaRequestType(const char* ctxId, int32_t type);
    static int setCstaRequestTypeAsync(const char* ctxId, int32_t type);
    static int getCstaRequestType(const char* ctxId, int32_t& type);
    static int setUceAlias(const char* ctxId, const char* alias);
    static int setUceAliasAsync(const char* ctxId, const char* alias);
    static int getUceAlias(const char* ctxId, char (&out)[16]);
    static int setCstaReportedCallId(const char* ctxId, const char* text);
    static int setCstaReportedCallId(const char* ctxId, const unsigned char* bin);
    static int setCstaReportedCallIdAsync(const char* ctxId, const unsigned char* bin, const char* text);
    // bits in: the bits to set or clear; out: the resulting word.
    static int setCstaFlag(const char* ctxId, int32_t& bits, bool second = false);
    static int setCstaFlagAsync(const char* ctxId, int32_t& bits, bool second = false);
    static int removeCstaFlag(const char* ctxId, int32_t& bits, bool second = false);
    static int removeCstaFlagAsync(const char* ctxId, int32_t& bits, bool second = false);
    static int getCstaFlag(const char* ctxId, int32_t& word, bool second = false);
    static int setOnsDevice(const char* ctxId, const char* ond);
    static int setOnsDeviceAsync(const char* ctxId, const char* ond);
    static int getOnsDevice(const char* ctxId, std::string& out);
    static int setMediaType(const char* ctxId, int32_t type);
    static int setMediaTypeAsync(const char* ctxId, int32_t type);
    static int getMediaType(const char* ctxId, int32_t& type);
    static int setOrigDialedNum(const char* ctxId, const char* num);
    static int setOrigDialedNumAsync(const char* ctxId, const char* num);
    static int setAssocCallingNum(const char* ctxId, const char* num);
    static int setAssocCallingNumAsync(const char* ctxId, const char* num);
    static int setAssocCalledNum(const char* ctxId, const char* num);
    static int setAssocCalledNumAsync(const char* ctxId, const char* num);
    static int setOriginallyDialedOND(const char* ctxId, const char* ond);
    static int setOriginallyDialedONDAsync(const char* ctxId, const char* ond);
    static int getOriginallyDialedOND(const char* ctxId, char (&out)[33]);
    static int setContactIPAddress(const char* ctxId, const char* address, uint16_t port);
    static int setContactIPAddressAsync(const char* ctxId, const char* address, uint16_t port);
    static int getContactIPAddress(const char* ctxId, char* buf, std::size_t len, uint16_t& port);
    static int setFlowDirection(const char* ctxId, int32_t direction);
    static int setFlowDirectionAsync(const char* ctxId, int32_t direction);
    static int getFlowDirection(const char* ctxId, int32_t& direction);
    static int setParticipationType(const char* ctxId, int32_t type);
    static int setParticipationTypeAsync(const char* ctxId, int32_t type);
    static int getParticipationType(const char* ctxId, int32_t& type);
    static int setServicesPermitted(const char* ctxId, int32_t mask);
    static int setServicesPermittedAsync(const char* ctxId, int32_t mask);
    static int getServicesPermitted(const char* ctxId, int32_t& mask);
    // type 1: taken from the calling side, 2: from the called side.
    static int setUID(const char* ctxId, const char* text, int32_t type);
    static int setUID(const char* ctxId, const unsigned char* bin, int32_t type);
    static int setUIDAsync(const char* ctxId, const char* text, int32_t type);
    static int setUIDAsync(const char* ctxId, const unsigned char* bin, int32_t type);
    static int getUID(const char* ctxId, char (&out)[33], int32_t& type);
    static int setKeyId(const char* ctxId, const char* keyId);
    static int setKeyIdAsync(const char* ctxId, const char* keyId);
    static int getKeyId(const char* ctxId, char* buf, std::size_t len);
    static int getKeyId(const char* ctxId, VString& out);
    static int setCallingDeviceInfo(const char* ctxId, const char* info);
    static int setCallingDeviceInfoAsync(const char* ctxId, const char* info);
    static int getCallingDeviceInfo(const char* ctxId, std::string& out);
    // The writer forms: the setter stores the writer's stored form (-5 for
    // no writer); the getters parse the stored text into the writer, set its
    // DN to the side's device DN and, with the key flag, its key id to the
    // context's key id when that is set and the context is on that side
    // (the called form clears the key id otherwise while alerting).
    static int setCallingDeviceInfo(const char* ctxId, const DeviceInSFRFormatWriter* writer);
    static int getCallingDeviceInfo(const char* ctxId, DeviceInSFRFormatWriter& writer, bool keyFlag);
    // The text forms of the called side also forget the line key kept with
    // the information.
    static int setCalledDeviceInfo(const char* ctxId, const char* info);
    static int setCalledDeviceInfoAsync(const char* ctxId, const char* info);
    static int getCalledDeviceInfo(const char* ctxId, std::string& out);
    // The called side's writer forms also keep the writer's key id with the
    // information, unless the writer's line key is suppressed, and give a
    // kept one back to the reading writer before the key-flag rules above.
    static int setCalledDeviceInfo(const char* ctxId, const DeviceInSFRFormatWriter* writer);
    static int getCalledDeviceInfo(const char* ctxId, DeviceInSFRFormatWriter& writer, bool keyFlag);
    static int setCalledDeviceKeyIdAsync(const char* ctxId, const char* keyId);
    static int setReportingDevEPID(const char* ctxId, const char* epid);
    static int setReportingDevEPIDAsync(const char* ctxId, const char* epid);
    static int getReportingDevEPID(const char* ctxId, char* buf, std::size_t len);
    static int setIntermediateConnectionStateForSP(const char* ctxId, int32_t state);
    static int setIntermediateConnectionStateForSPAsync(const char* ctxId, int32_t state);
    static int getIntermediateConnectionStateForSP(const char* ctxId, int32_t& state);
    static int setCorrelatorData(const char* ctxId, const char* data);
    static int setCorrelatorDataAsync(const char* ctxId, const char* data);
    static int getCorrelatorData(const char* ctxId, char* buf, std::size_t len);
    // Local only.
    static int setCallCharacteristics(const char* ctxId, int32_t value);
    static int getCallCharacteristics(const char* ctxId, int32_t& value);
    // 0 whenever the context is found.
    static int putTimerId(const char* ctxId, const VytTmTimerId* timer);
    static int getTimerId(const char* ctxId, VytTmTimerId& timer);
    // These give 0 or -7 by the established flag, as the replicated setters.
    static int setReportedConnectionDeviceOnd(const char* ctxId, const char* ond);
    static int getReportedConnectionDeviceOnd(const char* ctxId, char* buf, std::size_t len);
    static int setPrimaryOldCstaCallId(const char* ctxId, const unsigned char* bin);
    static int setPrimaryOldCstaCallId(const char* ctxId, const char* text);
    static int clearPrimaryOldCstaCallId(const char* ctxId);
};
static_assert(sizeof(cCstaCallContext) == 2204);
