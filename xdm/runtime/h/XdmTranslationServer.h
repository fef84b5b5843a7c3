// XDM::XdmTranslationServer: the one writer of the translation data in a
// provisioning process or in-process client, and the keeper of the shared
// provisioning tables there.
//
// It reaches the translation data (XLA: both files of the node, XlaStore.h),
// the routing memory (RTM, a PSTNRouting handle), the subscriber-profile data
// (RSS, through its profile server) and the shared table set (XDM,
// ShmCachedTbl). The owner sets the configuration, the cache action and the
// switches, calls initialize once and terminate at the end.
//
// Cache action: 1 attach; 0 and 2 create (the translation data's loaded
// tables emptied, the shared table set created unconditionally, the
// configuration passed to the translation library); anything else fails
// initialize. A failed initialize, or a successful terminate, switches the
// server off: every change operation then answers 0 and writes nothing.
//
// One transaction per command. A command's translation writes are one
// transaction of the calling thread's translation connection, begun at its
// first write (beginCommand marks the command) and ended by endCommand: kept
// when the command and its database commit succeeded, else undone. Look-ups
// of that thread see the command's own writes meanwhile. The command's
// changes of the associated-endpoint, encryption, contact and access-token
// tables follow it: a command not kept takes them back (XdmShmUndo.h); the
// other shared tables' changes are not part of it (each table call is
// atomic on its own).
//
// Results are catalogue codes (0 success): 75, 76, 77 the default failures
// of create, modify and remove; 187 and 193 what the translation library's
// answers 4 and 3 map to. No locks: one thread uses a server.
#pragma once

#include "AucServer.h"
#include "XdmCatalog.h"

#include "XdmKeywords.h"
#include "XdmShmUndo.h"
#include "XlaCodeTbl.h"
#include "XlaRoutingTbl.h"
#include "XlaServiceTbl.h"
#include "XlaZoneTbl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class PSTNRouting;
struct ShmAssocContacts;

namespace XDM
{
class XdmPlatform;
class XdmProfileServer;
class ShmDbUpdateRecordTransaction;

// What initialize does with the memories (the command-line option "cache").
enum XdmCacheActionEnum : int32_t
{
    XDM_CACHE_UNSET = -1,
    XDM_CACHE_CREATE = 0,
    XDM_CACHE_ATTACH = 1,
    XDM_CACHE_GO = 2,
};

// Answers of the translation library's table writers: 0 success, 1 to 4
// failures (3 an invalid key, 4 a duplicate or conflicting entry).
using XlaTblReturnCode = XLA::XlaTblReturnCode;

// The kind of user application whose registration state is written.
using XdmUserApplicationTypeEnum = int32_t;

constexpr XdmCatalogEnum XDM_CAT_TRANSLATION_CREATE_FAILED = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum XDM_CAT_TRANSLATION_MODIFY_FAILED = static_cast<XdmCatalogEnum>(76);
constexpr XdmCatalogEnum XDM_CAT_TRANSLATION_REMOVE_FAILED = static_cast<XdmCatalogEnum>(77);
constexpr XdmCatalogEnum XDM_CAT_TRANSLATION_CONFLICT = static_cast<XdmCatalogEnum>(187);
constexpr XdmCatalogEnum XDM_CAT_TRANSLATION_INVALID = static_cast<XdmCatalogEnum>(193);
constexpr XdmCatalogEnum XDM_CAT_NO_PROFILE_SERVER = static_cast<XdmCatalogEnum>(1151);
constexpr XdmCatalogEnum XDM_CAT_DEVICE_CONTACTS_FAILED = static_cast<XdmCatalogEnum>(1191);

class XdmTranslationServer : public AucServer
{
public:
    XdmTranslationServer();
    ~XdmTranslationServer() override;
    XdmTranslationServer(const XdmTranslationServer&) = delete;
    XdmTranslationServer& operator=(const XdmTranslationServer&) = delete;

    void clear() override { clear(true); }
    // Back to the initial switches and cache action; release deletes the
    // routing handle and the profile server (else they are only forgotten).
    void clear(bool release);
    bool initialize() override;
    bool terminate() override;
    // Prints the translation tables to standard output while both the
    // translation and the application-trace switches are on. Always true.
    bool print() override;

    // Passes a configuration change to the translation library: with a key,
    // only when it begins with one of the four keys the library reads
    // (own country code, ENUM translation on all calls, GNF prefix
    // replacement, international to GNF); null always. Always 0.
    int notify(const char* key);

    // Traces a library answer (0, 1, 2; others are not traced).
    void interpretResponse(XlaTblReturnCode code) const;
    // The code to report for a library answer: 193 for 3, 187 for 4, else
    // failure (after the one-argument trace).
    XdmCatalogEnum interpretResponse(const char* objectName, XdmCatalogEnum failure, XlaTblReturnCode code) const;

