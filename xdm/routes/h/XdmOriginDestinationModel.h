// XDM::XdmOriginDestination: the model of origin destinations, category 31
// (ORIG_DEST_T). An origin destination is a routing target whose
// destination depends on the caller's rate-area group (the origin route
// model's rows); its type is 23 (carrier selection) or 24 (media-server
// target). Create, modify (name, type while nothing refers to it) and
// remove (refused while origin routes or treatments point at it; the
// default origin destination is neither renamed nor removed), with its
// translation entry and the partner copy. Every command value reaches the
// database bound.
#pragma once

#include "AucString.h"
#include "XdmDestinationModel.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XdmOriginDestination.h"

#include <cstdint>
#include <string>

namespace XDM
{
class XdmOriginDestination : public XdmDestination
{
public:
    static constexpr int32_t TYPE_CARRIER = 23;
    static constexpr int32_t TYPE_MEDIA_SERVER = 24;

    XdmOriginDestination();
    ~XdmOriginDestination() override = default;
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
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // The type of the origin destination of the id; -2 when there is none.
    static int32_t retrieveType(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id);
    // 23 and 24; with switch 1 also every type below -1.
    static bool validateType(int32_t type, int allowDefault);
    // The origin routes and treatments that point at it.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmOriginDestinationRef_t& reference);
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* object,
                                   XdmBaseRef_t* reference) override;

    // ---- queries and counts ----
    // Query types 0 and 4: by name (a pattern with '%') or type; 1: one;
    // 2: the one after the given one within its type, then of the
    // following types; 3: the first of a type, then of the following
    // types. In type and id order.
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    void guiConvert(XdmBase_t* record) override;
    // By type; query type 3 counts the first type (23), 2 the one after the
    // given one (24, then -1: all), then 1026. The type counted goes back
    // in the count record.
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& count) override;
    // The walk of types: 23, then 24, then -1; 1026 after that.
    static XdmCatalogEnum getFirst(int32_t& type);
    static XdmCatalogEnum getNext(int32_t& type);
    // The walk of origin destinations in type and id order, the cursor
    // being id, name and type: the given one (resolved), else the first of
    // the type, else of the following types; the one after the cursor's
    // within its type, else the first of the following types. 0, or 1026
    // at the end. get: the first row of a condition in the order (empty:
    // type, then id).
    static XdmCatalogEnum getFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   int32_t& type, const std::string& order = "");
    static XdmCatalogEnum getNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                  int32_t& type, const std::string& order = "");
    static XdmCatalogEnum get(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                              int32_t& type, const struct sXdmCondition& condition, const std::string& order);
    // The one row of the id, else of the name: 0, or 583 (reply set).
    XdmCatalogEnum retrieve(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id, const AucString& name,
                            XdmOriginDestination_t& record);

private:
    XdmCatalogEnum getFilter(XdmPlatform& platform, XdmDatabaseServer& database, std::string& order,
                             struct sXdmCondition& condition, bool firstPass);
    XdmOwnedList<XdmOriginDestination_t> m_results;
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The commands' work; create, modify and remove trace its reply.
    XdmCatalogEnum createObject(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    XdmCatalogEnum modifyObject(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum removeObject(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    // The reply at level 4 after success, at the failure level given after a
    // failure; the result handed on.
    XdmCatalogEnum traceReply(const char* function, XdmCatalogEnum result, AucDebugLevelEnum failureLevel);

    AucString m_newName{68};
    int32_t m_type = -2;
    bool m_isDefault = false;
    int32_t m_translationId = 0;
};
} // namespace XDM
