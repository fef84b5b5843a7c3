// XDM::XdmEndpoint: the model of endpoints (subscribers, gateways, trunks) (category 0).
// Its address and port are XdmNode's.
//
// An endpoint exists in three forms: the provisioning record XdmEndpoint_t
// (commands, answers, notices), this model's members while it carries out
// one command, and the translation row XLA::Endpoint that call processing
// reads. The conversions between them, the attribute composites, the name
// of the SIP process serving a registration, the static contact an address
// yields, the date stamp and the defaults of unassigned media settings are
// declared here; the translation row of a partner node's change is applied
// by propagate. The conversions never fail: a missing text leaves the target
// empty and every text is cut to its target.
//
// Commands: create (endpoint row, alias rows, translation row, partner
// nodes, the "OMM" notice), query and count parsing, the partner node's
// propagate (taken only from the same provisioning process of the partner
// node). Every value a command gives reaches the database as a bound
// parameter. Commands the model does not override yet answer with
// XdmModel's defaults.
#pragma once

#include "AucString.h"
#include "XdmDigitPair.h"
#include "XdmEndpoint.h"
#include "XdmEndpointAliasId.h"
#include "XdmEndpointContactModel.h"
#include "XdmEndpointLocationModel.h"
#include "XdmEndpointProviderModel.h"
#include "XdmKeywords.h"
#include "XdmNode.h"
#include "XdmOwnedList.h"
#include "WibDatabase.h"
#include "XlaEpInfo.h"
#include "XlaZoneTbl.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class XdmEndpointContact_t;

namespace XDM
{
// Administrative and operational states of the registration word.
enum XdmEndpointStateEnum : int16_t
{
    XDM_EP_STATE_UNASSIGNED = 0,
    XDM_EP_STATE_ACTIVE = 1,
    XDM_EP_STATE_BLOCKED_NEW = 2,
    XDM_EP_STATE_BLOCKED_ALL = 3,
};
// Registration (rrq) states of the registration word.
enum XdmRrqStateEnum : int16_t
{
    XDM_RRQ_STATE_UNASSIGNED = 0,
    XDM_RRQ_STATE_UNREGISTERED = 1,
    XDM_RRQ_STATE_REGISTERED = 2,
};
// Registration (rrq) types of the registration word.
enum XdmRrqTypeEnum : int16_t
{
    XDM_RRQ_TYPE_UNASSIGNED = 0,
    XDM_RRQ_TYPE_STATIC = 1,
    XDM_RRQ_TYPE_DYNAMIC_PORT = 2,
    XDM_RRQ_TYPE_DYNAMIC = 3,
};
enum XdmEndpointVipEnum : int16_t
{
    XDM_EP_VIP_UNASSIGNED = -1,
    XDM_EP_VIP_NO = 0,
    XDM_EP_VIP_YES = 1,
};

class XdmEndpoint : public XdmNode
{
public:
    // Endpoint types and account authorisations (translation values).
    static constexpr int32_t TYPE_H323_TERMINAL = 0;
    static constexpr int32_t TYPE_H323_MCU = 2;
    static constexpr int32_t TYPE_SIP = 3;
    static constexpr int32_t AUTH_SUBSCRIBER_BASED = 1;
    // Bits of the attribute words read or set by the conversions.
    static constexpr int32_t ATTR_SERVER_FAILOVER = 0x20;
    static constexpr int32_t ATTR_KEYSET = 0x40;
    static constexpr int32_t ATTR_SIPQ = 0x200;
    static constexpr int32_t ATTR2_REGISTERED = 0x2000;
    static constexpr int32_t ATTR3_VIP = 0x8000;
    static constexpr int32_t ATTR3_MTLS = 0x2000000;
    static constexpr int32_t ATTR4_CONTACT_FLAG = 0x2;

    // Message type of the endpoint propagation record (the partner nodes).
    static constexpr int32_t MSG_PROPAGATE = 0x100057E;
    // The aliases one translation row holds.
    static constexpr int32_t XLA_ALIASES = 6;
    // Attribute bits the rules read (bit n is 1 << n).
    static constexpr int32_t ATTR2_PROXY = 0x800;
    static constexpr int32_t ATTR2_SERVER_ENDPOINT = 0x20000;
    static constexpr int32_t ATTR2_DOMAIN = 0x800000;
    static constexpr int32_t ATTR2_ASSOCIATED_SERVER = 0x2000000;

    XdmEndpoint();
    ~XdmEndpoint() override = default;

    // ---- command steps ----
    // Session ranges, the office country code rule, the contact limits and
    // the chain limit of associated endpoints from the configuration.
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;
    // "%s(%d)" of name and id, or either alone, or "NoObject".
    XdmCatalogEnum identify() override;
    // Exact record sizes, else 4 before anything else happens.
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // The create rules in their order; the first failure ends it with its
    // reply text. A modify's merge runs it with the allowing switch.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // A propagate record is taken only from the same provisioning process
    // of a partner node (the platform's checked sender): 4 otherwise.
    XdmCatalogEnum validatePropagate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // Endpoint row, alias rows, static contacts, translation row, partner
    // broadcast, "OMM" notice, contact translation, statistics, reply text.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation) override;
    // The translation step of create, modify and remove (record: data
    // download, no broadcast); the "OMM" notice for an endpoint whose
    // services are not the subscriber's, whatever the result.
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* translation, XdmBase_t* record) override;
    // The model's download; inside the caller's command the translation
    // data's change log takes one change for the whole download instead of
    // one per row (XLA::cXlaEndpointDownload).
    XdmCatalogEnum translateAll(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation,
                                AucString& order, const char* condition) override;
    bool setReturnMessage(XdmPlatform& platform, XdmDatabaseServer& database, XdmAck_t* ack, int32_t length,
                          XdmCatalogEnum result) override;
    // The stored endpoint of the model's id (else name) into the members and
    // m_endpoint; 194 with catalogue 1027 when there is none.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    // Id above 0: that endpoint; id 0: the endpoints of the node list, all
    // or none (the first failure ends the list before any translation).
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation) override;
    // The whole record, unassigned fields marked ("_", -1, 0 states, 0 flag
    // words): merged with the stored endpoint, checked, changed columns
    // written, translation row replaced.
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation) override;
    // After a modify: a changed registration type rebuilds the contacts;
    // what a static endpoint's contacts carry of it (location domain, ICE,
    // DTLS, forking, SRTP mode, associated endpoint, contact flag) is written
    // into each; a dynamic endpoint's contacts follow its association; a
    // subscriber's contact moves with its address; for another endpoint a
    // changed address, port, second address, transport, registration state,
    // contact URI or media setting rebuilds the static contacts.
    XdmCatalogEnum databaseModifyContacts(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation, XdmEndpoint_t& endpoint);
    // The contact steps of a modify: one contact written or removed through
    // the contact model (378, no such contact, counts as done).
    XdmCatalogEnum databaseModifyContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                         XdmEndpointContact_t& contact);
    XdmCatalogEnum databaseRemoveContact(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpoint_t& endpoint,
                                         XdmEndpointContact_t& contact);
    // The expiration time of a registered contact from the translation data;
    // false when the translation data does not hold the contact.
    bool getContactDynamicData(XdmPlatform& platform, XdmEndpointContact_t& contact);
    // Every contact of the endpoint withdrawn from the emergency-location
    // service.
    void unpublishRegistrationFromE911DM(XdmPlatform& platform);
    int32_t getChangeFlags() const { return m_changeFlags; }
    int32_t getChangedAttributes() const { return m_changedAttributes; }
    XdmCatalogEnum removeSingleton(XdmPlatform& platform, XdmDatabaseServer& database,
                                   XdmTranslationServer* translation, bool defer);
    XdmCatalogEnum removeList(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation);
    // Drops the endpoint's registration (row, dynamically registered aliases).
    XdmCatalogEnum unregister(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation);
    XdmCatalogEnum propagateUnregister(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* translation);
    XdmCatalogEnum databaseRemoveContacts(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpoint_t& endpoint);
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // Everything that refers to the endpoint (outside a query: whether).
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmEndpointRef_t* reference);
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* object,
                                   XdmBaseRef_t* reference) override;
    // The sum of the references, with the reply text naming their kinds.
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    // The kinds a reference record names (", " between them, in reply
    // order) and the sum of their counts; contacts are not references.
    static int32_t referringKinds(const XdmEndpointRef_t& reference, std::string& kinds);
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    // By the query kind: plain (list, one, next), associated endpoints,
    // candidates of a business group; 267 for another kind.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum queryList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    XdmCatalogEnum querySingleton(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    XdmCatalogEnum queryAssociatedEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    XdmCatalogEnum queryCandidateEndpoints(XdmPlatform& platform, XdmDatabaseServer& database,
                                           int32_t businessGroupId, int32_t& count);
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& count) override;
    // Condition fragments: the operational-state filter, a timer column
    // (-1 not 0, 0 and above equal, below -1 nothing).
    static std::string operationalStateCondition(int32_t state);
    static std::string timerCondition(int32_t value, const char* column, DBBindList& binds);
    // The endpoints of a bound condition (empty: all) appended to the list
    // in row order; the number of rows, 0 when the query fails.
    static int32_t query(XdmPlatform& platform, XdmDatabaseServer& database, const char* condition,
                         const DBBindList& binds, XdmOwnedList<XdmEndpoint_t>& list);
    // The walk of endpoint types of a count: the first (a negative type
    // gives 0) and the next one (0, 1, 2 give the following type, 3 ends
    // the walk with -1, anything else gives 0).
    static int32_t getFirst(int32_t type);
    static int32_t getNext(int32_t type);
    // The number of H.323 endpoints (types 0-2); 0 when the count fails.
    static int32_t countH323Endpoints(XdmPlatform& platform, XdmDatabaseServer& database);
    // An endpoint from the translation data: the record cleared and filled
    // from the reply (the fields the reply carries); 194, traced with the
    // description, when the look-up fails or finds no endpoint.
    static XdmCatalogEnum retrieveThis(XdmPlatform& platform, XLA::XlaEpInfoRequestMsg& request,
                                       XLA::XlaEpInfoReplyMsg& reply, XdmEndpoint_t& record,
                                       const char* description);
    static XdmCatalogEnum retrieveEndpointById(XdmPlatform& platform, int32_t id, XdmEndpoint_t& record);
    // By the alias, or with a second alias by the list of both (in that
    // order); every alias cut to 127 characters.
    static XdmCatalogEnum retrieveEndpointByAlias(XdmPlatform& platform, const char* alias, const char* second,
                                                  XdmEndpoint_t& record);
    // The five trace lines of the model or of a record (level 4 or inspect).
    void traceThis(const char* function, short line) const;
    static void traceThis(const char* function, short line, const XdmEndpoint_t& record);
    int32_t sizeQuery() override { return m_queryList.size(); }
    XdmBase_t* firstQuery() override { return m_queryList.first(); }
    XdmBase_t* nextQuery() override { return m_queryList.next(); }
    void clearQuery() override { m_queryList.clear(); }

    // ---- steps of create and of the other commands ----
    // The alias rows of m_aliasIds (customer of the first alias for all);
    // stops at the first failure with its reply text.
    XdmCatalogEnum databaseCreateAliases(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& created);
    // The static contacts of a new STATIC (or registered) SIP endpoint.
    XdmCatalogEnum databaseCreateContacts(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation, XdmEndpoint_t& endpoint,
                                          int32_t& count);
    // The second contact when set, then the first.
    XdmCatalogEnum databaseCreateContacts(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpoint_t& endpoint,
                                          XdmEndpointContact_t& first, XdmEndpointContact_t& second);
    // One static contact through the contact model (its reply on failure).
    XdmCatalogEnum databaseCreateContact(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpoint_t& endpoint,
                                         XdmEndpointContact_t& contact);
    // The contacts into the translation data, then the registration state.
    XdmCatalogEnum translateContacts(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* translation);
    // The endpoint row (when asked) and the alias list from ALIAS_T.
    XdmCatalogEnum retrieveThis(XdmPlatform& platform, XdmDatabaseServer& database, bool readEndpoint);
    // One alias id per ALIAS_T row of a result buffer.
    XdmCatalogEnum addAlias(const char* rows, int32_t bytes, int32_t rowCount, XdmDatabaseServer& database);
    // The endpoint row of the bound condition into the members; 194 when
    // there is none.
    XdmCatalogEnum populateThis(XdmPlatform& platform, XdmDatabaseServer& database, const char* condition,
                                const DBBindList& binds);
    // The one ENDPOINT_T row of the bound condition into a record, with the
    // names of its location and provider; 194 when there is none.
    static XdmCatalogEnum readRecord(XdmPlatform& platform, XdmDatabaseServer& database, const char* condition,
                                     const DBBindList& binds, XdmEndpoint_t& record);
    // The names (and code) of the location and provider a record's ids
    // refer to; one that cannot be read keeps the record's. The look-up of
    // one stored endpoint (lookUp) reads them for every id but 0 and traces
    // a failed read (1245, 1254); a query row only for positive ids, quietly.
    static void completeLocationAndProvider(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmEndpoint_t& record, bool lookUp);
    // An ENDPOINT_T row image (the database's column layout) into a record.
    static bool decodeRow(XdmDatabaseServer& database, const char* row, int32_t bytes, XdmEndpoint_t& record);
    // The subscriber profile of id or name for the account authorisation
    // (which an unassigned value takes from the profile's type).
    XdmCatalogEnum populateProfile(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& profileId,
                                   AucString& profileName, int32_t& accountAuth);
    // The associated endpoint named by id or name; 202, 257 or 285.
    XdmCatalogEnum validateAssociatedEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                              AucString& name);
    XdmCatalogEnum validateMaxBranchUsers(XdmPlatform& platform, XdmDatabaseServer& database,
                                          const XdmEndpoint_t& endpoint);
    // The translation data's registered state of the endpoint and, when
    // registered, whether one of its contacts is (states 1 and 3), the
    // contacts' media bits or-ed in; false when the endpoint is unreadable.
    static bool getAggregateStateAndMediaTypes(XdmPlatform& platform, int32_t endpointId, bool& registered,
                                               uint32_t& media);
    // The same for an endpoint whose registered state in the translation
    // data is known to be set (the caller has just registered it there): its
    // contacts alone decide; false when they cannot be read.
    static bool getContactsStateAndMediaTypes(int32_t endpointId, bool& registered, uint32_t& media);
    // The record refilled from the translation data (by its id) with its
    // aggregate state: 1 when the endpoint is registered there and one of
    // its contacts is (states 1 and 3), else 2. False when the endpoint or
    // its contact list cannot be read (state 2). The modify merge computes
    // the state alone: it keeps the stored row it compares against.
    static bool setAggregatedEndpointState(XdmPlatform& platform, XdmEndpoint_t* record);
    // 0 when at least one endpoint is associated with the endpoint, else 194.
    static XdmCatalogEnum validateAssociatedEndpointNum(XdmPlatform& platform, XdmDatabaseServer& database,
                                                        const XdmEndpoint_t& endpoint);
    // The endpoint of the id (above 0) is a proxy in the translation data.
    static bool isAssocEpProxy(XdmPlatform& platform, int32_t id);
    // A stored contact after the endpoint's associated endpoint changed
    // (m_assocEpProxyId to m_associatedEndpointId): its proxy mark and its
    // own associated endpoint.
    void updateAssocEpRelatedData(XdmPlatform& platform, XdmEndpointContact_t& contact);
    // The record's DNS SRV raised to 1 when its stored contact carries the
    // DNS SRV attribute; 1026 (nothing found) when no contact row can be read.
    static XdmCatalogEnum getContactDnsSrv(XdmPlatform& platform, XdmDatabaseServer& database,
                                           XdmEndpoint_t& endpoint);
    // An audit result record (0x1000836, 432 bytes) to the registrar group;
    // false when it could not be sent.
    static bool sendAuditResultMessage(XdmPlatform& platform, int32_t number, const AucString& first,
                                       const AucString& second, int32_t a, int32_t b);
    // A changed aggregate state reaches the profile's registration state.
    XdmCatalogEnum updateRegistrationState(XdmPlatform& platform, XdmTranslationServer* translation);
    // A modify of an inaccessible endpoint that changes its registrations'
    // keys (name, address, port, transport, audit flag) is sent to the
    // registrar group as 0x1000663; 1 when nothing of that changed.
    XdmCatalogEnum processInaccessibleState(XdmPlatform& platform);
    bool isProfileGNP(XdmPlatform& platform, XdmDatabaseServer& database, int32_t profileId,
                      const AucString& profileName);
    XdmCatalogEnum retrieveRedSkyCount(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    bool isAlreadyRedSky(XdmPlatform& platform, XdmDatabaseServer& database);

    // ---- field value rules (translation values; switch 1 allows unassigned) ----
    static bool validateType(int32_t type, int strictness);
    static bool h323Endpoint(int32_t type) { return type >= 0 && type <= 2; }
    static bool validateOperState(uint16_t state, int strictness);
    static bool validateAdminState(uint16_t state, int strictness);
    static bool validateAuthGranted(uint16_t state, int strictness);
    static bool validateRrqState(uint16_t state, int strictness);
    static bool validateRrqState(uint16_t state, int32_t type, int strictness);
    static bool validateRrqType(uint16_t state, int strictness);
    static bool validateTimeToLive(int32_t timeToLive, int32_t type, int strictness);
    static bool validateSrtpType(int32_t value, int strictness);
    static bool validateSrtpWithSdes(int32_t value, int strictness) { return validateSrtpType(value, strictness); }
    static bool validateAnatType(int32_t value, int strictness) { return validateSrtpType(value, strictness); }
    static bool validateAccountProfile(int32_t accountAuth, int32_t profileId, const AucString& profileName,
                                       int strictness);
    static bool validateTransport(int32_t transport, int32_t type, int strictness);
    static bool validateAttributes(int32_t attributes, int32_t allowed, int32_t type, int strictness);
    static bool validateServerFailover(int32_t serverFailover, int32_t type, int32_t keysetUse);
    static bool validateKeysetType(int32_t type, int32_t keysetUse);
    static bool validateSipProxy(int32_t attributes2, int32_t accountAuth);
    bool validateAssociatedServer(int32_t attributes2, int32_t accountAuth) const;
    static bool validateVip(int32_t accountAuth, int32_t vip, int strictness);
    static bool validateEndpointNNIType(int32_t nniType, int32_t accountAuth);
    static XdmCatalogEnum validateDnsSrv(int32_t accountAuth, int32_t dnsSrv, const AucString& address,
                                         int strictness);
    XdmCatalogEnum validateAddresses(XdmPlatform& platform, int strictness);
    static bool validateMgmtIpAddress(const AucString& address);
    bool validateIceSupport(int32_t value);
    bool validateAeiSupport();
    bool validateDtlsSupport(int32_t value);
    XdmCatalogEnum validateSipUaForkingSupport(int32_t value);
    XdmCatalogEnum validateSrtpMode(int32_t value);

    // Every member back to its clear value; with derived the node and model
    // bases too.
    void clear(bool derived = false) override;

    // ---- record and model ----
    // Record to members. The admin state of a create left UNASSIGNED becomes
    // ACTIVE; the operational state is always inferred, never taken. The
    // record's registration state and date of last update are not taken.
    void setEndpointData(const XdmEndpoint_t& record);
    // Members to record; the second address and port, the RedSky mark, the
    // context and the aggregate state stay as the record had them.
    void getEndpointData(XdmEndpoint_t& record) const;

    // ---- translation row ----
    // Members to a translation row, aliases of the alias list included
    // (at most the row's six; the caller refuses more before).
    void setXlaEndpointData(XLA::Endpoint& row) const;
    // A record to a translation row, no aliases; the cluster node from the
    // record's register process.
    static void setXlaEndpointData(XLA::Endpoint& row, const XdmEndpoint_t& record);
    // The registration fields of a record from the endpoint data the
    // translation library answers: rrq state, serving SIP process of the
    // registration's cluster node, time to live, attribute words.
    static void setXdmEndpointData(const XLA::EndpointData& data, XdmEndpoint_t& record);
    // The same from a whole translation row (its cluster node and time to
    // live rather than the data block's).
    static void setXdmEndpointData(const XLA::Endpoint& row, XdmEndpoint_t& record);

    // ---- composites ----
    static int32_t getAttributesComposite(int32_t attributes, int16_t serverFailover);
    static int32_t getXlaAttributesComposite(int32_t transport, int32_t attributes, int32_t serverFailover,
                                             int32_t keysetUse);
    static int32_t getXlaAttributes2Composite(int32_t attributes2, int32_t registrationState);
    static int32_t getXlaAttributes3Composite(int32_t attributes3, XdmEndpointVipEnum vip);
    // Bit 13 of an attributes2 word: 0 or 1.
    static int32_t getRegistrationState(int32_t attributes2);

    // ---- serving SIP process: "uagate" and the cluster node, two digits at least ----
    static void getRegisterProcess(int32_t clusterNodeId, AucString& name);
    // At most 15 characters and a NUL into a 16-byte buffer; null: nothing.
    static void getRegisterProcess(int32_t clusterNodeId, char* name);
    // The two characters after the keyword (0 when the name is not one).
    static int32_t getClusterNodeId(const char* name);
    // The (at most two) characters after those.
    static int32_t getSignalingId(const char* name);

    // Bits 9-10 of the registration word from the admin and rrq states.
    void inferOperState(const XdmEndpointStateEnum& adminState, const XdmRrqStateEnum& rrqState);

    // A static contact record of one address of this endpoint; its id from
    // the translation server's contact counter.
    void setContactData(XdmTranslationServer& translation, XdmEndpointContact_t& contact, const char* address,
                        int32_t port, bool registered) const;

    // The node clock's local time "%Y-%m-%d %H:%M:%S" as the date of last update.
    void setDateLastUpdate();

    // The member when assigned (not -1), else the default for this endpoint.
    int32_t getDefaultIceSupport() const;
    int32_t getDefaultAeiSupport() const;
    int32_t getDefaultDtlsSupport() const;
    int32_t getDefaultSipUaForkingSupport() const;
    int32_t getDefaultSrtpMode() const;

    int32_t getSrtpType() const { return m_srtpType; }
    int32_t getDnsSrv() const { return m_dnsSrv; }
    int32_t getEndpointNNIType() const { return m_endpointNNIType; }

    // Management form of a query answer: addresses without brackets.
    void guiConvert(XdmBase_t* record) override;
    // A partner node's change: the propagation record of exactly its size
    // (else 4), the propagated operation as the sub-command, the row kept.
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // The partner node's translation change held in the translation row.
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* translation) override;

    // ---- access for the commands and tests ----
    uint16_t getState() const { return m_state; }
    void setState(uint16_t state) { m_state = state; }
    int16_t rrqType() const { return static_cast<int16_t>(m_state & 0x3); }
    int16_t rrqState() const { return static_cast<int16_t>((m_state >> 2) & 0x3); }
    int16_t adminState() const { return static_cast<int16_t>((m_state >> 7) & 0x3); }
    int16_t operState() const { return static_cast<int16_t>((m_state >> 9) & 0x3); }
    const char* getDateLastUpdate() const { return -m_dateLastUpdate; }
    XLA::Endpoint& xlaEndpoint() { return m_xlaEndpoint; }
    void setTranslateFlag(bool on) { m_translateFlag = on; }
    void addAliasId(int32_t id, const char* name, int16_t type)
    {
        m_aliasIds.add(std::make_unique<XdmEndpointAliasId>(id, name, type, 0, "", 0));
    }
    int32_t sizeAliasIds() const { return m_aliasIds.size(); }
    int32_t getType() const { return m_type; }
    int32_t getAccountAuth() const { return m_accountAuth; }
    int32_t getProfileId() const { return m_profileId; }
    int32_t getAttributes2() const { return m_attributes2; }
    int16_t getTransport() const { return m_transport; }
    int32_t getTimeToLive() const { return m_timeToLive; }
    const char* getAddress2() const { return -m_address2; }
    int32_t getPort2() const { return m_port2; }
    const XdmEndpointAliasId& aliasAt(int32_t index) const { return m_aliasIds.at(index); }

protected:
    AucString m_address2{261};
    int32_t m_port2 = 0;
    AucString m_branchType{261};
    int32_t m_branchMaxUsers = 0;
    int32_t m_type = -1;
    uint16_t m_state = 0;
    int32_t m_timeToLive = 0;
    int32_t m_rrqId = 0;
    int32_t m_changeFlags = 0;
    bool m_translateFlag = false;
    int32_t m_accountAuth = 1;
    int32_t m_profileId = 0;
    AucString m_profileName{69};
    int32_t m_sessions = 0;
    int32_t m_origSessions = 0;
    int32_t m_termSessions = 0;
    int16_t m_transport = 0;
    int32_t m_attributes = 0;
    AucString m_addressOfRecord{133};
    int16_t m_serverFailover = 0;
    int32_t m_connectionId = -1;
    int16_t m_keysetUse = 0;
    AucString m_countryCode{9};
    int32_t m_associatedEndpointId = 0;
    AucString m_associatedEndpointName{17};
    AucString m_ivtgNameDomain{129};
    int32_t m_attributes2 = 0;
    int32_t m_attributesFlags = 0;
    int32_t m_attributes2Flags = 0;
    int16_t m_registrationState = 0;
    AucString m_contactUri{261};
    int32_t m_srtpType = 0;
    int32_t m_vip = 0;
    int32_t m_dnsSrv = 0;
    int32_t m_endpointNNIType = -2;
    XdmEndpointLocation m_location;
    XdmEndpointProvider m_provider;
    AucString m_defaultHomeDn{33};
    AucString m_locationDomainName{66};
    AucString m_newName{17};
    XdmOwnedList<XdmEndpointAliasId> m_aliasIds;
    XLA::Endpoint m_xlaEndpoint;
    int32_t m_attributes3 = 0;
    int32_t m_attributes3Flags = 0;
    int32_t m_srtpSdes = 0;
    int32_t m_anatSupport = 0;
    AucString m_dateLastUpdate{24};
    AucString m_mgmtAddress{261};
    bool m_isRedSky = false;
    int32_t m_attributes4 = 0;
    int32_t m_attributes4Flags = 0;
    int32_t m_outCallTimer = 0;
    int32_t m_proxyBypassTimer = 0;
    int32_t m_iceSupport = 0;
    int32_t m_aeiSupport = 0;
    int32_t m_dtlsSupport = 0;
    int32_t m_sipUaForkingSupport = 0;
    int32_t m_srtpMode = 0;
    AucString m_associatedSubscriberDn{33};
    // Query filters.
    bool m_associatedServer = false;
    int16_t m_queryEpType = 0;
    int32_t m_businessGroupId = 0;
    int32_t m_opStateFilter = 0;
    int32_t m_countKind = 0;
    // Set by the modify merge; read by the rules.
    int32_t m_changedAttributes = 0;
    int32_t m_assocEpProxyId = 0;
    int32_t m_maxAssocEpInChain = 0;
    XdmEndpoint_t m_endpoint;
    XdmOwnedList<XdmEndpoint_t> m_queryList;
    XdmDigitPair m_sessionRange{0, 10000};
    XdmDigitPair m_origSessionRange{0, 5000};
    XdmDigitPair m_termSessionRange{0, 5000};
    XdmDigitPair m_countryCodeRange;
    // The contact limits of the static contacts, from the configuration.
    int32_t m_maxDeviceContacts = 30;
    int32_t m_maxKeysetContacts = 40;
    int32_t m_maxNonKeysetContacts = 5;
    // The contact model of the endpoint's static contacts.
    XdmEndpointContact m_contact;
    // The "OMM" notice of the command could not be sent.
    bool m_ommLost = false;
    // What the endpoint's calls translate in (numbering plan, class of
    // service, rate area), from its subscriber profile; per endpoint id in
    // a data download.
    struct sProfileClass
    {
        int32_t m_planId = 0;
        int32_t m_classOfService = 0;
        int32_t m_rateArea = 0;
    };
    sProfileClass m_profileClass;
    std::map<int32_t, sProfileClass> m_downloadClasses;
    // The aliases of each endpoint a data download read, by endpoint id.
    std::map<int32_t, std::vector<XLA::Alias>> m_downloadAliases;

private:
    // What a query makes of a row the answer list refuses: a list traces
    // catalogue 1065 with the keyword and keeps the read's result, the one
    // endpoint of a single or next query traces 208 with the endpoint id and
    // keeps it too; the associated and candidate reads trace 1065 and fail
    // with 3.
    enum eRefusedRow
    {
        REFUSED_ROW_LISTED,
        REFUSED_ROW_SINGLE,
        REFUSED_ROW_FAILS,
    };
    // The rows of the bound condition into the query list; paged: only the
    // command's page of them, the total count of all of them kept. rows is
    // the number of rows read, whether the list took them or not. A list
    // traces its condition itself; every other read traces condition and
    // order here (catalogues 70 and 69).
    XdmCatalogEnum readQuery(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& where,
                             const std::string& order, const DBBindList& binds, int32_t queryType, int32_t& rows,
                             bool paged, eRefusedRow refused);
    std::string associatedOrder() const;
    // The modify merge: unassigned fields take the stored values, assigned
    // ones set the change masks; 194, 245 or 257.
    XdmCatalogEnum mergeStored(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition);
    void traceStoredAggregateState(XdmPlatform& platform, const char* fn);
    // The rules that follow the address checks (split for readability).
    XdmCatalogEnum validateStates(XdmPlatform& platform, XdmDatabaseServer& database, int strictness);
    XdmCatalogEnum validateSessionsAndAttributes(XdmPlatform& platform, XdmDatabaseServer& database,
                                                 int strictness);
    XdmCatalogEnum validateServices(XdmPlatform& platform, XdmDatabaseServer& database, int strictness);
    XdmCatalogEnum validateMedia(XdmPlatform& platform, XdmDatabaseServer& database, int strictness);
    // The endpoint's stored contacts in id order.
    XdmCatalogEnum readContacts(XdmPlatform& platform, XdmDatabaseServer& database, XdmContactList& list);
    // The second address and port of the stored endpoint: those of its
    // first static contact (in id order) that is not at its node address
    // and port; empty and 0 without one, or when the endpoint has no
    // static contacts.
    void storedSecondAddress(XdmPlatform& platform, XdmDatabaseServer& database, const XdmEndpoint_t& stored,
                             std::string& address, int32_t& port);
    // The contacts of a modified subscriber-based endpoint.
    XdmCatalogEnum subscriberContacts(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* translation, XdmEndpoint_t& endpoint);
    // The ENDPOINT_T insert of create, every value bound; the new id.
    XdmCatalogEnum insertEndpointRow(XdmPlatform& platform, XdmDatabaseServer& database);
    // The "OMM" notice of a change (not for subscriber-based endpoints): the
    // record of a data download, else the endpoint the members hold.
    void notifyOmm(XdmPlatform& platform, const XdmEndpoint_t* record = nullptr);
    // The plan, class of service and rate area of a subscriber profile
    // (all 0 without one).
    static sProfileClass readProfileClass(XdmPlatform& platform, XdmDatabaseServer& database, int32_t profileId);
    // The class row of the translation endpoint row (its kind from the
    // row's account authorisation, the rest from the profile); 0 or the
    // translation failure of the command type.
    XdmCatalogEnum writeEndpointClass(int32_t commandType, const sProfileClass& profile) const;
    // A home-DN row whose SUBSCRIBER_DN is the text exists.
    bool homeDnExists(XdmPlatform& platform, XdmDatabaseServer& database, const char* dn);
};
} // namespace XDM
