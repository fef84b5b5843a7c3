// XDM::XdmDynamicContactReg: the registrar's model of registered (dynamic)
// contacts, category 35, one object per command or event of the registrar
// process (XdmHandlerReg). The endpoint model uses it to clear an
// endpoint's registrations.
//
// A command collects its changes in four working lists (contacts added,
// modified, removed; endpoints changed) and then commits them: translate
// writes them into the translation data (one transaction, committed before
// anything is queued or sent), propagateLocal sends them to the partner node
// in peer records of at most 8 entries and queues the same contents, record
// by record, as transactions for the contact-database process, and
// updateRegistrationState reports each touched endpoint's registration
// state to the subscriber data.
//
// create (a REGISTER the dispatcher forwarded): each contact is refreshed,
// added within the contact limits (a contact matching the Call-ID or the
// oldest one may be displaced), or, with time to live 0, unregistered; the
// first failing contact ends the request before anything is committed; the
// SIP process gets 0x1000683 unless it asked for no reply. A registration
// answered 0 carries the endpoint's bindings as its write leaves them (read
// inside the registrar's own write transaction, after its writes: what the
// commit keeps, the AOR's other contacts and the removals included), so that
// the SIP process's 200 lists them without reading them back; the first
// binding of an endpoint that had none, the command's only change, is listed
// as its write wrote it, without that read. When they do not fit the reply,
// or the translation data is not written, it carries none and the SIP
// process reads them.
//
// An unregistration of one device removes only that device's binding
// (endpoint, host, port, address of record); a keyset primary line takes
// the other lines of its device with it.
//
// The class-wide settings are process-wide: every construction resets them
// to their defaults, every command (and every operation run outside one)
// applies the configuration before using them.
//
// A node alone (one node, or a simplex cluster) sends no peer records.
// Traces never carry the digest A1, a token text or the subscriber document.
#pragma once

#include "XdmRegistrationMessages.h"
#include "AucString.h"
#include "VytTm.h"
#include "XdmAccessToken.h"
#include "XdmContactBase.h"
#include "XdmCrc32.h"
#include "XdmEndpoint.h"
#include "XdmEndpointAudit.h"
#include "XdmEndpointContact.h"
#include "XdmKeywords.h"
#include "XdmRegisterContact.h"

#include <cstdint>
#include <string>
#include <vector>

struct sPrmSipMsgId;

namespace XDM
{
class XdmHandlerBase;
class XdmPropagateDynamicContactReg_t;

// A contact of a REGISTER with its place (0 or 1) in the request; 0 for a
// contact that does not come from a request.
class XdmEndpointContactRequest_t : public XdmEndpointContact_t
{
public:
    XdmEndpointContactRequest_t() = default;
    explicit XdmEndpointContactRequest_t(const XdmEndpointContact_t& contact, int32_t index = 0)
        : XdmEndpointContact_t(contact), m_requestIndex(index)
    {
    }
    int32_t m_requestIndex = 0;
    // The registration found no binding of the contact's endpoint, address
    // and alias before it made this one: the commit need not look again
    // (the command only removes bindings in between).
    bool m_foundAbsent = false;
};

// True when a's endpoint id is not greater than b's: the order of a contact
// list by endpoint. It is not a strict order (equal ids compare true both
// ways), so a sort uses its negation with the arguments swapped.
bool compareEndpointIds(const XdmEndpointContact_t& a, const XdmEndpointContact_t& b);

// The registration-available notice (16 bytes on the wire: 8 not read by
// the receiver, the number of transactions queued since the last notice, 4
// unused).
class XdmRegistrationAvailable
{
public:
    virtual ~XdmRegistrationAvailable() = default;
    int32_t m_count = 0;
};

// The feature-status request to "fsnlocal" (0x1001635), 504 bytes: 123
// subscriber indices, their count at 492, 8 zero bytes.
struct cFsnXdmRequest
{
    int32_t m_index[123];
    int32_t m_count;
    uint8_t m_reserved[8];
};
static_assert(sizeof(cFsnXdmRequest) == 504, "feature-status request is 504 bytes");

// An endpoint touched by a command with its state before the change: what
// the registration-state report reads of it (its id, profile and account
// authorisation), not a whole endpoint record.
struct sXdmEndpointComplete
{
    int32_t m_endpointId = 0;
    int32_t m_profileId = 0;
    int16_t m_accountAuth = 0;
    int32_t m_primaryEndpointId = 0;
    int32_t m_contactId = 0;
    int32_t m_uaType = 0;
    bool m_registeredBefore = false;
};

using XdmContactRequestList = std::vector<XdmEndpointContactRequest_t>;
using XdmEndpointRecordList = std::vector<XdmEndpoint_t>;

// Messages the registrar sends.
constexpr int32_t XDM_MSG_FSN_REQUEST = 0x1001635;
constexpr int32_t XDM_MSG_REMOVE_COMMAND = 0x1000686;
// Peer records of the registrar's commit carry at most this many entries,
// encoded into a buffer of this size (eight contact frames with their texts
// do not fit in 6144 bytes).
constexpr int32_t XDM_PEER_BATCH = 8;
constexpr int XDM_PROPAGATE_LOCAL_BUFFER = 9312;
// Where the presence manager answers when a request names no SIP process.
constexpr const char* XDM_REGISTRAR_GROUP_NAME = "XdmRegGroup";

class XdmDynamicContactReg : public XdmContactBase
{
public:
    XdmDynamicContactReg();
    ~XdmDynamicContactReg() override;

