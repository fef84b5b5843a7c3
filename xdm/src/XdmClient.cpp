// The provisioning client over the node database.
#include "XdmClient.h"

#include "DalDb.h"
#include "DalStmt.h"

#include <sqlite3.h>

namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS xdm_sip_reason("
                            " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " reason_id INTEGER NOT NULL,"
                            " type INTEGER NOT NULL DEFAULT 0,"
                            " prime_cause_id INTEGER NOT NULL DEFAULT 0,"
                            " prime_cause TEXT NOT NULL DEFAULT '',"
                            " second_cause_id INTEGER NOT NULL DEFAULT 0,"
                            " second_cause TEXT NOT NULL DEFAULT '');";

sqlite3* connection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kSchema); }

constexpr std::size_t kTextMax = 255;

std::string columnString(const DAL::cDalStmt& st, int col)
{
    const unsigned char* text = sqlite3_column_text(st.get(), col);
    const int len = sqlite3_column_bytes(st.get(), col);
    if (text == nullptr || len <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(len));
}
} // namespace

int XdmClient::querySipReason(const XdmSipReason_t&, XdmAck_t& ack)
{
    clearReply();
    ack.matchCount = 0;
    sqlite3* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "SELECT reason_id, type, prime_cause_id, prime_cause, second_cause_id, second_cause "
                         "FROM xdm_sip_reason ORDER BY seq");
    if (!st.ok())
        return 1;
    for (;;)
    {
        const DAL::cDalStmt::eStep step = st.step();
        if (step == DAL::cDalStmt::STEP_DONE)
            break;
        if (step == DAL::cDalStmt::STEP_FAILED)
        {
            clearReply();
            return 1;
        }
        XdmSipReasonRef_t r;
        r.reasonId = static_cast<uint32_t>(st.columnInt64(0));
        r.type = static_cast<uint16_t>(st.columnInt(1));
        r.primeCauseId = static_cast<uint32_t>(st.columnInt64(2));
        r.primeCause = columnString(st, 3);
        r.secondCauseId = static_cast<uint32_t>(st.columnInt64(4));
        r.secondCause = columnString(st, 5);
        m_reply.push_back(std::move(r));
    }
    ack.matchCount = static_cast<int32_t>(m_reply.size());
    return 0;
}

const XdmSipReasonRef_t* XdmClient::getSipReason(int operation, XdmSipReasonRef_t* out)
{
    if (operation == OP_FIRST)
        m_next = 0;
    else if (operation != OP_NEXT)
        return nullptr;
    if (m_next >= m_reply.size())
        return nullptr;
    const XdmSipReasonRef_t& r = m_reply[m_next++];
    if (out != nullptr)
        *out = r;
    return &r;
}

void XdmClient::clearReply()
{
    m_reply.clear();
    m_next = 0;
}

int XdmClient::addSipReason(const XdmSipReasonRef_t& record)
{
    if (record.primeCause.size() > kTextMax || record.secondCause.size() > kTextMax)
        return 1;
    sqlite3* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "INSERT INTO xdm_sip_reason(reason_id, type, prime_cause_id, prime_cause, "
                         "second_cause_id, second_cause) VALUES(?, ?, ?, ?, ?, ?)");
    return st.bind(static_cast<int64_t>(record.reasonId), static_cast<int>(record.type),
                   static_cast<int64_t>(record.primeCauseId), record.primeCause,
                   static_cast<int64_t>(record.secondCauseId), record.secondCause) &&
                   st.run()
               ? 0
               : 1;
}

int XdmClient::removeAllSipReasons()
{
    sqlite3* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "DELETE FROM xdm_sip_reason");
    return st.run() ? 0 : 1;
}
