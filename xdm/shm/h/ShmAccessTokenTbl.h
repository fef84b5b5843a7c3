// The access-token table: every issued token with its issue time and owning
// endpoint, indexed by (issue time, token) for the expiry audit and paged
// queries, and by owner (newest token first).
//
// Tokens are never kept in clear: the table stores each token's SHA-256
// digest (64 lowercase hex characters, as the translation data does) and
// hashes on add and remove; records it hands out carry the digest, which
// removeDigest takes back. Prints and traces show asterisks in place of it.
//
// Walks (getFirst or getAt, then getNext) keep their position per thread of
// each process (the key last delivered): each walk sees every remaining token
// once, oldest first, also when the token just delivered is removed.
// Changes are all or nothing.
#pragma once

#include "CmnList.h"
#include "CmnMap.h"
#include "CmnString.h"
#include "ShmStorMgr.h"

#include <cstdint>
#include <list>
#include <ostream>
#include <string>

namespace XDM
{
struct ShmAccessToken
{
    static constexpr int TOKEN_SIZE = 65;

    std::int64_t m_issueTime = 0;
    char m_token[TOKEN_SIZE] = {};  // the token (add, remove) or its digest (handed out, removeDigest)
    std::int32_t m_owner = 0;

    ShmAccessToken() = default;
    ShmAccessToken(std::int64_t issueTime, const char* token, std::int32_t owner);
    void setToken(const char* text);
};

// The digest of a token as the table keeps it (64 lowercase hex characters).
std::string accessTokenDigest(const char* token);
} // namespace XDM

namespace XDMI
{
using tTokenMgr = ShmAccessTokenTblStorMgr;

// A key as searched with: the issue time and a text in process memory.
struct ShmAccessTokenProbe
{
    std::int64_t m_issueTime;
    const char* m_text;
};

// A key in the arena (16 bytes), owning its text.
struct ShmAccessTokenKey
{
    std::int64_t m_issueTime = 0;
    CMN::String<tTokenMgr> m_text;
    std::uint32_t m_pad = 0;

    static ShmAccessTokenKey store(const ShmAccessTokenProbe& probe);
    bool operator<(const ShmAccessTokenKey& o) const;
};
static_assert(sizeof(ShmAccessTokenKey) == 16, "token key is 16 bytes");
bool operator==(const ShmAccessTokenProbe& p, const ShmAccessTokenKey& k);
bool operator<(const ShmAccessTokenProbe& p, const ShmAccessTokenKey& k);
std::ostream& operator<<(std::ostream& out, const ShmAccessTokenKey& key);

struct ShmAccessTokenData
{
    std::int32_t m_owner = 0;
};

// An element of an owner's list (the list node is 32 bytes).
struct ShmAccessTokenListElem
{
    std::uint64_t m_unused = 0;
    ShmAccessTokenKey m_key;
};

class ShmAccessTokenTbl
{
public:
    static constexpr const char* SHM_TABLE_NAME = "AccessToken";

    bool add(const XDM::ShmAccessToken& token);
    bool addDigest(const XDM::ShmAccessToken& token);
    bool remove(const XDM::ShmAccessToken& token);
    bool removeDigest(const XDM::ShmAccessToken& token);
    bool removeAll();
    int tokenCount() const;
    bool getFirst(XDM::ShmAccessToken& token) const;
    bool getNext(XDM::ShmAccessToken& token) const;
    bool getAt(int position, XDM::ShmAccessToken& token) const;
    bool getEndpointTokenList(int owner, std::list<XDM::ShmAccessToken*>& out) const;
    bool check() const;

    friend std::ostream& operator<<(std::ostream& out, const ShmAccessTokenTbl& table);

private:
    using tTokens = CMN::Map<tTokenMgr, ShmAccessTokenProbe, ShmAccessTokenKey, ShmAccessTokenProbe>;
    using tOwners = CMN::Map<tTokenMgr, int, int>;
    using tList = CMN::List<tTokenMgr, ShmAccessTokenListElem>;

    bool removeKey(std::int64_t issueTime, const char* digest);
    bool deliver(const tTokens::Node* node, XDM::ShmAccessToken& token) const;

    [[maybe_unused]] std::uint32_t m_changeMark = 0;
    [[maybe_unused]] std::uint32_t m_pad0 = 0;
    tTokens m_tokens;
    [[maybe_unused]] std::uint64_t m_reserved = 0;  // walks keep their positions per thread
    tOwners m_owners;
    [[maybe_unused]] std::uint32_t m_pad1 = 0;
};
static_assert(sizeof(ShmAccessTokenTbl) == 104, "access-token table object is 104 bytes");

extern ShmAccessTokenTbl* ACCESSTOKENTBL;
} // namespace XDMI

namespace XDM
{
class ShmAccessTokenTblModifier
{
public:
    static bool add(const ShmAccessToken& token);
    // token holds the digest (a token that reached this node as a digest).
    static bool addDigest(const ShmAccessToken& token);
    // token holds the token in clear.
    static bool remove(const ShmAccessToken& token);
    // token holds the digest, as the table hands it out.
    static bool removeDigest(const ShmAccessToken& token);
    static bool removeAll();
    static int tokenCount();
    static bool getFirst(ShmAccessToken& token);
    static bool getNext(ShmAccessToken& token);
    static bool getAt(int position, ShmAccessToken& token);
    // Appends new records (the caller deletes them), newest first.
    static bool getEndpointTokenList(int owner, std::list<ShmAccessToken*>& out);
    static std::ostream& print(std::ostream& out);
};
} // namespace XDM