    // Per-command state back to empty, the class-wide settings to their
    // defaults; with derived the bases too. The lists are not emptied.
    void clear(bool derived = false) override;
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;

    // ---- command steps ----
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum validateCreate(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    XdmCatalogEnum reply(XdmPlatform&, XdmDatabaseServer&, const char*, XdmCatalogEnum, int16_t) override
    {
        return XDM_CAT_SUCCESS;
    }
    // The command engine's reply buffer: one of XdmRegisterContactAck_t's
    // size (320 bytes) gets the registration reply's image (the new-contact
    // flags, occupancies 0 and 0, the code, the reply text, the context and
    // the hashed Call-ID; an image carries no subscriber document or token);
    // one of XdmAck_t's size the base's reply; any other length nothing.
    bool setReturnMessage(XdmPlatform& platform, XdmDatabaseServer& database, XdmAck_t* ack, int32_t length,
                          XdmCatalogEnum result) override;
    // A 496-byte endpoint-audit request; anything else 4.
    XdmCatalogEnum parseSet(const void* payload, int32_t length) override;
    XdmCatalogEnum validateSet(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum set(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation) override;
    // A partner's peer record (0x1000688).
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    XdmCatalogEnum validatePropagate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* translation) override;
    // Without a record: the working lists into the translation data.
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* translation, XdmBase_t* record) override;

