// XDM::XdmGenericDestination: the model of generic (E.164) destinations,
// category 9 (E164_DEST_T). A destination belongs to a numbering plan,
// carries a carrier access code, end-of-dialled-digits bounds and
// destination attributes, and has route lists: the routes (E164_ROUTE_T,
// the generic route model's rows) of one signalling type and bearer. Its
// translation data is a route list of the translation library under the
// destination id, which call processing walks when it routes a call.
//
// Commands: create (with the routes of its first route list), modify
// (rename, end-of-dialled-digits bounds, a route list's attributes), remove
// (with every route; refused while number codes, home DNs, prefixes,
// schedules, treatments, trunk group controls, origin routes, code
// processes or domain codes point at it) and propagate (a partner node's
// translation change, applied to the translation data only). Set is
// refused (5). Every command value reaches the database as a bound value.
#pragma once

#include "AucString.h"
#include "XdmDestinationModel.h"
#include "XdmDigitPair.h"
#include "XdmGenericDestination.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XlaRoutingTbl.h"

#include <cstdint>

namespace XDM
{
// The stored routes of one route list (destination, signalling, bearer) in
// route-index order; false when they cannot be read.
bool readListRoutes(XdmPlatform& platform, XdmDatabaseServer& database, int32_t destId, int32_t signaling,
                    int32_t bearer, XdmOwnedList<XdmGenericRoute_t>& routes);

class XdmGenericDestination : public XdmDestination
{
public:
    static constexpr int MAX_ROUTES = 64;
    static constexpr int32_t UPDATE_EDD_MIN = 32;
    static constexpr int32_t UPDATE_EDD_MAX = 64;

