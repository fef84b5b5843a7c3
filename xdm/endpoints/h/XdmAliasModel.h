// XDM::XdmAlias: the base of the alias models. An alias is a further name
// under which an endpoint is reached, one row of ALIAS_T. The base holds the
// identity of the alias and of its node and the rules every alias model and
// the translation server share: alias names and types, the normalisation of
// alias texts (IPv6 hosts in square brackets, nothing else changed) and the
// identification text of an alias.
//
// XDM::XdmAliasId: the plain identity of one alias (id, name, type).
#pragma once

#include "AucString.h"
#include "XdmAlias.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace XDM
{
class XdmAliasId
{
public:
    XdmAliasId() = default;
    XdmAliasId(int32_t id, const AucString& name, int32_t type) : m_id(id), m_type(type) { m_name = -name; }
    XdmAliasId(int32_t id, const char* name, int32_t type) : m_id(id), m_type(type)
    {
        m_name = name != nullptr ? name : "";
    }
    virtual ~XdmAliasId() = default;
    void clear(bool /*derived*/ = false)
    {
        m_id = 0;
        m_name = "";
        m_type = -1;
    }

    int32_t m_id = 0;
    AucString m_name{133};
    int32_t m_type = -1;
};

class XdmAlias : public XdmModel
{
public:
    static constexpr int32_t XDM_ALIAS_SIP_URL = 40;
    static constexpr std::size_t XDM_ALIAS_TEXT_SIZE = 132;

    XdmAlias();
    ~XdmAlias() override = default;

    void clear(bool derived = false) override;

    // The normalised alias into out (cut to outSize - 1 and terminated):
    // user part, '@' and the host, the host in square brackets when it is an
    // IPv6 address; an empty user part is dropped with its '@'. false only
    // for missing arguments (out untouched).
    static bool normalizeAlias(const char* alias, std::size_t length, char* out, std::size_t outSize);
    // Printable ASCII without blanks; a user part of at most 63 characters
    // and a valid host; empty only with XDM_ALLOW_DEFAULT. reply gets the
    // reason of an invalid character.
    static bool validateName(const AucString& name, AucString& reply, int strictness);
    // SIP_URL (40); with XDM_ALLOW_DEFAULT also the absent types -1, -2, -3.
    static bool validateType(int32_t type, int strictness);
    // XdmModel::identify of id and name, then "[<type name>]" unless the type
    // is -1. Always 0.
    static XdmCatalogEnum identify(AucString& out, int32_t id, const AucString& name, int32_t type);
    XdmCatalogEnum identify() override;

    // Blanks trimmed from both ends, then normalised in place within
    // outSize.
    void trimAndNormalizeAlias(char* alias, std::size_t length, std::size_t outSize);

    // ---- command steps shared by the alias models ----
    // Create: node and aliases taken, each alias trimmed and normalised.
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    // Remove: the alias id, the node and the listed aliases as given (a
    // record without id and name is skipped).
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    // Query: the query controls, the alias filters and the node names.
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    // Count: the alias type to count.
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void*, int32_t) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateCreate(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    // An alias id, or listed names that pass the name rule: else 33.
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // The alias type (default allowed: else 35), then the node names (else
    // 32).
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // One alias by id, or the listed aliases.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    // The list form for query type 0, else the single form.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;

    // The forms the concrete alias model serves (here: not served, 5).
    virtual XdmCatalogEnum removeList(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* translation);
    virtual XdmCatalogEnum removeSingleton(XdmPlatform& platform, XdmDatabaseServer& database,
                                           XdmTranslationServer* translation);
    virtual XdmCatalogEnum queryList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    virtual XdmCatalogEnum querySingleton(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    // The alias-id list of a create or remove command.
    virtual XdmCatalogEnum addAliasIdToList(const XdmAlias_t& alias);
    virtual int32_t getNumberAliases() { return m_aliasIds.size(); }
    virtual XdmAliasId* getFirstAlias() { return m_aliasIds.first(); }
    virtual XdmAliasId* getNextAlias() { return m_aliasIds.next(); }

    // ---- alias rows and query results ----
    // The rows of ALIAS_T that meet the condition, each into the alias-id
    // list: the database's code when the read failed, 45 when a row could
    // not be taken.
    XdmCatalogEnum retrieveSet(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition);
    // Whole rows only, each through addAliasIdToList; 3 for an undecodable
    // row or rows missing.
    XdmCatalogEnum addObject(const char* rows, int32_t bytes, int32_t count, XdmDatabaseServer& database);
    // One query-result row into the result list (1066 undecodable), its node
    // name filled by populateNames.
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    // The node name of a result record (294 when the node is unknown).
    XdmCatalogEnum populateNames(XdmPlatform& platform, XdmDatabaseServer& database, XdmAlias_t& record);
    // Completes a node's id from its name or its name from its id (the
    // endpoints' table by default).
    virtual XdmCatalogEnum populateParent(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& nodeId,
                                          AucString& nodeName);
    int32_t sizeQuery() override { return m_queryList.size(); }
    XdmBase_t* firstQuery() override { return m_queryList.first(); }
    XdmBase_t* nextQuery() override { return m_queryList.next(); }
    void clearQuery() override { m_queryList.clear(); }
    void guiConvert(XdmBase_t* record) override;
    void clearCounts(XdmBaseRef_t* reference) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;

    int32_t getNodeId() const { return m_nodeId; }
    int32_t getAliasId() const { return m_aliasId; }
    const char* getAliasName() const { return -m_aliasName; }
    int32_t getAliasType() const { return m_aliasType; }

protected:
    // The listed aliases of a create (trimmed and normalised) or a remove
    // (records without id and name skipped) into the alias-id list; the
    // count bounded to the record's room.
    XdmCatalogEnum listAliases(XdmAlias_t* aliases, int32_t count, bool create, const char* function);

    int32_t m_nodeId = 0;
    int32_t m_aliasId = 0;
    AucString m_nodeName{17};
    AucString m_aliasName{133};
    int32_t m_aliasType = -1;
    int32_t m_nodeAccAuth = -1;
    XdmOwnedList<XdmAliasId> m_aliasIds;
    XdmOwnedList<XdmAlias_t> m_queryList;
};
} // namespace XDM
