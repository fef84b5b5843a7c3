// The writers of service regions and translation auxiliaries.
#include "XlaServiceTbl.h"

#include "XlaRowStore.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace XLA
{
namespace
{
using namespace rowstore;

// Tells whether the text ends within its own array. The rows come from callers as fixed arrays,
// and the keys below are built by reading them as C strings, which would run past the array
// without a terminator.
template <std::size_t N>
bool serviceText(const char (&text)[N])
{
    return std::memchr(text, '\0', N) != nullptr;
}

// Gives keys such as "7/2", used here for position 2 of intercept 7.
std::string pair(int64_t a, int64_t b) { return std::to_string(a) + "/" + std::to_string(b); }

// Exchange codes are kept by local toll, area code and first exchange code.
std::string exchangeKey(int32_t localTollId, const char* areaCode, const char* firstCode)
{
    // Both texts are read up to their terminator, so callers run serviceText on them first. Local
    // toll 3 with area code 212 and first code 555 gives "3/212/555".
    return std::to_string(localTollId) + "/" + areaCode + "/" + firstCode;
}

// The exact bytes kept as the image of a "treatment" row. Readers compare the stored size with
// this struct's, so a change of its size makes rows already kept unreadable.
struct sTreatment
{
    XlaTblTrt m_treatment;
    // The position in the intercept, from 1. Sorting uses this number because the keys are text,
    // where "7/10" comes before "7/2".
    int32_t m_priority = 0;
};

// The intercept's treatments as call processing reads them, rebuilt from
// the kept treatments in priority order.
bool rebuildIntercept(sqlite3* db, uint32_t interceptId)
{
    // The slash in the pattern keeps intercepts apart: id 7 matches "7/1" and "7/12" but not
    // "70/1". The id is all digits, so it brings in no LIKE wildcard.
    DAL::cDalStmt rows(db, "SELECT image FROM xla_row WHERE tbl = 'treatment' AND key LIKE ?1 || '/%'",
                       DAL::cDalStmt::KEPT);
    if (!rows.bind(std::to_string(interceptId)))
        return false;
    std::vector<sTreatment> treatments;
    while (rows.step() == DAL::cDalStmt::STEP_ROW)
    {
        // The size is checked before the copy, which would otherwise read past a shorter image.
        if (sqlite3_column_bytes(rows.get(), 0) != static_cast<int>(sizeof(sTreatment)))
            return false;
        sTreatment t;
        std::memcpy(&t, sqlite3_column_blob(rows.get(), 0), sizeof t);
        treatments.push_back(t);
    }
    // The query asks for no order, so the sequence has to be made here.
    std::sort(treatments.begin(), treatments.end(),
              [](const sTreatment& a, const sTreatment& b) { return a.m_priority < b.m_priority; });
    // The old rows go first, so an intercept whose last treatment was removed ends with none. The
    // caller's write covers both the delete and the inserts.
    DAL::cDalStmt clear(db, "DELETE FROM xla_intercept WHERE intercept_id = ?1", DAL::cDalStmt::KEPT);
    if (!clear.bind(static_cast<int64_t>(interceptId)) || !clear.run())
        return false;
    // Sequence numbers start at 0 while positions start at 1: positions 1, 2 and 3 become 0, 1 and
    // 2.
    int seq = 0;
    for (const sTreatment& t : treatments)
    {
        DAL::cDalStmt st(db,
                         "INSERT INTO xla_intercept(intercept_id, seq, trt_type, announcement, sip_reason)"
                         " VALUES(?1, ?2, ?3, ?4, ?5)",
                         DAL::cDalStmt::KEPT);
        if (!st.bind(static_cast<int64_t>(interceptId), seq++, t.m_treatment.m_type, t.m_treatment.m_announcement,
                     t.m_treatment.m_sipReason) ||
            !st.run())
            return false;
    }
    return true;
}

// A change of an intercept's treatments, then the rebuild, in one unit.
template <typename F>
int32_t treatmentChange(uint32_t interceptId, F&& change)
{
    // Id 0 answers 3 before a database is touched. The routing connection is opened because the
    // rebuild writes xla_intercept, a table that kRowSchema does not create.
    if (interceptId == 0 || routingConnection(true) == nullptr)
        return interceptId == 0 ? 3 : 2;
    cXlaWrite write(kRowSchema);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    // Treatments hang on the intercept's own row, so nothing is changed under an intercept that
    // has not been added.
    if (rowThere(db, "intercept", std::to_string(interceptId)) != 1)
    {
        write.finish(false);
        return 1;
    }
    // change edits only the kept rows in xla_row and must use the connection it is given, so that
    // the rebuild below sees its work. A result other than 0 is handed to the caller as it is and
    // skips the rebuild.
    const int32_t rc = change(db);
    if (rc != 0)
    {
        write.finish(false);
        return rc;
    }
    // The change is kept only if the rebuild succeeds too, so the kept rows and the rows call
    // processing reads move together.
    return write.finish(rebuildIntercept(db, interceptId)) == 0 ? 0 : 2;
}

// Only the text is checked; any m_id is acceptable, since addTreatment and updateTreatment bring
// it into range themselves.
bool validTreatment(const XlaTblTrt& t) { return serviceText(t.m_text); }

// The intercept's treatments in position order.
bool loadTreatments(sqlite3* db, uint32_t interceptId, std::vector<XlaTblTrt>& list)
{
    // Emptied first, so the index in the list always follows from the stored positions: list[i] is
    // position i + 1.
    list.clear();
    DAL::cDalStmt rows(db, "SELECT image FROM xla_row WHERE tbl = 'treatment' AND key LIKE ?1 || '/%'",
                       DAL::cDalStmt::KEPT);
    if (!rows.bind(std::to_string(interceptId)))
        return false;
    std::vector<sTreatment> treatments;
    while (rows.step() == DAL::cDalStmt::STEP_ROW)
    {
        // One image of the wrong size fails the whole load. Skipping it would lose that treatment
        // for good, because storeTreatments deletes all the rows and writes back only the list.
        if (sqlite3_column_bytes(rows.get(), 0) != static_cast<int>(sizeof(sTreatment)))
            return false;
        sTreatment t;
        std::memcpy(&t, sqlite3_column_blob(rows.get(), 0), sizeof t);
        treatments.push_back(t);
    }
    std::sort(treatments.begin(), treatments.end(),
              [](const sTreatment& a, const sTreatment& b) { return a.m_priority < b.m_priority; });
    for (const sTreatment& t : treatments)
        list.push_back(t.m_treatment);
    return true;
}

// The treatments written back at positions 1..n (each entry's order is its
// position), as the provisioning tables number them after every change.
bool storeTreatments(sqlite3* db, uint32_t interceptId, std::vector<XlaTblTrt>& list)
{
    // All old positions are removed first. Otherwise a list that shrank from three to two would
    // leave the row of position 3 behind.
    DAL::cDalStmt clear(db, "DELETE FROM xla_row WHERE tbl = 'treatment' AND key LIKE ?1 || '/%'",
                        DAL::cDalStmt::KEPT);
    if (!clear.bind(std::to_string(interceptId)) || !clear.run())
        return false;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const int32_t position = static_cast<int32_t>(i) + 1;
        // The new number is put into the entry as well as the key, so a treatment read back
        // carries its current position in m_id.
        list[i].m_id = position;
        sTreatment t{list[i], position};
        if (!rowWrite(db, "treatment", pair(interceptId, position), &t, sizeof t))
            return false;
    }
    return true;
}
} // namespace