    XdmGenericDestination();
    ~XdmGenericDestination() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;
    XdmCatalogEnum identify() override;
    // Loads the destination of the model's id or name (430 an unknown plan
    // given by the command, 421 no such destination).
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    // The sum of the references that forbid a removal (reply text 1057 or
    // 1056 listing their kinds).
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    // Destinations (signalling or bearer -3), else route lists: one record
    // per destination or per (destination, signalling, bearer).
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // Destinations of the attributes and plan (query type 0), or plan by
    // plan in name order (3 first, 2 next).
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    // Data download: one E164_DEST_T row into a record that translate loads.
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    // A block of downloaded rows into records: E164_DEST_T rows (any command
    // but a route-list query), else E164_ROUTE_T rows, one record per route
    // list (destination, signalling, bearer) with its destination's name,
    // attributes and plan. 0, or 3 (no block for rows, a record not made, a
    // row not set).
    XdmCatalogEnum addQuery(const char* rows, int32_t totalBytes, int32_t rowCount, XdmDatabaseServer& database,
                            XdmPlatform& platform) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // Without a record the model's own change (and the partner copy), with
    // one a stored destination at data download.
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum normalize(XdmPlatform&, XdmDatabaseServer&, AucString&) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // ---- class functions and members the route models use ----------------
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   AucString* condition = nullptr);
    // The stored destination (selected by id, else by name) into the
    // record: 0, or 421.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   const AucString& name, XdmGenericDestination_t& record,
                                   AucString* condition = nullptr);
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& name);
    // Switch 1: 0..255; otherwise 1..255.
    static bool validateRoute(int32_t index, int allowDefault);
    // Switch 1: -3, -2, -1, 2, 4, 7; otherwise -1, 2, 4, 7.
    static bool validateSignaling(int32_t signaling, int allowDefault);
    // 3 invalid in market 13, 4 valid only in market 14; else -3..4 with
    // switch 1, -1..4 without.
    static bool validateBearer(int32_t bearer, int32_t market, int allowDefault);
    // Bounds 1..24 with minimum <= maximum, and a count not above the
    // minimum (or 31); the reply text is set on failure.
    bool validateEndOfDialedDigits(int32_t minimum, int32_t maximum, int32_t count, int32_t routeIndex);
    // 34 outside -1..31, 435 both fallbacks, else 0.
    XdmCatalogEnum validateRouteListAttributes(int16_t attributes) const;
    // A media-server destination takes only media gateway routes and only
    // such a destination takes them: 0, 484 or 485 (reply text set); 0 when
    // the destination's attributes cannot be read.
    static XdmCatalogEnum validateMediaServer(XdmPlatform& platform, XdmDatabaseServer& database, int32_t destId,
                                              int32_t referenceType, const char* reference, AucString& reply);
    // Method 0..2; 1 and 2 only for the carrier plan.
    bool validateCacSignaling(int32_t method, int32_t planId) const;
    // 2 (MGCP) to 4, 4 (SIP) to 8, 7 (SIPQ) to 16, any other to 0.
    static int32_t mapSignaling(int32_t signaling);
    static XdmCatalogEnum getNumberPlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                        const AucString& name, int32_t& planId);
    static bool isMediaServer(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id, const AucString& name);
    // A copy of the route (codes converted with convert) appended.
    XdmCatalogEnum addRoute(const XdmGenericRoute_t& route, bool convert);
    // The destination's routes and distinct route lists: 0 or 421.
    XdmCatalogEnum countRouteLists(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& routes,
                                   int32_t& lists);
    // ROUTE_LISTS brought up to date: 0, 421 or 425.
    XdmCatalogEnum updateRouteLists(XdmPlatform& platform, XdmDatabaseServer& database);
    // The references of a result record (the client's reference count of
    // a query's record): its id, bearer and signalling as the record holds
    // them; 3 without a record or a reference record.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* reference) override;
    // The references of the destination, into the record. During a
    // route-list query (file tag "RteListFile") only the routes of the
    // list of the bearer and signalling given (management values) are
    // counted. Otherwise every kind is counted, but a query command leaves
    // out route lists, home DNs, period schedules, treatments and trunk
    // group controls. Outside a query each count only tells whether a row
    // exists (0 or 1). Stops at the first failing count, whose result it
    // answers.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t destId,
                                   int16_t bearer, int16_t signaling, XdmGenericDestinationRef_t& reference);

    // The model file tag: GENERIC_DEST_FILE, and ROUTE_LIST_FILE for the
    // length of a route-list query (set back on every way out). The query's
    // output file name is a different text.
    static constexpr const char* GENERIC_DEST_FILE = "GenericDestFile";
    static constexpr const char* ROUTE_LIST_FILE = "RteListFile";
    const char* getFileTag() const { return -m_fileTag; }

    void setDestination(int32_t id, const char* name)
    {
        m_destinationId = id;
        m_destinationName = name != nullptr ? name : "";
    }
    int32_t getDestinationId() const { return m_destinationId; }
    const char* getDestinationName() const { return -m_destinationName; }
    const XLA::XlaTblRouteList& getTranslationList() const { return m_translationList; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    bool routeNameTaken(XdmPlatform& platform, XdmDatabaseServer& database, const char* name, bool& failed) const;
    XdmCatalogEnum insertDestination(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum insertRoutes(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& inserted);
    XdmCatalogEnum updateListAttributes(XdmPlatform& platform, XdmDatabaseServer& database);
    bool validateModifyEndOfDialedDigits(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum queryDestinations(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    XdmCatalogEnum queryRouteLists(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    XdmCatalogEnum countPlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count, bool first);
    void setPlanName(XdmPlatform& platform, XdmDatabaseServer& database, XdmGenericDestination_t& record);
    // One downloaded route row: false when the record repeats the previous
    // row's route list (dropped).
    bool takeRouteRow(XdmPlatform& platform, XdmDatabaseServer& database, XdmGenericDestination_t& record);

    AucString m_fileTag{16};
    int32_t m_destinationId = 0;
    AucString m_destinationName{68};
    AucString m_newName{68};
    AucString m_carrierAccessCode{16};
    int32_t m_numberPlanId = 0;
    AucString m_numberPlanName{68};
    int32_t m_numberPlanType = 0;
    int32_t m_signaling = -1;
    int32_t m_bearer = -2;
    int16_t m_destinationAttributes = 0;
    int16_t m_attributes = 0;
    int32_t m_eddMin = 0;
    int32_t m_eddMax = 0;
    bool m_isDefault = false;
    int32_t m_updateFlags = 0;
    int32_t m_routeCount = 0;
    XdmDigitPair m_routeDigits;
    XdmDigitPair m_accessCodeRule;
    XdmOwnedList<XdmGenericRoute_t> m_routes;
    XdmOwnedList<XdmGenericDestination_t> m_results;
    uint32_t m_translationId = 0;
    XLA::XlaTblRouteList m_translationList;
    XLA::XlaTblRouteList::UpdtFlag m_translationFlags = 0;
    // The route list of the previous downloaded route row and what its
    // destination gave the record.
    struct sPreviousRouteRow
    {
        bool m_set = false;
        int32_t m_destinationId = 0;
        int16_t m_signaling = 0;
        int16_t m_bearer = 0;
        char m_name[68] = {};
        int16_t m_destinationAttributes = 0;
        int32_t m_numberPlanId = 0;
    } m_previousRoute;
};
} // namespace XDM
