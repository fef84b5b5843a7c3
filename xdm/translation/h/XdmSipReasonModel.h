// XDM::XdmSipReason: the model of SIP reasons (category 38, SIP_REASON_T):
// the causes release treatments point to. A reason is of a type (1 Q.850,
// 2 SIP, 3 predefined, 4 user-defined) with an id in the type's range
// (Q.850 and SIP: the primary cause; predefined 1000..1999; user-defined
// 2000 and above), a primary cause (Q.850 1..127, else 300..699) and text,
// and an optional secondary cause and text. A reason a treatment refers to
// cannot be removed.
//
// Commands: create, modify (causes and texts; "_" and a negative secondary
// cause keep the stored values), remove, query and count. The rows stay in
// the node database (no translation data); every value reaches the database
// bound, so texts are stored as given.
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XdmSipReason.h"

#include <cstdint>

namespace XDM
{
class XdmSipReason : public XdmModel
{
public:
    enum eReasonType : int32_t
    {
        TYPE_UNDEFINED = 0,
        TYPE_Q850 = 1,
        TYPE_SIP = 2,
        TYPE_PREDEFINED = 3,
        TYPE_USER_DEFINED = 4,
    };

    XdmSipReason();
    ~XdmSipReason() override = default;
    void clear(bool derived = false) override;

    // "id(type,cause)".
    static XdmCatalogEnum identify(AucString& text, int32_t id, int32_t type, int32_t cause);
    static bool validateType(int32_t type, int allowDefault);
    static bool validateReasonId(int32_t type, int32_t id, int allowDefault);
    static bool validateCause(int32_t type, int32_t cause, int allowDefault);
    // 0 passes only without a secondary text; below 0 never.
    static XdmCatalogEnum validateSecondaryCause(int32_t cause, const AucString& text);

    XdmCatalogEnum identify() override;
    // The stored reason merged into what the command left open: 0 or 949.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // 950 type, 952 id, 951 primary cause, 954/955 secondary cause.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateRemove(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateQuery(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateCount(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    // 953 exists, 46, 42.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 949 unknown, the rules' codes, 43.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 949 unknown, 591 a treatment refers to it, 44.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // A count of query type 2 or 3 tells where it stands: the reason type
    // in the reply's object type, the reason id in its restriction value
    // and the primary cause in its second value.
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* reference) override;
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The rules with switch 1 (modify) or 2 (create).
    XdmCatalogEnum checkValues(int allowDefault);
    bool readStored(XdmPlatform& platform, XdmDatabaseServer& database, XdmSipReason_t& row);

    int32_t m_type = TYPE_UNDEFINED;
    int32_t m_primaryCause = 0;
    AucString m_primaryText{68};
    int32_t m_secondaryCause = 0;
    AucString m_secondaryText{68};
    bool m_isDefault = false;
    XdmOwnedList<XdmSipReason_t> m_results;
};
} // namespace XDM
