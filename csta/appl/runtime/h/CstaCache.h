// Per-message caches: answers ctigate looks up many times while it handles
// one platform message (the fully qualified number of a device, ...). The
// main loop resets every cache after each message, so a provisioning change
// is seen from the next message on and no message sees a half-changed
// picture (those kept from message to message, application settings,
// subscriber flags, fully qualified numbers and service ids, only while the
// data they are read from is unchanged).
// Single-threaded: only the main loop's thread uses them.
#pragma once

#include "DalTableChangeStamp.h"
#include "SdalCstaApp.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

template <typename K, typename V>
class CstaCacheFactory
{
public:
    using tMap = std::unordered_map<K, V>;

    // The cached value of key, computed and kept when absent; the address
    // stays valid until the next reset.
    virtual V* create(const K& key) = 0;
    virtual void reset() { m_map.clear(); }
    virtual ~CstaCacheFactory() = default;
    virtual typename tMap::iterator find(const K& key) { return m_map.find(key); }
    // The answers held now (for tests).
    std::size_t size() const { return m_map.size(); }

protected:
    tMap m_map;
};

// What the answers kept from one message to the next are read from: the
// tables of the node database they were seen to read, the translation and
// registration files and the settings. The main loop takes it before each
// message (refresh); an answer kept under one stamp is dropped at the first
// refresh that finds another. Of the node database only the tables the kept
// answers read count (DalTableChangeStamp.h: each answer is read under a
// cCstaKeptRead): a commit of any process to one of them is seen at once, a
// write to another table (the monitors', a call's) keeps them, and a change
// of the file from outside the data layer drops them a millisecond later at
// the latest. Of the other files every change counts (a commit of this
// process is seen at once, one of another process a millisecond later at the
// latest, DalChangeWatch.h). A file whose changes cannot be watched gives an
// empty stamp, under which nothing is kept.
struct sCstaDataStamp
{
    uint64_t node = 0;
    uint64_t translation = 0;
    uint64_t registrations = 0;
    uint64_t settings = 0;
    bool keepable() const { return node != 0 && translation != 0 && registrations != 0; }
    bool operator==(const sCstaDataStamp&) const = default;
};
class CstaDataStamp
{
public:
    static const sCstaDataStamp& current();
    static void refresh();
    // The stamp of the node database's tables read so far under
    // cCstaKeptRead, as it is now (not only at the last refresh): for kept
    // answers checked at each question. Within the calling thread's task
    // (the main loop's message, DalChangeWatch.h) the tables are looked at
    // again only after a commit of the data layer (of any process): such a
    // commit is seen by the next question, a writer outside the data layer
    // by the next message. 0: nothing may be kept.
    static uint64_t nodeNow();
    static DAL::cDalTableStamp& nodeTables();
    // The same for the tables the application settings were read from
    // (under cCstaKeptAppRead), a stamp of their own and not part of the
    // data stamp: an application's row is written at each change of its
    // connection and at its status exchanges, which must drop its kept
    // settings only, not every device's kept facts.
    static uint64_t applicationsNow();
    static DAL::cDalTableStamp& applicationTables();
    // On: the files' paths as they are now stand from then on (the main
    // loop, whose node database path is set and whose environment does not
    // change), and refresh builds none of them again. Off (the default):
    // each refresh resolves them anew.
    static void fixPaths(bool on);
};

// Open while an answer to be kept is read from the node database: the
// tables its reads read join the data stamp's (the main loop's thread only).
class cCstaKeptRead
{
public:
    cCstaKeptRead() : m_capture(CstaDataStamp::nodeTables()) { ++tOpen; }
    ~cCstaKeptRead() { --tOpen; }
    cCstaKeptRead(const cCstaKeptRead&) = delete;
    cCstaKeptRead& operator=(const cCstaKeptRead&) = delete;
    // Whether one is open on the calling thread: what is read now goes into
    // an answer kept under the data stamp.
    static bool open() { return tOpen > 0; }

private:
    static inline thread_local int tOpen = 0;
    DAL::cDalReadCapture m_capture;
};