int32_t XlaIntcptTblModifier::addIntercept(uint32_t interceptId, const XlaTblTrtList& list)
{
    // The count is checked against the array before the loop below uses it as its limit. A count
    // of 0 is fine and adds an intercept without treatments.
    if (interceptId == 0 || list.m_count < 0 || list.m_count > XlaTblTrtList::MAX_TREATMENTS)
        return 3;
    // The intercept's row holds only m_value1. It must be stored before the treatments, since
    // treatmentChange answers 1 for an intercept without a row. An intercept already there gives
    // 4.
    const int32_t added = putRow("intercept", std::to_string(interceptId), list.m_value1, true);
    if (added != 0)
        return added;
    // Each call is a write of its own and applies the entry's m_id as a position. Entries numbered
    // 1, 2, 3 come out in that order, because each number lies just past the end of the list when
    // its turn comes.
    for (int i = 0; i < list.m_count; ++i)
        if (addTreatment(interceptId, list.m_treatments[i]) != 0)
            return 2;
    return 0;
}

// Replaces m_value1 only; the treatments in list are not read. They change through the treatment
// methods below.
int32_t XlaIntcptTblModifier::updateIntercept(uint32_t interceptId, const XlaTblTrtList& list,
                                              XlaTblTrtList::UpdtFlag /*flags*/)
{
    return putRow("intercept", std::to_string(interceptId), list.m_value1, false);
}

