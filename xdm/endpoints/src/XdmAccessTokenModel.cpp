// The access token model: tokens made under the node's secret, kept as
// digests in the translation data and the shared token table, renewed,
// removed, listed and expired by the audit.
#include "XdmAccessTokenModel.h"

#include "DigestIf.h"
#include "OpTime.h"
#include "ShmAccessTokenTbl.h"
#include "VytPaths.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmContactBase.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmEndpointModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"
#include "XdmTranslationServer.h"
#include "XlaAccessTokenOwner.h"

#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
constexpr short kTokenCategory = XDM_MODEL_ACCESS_TOKEN;
constexpr std::size_t kSecretBytes = 32;
constexpr int kTokenFrameSpace = 6144;

constexpr XdmCatalogEnum kTokenBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kTokenUnknownCommand = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kTokenRemoveFailed = static_cast<XdmCatalogEnum>(77);
constexpr XdmCatalogEnum kTokenEndpointMissing = static_cast<XdmCatalogEnum>(194);
constexpr XdmCatalogEnum kTokenNotFound = static_cast<XdmCatalogEnum>(1027);
constexpr XdmCatalogEnum kTokenNotPosted = static_cast<XdmCatalogEnum>(1089);
constexpr XdmCatalogEnum kTokenNoOns = static_cast<XdmCatalogEnum>(1282);
constexpr XdmCatalogEnum kTokenNoUuid = static_cast<XdmCatalogEnum>(1284);
constexpr XdmCatalogEnum kTokenNotMade = static_cast<XdmCatalogEnum>(1285);

constexpr int kTokenCatalogParseCreate = 20;
constexpr int kTokenCatalogParseRemove = 22;
constexpr int kTokenCatalogParseQuery = 23;
constexpr int kTokenCatalogParseCount = 25;
constexpr int kTokenCatalogParsePropagate = 26;
constexpr int kTokenCatalogCounted = 59;
constexpr int kTokenCatalogRemoved = 1040;
constexpr int kTokenCatalogRemoveRefused = 1054;
constexpr int kTokenCatalogBroadcast = 1126;
constexpr int kTokenCatalogPropagateCreate = 1112;
constexpr int kTokenCatalogPropagateModify = 1113;
constexpr int kTokenCatalogPropagateRemove = 1114;

const char* atkKeyword() { return xdmCategoryName(kTokenCategory); }

bool atkHasToken(const XdmAccessToken_t& record) { return record.m_token[0] != '\0' && record.m_token[0] != '_'; }
bool atkHasUuid(const XdmAccessToken_t& record)
{
    return record.m_contactUuid[0] != '\0' && std::strcmp(record.m_contactUuid, "_") != 0;
}

std::string atkField(const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); }

// The digest a token is kept under (lower-case hex SHA-256).
std::string atkDigestOf(const char* token) { return accessTokenDigest(token); }

// The issue time the shared table keeps for a digest of the endpoint (the
// table orders and finds its entries by it); fallback when it has none.
int64_t atkIssueTimeOf(int32_t ons, const char* digest, int64_t fallback)
{
    std::list<ShmAccessToken*> entries;
    ShmAccessTokenTblModifier::getEndpointTokenList(ons, entries);
    int64_t found = fallback;
    for (ShmAccessToken* e : entries)
    {
        if (std::strncmp(e->m_token, digest, 64) == 0)
            found = e->m_issueTime;
        delete e;
    }
    return found;
}

bool atkReadSecretFile(const std::string& path, std::string& secret)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char buffer[kSecretBytes];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof buffer))
        return false;
    secret.assign(buffer, sizeof buffer);
    return true;
}
} // namespace

XdmAccessToken::XdmAccessToken()
{
    setModelType(kTokenCategory);
    XdmAccessToken::clear(false);
}

void XdmAccessToken::clear(bool derived)
{
    m_accessToken.clear();
    m_queryList.clear();
    m_removeAll = false;
    m_holdsDigest = false;
    m_xlaAccessToken = XLA::XlaTblAccessToken{};
    m_updateFlag = 0;
    m_expired = 0;
    if (derived)
        XdmModel::clear(derived);
}

