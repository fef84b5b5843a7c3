#include "ShmEpEncryptTbl.h"

#include "ShmTables.h"

#include <cstring>

namespace XDMI
{
XDM::ShmEpEncryptTbl* EPENCRYPTTBL = nullptr;
}

namespace XDM
{
namespace
{
using tEncryptMgr = XDMI::ShmEpEncryptTblStorMgr;
constexpr const char* kEncryptHyphens = "/*--------------------------------------------------------";

#define ETRACE(level, function, text, ...)                                                                     \
    do                                                                                                         \
    {                                                                                                          \
        if (XdmTracing::isActive(level))                                                                       \
            XdmTracing::traceDirect(level, "%s:%d> " text, "ShmEpEncryptTbl::" function, __LINE__,             \
                                    __VA_ARGS__);                                                              \
    } while (0)

ShmEpEncryptData* entryAt(std::uint32_t off) { return CMN::resolve<ShmEpEncryptData, tEncryptMgr>(off); }
} // namespace

std::ostream& operator<<(std::ostream& out, const ShmEpEncryptData& entry)
{
    return out << "epId=" << entry.m_endpointId << ", algo=" << entry.m_algorithm << ", keyId=" << entry.m_keyId
               << ", keyLen=" << std::strlen(entry.m_keyText.c_str());
}

bool ShmEpEncryptTbl::createEpEncrypt(const ShmEpEncrypt& r)
{
    ETRACE(AUC_DEBUG_INFO, "createEpEncrypt", "epId=%d, algo=%d, keyId=%d", r.m_endpointId, r.m_algorithm, r.m_keyId);
    if (m_map.findOffset(r.m_endpointId) != 0)
    {
        ETRACE(AUC_DEBUG_WARNING, "createEpEncrypt", "Did not create epId=%d, algo=%d, keyId=%d", r.m_endpointId,
               r.m_algorithm, r.m_keyId);
        return false;
    }
    const std::uint32_t off = CMN::allocate<ShmEpEncryptData, tEncryptMgr>();
    ShmEpEncryptData* e = entryAt(off);
    try
    {
        e->m_keyText.set_c_str(r.m_keyText.c_str());
        e->m_endpointId = r.m_endpointId;
        e->m_algorithm = r.m_algorithm;
        e->m_keyId = r.m_keyId;
        m_map.insert(r.m_endpointId, off);
    }
    catch (...)
    {
        CMN::destroy<ShmEpEncryptData, tEncryptMgr>(off);
        throw;
    }
    return true;
}

bool ShmEpEncryptTbl::modifyEpEncrypt(const ShmEpEncrypt& r)
{
    ETRACE(AUC_DEBUG_INFO, "modifyEpEncrypt", "epId=%d, algo=%d, keyId=%d", r.m_endpointId, r.m_algorithm, r.m_keyId);
    const tMap::Node* n = m_map.find(r.m_endpointId);
    if (n == nullptr)
    {
        ETRACE(AUC_DEBUG_WARNING, "modifyEpEncrypt", "Did not modify epId=%d, algo=%d, keyId=%d", r.m_endpointId,
               r.m_algorithm, r.m_keyId);
        return false;
    }
    if (ShmEpEncryptData* e = entryAt(n->m_value))
    {
        e->m_keyText.set_c_str(r.m_keyText.c_str());  // throws before anything changes
        e->m_algorithm = r.m_algorithm;
        e->m_keyId = r.m_keyId;
    }
    return true;
}

bool ShmEpEncryptTbl::removeEpEncrypt(const ShmEpEncrypt& r)
{
    ETRACE(AUC_DEBUG_INFO, "removeEpEncrypt", "epId=%d", r.m_endpointId);
    const tMap::Node* n = m_map.find(r.m_endpointId);
    if (n == nullptr)
    {
        ETRACE(AUC_DEBUG_WARNING, "removeEpEncrypt", "Did not remove epId=%d", r.m_endpointId);
        return false;
    }
    const std::uint32_t off = n->m_value;
    m_map.erase(r.m_endpointId);
    if (entryAt(off) != nullptr)
        CMN::destroy<ShmEpEncryptData, tEncryptMgr>(off);
    return true;
}

bool ShmEpEncryptTbl::getEpEncrypt(int endpointId, ShmEpEncrypt& r) const
{
    ETRACE(AUC_DEBUG_INFO, "getEpEncrypt", "epId=%d", endpointId);
    const tMap::Node* n = m_map.find(endpointId);
    if (n == nullptr)
    {
        ETRACE(AUC_DEBUG_WARNING, "getEpEncrypt", "Did not find epId=%d", endpointId);
        return false;
    }
    const ShmEpEncryptData* e = entryAt(n->m_value);
    if (e == nullptr)
        return false;
    r.m_endpointId = e->m_endpointId;
    r.m_algorithm = e->m_algorithm;
    r.m_keyId = e->m_keyId;
    r.m_keyText = e->m_keyText.c_str();
    return true;
}

void ShmEpEncryptTbl::resetAllEpEncryptKeyInfo()
{
    if (XdmTracing::isActive(AUC_DEBUG_INFO))
        XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> Clearing key info for all endpoints",
                                "ShmEpEncryptTbl::resetAllEpEncryptKeyInfo", __LINE__);
    for (const tMap::Node* n = m_map.first(); n != nullptr; n = m_map.next(n))
    {
        ShmEpEncryptData* e = entryAt(n->m_value);
        if (e == nullptr)
            continue;
        if (e->m_keyId == 0)
        {
            ETRACE(AUC_DEBUG_INFO, "resetAllEpEncryptKeyInfo", "epId=%d has no key info to reset", n->m_key);
            continue;
        }
        e->m_keyText.set_c_str("");
        e->m_keyId = 0;
        ETRACE(AUC_DEBUG_INFO, "resetAllEpEncryptKeyInfo", "Resetting key info for epId=%d", n->m_key);
    }
}

