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
    // One stored row into a result record, with the names of its origin
    // destination, rate area and destination unless in a data download.
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    // Queries by key (types 0 and 4), one route (1), the next route (2: then
    // the following origin destinations), the first of a destination type
    // (3: then the following types); in origin destination and route order.
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // All routes, or those of one origin destination (580 when unknown).
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform&, XdmCount_t&) override { return XDM_CAT_SUCCESS; }
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // Queries and counts take every value: what they name that does not
    // exist finds nothing.
    XdmCatalogEnum validateQuery(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateCount(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    // A result record into the management numbering; its XML form ("OrDest")
    // into a file, 1 when written. Without a record nothing (0).
    void guiConvert(XdmBase_t* record) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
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
    // The rate area is named: a group id, a group (-1 or above 0) or an
    // allowed name (an empty one too).
    bool validateRateArea() const;
    // A carrier origin destination takes circuit codes 0..15 (with switch 1
    // also a code below 0); any other kind stores -1. 0 or 582.
    XdmCatalogEnum validateIsup(int32_t originType, int allowDefault);
    // The key condition (origin destination, group) with the origin
    // destination and rate area resolved: 0, 579, 583 or 806.
    XdmCatalogEnum getCondition(XdmPlatform& platform, XdmDatabaseServer& database);
    // A modify or remove whose route could not be read: 577 with the
    // route's identification, but for a destination that cannot be resolved
    // (580, its reply kept).
    XdmCatalogEnum notFound(XdmCatalogEnum found);
    XdmCatalogEnum populateDestination(XdmPlatform& platform, XdmDatabaseServer& database);
    // The stored columns of one route row.
    struct sRouteRow
    {
        int32_t m_destId = 0;
        int32_t m_destType = 0;
        int32_t m_isup = 0;
        int32_t m_isDefault = 0;
    };
    // The route of the model's id (else its key) read from its one row:
    // route id, origin destination and, when the command named none, the
    // row's rate area; the destination is not resolved. 0, 577, or the
    // failure of the key or rate area look-up (reply text set).
    XdmCatalogEnum populateRoute(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition,
                                 sRouteRow& row);
    // The ordering and condition of a query by its type (first pass, or the
    // pass after the first ran out of rows).
    XdmCatalogEnum getFilter(XdmPlatform& platform, XdmDatabaseServer& database, std::string& order,
                             struct sXdmCondition& condition, bool firstPass);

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
