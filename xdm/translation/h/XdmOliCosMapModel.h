// XDM::XdmOliCosMap: the model of OLI-to-class-of-service maps (category
// 37, OLI_COS_MAPPING_T). A map gives one OLI value (0..255, the key) a
// class of service by number. Its translation row is XLA::XlaTblOliCos.
//
// Commands: create, remove, query, count and propagate (a modify is refused
// while parsing). Each command's row and translation row are one
// transaction; every value reaches the database bound.
#pragma once

#include "AucString.h"
#include "XdmCallingLocation.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaServiceTbl.h"

#include <cstdint>

namespace XDM
{
class XdmOliCosMap : public XdmModel
{
public:
    XdmOliCosMap();
    ~XdmOliCosMap() override = default;
    void clear(bool derived = false) override;

    // "oli(id)(cosId,cosNumber,cosName)".
    static XdmCatalogEnum identify(AucString& text, int32_t oli, int32_t id, int32_t cosId, int32_t cosNumber,
                                   const AucString& cosName);
    // With switch 1 -1..255, else 0..255.
    static bool validateOli(int32_t oli, int allowDefault);
    // The stored map of the map id (1 or more) or else the OLI, with its
    // class of service resolved into the record: 0; 1027 none; the class of
    // service look-up's code (786) when the map's number names none (the
    // record then holds the stored map).
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& oli,
                                   XdmOliCosMap_t* record = nullptr, AucString* condition = nullptr);

    XdmCatalogEnum identify() override;
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // 804 the OLI or the class of service.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    // 1032 the OLI has a map, 1027 class of service unknown, 46, 42, 75.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 1059 unknown, 44, 77.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    void guiConvert(XdmBase_t* record) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    const XLA::XlaTblOliCos& getTranslationRow() const { return m_row; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The search condition of a query or a count.
    void getFilter(XdmPlatform& platform, XdmDatabaseServer& database, struct sXdmCondition& filter);

    int32_t m_oli = -1;
    int32_t m_cosId = 0;
    int32_t m_cosNumber = -2;
    AucString m_cosName{16};
    XdmOwnedList<XdmOliCosMap_t> m_results;
    XLA::XlaTblOliCos m_row;
};
} // namespace XDM