XdmCatalogEnum XdmAccessToken::setConfiguration(const XdmConfiguration& configuration)
{
    m_lifeTime = configuration.getAccessTokenLifeTime();
    if (m_lifeTime < MIN_LIFETIME)
        m_lifeTime = MIN_LIFETIME;
    m_maxUnregisterCount = configuration.getMaximumUnregisterCount();
    return XdmModel::setConfiguration(configuration);
}

XdmCatalogEnum XdmAccessToken::identify(AucString& out, int32_t id, const char* ons)
{
    char text[96];
    std::snprintf(text, sizeof text, "id=%d, ons=%.16s", id, ons != nullptr ? ons : "");
    out = text;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::identify()
{
    return identify(m_identifier, m_accessToken.m_atkId,
                    atkField(m_accessToken.m_onsEndpointName, sizeof m_accessToken.m_onsEndpointName).c_str());
}

void XdmAccessToken::traceThis(const char* fn, int line, const XdmAccessToken_t& r)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Access Token {ons(%d,%.16s),uui=%.11s,ts=%d,ond(%d,%.16s),process=%.16s,"
                     "hCallId=%d,ctx=%d}",
                     fn, line, r.m_onsEndpointId, r.m_onsEndpointName, r.m_contactUuid,
                     static_cast<int>(r.m_timestamp), r.m_ondEndpointId, r.m_ondEndpointName, r.m_processAlias,
                     r.m_hashedCallId, r.getContext());
}

bool XdmAccessToken::nodeSecret(std::string& secret)
{
    AucString configured(256);
    if (XdmConfiguration::readVytParameter(configured, SECRET_KEY) && configured.length() > 0)
    {
        secret = -configured;
        return true;
    }
    const std::string directory = vyt::nodeDir() + "/data";
    const std::string path = directory + "/" + SECRET_FILE;
    if (atkReadSecretFile(path, secret))
        return true;
    ::mkdir(directory.c_str(), 0700);
    unsigned char made[kSecretBytes];
    if (RAND_bytes(made, sizeof made) != 1)
        return false;
    // Made once: a second process that loses the race reads the winner's.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == EEXIST && atkReadSecretFile(path, secret);
    const bool written = ::write(fd, made, sizeof made) == static_cast<ssize_t>(sizeof made);
    ::fsync(fd);
    ::close(fd);
    if (!written)
    {
        ::unlink(path.c_str());
        return false;
    }
    secret.assign(reinterpret_cast<const char*>(made), sizeof made);
    return true;
}

