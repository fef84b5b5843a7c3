#include "ShmSipProcessTbl.h"

#include "ShmTableSet.h"
#include "ShmTables.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace XDMI
{
ShmSipProcessTbl* SIPPROCESSTBL = nullptr;

namespace
{
constexpr const char* kSipHyphens = "/*-------------------------------------------------";

// The list node this thread's walk stands on, as its offset in the arena
// (0: no walk, or its end). An offset names one node even where two
// entries hold the same text, and it is the same in every process.
thread_local std::uint32_t t_sipNode = 0;

void traceSip(const char* text)
{
    if (XDM::XdmTracing::isActive(AUC_DEBUG_INFO))
        XDM::XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s", text);
}

// The entry's name, NUL-terminated inside its 17 bytes.
const char* nameOf(ShmSipProcessEntry* e)
{
    e->m_name[ShmSipProcessTbl::MAX_NAME] = '\0';
    return e->m_name;
}
} // namespace

ShmSipProcessEntry* ShmSipProcessTbl::entryNamed(const char* name) const
{
    ShmSipProcessEntry* found = nullptr;
    m_list.walk([&](std::uint32_t, const tList::Node& n) {
        ShmSipProcessEntry* e = CMN::resolve<ShmSipProcessEntry, ShmSipProcessTblStorMgr>(n.m_elem);
        if (e != nullptr && std::strncmp(e->m_name, name, sizeof(e->m_name)) == 0 &&
            std::strlen(name) <= static_cast<std::size_t>(MAX_NAME))
            found = e;
        return found == nullptr;
    });
    return found;
}

bool ShmSipProcessTbl::find(const char* name) const { return name != nullptr && entryNamed(name) != nullptr; }

int ShmSipProcessTbl::count(const char* name) const
{
    const ShmSipProcessEntry* e = name != nullptr ? entryNamed(name) : nullptr;
    return e != nullptr ? e->m_count : -1;
}

bool ShmSipProcessTbl::add(const char* name)
{
    if (name == nullptr)
        return false;
    if (ShmSipProcessEntry* e = entryNamed(name))
    {
        ++e->m_count;
        return true;
    }
    // Both blocks first: a full arena changes nothing.
    const std::uint32_t entry = CMN::allocate<ShmSipProcessEntry, ShmSipProcessTblStorMgr>();
    try
    {
        ShmSipProcessEntry* e = CMN::resolve<ShmSipProcessEntry, ShmSipProcessTblStorMgr>(entry);
        std::strncpy(e->m_name, name, MAX_NAME);
        e->m_name[MAX_NAME] = '\0';
        e->m_count = 1;
        m_list.pushFront(entry);
    }
    catch (...)
    {
        CMN::release<ShmSipProcessTblStorMgr>(entry);
        throw;
    }
    return true;
}

bool ShmSipProcessTbl::remove(const char* name)
{
    ShmSipProcessEntry* e = name != nullptr ? entryNamed(name) : nullptr;
    if (e == nullptr)
        return false;
    if (e->m_count > 0)
        --e->m_count;
    return true;
}

const char* ShmSipProcessTbl::first()
{
    t_sipNode = 0;
    if (m_list.empty())
    {
        traceSip("Sip Process Table is empty");
        return nullptr;
    }
    t_sipNode = m_list.head();
    ShmSipProcessEntry* e = CMN::resolve<ShmSipProcessEntry, ShmSipProcessTblStorMgr>(m_list.node(t_sipNode)->m_elem);
    return e != nullptr ? nameOf(e) : nullptr;
}

const char* ShmSipProcessTbl::next()
{
    // The position is looked up in the list rather than followed: a node
    // left from a table that has since been emptied is never read.
    bool placed = false;
    std::uint32_t after = 0;
    if (t_sipNode != 0)
        m_list.walk([&](std::uint32_t off, const tList::Node& n) {
            if (off != t_sipNode)
                return true;
            placed = true;
            after = n.m_next;
            return false;
        });
    if (!placed)
        traceSip("Already reached the end of Sip Process Table");
    t_sipNode = after;
    if (t_sipNode == 0)
    {
        traceSip("End of Sip Process Table reached");
        return nullptr;
    }
    // A node that refers to no entry gives no name; the walk goes on past it.
    ShmSipProcessEntry* e = CMN::resolve<ShmSipProcessEntry, ShmSipProcessTblStorMgr>(m_list.node(t_sipNode)->m_elem);
    return e != nullptr ? nameOf(e) : nullptr;
}

bool ShmSipProcessTbl::check() const
{
    m_list.walk([](std::uint32_t, const tList::Node& n) {
        CMN::resolve<ShmSipProcessEntry, ShmSipProcessTblStorMgr>(n.m_elem);
        return true;
    });
    return true;
}

std::ostream& operator<<(std::ostream& out, const ShmSipProcessTbl& table)
{
    out << kSipHyphens << std::endl;
    out << "/* [" << ShmSipProcessTbl::SIP_PROCESS_OBJECT_NAME << "] TABLE" << std::endl;
    out << kSipHyphens << std::endl;
    out << "/* NAME            " << std::endl;
    out << kSipHyphens << std::endl;
    table.m_list.walk([&](std::uint32_t, const ShmSipProcessTbl::tList::Node& n) {
        ShmSipProcessEntry* e = CMN::resolve<ShmSipProcessEntry, ShmSipProcessTblStorMgr>(n.m_elem);
        if (e == nullptr)
        {
            if (XDM::XdmTracing::isActive(AUC_DEBUG_CRITICAL))
                XDM::XdmTracing::traceDirect(AUC_DEBUG_CRITICAL, "Found invalid object in %s table",
                                             ShmSipProcessTbl::SIP_PROCESS_OBJECT_NAME);
            return true;
        }
        char line[128];
        std::snprintf(line, sizeof(line), "%-16s [%d]", nameOf(e), e->m_count);
        out << "  " << line << std::endl << std::endl;
        return true;
    });
    return out;
}

std::istream& operator>>(std::istream& in, ShmSipProcessTbl& table)
{
    int lines = 0;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.size() > 127)
            break;  // a line that does not fit ends the read
        if (line.empty() || line.compare(0, 2, "/*") == 0)
            continue;
        ++lines;
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        const std::string name = line.substr(start, line.find(' ', start) - start);
        table.add(name.c_str());
    }
    if (XDM::XdmTracing::isActive(AUC_DEBUG_INFO))
        XDM::XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s table has %d elements",
                                     ShmSipProcessTbl::SIP_PROCESS_OBJECT_NAME, lines);
    return in;
}

sShmTable& sipProcessTableDesc()
{
    static sShmTable t = describeTable<ShmSipProcessTbl, ShmSipProcessTblStorMgr, SIPPROCESSTBL>("SIP process", "mappedSipProcessTbl", "mappedSipProcessTblAddr", &ShmConfig::m_mappedSipProcessTblSize, &shmLock);
    return t;
}
} // namespace XDMI

namespace XDM
{
using namespace XDMI;
namespace
{
constexpr const char* kSrc = "src/shmSipProcessTblModifier";
}

// The table is a plain list (no map links): the changes catch
// std::bad_alloc by name, the walk and the print only std::exception.
bool ShmSipProcessTblModifier::add(const char* name)
{
    return shmCall(SHM_SIP_PROCESS_TBL, true, kSrc, false, [&] { return SIPPROCESSTBL->add(name); },
                   SHM_CATCH_ALLOC);
}

bool ShmSipProcessTblModifier::remove(const char* name)
{
    return shmCall(SHM_SIP_PROCESS_TBL, true, kSrc, false, [&] { return SIPPROCESSTBL->remove(name); },
                   SHM_CATCH_ALLOC);
}

const char* ShmSipProcessTblModifier::first()
{
    return shmCall<const char*>(SHM_SIP_PROCESS_TBL, false, kSrc, nullptr, [] { return SIPPROCESSTBL->first(); },
                                SHM_CATCH_STANDARD);
}

const char* ShmSipProcessTblModifier::next()
{
    return shmCall<const char*>(SHM_SIP_PROCESS_TBL, false, kSrc, nullptr, [] { return SIPPROCESSTBL->next(); },
                                SHM_CATCH_STANDARD);
}

std::ostream& ShmSipProcessTblModifier::print(std::ostream& out)
{
    return *shmCall<std::ostream*>(SHM_SIP_PROCESS_TBL, false, kSrc, &out,
                                   [&] { return &(out << *SIPPROCESSTBL); }, SHM_CATCH_STANDARD);
}
} // namespace XDM