int32_t XlaIntcptTblModifier::removeIntercept(uint32_t interceptId)
{
    // With the kept treatments gone, the rebuild that follows finds none and just clears the
    // intercept's rows in xla_intercept. That is why nothing here deletes from that table.
    return treatmentChange(interceptId, [&](sqlite3* db) -> int32_t {
        DAL::cDalStmt st(db, "DELETE FROM xla_row WHERE tbl = 'treatment' AND key LIKE ?1 || '/%'",
                         DAL::cDalStmt::KEPT);
        return st.bind(std::to_string(interceptId)) && st.run() &&
                       rowDelete(db, "intercept", std::to_string(interceptId))
                   ? 0
                   : 2;
    });
}

int32_t XlaIntcptTblModifier::addTreatment(uint32_t interceptId, const XlaTblTrt& treatment)
{
    if (!validTreatment(treatment))
        return 3;
    // Works on the whole list: load, insert, store again with new numbers. In a list of three,
    // m_id 2 puts the new treatment second and the old 2 and 3 become 3 and 4, while m_id 0 or 9
    // puts it last as 4.
    return treatmentChange(interceptId, [&](sqlite3* db) -> int32_t {
        std::vector<XlaTblTrt> list;
        if (!loadTreatments(db, interceptId, list))
            return 2;
        // An order within the list makes room there; any other appends.
        const auto at = treatment.m_id >= 1 && treatment.m_id <= static_cast<int32_t>(list.size())
                            ? list.begin() + (treatment.m_id - 1)
                            : list.end();
        list.insert(at, treatment);
        return storeTreatments(db, interceptId, list) ? 0 : 2;
    });
}

int32_t XlaIntcptTblModifier::updateTreatment(uint32_t interceptId, uint32_t treatmentId, const XlaTblTrt& treatment,
                                              XlaTblTrt::UpdtFlag flags)
{
    if (!validTreatment(treatment))
        return 3;
    return treatmentChange(interceptId, [&](sqlite3* db) -> int32_t {
        std::vector<XlaTblTrt> list;
        if (!loadTreatments(db, interceptId, list))
            return 2;
        // treatmentId is the current position, not a lasting id, so it must lie within the list;
        // otherwise the answer is 1, not there.
        if (treatmentId < 1 || treatmentId > list.size())
            return 1;
        const std::size_t from = treatmentId - 1;
        // With this bit set the call only moves the treatment: m_id gives the target position, and
        // the other fields passed in are not used. Without it the entry is replaced where it
        // stands, and storing resets its m_id to that position.
        if ((flags & 0x20u) != 0)
        {
            // The treatment moves to the new position; those between shift.
            std::size_t to = treatment.m_id < 1 ? 0 : static_cast<std::size_t>(treatment.m_id - 1);
            // A target beyond the end means the last place. Moving A in A B C D to position 3
            // gives index 2: the erase leaves B C D, the insert makes B C A D.
            to = std::min(to, list.size() - 1);
            // Copied first, because the erase destroys the entry.
            const XlaTblTrt moved = list[from];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), moved);
        }
        else
            list[from] = treatment;
        return storeTreatments(db, interceptId, list) ? 0 : 2;
    });
}

int32_t XlaIntcptTblModifier::removeTreatment(uint32_t interceptId, uint32_t treatmentId)
{
    return treatmentChange(interceptId, [&](sqlite3* db) -> int32_t {
        std::vector<XlaTblTrt> list;
        if (!loadTreatments(db, interceptId, list))
            return 2;
        // The same position rule as in updateTreatment; an empty list answers 1 for every id.
        if (treatmentId < 1 || treatmentId > list.size())
            return 1;
        // The later treatments close the gap.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(treatmentId - 1));
        // Storing renumbers the rest: after position 2 of three is removed, the former 3 is 2, so
        // positions a caller noted earlier no longer hold.
        return storeTreatments(db, interceptId, list) ? 0 : 2;
    });
}

// The class of service alone is the key, so each class has one row. Text without a terminator
// gives 3, and a class already there gives 4.
int32_t XlaCosCpcOliAni2TblModifier::addCosCpcOliAni2(const XlaTblCosCpcOliAni2& row)
{
    return serviceText(row.m_cpc) ? putRow("cos_map", std::to_string(row.m_cos), row, true) : 3;
}

