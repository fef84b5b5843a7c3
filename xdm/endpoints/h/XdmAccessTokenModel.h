// XDM::XdmAccessToken: the model of access tokens (category 28, "access
// token"): a 64-character text issued for one contact (its contact uuid) of
// one endpoint (the ons endpoint), which SIP requests may present later.
// Tokens live in the translation data and the shared access-token table,
// not in the database, and only as their SHA-256 digests: the token itself
// leaves the model only in the create command's answer (0x100063D); no
// trace, query result, propagation record or log line carries it.
//
// A token is HMAC-SHA256, under the node's token secret, of the issue time
// (8 bytes, least significant first), the ons endpoint name and the contact
// uuid, written as 64 upper-case hexadecimal characters. The secret is the
// setting "Quv/Xdm/AccessTokenSecret" (the same on every node); without it
// a random secret is made once per node and kept in the node's data
// directory ("access-token.secret", readable by its owner only).
//
// Results: 4 a payload that does not decode; 5 an unknown command type;
// 77 a removal the translation data refused; 1027 token to remove not
// found; 1089 the answer could not be posted; 1282 ons endpoint not found;
// 1284 no contact uuid; 1285 the token could not be made.
#pragma once

#include "AucString.h"
#include "XdmAccessToken.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaZoneTbl.h"

#include <cstdint>
#include <string>

namespace XDM
{
constexpr int32_t XDM_MSG_ACCESS_TOKEN_CREATE = 0x100063D;
constexpr int32_t XDM_MSG_ACCESS_TOKEN_REMOVE = 0x1000640;
constexpr int32_t XDM_MSG_PROPAGATE_ACCESS_TOKEN = 0x1000642;

class XdmAccessToken : public XdmModel
{
public:
    static constexpr int32_t MIN_LIFETIME = 5;
    static constexpr const char* SECRET_KEY = "Quv/Xdm/AccessTokenSecret";
    static constexpr const char* SECRET_FILE = "access-token.secret";

    XdmAccessToken();
    ~XdmAccessToken() override = default;
    void clear(bool derived = false) override;

    // Lifetime ("Quv/Sip/AccessTokenLifeTime", at least 5) and the audit's
    // limit ("Quv/Xdm/MaxUnregisterCount").
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;
    static XdmCatalogEnum identify(AucString& out, int32_t id, const char* ons);
    XdmCatalogEnum identify() override;

    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateCount(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }

    // Creates or renews the token of the ons endpoint and contact uuid.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* translation) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* translation, XdmBase_t* record) override;
    XdmCatalogEnum reply(XdmPlatform& platform, XdmDatabaseServer& database, const char* sender,
                         XdmCatalogEnum result, int16_t subCode) override;
    int32_t sizeQuery() override { return m_queryList.size(); }
    XdmBase_t* firstQuery() override { return m_queryList.first(); }
    XdmBase_t* nextQuery() override { return m_queryList.next(); }
    void clearQuery() override { m_queryList.clear(); }
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;

    // The expiry audit (primary process only): removes at most the limit of
    // expired tokens, oldest first.
    XdmCatalogEnum processAudit(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation,
                                const XdmConfiguration& configuration);
    // The token of the record from its issue time, ons endpoint name and
    // contact uuid under the node's secret: 0, or 1285 with the reason.
    XdmCatalogEnum generateToken(XdmAccessToken_t& record);
    // The answer of a create to the process the token record names.
    XdmCatalogEnum sendReply(XdmPlatform& platform, XdmCatalogEnum code);
    // The same answer for an in-process caller.
    void fillAck(XdmAccessTokenAck_t& ack, XdmCatalogEnum code) const;
    // The record without its token.
    static void traceThis(const char* function, int line, const XdmAccessToken_t& record);
    // The node's token secret (see above); false when none can be had.
    static bool nodeSecret(std::string& secret);

    void getAccessToken(XdmAccessToken_t& out) const { out.set(m_accessToken); }
    XdmAccessToken_t& accessToken() { return m_accessToken; }
    void setRemoveAll(bool on) { m_removeAll = on; }
    int32_t getLifeTime() const { return m_lifeTime; }
    int32_t getMaxUnregisterCount() const { return m_maxUnregisterCount; }
    // The audit's counts of its last run.
    int32_t getExpiredCount() const { return m_expired; }

private:
    // The endpoint by id (its name filled) or else by name (its id filled):
    // 0 or 194.
    XdmCatalogEnum resolveEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, char* name,
                                   std::size_t nameSize);
    // Removes the translation row (and shared entry) of a digest.
    XdmCatalogEnum removeDigest(XdmPlatform& platform, XdmTranslationServer* translation, const char* digest);

    XdmAccessToken_t m_accessToken;
    bool m_removeAll = false;
    // The record's token field holds the digest (a partner's change, the
    // audit), not the token.
    bool m_holdsDigest = false;
    int32_t m_lifeTime = 1000;
    int32_t m_maxUnregisterCount = 100;
    XdmQueryAccessToken_t m_queryRequest;
    XdmOwnedList<XdmAccessToken_t> m_queryList;
    XLA::XlaTblAccessToken m_xlaAccessToken;
    XLA::XlaAccessTokenUpdtFlag m_updateFlag = 0;
    int32_t m_expired = 0;
};
} // namespace XDM
