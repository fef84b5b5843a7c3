// XDM::XdmLocationExtension: the model of private-numbering location
// extensions (category 30, PNP_LOCATION_EXTENSION_T). An extension is an
// extension prefix of a private plan (plan type 1) followed by further
// digits up to its length; it may belong to a location code, carry the
// E.164 prefix it is known by in the public plan and a subscriber profile,
// and names the destination a call to it reaches (an endpoint, a service, a
// line, a vacant, a home DN range of an office code, or an intercept).
//
// Commands: create, modify (what the request marks as not given keeps its
// stored value: a negative length or id, "_" for a text, a destination type
// below -1), remove (never refused for references), each one transaction
// with its translation row and partner copy; propagate applies a partner's
// translation change. Every value reaches the database bound.
#pragma once

#include "XdmLocationCodeModel.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace XDM
{
class XdmLocationExtension : public XdmLocationCode
{
public:
    // The longest prefix and E.164 prefix the translation row keeps.
    static constexpr int MAX_PREFIX = 7;
    static constexpr int MAX_E164 = 16;

    XdmLocationExtension();
    ~XdmLocationExtension() override = default;
    void clear(bool all = false) override;
    // The extension, location code and DN code digit rules; 1087 when the
    // frame refuses the configuration.
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;
    XdmCatalogEnum identify() override;

    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    // The query record (312 bytes) and the count record; sort selector 1
    // is destination order, anything else prefix order.
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // 759 prefix (unless an id is given), 760 plan, 761 length shorter than
    // the prefix, 764 E.164 prefix, the destination rule, 763 a subscriber
    // with a destination other than an endpoint or a line.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // An id, or a prefix with a plan; else 759.
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // Queries and counts: 759 prefix or plan name, 760 subscriber name, 766
    // destination type or name.
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // HOME_DN: an office code (629) whose country code, area code and
    // exchange begin the E.164 prefix (764); endpoint, service, line,
    // vacant and intercept pass; any other type 765.
    XdmCatalogEnum validateDestination(XdmPlatform& platform, XdmDatabaseServer& database, int32_t destinationId,
                                       AucString& destinationName, int32_t destinationType,
                                       const AucString& e164Prefix);

    // 754 exists, 760 plan, 756/757/758 location code, subscriber profile
    // or destination not found, 46/1049 insert, 75 translation.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 1027 unknown or not completed, the create rules, 43 update, 76
    // translation.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 753 unknown, 755 delete, 77 translation.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // By key, plan, location code, E.164 prefix and destination, in prefix
    // or destination order; query type 2 continues after the key, moving
    // on to the next key field when nothing follows.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // Extensions under the request's fields (59; 741 count failed); query
    // types 3 and 2 count per HOME_DN destination (destination order) or
    // per plan by name (prefix order), 1026 at the end.
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum parentReferences(XdmPlatform&, XdmDatabaseServer&) override { return XDM_CAT_SUCCESS; }
    // The stored row completes every field the request left not given:
    // 770 length, 771 location code, 772 subscriber, 773 E.164 prefix, 774
    // destination type, 775 destination.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_extensions.size(); }
    XdmBase_t* firstQuery() override { return m_extensions.first(); }
    XdmBase_t* nextQuery() override { return m_extensions.next(); }
    void clearQuery() override { m_extensions.clear(); }
    // An answer record to management values; nothing for none.
    void guiConvert(XdmBase_t* record) override;
    // The answer's "LocExtn" dump; 0 for none.
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;

    // The one extension of what is given (id, prefix, plan by id or name),
    // missing values filled in: 1030 none, 1031 more than one, 767/768/769
    // id, prefix or plan unreadable, 1026 the count could not be taken.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& planId,
                                   AucString& prefix, AucString& planName, std::string* condition = nullptr,
                                   DBBindList* binds = nullptr);

    const XLA::XlaTblPNPCode& getTranslationRow() const { return m_extensionRow; }

private:
    // Attribute bit 0: the destination name is the location code's digits.
    void computeAttributes();
    // The fields not given, from the stored row of the condition.
    XdmCatalogEnum completeStored(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& where,
                                  const DBBindList& binds);

    int16_t m_length = 0;
    int32_t m_locationCodeId = 0;
    int32_t m_subscriberId = 0;
    int32_t m_destinationId = 0;
    AucString m_prefix{0};
    AucString m_subscriberName{0};
    AucString m_e164Prefix{0};
    AucString m_destinationName{0};
    int32_t m_destinationType = -2;
    int32_t m_attributes = 0;
    // 4 prefix order, 5 destination order.
    int32_t m_order = 4;
    XdmDigitPair m_extensionRule;
    XdmDigitPair m_locationRule;
    XdmDigitPair m_dnCodeRule;
    XdmOwnedList<XdmLocationExtension_t> m_extensions;
    XLA::XlaTblPNPCode m_extensionRow;
    int32_t m_extensionFlag = 0;
};
} // namespace XDM
