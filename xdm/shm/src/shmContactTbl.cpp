#include "ShmContactTbl.h"

#include "OpTime.h"
#include "ShmTables.h"

#include <cstdio>
#include <iomanip>

namespace XDMI
{
ShmContactTbl* CONTACTTBL = nullptr;

namespace
{
using tContactMgr = ShmContactTblStorMgr;
constexpr const char* kContactHyphens = "/*--------------------------------------------------------";

// The expiry key this thread's walk delivered last.
thread_local ShmContactKey t_contactPosition;
thread_local bool t_contactWalking = false;

void traceAbsent(const char* function, int id)
{
    if (XDM::XdmTracing::isActive(AUC_DEBUG_INFO))
        XDM::XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> Did not find contactId = %d", function, __LINE__, id);
}
} // namespace

std::ostream& operator<<(std::ostream& out, const ShmContactKey& key)
{
    return out << key.m_contactId << '\t' << wibCtime(static_cast<std::time_t>(key.m_expirationTime)) << '\n';
}

XDM::ShmContactData* ShmContactTbl::record(std::uint32_t off) const
{
    return CMN::resolve<XDM::ShmContactData, tContactMgr>(off);
}

bool ShmContactTbl::add(const XDM::ShmContact& contact)
{
    if (m_byId.findOffset(contact.m_contactId) != 0)
        return true;
    const std::uint32_t rec = CMN::allocate<XDM::ShmContactData, tContactMgr>();
    *record(rec) = contact;
    std::uint32_t idNode = 0;
    try
    {
        idNode = m_byId.insert(contact.m_contactId, rec);
        m_byExpiry.insert(contact, rec);
    }
    catch (const std::bad_alloc&)
    {
        // All or nothing: undo what was linked (erasing allocates nothing).
        if (idNode != 0)
            m_byId.erase(contact.m_contactId);
        CMN::release<tContactMgr>(rec);
        throw;
    }
    return true;
}

bool ShmContactTbl::modify(std::int32_t contactId, const XDM::ShmContact& contact)
{
    const tById::Node* n = m_byId.find(contactId);
    if (n == nullptr)
        return add(contact);
    XDM::ShmContactData* rec = record(n->m_value);
    if (rec == nullptr)
        throw std::runtime_error(CMN::kDamagedReference);
    const ShmContactKey oldKey(rec->m_contactId, rec->m_expirationTime);
    XDM::ShmContact moved = *rec;
    moved.m_expirationTime = contact.m_expirationTime;
    // The new expiry node first: a full arena leaves the old one in place.
    if (ShmContactKey(moved) != oldKey)
    {
        m_byExpiry.insert(moved, n->m_value);
        XDM::ShmContact old = *rec;
        m_byExpiry.erase(old);
    }
    rec->m_expirationTime = contact.m_expirationTime;
    rec->m_timeToLive = contact.m_timeToLive;
    return true;
}

bool ShmContactTbl::modify(std::int32_t contactId, const XDM::ShmContact& contact, XDM::ShmContact& before)
{
    before.m_timeToLive = 0;
    before.m_expirationTime = 0;
    const tById::Node* n = m_byId.find(contactId);
    const XDM::ShmContactData* rec = n != nullptr ? record(n->m_value) : nullptr;
    if (rec != nullptr)
    {
        before.m_timeToLive = rec->m_timeToLive;
        before.m_expirationTime = rec->m_expirationTime;
    }
    else if (n == nullptr)
    {
        // As the two reads it replaces report a contact not there.
        traceAbsent("ShmContactTbl::getTimeToLive", contactId);
        traceAbsent("ShmContactTbl::getExpirationTime", contactId);
    }
    return modify(contactId, contact);
}

bool ShmContactTbl::remove(std::int32_t contactId)
{
    const tById::Node* n = m_byId.find(contactId);
    if (n == nullptr)
    {
        traceAbsent("ShmContactTbl::remove", contactId);
        return true;
    }
    const std::uint32_t rec = n->m_value;
    const XDM::ShmContact copy = record(rec) != nullptr ? *record(rec) : XDM::ShmContact{contactId, 0, 0, 0};
    m_byId.erase(contactId);
    m_byExpiry.erase(copy);
    CMN::release<tContactMgr>(rec);
    return true;
}

std::int32_t ShmContactTbl::field(std::int32_t contactId, std::int32_t XDM::ShmContact::*member,
                                  const char* function) const
{
    const tById::Node* n = m_byId.find(contactId);
    if (n == nullptr)
    {
        traceAbsent(function, contactId);
        return 0;
    }
    const XDM::ShmContactData* rec = record(n->m_value);
    return rec != nullptr ? rec->*member : 0;
}

std::int32_t ShmContactTbl::getExpirationTime(std::int32_t contactId) const
{
    return field(contactId, &XDM::ShmContact::m_expirationTime, "ShmContactTbl::getExpirationTime");
}

std::int32_t ShmContactTbl::getTimeToLive(std::int32_t contactId) const
{
    return field(contactId, &XDM::ShmContact::m_timeToLive, "ShmContactTbl::getTimeToLive");
}

bool ShmContactTbl::deliver(const tByExpiry::Node* node, XDM::ShmContact& contact) const
{
    if (node == nullptr)
    {
        t_contactWalking = false;
        return false;
    }
    t_contactWalking = true;
    t_contactPosition = node->m_key;
    const XDM::ShmContactData* rec = record(node->m_value);
    if (rec == nullptr)
        return false;
    contact = *rec;
    return true;
}

bool ShmContactTbl::getFirst(XDM::ShmContact& contact) const { return deliver(m_byExpiry.first(), contact); }

bool ShmContactTbl::getNext(XDM::ShmContact& contact) const
{
    if (!t_contactWalking)
        return false;
    return deliver(m_byExpiry.after(t_contactPosition), contact);
}

std::int32_t ShmContactTbl::getTotalContacts() const { return static_cast<std::int32_t>(m_byId.size()); }

bool ShmContactTbl::check() const
{
    const long ids = m_byId.check();
    const long expiries = m_byExpiry.check();
    if (ids < 0 || ids != expiries)
        return false;
    for (const tById::Node* n = m_byId.first(); n != nullptr; n = m_byId.next(n))
    {
        const XDM::ShmContactData* rec = record(n->m_value);
        if (rec == nullptr || rec->m_contactId != n->m_key ||
            m_byExpiry.findOffset(ShmContactKey(*rec)) == 0)
            return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const ShmContactTbl& table)
{
    out << kContactHyphens << std::endl;
    out << "/* [" << ShmContactTbl::SHM_TABLE_NAME << "] TABLE " << std::endl;
    out << kContactHyphens << std::endl;
    out << "/* Contact ID     Endpoint ID    TTL\tExpiration Time   " << std::endl;
    out << kContactHyphens << std::endl;
    for (auto* n = table.m_byExpiry.first(); n != nullptr; n = table.m_byExpiry.next(n))
    {
        const XDM::ShmContactData* rec = table.record(n->m_value);
        if (rec == nullptr)
        {
            if (XDM::XdmTracing::isActive(AUC_DEBUG_CRITICAL))
                XDM::XdmTracing::traceDirect(AUC_DEBUG_CRITICAL, "Found invalid object in %s table",
                                             ShmContactTbl::SHM_TABLE_NAME);
            continue;
        }
        out << "  " << std::left << std::setw(14) << rec->m_contactId << ' ' << std::setw(14) << rec->m_endpointId
            << ' ' << std::setw(6) << rec->m_timeToLive << ' ' << std::right << '(' << rec->m_expirationTime << ") "
            << wibCtime(static_cast<std::time_t>(rec->m_expirationTime));
    }
    return out;
}

sShmTable& contactTableDesc()
{
    static sShmTable t = describeTable<ShmContactTbl, tContactMgr, CONTACTTBL>("Contact", "mappedContactTbl", "mappedContactTblAddr", &ShmConfig::m_mappedContactTblSize, &shmLock);
    return t;
}
} // namespace XDMI

namespace XDM
{
using namespace XDMI;
namespace
{
constexpr const char* kSrc = "src/shmContactTblModifier";
}

bool ShmContactTblModifier::add(const ShmContact& contact)
{
    return shmCall(SHM_CONTACT_TBL, true, kSrc, false, [&] { return CONTACTTBL->add(contact); });
}

bool ShmContactTblModifier::modify(int contactId, const ShmContact& contact)
{
    return shmCall(SHM_CONTACT_TBL, true, kSrc, false, [&] { return CONTACTTBL->modify(contactId, contact); });
}

bool ShmContactTblModifier::modify(int contactId, const ShmContact& contact, ShmContact& before)
{
    return shmCall(SHM_CONTACT_TBL, true, kSrc, false, [&] { return CONTACTTBL->modify(contactId, contact, before); });
}

bool ShmContactTblModifier::remove(int contactId)
{
    return shmCall(SHM_CONTACT_TBL, true, kSrc, false, [&] { return CONTACTTBL->remove(contactId); });
}

int ShmContactTblModifier::getExpirationTime(int contactId)
{
    return shmCall(SHM_CONTACT_TBL, false, kSrc, 0, [&] { return CONTACTTBL->getExpirationTime(contactId); },
                   SHM_CATCH_MAPS);
}

int ShmContactTblModifier::getTimeToLive(int contactId)
{
    return shmCall(SHM_CONTACT_TBL, false, kSrc, 0, [&] { return CONTACTTBL->getTimeToLive(contactId); },
                   SHM_CATCH_MAPS);
}

bool ShmContactTblModifier::getFirst(ShmContact& contact)
{
    return shmCall(SHM_CONTACT_TBL, false, kSrc, false, [&] { return CONTACTTBL->getFirst(contact); },
                   SHM_CATCH_MAPS);
}

bool ShmContactTblModifier::getNext(ShmContact& contact)
{
    return shmCall(SHM_CONTACT_TBL, false, kSrc, false, [&] { return CONTACTTBL->getNext(contact); },
                   SHM_CATCH_MAPS);
}

int ShmContactTblModifier::getTotalContacts()
{
    return shmCall(SHM_CONTACT_TBL, false, kSrc, 0, [] { return CONTACTTBL->getTotalContacts(); },
                   SHM_CATCH_STANDARD);
}

std::ostream& ShmContactTblModifier::print(std::ostream& out)
{
    return *shmCall<std::ostream*>(SHM_CONTACT_TBL, false, kSrc, &out, [&] { return &(out << *CONTACTTBL); },
                                  SHM_CATCH_STANDARD);
}
} // namespace XDM