    // ---- endpoints and aliases ---------------------------------------------
    // Aliases in canonical form, in place: split as a SIP address, IPv6 hosts
    // bracketed, lower-cased, cut to 127 characters, leading field 1, type
    // kept; an alias that normalises to nothing becomes the empty text.
    void normalizeAliasList(XLA::AliasList& aliases) const;
    // The endpoint (aliases normalised) into the translation data; an
    // endpoint whose services are based on the endpoint (account
    // authorisation not 1) also gets its associated-endpoint and encryption
    // entries (75 when one fails: the command's transaction then drops the
    // endpoint too).
    XdmCatalogEnum create(XdmPlatform& platform, XLA::Endpoint& endpoint, const char* name);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::Endpoint& endpoint, bool unregisterAliases);
    // The shared-table steps never change the result.
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::Endpoint& endpoint, bool removeAliases);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::AliasList& aliases, int endpointId);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::AliasList& aliases, int endpointId);
    // keepAliases: the endpoint keeps the aliases the translation data has
    // for it (the row's own are not written).
    XdmCatalogEnum registerDynamic(XdmPlatform& platform, XLA::Endpoint& endpoint, bool keepAliases = false);
    XdmCatalogEnum unregisterDynamic(XdmPlatform& platform, XLA::Endpoint& endpoint);
    bool createAssociatedEndpoint(int endpointId) const;
    bool removeAssociatedEndpoint(int endpointId) const;

    // ---- contacts, registration state, the database-update queue ----------
    // A contact into the translation data; with a time to live above 0 also
    // into the contact table and its associated endpoint's list (their
    // failures are traced and reported, never change the result). A contact
    // id of 0 writes nothing.
    XdmCatalogEnum createEndpointContact(XdmPlatform& platform, int endpointId, XLA::TblContact& contact,
                                         const XLA::XlaDevice& device, short unused, int timeToLive);
    // Update flags 3 with the connection path, else 2; the contact table
    // follows the time to live (below 1: removed); the associated endpoint's
    // list moves only when the previous one is not 0.
    XdmCatalogEnum modifyEndpointContact(XdmPlatform& platform, int endpointId, XLA::TblContact& contact,
                                         bool connectionPath, int timeToLive, int previousAssociatedId);
    // The registrar's form: flags 2, plus 1 with the connection path, plus 4
    // with the uuid; the associated endpoint's list moves from the previous
    // to the current one in every case.
    XdmCatalogEnum modifyEndpointContact(XdmPlatform& platform, int endpointId, XLA::TblContact& contact,
                                         bool connectionPath, bool uuid, int timeToLive, int previousAssociatedId);
    // The translation data alone, with the given flags.
    XdmCatalogEnum modify(XdmPlatform& platform, int endpointId, XLA::TblContact& contact,
                          XLA::XlaEPContactUpdtFlag flags);
    // Removes the contact; an expiring contact also leaves the contact table
    // and its associated endpoint's list, unless the translation data
    // refused the removal for another reason than not knowing it (the entry
    // is kept, so that it still expires). 77 when refused.
    XdmCatalogEnum removeEndpointContact(XdmPlatform& platform, int endpointId, XLA::TblContact& contact,
                                         const XLA::XlaDevice& device, short unused);
    bool addEndpointContact(int associatedId, int endpointId, int contactId) const;
    bool removeEndpointContact(int associatedId, int endpointId, int contactId) const;
    bool getAssociatedContacts(int associatedId, std::vector<ShmAssocContacts>& contacts) const;
    // The number of contacts on a device (0 when none can be read); 1191
    // when the look-up raised.
    XdmCatalogEnum getDeviceContactCount(const char* address, int port, int& count) const;
    bool isDeviceRegistered(const char* address, int port) const;
    // Whether the first contact on the device is a keyset line; 1191 when
    // the device has no contacts.
    XdmCatalogEnum isDeviceContactKeyset(const char* address, int port, bool& keyset) const;
    XdmCatalogEnum updateRegistrationState(int subscriberIndex, XLA::XlaContactAttr attributes, bool registered,
                                           bool startUp, bool sync, int primaryEndpointIndex,
                                           bool contactRegistered, XdmUserApplicationTypeEnum application) const;
    // One queue record per change and an end record; false when empty.
    // Inside a command group the transaction is taken over (the argument
    // left empty) and held until the group ends: queued when the group's
    // data is committed, dropped when it is not (true while held).
    bool queueTransaction(ShmDbUpdateRecordTransaction& transaction, bool synchronised) const;
    // Whether the database-update queue can take records more records after
    // what the open group holds: asked before a change is committed, so that
    // nothing is kept whose records the queue would refuse. Inside a group
    // the room once found is taken as still there (the group queues nothing
    // before it ends, and the queue's reader only frees room):
    // the queue is asked again only for more, and then for twice what was
    // found, so that a growing group asks it a few times, not at every
    // command.
    bool queueHasRoom(int records) const;
    void setNextEndpointContactId(int id) const;
    int getNextEndpointContactId() const;
    int getTotalQueueRecords() const;

    // ---- destinations, routes and schedules --------------------------------
    // A destination with an empty list is added, then given the list with
    // every flag; one with routes is added with them.
    XdmCatalogEnum create(XdmPlatform& platform, uint32_t destId, XLA::XlaTblRouteList& list, const char* name);
    // The routes, and with flag 0x4 or 0x8 the destination too; a refused
    // route list ends it (76).
    XdmCatalogEnum modify(XdmPlatform& platform, uint32_t destId, XLA::XlaTblRouteList& list,
                          XLA::XlaTblRouteList::UpdtFlag flags);
    // Only an E164 destination (category 9) is removed; another category
    // answers 0 and touches nothing.
    XdmCatalogEnum remove(XdmPlatform& platform, uint32_t destId, XdmModelCategoryEnum category);
    XdmCatalogEnum create(XdmPlatform& platform, uint32_t destId, XLA::XlaTblRouteList& list, bool wholeList);
    XdmCatalogEnum modify(XdmPlatform& platform, uint32_t destId, XLA::XlaSigType signalling,
                          XLA::XlaBearerCap bearer, uint32_t number, XLA::XlaTblRoute& route,
                          XLA::XlaTblRoute::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, uint32_t destId, XLA::XlaTblRouteList& list, bool wholeList);
    XdmCatalogEnum create(XdmPlatform& platform, uint32_t timeDestId, const char* name);
    XdmCatalogEnum remove(XdmPlatform& platform, uint32_t timeDestId, bool unused);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblDaySchedule& schedule, const char* name);
    // Modify type 2 assigns the schedule to the day, 3 unassigns it, any
    // other reassigns it.
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTODDayInWeek day, XLA::XlaTblDaySchedule& schedule,
                          int32_t modifyType);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblDaySchedule& schedule);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblPeriodSchedule& schedule);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblPeriodSchedule& schedule);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblPeriodSchedule& schedule);
    XdmCatalogEnum createOriginDestination(XdmPlatform& platform, uint32_t origDestId);
    XdmCatalogEnum removeOriginDestination(XdmPlatform& platform, uint32_t origDestId);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblOrigDest& route);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblOrigDest& route, XLA::XlaTblOrigDest::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblOrigDest& route);

    // ---- number codes ------------------------------------------------------
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblE164Code& code);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblE164Code& code, XLA::XlaTblE164Code::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblE164Code& code);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblE164PrefixCode& code);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblE164PrefixCode& code,
                          XLA::XlaTblE164PrefixCode::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblE164PrefixCode& code);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblOfficeCode& code);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblOfficeCode& code, XLA::XlaTblOfficeCode::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblOfficeCode& code);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblHomeDn& range);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblHomeDn& range, XLA::XlaTblHomeDn::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblHomeDn& range);
    // A refused removal of a location code, location extension or calling
    // location answers 75.
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblPNPLocCode& code);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblPNPLocCode& code, XLA::XlaTblPNPLocCode::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblPNPLocCode& code);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblPNPCode& code);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblPNPCode& code, XLA::XlaTblPNPCode::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblPNPCode& code);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblCallingLocation& location);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblCallingLocation& location);

    // ---- service regions and translation auxiliaries -----------------------
    XdmCatalogEnum create(XdmPlatform& platform, uint32_t interceptId, XLA::XlaTblTrtList& list, const char* name);
    // The intercept's three numbers (update flags 7).
    XdmCatalogEnum modify(XdmPlatform& platform, uint32_t interceptId, uint32_t value1, uint32_t value2,
                          uint32_t value3);
    XdmCatalogEnum remove(XdmPlatform& platform, uint32_t interceptId);
    XdmCatalogEnum create(XdmPlatform& platform, uint32_t interceptId, XLA::XlaTblTrt& treatment);
    XdmCatalogEnum modify(XdmPlatform& platform, uint32_t interceptId, XLA::XlaTblTrt& treatment,
                          XLA::XlaTblTrt::UpdtFlag flags);
    XdmCatalogEnum prioritize(XdmPlatform& platform, uint32_t interceptId, uint32_t treatmentId, uint32_t priority);
    XdmCatalogEnum remove(XdmPlatform& platform, uint32_t interceptId, uint32_t treatmentId);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblCosCpcOliAni2& row);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblCosCpcOliAni2& row,
                          XLA::XlaTblCosCpcOliAni2::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblCosCpcOliAni2& row);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblOliCos& row);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblOliCos& row);
    // A record whose first field is 65535 is neither added, changed nor
    // removed (0).
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblDefaultCpcCos& row, const char* name, int number);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblDefaultCpcCos& row);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblDefaultCpcCos& row);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblRateArea& row);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblRateArea& row);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblRateArea& row);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblEnumData& row);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblEnumData& row, XLA::XlaTblEnumData::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblEnumData& row);
    XdmCatalogEnum create(XdmPlatform& platform, int32_t codeProcessId, XLA::XlaTblCodeProcessEntry& row);
    XdmCatalogEnum modify(XdmPlatform& platform, int32_t codeProcessId, XLA::XlaTblCodeProcessEntry& row);
    XdmCatalogEnum remove(XdmPlatform& platform, int32_t codeProcessId, XLA::XlaTblCodeProcessEntry& unused);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblLocalToll& row);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblLocalToll& row, XLA::XlaTblLocalToll::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblLocalToll& row);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblLocalTollExchange& row);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblLocalTollExchange& row,
                          XLA::XlaTblLocalTollExchange::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblLocalTollExchange& row);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblCaleaCode& row);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblCaleaCode& row);
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblDomainCode& row);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblDomainCode& row, XLA::XlaTblDomainCode::UpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblDomainCode& row);

    // ---- access tokens and the feature map ---------------------------------
    // The token row (digest) into the translation data and, when accepted,
    // the shared token table; 75 and nothing kept when the shared table
    // refuses it (the command's transaction undoes the translation write).
    XdmCatalogEnum create(XdmPlatform& platform, XLA::XlaTblAccessToken& token);
    XdmCatalogEnum modify(XdmPlatform& platform, XLA::XlaTblAccessToken& token, XLA::XlaAccessTokenUpdtFlag flags);
    XdmCatalogEnum remove(XdmPlatform& platform, XLA::XlaTblAccessToken& token, bool all);
    XdmCatalogEnum loadFeaturesMap(XdmPlatform& platform, const std::map<uint32_t, bool>& features);

    // The command transaction (see above). endCommand returns false when
    // kept writes could not be committed (they are undone).
    void beginCommand();
    bool endCommand(bool keep);
    // The command group (XlaStore.h): the commands between beginGroup and
    // endGroup commit together. endGroup(true) takes the queue's room for
    // the held transactions first, commits, then queues them in their order;
    // false, a queue without that room or a failed commit (both answer
    // false) rolls back and drops them.
    void beginGroup();
    bool endGroup(bool keep);
    bool groupOpen() const;
    int32_t getHeldTransactions() const { return static_cast<int32_t>(m_heldTransactions.size()); }

    void setCacheAction(XdmCacheActionEnum action) { m_cacheAction = action; }
    XdmCacheActionEnum getCacheAction() const { return m_cacheAction; }
    void setTranslationActive(bool on) { m_translationActive = on; }
    bool getTranslationActive() const { return m_translationActive; }
    void setApplicationTrace(bool on) { m_applicationTrace = on; }
    bool getApplicationTrace() const { return m_applicationTrace; }
    void setSuccessTrace(bool on) { m_successTrace = on; }
    bool getSuccessTrace() const { return m_successTrace; }
    // Attach (cache action 1) opens the routing handle and the shared table
    // set only while these are on (both on at construction and clear).
    void setAttachRouting(bool on) { m_attachRouting = on; }
    bool getAttachRouting() const { return m_attachRouting; }
    void setAttachShm(bool on) { m_attachShm = on; }
    bool getAttachShm() const { return m_attachShm; }
    PSTNRouting* getRouting() const { return m_routing; }
    XdmProfileServer* getProfileServer() const { return m_profileServer; }

private:
    bool m_translationActive = true;
    bool m_applicationTrace = false;
    bool m_successTrace = true;
    bool m_attachRouting = true;
    bool m_attachShm = true;
    XdmCacheActionEnum m_cacheAction = XDM_CACHE_UNSET;
    PSTNRouting* m_routing = nullptr;
    XdmProfileServer* m_profileServer = nullptr;
    // Queue transactions of the open command group, in order.
    mutable std::vector<std::unique_ptr<ShmDbUpdateRecordTransaction>> m_heldTransactions;
    mutable std::vector<bool> m_heldSynchronised;
    // The queue records the held transactions give.
    mutable int m_heldRecords = 0;
    // The records the queue had room for when the open group last asked.
    mutable int m_roomFound = 0;
    // The open command's shared-table changes, undone when it is not kept.
    mutable cXdmShmUndo m_shmUndo;
};
} // namespace XDM
