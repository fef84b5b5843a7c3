// Keysets and their line appearances in the node database.
#include "RssKeysetLines.h"

#include "DalNodeDb.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace RSS
{
namespace
{
// The combined key lets a dn appear on many keysets but only once on each. keyset_index has no
// foreign key, so lines can exist for a keyset without a row in rss_keyset.
const char* const kKeysetLinesSchema =
    "CREATE TABLE IF NOT EXISTS rss_keyset(profile_id INTEGER PRIMARY KEY, primary_line INTEGER NOT NULL DEFAULT 0, "
    "phantom_line INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS rss_keyset_line(keyset_index INTEGER NOT NULL, line_dn TEXT NOT NULL, "
    "mode1 INTEGER NOT NULL DEFAULT 0, mode2 INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(keyset_index, line_dn))";

DAL::cDalConnection* keysetLinesConnection() { return DAL::dalNodeConnection(kKeysetLinesSchema); }

// Tells whether a fixed-size field holds a complete C string; the search never leaves the given
// size.
bool terminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }
} // namespace

// Reads into a separate record so that m_SubscriberIndex is the only field of rec that changes,
// and only on RSS_OK. Error codes of the subscriber read are passed on as they are.
int readSubscriberIndexFromId(SubscriberSvc& rec)
{
    if (!terminated(rec.m_SubscriberID, sizeof rec.m_SubscriberID) || rec.m_SubscriberID[0] == '\0')
        return RSS_BAD_ARGUMENT;
    SubscriberSvc read;
    std::memcpy(read.m_SubscriberID, rec.m_SubscriberID, sizeof read.m_SubscriberID);
    const int rc = SubSvcTblModifier::readSubSvcEntry(read);
    if (rc == RSS_OK)
        rec.m_SubscriberIndex = read.m_SubscriberIndex;
    return rc;
}

// m_profileId is the key and stays as given; the two line fields are set only when the row was
// found.
int readKeysetProfile(KeysetProfile& profile)
{
    if (profile.m_profileId < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = keysetLinesConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT primary_line, phantom_line FROM rss_keyset WHERE profile_id = ?1",
                     DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<int>(profile.m_profileId)))
        return RSS_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW:
        profile.m_PrimaryLine = st.columnInt(0);
        profile.m_PhantomLine = st.columnInt(1);
        return RSS_OK;
    case DAL::eDalRow::DONE: return RSS_NO_SUCH_SUBSCRIBER;
    default: return RSS_DB_FAILURE;
    }
}

// Goes from subscriber id to index and from index to keyset profile; a subscriber is a keyset when
// that profile exists. A failed read also gives false, so false alone does not prove that the
// subscriber is no keyset.
bool isSubKeyset(const SubscriberSvc& rec)
{
    // The index in rec is not relied on: the copy gets a fresh one looked up from the id.
    SubscriberSvc read = rec;
    if (readSubscriberIndexFromId(read) != RSS_OK)
        return false;
    KeysetProfile profile;
    profile.m_profileId = read.m_SubscriberIndex;
    return readKeysetProfile(profile) == RSS_OK;
}

// Success is RSS_KEYSET_LINE_APPEARANCE here, not RSS_OK. Both modes are 0 on every other return.
int checkForKeysetLineAppearance(const char* keysetIndex, const char* lineDn, int& mode1, int& mode2)
{
    mode1 = mode2 = 0;
    // The empty text has to be refused here: strtol would turn it into 0 with end at the
    // terminator, and it would pass as keyset 0.
    if (keysetIndex == nullptr || lineDn == nullptr || *keysetIndex == '\0')
        return RSS_BAD_ARGUMENT;
    // strtol sets errno on overflow but does not clear it, so an old value would otherwise look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long index = std::strtol(keysetIndex, &end, 10);
    // The text must be a whole number that fits an int: "12" passes, "12a" and "-1" do not. The
    // range test also makes the cast in the bind below lossless.
    if (errno != 0 || *end != '\0' || index < 0 || index > INT_MAX)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = keysetLinesConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT mode1, mode2 FROM rss_keyset_line WHERE keyset_index = ?1 AND line_dn = ?2",
                     DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<int>(index), lineDn))
        return RSS_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW:
        mode1 = st.columnInt(0);
        mode2 = st.columnInt(1);
        return RSS_KEYSET_LINE_APPEARANCE;
    case DAL::eDalRow::DONE: return RSS_NO_SUCH_SUBSCRIBER;
    default: return RSS_DB_FAILURE;
    }
}

// A keyset without lines gives RSS_OK and an empty list, and so does an index that belongs to no
// keyset. If a step fails midway, the lines read before it remain in the list.
int rssReadKeysetLines(int32_t keysetIndex, std::list<KeysetLineAppearance>& lines)
{
    lines.clear();
    if (keysetIndex < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = keysetLinesConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    // Ordering by rowid gives the lines in the order they were added, which is the order
    // rssSeedKeysetLine maintains.
    DAL::cDalNodeStmt st(db, "SELECT line_dn, mode1, mode2 FROM rss_keyset_line WHERE keyset_index = ?1 ORDER BY rowid",
                     DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<int>(keysetIndex)))
        return RSS_DB_FAILURE;
    for (;;)
    {
        const DAL::eDalRow rc = st.step();
        if (rc == DAL::eDalRow::DONE)
            return RSS_OK;
        if (rc != DAL::eDalRow::ROW)
            return RSS_DB_FAILURE;
        KeysetLineAppearance line;
        st.columnText(0, line.m_dn, sizeof line.m_dn);
        line.m_mode1 = st.columnInt(1);
        line.m_mode2 = st.columnInt(2);
        lines.push_back(line);
    }
}

// The opposite direction of rssReadKeysetLines: from a line to the indexes of the keysets showing
// it. The indexes come in ascending order without duplicates, since the table key allows a line
// once per keyset. No match is RSS_OK with an empty list.
int rssReadKeysetsWithLine(const char* lineDn, std::list<int32_t>& keysets)
{
    keysets.clear();
    if (lineDn == nullptr || *lineDn == '\0')
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = keysetLinesConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT keyset_index FROM rss_keyset_line WHERE line_dn = ?1 ORDER BY keyset_index",
                     DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(lineDn))
        return RSS_DB_FAILURE;
    for (;;)
    {
        const DAL::eDalRow rc = st.step();
        if (rc == DAL::eDalRow::DONE)
            return RSS_OK;
        if (rc != DAL::eDalRow::ROW)
            return RSS_DB_FAILURE;
        keysets.push_back(st.columnInt(0));
    }
}

// Replaces both line fields of an existing profile; rows of rss_keyset_line are not touched.
int rssSeedKeysetProfile(const KeysetProfile& profile)
{
    if (profile.m_profileId < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = keysetLinesConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_keyset(profile_id, primary_line, phantom_line) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(profile_id) DO UPDATE SET primary_line = excluded.primary_line,"
                             " phantom_line = excluded.phantom_line");
    if (!st.bind(static_cast<int>(profile.m_profileId), static_cast<int>(profile.m_PrimaryLine),
                 static_cast<int>(profile.m_PhantomLine)))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}

// Seeding moves a line to the end. With A, B, C on a keyset, seeding A again gives B, C, A,
// carrying the new modes.
int rssSeedKeysetLine(int32_t keysetIndex, const char* lineDn, int mode1, int mode2)
{
    if (keysetIndex < 0 || lineDn == nullptr || *lineDn == '\0')
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = keysetLinesConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    // A line seeded again is a new appearance, last of the keyset's: the
    // old one goes first, in one transaction.
    const bool written = DAL::dalNodeWrite(db, [&] {
        // The delete has to run before the insert, or the primary key would refuse the new row. An
        // upsert would not do instead: it keeps the old rowid and with it the old position.
        DAL::cDalNodeStmt old(db, "DELETE FROM rss_keyset_line WHERE keyset_index = ?1 AND line_dn = ?2");
        DAL::cDalNodeStmt st(db, "INSERT INTO rss_keyset_line(keyset_index, line_dn, mode1, mode2)"
                                 " VALUES(?1, ?2, ?3, ?4)");
        // The chain stops at the first failure, so nothing is inserted after a failed delete, and
        // dalNodeWrite receives false.
        return old.bind(static_cast<int>(keysetIndex), lineDn) && old.run() &&
               st.bind(static_cast<int>(keysetIndex), lineDn, mode1, mode2) && st.run();
    });
    return written ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS
