// The contact table: the dynamic contacts (registrations) of endpoints with
// their time to live and expiration time, kept as the caller gives them,
// indexed by contact id and by expiry (expiration time, then contact id).
//
// Changes are all or nothing: a full arena leaves the table as it was.
// Walks (getFirst/getNext) go in expiry order and keep their position per
// thread of each process (the key last delivered): each walk sees every
// remaining contact once, also when contacts are removed between its calls.
#pragma once

#include "CmnMap.h"
#include "ShmStorMgr.h"

#include <cstdint>
#include <ostream>

namespace XDM
{
// A contact as callers pass it (16 bytes).
struct ShmContact
{
    std::int32_t m_contactId = 0;
    std::int32_t m_endpointId = 0;
    std::int32_t m_timeToLive = 0;
    std::int32_t m_expirationTime = 0;
};
using ShmContactData = ShmContact;
} // namespace XDM

namespace XDMI
{
// Key of the expiry index.
struct ShmContactKey
{
    std::int32_t m_contactId = 0;
    std::int32_t m_expirationTime = 0;

    ShmContactKey() = default;
    ShmContactKey(std::int32_t id, std::int32_t expiration) : m_contactId(id), m_expirationTime(expiration) {}
    explicit ShmContactKey(const XDM::ShmContact& c) : m_contactId(c.m_contactId), m_expirationTime(c.m_expirationTime) {}

    bool operator==(const ShmContactKey& o) const
    {
        return m_contactId == o.m_contactId && m_expirationTime == o.m_expirationTime;
    }
    bool operator!=(const ShmContactKey& o) const { return !(*this == o); }
    bool operator<(const ShmContactKey& o) const
    {
        return m_expirationTime < o.m_expirationTime ||
               (m_expirationTime == o.m_expirationTime && m_contactId < o.m_contactId);
    }
    bool operator>(const ShmContactKey& o) const { return o < *this; }
};
// A contact record against a key: the record's contact id and expiration
// time stand for its key.
inline bool operator==(const XDM::ShmContact& c, const ShmContactKey& k) { return ShmContactKey(c) == k; }
inline bool operator!=(const XDM::ShmContact& c, const ShmContactKey& k) { return ShmContactKey(c) != k; }
inline bool operator<(const XDM::ShmContact& c, const ShmContactKey& k) { return ShmContactKey(c) < k; }
inline bool operator>(const XDM::ShmContact& c, const ShmContactKey& k) { return ShmContactKey(c) > k; }
std::ostream& operator<<(std::ostream& out, const ShmContactKey& key);

class ShmContactTbl
{
public:
    static constexpr const char* SHM_TABLE_NAME = "Contact";

    bool add(const XDM::ShmContact& contact);
    bool modify(std::int32_t contactId, const XDM::ShmContact& contact);
    // As modify; before: the contact's time to live and expiration time as
    // they were (both 0 when it was not there).
    bool modify(std::int32_t contactId, const XDM::ShmContact& contact, XDM::ShmContact& before);
    bool remove(std::int32_t contactId);
    std::int32_t getExpirationTime(std::int32_t contactId) const;
    std::int32_t getTimeToLive(std::int32_t contactId) const;
    bool getFirst(XDM::ShmContact& contact) const;
    bool getNext(XDM::ShmContact& contact) const;
    std::int32_t getTotalContacts() const;
    // Bounded structural check: both indexes sound and alike (recovery).
    bool check() const;

    friend std::ostream& operator<<(std::ostream& out, const ShmContactTbl& table);

private:
    using tById = CMN::Map<ShmContactTblStorMgr, int, int>;
    using tByExpiry = CMN::Map<ShmContactTblStorMgr, XDM::ShmContact, ShmContactKey>;

    XDM::ShmContactData* record(std::uint32_t off) const;
    // A field of a contact's record, 0 when the contact is absent.
    std::int32_t field(std::int32_t contactId, std::int32_t XDM::ShmContact::*member, const char* function) const;
    bool deliver(const tByExpiry::Node* node, XDM::ShmContact& contact) const;

    [[maybe_unused]] std::uint32_t m_changeMark = 0;
    tById m_byId;
    tByExpiry m_byExpiry;
    [[maybe_unused]] std::uint32_t m_filler = 0;
    [[maybe_unused]] std::uint64_t m_reserved = 0;  // walks keep their positions per thread
};
static_assert(sizeof(ShmContactTbl) == 80, "contact table object is 80 bytes");

extern ShmContactTbl* CONTACTTBL;
} // namespace XDMI

namespace XDM
{
class ShmContactTblModifier
{
public:
    static bool add(const ShmContact& contact);
    static bool modify(int contactId, const ShmContact& contact);
    // As modify, with the contact's time to live and expiration time before
    // the change (both 0 when it was not there) read under the same lock:
    // one table call where a read of the two and the change take three.
    static bool modify(int contactId, const ShmContact& contact, ShmContact& before);
    static bool remove(int contactId);
    static int getExpirationTime(int contactId);
    static int getTimeToLive(int contactId);
    static bool getFirst(ShmContact& contact);
    static bool getNext(ShmContact& contact);
    static std::ostream& print(std::ostream& out);
    static int getTotalContacts();
};
} // namespace XDM
