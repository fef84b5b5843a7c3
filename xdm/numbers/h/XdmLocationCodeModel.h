// XDM::XdmLocationCode: the model of private-numbering location codes
// (category 29, PNP_LOCATION_CODE_T). A location code is a digit string of a
// private number plan (plan type 1) with the lengths of its three levels
// (which add up to the code's length) and a count of digits to skip.
// Location extensions belong to a location code; DN codes and extensions
// may route to one (destination HOME_LOCATION, whose id is the location
// code's). A location code that is referred to cannot be removed.
//
// Commands: create, modify (the lengths; the code and plan identify the
// row), remove, each one transaction with its translation row and partner
// copy; propagate applies a partner's translation change; query (by key,
// plan or code pattern, type 2 continuing after a key) and counts (of a
// plan, or per plan in name order). Every value reaches the database bound.
#pragma once

#include "AucString.h"
#include "WibDatabase.h"
#include "XdmCode.h"
#include "XdmDigitPair.h"
#include "XdmKeywords.h"
#include "XdmLocationCode.h"
#include "XdmOwnedList.h"
#include "XlaCodeTbl.h"

#include <cstdint>
#include <string>

namespace XDM
{
struct sXdmCondition;

class XdmLocationCode : public XdmCode
{
public:
    // The longest code the translation row keeps.
    static constexpr int MAX_TRANSLATED = 14;

    XdmLocationCode();
    ~XdmLocationCode() override = default;
    void clear(bool all = false) override;
    // The code, level and skip rules (minimums at least 0, maximums at most
    // 14); 1087 when the frame refuses the configuration.
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;

    // "code(id)" (or the code, or the id) then the plan as "[name(id)]",
    // "[id]" or "[name]"; 1026 with neither code nor id.
    static XdmCatalogEnum identify(AucString& text, int32_t id, int32_t planId, const AucString& code,
                                   const AucString& planName);
    XdmCatalogEnum identify() override;

    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // 744 code (unless an id is given), 745 plan, 746 a level length out of
    // its rule or the levels not adding up to the code, 747 skip digits.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // An id, or a code with a plan; else 744. A query always passes.
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override
    {
        return validateRemove(platform, database, flag);
    }

    // 742 exists, 745 plan not private, 46/1049 insert, 75 translation.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 1027 unknown, the create rules, 43 update, 76 translation; a negative
    // length keeps the stored one.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 741 unknown, 1055 referred to, 743 delete, 77 translation.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // Location codes of the key or plan (59; 741 count failed); query types
    // 3 and 2 count the first plan by name and the next one (1026 at the
    // end or on a failure).
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* references) override;
    // Location extensions listing or routing to the location code, then DN
    // codes routing to it; each count only says whether there is one. A
    // query reads nothing.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmLocationCodeRef_t* references);
    // The static look-up on the working state, then the lengths given as
    // negative read from the row (751 level, 752 skip).
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    // The one location code of what is given (id, code, plan by id or
    // name), missing values filled in: 1030 none, 1031 more than one,
    // 748/749/750 id, code or plan unreadable. The condition used (and its
    // values) when asked for.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& planId,
                                   AucString& code, AucString& planName, std::string* condition = nullptr,
                                   DBBindList* binds = nullptr);

    const XLA::XlaTblPNPLocCode& getTranslationRow() const { return m_row; }

protected:
    XdmCatalogEnum refuse(XdmCatalogEnum result, int catalog, ...);

    AucString m_code{0};
    int16_t m_level0 = 0;
    int16_t m_level1 = 0;
    int16_t m_level2 = 0;
    int16_t m_skipDigits = 0;

    // The rows of the statement (one bound plan id) for the working plan
    // (first: the given one or the first by name) or the plan after it.
    XdmCatalogEnum countPlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count, bool first,
                             const char* statement);

private:
    // The lengths given as negative read from the row of the condition.
    XdmCatalogEnum completeLengths(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& where,
                                   const DBBindList& binds);

    XdmOwnedList<XdmLocationCode_t> m_results;
    XdmDigitPair m_codeRule;
    XdmDigitPair m_level0Rule;
    XdmDigitPair m_level1Rule;
    XdmDigitPair m_level2Rule;
    XdmDigitPair m_skipRule;
    XLA::XlaTblPNPLocCode m_row;
    int32_t m_updateFlag = 0;
};
} // namespace XDM
