// XDM::XdmOperatorEnum: the model of operator ENUMs (category 41,
// OPERATOR_ENUM_T). An operator ENUM is a named ENUM tree given by its
// tier-0 zone (a domain name, never an address literal) and the ENUM server
// that answers its look-ups; E.164 routes name it as a route target. The
// default operator ENUM is never renamed or removed.
//
// Commands: create, modify (zone, server and name by the update flags),
// remove (refused while a route names it), query, count and propagate (a
// partner's translation change, applied to the translation data only).
// Every command value reaches the database as a bound value.
#pragma once

#include "AucString.h"
#include "XdmEnum.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaServiceTbl.h"

#include <cstdint>
#include <cstdio>

namespace XDM
{
class XdmOperatorEnum : public XdmModel
{
public:
    static constexpr int32_t UPDATE_ZONE = 1;
    static constexpr int32_t UPDATE_SERVER = 2;

    XdmOperatorEnum();
    ~XdmOperatorEnum() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // 958 an id on create (a negative one on modify), 959 name or new name,
    // 960 the tier-0 zone.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // An id or a name: else 957.
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 959 name, 960 zone, 961 sort type, 962 sort direction.
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // A domain name: 0; an address literal, an empty or badly written zone
    // 960 with the reason in the reply.
    XdmCatalogEnum validateTier0Zone(const char* zone);

    // The stored operator ENUM of the id or name, what the command leaves
    // open (by the update flags) filled in and its ENUM server resolved: 0,
    // or 956.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    // The routes that name it: 1057 on remove, 1056 otherwise.
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* references) override;
    // 965 exists, 4 no such ENUM server, 42/46 insert, 75 translation.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 956, 1280 renaming the default, 43 name taken or update, 76.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 956, 1281 the default, 1057 named by a route, 536 delete, 77.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // The database's result: 1026 when a list finds nothing (a query of
    // one row answers 0 then); 3 when a row cannot be taken.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // By tier-0 zone; 1026 (count 0) when the rows cannot be counted.
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;

    // The ENUM server of the id or name ("_" is none), the other filled in.
    static bool getEnumServer(AucString& name, int32_t& id, XdmPlatform& platform, XdmDatabaseServer& database);

    const XLA::XlaTblEnumData& getTranslationRow() const { return m_row; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    XdmCatalogEnum failText(XdmCatalogEnum result, const char* format, const char* value);

    AucString m_tier0Zone{132};
    int32_t m_serverId = 0;
    AucString m_serverName{68};
    AucString m_newName{68};
    int32_t m_updateFlags = 0;
    bool m_default = false;
    XdmOwnedList<XdmOperatorEnum_t> m_results;
    XLA::XlaTblEnumData m_row;
};
} // namespace XDM
