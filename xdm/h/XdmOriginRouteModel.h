// XDM::XdmOriginRoute: the model of origin routes, category 32
// (ORIG_DEST_ROUTE_SEL_T). An origin route names, for one origin
// destination and calling rate-area group (-1 the default for every other
// caller), the destination a call goes to: a generic destination (type 3)
// or a media gateway circuit (type 10), and for carrier origin destinations
// the circuit code. A carrier origin destination must not route to a media
// server and a media-server one must. One route per key. Create, modify and
// remove reach the translation data and the partner nodes. Every command
// value reaches the database bound.
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XdmModel.h"
#include "XdmOriginDestination.h"
#include "XlaRoutingTbl.h"

#include <cstdint>
#include <string>

namespace XDM
{
class XdmOriginRoute : public XdmModel
{
public:
    static constexpr int32_t UPDATE_DESTINATION = 1;
    static constexpr int32_t UPDATE_CIRCUIT = 2;

    XdmOriginRoute();
    ~XdmOriginRoute() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum identify() override;
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    // Data download: one stored row into a record that translate loads.
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // 3 and 10; with switch 1 also -3, -2, -1.
    static bool validateDestinationType(int32_t type, int allowDefault);
    // The destination fits the origin destination's kind: 0, 484, 485, 579
    // or 580 (reply text set).
    XdmCatalogEnum validateDestination(XdmPlatform& platform, XdmDatabaseServer& database, int32_t originType);

private:
    XdmOwnedList<XdmOriginRoute_t> m_results;
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    XdmCatalogEnum validateCommon(int allowDefault);
    // The key condition (origin destination, group) with the origin
    // destination and rate area resolved: 0, 579, 583 or 806.
    XdmCatalogEnum keyCondition(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum populateDestination(XdmPlatform& platform, XdmDatabaseServer& database);

    int32_t m_origDestId = 0;
    AucString m_origDestName{68};
    int32_t m_raGroupId = 0;
    int32_t m_raGroup = -2;
    AucString m_raName{16};
    int32_t m_destId = 0;
    AucString m_destName{68};
    int32_t m_destType = -2;
    int16_t m_isup = -1;
    bool m_isDefault = false;
    int32_t m_updateFlags = 0;
    std::string m_selection;
    XLA::XlaTblOrigDest m_entry;
};
} // namespace XDM
