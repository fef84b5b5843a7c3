// XDM::XdmTimeDestination: the model of time destinations, category 24
// (E164_TIME_DEST_T). A time destination routes a call to the generic
// destination of the period of the weekday's day schedule that holds the
// time of the call; the schedules are the schedule models' (weekly, day,
// period). This model creates, renames and removes the time destination
// itself (with its schedules, refused while DN codes, home DNs or prefixes
// route to it), keeps its translation entry (its id) and copies that entry
// to the partner nodes. Every command value reaches the database bound.
#pragma once

#include "AucString.h"
#include "XdmDestinationModel.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XdmSchedule.h"

#include <cstdint>
#include <cstdio>

namespace XDM
{
class XdmTimeDestination : public XdmDestination
{
public:
    XdmTimeDestination();
    ~XdmTimeDestination() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum identify() override;
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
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
    // A query record's element into the answer file; nothing without one.
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
    // By name (a pattern with a percent sign), single, the one after the
    // given one, from the first, or all, in id order.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // The time destination of the id or name, else the one of the lowest
    // id; the one after it: 0, or 1026 at the end.
    static XdmCatalogEnum getFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name);
    static XdmCatalogEnum getNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name);
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // The time destination of the id and name (the missing one filled
    // in): 0, 1026 not found, 1032 not unique.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   AucString* condition = nullptr);
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& name);
    // Complete when all seven weekdays have a day schedule: 0, else 543.
    static XdmCatalogEnum validateCompleteness(XdmPlatform& platform, XdmDatabaseServer& database, AucString& reply,
                                               const AucString& name, int32_t id);
    // The DN codes, home DNs, prefixes and code processes that route to it
    // (each 0 or 1 outside a query): 0 or the first failing count's result.
    static XdmCatalogEnum countClients(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmCommandCategoryEnum command, int32_t id, int32_t& total);
    // The same with the count of each kind (exact only for a query).
    static XdmCatalogEnum countClients(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmCommandCategoryEnum command, int32_t id, int32_t& total,
                                       int32_t& dnCodes, int32_t& homeDns, int32_t& prefixes,
                                       int32_t& codeProcesses);
    // The seven reference counts (day, period, weekly schedules, DN codes,
    // home DNs, prefixes, code processes); all 0 during a query.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmTimeDestinationRef_t& reference);
    // The same for a time destination record (its id) into a reference
    // record, as the provisioning client asks for each one a query found;
    // 3 without either.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* reference) override;

private:
    XdmOwnedList<XdmTimeDestination_t> m_results;
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);

    AucString m_newName{68};
    int32_t m_translationId = 0;
};
} // namespace XDM
