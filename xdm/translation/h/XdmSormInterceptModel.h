// XDM::XdmSormIntercept: the model of lawful-intercept targets (category 46,
// LI_DATA_T): a number (digits, numbering plan 9999, nature of address), the
// case id, the monitoring category and the call-content (CCC) and call-data
// (CDC) channel addresses. Its translation row (XLA::XlaTblCaleaCode) is what
// call processing finds.
//
// Commands: create, remove, query and count (no modify: 5). Each create and
// remove writes its row and translation row in one transaction; every value
// reaches the database bound. No target datum (case id, digits, addresses)
// is ever written to a trace, the operator log or a reply text: the model
// names a target by its row id only.
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XdmSormIntercept.h"
#include "XlaServiceTbl.h"

#include <cstdint>

namespace XDM
{
class XdmSormIntercept : public XdmModel
{
public:
    XdmSormIntercept();
    ~XdmSormIntercept() override = default;
    void clear(bool derived = false) override;

    // "LI(<id>)": the row id only.
    XdmCatalogEnum identify() override;
    // The target of the case id, else of the id, completed from its row: 0,
    // 1212 none.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void*, int32_t) override { return static_cast<XdmCatalogEnum>(5); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // 1221 nature of address, 1220 plan, 1218 category, 1217 CDC, 1216 CCC,
    // 1215 case id.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform&, XdmDatabaseServer&, bool) override { return static_cast<XdmCatalogEnum>(5); }
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 1222 exists, 46, 42, 75.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum modify(XdmPlatform&, XdmDatabaseServer&, XdmTranslationServer*) override
    {
        return static_cast<XdmCatalogEnum>(5);
    }
    // 1212 unknown, 1223 not deleted, 77.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // The row into the translation data (created or removed) and, on two
    // nodes or more, to the partner as a propagate command.
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    // The partner's row: 4 when the payload is not the record's size.
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // The partner's row created or removed in the own translation data
    // only; 5 for another command.
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

private:
    // The reply text of a catalogue entry without arguments; traced without
    // any target datum.
    XdmCatalogEnum refuse(XdmCatalogEnum result);
    // The refusal's own catalogue text with the keyword and the identifier.
    XdmCatalogEnum refuseNamed(XdmCatalogEnum result, int catalog);
    XdmCatalogEnum checkFields(int allowDefault, bool digitsRequired, bool caseIdRequired);

    AucString m_caseId{28};
    int32_t m_numberPlanId = 0;
    int32_t m_natureOfAddress = -2;
    AucString m_digits{32};
    int32_t m_category = 7;
    AucString m_cccAddress{72};
    AucString m_cdcAddress{72};
    XdmOwnedList<XdmSormIntercept_t> m_results;
    XLA::XlaTblCaleaCode m_row;
};
} // namespace XDM