// The flags are not consulted: the whole row replaces the stored one, so the caller must fill in
// every field and not just the changed ones.
int32_t XlaCosCpcOliAni2TblModifier::updateCosCpcOliAni2(const XlaTblCosCpcOliAni2& row, XlaTblCosCpcOliAni2::UpdtFlag)
{
    return serviceText(row.m_cpc) ? putRow("cos_map", std::to_string(row.m_cos), row, false) : 3;
}

// Only m_cos is read from the row; the other fields need not be set. A class without a row gives
// 1.
int32_t XlaCosCpcOliAni2TblModifier::removeCosCpcOliAni2(const XlaTblCosCpcOliAni2& row)
{
    return dropRow("cos_map", std::to_string(row.m_cos));
}

// Keyed by the OLI value. No text is checked here, and a second add for the same value gives 4.
int32_t XlaCosCpcOliAni2TblModifier::addOliCos(const XlaTblOliCos& row)
{
    return putRow("oli_cos", std::to_string(row.m_oli), row, true);
}

int32_t XlaCosCpcOliAni2TblModifier::removeOliCos(const XlaTblOliCos& row)
{
    return dropRow("oli_cos", std::to_string(row.m_oli));
}

// m_cpc is a number in this row and serves as its key, unlike the text of the same name in the
// cos_map row.
int32_t XlaCosCpcOliAni2TblModifier::addDefaultCpcCos(const XlaTblDefaultCpcCos& row)
{
    return putRow("default_cpc_cos", std::to_string(row.m_cpc), row, true);
}

int32_t XlaCosCpcOliAni2TblModifier::updateDefaultCpcCos(const XlaTblDefaultCpcCos& row)
{
    return putRow("default_cpc_cos", std::to_string(row.m_cpc), row, false);
}

int32_t XlaCosCpcOliAni2TblModifier::removeDefaultCpcCos(const XlaTblDefaultCpcCos& row)
{
    return dropRow("default_cpc_cos", std::to_string(row.m_cpc));
}

// row goes both ways: the caller sets m_cos, and on 0 the stored row overwrites all of it. On 1 or
// 2 it is left as it was.
int32_t XlaCosCpcOliAni2TblModifier::getCosCpcOliAni2(XlaTblCosCpcOliAni2& row)
{
    return getRow("cos_map", std::to_string(row.m_cos), row);
}

int32_t XlaCosCpcOliAni2TblModifier::getOliCos(XlaTblOliCos& row)
{
    return getRow("oli_cos", std::to_string(row.m_oli), row);
}

int32_t XlaCosCpcOliAni2TblModifier::getDefaultCpcCos(XlaTblDefaultCpcCos& row)
{
    return getRow("default_cpc_cos", std::to_string(row.m_cpc), row);
}

int32_t XlaRateAreaTblModifier::getRateArea(XlaTblRateArea& row)
{
    return getRow("rate_area", std::to_string(row.m_rateArea), row);
}

// Each add method passes true to putRow and so never overwrites: an existing rate area gives 4.
int32_t XlaRateAreaTblModifier::addRateArea(const XlaTblRateArea& row)
{
    return putRow("rate_area", std::to_string(row.m_rateArea), row, true);
}

// Passing false makes putRow demand a stored row, so an update cannot create a rate area; an
// unknown one gives 1.
int32_t XlaRateAreaTblModifier::updateRateArea(const XlaTblRateArea& row)
{
    return putRow("rate_area", std::to_string(row.m_rateArea), row, false);
}

int32_t XlaRateAreaTblModifier::removeRateArea(const XlaTblRateArea& row)
{
    return dropRow("rate_area", std::to_string(row.m_rateArea));
}

int32_t XlaEnumTblModifier::getEnum(XlaTblEnumData& row)
{
    return getRow("operator_enum", std::to_string(row.m_id), row);
}

// The zone text is checked for its terminator before the row is kept, so a later reader can use it
// as a C string.
int32_t XlaEnumTblModifier::createEnum(const XlaTblEnumData& row)
{
    return serviceText(row.m_tier0Zone) ? putRow("operator_enum", std::to_string(row.m_id), row, true) : 3;
}

int32_t XlaEnumTblModifier::updateEnum(const XlaTblEnumData& row, XlaTblEnumData::UpdtFlag)
{
    return serviceText(row.m_tier0Zone) ? putRow("operator_enum", std::to_string(row.m_id), row, false) : 3;
}

int32_t XlaEnumTblModifier::removeEnum(const XlaTblEnumData& row)
{
    return dropRow("operator_enum", std::to_string(row.m_id));
}

