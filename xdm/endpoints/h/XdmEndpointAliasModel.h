// XDM::XdmEndpointAlias: the model of endpoint aliases (category 1,
// "endpoint alias"): the SIP URL aliases under which an endpoint is reached,
// one row of ALIAS_T each, at most 6 per SIP endpoint. It completes the
// alias base with the alias rules of a create, the create command, the
// translation and propagation of alias changes (message 0x1000585), the
// count, the look-ups the endpoint model uses and the remove and query
// forms.
//
// Aliases are compared without regard to case: every condition on ALIAS
// compares the lower-cased column with the lower-cased alias, bound; the
// stored ALIAS keeps the case it was created in. An alias text is unique
// over the whole table (every endpoint, customer and type). An alias is at
// most 127 characters, what the translation data keeps of one.
//
// A create or list remove naming more than 6 aliases is refused with 325
// before any row is written, with or without a node.
#pragma once

#include "XdmAliasModel.h"
#include "XdmEndpointAliasId.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XlaZoneTbl.h"

#include <cstdint>

namespace XDM
{
class XdmEndpointAlias : public XdmAlias
{
public:
    static constexpr int32_t MAX_SIP_ALIASES = 6;
    static constexpr std::size_t MAX_ALIAS_CHARACTERS = 127;

    XdmEndpointAlias();
    ~XdmEndpointAlias() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum parse(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* translation, XdmBase_t* record) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* translation) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    using XdmModel::countReferences;
    // The subscriber profiles that refer to the alias, into the reference
    // record (cleared first; a query counts none): 0, or the database's code.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t aliasId,
                                   XdmAliasRef_t& references);
    XdmCatalogEnum removeList(XdmPlatform& platform, XdmDatabaseServer& database,
                              XdmTranslationServer* translation) override;
    XdmCatalogEnum removeSingleton(XdmPlatform& platform, XdmDatabaseServer& database,
                                   XdmTranslationServer* translation) override;
    XdmCatalogEnum queryList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum querySingleton(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum populateParent(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& nodeId,
                                  AucString& nodeName) override;
    // The base's list; the first record of a command also names the
    // customer of every alias it creates.
    XdmCatalogEnum addAliasIdToList(const XdmAlias_t& alias) override;

    // ---- rules the endpoint model uses ----
    // More than 6: 325 (306 in reply). Then each alias through
    // validateAlias: the first failure copies its reply and answers 35.
    XdmCatalogEnum validateAliasList(XdmPlatform& platform, XdmDatabaseServer& database,
                                     const XdmOwnedList<XdmEndpointAliasId>& aliases, int32_t endpointType,
                                     const AucString& endpointLabel, AucString& reply);
    // Unique (else 46), name rule (33), type rule (35), endpoint type (35),
    // no port without central SBC support (302).
    XdmCatalogEnum validateAlias(XdmPlatform& platform, XdmDatabaseServer& database, const char* name, int32_t type,
                                 int32_t endpointType, const AucString& endpointLabel, bool centralSbcSupport);
    static bool validateEndpoint(int32_t endpointType, int32_t aliasType, int strictness);
    XdmCatalogEnum validateCustomer(XdmPlatform& platform, XdmDatabaseServer& database, int32_t customerId,
                                    const AucString& customerName);
    // No row of ALIAS_T with this text in any case; a failed count is not
    // unique.
    bool isAliasUnique(XdmPlatform& platform, XdmDatabaseServer& database, const AucString& alias);
    static void getAliasDbString(AucString& out, const char* alias);
    // One alias: by name and type (id 0), by id, name and type, or by id
    // alone (name and type filled): 0, 1026 none, 1032 several.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& aliasId, AucString& name,
                            int32_t& type, AucString* condition);
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    void incrementSubscriberSequenceId(XdmPlatform& platform, XdmDatabaseServer& database);

    const XLA::AliasList& xlaAliases() const { return m_xlaAliases; }
    int32_t getCustomerId() const { return m_customerId; }
    void setCustomer(int32_t id, const char* name)
    {
        m_customerId = id;
        m_customerName = name != nullptr ? name : "";
    }

private:
    // "Quv/Sip/CentralSbcSupport": false when unreadable or "VytFalse".
    bool centralSbcSupport(const char* function, bool atCreate) const;
    // The aliases of a list remove removed one by one (row, translation).
    XdmCatalogEnum removeRows(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& removed);

    int32_t m_customerId = 0;
    AucString m_customerName{68};
    int16_t m_registrationType = 0;
    bool m_customerTaken = false;
    XLA::AliasList m_xlaAliases;
};
} // namespace XDM