    // ---- registration (REGISTER) ----
    XdmCatalogEnum registerContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                   XdmTranslationServer* translation, XdmEndpointContactRequest_t& contact);
    XdmCatalogEnum registerDynamic(XdmPlatform& platform, XdmDatabaseServer& database,
                                   XdmTranslationServer* translation, XdmEndpointContactRequest_t& contact,
                                   XdmEndpoint_t& endpoint);
    XdmCatalogEnum createContact(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation,
                                 XdmEndpoint_t& endpoint, XdmEndpointContactRequest_t& contact);
    XdmCatalogEnum updateContact(XdmPlatform& platform, XdmEndpointContactRequest_t& contact,
                                 XdmEndpointContact_t& stored, XdmEndpoint_t& endpoint);
    // The field check of a contact to register or to write: host and URI
    // present (381, 387), host and port a valid address (381). The
    // contact-database process checks queued contacts with it too.
    static XdmCatalogEnum validateFields(const XdmEndpointContact_t& contact);
    // The device key the registrar gives the translation server with a
    // contact: its host and port.
    static XLA::XlaDevice deviceOf(const XdmEndpointContact_t& contact);
    XdmCatalogEnum checkKeysetDevice(XdmPlatform& platform, XdmTranslationServer* translation,
                                     XdmDatabaseServer& database, const XdmEndpointContact_t& contact,
                                     const XdmEndpoint_t& endpoint, int& deviceCount);
    XdmCatalogEnum removeOutOfDateContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation, const XdmEndpointContact_t& contact,
                                          const XdmEndpoint_t& endpoint);
    void setReroutingData(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpointContact_t& contact,
                          const XdmEndpoint_t& endpoint);
    void setMobilityFlag(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpointContact_t& contact,
                         const XdmEndpoint_t& endpoint);
    XdmCatalogEnum updateAccessToken(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* translation);
    XdmCatalogEnum sendReply(XdmPlatform& platform, XdmCatalogEnum code);

    // ---- static contacts and unregistration ----
    XdmCatalogEnum registerStatic(XdmPlatform& platform, XdmDatabaseServer& database,
                                  XdmTranslationServer* translation, XdmEndpointContactRequest_t& contact,
                                  XdmEndpoint_t& endpoint);
    XdmCatalogEnum unregisterContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* translation, XdmEndpointContact_t& contact,
                                     bool updateEndpoints);
    XdmCatalogEnum unregisterStatic(XdmPlatform& platform, XdmEndpointContact_t& contact,
                                    const XdmEndpoint_t& endpoint, XdmContactRequestList& list);
    XdmCatalogEnum unregisterDynamic(XdmPlatform& platform, XdmEndpointContact_t& contact,
                                     const XdmEndpoint_t& endpoint, XdmContactRequestList& list);
    XdmCatalogEnum unregisterEndpoints(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmContactRequestList& list);

    // ---- endpoint and contact state ----
    void registerEndpoint(XdmPlatform& platform, const XdmEndpointContact_t& contact, XdmEndpoint_t& endpoint);
    XdmCatalogEnum updateEndpointState(XdmPlatform& platform, XdmTranslationServer* translation,
                                       XdmEndpoint_t& endpoint, int state, int lossType, bool alarm);
    XdmCatalogEnum setEndpointAccessible(XdmPlatform& platform, XdmDatabaseServer& database,
                                         XdmTranslationServer* translation, XdmEndpoint_t& endpoint);
    XdmCatalogEnum updateContactState(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* translation, XdmEndpointContact_t& contact,
                                      cFsnXdmRequest& request, int state);
    XdmCatalogEnum updateContactStateList(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation, int associatedEndpointId,
                                          int excludedContactId, cFsnXdmRequest& request, int state,
                                          uint32_t filter);
    XdmCatalogEnum updateAssociatedEndpointState(XdmPlatform& platform, XdmDatabaseServer& database,
                                                 XdmTranslationServer* translation, int associatedEndpointId);
    void updateAssociatedEndpointConnectionId(XdmPlatform& platform, XdmDatabaseServer& database,
                                              XdmTranslationServer* translation);

    // ---- peer propagation and commit ----
    XdmCatalogEnum commitAndPropagate(XdmPlatform& platform, XdmDatabaseServer& database, XdmCatalogEnum& status);
    XdmCatalogEnum propagateLocal(XdmPlatform& platform, XdmTranslationServer* translation, bool noQueue,
                                  bool noReplicate, bool toAliases);
    // At most the database-update records propagateLocal queues for the
    // lists as they are: every entry and an end record per batch.
    int queueRecordsNeeded() const;
    // Keeps what an operation outside a registration changed, then queues
    // and propagates it, in create's order: translate's result and the
    // queue's room for the records are known before the translation commit;
    // a refused translation write rolls the command back with its code, a
    // queue without room with 405, and nothing is queued or sent then.
    // withState: the endpoint lists are filled first and the subscribers'
    // registration state follows the change.
    XdmCatalogEnum keepQueueAndPropagate(XdmPlatform& platform, XdmTranslationServer* translation, bool withState);
    bool populateEndpointListByContactList(XdmPlatform& platform, XdmContactRequestList& list, const char* name);
    void populateEndpointCompleteList(XdmPlatform& platform);
    XdmCatalogEnum updateRegistrationState(XdmPlatform& platform, XdmTranslationServer* translation, bool startUp);
    // At the provisioning server's start: every SIP endpoint's registration
    // state reported to the subscriber data (start-up mark); the caller
    // commits.
    XdmCatalogEnum initializeRegistrationStatus(XdmPlatform& platform, XdmDatabaseServer& database,
                                                XdmTranslationServer* translation);
    // Every contact of the selection unregistered as the registrar removes a
    // binding (translation data, database-update queue, partner node,
    // subscribers' registration state), each contact's translation change
    // kept at once; no database commit (the caller's command makes it):
    // 0 (also when none matched), 1188 without a translation
    // server, 365 when not every one could be cleared; count is how many
    // were.
    XdmCatalogEnum clearRegistration(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* translation, const XdmContactSelection& condition,
                                     int32_t& count);
    XdmCatalogEnum clearRegistration(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* translation, const XdmContactSelection& condition);
    XdmCatalogEnum clearRegistration(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* translation, int32_t endpointId);
    // A contact of an endpoint the registrar does not unregister (neither
    // static nor dynamic): off the translation data, its row deleted, both
    // within the caller's command (kept or undone together).
    XdmCatalogEnum removeContactDirectly(XdmPlatform& platform, XdmDatabaseServer& database,
                                         XdmTranslationServer& translation, const XdmEndpointContact_t& contact);
    void setTranslationServer(XdmTranslationServer* translation) { m_translation = translation; }

    // ---- alarms and notifications ----
    // Raises the loss-of-communication alarm of the endpoint name and
    // address, or clears it when the alarm manager reports it active.
    void triggerOrClearAlarm(const char* name, const char* address, bool trigger);
    bool isAlarmActive(const char* name, const char* address);
    XdmCatalogEnum notifyFsn(XdmPlatform& platform, cFsnXdmRequest& request, bool flush, int subscriberIndex);
    void sendRegistrationAvailable(XdmPlatform& platform, const char* caller);
    int notifyE911DM(XdmPlatform& platform, const XdmEndpointContact_t& contact, bool removal);
    void logLimitError(XdmCatalogEnum code, const XdmEndpoint_t& endpoint, const XdmEndpointContact_t& contact);
    void logContactExpiration(XdmPlatform& platform, const XdmEndpointContact_t& contact);

    // ---- registration audit ----
    XdmCatalogEnum registrationAudit(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* translation, const XdmConfiguration& configuration,
                                     int& unregistered, VytTmTimerId& timerId);
    virtual XdmCatalogEnum processRegistrationAudit(XdmPlatform& platform, XdmDatabaseServer& database,
                                                    XdmTranslationServer* translation, int& unregistered,
                                                    std::vector<XdmEndpointContact_t>& expired);
    // The expiry test of one contact. The registrar adds two operations to
    // the model's slots, in this order: the audit's walk above, then this.
    virtual bool isContactExpired(XdmPlatform& platform, XdmEndpointContact_t* contact);

    // ---- endpoint audit (the presence manager "prm1") ----
    // Registrar audit types 1..11 are the presence manager's 5..15, any
    // other 4; the presence manager's 5..11 are the registrar's 1..7, any
    // other 0.
    static int32_t getPrmAuditType(int32_t type);
    static int32_t getXdmAuditType(int32_t type);
    // One request; a synchronous one waits up to 3 s for the answer (39:
    // 1272, 40: 1296, none: 1141).
    XdmCatalogEnum sendEndpointAuditRequest(XdmPlatform& platform, const XdmEndpointAuditRequest_t& request,
                                            bool synchronous);
    XdmCatalogEnum sendEndpointAuditRequest(XdmPlatform& platform, int32_t type, const XdmEndpoint_t& endpoint,
                                            XdmEndpointAuditRequest_t& request, bool synchronous);
    XdmCatalogEnum sendEndpointAuditRequest(XdmPlatform& platform, XdmDatabaseServer& database, int32_t type,
                                            const XdmEndpointContact_t& contact, XdmEndpointAuditRequest_t& request,
                                            bool synchronous);
    XdmCatalogEnum determineAuditedEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, int32_t endpointId,
                                            const char* name, const char* address, int32_t port, int32_t transport,
                                            XdmEndpoint_t& endpoint, XdmEndpoint_t& associated,
                                            XdmEndpointContact_t& contact, bool& endpointAudit);
    XdmCatalogEnum requestEndpointAudit(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmTranslationServer* translation, XdmEndpointAuditRequest_t& request);
    XdmCatalogEnum processEndpointAuditResult(XdmPlatform& platform, XdmDatabaseServer& database,
                                              XdmTranslationServer* translation, const XdmConfiguration& configuration,
                                              const sPrmSipMsgId& result);
    // A provisioning change of an inaccessible endpoint (flags of
    // XdmEndpointUpdate_t; 1 its do-not-audit bit, 0x20 its state reset).
    XdmCatalogEnum processEndpointUpdate(XdmPlatform& platform, XdmDatabaseServer& database,
                                         XdmTranslationServer* translation, const XdmConfiguration& configuration,
                                         const XdmEndpointUpdate_t& update);
    XdmCatalogEnum initializeEndpointAudit(XdmPlatform& platform, XdmDatabaseServer& database,
                                           XdmTranslationServer* translation, const XdmConfiguration& configuration);

    // ---- data and configuration ----
    void addToAddList(const XdmEndpointContact_t& contact) { m_addList.emplace_back(contact); }
    void addToModifyList(const XdmEndpointContact_t& contact) { m_modifyList.emplace_back(contact); }
    void addToRemoveList(const XdmEndpointContact_t& contact) { m_removeList.emplace_back(contact); }
    void addToRemoveRequestList(const XdmEndpointContact_t& contact) { m_removeRequestList.emplace_back(contact); }
    void addToEndpointList(const XdmEndpoint_t& endpoint) { m_endpointList.push_back(endpoint); }
    XdmCatalogEnum updateEndpoint(const XdmEndpoint_t& endpoint);
    static int countContact(const XdmContactRequestList& list, int endpointId);
    void copyContact(XdmEndpointContactRequest_t& contact, const XdmRegisterContactRequest_t& request, int index);
    void setLocationDomainName(XdmPlatform& platform, XdmEndpointContact_t& contact, const XdmEndpoint_t& endpoint);
    XdmCatalogEnum retrieveEndpointByDeviceAlias(XdmPlatform& platform, XdmDatabaseServer& database,
                                                 const char* host, int port, XdmEndpoint_t& endpoint);
    // 0, 1 or 2 by this process's queue usage against the two limits; 2
    // when the queue cannot be read.
    int getOverloadLevel(XdmPlatform& platform);
    // The queue figures of the node's dispatchers and registrars, traced.
    void checkOverloadLevel(XdmPlatform& platform);
    // Starts the registration audit timer when it is not running: the
    // event's result, or 1 when it was running.
    int checkRegistrationAuditTimer(XdmPlatform& platform, VytTmTimerId& timerId);
    // The check above asks the timer service at most once a second and
    // takes a timer seen running within that second as running: whoever
    // stops the audit timer says so here, so that the next check asks.
    static void auditTimerStopped();

    void setHandlerRegPtr(XdmHandlerBase* handler)
    {
        if (handler != nullptr)
            m_handlerReg = handler;
    }
    XdmHandlerBase* getHandlerRegPtr() const { return m_handlerReg; }
    void setAuditExpirationTime(int32_t t) { m_auditExpirationTime = t; }

    XdmContactRequestList& addList() { return m_addList; }
    XdmContactRequestList& modifyList() { return m_modifyList; }
    XdmContactRequestList& removeList() { return m_removeList; }
    XdmContactRequestList& removeRequestList() { return m_removeRequestList; }
    XdmEndpointRecordList& endpointList() { return m_endpointList; }
    const bool* newContacts() const { return m_newContact; }
    bool getReplicateToQueue() const { return m_replicateToQueue; }
    bool getEndOfRecord() const { return m_endOfRecord; }
    const XdmEndpointAuditRequest_t& getAuditRequest() const { return m_auditRequest; }
    const std::string& getSipProcessAlias() const { return m_sipProcessAlias; }

    // ---- class-wide settings ----
    static int32_t m_expireInterval[3];
    static int32_t m_maximumUnregisterCount[3];
    static int32_t m_overloadLevel[3];
    static int32_t m_firstRegisterExpireInterval;
    static bool m_enableMultiplePrimaryLines;
    static int32_t m_maxRenewalTime;
    static int32_t m_maxNotifyEndpoints;
    static bool m_supportUnreachableState;
    static int32_t m_registerExpireDelay;
    static bool m_processAuditFlag;
    static XdmCrc32 m_crc32;

    // The partner's provisioning peer: aliases ("Xdm2Alias"/"Xdm1Alias") or
    // processes ("Xdm2"/"Xdm1"); null on a node alone.
    static const char* peerName(XdmPlatform& platform, bool toAliases);

private:
    void resetSettings();
    // The endpoint into the translation data: registered with its aliases
    // kept, or unregistered when its last contact went.
    XdmCatalogEnum writeEndpoint(XdmPlatform& platform, XdmTranslationServer* translation,
                                 const XdmEndpoint_t& endpoint);
    XdmCatalogEnum sendPeer(XdmPlatform& platform, XdmPropagateDynamicContactReg_t& record, const char* peer,
                            int bufferSize, const char* fn);
    // The request's endpoint's bindings as the command's writes leave them
    // (XdmBindingLines.h); empty when they cannot be read or do not fit.
    std::string bindingsAfterWrite(XdmPlatform& platform);

    std::string m_sipProcessAlias;
    int32_t m_auditExpirationTime = 0;
    bool m_doNotReply = false;
    XdmEndpoint_t m_viaEndpoint;
    int32_t m_dataSyncRequest = 0;
    int32_t m_requestorEpId = 0;
    char m_userName[68] = {};
    char m_realm[132] = {};
    unsigned char m_a1[16] = {};
    std::vector<unsigned char> m_pidfLo;
    int32_t m_pidfLoLength = 0;
    bool m_newContact[2] = {false, false};
    XdmContactRequestList m_addList;
    XdmContactRequestList m_modifyList;
    XdmContactRequestList m_removeRequestList;
    XdmContactRequestList m_removeList;
    XdmEndpointRecordList m_endpointList;
    std::vector<sXdmEndpointComplete> m_endpointCompleteList;
    bool m_endpointModified = false;
    bool m_updateConnectionPath = true;
    bool m_updateUuid = false;
    bool m_endOfRecord = false;
    bool m_replicateToQueue = false;
    XdmHandlerBase* m_handlerReg = nullptr;
    XdmEndpointAuditRequest_t m_auditRequest;
    XdmAccessToken_t m_accessToken;
    int32_t m_hashedCallId = 0;
    int32_t m_requestEndpointId = 0;  // the endpoint the REGISTER is of
    std::string m_bindings;           // the reply's bindings after the commit
    // The request's endpoint's bindings its list read found before this
    // command changed any (-1: not read), and the binding lines of that
    // endpoint the command's translate wrote, with their count: a first
    // binding's reply lists the line it wrote instead of reading it back.
    int32_t m_requestListed = -1;
    std::string m_createdLines;
    int32_t m_createdBindings = 0;
    XdmTranslationServer* m_translation = nullptr;
    XdmDatabaseServer* m_database = nullptr;
    std::vector<int32_t> m_skippedEndpoints;
    // The endpoints the last translate registered in the translation data:
    // their registered state there is known, so their state after the
    // change is read from their contacts alone.
    std::vector<int32_t> m_registeredEndpoints;
};
} // namespace XDM
