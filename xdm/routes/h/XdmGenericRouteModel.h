// XDM::XdmGenericRoute: the model of E.164 routes, category 7
// (E164_ROUTE_T). A route list is the routes of one destination, signalling
// type and bearer: at most 64 routes, each with a route index 1..255 that is
// its place in the list, pointing at a routing object (a SIP endpoint, a
// media gateway circuit or an operator ENUM entry) with the digit changes
// call routing applies on the way. After each change the model brings the
// translation library's route list of the destination up to date (the list
// translateAddress and the associator's route walk read) and copies the
// change to the partner nodes.
//
// Commands: create (routes added to a list), modify (one route's values),
// set (one route moved to a free index of its list), remove (one route,
// listed routes or the whole list) and propagate (a partner's change,
// translation data only). Route indexes are never renumbered: a list may
// have gaps, and two routes of a list never share an index.
// Every command value reaches the database as a bound value.
#pragma once

#include "AucString.h"
#include "XdmDigitPair.h"
#include "XdmGenericDestination.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XdmRouteDestination.h"
#include "XdmRouteModel.h"
#include "XlaRoutingTbl.h"

#include "WibDatabase.h"

#include <cstddef>
#include <cstdint>
#include <string>


namespace XDM
{
class XdmGenericRoute : public XdmRoute
{
public:
    static constexpr int MAX_ROUTES = 64;

    XdmGenericRoute();
    ~XdmGenericRoute() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;
    // The route's identity from the model's own fields (long form below):
    // 0, or 1026 with "NoObject" when nothing identifies it.
    XdmCatalogEnum identify() override;
    // "unique id/name : routing object : destination [signalling,bearer]
    // [index]": each part only when given, the parts present joined with
    // ':'; "NoObject" and 1026 when none is.
    static XdmCatalogEnum identify(AucString& text, int32_t uniqueId, const AucString& name, int32_t referenceId,
                                   int32_t referenceNumber, const AucString& referenceName, int32_t referenceType,
                                   int32_t destinationId, const AucString& destinationName, int32_t signaling,
                                   int32_t bearer, int32_t routeIndex);
    // A place in a route list: destination, signalling, bearer and index.
    static XdmCatalogEnum identify(AucString& text, int32_t destinationId, const AucString& destinationName,
                                   int32_t signaling, int32_t bearer, int32_t routeIndex);
    // Sets the route-type filter, then the command's own checks.
    XdmCatalogEnum valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parentReferences(XdmPlatform&, XdmDatabaseServer&) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum set(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // Resolves one stored route from whatever of the model's fields names
    // it (unique id, route name, list and index, list and routing object)
    // and fills in what was not given: 0, 421 or 473. The row's selection
    // is kept for the command's update or delete.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    // Every stored route list into the translation data, in list order
    // (DEST_ID, SIGNALING, BEARER, ROUTE_ID): 0, or 75 when a list was
    // refused (the others are loaded).
    XdmCatalogEnum translateAll(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server,
                                AucString& order, const char* condition) override;
    XdmCatalogEnum normalize(XdmPlatform&, XdmDatabaseServer&, AucString&) override { return XDM_CAT_SUCCESS; }
    // Routes by name, by list (keyed by route index or unique id), by
    // unique id or by routing object, as route-list records (one per list,
    // at most 64 routes each); "next" queries step to the following list.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    // The routes matching index, list and routing object, or a
    // destination's route lists.
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // A per-object count's reply names the object counted.
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateSet(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum parseSet(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // Resolves the routing object of the route (id and number filled in)
    // and checks that the destination may use it: 0; 1026 unknown object,
    // 32 a subscriber endpoint, 484 or 485 the media-server rule; the reply
    // text is set on failure.
    static XdmCatalogEnum validateReference(XdmPlatform& platform, XdmDatabaseServer& database, int32_t destId,
                                            XdmGenericRoute_t& route, AucString& reply);
    static bool validateNatureOfAddress(int32_t noa, int32_t referenceType, int16_t digitsToDelete,
                                        const char* digitsToInsert, bool modify);
    // A translation route from a route record.
    static XLA::XlaTblRoute translationRoute(const XdmGenericRoute_t& route);

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    XdmCatalogEnum prioritize(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    XdmCatalogEnum removeOne(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    XdmCatalogEnum removeListed(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    XdmCatalogEnum removeList(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    // The route name of the selected row into name (size bytes with its
    // NUL); false when it cannot be read.
    bool readRouteName(XdmPlatform& platform, XdmDatabaseServer& database, char* name, std::size_t size)
    {
        return readRouteText(platform, database, "ROUTE_NAME", name, size);
    }
    // One text column of the selected row.
    bool readRouteText(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, char* text,
                       std::size_t size);
    // One number column of the selected row.
    bool readRouteNumber(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, int32_t& value);
    // The selected row changed or deleted: the rows it changed, -1 failed.
    int32_t runOnSelection(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& head,
                           const char* format, DBBindList values);
    // The removal's translation (its failure answering translationFailed),
    // statistics and route list count.
    XdmCatalogEnum finishRemoval(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server,
                                 int32_t removed, int translationFailed);
    bool validateOutDigitPulsing(XdmPlatform& platform, XdmDatabaseServer& database, int32_t value);
    bool validateCacSignaling(XdmPlatform& platform, XdmDatabaseServer& database, int32_t value);
    void listIdentity(AucString& text) const;
    // The routing object kinds an object-by-object count visits: those a
    // route may name (trunk groups, gateways and gatekeepers have no table
    // of objects, so SIP endpoints and media gateway circuits are found).
    void validateFilter();
    // Object by object: the routes of the first (or next) routing object or
    // destination.
    XdmCatalogEnum countObject(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count, bool first);
    XdmCatalogEnum translateRecord(XdmPlatform& platform, XdmTranslationServer* server,
                                   const XdmRouteDestination_t& record);

    int32_t m_uniqueId = 0;
    // The single route of a modify, set or remove (route index, name,
    // reference, digits, local toll).
    XdmGenericRoute_t m_route;
    int32_t m_newIndex = 0;
    std::string m_selection;
    DBBindList m_selectionValues;
    std::string m_selectionFormat;
    int32_t m_destinationId = 0;
    AucString m_destinationName{68};
    int32_t m_signaling = -1;
    int32_t m_bearer = -2;
    int16_t m_attributes = 0;
    bool m_wholeList = false;
    int32_t m_routeCount = 0;
    XdmDigitPair m_routeDigits;
    XdmOwnedList<XdmGenericRoute_t> m_routes;
    XdmOwnedList<XdmRouteDestination_t> m_results;
    int32_t m_numberPlanId = 0;
    AucString m_numberPlanName{68};
    bool m_countLists = false;
    bool m_countByDestination = false;
    bool m_typeFilter[8] = {};
    // The translation image of the command.
    uint32_t m_translationId = 0;
    XLA::XlaSigType m_translationSignaling = 0;
    XLA::XlaBearerCap m_translationBearer = -2;
    uint32_t m_priorIndex = 0;
    XLA::XlaTblRoute m_translationRoute;
    XLA::XlaTblRouteList m_translationList;
    XLA::XlaTblRoute::UpdtFlag m_translationFlags = 0;
};
} // namespace XDM
