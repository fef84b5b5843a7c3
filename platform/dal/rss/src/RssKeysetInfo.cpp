// Keyset information of endpoint profiles in the node database.
#include "RssKeysetInfo.h"

#include "DalNodeDb.h"
#include "RssKeysetLines.h"

#include <cstring>

namespace RSS
{
namespace
{
// Only the two indicators live here; the line appearances of a profile are rows of
// rss_keyset_line, keyed by the same number.
const char* const kKeysetSchema = "CREATE TABLE IF NOT EXISTS rss_keyset_info(profile_id INTEGER PRIMARY KEY, "
                                  "cfwd_notify INTEGER NOT NULL DEFAULT 1, private_line INTEGER NOT NULL DEFAULT 0)";

DAL::cDalConnection* keysetConnection() { return DAL::dalNodeConnection(kKeysetSchema); }
} // namespace

// Joins the profile's own row with its line appearances. info is changed only after both were
// read, so on any error the caller's record is as it was.
int KeysetInfoTblModifier::readKeysetInfoEntry(KeysetInfo& info)
{
    if (info.m_profileId < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = keysetConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT cfwd_notify, private_line FROM rss_keyset_info WHERE profile_id = ?1");
    if (!st.bind(static_cast<int>(info.m_profileId)))
        return RSS_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW:
    {
        std::list<KeysetLineAppearance> lines;
        // The lines go into a local list first. Any failure here is reported as RSS_DB_FAILURE,
        // not as a missing profile, because the profile row does exist.
        if (rssReadKeysetLines(info.m_profileId, lines) != RSS_OK)
            return RSS_DB_FAILURE;
        info.m_cfwdNotifyIndicator = static_cast<uint8_t>(st.columnInt(0));
        info.m_privateLine = static_cast<uint8_t>(st.columnInt(1));
        info.m_lineAppearances = std::move(lines);
        return RSS_OK;
    }
    case DAL::eDalRow::DONE: return RSS_NO_SUCH_SUBSCRIBER;
    default: return RSS_DB_FAILURE;
    }
}

// Builds the list of the line itself, followed by the keysets that show it, in ascending index
// order. For a line shown on keysets 4 and 9 the result is the line, 4, 9. A line on no keyset
// gives a list of one.
int KeysetInfoTblModifier::getDNsWSpecificLineApp(const SubscriberSvc& rec, std::list<SubscriberSvc>& carriers)
{
    // The terminator is looked for first, because the id is later used as a C string.
    if (std::memchr(rec.m_SubscriberID, '\0', sizeof rec.m_SubscriberID) == nullptr || rec.m_SubscriberID[0] == '\0')
        return RSS_BAD_ARGUMENT;
    SubscriberSvc line;
    std::memcpy(line.m_SubscriberID, rec.m_SubscriberID, sizeof line.m_SubscriberID);
    int rc = SubSvcTblModifier::readSubSvcEntry(line);
    if (rc != RSS_OK)
        return rc;
    std::list<int32_t> keysets;
    rc = rssReadKeysetsWithLine(line.m_SubscriberID, keysets);
    if (rc != RSS_OK)
        return rc;
    std::list<SubscriberSvc> found{line};
    for (int32_t index : keysets)
    {
        SubscriberSvc keyset;
        // Here the lookup goes by index, while the line above was read by its id.
        keyset.m_SubscriberIndex = index;
        rc = SubSvcTblModifier::readSubSvcEntry(keyset);
        if (rc == RSS_NO_SUCH_SUBSCRIBER)
            continue;  // a key left behind by a removed keyset
        if (rc != RSS_OK)
            return rc;
        // A keyset can show its own number as a line; that subscriber already heads the list and
        // must not appear twice.
        if (std::strcmp(keyset.m_SubscriberID, line.m_SubscriberID) != 0)
            found.push_back(keyset);
    }
    // Assigned only at the end, so an error halfway leaves the caller's list unchanged.
    carriers = std::move(found);
    return RSS_OK;
}

// Writes the two indicators only. m_lineAppearances is not stored from here; lines are added one
// by one with rssSeedKeysetLine.
int rssSeedKeysetInfo(const KeysetInfo& info)
{
    if (info.m_profileId < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = keysetConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_keyset_info(profile_id, cfwd_notify, private_line) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(profile_id) DO UPDATE SET cfwd_notify = excluded.cfwd_notify,"
                             " private_line = excluded.private_line");
    if (!st.bind(static_cast<int>(info.m_profileId), static_cast<int>(info.m_cfwdNotifyIndicator),
                 static_cast<int>(info.m_privateLine)))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS
