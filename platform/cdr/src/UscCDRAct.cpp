// Service call-detail records of activation and deactivation calls.
#include "UscCDRAct.h"

#include <sqlite3.h>

#include <cstring>
#include <ctime>

#include "UscCDRClient.h"

namespace
{
// Holds the record of a service activation or deactivation and stores it as one row in the CDR
// database. The setters cut text to their fixed buffers through copyText; uscStoreActCDR then
// opens its own connection, creates the table if needed, inserts and closes, all on the caller's
// thread. After the open, one flag carries the outcome, so a failure skips the remaining steps but
// still reaches the cleanup.
void copyText(char* out, std::size_t size, const char* in)
{
    std::memset(out, 0, size);
    // The size must be at least 1, since 0 would wrap in size - 1; stopping one short keeps the
    // last zero as terminator.
    if (in != nullptr) std::memcpy(out, in, ::strnlen(in, size - 1));
}

const char* const kActSchema = "CREATE TABLE IF NOT EXISTS usc_act_cdr("
                               " id INTEGER PRIMARY KEY, sent_at INTEGER NOT NULL, subscriber_dn TEXT NOT NULL,"
                               " forwarded_to_dn TEXT, service_code INTEGER, action INTEGER,"
                               " activation_sec INTEGER, orig_timezone INTEGER)";
} // namespace

void UscCDRAct::clearCDRAct()
{
    std::memset(m_subscriberDn, 0, sizeof m_subscriberDn);
    std::memset(m_forwardedToDn, 0, sizeof m_forwardedToDn);
    m_serviceCode = 0;
    m_action = ACTION_DEACTIVATION;
    m_activationTime = 0;
    m_origTimezone = 0;
}

void UscCDRAct::setSubscriberDn(const char* dn) { copyText(m_subscriberDn, sizeof m_subscriberDn, dn); }
void UscCDRAct::setForwardedToDn(const char* dn) { copyText(m_forwardedToDn, sizeof m_forwardedToDn, dn); }

bool uscStoreActCDR(const UscCDRAct& record)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(UscCDRClient::dbPath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite can hand out a handle even when the open fails, so it is closed here too.
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    // The table must exist before the insert is prepared, as preparing resolves its names.
    bool ok = sqlite3_exec(db, kActSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO usc_act_cdr(sent_at, subscriber_dn, forwarded_to_dn, service_code,"
                                  " action, activation_sec, orig_timezone) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                  -1, &st, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(std::time(nullptr))) == SQLITE_OK &&
         sqlite3_bind_text(st, 2, record.getSubscriberDn(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_bind_text(st, 3, record.getForwardedToDn(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_bind_int(st, 4, record.getServiceCode()) == SQLITE_OK &&
         sqlite3_bind_int(st, 5, record.getAction()) == SQLITE_OK &&
         sqlite3_bind_int64(st, 6, record.getActivationTime()) == SQLITE_OK &&
         sqlite3_bind_int(st, 7, record.getOrigTimezone()) == SQLITE_OK && sqlite3_step(st) == SQLITE_DONE;
    // Must precede the close, which refuses a connection with unfinalized statements; a null
    // statement is ignored.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}
