#include "ShmAssocEpTbl.h"

#include "ShmTables.h"

#include <cstdio>

namespace XDMI
{
ShmAssocEpTbl* ASSOCEPTBL = nullptr;

namespace
{
using tAssocMgr = ShmAssocEpTblStorMgr;
constexpr const char* kAssocHyphens = "/*--------------------------------------------------------";

#define ATRACE(level, function, text, ...)                                                                     \
    do                                                                                                         \
    {                                                                                                          \
        if (XDM::XdmTracing::isActive(level))                                                                  \
            XDM::XdmTracing::traceDirect(level, "%s:%d> " text, function, __LINE__, __VA_ARGS__);              \
    } while (0)

ShmEpContact* pairAt(std::uint32_t off) { return CMN::resolve<ShmEpContact, tAssocMgr>(off); }
ShmAssocEpData* dataAt(std::uint32_t off) { return CMN::resolve<ShmAssocEpData, tAssocMgr>(off); }
} // namespace

void ShmAssocEpData::link(std::uint32_t pair, std::uint32_t nodeOff)
{
    m_list.linkFront(nodeOff, pair);
}

bool ShmAssocEpData::removeEpContact(std::int32_t endpointId, std::int32_t contactId)
{
    std::uint32_t prev = 0;
    std::uint32_t found = 0;
    std::uint32_t before = 0;
    m_list.walk([&](std::uint32_t off, const tList::Node& n) {
        const ShmEpContact* p = pairAt(n.m_elem);
        if (p != nullptr && p->m_endpointId == endpointId && p->m_contactId == contactId)
        {
            found = off;
            before = prev;
            return false;
        }
        prev = off;
        return true;
    });
    if (found == 0)
    {
        ATRACE(AUC_DEBUG_INFO, "ShmAssocEpData::removeEpContact", "Did not find entry matching epId=%d and cId=%d",
               endpointId, contactId);
        return false;
    }
    const std::uint32_t pair = m_list.node(found)->m_elem;
    m_list.removeAt(before, found);
    CMN::release<tAssocMgr>(pair);
    return true;
}

void ShmAssocEpData::clearEpContactList()
{
    while (!m_list.empty())
    {
        const std::uint32_t head = m_list.head();
        const std::uint32_t pair = m_list.node(head)->m_elem;
        m_list.removeAt(0, head);
        CMN::release<tAssocMgr>(pair);
    }
}

bool ShmAssocEpData::getEpContactList(std::vector<ShmAssocContacts>& out) const
{
    m_list.walk([&](std::uint32_t, const tList::Node& n) {
        if (const ShmEpContact* p = pairAt(n.m_elem))
            out.push_back({p->m_endpointId, p->m_contactId});
        return true;
    });
    return true;
}

bool ShmAssocEpData::check() const
{
    m_list.walk([](std::uint32_t, const tList::Node& n) {
        if (pairAt(n.m_elem) == nullptr)
            throw std::runtime_error(CMN::kDamagedReference);
        return true;
    });
    return true;
}

std::ostream& operator<<(std::ostream& out, const ShmAssocEpData& data)
{
    data.m_list.walk([&](std::uint32_t, const ShmAssocEpData::tList::Node& n) {
        if (const ShmEpContact* p = pairAt(n.m_elem))
        {
            char line[128];
            std::snprintf(line, sizeof(line), "                           %d              %d\n", p->m_endpointId,
                          p->m_contactId);
            out << line;
        }
        return true;
    });
    return out;
}

bool ShmAssocEpTbl::createAssocEp(std::int32_t assocEpId)
{
    if (m_map.findOffset(assocEpId) != 0)
    {
        ATRACE(AUC_DEBUG_WARNING, "ShmAssocEpTbl::createAssocEp", "Failed to create %s %d in XDM shared memory",
               SHM_TABLE_NAME, assocEpId);
        return false;
    }
    m_map.insert(assocEpId, 0);
    return true;
}

bool ShmAssocEpTbl::addEpContact(std::int32_t assocEpId, std::int32_t endpointId, std::int32_t contactId)
{
    tMap::Node* n = m_map.find(assocEpId);
    if (n == nullptr)
    {
        ATRACE(AUC_DEBUG_INFO, "ShmAssocEpTbl::addEpContact", "Did not find assocEpId=%d", assocEpId);
        return false;
    }
    // Every block first: a full arena leaves the entry as it was.
    std::uint32_t blocks[3] = {0, 0, 0};
    try
    {
        if (n->m_value == 0)
            blocks[0] = CMN::allocate<ShmAssocEpData, tAssocMgr>();
        blocks[1] = CMN::allocate<ShmEpContact, tAssocMgr>();
        blocks[2] = CMN::allocate<ShmAssocEpData::tList::Node, tAssocMgr>();
    }
    catch (...)
    {
        for (std::uint32_t b : blocks)
            CMN::release<tAssocMgr>(b);
        throw;
    }
    *pairAt(blocks[1]) = {endpointId, contactId};
    if (blocks[0] != 0)
        n->m_value = blocks[0];
    ShmAssocEpData* data = dataAt(n->m_value);
    data->link(blocks[1], blocks[2]);
    return true;
}

bool ShmAssocEpTbl::removeEpContact(std::int32_t assocEpId, std::int32_t endpointId, std::int32_t contactId)
{
    tMap::Node* n = m_map.find(assocEpId);
    if (n == nullptr)
    {
        ATRACE(AUC_DEBUG_INFO, "ShmAssocEpTbl::removeEpContact",
               "Did not find entry matching assocEpId=%d, epId=%d, cId=%d", assocEpId, endpointId, contactId);
        return false;
    }
    ShmAssocEpData* data = dataAt(n->m_value);
    if (data == nullptr || !data->removeEpContact(endpointId, contactId))
        return false;
    if (data->empty())
    {
        const std::uint32_t off = n->m_value;
        n->m_value = 0;
        CMN::release<tAssocMgr>(off);
    }
    return true;
}

bool ShmAssocEpTbl::removeAssocEp(std::int32_t assocEpId)
{
    tMap::Node* n = m_map.find(assocEpId);
    if (n == nullptr)
    {
        ATRACE(AUC_DEBUG_INFO, "ShmAssocEpTbl::removeAssocEp", "Did not find assocEpId=%d", assocEpId);
        return false;
    }
    if (ShmAssocEpData* data = dataAt(n->m_value))
    {
        data->clearEpContactList();
        const std::uint32_t off = n->m_value;
        n->m_value = 0;
        CMN::release<tAssocMgr>(off);
    }
    m_map.erase(assocEpId);
    return true;
}

bool ShmAssocEpTbl::getAssocEpList(std::int32_t assocEpId, std::vector<ShmAssocContacts>& out) const
{
    const tMap::Node* n = m_map.find(assocEpId);
    if (n == nullptr)
    {
        ATRACE(AUC_DEBUG_INFO, "ShmAssocEpTbl::getAssocEpList", "Did not find list for assocEpId=%d", assocEpId);
        return false;
    }
    if (const ShmAssocEpData* data = dataAt(n->m_value))
        return data->getEpContactList(out);
    return true;
}

bool ShmAssocEpTbl::check() const
{
    if (m_map.check() < 0)
        return false;
    for (const tMap::Node* n = m_map.first(); n != nullptr; n = m_map.next(n))
        if (const ShmAssocEpData* data = dataAt(n->m_value); data != nullptr && !data->check())
            return false;
    return true;
}

std::ostream& operator<<(std::ostream& out, const ShmAssocEpTbl& table)
{
    out << kAssocHyphens << std::endl;
    out << "/* [" << ShmAssocEpTbl::SHM_TABLE_NAME << "] TABLE " << std::endl;
    out << kAssocHyphens << std::endl;
    out << "/* assoc endpoint ID    endpoint ID    contact ID   " << std::endl;
    out << kAssocHyphens << std::endl;
    for (const auto* n = table.m_map.first(); n != nullptr; n = table.m_map.next(n))
    {
        out << "          " << n->m_key << std::endl;
        if (const ShmAssocEpData* data = dataAt(n->m_value))
            out << *data;
    }
    return out;
}

sShmTable& assocEpTableDesc()
{
    static sShmTable t = describeTable<ShmAssocEpTbl, tAssocMgr, ASSOCEPTBL>("ShmAssocEpTbl", "mappedAssocEpTbl", "mappedAssocEpTblAddr", &ShmConfig::m_mappedAssocEpTblSize, &shmLock);
    return t;
}
} // namespace XDMI

