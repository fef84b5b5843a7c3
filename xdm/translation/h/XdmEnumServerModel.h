// XDM::XdmEnumServer: the model of ENUM servers (category 45, ENUM_SERVER_T):
// a named server for ENUM look-ups with a primary and a secondary IP
// address (no address used twice among the servers) and a cache size
// (0..10). At most seven exist; one that an operator ENUM names cannot be
// removed.
//
// Commands: create, modify, remove, query and count. The rows stay in the
// node database; every change is sent to the ENUM look-up process ("dlp")
// instead of the translation data: an image of the server (680 bytes) for a
// create or modify, of its identifier (88 bytes) for a removal. A process
// that cannot be told leaves the command's result 0 (the row is kept): the
// reply text and the operator log say so. Every value reaches the database
// bound.
#pragma once

#include "AucString.h"
#include "XdmEnum.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"

#include <cstdint>

namespace XDM
{
class XdmEnumServer : public XdmModel
{
public:
    static constexpr int32_t MAX_SERVERS = 7;
    // The alias of the ENUM look-up process.
    static constexpr const char* LOOKUP_ALIAS = "dlp";

    XdmEnumServer();
    ~XdmEnumServer() override = default;
    void clear(bool derived = false) override;

    static bool validateNameLength(const AucString& name) { return name.length() >= 1 && name.length() <= 31; }
    static bool validateCacheSize(int32_t size) { return size >= 0 && size <= 10; }

    XdmCatalogEnum identify() override;
    // The commanded server, with "_" addresses and a negative cache size
    // completed from its row: 0, 989 none, 1005 both addresses equal.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // 1070 name, 1003 primary, 1002 cache size, 1004 secondary, 1005 an
    // address already used.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 991 neither id nor name.
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 992 sort type, 993 sort direction.
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    // 1006 seven already, 996 exists, 46, 42.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // The look-up's codes, 43 new name taken or not written.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 989, 1057 named by operator ENUMs, 997.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // Tells the ENUM look-up process of the command's change (always 0).
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* reference) override;
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    void guiConvert(XdmBase_t* record) override;
    void clearCounts(XdmBaseRef_t* reference) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    // Whether the last change reached the ENUM look-up process.
    bool getLookupTold() const { return m_lookupTold; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The row of the id and name (the unknown one filled in): 0 or 989.
    XdmCatalogEnum find(XdmPlatform& platform, XdmDatabaseServer& database);
    // No other server uses the command's addresses.
    bool uniqueIp(XdmPlatform& platform, XdmDatabaseServer& database);
    int32_t countOperatorEnums(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id);

    AucString m_primary{260};
    AucString m_secondary{260};
    int16_t m_cacheSize = 1;
    AucString m_newName{68};
    bool m_lookupTold = false;
    XdmOwnedList<XdmEnumServer_t> m_results;
};
} // namespace XDM
