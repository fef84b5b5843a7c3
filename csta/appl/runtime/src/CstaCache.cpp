// The per-message caches.
#include "CstaCache.h"
#include "CstaMainThreadTasks.h"
#include "CstaSubscriberEntries.h"

#include "CstaUtils.h"

#include "CstaTrace.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalTableChange.h"
#include "MlhgTbl.h"
#include "RssKeysetLines.h"
#include "RssSubscriber.h"
#include "XlaData.h"
#include "XlaStore.h"

#include <cstdio>
#include <cstring>
#include <type_traits>


namespace
{
sCstaDataStamp gStamp;
// The paths fixed by fixPaths, empty until then.
struct sStampPaths
{
    bool fixed = false;
    std::string node;
    std::string translation;
    std::string registrations;
};
sStampPaths gPaths;
// The node database's tables the kept answers read.
DAL::cDalTableStamp gNodeTables;
// The node database's tables the kept application settings read.
DAL::cDalTableStamp gApplicationTables;
bool gToldFollowsFile = false;

const std::string& nodePath()
{
    return gPaths.fixed ? gPaths.node : DAL::dalDbPath();
}
} // namespace

const sCstaDataStamp& CstaDataStamp::current() { return gStamp; }

DAL::cDalTableStamp& CstaDataStamp::nodeTables()
{
    return gNodeTables;
}

uint64_t CstaDataStamp::nodeNow()
{
    // Within one message (the thread's task, DalChangeWatch.h) the tables
    // are looked at again only after a commit of the data layer, of any
    // process (its count moves before and after each): the questions of a
    // message see such a commit at once, a writer outside the data layer at
    // the next message's refresh (its first look).
    struct sLook
    {
        uint64_t task = 0;
        uint64_t commits = 0;
        uint64_t value = 0;
    };
    static sLook last;
    const std::string& path = nodePath();
    if (gNodeTables.path() != path)
    {
        gNodeTables.setPath(path);
        last = sLook{};
    }
    const uint64_t task = DAL::dalCurrentTask();
    // Taken before the look: a commit during it makes the next question look again.
    const uint64_t commits = task != 0 ? DAL::dalTableCommits(path) : 0;
    if (commits != 0 && last.value != 0 && last.task == task && last.commits == commits)
        return last.value;
    const uint64_t now = gNodeTables.now();
    last = sLook{task, commits, now};
    // Said once: the kept answers then go with every change of the file.
    if (gNodeTables.followsFile() && !gToldFollowsFile)
    {
        gToldFollowsFile = true;
        CSTA_INF("Kept answers follow every change of the node database: they read %s",
                 gNodeTables.fileRead().c_str());
    }
    return now;
}

DAL::cDalTableStamp& CstaDataStamp::applicationTables()
{
    return gApplicationTables;
}

uint64_t CstaDataStamp::applicationsNow()
{
    gApplicationTables.setPath(nodePath());
    // The applications' tables are unchanged while neither the data layer's
    // commit count nor the node stamp of the last refresh (which sees a
    // writer outside the data layer) moved since the last full look: the
    // file is not looked at again for every message that asks.
    struct sLook
    {
        std::string path;
        uint64_t node = 0;
        uint64_t commits = 0;
        uint64_t value = 0;
    };
    static sLook last;
    const uint64_t commits = DAL::dalTableCommits(gApplicationTables.path());
    if (last.value != 0 && gStamp.node != 0 && commits != 0 && gStamp.node == last.node && commits == last.commits &&
        last.path == gApplicationTables.path())
        return last.value;
    last.path = gApplicationTables.path();
    last.node = gStamp.node;
    last.commits = commits;
    last.value = gApplicationTables.now();
    return last.value;
}

