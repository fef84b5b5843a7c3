// XDM::XdmIpDestination: the model of IP destinations, category 8
// (E164_IP_DEST_T): gateways, gatekeepers, services and subscribers, and the
// built-in destinations "_Unassigned" and "_Subscriber". No command writes
// the table: the model answers queries (by name or id, by type and set of
// services, and "next" queries that step through the services and types)
// and counts, and tells the service of a service destination.
#pragma once

#include "AucString.h"
#include "XdmDestination.h"
#include "XdmDestinationModel.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "WibDatabase.h"

#include <cstdint>
#include <string>

namespace XDM
{
class XdmIpDestination : public XdmDestination
{
public:
    XdmIpDestination();
    ~XdmIpDestination() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;

    // The service of the destination of the id and/or name; 0 when none.
    static int16_t retrieveService(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   AucString& name);
    // The per-service count's steps: type to 5, service 1, 2, 4, then 0.
    static void getFirst(int32_t& type, int16_t& service);
    static void getNext(int32_t& type, int16_t& service);
    // " and (DEST_SERVICE = ? or ...)" for the services of the set; the last
    // service appended.
    static int16_t appendService(std::string& condition, DBBindList& binds, int16_t set);
    // The member of the set that follows the service (0, 1, 2, 4, 8 order);
    // -1 when none does.
    static int16_t nextService(int16_t service, int16_t set);
    static int16_t highestService(int16_t set);

private:
    int16_t firstService(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The count's reply text (catalogue 59 with the count), then the result.
    XdmCatalogEnum countReply(XdmCatalogEnum result, int32_t count);

    int32_t m_type = -2;
    int16_t m_service = -2;
    XdmOwnedList<XdmDestination_t> m_results;
};
} // namespace XDM
