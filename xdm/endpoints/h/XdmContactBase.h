// XDM::XdmContactBase: the base of every model of endpoint contacts (the
// static-contact model and the registration models). A contact lives in two
// stores, and this class is the one place that knows both: a row of
// EPT_CONTACT_DEVICE_T in the provisioning database and a contact row of the
// translation data (XLA::TblContact). It holds the contact limits of the
// configuration, converts contacts between the record and the translation
// row, finds, lists and counts contacts in either store, checks the
// per-subscriber and per-device limits, stores and deletes contact rows and
// reads the occupancy of a platform queue.
//
// Every value a caller gives reaches the database as a bound parameter: a
// selection (XdmContactSelection) carries its text with "?" markers and its
// values; its readable form is for traces only.
//
// Translation look-ups never raise errors to the caller: a failed call, a
// status other than 0 or an empty list gives false, 0 or nothing appended.
// Database look-ups give 378 when the contact was not found (or the read
// failed), 194 / 195 for an endpoint missing from ENDPOINT_T / the
// translation data; writes give the database server's codes.
//
// A translation contact row keeps the priority (a q-value, 0.0 to 1.0) in
// thousandths.
#pragma once

#include "AucString.h"
#include "AucTypes.h"
#include "WibDatabase.h"
#include "XdmEndpointContact.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaContactList.h"
#include "XlaZoneTbl.h"

#include <cstdint>
#include <memory>
#include <string>

class XdmEndpoint_t;
struct VytComQueueInfo_t;

namespace XDM
{
class XdmSubscriberInfo;

// A selection of contact (or endpoint) rows: the condition with "?" markers,
// its bound values in order and a readable form for traces.
struct XdmContactSelection
{
    std::string m_where;
    DBBindList m_binds;
    std::string m_readable;

    void clear()
    {
        m_where.clear();
        m_binds.clear();
        m_readable.clear();
    }
    // Appends "column op ?" (joined by " and ") with the value.
    void add(const char* column, const char* op, const DBBindValue& value);
    bool empty() const { return m_where.empty(); }
};

using XdmContactList = XdmOwnedList<XdmEndpointContact_t>;

// The registration notice to the emergency-location data manager (message
// 0x1001A5F to "e911dmalias"), 240 bytes: 0 the subscriber DN (64
// characters), 65 the device host (128), 196 port, 200 transport, 204
// Call-ID checksum, 208 instance uuid (8), 220 time to live (0 for a
// contact that goes), 224 MAC address (12); texts terminated, padding zero.
struct XdmE911RegistrationNotice_t
{
    char m_dn[65];
    char m_host[129];
    uint8_t m_pad194[2];
    int32_t m_port;
    int16_t m_transport;
    uint8_t m_pad202[2];
    int32_t m_callId;
    char m_uuid[9];
    uint8_t m_pad217[3];
    int32_t m_timeToLive;
    char m_macAddress[13];
    uint8_t m_pad237[3];
};
static_assert(sizeof(XdmE911RegistrationNotice_t) == 240, "registration notice is 240 bytes");

class XdmContactBase : public XdmModel
{
public:
    // Contact kinds (keyset use) of a contact record.
    static constexpr int16_t TYPE_UNASSIGNED = -1;
    static constexpr int16_t TYPE_NON_KEYSET = 0;
    static constexpr int16_t TYPE_KEYSET_PRIMARY = 1;
    static constexpr int16_t TYPE_KEYSET_PHANTOM = 2;
    static constexpr int16_t TYPE_KEYSET_SECONDARY = 3;
    // The device limit is never above this, whatever the configuration says.
    static constexpr int32_t DEVICE_LIMIT_CAP = 300;

    XdmContactBase();
    ~XdmContactBase() override;

    void clear(bool derived = false) override;
    // The five limits and options from the configuration, then the base's.
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;

    // ---- identification and tracing ----
    // "%d[EP %d(%s)][HOST (%s:%d)][ALIAS (%s)]" (a null text prints empty).
    static XdmCatalogEnum identify(AucString& text, int contactId, int endpointId, const char* endpointName,
                                   const char* host, int port, const char* alias);
    static XdmCatalogEnum identify(AucString& text, const XdmEndpointContact_t& contact);
    using XdmModel::identify;
    // Three lines at level 4 (only when level 4 is on).
    static void traceThis(const char* function, int line, const XdmEndpointContact_t& contact);
    // The text of a media word's bits 3-5 (NONE ... ALL).
    static const char* mediaText(int16_t media);

