#include "ShmAccessTokenTbl.h"

#include "ShmTables.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace XDM
{
ShmAccessToken::ShmAccessToken(std::int64_t issueTime, const char* token, std::int32_t owner)
    : m_issueTime(issueTime), m_owner(owner)
{
    setToken(token);
}

void ShmAccessToken::setToken(const char* text)
{
    std::memset(m_token, 0, sizeof(m_token));
    if (text != nullptr)
        std::strncpy(m_token, text, sizeof(m_token) - 1);
}

std::string accessTokenDigest(const char* token)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    const char* text = token != nullptr ? token : "";
    if (EVP_Digest(text, std::strlen(text), md, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("token digest failed");
    std::string hex;
    for (unsigned int i = 0; i < len; ++i)
    {
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", md[i]);
        hex += two;
    }
    return hex;
}
} // namespace XDM

namespace XDMI
{
ShmAccessTokenTbl* ACCESSTOKENTBL = nullptr;

namespace
{
// The key this thread's walk delivered last.
thread_local std::int64_t t_posTime = 0;
thread_local std::string t_posText;
thread_local bool t_tokenWalking = false;

#define TTRACE(function, text, ...)                                                                            \
    do                                                                                                         \
    {                                                                                                          \
        if (XDM::XdmTracing::isActive(AUC_DEBUG_INFO))                                                         \
            XDM::XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> " text, "ShmAccessTokenTbl::" function,       \
                                         __LINE__ __VA_OPT__(, ) __VA_ARGS__);                                 \
    } while (0)

// One asterisk per character: tokens and digests never reach a trace or file.
std::string masked(const char* text) { return std::string(std::strlen(text), '*'); }

int compareText(const char* a, const char* b) { return std::strncmp(a, b, XDM::ShmAccessToken::TOKEN_SIZE); }

} // namespace

ShmAccessTokenKey ShmAccessTokenKey::store(const ShmAccessTokenProbe& probe)
{
    ShmAccessTokenKey key;
    key.m_issueTime = probe.m_issueTime;
    key.m_text.set_c_str(probe.m_text);
    return key;
}

bool ShmAccessTokenKey::operator<(const ShmAccessTokenKey& o) const
{
    return m_issueTime < o.m_issueTime ||
           (m_issueTime == o.m_issueTime && compareText(m_text.c_str(), o.m_text.c_str()) < 0);
}

bool operator==(const ShmAccessTokenProbe& p, const ShmAccessTokenKey& k)
{
    return p.m_issueTime == k.m_issueTime && compareText(p.m_text, k.m_text.c_str()) == 0;
}

bool operator<(const ShmAccessTokenProbe& p, const ShmAccessTokenKey& k)
{
    return p.m_issueTime < k.m_issueTime ||
           (p.m_issueTime == k.m_issueTime && compareText(p.m_text, k.m_text.c_str()) < 0);
}

std::ostream& operator<<(std::ostream& out, const ShmAccessTokenKey& key)
{
    char when[256] = {};
    const std::time_t t = static_cast<std::time_t>(key.m_issueTime);
    std::tm tm{};
    if (::localtime_r(&t, &tm) != nullptr)
        std::strftime(when, sizeof(when), "%c", &tm);
    return out << key.m_issueTime << ": " << when << "\t[" << masked(key.m_text.c_str()) << "]";
}

bool ShmAccessTokenTbl::add(const XDM::ShmAccessToken& token)
{
    XDM::ShmAccessToken hashed = token;
    hashed.setToken(XDM::accessTokenDigest(token.m_token).c_str());
    return addDigest(hashed);
}

bool ShmAccessTokenTbl::addDigest(const XDM::ShmAccessToken& token)
{
    char text[XDM::ShmAccessToken::TOKEN_SIZE];
    std::memcpy(text, token.m_token, sizeof(text));
    text[sizeof(text) - 1] = '\0';
    const std::string digest = text;
    const ShmAccessTokenProbe probe{token.m_issueTime, digest.c_str()};
    if (m_tokens.findOffset(probe) != 0)
    {
        TTRACE("add", "Already exists: [%s] %lld", masked(digest.c_str()).c_str(),
               static_cast<long long>(token.m_issueTime));
        return true;
    }
    // Every block before anything is linked; undone in reverse on failure.
    std::uint32_t data = 0;
    std::uint32_t listNode = 0;
    std::uint32_t listObject = 0;
    bool ownerAdded = false;
    try
    {
        data = CMN::allocate<ShmAccessTokenData, tTokenMgr>();
        CMN::resolve<ShmAccessTokenData, tTokenMgr>(data)->m_owner = token.m_owner;
        listNode = CMN::allocate<tList::Node, tTokenMgr>();
        tList::Node* n = CMN::resolve<tList::Node, tTokenMgr>(listNode);
        n->m_elem.m_key = ShmAccessTokenKey::store(probe);
        if (m_owners.find(token.m_owner) == nullptr)
        {
            listObject = CMN::allocate<tList, tTokenMgr>();
            m_owners.insert(token.m_owner, listObject);
            ownerAdded = true;
        }
        m_tokens.insert(probe, data);
    }
    catch (...)
    {
        if (ownerAdded)
            m_owners.erase(token.m_owner);
        CMN::release<tTokenMgr>(listObject);
        CMN::destroy<tList::Node, tTokenMgr>(listNode);
        CMN::release<tTokenMgr>(data);
        throw;
    }
    // Traced once the token is in: first the token, then its owner.
    TTRACE("add", "Added: [%s] %lld, ons:%d", masked(digest.c_str()).c_str(),
           static_cast<long long>(token.m_issueTime), token.m_owner);
    if (ownerAdded)
        TTRACE("add", "Adding onsEpId: %d", token.m_owner);
    else
        TTRACE("add", "Found onsEpId: %d", token.m_owner);
    tList* list = CMN::resolve<tList, tTokenMgr>(m_owners.find(token.m_owner)->m_value);
    list->linkFront(listNode, CMN::resolve<tList::Node, tTokenMgr>(listNode)->m_elem);
    return true;
}

bool ShmAccessTokenTbl::remove(const XDM::ShmAccessToken& token)
{
    return removeKey(token.m_issueTime, XDM::accessTokenDigest(token.m_token).c_str());
}

bool ShmAccessTokenTbl::removeDigest(const XDM::ShmAccessToken& token)
{
    char digest[XDM::ShmAccessToken::TOKEN_SIZE];
    std::memcpy(digest, token.m_token, sizeof(digest));
    digest[sizeof(digest) - 1] = '\0';
    return removeKey(token.m_issueTime, digest);
}

bool ShmAccessTokenTbl::removeKey(std::int64_t issueTime, const char* digest)
{
    const ShmAccessTokenProbe probe{issueTime, digest};
    const tTokens::Node* n = m_tokens.find(probe);
    if (n == nullptr)
    {
        TTRACE("remove", "Did not find accessToken [%lld][%s]", static_cast<long long>(issueTime),
               masked(digest).c_str());
        return true;
    }
    const std::uint32_t data = n->m_value;
    m_tokens.erase(probe);
    const ShmAccessTokenData* d = CMN::resolve<ShmAccessTokenData, tTokenMgr>(data);
    const tOwners::Node* owner = d != nullptr ? m_owners.find(d->m_owner) : nullptr;
    if (owner != nullptr)
    {
        const int ownerId = d->m_owner;
        tList* list = CMN::resolve<tList, tTokenMgr>(owner->m_value);
        std::uint32_t prev = 0;
        std::uint32_t found = 0;
        std::uint32_t before = 0;
        list->walk([&](std::uint32_t off, const tList::Node& node) {
            if (compareText(node.m_elem.m_key.m_text.c_str(), digest) == 0)
            {
                found = off;
                before = prev;
                return false;
            }
            prev = off;
            return true;
        });
        if (found != 0)
        {
            list->removeAt(before, found);
            if (list->empty())
            {
                TTRACE("remove", "onsEpId: %d list empty, removing it", ownerId);
                const std::uint32_t listObject = owner->m_value;
                m_owners.erase(ownerId);
                CMN::release<tTokenMgr>(listObject);
            }
        }
    }
    CMN::release<tTokenMgr>(data);
    TTRACE("remove", "Removed [%lld][%s]", static_cast<long long>(issueTime), masked(digest).c_str());
    return true;
}

bool ShmAccessTokenTbl::removeAll()
{
    for (const tOwners::Node* n = m_owners.first(); n != nullptr; n = m_owners.first())
    {
        const int ownerId = n->m_key;
        const std::uint32_t listObject = n->m_value;
        if (tList* list = CMN::resolve<tList, tTokenMgr>(listObject))
            while (!list->empty())
                list->removeAt(0, list->head());
        m_owners.erase(ownerId);
        CMN::release<tTokenMgr>(listObject);
    }
    int count = 0;
    for (const tTokens::Node* n = m_tokens.first(); n != nullptr; n = m_tokens.first())
    {
        const std::string text = n->m_key.m_text.c_str();
        const std::uint32_t data = n->m_value;
        m_tokens.erase(ShmAccessTokenProbe{n->m_key.m_issueTime, text.c_str()});
        CMN::release<tTokenMgr>(data);
        ++count;
    }
    TTRACE("removeAll", "Removed %d elements", count);
    return true;
}

int ShmAccessTokenTbl::tokenCount() const
{
    const int count = static_cast<int>(m_tokens.size());
    TTRACE("tokenCount", "Found %d elements", count);
    return count;
}

bool ShmAccessTokenTbl::deliver(const tTokens::Node* node, XDM::ShmAccessToken& token) const
{
    if (node == nullptr)
    {
        t_tokenWalking = false;
        return false;
    }
    t_tokenWalking = true;
    t_posTime = node->m_key.m_issueTime;
    t_posText = node->m_key.m_text.c_str();
    const ShmAccessTokenData* d = CMN::resolve<ShmAccessTokenData, tTokenMgr>(node->m_value);
    token.m_issueTime = node->m_key.m_issueTime;
    token.setToken(t_posText.c_str());
    token.m_owner = d != nullptr ? d->m_owner : 0;
    return true;
}

bool ShmAccessTokenTbl::getFirst(XDM::ShmAccessToken& token) const { return deliver(m_tokens.first(), token); }

bool ShmAccessTokenTbl::getNext(XDM::ShmAccessToken& token) const
{
    if (!t_tokenWalking)
        return false;
    return deliver(m_tokens.after(ShmAccessTokenProbe{t_posTime, t_posText.c_str()}), token);
}

bool ShmAccessTokenTbl::getAt(int position, XDM::ShmAccessToken& token) const
{
    const tTokens::Node* first = m_tokens.first();
    const tTokens::Node* n = position >= 0 ? first : nullptr;
    for (int i = 0; n != nullptr && i < position; ++i)
        n = m_tokens.next(n);
    if (n == nullptr)
    {
        // Past the last token the walk ends; a negative position leaves it
        // on the first token, so a following getNext delivers the second.
        t_tokenWalking = position < 0 && first != nullptr;
        if (t_tokenWalking)
        {
            t_posTime = first->m_key.m_issueTime;
            t_posText = first->m_key.m_text.c_str();
        }
        TTRACE("getAt", "Did not find access token at position %d", position);
        return false;
    }
    return deliver(n, token);
}

bool ShmAccessTokenTbl::getEndpointTokenList(int owner, std::list<XDM::ShmAccessToken*>& out) const
{
    bool any = false;
    if (const tOwners::Node* n = m_owners.find(owner))
        if (const tList* list = CMN::resolve<tList, tTokenMgr>(n->m_value))
            list->walk([&](std::uint32_t, const tList::Node& node) {
                out.push_back(new XDM::ShmAccessToken(node.m_elem.m_key.m_issueTime,
                                                      node.m_elem.m_key.m_text.c_str(), owner));
                any = true;
                return true;
            });
    if (!any)
        TTRACE("getEndpointTokenList", "Did not find access tokens for onsEpId: %d", owner);
    return any;
}

bool ShmAccessTokenTbl::check() const
{
    const long tokens = m_tokens.check();
    if (tokens < 0 || m_owners.check() < 0)
        return false;
    long listed = 0;
    for (const tOwners::Node* n = m_owners.first(); n != nullptr; n = m_owners.next(n))
    {
        const tList* list = CMN::resolve<tList, tTokenMgr>(n->m_value);
        if (list == nullptr || list->empty())
            return false;
        list->walk([&](std::uint32_t, const tList::Node&) {
            ++listed;
            return true;
        });
    }
    return listed == tokens;
}

std::ostream& operator<<(std::ostream& out, const ShmAccessTokenTbl& table)
{
    const char* hyphens = "/*--------------------------------------------------------";
    out << hyphens << std::endl;
    out << "/* [" << ShmAccessTokenTbl::SHM_TABLE_NAME << "] TABLE " << std::endl;
    out << hyphens << std::endl;
    out << "/* ONS   Timestamp     Token" << std::endl;
    out << hyphens << std::endl;
    for (const auto* n = table.m_tokens.first(); n != nullptr; n = table.m_tokens.next(n))
    {
        const ShmAccessTokenData* d = CMN::resolve<ShmAccessTokenData, tTokenMgr>(n->m_value);
        if (d == nullptr)
        {
            if (XDM::XdmTracing::isActive(AUC_DEBUG_CRITICAL))
                XDM::XdmTracing::traceDirect(AUC_DEBUG_CRITICAL, "%s:%d> Found invalid object in %s table",
                                             "ShmAccessTokenTbl::<<", __LINE__, ShmAccessTokenTbl::SHM_TABLE_NAME);
            continue;
        }
        out << d->m_owner << '\t' << n->m_key << std::endl;
    }
    return out;
}

sShmTable& accessTokenTableDesc()
{
    static sShmTable t = describeTable<ShmAccessTokenTbl, tTokenMgr, ACCESSTOKENTBL>("AccessToken", "mappedAccessTokenTbl", "mappedAccessTokenTblAddr", &ShmConfig::m_mappedAccessTokenTblSize, &shmLock);
    return t;
}
} // namespace XDMI

namespace XDM
{
using namespace XDMI;
namespace
{
constexpr const char* kSrc = "src/shmAccessTokenTblModifier";
}

bool ShmAccessTokenTblModifier::add(const ShmAccessToken& token)
{
    return shmCall(SHM_ACCESS_TOKEN_TBL, true, kSrc, false, [&] { return ACCESSTOKENTBL->add(token); });
}

bool ShmAccessTokenTblModifier::addDigest(const ShmAccessToken& token)
{
    return shmCall(SHM_ACCESS_TOKEN_TBL, true, kSrc, false, [&] { return ACCESSTOKENTBL->addDigest(token); });
}

bool ShmAccessTokenTblModifier::remove(const ShmAccessToken& token)
{
    return shmCall(SHM_ACCESS_TOKEN_TBL, true, kSrc, false, [&] { return ACCESSTOKENTBL->remove(token); });
}

bool ShmAccessTokenTblModifier::removeDigest(const ShmAccessToken& token)
{
    return shmCall(SHM_ACCESS_TOKEN_TBL, true, kSrc, false, [&] { return ACCESSTOKENTBL->removeDigest(token); });
}

bool ShmAccessTokenTblModifier::removeAll()
{
    return shmCall(SHM_ACCESS_TOKEN_TBL, true, kSrc, false, [] { return ACCESSTOKENTBL->removeAll(); });
}

int ShmAccessTokenTblModifier::tokenCount()
{
    return shmCall(SHM_ACCESS_TOKEN_TBL, false, kSrc, 0, [] { return ACCESSTOKENTBL->tokenCount(); }, SHM_CATCH_MAPS);
}

bool ShmAccessTokenTblModifier::getFirst(ShmAccessToken& token)
{
    return shmCall(SHM_ACCESS_TOKEN_TBL, false, kSrc, false, [&] { return ACCESSTOKENTBL->getFirst(token); },
                   SHM_CATCH_MAPS);
}

bool ShmAccessTokenTblModifier::getNext(ShmAccessToken& token)
{
    return shmCall(SHM_ACCESS_TOKEN_TBL, false, kSrc, false, [&] { return ACCESSTOKENTBL->getNext(token); },
                   SHM_CATCH_MAPS);
}

bool ShmAccessTokenTblModifier::getAt(int position, ShmAccessToken& token)
{
    return shmCall(SHM_ACCESS_TOKEN_TBL, false, kSrc, false, [&] { return ACCESSTOKENTBL->getAt(position, token); },
                   SHM_CATCH_MAPS);
}

bool ShmAccessTokenTblModifier::getEndpointTokenList(int owner, std::list<ShmAccessToken*>& out)
{
    return shmCall(SHM_ACCESS_TOKEN_TBL, false, kSrc, false,
                   [&] { return ACCESSTOKENTBL->getEndpointTokenList(owner, out); }, SHM_CATCH_MAPS);
}

std::ostream& ShmAccessTokenTblModifier::print(std::ostream& out)
{
    return *shmCall<std::ostream*>(SHM_ACCESS_TOKEN_TBL, false, kSrc, &out, [&] { return &(out << *ACCESSTOKENTBL); },
                                    SHM_CATCH_STANDARD);
}
} // namespace XDM
