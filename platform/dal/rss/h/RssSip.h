// SIP credentials of the subscriber data (RSS), kept in the node database:
//
//  - system entries, table rss_sys_sip(host, port, trusted, local and remote
//    realm / user name / password; PK host+port). Port 0 is the host's entry
//    for any port. The system-wide local credentials live under the host
//    "127.0.0.1".
//  - subscriber entries, table rss_sub_sip(dn, realm, user_name, password;
//    PK dn).
//
// Records are plain character arrays, always NUL-terminated after a read.
// Passwords are stored as provisioned: digest authentication needs them.
//
// The outcome of each look-up (a missing entry included) is kept in the
// process and answered from there while its table is unchanged (the
// table's change counter, DalTableChange.h): a digest exchange reads the
// subscriber's entry once, and the exchanges after it none, until a write
// to the table (a password changed, an entry removed) commits; the look-up
// after that commit reads the table again. Look-ups on a thread inside a
// transaction of its own always read.
#pragma once

#include "RssSubscriber.h"

#include <cstddef>
#include <cstdint>

namespace RSS
{
constexpr int RSS_SIP_TEXT_SIZE = 130;     // system entry texts
constexpr int RSS_SUB_KEY_SIZE = 42;       // subscriber key (directory number)
constexpr int RSS_SUB_TEXT_SIZE = 129;     // subscriber entry texts

struct SysSip
{
    char m_hostKey[RSS_SIP_TEXT_SIZE];
    int32_t m_port;
    char m_trusted[RSS_SIP_TEXT_SIZE];  // "1": trusted
    char m_localRealm[RSS_SIP_TEXT_SIZE];
    char m_localUserName[RSS_SIP_TEXT_SIZE];
    char m_localPassword[RSS_SIP_TEXT_SIZE];
    char m_remoteRealm[RSS_SIP_TEXT_SIZE];
    char m_remoteUserName[RSS_SIP_TEXT_SIZE];
    char m_remotePassword[RSS_SIP_TEXT_SIZE];
};

struct SubSip
{
    char m_key[RSS_SUB_KEY_SIZE];
    char m_realm[RSS_SUB_TEXT_SIZE];
    char m_userName[RSS_SUB_TEXT_SIZE];
    char m_password[RSS_SUB_TEXT_SIZE];
};

class SysSipTblModifier
{
public:
    // Reads the entry of rec.m_hostKey and rec.m_port (exact port; the
    // caller retries with port 0 for the any-port entry). RSS_OK with the
    // record filled, RSS_NO_SUCH_SUBSCRIBER, RSS_BAD_ARGUMENT (key not
    // terminated), RSS_DB_FAILURE.
    static int readSysSipEntry(SysSip& rec);
    // True when the entry of host and port, else the host's any-port entry,
    // exists and is marked trusted.
    static bool isSysSipEntryTrusted(const SysSip& rec);
};

class SubSipTblModifier
{
public:
    // Reads the entry of rec.m_key (the realm field is not part of the key).
    static int readSubSipEntry(SubSip& rec);
};

// Provisioning (and tests): insert or replace an entry. Texts longer than
// their fields are refused (RSS_BAD_ARGUMENT).
int rssSeedSysSip(const char* host, int32_t port, bool trusted, const char* localRealm, const char* localUser,
                  const char* localPassword, const char* remoteRealm, const char* remoteUser,
                  const char* remotePassword);
int rssSeedSubSip(const char* dn, const char* realm, const char* user, const char* password);
// Provisioning of many subscribers: the entries written in one transaction
// of the calling thread's connection (a savepoint inside one already open),
// all or none. RSS_BAD_ARGUMENT, nothing written, when a text of any entry
// is longer than its field; RSS_DB_FAILURE when a write or the commit
// failed (every entry of the call rolled back).
struct sSubSipSeed
{
    const char* m_dn;
    const char* m_realm;
    const char* m_user;
    const char* m_password;
};
int rssSeedSubSips(const sSubSipSeed* entries, std::size_t count);

// Look-ups of both tables this process answered from the database (not
// from the kept outcomes) so far.
uint64_t rssSipDatabaseReads();

// The process keeps every subscriber entry ahead of its first look-up: a
// thread of the library reads the whole table in one pass into the kept
// outcomes, now and again whenever the table's generation moved (the
// look-up that finds it moved asks for the pass); after a pass the thread
// rests nine times as long as the pass took (a tenth of a core at most in
// a burst of writes; look-ups meanwhile read their entries as they come).
// The rows are kept under the generation taken before the pass: a write
// committed during it makes them stale, never wrong. Nothing is kept when
// the entries would not fit in the kept outcomes beside the look-ups' own.
// For a process whose look-ups soon reach most subscribers (the SIP process
// after a start, when every phone registers with digest). A thread that
// cannot be made leaves the look-ups as they were. Safe to call more than
// once.
void rssKeepEverySubSip();
// One such pass on the calling thread, now: the number of entries kept, 0
// when none (an empty table, no generation, more entries than the kept
// outcomes hold), -1 when the table could not be read.
int rssKeepEverySubSipNow();
} // namespace RSS
