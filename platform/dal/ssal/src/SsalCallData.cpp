// Call data of shared bridged appearances in the node database.
#include "SsalCallData.h"

#include "DalNodeDb.h"

#include <cstring>
#include <string>

namespace SSAL
{
namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS ssal_call_data("
                            " context TEXT NOT NULL,"
                            " context_type INTEGER NOT NULL,"
                            " first_number TEXT NOT NULL,"
                            " second_number TEXT NOT NULL,"
                            " call_status INTEGER NOT NULL,"
                            " flag INTEGER NOT NULL,"
                            " PRIMARY KEY(context, first_number, second_number))";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }

// The context name as 32 hexadecimal digits (the key of the rows).
std::string contextKey(const uint8_t (&name)[16])
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string key;
    for (uint8_t b : name) {
        key += kHex[b >> 4];
        key += kHex[b & 0xF];
    }
    return key;
}

bool contextFromKey(const char* key, uint8_t (&name)[16])
{
    auto nibble = [](char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; };
    if (std::strlen(key) != 32) return false;
    for (int i = 0; i < 16; ++i) name[i] = static_cast<uint8_t>(nibble(key[2 * i]) << 4 | nibble(key[2 * i + 1]));
    return true;
}

template <std::size_t N>
bool terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

// The table holds no row at all; false also when that cannot be read.
bool tableEmpty(DAL::cDalConnection* db)
{
    DAL::cDalNodeStmt st(db, "SELECT EXISTS(SELECT 1 FROM ssal_call_data)", DAL::cDalNodeStmt::ANSWERED);
    return st.step() == DAL::eDalRow::ROW && st.columnInt(0) == 0;
}

// A removal's outcome: whether it ran and removed a row.
int changed(const DAL::cDalNodeStmt& st, bool ran)
{
    if (!ran) return SSAL_DB_FAILURE;
    return st.changes() > 0 ? SSAL_OK : SSAL_CALL_DATA_NOT_PRESENT;
}
} // namespace

int SsalCallDataModifier::addCallDataEntry(const sCallData& record, bool)
{
    if (!terminated(record.m_firstNumber) || !terminated(record.m_secondNumber)) return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SSAL_DB_FAILURE;
    // A record written again is a new row (last of its context's): the old
    // one goes first, in one transaction.
    const std::string context = contextKey(record.m_contextName);
    const bool ok = DAL::dalNodeWrite(db, [&] {
        DAL::cDalNodeStmt old(db, "DELETE FROM ssal_call_data WHERE context = ?1 AND first_number = ?2"
                                  " AND second_number = ?3");
        DAL::cDalNodeStmt st(db, "INSERT INTO ssal_call_data(context, context_type, first_number, second_number,"
                                 " call_status, flag) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        return old.bind(context, static_cast<const char*>(record.m_firstNumber),
                        static_cast<const char*>(record.m_secondNumber)) &&
               old.run() &&
               st.bind(context, static_cast<int>(record.m_contextType), static_cast<const char*>(record.m_firstNumber),
                       static_cast<const char*>(record.m_secondNumber), static_cast<int>(record.m_callStatus),
                       static_cast<int>(record.m_flag)) &&
               st.run();
    });
    return ok ? SSAL_OK : SSAL_DB_FAILURE;
}

int SsalCallDataModifier::removeCallDataEntry(const sCallData& record, bool)
{
    if (!terminated(record.m_firstNumber) || !terminated(record.m_secondNumber)) return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "DELETE FROM ssal_call_data WHERE context = ?1 AND first_number = ?2 AND second_number = ?3");
    return changed(st, st.bind(contextKey(record.m_contextName), static_cast<const char*>(record.m_firstNumber),
                               static_cast<const char*>(record.m_secondNumber)) &&
                           st.run());
}

int SsalCallDataModifier::removeCallDatabyContextId(const uint8_t (&contextName)[16], int32_t callStatus)
{
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SSAL_DB_FAILURE;
    // Every call's end asks for this removal, and most calls keep no call
    // data: while the table is known empty (answered from memory while the
    // file is unchanged) no write transaction is opened for it.
    if (tableEmpty(db)) return SSAL_CALL_DATA_NOT_PRESENT;
    DAL::cDalNodeStmt st(db, "DELETE FROM ssal_call_data WHERE context = ?1 AND call_status = ?2");
    return changed(st, st.bind(contextKey(contextName), static_cast<int>(callStatus)) && st.run());
}

int SsalCallDataModifier::readCallDatabyContextId(const uint8_t (&contextName)[16], std::vector<sCallData>& out)
{
    out.clear();
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT context, context_type, first_number, second_number, call_status, flag"
                         " FROM ssal_call_data WHERE context = ?1 ORDER BY rowid");
    if (!st.bind(contextKey(contextName))) return SSAL_DB_FAILURE;
    for (;;) {
        const DAL::eDalRow rc = st.step();
        if (rc == DAL::eDalRow::DONE) return SSAL_OK;
        if (rc != DAL::eDalRow::ROW) return SSAL_DB_FAILURE;
        sCallData rec;
        char key[33];
        st.columnText(0, key);
        contextFromKey(key, rec.m_contextName);
        rec.m_contextType = st.columnInt(1);
        st.columnText(2, rec.m_firstNumber);
        st.columnText(3, rec.m_secondNumber);
        rec.m_callStatus = st.columnInt(4);
        rec.m_flag = st.columnInt(5);
        out.push_back(rec);
    }
}
} // namespace SSAL