XdmCatalogEnum XdmAccessToken::generateToken(XdmAccessToken_t& record)
{
    const char* fn = "XdmAccessToken::generateToken";
    std::vector<unsigned char> input;
    const uint64_t ts = static_cast<uint64_t>(record.m_timestamp);
    for (int i = 0; i < 8; ++i)
        input.push_back(static_cast<unsigned char>((ts >> (8 * i)) & 0xFF));
    const std::string ons = atkField(record.m_onsEndpointName, sizeof record.m_onsEndpointName);
    const std::string uuid = atkField(record.m_contactUuid, sizeof record.m_contactUuid);
    input.insert(input.end(), ons.begin(), ons.end());
    input.insert(input.end(), uuid.begin(), uuid.end());
    std::string secret;
    char error[128] = "no token secret";
    unsigned char mac[DigestIf::SHA256_SIZE];
    std::size_t made = 0;
    if (nodeSecret(secret))
        made = DigestIf::hmacString(DigestIf::KIND_SHA256, reinterpret_cast<const unsigned char*>(secret.data()),
                                    secret.size(), input.data(), input.size(), mac, sizeof mac, error, sizeof error);
    if (made != DigestIf::SHA256_SIZE)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> DigestIf::hashString failed: %s", fn, __LINE__, error);
        xdmCatalogReply(m_reply, static_cast<int>(kTokenNotMade), error);
        return kTokenNotMade;
    }
    char hex[2 * DigestIf::SHA256_SIZE + 1];
    DigestIf::toHex(mac, sizeof mac, hex, true);
    record.setToken(hex);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::parseCreate(const void* payload, int32_t length)
{
    int remaining = length;
    XdmAccessToken_t record;
    if (payload == nullptr || length <= 0 ||
        record.decode(static_cast<const unsigned char*>(payload), remaining) <= 0)
    {
        XDM_TRACE_CATALOG("XdmAccessToken::parseCreate", XDM_LEVEL_ERROR, kTokenCatalogParseCreate, length);
        return kTokenBadPayload;
    }
    m_accessToken.set(record);
    m_accessToken.m_timestamp = record.m_timestamp;
    m_context = record.getContext();
    identify();
    traceThis("XdmAccessToken::parseCreate", __LINE__, m_accessToken);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::parseRemove(const void* payload, int32_t length)
{
    XdmRemoveAccessToken_t record;
    if (!xdmDecodeExact(record, payload, length, kTokenCatalogParseRemove, "XdmAccessToken::parseRemove"))
        return kTokenBadPayload;
    m_accessToken.set(static_cast<const XdmAccessTokenId_t&>(record));
    m_removeAll = record.m_removeAll;
    m_context = record.getContext();
    identify();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> ons=%d, uuid=%.11s, all=%d, ctx=%d", "XdmAccessToken::parseRemove",
                     __LINE__, m_accessToken.m_onsEndpointId, m_accessToken.m_contactUuid, m_removeAll ? 1 : 0,
                     m_context);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::parseQuery(const void* payload, int32_t length)
{
    setObjectBytes(XdmAccessToken_t::IMAGE_SIZE);
    if (!xdmDecodeExact(m_queryRequest, payload, length, kTokenCatalogParseQuery, "XdmAccessToken::parseQuery"))
        return kTokenBadPayload;
    // Query controls the base had to put right refuse the query like a bad payload.
    if (setQuery(&m_queryRequest) != 0)
    {
        XDM_TRACE_CATALOG("XdmAccessToken::parseQuery", XDM_LEVEL_ERROR, kTokenCatalogParseQuery, length);
        return kTokenBadPayload;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> objSize=%d, dnFilter=%.31s, expirationTime=%d",
                     "XdmAccessToken::parseQuery", __LINE__, getObjectBytes(), m_queryRequest.m_dnFilter,
                     static_cast<int>(m_queryRequest.m_expirationTime));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, kTokenCatalogParseCount, "XdmAccessToken::parseCount"))
        return kTokenBadPayload;
    m_queryRequest.setDnFilter(atkField(record.m_restrictionName, sizeof record.m_restrictionName).c_str());
    m_context = record.getContext();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateAccessToken_t record;
    int remaining = length;
    if (payload == nullptr || length <= 0 ||
        record.decode(static_cast<const unsigned char*>(payload), remaining) <= 0)
    {
        XDM_TRACE_CATALOG("XdmAccessToken::parsePropagate", XDM_LEVEL_ERROR, kTokenCatalogParsePropagate, length);
        return kTokenBadPayload;
    }
    // A partner sends the digest in the token field, never the token.
    if (::strnlen(record.m_token.m_token, sizeof record.m_token.m_token) != 64)
    {
        XDM_TRACE_CATALOG("XdmAccessToken::parsePropagate", XDM_LEVEL_ERROR, kTokenCatalogParsePropagate, length);
        return kTokenBadPayload;
    }
    setSubCommand(static_cast<XdmCommandCategoryEnum>(record.m_commandCategory));
    m_accessToken.set(record.m_token);
    m_accessToken.m_timestamp = record.m_token.m_timestamp;
    m_updateFlag = static_cast<XLA::XlaAccessTokenUpdtFlag>(record.m_modelValue);
    m_holdsDigest = true;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::resolveEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                               char* name, std::size_t nameSize)
{
    XdmContactBase reader;
    XdmEndpoint_t endpoint;
    endpoint.m_id = id >= 1 ? id : 0;
    if (id < 1)
        endpoint.setName(atkField(name, nameSize).c_str());
    const XdmCatalogEnum found = reader.retrieveEndpoint(platform, database, endpoint, true);
    if (found != XDM_CAT_SUCCESS && found != static_cast<XdmCatalogEnum>(195))
        return kTokenEndpointMissing;
    id = endpoint.m_id;
    std::snprintf(name, nameSize, "%.15s", endpoint.m_name);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    const char* fn = "XdmAccessToken::validateCreate";
    XdmAccessToken_t& r = m_accessToken;
    const bool named = r.m_onsEndpointName[0] != '\0' && std::strcmp(r.m_onsEndpointName, "_") != 0;
    if (r.m_onsEndpointId >= 1 || named)
    {
        const XdmCatalogEnum found =
            resolveEndpoint(platform, database, r.m_onsEndpointId, r.m_onsEndpointName, sizeof r.m_onsEndpointName);
        if (found != XDM_CAT_SUCCESS)
        {
            if (atkHasToken(r))
                return traceReply(fn, found, false);
            xdmCatalogReply(m_reply, static_cast<int>(kTokenNoOns), r.m_ondEndpointId,
                            atkField(r.m_onsEndpointName, sizeof r.m_onsEndpointName).c_str());
            return traceReply(fn, kTokenNoOns, false);
        }
    }
    if (!atkHasUuid(r))
        return traceReply(fn, kTokenNoUuid, false);
    return traceReply(fn, XDM_CAT_SUCCESS, false);
}