// The id is a separate argument and the only key, so nothing in row has to be set before the call.
int32_t XlaCodeProcessingTblModifier::getCodeProcessing(int32_t id, XlaTblCodeProcessEntry& row)
{
    return getRow("code_process", std::to_string(id), row);
}

int32_t XlaCodeProcessingTblModifier::addCodeProcessing(int32_t id, const XlaTblCodeProcessEntry& row)
{
    // The count is kept inside the bounds of the operations array, so code that later loops over a
    // stored row up to m_count stays within it. 0 is accepted.
    if (row.m_count < 0 || row.m_count > XlaTblCodeProcessEntry::MAX_OPERATIONS)
        return 3;
    return putRow("code_process", std::to_string(id), row, true);
}

int32_t XlaCodeProcessingTblModifier::updateCodeProcessing(int32_t id, const XlaTblCodeProcessEntry& row)
{
    if (row.m_count < 0 || row.m_count > XlaTblCodeProcessEntry::MAX_OPERATIONS)
        return 3;
    return putRow("code_process", std::to_string(id), row, false);
}

int32_t XlaCodeProcessingTblModifier::removeCodeProcessing(int32_t id)
{
    return dropRow("code_process", std::to_string(id));
}

int32_t XlaLocalTollTblModifier::addLocalToll(const XlaTblLocalToll& row)
{
    return putRow("local_toll", std::to_string(row.m_localTollId), row, true);
}

int32_t XlaLocalTollTblModifier::updateLocalToll(const XlaTblLocalToll& row, XlaTblLocalToll::UpdtFlag)
{
    return putRow("local_toll", std::to_string(row.m_localTollId), row, false);
}

// Removes the local toll's own row only. Its exchange codes are kept under another table name and
// are not touched.
int32_t XlaLocalTollTblModifier::removeLocalToll(int32_t localTollId)
{
    return dropRow("local_toll", std::to_string(localTollId));
}

int32_t XlaLocalTollTblModifier::getLocalToll(XlaTblLocalToll& row)
{
    return getRow("local_toll", std::to_string(row.m_localTollId), row);
}

int32_t XlaLocalTollTblModifier::addLocalTollExchCodes(const XlaTblLocalTollExchange& row)
{
    if (!serviceText(row.m_areaCode) || !serviceText(row.m_firstCode))
        return 3;
    // This must spell the key just as exchangeKey does, because updateLocalTollExchCodes looks the
    // row up through that function.
    return putRow("exchange_codes", std::to_string(row.m_localTollId) + "/" + row.m_areaCode + "/" + row.m_firstCode,
                  row, true);
}

int32_t XlaLocalTollTblModifier::updateLocalTollExchCodes(const XlaTblLocalTollExchange& row,
                                                          XlaTblLocalTollExchange::UpdtFlag flags)
{
    if (!serviceText(row.m_areaCode) || !serviceText(row.m_firstCode))
        return 3;
    const std::string oldKey = exchangeKey(row.m_localTollId, row.m_areaCode, row.m_firstCode);
    const bool newArea = (flags & XlaTblLocalTollExchange::UPDATE_AREA_CODE) != 0;
    const bool newFirst = (flags & XlaTblLocalTollExchange::UPDATE_FIRST_CODE) != 0;
    // Without a new code the key stays the same, and the row is replaced in place like any other
    // update.
    if (!newArea && !newFirst)
        return putRow("exchange_codes", oldKey, row, false);
    // A new code is checked only if its flag asks for it; the other may hold anything, since it is
    // not read as text here.
    if ((newArea && !serviceText(row.m_newAreaCode)) || (newFirst && !serviceText(row.m_newFirstCode)))
        return 3;
    // The area and first exchange codes are the row's key: the row moves.
    XlaTblLocalTollExchange moved = row;
    if (newArea)
        std::memcpy(moved.m_areaCode, row.m_newAreaCode, sizeof moved.m_areaCode);
    if (newFirst)
        std::memcpy(moved.m_firstCode, row.m_newFirstCode, sizeof moved.m_firstCode);
    // For a row at "3/212/555", a new area code of 646 alone gives "3/646/555".
    const std::string newKey = exchangeKey(moved.m_localTollId, moved.m_areaCode, moved.m_firstCode);
    cXlaWrite write(kRowSchema);
    if (write.db() == nullptr)
        return 2;
    const int there = rowThere(write.db(), "exchange_codes", oldKey);
    // When the new codes equal the old ones, the row would find itself under the new key and count
    // as taken, so that look-up is skipped.
    const int taken = newKey == oldKey ? 0 : rowThere(write.db(), "exchange_codes", newKey);
    if (there != 1 || taken != 0)
    {
        write.finish(false);
        // A failed look-up gives 2, an old row that is not there 1, and a new key that belongs to
        // another row 4. The last must be caught here, because rowWrite replaces an existing row
        // without complaint.
        return there < 0 || taken < 0 ? 2 : there == 0 ? 1 : 4;
    }
    // Delete and insert share one write, so the row is not lost if the insert fails.
    const bool done = rowDelete(write.db(), "exchange_codes", oldKey) &&
                      rowWrite(write.db(), "exchange_codes", newKey, &moved, sizeof moved);
    return write.finish(done) == 0 ? 0 : 2;
}

