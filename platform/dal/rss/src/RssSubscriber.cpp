// Subscriber data read from the node database.
#include "RssSubscriber.h"

#include "RssSideTables.h"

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
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS rss_subscriber("
    " subscriber_index INTEGER PRIMARY KEY,"
    " subscriber_id TEXT UNIQUE,"
    " subscriber_dn TEXT NOT NULL,"
    " status TEXT NOT NULL DEFAULT '1',"
    " rate_area TEXT NOT NULL DEFAULT '',"
    " class_of_service TEXT NOT NULL DEFAULT '',"
    " language INTEGER NOT NULL DEFAULT 0,"
    " bg_id TEXT NOT NULL DEFAULT '',"
    " external INTEGER NOT NULL DEFAULT 0,"
    " dr_assigned INTEGER NOT NULL DEFAULT 0,"
    " time_zone TEXT NOT NULL DEFAULT '',"
    " department TEXT NOT NULL DEFAULT '',"
    " npid INTEGER NOT NULL DEFAULT 0,"
    " calling_location TEXT NOT NULL DEFAULT '',"
    " apply_intercept INTEGER NOT NULL DEFAULT 0)";

// The two look-ups of a record; every call reads one, so the statements are
// kept prepared per thread (the text's address is their key). Each reads
// the record's public-number indicator and presence flag with it (columns
// 15 and 16; NULL without a row of theirs) and the privacy setting kept for
// its index (column 17; 4 without one), one statement where four would be
// run.
const char* const kById =
    "SELECT s.subscriber_index, s.subscriber_id, s.subscriber_dn, s.status, s.rate_area, s.class_of_service,"
    " s.language, s.bg_id, s.external, s.dr_assigned, s.time_zone, s.department, s.npid, s.calling_location,"
    " s.apply_intercept,"
    " (SELECT n.public_number FROM rss_subscriber_number n WHERE n.subscriber_id = s.subscriber_id),"
    " (SELECT p.presence FROM rss_subscriber_presence p WHERE p.subscriber_id = s.subscriber_id),"
    " COALESCE((SELECT e.privacy FROM rss_ep_privacy e WHERE e.profile_index = s.subscriber_index), 4)"
    " FROM rss_subscriber s WHERE s.subscriber_id = ?1";
const char* const kByIndex =
    "SELECT s.subscriber_index, s.subscriber_id, s.subscriber_dn, s.status, s.rate_area, s.class_of_service,"
    " s.language, s.bg_id, s.external, s.dr_assigned, s.time_zone, s.department, s.npid, s.calling_location,"
    " s.apply_intercept,"
    " (SELECT n.public_number FROM rss_subscriber_number n WHERE n.subscriber_id = s.subscriber_id),"
    " (SELECT p.presence FROM rss_subscriber_presence p WHERE p.subscriber_id = s.subscriber_id),"
    " COALESCE((SELECT e.privacy FROM rss_ep_privacy e WHERE e.profile_index = s.subscriber_index), 4)"
    " FROM rss_subscriber s WHERE s.subscriber_index = ?1";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }

template <std::size_t N>
bool terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

template <std::size_t N>
bool fits(const char (&field)[N])
{
    return terminated(field);
}

bool fits(const char* text, std::size_t size) { return text != nullptr && std::strlen(text) < size; }