XdmCatalogEnum XdmAccessToken::validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    XdmAccessToken_t& r = m_accessToken;
    const bool named = r.m_onsEndpointName[0] != '\0' && std::strcmp(r.m_onsEndpointName, "_") != 0;
    if (r.m_onsEndpointId >= 1 || named)
        resolveEndpoint(platform, database, r.m_onsEndpointId, r.m_onsEndpointName, sizeof r.m_onsEndpointName);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* translation)
{
    const char* fn = "XdmAccessToken::create";
    XdmAccessToken_t& r = m_accessToken;
    m_holdsDigest = false;
    XdmCatalogEnum result = generateToken(r);
    if (result != XDM_CAT_SUCCESS)
        return result;
    XdmCatalogEnum endpointResult = XDM_CAT_SUCCESS;
    const bool ondNamed = r.m_ondEndpointName[0] != '\0' && std::strcmp(r.m_ondEndpointName, "_") != 0;
    if (r.m_ondEndpointId >= 1 || ondNamed)
        endpointResult =
            resolveEndpoint(platform, database, r.m_ondEndpointId, r.m_ondEndpointName, sizeof r.m_ondEndpointName);
    XLA::XlaAccessTokenRow stored;
    int32_t found = XLA::XLA_RC_ERROR;
    XLA::xlaGetAccessTokenOf(r.m_onsEndpointId, r.m_contactUuid, stored, found);
    if (endpointResult != XDM_CAT_SUCCESS)
        return traceReply(fn, endpointResult, false);
    const std::string digest = atkDigestOf(r.m_token);
    if (found != XLA::XLA_RC_FOUND)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Did not find access token in XLA, create it", fn, __LINE__);
        setCommandType(XDM_COMMAND_CREATE);
        return translate(platform, translation, nullptr);
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Found access token in XLA", fn, __LINE__);
    if (digest == stored.m_digest)
    {
        if (stored.m_ondEpId == r.m_ondEndpointId)
            // The same token for the same devices: it stands as it is.
            return XDM_CAT_SUCCESS;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Update access token ond(%d,%.16s)", fn, __LINE__,
                         r.m_ondEndpointId, r.m_ondEndpointName);
        setCommandType(XDM_COMMAND_MODIFY);
        return translate(platform, translation, nullptr);
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Token has changed, remove old", fn, __LINE__);
    // The old token is known here only by its digest.
    XdmAccessToken_t saved;
    saved.set(r);
    saved.m_timestamp = r.m_timestamp;
    r.setToken(stored.m_digest);
    r.m_timestamp = atkIssueTimeOf(stored.m_onsEpId, stored.m_digest, r.m_timestamp);
    m_holdsDigest = true;
    setCommandType(XDM_COMMAND_REMOVE);
    result = translate(platform, translation, nullptr);
    r.set(saved);
    r.m_timestamp = saved.m_timestamp;
    m_holdsDigest = false;
    setCommandType(XDM_COMMAND_CREATE);
    if (result != XDM_CAT_SUCCESS)
        return traceReply(fn, result, false);
    return translate(platform, translation, nullptr);
}