    // A text field (NUL or not within inSize) into out: at most outSize - 1
    // characters, zeros after them.
    static void copyField(char* out, std::size_t outSize, const char* in, std::size_t inSize);

    // ---- single values ----
    static bool validatePriority(float priority);
    static bool validateTransportType(int16_t transport);
    static bool validateType(int16_t type);
    static bool validateMediaType(int16_t media);
    // ENDPOINT_BASED (2) or PREAUTH_NO_SERVICES (3).
    static bool isEndpointProfile(const XdmEndpoint_t& endpoint);

    // ---- record <-> translation row ----
    static int32_t getXlaAttributes(int16_t transport, int16_t media, int32_t uaType, int32_t attributes);
    static void setXlaContactData(XLA::TblContact& row, const XdmEndpointContact_t& contact);
    static void setContactData(XdmEndpointContact_t& contact, const XLA::TblContact& row);

    // ---- look-ups in the translation data ----
    // likelyNone: the endpoint is expected to have no binding (an
    // unregistered one): its list is read after a cheaper probe of whether
    // it has any (XLA::xlaGetContactListIfAny); the answer is the same.
    bool retrieve(XdmPlatform& platform, XdmEndpointContact_t& contact, int endpointId, const char* host, int port,
                  const char* alias, int associatedEndpointId, int16_t type, bool likelyNone = false);
    // The same look-up in the endpoint's contact list already read (by
    // askContactList with flag false).
    bool retrieveIn(const XLA::XlaContactListReplyMsg& list, XdmEndpointContact_t& contact, int endpointId,
                    const char* host, int port, const char* alias, int associatedEndpointId, int16_t type);
    bool retrieveWithUuid(XdmPlatform& platform, XdmEndpointContact_t& contact, int endpointId, const char* host,
                          int port, const char* uuid, bool& foundUuid, const char* alias, int associatedEndpointId,
                          int16_t type);
    bool retrieveContact(XdmPlatform& platform, XdmEndpointContact_t& contact, int endpointId, const char* uuid);
    bool retrieveContacts(XdmPlatform& platform, XdmEndpointContact_t& contact, XdmContactList& list);
    int retrieveList(XdmPlatform& platform, XdmTranslationServer& translation, int associatedEndpointId,
                     int excludedContactId, uint32_t attributesFilter, XdmContactList& list);
    int countEndpointContact(XdmPlatform& platform, int endpointId, bool flag);
    int countDeviceContact(XdmPlatform& platform, const char* host, int port);
    bool checkTypeByEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, int endpointId,
                             const XdmEndpoint_t& endpoint);

    // ---- look-ups in the database ----
    // One row by a condition with one bound integer ("?" once): 0 when
    // exactly one row came back, else 378.
    XdmCatalogEnum retrieve(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpointContact_t& contact,
                            int value, const AucString& condition, const AucString& order);
    // The first row of a ready selection: 0 when one came back, else 378.
    XdmCatalogEnum retrieve(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpointContact_t& contact,
                            const XdmContactSelection& selection, const char* order);
    XdmCatalogEnum retrieve(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpointContact_t& contact,
                            int endpointId, const char* host, int port, const char* alias);
    XdmCatalogEnum retrieveByUuid(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpointContact_t& contact,
                                  int endpointId, const char* uuid, const char* alias);
    XdmCatalogEnum getCondition(XdmPlatform& platform, XdmDatabaseServer& database, int contactId, int endpointId,
                                const char* endpointName, const char* host, int port, const char* alias,
                                XdmContactSelection& selection);
    // getCondition, then the selection's first row.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int& contactId, int& endpointId,
                            char* endpointName, char* host, int& port, char* alias, XdmEndpointContact_t& contact,
                            XdmContactSelection& selection);
    using XdmModel::populate;
    // The rows of the selection appended to the list (maximumRows 0: as many
    // as there are); the number of rows read.
    int retrieveList(XdmPlatform& platform, XdmDatabaseServer& database, const XdmContactSelection& selection,
                     XdmContactList& list, int maximumRows, const char* order, bool retry);
    // An endpoint by id and/or name from ENDPOINT_T, completed from the
    // translation data: 0, 194 or 195.
    XdmCatalogEnum retrieveEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpoint_t& endpoint,
                                    bool retry);
    bool checkType(XdmPlatform& platform, XdmDatabaseServer& database, const char* host, int port, int16_t keyset,
                   int count);

    // ---- database writes ----
    XdmCatalogEnum databaseAdd(XdmPlatform& platform, XdmDatabaseServer& database, XdmEndpointContact_t& contact);
    XdmCatalogEnum databaseUpdate(XdmPlatform& platform, XdmDatabaseServer& database,
                                  XdmEndpointContact_t& contact);
    // The rows of a condition with one bound integer: 0, or 1051 when the
    // delete failed or removed nothing.
    XdmCatalogEnum databaseDelete(XdmPlatform& platform, XdmDatabaseServer& database, int value,
                                  const AucString& condition);
    XdmCatalogEnum databaseDelete(XdmPlatform& platform, XdmDatabaseServer& database, int endpointId,
                                  const char* host, int port, const char* alias);

    // ---- limits and queues ----
    XdmCatalogEnum checkLimits(const XdmEndpoint_t& endpoint, int contactCount, int deviceCount);
    bool getQueueUsage(int& usage, const char* alias, VytComQueueInfo_t& info);

    // ---- emergency-location notices ----
    // The contact's registration (time to live 0 when unregister) to
    // "e911dmalias": whether it was sent.
    bool notifyRegistrationToE911DM(XdmPlatform& platform, const XdmEndpointContact_t& contact, bool unregister);
    // The contact's location document (cut to 2048 characters) as a
    // find-service request for the LoST server of the subscriber's business
    // group, to "e911dmlocal": false only when it could not be sent (no
    // document, group or server: nothing sent, true).
    bool dispatchPidfLoToE911DM(XdmPlatform& platform, const XdmEndpointContact_t& contact, const char* pidfLo,
                                int pidfLoLength);

    int32_t getMaxDeviceContacts() const { return m_maxDeviceContacts; }
    int32_t getMaxKeysetContacts() const { return m_maxKeysetContacts; }
    int32_t getMaxNonKeysetContacts() const { return m_maxNonKeysetContacts; }
    void setMaxDeviceContacts(int32_t n) { m_maxDeviceContacts = n; }
    void setMaxKeysetContacts(int32_t n) { m_maxKeysetContacts = n; }
    void setMaxNonKeysetContacts(int32_t n) { m_maxNonKeysetContacts = n; }
    bool getMatchAndRemoveBasedOnCallId() const { return m_matchAndRemoveBasedOnCallId; }
    bool getRemoveOldestContact() const { return m_removeOldestContact; }
    int32_t getAckValue() const { return m_ackValue; }
    void setAckValue(int32_t v) { m_ackValue = v; }
    XdmSubscriberInfo* getSubscriberInfo() { return m_subscriberInfo.get(); }
    void setSubscriberInfo(std::unique_ptr<XdmSubscriberInfo> info);

protected:
    // The contact list (or device contacts) of the translation data into the
    // calling thread's reply buffer: whether the call ran (1).
    bool askContactList(XdmPlatform& platform, int endpointId, bool flag, XLA::XlaContactListReplyMsg& reply,
                        bool likelyNone = false);
    bool askDeviceContacts(const char* host, int port, XLA::XlaContactListReplyMsg& reply);
    // The first contact of the type registered from host:port (endpoint 0's
    // look-up): a failed look-up traced at failureLevel, an exception of the
    // translation library caught and traced at level 1.
    bool retrieveFromDevice(XdmEndpointContact_t& contact, const char* host, int port, int16_t type,
                            AucDebugLevelEnum failureLevel, const char* fn);
    // The record's fields from a translation row, without the trace.
    static void fillContactData(XdmEndpointContact_t& contact, const XLA::TblContact& row);
    // The bound select of the contact rows of a selection.
    std::unique_ptr<char[]> readRows(XdmPlatform& platform, XdmDatabaseServer& database,
                                     const XdmContactSelection& selection, const char* order, int maximumRows,
                                     int32_t& rows, int32_t& code);
    // A bound delete of the contact rows of a selection: 0 or 1051.
    XdmCatalogEnum deleteRows(XdmPlatform& platform, XdmDatabaseServer& database,
                              const XdmContactSelection& selection);

    int32_t m_maxDeviceContacts = 30;
    int32_t m_maxKeysetContacts = 40;
    int32_t m_maxNonKeysetContacts = 5;
    bool m_matchAndRemoveBasedOnCallId = true;
    bool m_removeOldestContact = false;
    int32_t m_ackValue = 0;
    std::unique_ptr<XdmSubscriberInfo> m_subscriberInfo;
};
} // namespace XDM