bool ShmEpEncryptTbl::check() const
{
    if (m_map.check() < 0)
        return false;
    for (const tMap::Node* n = m_map.first(); n != nullptr; n = m_map.next(n))
        if (const ShmEpEncryptData* e = entryAt(n->m_value); e != nullptr && e->m_endpointId != n->m_key)
            return false;
        else if (e != nullptr)
            (void)e->m_keyText.c_str();  // throws when the text leaves the arena
    return true;
}

std::ostream& operator<<(std::ostream& out, const ShmEpEncryptTbl& table)
{
    out << kEncryptHyphens << std::endl;
    out << "/* [" << ShmEpEncryptTbl::SHM_TABLE_NAME << "] TABLE " << std::endl;
    out << kEncryptHyphens << std::endl;
    out << "/* EndpointID   Algorithm   KeyID   Key" << std::endl;
    out << kEncryptHyphens << std::endl;
    for (const auto* n = table.m_map.first(); n != nullptr; n = table.m_map.next(n))
        if (const ShmEpEncryptData* e = entryAt(n->m_value))
            out << *e << std::endl;
    return out;
}

namespace
{
constexpr const char* kSrc = "src/shmEpEncryptTblModifier";
using XDMI::EPENCRYPTTBL;
using XDMI::shmCall;
using XDMI::SHM_EP_ENCRYPT_TBL;
} // namespace

bool ShmEpEncryptTblModifier::createEpEncrypt(const ShmEpEncrypt& record)
{
    return shmCall(SHM_EP_ENCRYPT_TBL, true, kSrc, false, [&] { return EPENCRYPTTBL->createEpEncrypt(record); });
}

bool ShmEpEncryptTblModifier::modifyEpEncrypt(const ShmEpEncrypt& record)
{
    return shmCall(SHM_EP_ENCRYPT_TBL, true, kSrc, false, [&] { return EPENCRYPTTBL->modifyEpEncrypt(record); });
}

bool ShmEpEncryptTblModifier::removeEpEncrypt(const ShmEpEncrypt& record)
{
    return shmCall(SHM_EP_ENCRYPT_TBL, true, kSrc, false, [&] { return EPENCRYPTTBL->removeEpEncrypt(record); });
}

bool ShmEpEncryptTblModifier::getEpEncrypt(int endpointId, ShmEpEncrypt& record)
{
    return shmCall(SHM_EP_ENCRYPT_TBL, false, kSrc, false,
                   [&] { return EPENCRYPTTBL->getEpEncrypt(endpointId, record); });
}

bool ShmEpEncryptTblModifier::resetAllEpEncryptKeyInfo()
{
    return shmCall(SHM_EP_ENCRYPT_TBL, true, kSrc, false, [] {
        EPENCRYPTTBL->resetAllEpEncryptKeyInfo();
        return true;
    });
}

std::ostream& ShmEpEncryptTblModifier::print(std::ostream& out)
{
    // The print catches only std::exception (and any other).
    return *shmCall<std::ostream*>(SHM_EP_ENCRYPT_TBL, false, kSrc, &out, [&] { return &(out << *EPENCRYPTTBL); },
                                   SHM_CATCH_STANDARD);
}
} // namespace XDM

namespace XDMI
{
sShmTable& epEncryptTableDesc()
{
    static sShmTable t = describeTable<XDM::ShmEpEncryptTbl, ShmEpEncryptTblStorMgr, EPENCRYPTTBL>("ShmEpEncryptTbl", "mappedEpEncryptTbl", "mappedEpEncryptTblAddr", &ShmConfig::m_mappedEpEncryptTblSize, &shmEncryptLock);
    return t;
}
} // namespace XDMI