XdmCatalogEnum XdmAccessToken::modify(XdmPlatform&, XdmDatabaseServer&, XdmTranslationServer*)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Not supported", "XdmAccessToken::modify", __LINE__);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::translate(XdmPlatform& platform, XdmTranslationServer* translation,
                                         XdmBase_t* record)
{
    const char* fn = "XdmAccessToken::translate";
    if (translation == nullptr)
        translation = getTranslationServer();
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const XdmAccessToken_t* source = record != nullptr ? dynamic_cast<XdmAccessToken_t*>(record) : &m_accessToken;
    if (source == nullptr)
        return XDM_CAT_SUCCESS;
    // Rows and shared entries keep the digest; a record from a partner (or
    // the audit) already holds it.
    const std::string digest = m_holdsDigest ? atkField(source->m_token, 64) : atkDigestOf(source->m_token);
    m_xlaAccessToken = XLA::XlaTblAccessToken{};
    std::snprintf(m_xlaAccessToken.m_token, sizeof m_xlaAccessToken.m_token, "%s", digest.c_str());
    m_xlaAccessToken.m_ons = source->m_onsEndpointId;
    m_xlaAccessToken.m_ond = source->m_ondEndpointId;
    m_xlaAccessToken.m_issueTime = static_cast<int32_t>(source->m_timestamp);
    std::snprintf(m_xlaAccessToken.m_uuid, sizeof m_xlaAccessToken.m_uuid, "%.8s", source->m_contactUuid);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> ons=%d, ond=%d, ts=%d, uuid=%s", fn, __LINE__, m_xlaAccessToken.m_ons,
                     m_xlaAccessToken.m_ond, m_xlaAccessToken.m_issueTime, m_xlaAccessToken.m_uuid);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    switch (getCommandType())
    {
    case XDM_COMMAND_CREATE: result = translation->create(platform, m_xlaAccessToken); break;
    case XDM_COMMAND_MODIFY:
        m_updateFlag = static_cast<XLA::XlaAccessTokenUpdtFlag>(-1);
        result = translation->modify(platform, m_xlaAccessToken, m_updateFlag);
        break;
    case XDM_COMMAND_REMOVE: result = translation->remove(platform, m_xlaAccessToken, m_removeAll); break;
    default: return kTokenUnknownCommand;
    }
    if (result != XDM_CAT_SUCCESS || record != nullptr)
        return result;
    if (platform.getNodeBreadth() >= 2)
    {
        // The partners get the digest in the token field.
        XdmAccessToken_t sent;
        sent.set(*source);
        sent.m_timestamp = source->m_timestamp;
        sent.setToken(digest.c_str());
        sent.setProcessAlias("");
        XdmPropagateAccessToken_t propagated;
        propagated.set(static_cast<int32_t>(getCommandType()), sent, static_cast<int32_t>(m_updateFlag));
        std::vector<unsigned char> frame(kTokenFrameSpace);
        int space = static_cast<int>(frame.size());
        const int length = propagated.encode(frame.data(), space);
        if (length > 0 && platform.broadcastMessage(XDM_MSG_PROPAGATE_ACCESS_TOKEN, frame.data(), length, false))
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kTokenCatalogBroadcast, atkKeyword());
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAccessToken::propagate(XdmPlatform& platform, XdmTranslationServer* translation)
{
    const char* fn = "XdmAccessToken::propagate";
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (getSubCommand())
    {
    case XDM_COMMAND_CREATE: XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kTokenCatalogPropagateCreate, atkKeyword()); break;
    case XDM_COMMAND_MODIFY: XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kTokenCatalogPropagateModify, atkKeyword()); break;
    case XDM_COMMAND_REMOVE: XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kTokenCatalogPropagateRemove, atkKeyword()); break;
    default: return kTokenUnknownCommand;
    }
    setCommandType(getSubCommand());
    m_holdsDigest = true;
    return translate(platform, translation, &m_accessToken);
}