void CstaDataStamp::refresh()
{
    gStamp.node = nodeNow();
    if (gPaths.fixed)
    {
        gStamp.translation = DAL::dalRecentDataGeneration(gPaths.translation);
        gStamp.registrations = DAL::dalRecentDataGeneration(gPaths.registrations);
    }
    else
    {
        gStamp.translation = DAL::dalRecentDataGeneration(XLA::xlaDbPath());
        gStamp.registrations = DAL::dalRecentDataGeneration(XLA::xlaRegistrationDbPath());
    }
    gStamp.settings = CstaVytData::SettingsGeneration();
}

void CstaDataStamp::fixPaths(bool on)
{
    gPaths = sStampPaths{};
    if (!on)
        return;
    gPaths.node = DAL::dalDbPath();
    gPaths.translation = XLA::xlaDbPath();
    gPaths.registrations = XLA::xlaRegistrationDbPath();
    gPaths.fixed = true;
}

CstaDeviceFqn::CstaDeviceFqn(const char* fqn)
{
    CstaCopyText(m_fqn, sizeof m_fqn, fqn);
}

CstaCacheDeviceFqn& CstaCacheDeviceFqn::get_instance()
{
    static CstaCacheDeviceFqn instance;
    return instance;
}

std::pair<bool, CstaDeviceFqn>* CstaCacheDeviceFqn::create(const std::string& device)
{
    auto it = find(device);
    if (it != m_map.end())
        return &it->second;
    char fqn[64] = {};
    const cCstaKeptRead capture;
    const bool translated = CstaLookUpInternationalNumFormat(device.c_str(), fqn);
    return &m_map.emplace(device, std::make_pair(translated, CstaDeviceFqn(fqn))).first->second;
}

CstaCacheServiceId& CstaCacheServiceId::get_instance()
{
    static CstaCacheServiceId instance;
    return instance;
}

CstaServiceId* CstaCacheServiceId::create(const std::string& device)
{
    auto it = find(device);
    if (it != m_map.end())
        return &it->second;
    VString copy(device);
    const cCstaKeptRead capture;
    CstaLookUpServiceID(copy);
    return &m_map.emplace(device, CstaServiceId(std::string(copy.View()))).first->second;
}

CstaCacheSubscriberFlags& CstaCacheSubscriberFlags::get_instance()
{
    static CstaCacheSubscriberFlags instance;
    return instance;
}

namespace
{
sCstaSubscriberFlags readFlags(const char* dn)
{
    RSS::SubscriberSvc svc;
    std::snprintf(svc.m_SubscriberID, sizeof svc.m_SubscriberID, "%s", dn);
    sCstaSubscriberFlags flags;
    if (CstaCacheSubscriberEntries::read(svc) != RSS::RSS_OK)
        return flags;
    flags.read = true;
    flags.presence = svc.m_PresenceFlag != 0;
    return flags;
}

// The hunt-group facts of a subscriber read (a failed read leaves none):
// the two flags of its access facts (RSS::rssReadSubscriberAccess), read
// from the hunt-group tables as that does, without the rest of the record
// (connection type, administrative state, keyset), which nobody asks here.
void readGroups(const char* dn, sCstaSubscriberFlags& flags)
{
    flags.groups = true;
    if (!flags.read)
        return;
    RSS::SubscriberSvc svc;
    std::snprintf(svc.m_SubscriberID, sizeof svc.m_SubscriberID, "%s", dn);
    if (svc.m_SubscriberID[0] == '\0')
        return;
    flags.pilot = MLHG::isMlhgGroup(svc.m_SubscriberID);
    flags.member = MLHG::isMlhgMemberOfAnyGroup(svc.m_SubscriberID);
}

// The access facts of dn into the flags (a failed read leaves its defaults
// there: a device that is not blocked). True when the read succeeded: it
// then read the keyset and hunt-group flags of the subscriber id as
// keysetOf and readGroups do, and those not read yet are taken from it.
bool readAccess(const char* dn, sCstaSubscriberFlags& flags)
{
    RSS::SubscriberSvc svc;
    std::snprintf(svc.m_SubscriberID, sizeof svc.m_SubscriberID, "%s", dn);
    const int rc = RSS::rssReadSubscriberAccess(svc.m_SubscriberID, svc);
    static_assert(sizeof flags.connectionType == sizeof svc.m_ConnectionType);
    static_assert(sizeof flags.adminState == sizeof svc.m_AdminState);
    std::memcpy(flags.connectionType, svc.m_ConnectionType, sizeof flags.connectionType);
    flags.connectionType[sizeof flags.connectionType - 1] = '\0';
    std::memcpy(flags.adminState, svc.m_AdminState, sizeof flags.adminState);
    flags.adminState[sizeof flags.adminState - 1] = '\0';
    if (rc != RSS::RSS_OK)
        return false;
    flags.accessRead = true;
    if (!flags.keysetRead)
    {
        flags.keyset = svc.m_KeysetFlag != 0;
        flags.keysetRead = true;
    }
    if (!flags.groups)
    {
        // As readGroups: no subscriber entry, no hunt-group facts.
        flags.groups = true;
        flags.pilot = flags.read && svc.m_MlhgOwnerFlag != 0;
        flags.member = flags.read && svc.m_MlhgMemberFlag != 0;
    }
    return true;
}
} // namespace