void fill(const DAL::cDalNodeStmt& st, SubscriberSvc& rec)
{
    rec = SubscriberSvc();
    rec.m_SubscriberIndex = st.columnInt(0);
    st.columnText(1, rec.m_SubscriberID);
    st.columnText(2, rec.m_SubscriberDN);
    st.columnText(3, rec.m_Status);
    st.columnText(4, rec.m_RateAreaId);
    st.columnText(5, rec.m_ClassOfServiceId);
    rec.m_LanguageId = st.columnInt(6);
    st.columnText(7, rec.m_BusinessGroupId);
    rec.m_External = st.columnInt(8) != 0 ? 1 : 0;
    rec.m_DrAssigned = st.columnInt(9) != 0 ? 1 : 0;
    st.columnText(10, rec.m_TimeZone);
    st.columnText(11, rec.m_Department);
    rec.m_NumberingPlanId = st.columnInt(12);
    st.columnText(13, rec.m_CallingLocation);
    rec.m_applyInterceptTreatment = st.columnInt(14) != 0 ? 1 : 0;
    // A record without an id has neither (they are kept by id).
    if (rec.m_SubscriberID[0] != '\0')
    {
        rec.m_PublicNumber = st.columnInt(15) != 0 ? 1 : 0;
        rec.m_PresenceFlag = static_cast<uint8_t>(st.columnInt(16) != 0 ? 1 : 0);
    }
    rec.m_EpPrivacy = st.columnInt(17);
}

// Records read, kept while the node database is unchanged: the outcome of
// a look-up by id ("i" and the id) or by index ("x" and the index), the
// public-number indicator and presence flag with the record.
struct sKeptRecord
{
    int m_rc = RSS_NO_SUCH_SUBSCRIBER;
    SubscriberSvc m_rec;
};
DAL::cDalKeptRows<std::string, sKeptRecord>& keptRecords()
{
    static auto* kept = new DAL::cDalKeptRows<std::string, sKeptRecord>(16384);
    return *kept;
}
std::string keptKey(const char* id) { return std::string("i") + id; }
std::string keptKey(int index) { return "x" + std::to_string(index); }

// Whether the id of a record read may have been cut to fit its field: its
// side data are then read under the id as the record holds it.
bool mayBeCut(const SubscriberSvc& rec)
{
    return std::strlen(rec.m_SubscriberID) + 1 >= sizeof rec.m_SubscriberID;
}

// Runs the query of one record (kById or kByIndex); RSS_OK with out filled.
template <typename K>
int readOne(const char* sql, const K& key, SubscriberSvc& out)
{
    DAL::cDalConnection* db = DAL::dalNodeConnection(kSchema);
    if (db == nullptr)
        return RSS_DB_FAILURE;
    const std::string kk = keptKey(key);
    // A kept record is copied once, straight into out.
    int keptRc = RSS_DB_FAILURE;
    if (keptRecords().use(DAL::dalNodeReadGeneration(db), kk, [&](const sKeptRecord& k) {
            keptRc = k.m_rc;
            if (k.m_rc == RSS_OK)
                out = k.m_rec;
        }))
        return keptRc;
    sKeptRecord kept;
    // The statement reads the tables beside the records too: they are made
    // first (their first making is a commit: the generation is taken after).
    if (rssNumberConnection() != db || rssPresenceConnection() != db || rssEpPrivacyConnection() != db)
        return RSS_DB_FAILURE;
    const uint64_t generation = DAL::dalNodeReadGeneration(db);
    DAL::cDalNodeStmt st(db, sql, DAL::cDalNodeStmt::KEPT);
    if (!st.bind(key))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW)
    {
        if (rc != DAL::eDalRow::DONE)
            return RSS_DB_FAILURE;
        keptRecords().keep(generation, kk, kept);
        return RSS_NO_SUCH_SUBSCRIBER;
    }
    fill(st, out);
    kept.m_rc = RSS_OK;
    kept.m_rec = out;
    keptRecords().keep(generation, kk, kept);
    // The presence flag's own reader is answered from what was read here
    // (under the id read: not under a cut one).
    if (out.m_SubscriberID[0] != '\0' && !mayBeCut(out))
        rssKeepPresenceFlag(generation, out.m_SubscriberID, out.m_PresenceFlag);
    return RSS_OK;
}
} // namespace