namespace XDM
{
using namespace XDMI;
namespace
{
constexpr const char* kSrc = "src/shmAssocEpTblModifier";
}

bool ShmAssocEpTblModifier::createAssocEp(int assocEpId)
{
    return shmCall(SHM_ASSOC_EP_TBL, true, kSrc, false, [&] { return ASSOCEPTBL->createAssocEp(assocEpId); });
}

bool ShmAssocEpTblModifier::removeAssocEp(int assocEpId)
{
    return shmCall(SHM_ASSOC_EP_TBL, true, kSrc, false, [&] { return ASSOCEPTBL->removeAssocEp(assocEpId); });
}

bool ShmAssocEpTblModifier::addEpContact(int assocEpId, int endpointId, int contactId)
{
    return shmCall(SHM_ASSOC_EP_TBL, true, kSrc, false,
                   [&] { return ASSOCEPTBL->addEpContact(assocEpId, endpointId, contactId); });
}

bool ShmAssocEpTblModifier::removeEpContact(int assocEpId, int endpointId, int contactId)
{
    return shmCall(SHM_ASSOC_EP_TBL, true, kSrc, false,
                   [&] { return ASSOCEPTBL->removeEpContact(assocEpId, endpointId, contactId); });
}

bool ShmAssocEpTblModifier::getAssocEpList(int assocEpId, std::vector<ShmAssocContacts>& out)
{
    // Catches std::runtime_error (the map's walk) by name, not std::bad_alloc.
    return shmCall(SHM_ASSOC_EP_TBL, false, kSrc, false, [&] { return ASSOCEPTBL->getAssocEpList(assocEpId, out); },
                   SHM_CATCH_MAPS);
}

std::ostream& ShmAssocEpTblModifier::print(std::ostream& out)
{
    // The print catches only std::exception (and any other).
    return *shmCall<std::ostream*>(SHM_ASSOC_EP_TBL, false, kSrc, &out, [&] { return &(out << *ASSOCEPTBL); },
                                   SHM_CATCH_STANDARD);
}
} // namespace XDM