// The same for the application settings: their tables join the stamp of the
// applications' tables.
class cCstaKeptAppRead
{
public:
    cCstaKeptAppRead() : m_capture(CstaDataStamp::applicationTables()) {}

private:
    DAL::cDalReadCapture m_capture;
};

// A cache whose answers are kept from one message to the next while the
// data stamp stays the same, once kept (keep(true): the main loop), and at
// most kMaxKept of them (when full it starts again empty). Not kept, every
// reset empties it.
template <typename K, typename V>
class CstaKeptCache : public CstaCacheFactory<K, V>
{
public:
    static constexpr std::size_t kMaxKept = 65536;
    void reset() override
    {
        const sCstaDataStamp now = m_keep ? CstaDataStamp::current() : sCstaDataStamp{};
        if (!now.keepable() || !(now == m_stamp) || this->m_map.size() >= kMaxKept)
            this->m_map.clear();
        m_stamp = now;
    }
    void keep(bool on)
    {
        m_keep = on;
        this->m_map.clear();
        reset();
    }
    bool kept() const { return m_keep; }

private:
    bool m_keep = false;
    sCstaDataStamp m_stamp;
};

// The fully qualified number of a cache entry: at most 63 characters.
class CstaDeviceFqn
{
public:
    CstaDeviceFqn() = default;
    explicit CstaDeviceFqn(const char* fqn);
    virtual ~CstaDeviceFqn() = default;
    const char* get_fqn() const { return m_fqn; }

private:
    char m_fqn[64] = {};
};

// Device text -> (the conversion's result flag, the fully qualified number);
// kept from message to message by the main loop.
class CstaCacheDeviceFqn : public CstaKeptCache<std::string, std::pair<bool, CstaDeviceFqn>>
{
public:
    static CstaCacheDeviceFqn& get_instance();
    std::pair<bool, CstaDeviceFqn>* create(const std::string& device) override;
};

// The count of a device's contacts GetNumberOfContacts gives (CstaUtils.h)
// and whether that one contact speaks CSTA over SIP.
struct sCstaDeviceContacts
{
    int count = 0;
    bool singleUaCsta = false;
};

// Device text -> its contacts as counted; only while kept (the main loop:
// from message to message, the translation and registration files are in
// the stamp), and a failed look-up never. Not kept, each question counts.
class CstaCacheDeviceContacts : public CstaKeptCache<std::string, sCstaDeviceContacts>
{
public:
    static CstaCacheDeviceContacts& get_instance();
    sCstaDeviceContacts* create(const std::string& device) override;
    // The contacts of dn, kept or counted.
    sCstaDeviceContacts of(const char* dn);
};

// The business groups an application's address may reach, as its access
// list reads (none: every group); read is false when the list could not be
// read.
struct sCstaBgAccess
{
    bool read = false;
    std::vector<int32_t> groups;
};

// Application address -> its business-group access list; kept from message
// to message by the main loop (the node database is in the stamp), a list
// that could not be read never. The work thread reads the list itself.
class CstaCacheBgAccess : public CstaKeptCache<std::string, sCstaBgAccess>
{
public:
    static CstaCacheBgAccess& get_instance();
    sCstaBgAccess* create(const std::string& address) override;
    // The list of the address, kept or read; false when it cannot be read.
    bool groupsOf(const std::string& address, std::vector<int32_t>& groups);
};

// The service id of a cache entry.
class CstaServiceId
{
public:
    CstaServiceId() = default;
    explicit CstaServiceId(std::string id) : m_id(std::move(id)) {}
    virtual ~CstaServiceId() = default;
    const char* get_service_id() const { return m_id.c_str(); }

private:
    std::string m_id;
};

// Device text -> its service id; kept from message to message by the main
// loop.
class CstaCacheServiceId : public CstaKeptCache<std::string, CstaServiceId>
{
public:
    static CstaCacheServiceId& get_instance();
    CstaServiceId* create(const std::string& device) override;
};

