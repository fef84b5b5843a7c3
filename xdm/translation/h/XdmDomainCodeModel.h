// XDM::XdmDomainCode: the model of domain codes (category 3, DOMAIN_CODE_T).
// A domain code is the translation of a SIP URI ("user@host" or a host)
// per numbering plan, class of service and rate area: a destination
// (generic destination, intercept, invalid code or back to the plan), an
// optional redirect to a plan, a prefix type, an optional retranslation
// and a traffic type. Codes are kept as given (an IPv6 host in brackets)
// and matched without regard to case; the translation row holds the code
// in lower case.
//
// Commands: create, modify (the key never changes), remove, query and
// propagate (a partner's translation change, applied to the translation
// data only). Every command value reaches the database as a bound value.
#pragma once

#include "AucString.h"
#include "XdmDigitPair.h"
#include "XdmDomainCode.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaServiceTbl.h"

#include <cstdint>
#include <string>

namespace XDM
{
struct sXdmCondition;

class XdmDomainCode : public XdmModel
{
public:
    // The longest code accepted.
    static constexpr int MAX_CODE = 128;

    XdmDomainCode();
    ~XdmDomainCode() override = default;
    void clear(bool derived = false) override;
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;

    // "[id,code]NP(id:name)COS(id,number,name)RA(id,group,name)".
    XdmCatalogEnum identify() override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // 1264 code, 1265 plan, 1266 prefix type, 1267 redirect type, 1268
    // retranslate digits, 1269 destination, 1271 traffic type.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    // An id, or a whole key: else 1264.
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateCount(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }

    // The stored domain code of the command's key, its key and the values
    // the command leaves open taken from it: 0, or the look-up's code.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    // 1032 exists, 1270 a redirect or destination not found, 42/46 insert,
    // 75 translation.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 1026 not found, the create rules, 43 update, 76 translation.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 1026 not found, 1051 delete, 77 translation.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // The codes matching the fields given (the code as a pattern, case
    // ignored), ordered by code.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    // The command's row (or a stored record's, the download) into the
    // translation data; a command's change goes to the partner nodes too.
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;

    // An IPv6 host put in brackets; a code without a host left as it is.
    static void normalizeDomainCode(XdmDomainCode_t& record);
    // The text before the first '@' and the text after it (no '@': the
    // whole code is the domain).
    static void splitCode(const std::string& code, std::string& userInfo, std::string& domain);
    static bool validateKey(const XdmDomainCodeId_t& key);
    // Up to 128 characters of a valid SIP URI: 0, else 1264.
    XdmCatalogEnum validateCode(const char* code);
    bool isUserInfoNumeric(const std::string& userInfo) const;
    bool validateCodeForRetranslate(const std::string& code) const;
    XdmCatalogEnum validateDestination(const XdmDomainCode_t& record);

    const XdmDomainCode_t& getRecord() const { return m_record; }
    const XLA::XlaTblDomainCode& getTranslationRow() const { return m_row; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    XdmCatalogEnum failText(XdmCatalogEnum result, const std::string& text);
    // The key resolved into the condition of its one row.
    XdmCatalogEnum getCondition(XdmPlatform& platform, XdmDatabaseServer& database, XdmDomainCodeId_t& key,
                                sXdmCondition& condition, std::string& error);
    XdmCatalogEnum retrieve(XdmPlatform& platform, XdmDatabaseServer& database, const sXdmCondition& condition,
                            XdmDomainCode_t& record);
    XdmCatalogEnum populateReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmDomainCode_t& record);
    XdmCatalogEnum resolveCondition(XdmPlatform& platform, XdmDatabaseServer& database, sXdmCondition& condition);
    void traceThis(const char* function, int line, const XdmDomainCode_t& record) const;

    XdmDomainCode_t m_record;
    XdmDigitPair m_digitRule;
    XdmOwnedList<XdmDomainCode_t> m_results;
    XLA::XlaTblDomainCode m_row;
    XLA::XlaTblDomainCode::UpdtFlag m_flags = 0;
};
} // namespace XDM