int SubSvcTblModifier::readSubSvcEntry(SubscriberSvc& rec)
{
    if (!terminated(rec.m_SubscriberID))
        return RSS_BAD_ARGUMENT;
    // The record is read into rec only when found (a failed or missing
    // look-up leaves it as it was); the key is taken from it before.
    int rc;
    if (rec.m_SubscriberID[0] != '\0')
    {
        char id[sizeof rec.m_SubscriberID];
        std::memcpy(id, rec.m_SubscriberID, sizeof id);
        rc = readOne(kById, static_cast<const char*>(id), rec);
    }
    else if (rec.m_SubscriberIndex >= 0)
        rc = readOne(kByIndex, static_cast<int>(rec.m_SubscriberIndex), rec);
    else
        return RSS_BAD_ARGUMENT;
    if (rc == RSS_OK)
    {
        // The record came with its public-number indicator and presence
        // flag (readOne), but for an id that fills its field.
        if (mayBeCut(rec) && rssReadPublicNumber(rec.m_SubscriberID, rec.m_PublicNumber) != RSS_OK)
            return RSS_DB_FAILURE;
        if (mayBeCut(rec) && rssReadPresenceFlag(rec.m_SubscriberID, rec.m_PresenceFlag) != RSS_OK)
            return RSS_DB_FAILURE;
    }
    return rc;
}

int SubSvcTblModifier::readSubscriberIdFromIndex(int32_t index, char* id, std::size_t size)
{
    if (id == nullptr || size == 0 || index < 0)
        return RSS_BAD_ARGUMENT;
    SubscriberSvc found;
    const int rc = readOne(kByIndex, static_cast<int>(index), found);
    if (rc != RSS_OK)
        return rc;
    if (std::strlen(found.m_SubscriberID) >= size)
        return RSS_BAD_ARGUMENT;
    std::strcpy(id, found.m_SubscriberID);
    return RSS_OK;
}

int SubSvcTblModifier::getSubSvcBgId(const char* dn, int32_t& bgId)
{
    if (!fits(dn, RSS_SUBSCRIBER_ID_SIZE) || *dn == '\0')
        return RSS_BAD_ARGUMENT;
    SubscriberSvc found;
    const int rc = readOne(kById, dn, found);
    if (rc != RSS_OK)
        return rc;
    char* end = nullptr;
    const long v = std::strtol(found.m_BusinessGroupId, &end, 10);
    bgId = (end == found.m_BusinessGroupId || *end != '\0' || v < 0 || v > INT32_MAX) ? -1 : static_cast<int32_t>(v);
    return RSS_OK;
}

namespace
{
// Impact levels of subscribers: a table of their own, made by the first
// seed, so that the readers of the subscriber records never need to write.
const char* const kImpactSchema = "CREATE TABLE IF NOT EXISTS rss_subscriber_impact("
                                  " subscriber_index INTEGER PRIMARY KEY,"
                                  " impact_level INTEGER NOT NULL)";
} // namespace

int SubSvcTblModifier::readSubSvcImpactLevel(const char* id, int32_t& level)
{
    if (!fits(id, RSS_SUBSCRIBER_ID_SIZE) || *id == '\0')
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    // Without the table no subscriber has a level.
    const int has = DAL::dalNodeHasTable(db, "rss_subscriber_impact");
    if (has <= 0)
        return has < 0 ? RSS_DB_FAILURE : RSS_NO_SUCH_SUBSCRIBER;
    DAL::cDalNodeStmt st(db, "SELECT i.impact_level FROM rss_subscriber s JOIN rss_subscriber_impact i"
                             " ON i.subscriber_index = s.subscriber_index WHERE s.subscriber_id = ?1");
    if (!st.bind(id))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc == DAL::eDalRow::DONE)
        return RSS_NO_SUCH_SUBSCRIBER;
    if (rc != DAL::eDalRow::ROW)
        return RSS_DB_FAILURE;
    level = st.columnInt(0);
    return RSS_OK;
}

int rssSeedSubscriberImpactLevel(int32_t subscriberIndex, int32_t level)
{
    if (subscriberIndex < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr || !db->applySchema(kImpactSchema))
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_subscriber_impact(subscriber_index, impact_level) VALUES(?1, ?2)"
                             " ON CONFLICT(subscriber_index) DO UPDATE SET impact_level = excluded.impact_level");
    if (!st.bind(static_cast<int>(subscriberIndex), static_cast<int>(level)))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}

