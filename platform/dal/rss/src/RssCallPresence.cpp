// Call presence of devices: which subscribers have it kept (a flag beside
// the subscriber record) and the connection states of a device's calls by
// medium, as call control last reported them.
#include "RssSideTables.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"

#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalKeptRows.h"
#include "DalStmt.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace RSS
{
namespace
{
// The two tables are independent: the first holds the flag by subscriber id, the second one text
// of states per medium by dn. An empty text means no calls of that medium.
const char* const kCallPresenceSchema = "CREATE TABLE IF NOT EXISTS rss_subscriber_presence("
                                    " subscriber_id TEXT PRIMARY KEY,"
                                    " presence INTEGER NOT NULL DEFAULT 0);"
                                    "CREATE TABLE IF NOT EXISTS rss_call_presence("
                                    " dn TEXT PRIMARY KEY,"
                                    " audio TEXT NOT NULL DEFAULT '',"
                                    " message TEXT NOT NULL DEFAULT '',"
                                    " video TEXT NOT NULL DEFAULT '')";

DAL::cDalConnection* presenceConnection() { return DAL::dalNodeConnection(kCallPresenceSchema); }

// Presence flags read (0 also for a subscriber without one), kept while the
// node database is unchanged: every call reads its parties' flags.
DAL::cDalKeptRows<std::string, uint8_t>& keptFlags()
{
    // Created on first use and never deleted, so the reference stays valid until the process ends,
    // even while other static objects are being destroyed.
    static auto* kept = new DAL::cDalKeptRows<std::string, uint8_t>(16384);
    return *kept;
}

// The id must fit a buffer of RSS_SUBSCRIBER_ID_SIZE with its terminator. The same test guards the
// dn keys of rss_call_presence.
bool presenceUsableId(const char* id) { return id != nullptr && *id != '\0' && std::strlen(id) < RSS_SUBSCRIBER_ID_SIZE; }

// States as decimal text, comma-separated.
std::string presenceJoined(int32_t count, const int32_t* states)
{
    // States {3, -1, 7} become "3,-1,7". A count of 0 or a null array gives an empty text, which
    // presenceSplit turns back into an empty list.
    std::string text;
    for (int32_t i = 0; states != nullptr && i < count; ++i)
    {
        if (!text.empty())
            text += ',';
        text += std::to_string(states[i]);
    }
    return text;
}

// Reverses presenceJoined. For "3,-1,7" strtol reads 3 and stops at the comma, p moves one past
// it, and the next round reads -1. Reading ends at the first piece that is not a number; the
// values before it are kept.
void presenceSplit(const char* text, std::vector<int32_t>& out)
{
    out.clear();
    for (const char* p = text; p != nullptr && *p != '\0';)
    {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // strtol consumed nothing, so p could not advance and the loop would never end without
        // this break.
        if (end == p)
            break;
        out.push_back(static_cast<int32_t>(v));
        p = *end == ',' ? end + 1 : end;
    }
}
} // namespace

// Hands out the connection with this schema applied, since presenceConnection is not visible
// outside this source.
DAL::cDalConnection* rssPresenceConnection() { return presenceConnection(); }

// For a caller that has already read the flag itself: it is kept under the generation passed in,
// so that must be the one that was current when the flag was read. An unusable id is silently
// ignored.
void rssKeepPresenceFlag(uint64_t generation, const char* id, uint8_t presenceFlag)
{
    if (presenceUsableId(id))
        keptFlags().keep(generation, id, presenceFlag);
}

// Writes only the table and leaves keptFlags() alone; readers look flags up by generation.
int rssSeedSubscriberPresence(const char* id, uint8_t presenceFlag)
{
    if (!presenceUsableId(id))
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = presenceConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_subscriber_presence(subscriber_id, presence) VALUES(?1, ?2)"
                             " ON CONFLICT(subscriber_id) DO UPDATE SET presence = excluded.presence");
    if (!st.bind(id, static_cast<int>(presenceFlag)))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}

// Looks in the kept flags first and queries only on a miss. A subscriber without a row is not an
// error: the result is RSS_OK with flag 0. The flag is also 0 after a bad argument.
int rssReadPresenceFlag(const char* id, uint8_t& presenceFlag)
{
    presenceFlag = 0;
    if (!presenceUsableId(id))
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = DAL::dalNodeConnection(kCallPresenceSchema);
    if (db == nullptr)
        return RSS_DB_FAILURE;
    // Taken before the query on purpose. If another write lands in between, the flag is filed
    // under the older generation; a generation taken afterwards could make an outdated flag look
    // current.
    const uint64_t generation = DAL::dalNodeReadGeneration(db);
    if (keptFlags().find(generation, id, presenceFlag))
        return RSS_OK;
    DAL::cDalNodeStmt st(db, "SELECT presence FROM rss_subscriber_presence WHERE subscriber_id = ?1",
                         DAL::cDalNodeStmt::KEPT);
    if (!st.bind(id))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc == DAL::eDalRow::FAILED)
        return RSS_DB_FAILURE;
    // Any stored value other than 0 reads as 1, so a stored 5 gives 1. Without a row the 0 set at
    // the top stands.
    if (rc == DAL::eDalRow::ROW)
        presenceFlag = static_cast<uint8_t>(st.columnInt(0) != 0 ? 1 : 0);
    // The 0 of a subscriber without a row is kept too, which spares the next call the same
    // fruitless query.
    keptFlags().keep(generation, id, presenceFlag);
    return RSS_OK;
}

// Each report replaces all three media of the device. A medium reported with count 0 is stored as
// empty text, so its earlier states are gone; nothing is merged with the previous report.
int SubStatusTblModifier::presenceTriggerCTIGATE(const char* dn, int32_t audioCount, const int32_t* audioStates,
                                                 int32_t messageCount, const int32_t* messageStates,
                                                 int32_t videoCount, const int32_t* videoStates)
{
    if (!presenceUsableId(dn) || audioCount < 0 || messageCount < 0 || videoCount < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = presenceConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_call_presence(dn, audio, message, video) VALUES(?1, ?2, ?3, ?4)"
                             " ON CONFLICT(dn) DO UPDATE SET"
                             " audio = excluded.audio, message = excluded.message, video = excluded.video");
    if (!st.bind(dn, presenceJoined(audioCount, audioStates), presenceJoined(messageCount, messageStates),
                 presenceJoined(videoCount, videoStates)))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}

// The lists are cleared before any check, so they are empty after every failure. A device never
// reported gives RSS_NO_SUCH_SUBSCRIBER, while one reported without calls gives RSS_OK and three
// empty lists.
int SubStatusTblModifier::readCallPresence(const char* dn, std::vector<int32_t>& audio, std::vector<int32_t>& message,
                                           std::vector<int32_t>& video)
{
    audio.clear();
    message.clear();
    video.clear();
    if (!presenceUsableId(dn))
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = presenceConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT audio, message, video FROM rss_call_presence WHERE dn = ?1");
    if (!st.bind(dn))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc == DAL::eDalRow::FAILED)
        return RSS_DB_FAILURE;
    if (rc != DAL::eDalRow::ROW)
        return RSS_NO_SUCH_SUBSCRIBER;
    // One buffer per medium, in the column order of the SELECT: audio, message, video. The three
    // splits below depend on that order.
    char text[3][1024] = {};
    for (int i = 0; i < 3; ++i)
        st.columnText(i, text[i], sizeof text[i]);
    presenceSplit(text[0], audio);
    presenceSplit(text[1], message);
    presenceSplit(text[2], video);
    return RSS_OK;
}
} // namespace RSS
