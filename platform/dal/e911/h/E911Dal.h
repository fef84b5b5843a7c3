// Emergency data: this node's state as a functional element of the emergency
// network, its service groups, its emergency call queues with the endpoints
// allowed on them, the functional elements that may subscribe to its state
// and the remote elements it subscribes to. Kept as rows of the node database
// so that every process of the node reads the same data.
//
// Entries are plain records of fixed size (texts NUL-terminated in fixed
// fields, cut to fit): the emergency data's publications carry one entry as
// their platform message body, so a receiver reads the body as the entry
// (check the length first: a body shorter than the entry is not one).
//
// Every operation returns 0 (E911DAL_OK) on success, else one of the result
// codes below; E911DAL_RETURN_CODE_TEXT holds their texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <list>
#include <string>

namespace E911DAL
{
// The text of a fixed field up to its first NUL or its end: records also
// arrive as raw bytes from other processes, where nothing ends them.
template <size_t N>
std::string fieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

enum eE911DalResult : int
{
    E911DAL_OK = 0,
    E911DAL_NOT_FOUND = 1,
    E911DAL_DB_FAILURE = 2,
    E911DAL_INVALID_ARG = 3,
};
// The texts of the result codes, indexed by the code.
extern const char* const E911DAL_RETURN_CODE_TEXT[4];

// Element states of a functional element (the state this node publishes).
enum eFEstate : int32_t
{
    FE_STATE_UNKNOWN = 0,
    FE_STATE_NORMAL = 1,
    FE_STATE_SCHEDULED_MAINTENANCE = 2,
    FE_STATE_OVERLOADED = 3,
    FE_STATE_SERVICE_DISRUPTION = 4,
    FE_STATE_GOING_DOWN = 5,
    FE_STATE_DOWN = 6,
    FE_STATE_UNKNOWN_ELEMENT = 7,
    FE_STATE_INACCESSIBLE = 8,
    FE_STATE_UNMANNED = 9,
    FE_STATE_MAJOR_INCIDENT = 10,
    FE_STATE_COMING_UP = 11,
};

// The event packages of a functional element subscription.
enum eventPackageId : int32_t
{
    EVENT_PACKAGE_UNKNOWN = 0,
    EVENT_PACKAGE_ELEMENT_STATE = 1,
    EVENT_PACKAGE_SERVICE_STATE = 2,
};

// Bits of a functional element's event-package word: the packages of this
// node it may subscribe to.
constexpr int32_t FE_PACKAGE_BIT_ELEMENT_STATE = 0x1;
constexpr int32_t FE_PACKAGE_BIT_SERVICE_STATE = 0x2;

constexpr int SERVICE_NAME_SIZE = 257;
constexpr int QUEUE_URI_SIZE = 257;
constexpr int EP_NAME_SIZE = 65;

// A functional element that may subscribe to this node's packages: its
// endpoint id and its event-package bits.
class cFunctionalElmtEntry
{
public:
    void set_functionalElmt_epId(uint32_t epId) { m_epId = epId; }
    uint32_t get_functionalElmt_epId() const { return m_epId; }
    void set_functionalElmt_eventPackage(int32_t bits) { m_eventPackage = bits; }
    int32_t get_functionalElmt_eventPackage() const { return m_eventPackage; }

private:
    uint32_t m_epId = 0;
    int32_t m_eventPackage = 0;
};

// A service group of this node: its name and its service state (the values
// of the service-state package, 16 bits).
class cServiceGroupEntry
{
public:
    void set_service_name(const std::string& name);
    std::string get_service_name() const { return fieldText(m_serviceName); }
    void set_state(uint16_t state) { m_state = state; }
    uint16_t get_state() const { return m_state; }

private:
    char m_serviceName[SERVICE_NAME_SIZE] = {};
    uint16_t m_state = 0;
};

// An emergency call queue: its id, URI, lengths, final queue state, whether
// every endpoint may subscribe to its state, the endpoint of the element
// that maintains it and whether this node subscribes to it as a client.
class cEsrpQueueEntry
{
public:
    void setEsrpQueueId(int32_t id) { m_queueId = id; }
    int32_t getEsrpQueueId() const { return m_queueId; }
    void setEsrpQueueUri(const std::string& uri);
    std::string getEsrpQueueUri() const { return fieldText(m_queueUri); }
    void setEsrpMaxLength(int32_t n) { m_maxLength = n; }
    int32_t getMaxLength() const { return m_maxLength; }
    void setEsrpQueueLength(int32_t n) { m_queueLength = n; }
    int32_t getQueueLength() const { return m_queueLength; }
    void setEsrpFinalQueueState(int32_t state) { m_finalQueueState = state; }
    int32_t getFinalQueueState() const { return m_finalQueueState; }
    void setAllowAllSubs(bool allow) { m_allowAllSubs = allow ? 1 : 0; }
    bool allowAllSubs() const { return m_allowAllSubs != 0; }
    void setQueueMaintFEendpoint(uint32_t epId) { m_maintEpId = epId; }
    uint32_t getQueueMaintFEendpoint() const { return m_maintEpId; }
    void setClientSub(bool client) { m_clientSub = client ? 1 : 0; }
    bool clientSub() const { return m_clientSub != 0; }

private:
    int32_t m_queueId = 0;
    char m_queueUri[QUEUE_URI_SIZE] = {};
    int32_t m_maxLength = 0;
    int32_t m_queueLength = 0;
    int32_t m_finalQueueState = 0;
    uint8_t m_allowAllSubs = 0;
    uint8_t m_clientSub = 0;
    uint32_t m_maintEpId = 0;
};

// One endpoint allowed on a queue: the queue's id and URI and the endpoint.
class cQueueEndpointEntry
{
public:
    void setEsrpQueueId(int32_t id) { m_queueId = id; }
    int32_t getEsrpQueueId() const { return m_queueId; }
    void setEsrpQueueUri(const std::string& uri);
    std::string getEsrpQueueUri() const { return fieldText(m_queueUri); }
    void setEndpointId(uint32_t epId) { m_epId = epId; }
    uint32_t getEndpointId() const { return m_epId; }

private:
    int32_t m_queueId = 0;
    char m_queueUri[QUEUE_URI_SIZE] = {};
    uint32_t m_epId = 0;
};

// A remote functional element this node subscribes to, per package (and, for
// the service state, per service), with what the subscription last reported.
class cFeSubscriptionEntry
{
public:
    void set_epid(uint32_t epId) { m_epId = epId; }
    uint32_t get_epid() const { return m_epId; }
    void set_eventPackage(int32_t package) { m_eventPackage = package; }
    int32_t get_eventPackage() const { return m_eventPackage; }
    void set_epName(const std::string& name);
    std::string get_epName() const { return fieldText(m_epName); }
    void set_serviceName(const std::string& name);
    // Empty when the entry names no service.
    std::string get_serviceName() const { return fieldText(m_serviceName); }
    void set_elementState(int32_t state) { m_elementState = state; }
    int32_t get_elementState() const { return m_elementState; }
    void set_serviceState(int32_t state) { m_serviceState = state; }
    int32_t get_serviceState() const { return m_serviceState; }
    void set_subscriptionStatus(int32_t status) { m_subscriptionStatus = status; }
    int32_t get_subscriptionStatus() const { return m_subscriptionStatus; }
    void set_reasonCode(int32_t code) { m_reasonCode = code; }
    int32_t get_reasonCode() const { return m_reasonCode; }
    // The entry as one line of text.
    std::string coutFeSubscriptionEntry() const;

private:
    uint32_t m_epId = 0;
    int32_t m_eventPackage = 0;
    char m_epName[EP_NAME_SIZE] = {};
    char m_serviceName[SERVICE_NAME_SIZE] = {};
    int32_t m_elementState = 0;
    int32_t m_serviceState = 0;
    int32_t m_subscriptionStatus = 0;
    int32_t m_reasonCode = 0;
};

class e911dalFunctionalElmtModifier
{
public:
    // This node's element state (E911DAL_NOT_FOUND before one was set).
    static int getFEState(eFEstate& state);
    static int setFEState(eFEstate state);
    // Reports whether the element is in the given state (a signalling
    // manager's overload: FE_STATE_OVERLOADED): on stores it; off ends it,
    // the stored state becoming FE_STATE_NORMAL when it was that state (any
    // other state stays). notify asks the watchers of the element to be told;
    // this library keeps the state, whoever reads it next sees it.
    static int setFEState(eFEstate state, bool on, bool notify);
    // The entry of the entry's endpoint id.
    static int getFunctionalElmt(cFunctionalElmtEntry& entry);
    static int setFunctionalElmt(const cFunctionalElmtEntry& entry);
    static int deleteFunctionalElmt(uint32_t epId);
    // The entry of the entry's service name.
    static int getServiceGroup(cServiceGroupEntry& entry);
    static int setServiceGroup(const cServiceGroupEntry& entry);
};

class cEsrpQueueModifier
{
public:
    // The queue of the entry's URI when it has one, else of its id.
    static int getEsrpQueue(cEsrpQueueEntry& entry);
    // Writes the whole entry (made when its id is new).
    static int setEsrpQueue(const cEsrpQueueEntry& entry);
    // Writes the final queue state and the queue length of the entry's
    // queue (by URI). The flag is accepted for the caller's cache rule.
    static int modifyEsrpQueueInCache(const cEsrpQueueEntry& entry, bool notify);
    // Writes the maximum length of the entry's queue (by URI); the update
    // flag names the field set and is accepted as given.
    static int modifyEsrpQueue(const cEsrpQueueEntry& entry, int updateFlag);
    // The queues this node subscribes to as a client.
    static int queryEsrpQueuesClientSub(std::list<cEsrpQueueEntry>& out);
};

class e911dalEsrpQueueEndpointModifier
{
public:
    // The endpoint ids allowed on the queue of the entry's URI (an empty
    // list when none is).
    static int getListEntryFromCache(const cQueueEndpointEntry& entry, std::list<int>& out);
    static int addQueueEndpoint(const cQueueEndpointEntry& entry);
    static int removeQueueEndpoint(const cQueueEndpointEntry& entry);
};

class cFeSubscriptionModifier
{
public:
    // Every entry, ordered by endpoint id and package (descending when
    // sortDirection is not 0).
    static int queryFeSubscriptionsFromCache(std::list<cFeSubscriptionEntry>& out, int sortDirection);
    // Writes the entry's status, reason and the state of its package (the
    // row of its endpoint, package and service is made when new: the
    // endpoint name of a new row is the entry's). The flag is accepted for
    // the caller's cache rule.
    static int setFeSubscription(const cFeSubscriptionEntry& entry, bool notify);
    // The entry of the endpoint, package and service name of `entry`.
    static int getFeSubscription(cFeSubscriptionEntry& entry);
    static int deleteFeSubscription(const cFeSubscriptionEntry& entry);
};
} // namespace E911DAL
