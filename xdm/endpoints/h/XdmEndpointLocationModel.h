// XDM::XdmEndpointLocation: the model of endpoint locations (category 48),
// named places with a numeric location code to which endpoints are
// assigned. It creates, changes, removes, queries and counts rows of
// ENDPOINT_LOCATION_T and resolves a location's id, name and code for the
// endpoint model. A location that endpoints still refer to is not removed.
// Locations have no translation data and nothing is propagated for them.
// Values from commands reach the database only as bound parameters or as
// quoted literals with their quotes doubled.
#pragma once

#include "AucString.h"
#include "AucTypes.h"
#include "XdmEndpointProvider.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"


namespace XDM
{
class XdmEndpointLocation : public XdmModel
{
public:
    static constexpr int XDM_LOCATION_NAME_MAX = 15;
    static constexpr int XDM_LOCATION_CODE_MAX = 6;

    XdmEndpointLocation();
    ~XdmEndpointLocation() override = default;

    void clear(bool derived = false) override;

    int32_t getEndpointLocationID() const { return m_locationId; }
    bool setEndpointLocationID(int32_t id)
    {
        m_locationId = id;
        return true;
    }
    AucString getEndpointLocationName() const { return m_locationName; }
    AucString getEndpointLocationCode() const { return m_locationCode; }
    // Store a non-empty text; whether they did.
    bool setEndpointLocationName(const AucString& name);
    bool setEndpointLocationCode(const AucString& code);

    static XdmCatalogEnum identify(AucString& out, const int32_t& id, const AucString& name);
    XdmCatalogEnum identify() override;
    // At most 15 characters; with XDM_ALLOW_DEFAULT any such name (empty and
    // "_" included), otherwise a name that is neither.
    static bool validateEndpointLocationName(const AucString& name, int strictness);
    // Digits only, at most 6; empty and "_" only with XDM_ALLOW_DEFAULT.
    static bool validateEndpointLocationCode(const AucString& code, int strictness);
    // Resolves one location by name and code (both given, neither
    // "_Unassigned") or else by an id of 1 or more: 1240 nothing to go by,
    // 1245 not exactly one row, 1243 unreadable rows, 3 an undecodable row;
    // 0 with id, name and code filled and condition the (readable) condition.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   AucString& code, AucString& condition);
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;

    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*) override;
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* object,
                                   XdmBaseRef_t* reference) override;
    // The endpoints that refer to the location id, into the record's count.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmEndpointLocationRef_t& reference);
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;

private:
    // A create or remove record: id and texts taken, or 4.
    XdmCatalogEnum parseObject(const void* payload, int32_t length, int catalog, const char* function);
    // Name, then code, under the strictness: 0, 1241 or 1242 with its reply.
    XdmCatalogEnum validateNameAndCode(const AucString& name, const AucString& code, int strictness,
                                       const char* function);
    // The reply of a refused query or count, traced (catalogue 1192) at the
    // level given: a query's refusal is a warning, a count's is flow.
    XdmCatalogEnum refuse(XdmCatalogEnum result, const char* function, bool withIdentifier,
                          AucDebugLevelEnum level);

    int32_t m_locationId = 0;
    AucString m_locationName{20};
    AucString m_locationCode{8};
    AucString m_newName{20};
    AucString m_newCode{8};
    bool m_descending = false;
    XdmOwnedList<XdmEndpointLocation_t> m_results;
};
} // namespace XDM