int rssSeedSubscriber(int32_t subscriberIndex, const char* dn)
{
    if (!fits(dn, RSS_SUBSCRIBER_DN_SIZE))
        return RSS_BAD_ARGUMENT;
    SubscriberSvc rec;
    rec.m_SubscriberIndex = subscriberIndex;
    std::strcpy(rec.m_SubscriberID, dn);
    std::strcpy(rec.m_SubscriberDN, dn);
    std::strcpy(rec.m_Status, "1");
    return rssSeedSubscriberSvc(rec);
}

int rssSeedSubscriberSvc(const SubscriberSvc& rec)
{
    if (rec.m_SubscriberIndex < 0 || !fits(rec.m_SubscriberID) || !fits(rec.m_SubscriberDN) || !fits(rec.m_Status) ||
        !fits(rec.m_RateAreaId) || !fits(rec.m_ClassOfServiceId) || !fits(rec.m_BusinessGroupId) ||
        !fits(rec.m_TimeZone) || !fits(rec.m_Department) || !fits(rec.m_CallingLocation))
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    // The record replaces the one of its index and the one of its id (an id
    // is unique): the other record of the id goes first, both in one
    // transaction (the caller's, when it has one open).
    const bool own = !db->inTransaction();
    if (own && !db->begin())
        return RSS_DB_FAILURE;
    const auto written = [&] {
        if (rec.m_SubscriberID[0] != '\0')
        {
            DAL::cDalNodeStmt other(db, "DELETE FROM rss_subscriber"
                                        " WHERE subscriber_id = ?1 AND subscriber_index <> ?2");
            if (!other.bind(static_cast<const char*>(rec.m_SubscriberID), static_cast<int>(rec.m_SubscriberIndex)) ||
                !other.run())
                return false;
        }
        DAL::cDalNodeStmt st(db,
                             "INSERT INTO rss_subscriber(subscriber_index, subscriber_id, subscriber_dn, status,"
                             " rate_area, class_of_service, language, bg_id, external, dr_assigned, time_zone,"
                             " department, npid, calling_location, apply_intercept)"
                             " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"
                             " ON CONFLICT(subscriber_index) DO UPDATE SET subscriber_id = excluded.subscriber_id,"
                             " subscriber_dn = excluded.subscriber_dn, status = excluded.status,"
                             " rate_area = excluded.rate_area, class_of_service = excluded.class_of_service,"
                             " language = excluded.language, bg_id = excluded.bg_id, external = excluded.external,"
                             " dr_assigned = excluded.dr_assigned, time_zone = excluded.time_zone,"
                             " department = excluded.department, npid = excluded.npid,"
                             " calling_location = excluded.calling_location,"
                             " apply_intercept = excluded.apply_intercept");
        // An empty id is stored as NULL so that several id-less records can exist.
        const char* id = rec.m_SubscriberID[0] == '\0' ? nullptr : rec.m_SubscriberID;
        return st.bind(static_cast<int>(rec.m_SubscriberIndex), id, static_cast<const char*>(rec.m_SubscriberDN),
                       static_cast<const char*>(rec.m_Status), static_cast<const char*>(rec.m_RateAreaId),
                       static_cast<const char*>(rec.m_ClassOfServiceId), static_cast<int>(rec.m_LanguageId),
                       static_cast<const char*>(rec.m_BusinessGroupId), static_cast<int>(rec.m_External),
                       static_cast<int>(rec.m_DrAssigned), static_cast<const char*>(rec.m_TimeZone),
                       static_cast<const char*>(rec.m_Department), static_cast<int>(rec.m_NumberingPlanId),
                       static_cast<const char*>(rec.m_CallingLocation),
                       static_cast<int>(rec.m_applyInterceptTreatment)) &&
               st.run();
    };
    if (!written())
    {
        if (own)
            db->rollback();
        return RSS_DB_FAILURE;
    }
    return !own || db->commit() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS
