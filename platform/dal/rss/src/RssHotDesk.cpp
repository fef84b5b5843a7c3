// The hot-desking subscriber data (RssHotDesk.h).
#include "RssHotDesk.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "DalNodeDb.h"
#include "DigestIf.h"
#include "RssSubscriber.h"

namespace RSS
{
namespace
{
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kMaxPin = 32;
// Counted without the terminator, so a buffer for a dn needs 41 bytes.
constexpr std::size_t kMaxDn = 40;

// Salt and digest are stored as hexadecimal text, two characters per byte: the 16-byte salt takes
// 32 characters.
const char* const kPinSchema =
    "CREATE TABLE IF NOT EXISTS rss_hd_pin(dn TEXT PRIMARY KEY, salt TEXT NOT NULL, digest TEXT NOT NULL)";

DAL::cDalConnection* pinConnection() { return DAL::dalNodeConnection(kPinSchema); }

// The text must have exactly two characters per output byte: for size 2, "0aff" gives the bytes 10
// and 255, while "0af" is refused. After a false return, out may be partly written.
bool fromHex(const char* text, unsigned char* out, std::size_t size)
{
    if (std::strlen(text) != 2 * size) return false;
    for (std::size_t i = 0; i < size; ++i) {
        const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        char* end = nullptr;
        const long v = std::strtol(pair, &end, 16);
        // Both characters must be consumed: for "1g" strtol stops after the 1, and the text is
        // refused.
        if (end != pair + 2) return false;
        out[i] = static_cast<unsigned char>(v);
    }
    return true;
}

// SHA-256 of salt and pin.
bool digestOf(const unsigned char* salt, const char* pin, unsigned char (&out)[DigestIf::SHA256_SIZE])
{
    // The salt is copied by length because it is random binary data; read as a C string it would
    // end at its first zero byte.
    std::string data(reinterpret_cast<const char*>(salt), kSaltSize);
    data.append(pin);
    char error[64];
    const bool ok = DigestIf::hashString(DigestIf::KIND_SHA256, reinterpret_cast<const unsigned char*>(data.data()),
                                         data.size(), out, sizeof out, error, sizeof error) == sizeof out;
    // The joined text holds the PIN in clear, so it is overwritten before its memory is released.
    // Unlike a plain memset, OPENSSL_cleanse is not optimised away.
    OPENSSL_cleanse(data.data(), data.size());
    return ok;
}
} // namespace

// Returns 0 when the subscriber was read, 1 for an unusable dn, 2 for a failed read and 3 for an
// unknown subscriber. A return of 0 does not promise a group: bgId stays -1 when the record holds
// no number.
int getSubSvcBgId(const char* dn, int32_t& bgId)
{
    bgId = -1;
    if (dn == nullptr || dn[0] == '\0' || std::strlen(dn) > kMaxDn) return 1;
    SubscriberSvc rec;
    std::memcpy(rec.m_SubscriberID, dn, std::strlen(dn) + 1);
    const int rc = SubSvcTblModifier::readSubSvcEntry(rec);
    if (rc == RSS_NO_SUCH_SUBSCRIBER) return 3;
    if (rc != RSS_OK) return 2;
    // Forces a terminator into the last byte, so strtol cannot run past the field.
    rec.m_BusinessGroupId[sizeof rec.m_BusinessGroupId - 1] = '\0';
    char* end = nullptr;
    const long v = std::strtol(rec.m_BusinessGroupId, &end, 10);
    // The whole text must be a number: "12" gives 12, while an empty text or "12a" leaves -1.
    if (end != rec.m_BusinessGroupId && *end == '\0') bgId = static_cast<int32_t>(v);
    return 0;
}

// Returns 1 when the PIN matches, 0 when it does not or the dn has no PIN, and -1 when no check
// was possible. Callers must compare with 1, since -1 also counts as true.
int rssCheckHdPin(const char* dn, const char* pin)
{
    if (dn == nullptr || dn[0] == '\0' || std::strlen(dn) > kMaxDn) return -1;
    DAL::cDalConnection* db = pinConnection();
    if (db == nullptr) return -1;
    DAL::cDalNodeStmt st(db, "SELECT salt, digest FROM rss_hd_pin WHERE dn = ?1");
    if (!st.bind(dn)) return -1;
    const DAL::eDalRow s = st.step();
    if (s == DAL::eDalRow::DONE) return 0;
    if (s != DAL::eDalRow::ROW) return -1;
    char saltText[2 * kSaltSize + 1] = {};
    char digestText[2 * DigestIf::SHA256_SIZE + 1] = {};
    st.columnText(0, saltText, sizeof saltText);
    st.columnText(1, digestText, sizeof digestText);
    unsigned char salt[kSaltSize];
    unsigned char stored[DigestIf::SHA256_SIZE];
    // The stored row is decoded before the entered PIN is looked at, so a malformed row gives -1
    // even when the PIN is empty.
    if (!fromHex(saltText, salt, sizeof salt) || !fromHex(digestText, stored, sizeof stored)) return -1;
    if (pin == nullptr || pin[0] == '\0' || std::strlen(pin) > kMaxPin) return 0;
    unsigned char entered[DigestIf::SHA256_SIZE];
    if (!digestOf(salt, pin, entered)) return -1;
    // CRYPTO_memcmp takes the same time wherever the digests differ, so the duration does not show
    // how many leading bytes matched.
    const bool same = CRYPTO_memcmp(entered, stored, sizeof stored) == 0;
    OPENSSL_cleanse(entered, sizeof entered);
    return same ? 1 : 0;
}

// Stores a PIN, or removes the stored one when pin is empty. Returns 0 on success, 1 for a bad
// argument and 2 for any other failure.
int rssSeedHdPin(const char* dn, const char* pin)
{
    if (dn == nullptr || dn[0] == '\0' || std::strlen(dn) > kMaxDn || pin == nullptr || std::strlen(pin) > kMaxPin)
        return 1;
    DAL::cDalConnection* db = pinConnection();
    if (db == nullptr) return 2;
    if (pin[0] == '\0') {
        DAL::cDalNodeStmt del(db, "DELETE FROM rss_hd_pin WHERE dn = ?1");
        return del.bind(dn) && del.run() ? 0 : 2;
    }
    unsigned char salt[kSaltSize];
    unsigned char digest[DigestIf::SHA256_SIZE];
    // Every seeding draws a new salt, so the same PIN given to two subscribers is stored as
    // different digests.
    if (RAND_bytes(salt, sizeof salt) != 1 || !digestOf(salt, pin, digest)) return 2;
    char saltText[2 * kSaltSize + 1];
    char digestText[2 * DigestIf::SHA256_SIZE + 1];
    DigestIf::toHex(salt, sizeof salt, saltText, false);
    DigestIf::toHex(digest, sizeof digest, digestText, false);
    // Salt and digest have to change together: a digest can be checked only with the salt it was
    // made from.
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_hd_pin(dn, salt, digest) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(dn) DO UPDATE SET salt = excluded.salt, digest = excluded.digest");
    return st.bind(dn, static_cast<const char*>(saltText), static_cast<const char*>(digestText)) && st.run() ? 0 : 2;
}
} // namespace RSS