// Connection handle -> a heap copy of the settings of the application behind
// it. An application without data is not cached (it is looked up again at
// each request); create then throws std::runtime_error. Kept for one message
// only, unless kept (keep(true): the main loop): then a copy stays from one
// message to the next while the node database's tables it was read from
// stay the same (CstaDataStamp::applicationsNow, looked at by the first
// question of a message), and one kept from an earlier message is used again
// only while its handle still belongs to the same address (a handle given to
// another application is read anew).
class CstaCacheCstaAppData : public CstaCacheFactory<int32_t, SDAL::cCstaAppData*>
{
public:
    static CstaCacheCstaAppData& get_instance();
    SDAL::cCstaAppData** create(const int32_t& connHandle) override;
    void reset() override;
    // The same, with the data stamp's node part as the caller took it just
    // now (the main loop: refresh's): 0 (nothing may be kept) empties it.
    void resetAt(uint64_t nodeGeneration);
    void keep(bool on);
    ~CstaCacheCstaAppData() override;

private:
    void clear();
    // At a message's first question: the copies go when the applications'
    // stamp moved since they were read.
    void checkStamp();
    bool m_keep = false;
    bool m_check = false;  // the message's first question is still to come
    uint64_t m_generation = 0;
    std::vector<int32_t> m_carried;  // kept from an earlier message, address not checked since
};

// The flags of a device's subscriber entry that every event asks for, many
// times (read: whether it has one; presence: its call presence is kept;
// with its hunt-group facts read (groups): pilot, it owns a hunt group;
// member, it is in one; with its keyset profile read (keysetRead): keyset,
// it has one; with its phantom-line mark read (phantomRead): phantom, its
// keyset profile marks it a phantom line; with the hunt-group table asked
// (huntGroupRead): huntGroup, the number is a hunt group's pilot, whether
// or not it has a subscriber entry; with its access facts read
// (accessRead): connectionType and adminState, as RSS::rssReadSubscriberAccess
// gives them).
struct sCstaSubscriberFlags
{
    bool read = false;
    bool presence = false;
    bool groups = false;
    bool pilot = false;
    bool member = false;
    bool keysetRead = false;
    bool keyset = false;
    bool phantomRead = false;
    bool phantom = false;
    bool huntGroupRead = false;
    bool huntGroup = false;
    bool accessRead = false;
    char connectionType[8] = {};
    char adminState[4] = {};
};

// Device -> its subscriber's flags. Kept only while enabled (the main loop
// enables it and resets it after each message), and from one message to the
// next only while the node database's tables they were read from stay the
// same (the data stamp's node part: a commit of any process to one of them
// is seen at once). Disabled, every question reads the entry.
class CstaCacheSubscriberFlags : public CstaCacheFactory<std::string, sCstaSubscriberFlags>
{
public:
    static CstaCacheSubscriberFlags& get_instance();
    sCstaSubscriberFlags* create(const std::string& dn) override;
    void reset() override;
    // The same, with the data stamp's node part as the caller took it just
    // now (the main loop: refresh's).
    void resetAt(uint64_t nodeGeneration);
    void enable(bool on);
    // The flags of dn, kept or read; its hunt-group facts only when asked.
    sCstaSubscriberFlags flagsOf(const char* dn, bool groups);
    // Whether dn (a subscriber id) has a keyset profile, kept or read.
    bool keysetOf(const char* dn);
    // Whether dn's subscriber entry can be read, kept or read.
    bool readOf(const char* dn);
    // Whether dn is a hunt group's pilot in the hunt-group table, kept or
    // read.
    bool huntGroupOf(const char* dn);
    // Whether dn (a subscriber id) is a phantom line, kept or read with
    // read (the question's own reading of the data).
    bool phantomLineOf(const char* dn, bool (*read)(const char* dn));
    // Whether dn's subscriber entry can be read and, when it can, its
    // connection type and administrative state (connectionType and
    // adminState of the flags), kept or read. The one read of the access
    // facts also gives the keyset and hunt-group flags, which are kept with
    // them: the questions of a call's device ask all three.
    bool accessOf(const char* dn, sCstaSubscriberFlags& out);

private:
    bool m_enabled = false;
    uint64_t m_generation = 0;
};
