// XDM::XdmEndpointProvider: the model of endpoint providers (category 47),
// the named service providers endpoints belong to. It creates, renames,
// removes, queries and counts rows of SERVICE_PROVIDER_T and resolves a
// provider's id and name for the endpoint model. A provider that endpoints
// still refer to is not removed. Providers have no translation data and
// nothing is propagated for them. Values from commands reach the database
// only as bound parameters or as quoted literals with their quotes doubled.
#pragma once

#include "AucString.h"
#include "XdmEndpointProvider.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"


namespace XDM
{
class XdmEndpointProvider : public XdmModel
{
public:
    // The longest provider name.
    static constexpr int XDM_PROVIDER_NAME_MAX = 8;

    XdmEndpointProvider();
    ~XdmEndpointProvider() override = default;

    void clear(bool derived = false) override;

    int32_t getEndpointProviderID() const { return m_providerId; }
    bool setEndpointProviderID(int32_t id)
    {
        m_providerId = id;
        return true;
    }
    AucString getEndpointProviderName() const { return m_providerName; }
    // Stores a non-empty name; whether it did.
    bool setEndpointProviderName(const AucString& name);

    static XdmCatalogEnum identify(AucString& out, const int32_t& id, const AucString& name);
    XdmCatalogEnum identify() override;
    // At most 8 characters; with XDM_ALLOW_DEFAULT any such name (empty and
    // "_" included), otherwise a name that is neither.
    static bool validateEndpointProviderName(const AucString& name, int strictness);
    // Resolves one provider by name (a name other than "_Unassigned") or else
    // by an id of 1 or more: 1251 nothing to go by, 1254 not exactly one
    // row, 1252 unreadable rows, 3 an undecodable row; 0 with id and name
    // filled and condition the (readable) condition used.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   AucString& condition);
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
    // The endpoints that refer to the provider id, into the record's count.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmEndpointProviderRef_t& reference);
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
    XdmCatalogEnum validateListName(int32_t level);

    int32_t m_providerId = 0;
    AucString m_providerName{12};
    AucString m_newName{12};
    bool m_descending = false;
    XdmOwnedList<XdmEndpointProvider_t> m_results;
};
} // namespace XDM