sCstaSubscriberFlags* CstaCacheSubscriberFlags::create(const std::string& dn)
{
    auto it = find(dn);
    if (it != m_map.end())
        return &it->second;
    const cCstaKeptRead capture;
    return &m_map.emplace(dn, readFlags(dn.c_str())).first->second;
}

// The flags stay while no commit moved the node stamp since the last reset,
// which came before any of them was read.
void CstaCacheSubscriberFlags::reset()
{
    resetAt(m_enabled ? CstaDataStamp::nodeNow() : 0);
}

void CstaCacheSubscriberFlags::resetAt(uint64_t nodeGeneration)
{
    const uint64_t now = m_enabled ? nodeGeneration : 0;
    if (now == 0 || now != m_generation)
        m_map.clear();
    m_generation = now;
}

void CstaCacheSubscriberFlags::enable(bool on)
{
    m_enabled = on;
    m_map.clear();
    reset();
}

sCstaSubscriberFlags CstaCacheSubscriberFlags::flagsOf(const char* dn, bool groups)
{
    sCstaSubscriberFlags read;
    sCstaSubscriberFlags& flags = m_enabled ? *create(dn) : (read = readFlags(dn));
    if (groups && !flags.groups)
    {
        const cCstaKeptRead capture;
        // Kept, the access facts come with the groups (a device without a
        // subscriber entry has none to read).
        if (!m_enabled || !flags.read || !readAccess(dn, flags))
            readGroups(dn, flags);
    }
    return flags;
}

bool CstaCacheSubscriberFlags::keysetOf(const char* dn)
{
    RSS::SubscriberSvc rec;
    std::snprintf(rec.m_SubscriberID, sizeof rec.m_SubscriberID, "%s", dn);
    // The work thread reads the data itself: the kept answers are the main
    // loop's alone.
    if (!m_enabled || CstaOnWorkThread())
        return RSS::isSubKeyset(rec);
    sCstaSubscriberFlags& flags = *create(dn);
    if (!flags.keysetRead)
    {
        const cCstaKeptRead capture;
        // The access facts read the keyset profile too.
        if (!readAccess(dn, flags))
        {
            flags.keyset = RSS::isSubKeyset(rec);
            flags.keysetRead = true;
        }
    }
    return flags.keyset;
}

bool CstaCacheSubscriberFlags::readOf(const char* dn)
{
    // As for keysetOf: the work thread reads the data itself.
    if (!m_enabled || CstaOnWorkThread())
        return readFlags(dn).read;
    return create(dn)->read;
}

bool CstaCacheSubscriberFlags::huntGroupOf(const char* dn)
{
    if (dn == nullptr)
        return false;
    // As for keysetOf: the work thread reads the data itself.
    if (!m_enabled || CstaOnWorkThread())
        return MLHG::isMlhgGroup(dn);
    sCstaSubscriberFlags& flags = *create(dn);
    if (!flags.huntGroupRead)
    {
        const cCstaKeptRead capture;
        flags.huntGroup = MLHG::isMlhgGroup(dn);
        flags.huntGroupRead = true;
    }
    return flags.huntGroup;
}

bool CstaCacheSubscriberFlags::phantomLineOf(const char* dn, bool (*read)(const char* dn))
{
    // As for keysetOf: the work thread reads the data itself.
    if (!m_enabled || CstaOnWorkThread())
        return read(dn);
    sCstaSubscriberFlags& flags = *create(dn);
    if (!flags.phantomRead)
    {
        const cCstaKeptRead capture;
        flags.phantom = read(dn);
        flags.phantomRead = true;
    }
    return flags.phantom;
}

bool CstaCacheSubscriberFlags::accessOf(const char* dn, sCstaSubscriberFlags& out)
{
    // As for keysetOf: the work thread reads the data itself.
    if (!m_enabled || CstaOnWorkThread())
    {
        out = readFlags(dn);
        if (out.read)
            readAccess(dn, out);
        return out.read;
    }
    sCstaSubscriberFlags& flags = *create(dn);
    if (flags.read && !flags.accessRead)
    {
        const cCstaKeptRead capture;
        readAccess(dn, flags);
    }
    out = flags;
    return flags.read;
}

// ---- subscriber entries kept with the answers read from them ----

static_assert(std::is_trivially_copyable_v<RSS::SubscriberSvc> && std::is_standard_layout_v<RSS::SubscriberSvc>,
              "an entry is kept as the bytes of its record");

CstaCacheSubscriberEntries& CstaCacheSubscriberEntries::get_instance()
{
    static CstaCacheSubscriberEntries instance;
    return instance;
}

namespace
{
// The entry of the read just made into rec with return code rc; false for a
// failed read, which is not kept.
bool entryOf(int rc, const RSS::SubscriberSvc& rec, sCstaSubscriberEntry& entry)
{
    if (rc != RSS::RSS_OK && rc != RSS::RSS_NO_SUCH_SUBSCRIBER)
        return false;
    entry.rc = rc;
    if (rc == RSS::RSS_OK)
        std::memcpy(entry.bytes, &rec, sizeof entry.bytes);
    return true;
}
} // namespace

sCstaSubscriberEntry* CstaCacheSubscriberEntries::create(const std::string& id)
{
    auto it = find(id);
    if (it != m_map.end())
        return &it->second;
    RSS::SubscriberSvc rec;
    if (id.size() >= sizeof rec.m_SubscriberID)
        return nullptr;
    std::memcpy(rec.m_SubscriberID, id.c_str(), id.size() + 1);
    const cCstaKeptRead capture;
    sCstaSubscriberEntry entry;
    if (!entryOf(RSS::SubSvcTblModifier::readSubSvcEntry(rec), rec, entry))
        return nullptr;
    return &m_map.emplace(id, entry).first->second;
}

int CstaCacheSubscriberEntries::read(RSS::SubscriberSvc& rec)
{
    CstaCacheSubscriberEntries& cache = get_instance();
    // The id within its field, not empty: the key of the kept entry (an
    // index is read as it is).
    const std::size_t length = ::strnlen(rec.m_SubscriberID, sizeof rec.m_SubscriberID);
    if (!cache.kept() || !cCstaKeptRead::open() || CstaOnWorkThread() || length == 0 ||
        length == sizeof rec.m_SubscriberID)
        return RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    std::string id(rec.m_SubscriberID, length);
    if (const auto it = cache.find(id); it != cache.m_map.end())
    {
        // A found record is the read's whole record: a read fills every
        // field of it.
        if (it->second.rc == RSS::RSS_OK)
        {
            rec = RSS::SubscriberSvc();
            std::memcpy(static_cast<void*>(&rec), it->second.bytes, sizeof it->second.bytes);
        }
        return it->second.rc;
    }
    const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    sCstaSubscriberEntry entry;
    if (entryOf(rc, rec, entry))
        cache.m_map.emplace(std::move(id), entry);
    return rc;
}
