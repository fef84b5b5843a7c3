// XDM::XdmClassServiceMap: the model of class-of-service maps (category 33,
// COS_MAPPING_T). A map ties one class of service (by number) to a CPC text
// and an OLI value, one to one: a number is in at most one map and a CPC
// (compared without regard to case) in at most one map. Its translation row
// (XLA::XlaTblCosCpcOliAni2, keyed by the number) keeps the CPC cut to 20
// characters and the OLI.
//
// Commands: create, modify (CPC and OLI; never another class of service),
// remove, query (one class of service at a time), count and propagate. Each
// command's row and translation row are one transaction; every value
// reaches the database bound.
#pragma once

#include "AucString.h"
#include "XdmClassService.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaServiceTbl.h"

#include <cstdint>

namespace XDM
{
class XdmClassServiceMap : public XdmModel
{
public:
    XdmClassServiceMap();
    ~XdmClassServiceMap() override = default;
    void clear(bool derived = false) override;

    // "<map id>" and, with a class of service, ":[<class of service>,<cpc>]:(<oli>)".
    static XdmCatalogEnum identify(AucString& text, int32_t id, int32_t cosId, int32_t cosNumber,
                                   const AucString& cosName, const AucString& cpc, int32_t oli);
    // With switch 1 -1..255, else 0..255.
    static bool validateOli(int32_t oli, int allowDefault);
    // The stored map of the map id, else of the class of service and/or the
    // CPC ("_" not given); the keys are filled in from it: 0, or 798 when no
    // single map matches (786 when only an unknown class of service names
    // it).
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& cosId,
                                   int32_t& cosNumber, AucString& cosName, AucString& cpc,
                                   XdmClassServiceMap_t* record = nullptr, AucString* condition = nullptr);
    // 803 when the number already has a map or the CPC (any case) is used;
    // 1026 when a count cannot be taken.
    XdmCatalogEnum validateUniqueness(XdmPlatform& platform, XdmDatabaseServer& database, int32_t cosNumber,
                                      const AucString& cpc);

    XdmCatalogEnum identify() override;
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // 800 class of service, 801 no CPC, 802 OLI.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 798 nothing names a map, 802 OLI.
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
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

    const XLA::XlaTblCosCpcOliAni2& getTranslationRow() const { return m_row; }
    XLA::XlaTblCosCpcOliAni2::UpdtFlag getUpdateFlag() const { return m_flags; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);

    int32_t m_cosId = 0;
    int32_t m_cosNumber = -2;
    AucString m_cosName{16};
    AucString m_cpc{36};
    int32_t m_oli = -1;
    XdmOwnedList<XdmClassServiceMap_t> m_results;
    XLA::XlaTblCosCpcOliAni2 m_row;
    XLA::XlaTblCosCpcOliAni2::UpdtFlag m_flags = 0;
};
} // namespace XDM
