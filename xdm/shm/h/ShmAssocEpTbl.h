// The associated-endpoint table: for an associated endpoint, the (endpoint
// id, contact id) pairs of the contacts that name it. Entries are created and
// removed with their endpoint; pairs are added newest first (duplicates kept)
// and removed one at a time. Changes are all or nothing.
#pragma once

#include "CmnList.h"
#include "CmnMap.h"
#include "ShmStorMgr.h"

#include <cstdint>
#include <ostream>
#include <vector>

// A pair handed out to callers (process memory).
struct ShmAssocContacts
{
    std::int32_t m_endpointId = 0;
    std::int32_t m_contactId = 0;
};

namespace XDMI
{
struct ShmEpContact
{
    std::int32_t m_endpointId = 0;
    std::int32_t m_contactId = 0;
};

// The pairs of one entry (8 bytes): a reserved word and the list.
class ShmAssocEpData
{
public:
    using tList = CMN::List<ShmAssocEpTblStorMgr, std::uint32_t>;

    // Links a pair whose blocks the caller allocated (pair, list node).
    void link(std::uint32_t pair, std::uint32_t node);
    bool removeEpContact(std::int32_t endpointId, std::int32_t contactId);
    void clearEpContactList();
    bool getEpContactList(std::vector<ShmAssocContacts>& out) const;
    bool empty() const { return m_list.empty(); }
    bool check() const;
    friend std::ostream& operator<<(std::ostream& out, const ShmAssocEpData& data);

private:
    [[maybe_unused]] std::uint32_t m_reserved = 0;
    tList m_list;
};

class ShmAssocEpTbl
{
public:
    static constexpr const char* SHM_TABLE_NAME = "ShmAssocEpTbl";

    bool createAssocEp(std::int32_t assocEpId);
    bool removeAssocEp(std::int32_t assocEpId);
    bool addEpContact(std::int32_t assocEpId, std::int32_t endpointId, std::int32_t contactId);
    bool removeEpContact(std::int32_t assocEpId, std::int32_t endpointId, std::int32_t contactId);
    bool getAssocEpList(std::int32_t assocEpId, std::vector<ShmAssocContacts>& out) const;
    bool check() const;

    friend std::ostream& operator<<(std::ostream& out, const ShmAssocEpTbl& table);

private:
    using tMap = CMN::Map<ShmAssocEpTblStorMgr, int, int>;

    [[maybe_unused]] std::uint32_t m_changeMark = 0;
    tMap m_map;
};
static_assert(sizeof(ShmAssocEpTbl) == 32, "associated-endpoint table object is 32 bytes");

extern ShmAssocEpTbl* ASSOCEPTBL;
} // namespace XDMI

namespace XDM
{
class ShmAssocEpTblModifier
{
public:
    static bool createAssocEp(int assocEpId);
    static bool removeAssocEp(int assocEpId);
    static bool addEpContact(int assocEpId, int endpointId, int contactId);
    static bool removeEpContact(int assocEpId, int endpointId, int contactId);
    // Appends the entry's pairs (newest first) to out; false when absent.
    static bool getAssocEpList(int assocEpId, std::vector<ShmAssocContacts>& out);
    static std::ostream& print(std::ostream& out);
};
} // namespace XDM