XdmCatalogEnum XdmAccessToken::removeDigest(XdmPlatform& platform, XdmTranslationServer* translation,
                                            const char* digest)
{
    m_accessToken.setToken(digest);
    m_holdsDigest = true;
    setCommandType(XDM_COMMAND_REMOVE);
    const XdmCatalogEnum result = translate(platform, translation, nullptr);
    m_holdsDigest = false;
    return result;
}

XdmCatalogEnum XdmAccessToken::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* translation)
{
    const char* fn = "XdmAccessToken::remove";
    XdmAccessToken_t& r = m_accessToken;
    if (!m_removeAll && !m_holdsDigest)
    {
        validateRemove(platform, database, false);
        XLA::XlaAccessTokenRow stored;
        int32_t found = XLA::XLA_RC_ERROR;
        if (atkHasToken(r))
        {
            const std::string digest = atkDigestOf(r.m_token);
            XLA::xlaGetAccessTokenByDigest(digest.c_str(), stored, found);
            if (found == XLA::XLA_RC_FOUND)
            {
                r.setToken(digest.c_str());
                r.m_onsEndpointId = stored.m_onsEpId;
                r.m_timestamp = atkIssueTimeOf(stored.m_onsEpId, stored.m_digest, r.m_timestamp);
            }
        }
        else if (r.m_onsEndpointId >= 1 && atkHasUuid(r))
        {
            XLA::xlaGetAccessTokenOf(r.m_onsEndpointId, r.m_contactUuid, stored, found);
            if (found == XLA::XLA_RC_FOUND)
            {
                r.setToken(stored.m_digest);
                r.m_timestamp = atkIssueTimeOf(stored.m_onsEpId, stored.m_digest, r.m_timestamp);
            }
        }
        if (found != XLA::XLA_RC_FOUND)
        {
            identify();
            xdmCatalogReply(m_reply, static_cast<int>(kTokenNotFound), atkKeyword(), -m_identifier);
            return traceReply(fn, kTokenNotFound, false);
        }
        m_holdsDigest = true;
    }
    setCommandType(XDM_COMMAND_REMOVE);
    const XdmCatalogEnum result = translate(platform, translation, nullptr);
    m_holdsDigest = false;
    identify();
    if (result != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kTokenCatalogRemoveRefused, atkKeyword(), -m_identifier);
        return traceReply(fn, kTokenRemoveFailed, false);
    }
    platform.statistics().addRemoved(kTokenCategory, 1);
    xdmCatalogReply(m_reply, kTokenCatalogRemoved, atkKeyword(), -m_identifier);
    return traceReply(fn, XDM_CAT_SUCCESS, true);
}

XdmCatalogEnum XdmAccessToken::processAudit(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* translation, const XdmConfiguration& configuration)
{
    const char* fn = "XdmAccessToken::processAudit";
    m_expired = 0;
    if (!platform.isPrimary())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Process is NOT primary", fn, __LINE__);
        return XDM_CAT_SUCCESS;
    }
    const uint32_t started = wibTime();
    setConfiguration(configuration);
    if (translation != nullptr)
        setTranslationServer(translation);
    setCommandType(XDM_COMMAND_REMOVE);
    setSubCommand(XDM_COMMAND_REMOVE);
    setMessageType(XDM_MSG_ACCESS_TOKEN_REMOVE);
    const int64_t now = static_cast<int64_t>(wibTime());
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Expiration time: %lld, lifetime: %d", fn, __LINE__,
                     static_cast<long long>(now), m_lifeTime);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    int32_t revoked = 0;
    ShmAccessToken entry;
    bool more = ShmAccessTokenTblModifier::getFirst(entry);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> first entry found=%d", fn, __LINE__, more ? 1 : 0);
    while (more && m_maxUnregisterCount > 0 && m_expired < m_maxUnregisterCount)
    {
        const ShmAccessToken current = entry;
        // The walk goes on from the entry itself, whether it is still there
        // or not.
        more = ShmAccessTokenTblModifier::getNext(entry);
        if (now <= current.m_issueTime + m_lifeTime)
            continue;
        m_accessToken.clear();
        m_accessToken.m_timestamp = current.m_issueTime;
        m_accessToken.m_onsEndpointId = current.m_owner;
        m_removeAll = false;
        m_accessToken.setToken(current.m_token);
        m_holdsDigest = true;
        result = remove(platform, database, getTranslationServer());
        ++m_expired;
        if (result == XDM_CAT_SUCCESS)
            ++revoked;
    }
    const uint32_t ended = wibTime();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> TOTAL:\nstart:%u end:%u diff in seconds[%g]", fn, __LINE__, started,
                     ended, static_cast<double>(ended - started));
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Counters: Number of expired tokens = %d, Number of revoked tokens = %d",
                     fn, __LINE__, m_expired, revoked);
    return result;
}

XdmCatalogEnum XdmAccessToken::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmAccessToken::query";
    count = 0;
    // A result names the endpoints, the uuid and the issue time; never the
    // token (not even its digest).
    auto add = [&](const ShmAccessToken& entry, bool front) {
        XLA::XlaAccessTokenRow row;
        int32_t found = XLA::XLA_RC_ERROR;
        if (XLA::xlaGetAccessTokenByDigest(entry.m_token, row, found) != 1 || found != XLA::XLA_RC_FOUND)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> token of ons %d not in XLA", fn, __LINE__, entry.m_owner);
            return;
        }
        auto record = std::make_unique<XdmAccessToken_t>();
        record->m_onsEndpointId = row.m_onsEpId;
        record->m_ondEndpointId = row.m_ondEpId;
        record->setContactUuid(row.m_contactUuid);
        record->m_timestamp = entry.m_issueTime;
        AucString name(20);
        if (row.m_onsEpId >= 1)
        {
            int32_t id = row.m_onsEpId;
            if (XdmModel::populate(platform, database, id, name, XDM_MODEL_ENDPOINT, nullptr) == XDM_CAT_SUCCESS)
                record->setOnsEndpointName(-name);
        }
        if (row.m_ondEpId >= 1)
        {
            int32_t id = row.m_ondEpId;
            name = "";
            if (XdmModel::populate(platform, database, id, name, XDM_MODEL_ENDPOINT, nullptr) == XDM_CAT_SUCCESS)
                record->setOndEndpointName(-name);
        }
        if (front)
        {
            // The list keeps no front: rebuild it with the record first.
            XdmOwnedList<XdmAccessToken_t> rebuilt;
            rebuilt.add(std::move(record));
            for (XdmAccessToken_t* r = m_queryList.first(); r != nullptr; r = m_queryList.next())
            {
                auto copy = std::make_unique<XdmAccessToken_t>();
                copy->set(*r);
                copy->m_timestamp = r->m_timestamp;
                rebuilt.add(std::move(copy));
            }
            m_queryList = std::move(rebuilt);
        }
        else
            m_queryList.add(std::move(record));
    };
    const std::string filter = atkField(m_queryRequest.m_dnFilter, sizeof m_queryRequest.m_dnFilter);
    if (filter.empty())
    {
        const int32_t blockSize = m_paging.m_size;
        const int32_t blockNumber = m_paging.m_blockNumber;
        int32_t start = m_paging.m_start;
        if (blockNumber > 0 && blockSize > 0)
        {
            if (m_sorting.m_direction != 0)
                start = (blockNumber - 1) * blockSize;
            else
            {
                const int tokens = ShmAccessTokenTblModifier::tokenCount();
                const int blocks = (tokens + blockSize - 1) / blockSize;
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> tokens: %d, blocks: %d", fn, __LINE__, tokens, blocks);
                start = (blocks - blockNumber) * blockSize;
            }
        }
        ShmAccessToken entry;
        bool more = start >= 0 && ShmAccessTokenTblModifier::getAt(start, entry);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> [%d] found=%d", fn, __LINE__, start, more ? 1 : 0);
        const int64_t expiration = m_queryRequest.m_expirationTime;
        while (more && (blockSize < 1 || m_queryList.size() < blockSize))
        {
            if (expiration < 1 || entry.m_issueTime + m_lifeTime < expiration)
                add(entry, m_sorting.m_direction == 1);
            more = ShmAccessTokenTblModifier::getNext(entry);
        }
    }
    else
    {
        // The filter is a DN: the endpoint that has it among its aliases.
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> dnFilter=%s", fn, __LINE__, filter.c_str());
        XdmEndpoint_t endpoint;
        if (XdmEndpoint::retrieveEndpointByAlias(platform, filter.c_str(), nullptr, endpoint) != XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, static_cast<int>(kTokenNoOns), 0, filter.c_str());
            return write(platform, database, 0, XDM_CAT_SUCCESS, nullptr);
        }
        std::list<ShmAccessToken*> entries;
        ShmAccessTokenTblModifier::getEndpointTokenList(endpoint.m_id, entries);
        for (ShmAccessToken* e : entries)
        {
            add(*e, false);
            delete e;
        }
    }
    platform.statistics().addQueried(kTokenCategory, m_queryList.size());
    count = m_queryList.size();
    return write(platform, database, count, XDM_CAT_SUCCESS, nullptr);
}