int32_t XlaLocalTollTblModifier::removeLocalTollExchCodes(const XlaTblLocalTollExchange& row, bool /*all*/)
{
    if (!serviceText(row.m_areaCode) || !serviceText(row.m_firstCode))
        return 3;
    return dropRow("exchange_codes", std::to_string(row.m_localTollId) + "/" + row.m_areaCode + "/" + row.m_firstCode);
}

int32_t XlaLocalTollTblModifier::getLocalTollExchCodes(XlaTblLocalTollExchange& row)
{
    if (!serviceText(row.m_areaCode) || !serviceText(row.m_firstCode))
        return 3;
    // The key is built before getRow fills row, so the same object can supply the codes and
    // receive the result.
    return getRow("exchange_codes", std::to_string(row.m_localTollId) + "/" + row.m_areaCode + "/" + row.m_firstCode,
                  row);
}

int32_t XlaCaleaCodeTblModifier::addCaleaCode(const XlaTblCaleaCode& row)
{
    // Empty digits are refused as well, since they would give a key such as "5/" that names no
    // code. The terminator test is the same one that makes m_digits usable in the key.
    if (!serviceText(row.m_digits) || row.m_digits[0] == '\0')
        return 3;
    return putRow("calea_code", std::to_string(row.m_npid) + "/" + row.m_digits, row, true);
}

int32_t XlaCaleaCodeTblModifier::getCaleaCode(XlaTblCaleaCode& row)
{
    if (!serviceText(row.m_digits) || row.m_digits[0] == '\0')
        return 3;
    return getRow("calea_code", std::to_string(row.m_npid) + "/" + row.m_digits, row);
}

int32_t XlaCaleaCodeTblModifier::removeCaleaCode(const XlaTblCaleaCode& row)
{
    if (!serviceText(row.m_digits) || row.m_digits[0] == '\0')
        return 3;
    return dropRow("calea_code", std::to_string(row.m_npid) + "/" + row.m_digits);
}

namespace
{
// A domain code is kept per plan, class of service and rate area.
std::string domainKey(const XlaTblDomainCode& row)
{
    // The code stands last, behind three plain numbers, so a slash inside it cannot make two
    // different rows share a key. Plan 1, class 2, area 3 and code "abc" give "1/2/3/abc".
    return std::to_string(row.m_npid) + "/" + std::to_string(row.m_classOfService) + "/" +
           std::to_string(row.m_rateArea) + "/" + row.m_code;
}
} // namespace

int32_t XlaDomainCodeTblModifier::getDomainCode(XlaTblDomainCode& row)
{
    // domainKey reads m_code as a C string, so this test has to come before it here and in the
    // three methods below.
    if (!serviceText(row.m_code) || row.m_code[0] == '\0')
        return 3;
    return getRow("domain_code", domainKey(row), row);
}

int32_t XlaDomainCodeTblModifier::addDomainCode(const XlaTblDomainCode& row)
{
    if (!serviceText(row.m_code) || row.m_code[0] == '\0')
        return 3;
    return putRow("domain_code", domainKey(row), row, true);
}

// All four parts of the key come from row, so changing one of them here addresses a different row
// and does not rename the stored one. The flags are not consulted.
int32_t XlaDomainCodeTblModifier::updateDomainCode(const XlaTblDomainCode& row, XlaTblDomainCode::UpdtFlag)
{
    if (!serviceText(row.m_code) || row.m_code[0] == '\0')
        return 3;
    return putRow("domain_code", domainKey(row), row, false);
}

int32_t XlaDomainCodeTblModifier::removeDomainCode(const XlaTblDomainCode& row)
{
    if (!serviceText(row.m_code) || row.m_code[0] == '\0')
        return 3;
    return dropRow("domain_code", domainKey(row));
}
} // namespace XLA