XdmCatalogEnum XdmAccessToken::countList(XdmPlatform&, XdmDatabaseServer&, int32_t& count)
{
    count = ShmAccessTokenTblModifier::tokenCount();
    xdmCatalogReply(m_reply, kTokenCatalogCounted, count, atkKeyword());
    return XDM_CAT_SUCCESS;
}

int XdmAccessToken::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    return file != nullptr && dynamic_cast<XdmAccessToken_t*>(record) != nullptr ? 1 : 0;
}

XdmCatalogEnum XdmAccessToken::reply(XdmPlatform& platform, XdmDatabaseServer& database, const char* sender,
                                     XdmCatalogEnum result, int16_t subCode)
{
    if (getCommandType() == XDM_COMMAND_CREATE)
        return sendReply(platform, result);
    return XdmModel::reply(platform, database, sender, result, subCode);
}

void XdmAccessToken::fillAck(XdmAccessTokenAck_t& ack, XdmCatalogEnum code) const
{
    ack.set(m_accessToken, m_accessToken.m_hashedCallId, static_cast<int16_t>(code), -m_reply, 0, m_context);
    // Only the answer of a create carries the token.
    if (getCommandType() != XDM_COMMAND_CREATE || code != XDM_CAT_SUCCESS)
        ack.m_token.setToken("");
}

XdmCatalogEnum XdmAccessToken::sendReply(XdmPlatform& platform, XdmCatalogEnum code)
{
    const char* fn = "XdmAccessToken::sendReply";
    if (getNoReply())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Not sending reply per request", fn, __LINE__);
        return XDM_CAT_SUCCESS;
    }
    XdmAccessTokenAck_t ack;
    fillAck(ack, code);
    std::vector<unsigned char> frame(kTokenFrameSpace);
    int space = static_cast<int>(frame.size());
    const int length = ack.encode(frame.data(), space);
    const std::string alias = atkField(m_accessToken.m_processAlias, sizeof m_accessToken.m_processAlias);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> message 0x%X to %s, %d bytes, hCallId=%d, ctx=%d", fn, __LINE__,
                     XDM_MSG_ACCESS_TOKEN_CREATE, alias.c_str(), length, m_accessToken.m_hashedCallId, m_context);
    if (length <= 0 ||
        platform.postMessage(alias.c_str(), XDM_MSG_ACCESS_TOKEN_CREATE, frame.data(), length, true) != 0)
    {
        platform.vytErrorHandler(fn, __LINE__, static_cast<XdmVytErrMsgType>(0));
        xdmCatalogReply(m_reply, static_cast<int>(kTokenNotPosted), alias.c_str(), static_cast<int>(kTokenNotPosted));
        return kTokenNotPosted;
    }
    return code;
}
} // namespace XDM
