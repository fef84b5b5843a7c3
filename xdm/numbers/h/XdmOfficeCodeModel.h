// XDM::XdmOfficeCode: the model of office codes (category 5,
// E164_OFFICE_CODE_T). An office code is the digits its home DNs share,
// split by the stored country-code and area-code lengths into country code,
// area code and exchange, with attributes (bit 0: import activation) and a
// charge area. Its translation row is the office code row of the
// translation data, keyed by the digits.
//
// Commands: create, modify (attributes and charge area; digits, split and id
// stay) and remove (refused while DN codes, home DNs, prefix access codes,
// location extensions or branch offices refer to the office code), each one
// transaction with its translation write, and
// propagate (a partner's translation change, applied to the translation
// data only). Other models look office codes up and split them through the
// class functions. Every command value reaches the database bound.
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmOfficeCode.h"
#include "XdmCode.h"
#include "XdmDigitPair.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaCodeTbl.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace XDM
{
struct sXdmCondition;

class XdmOfficeCode : public XdmCode
{
public:
    // The longest office code the translation row keeps.
    static constexpr int MAX_CODE = 14;

    XdmOfficeCode();
    ~XdmOfficeCode() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum identify() override;
    // The digit rules of the code and its parts and the first-digit ranges
    // of each part, then the frame.
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // 659 the digits (on modify a valid id is enough), 660 a part's
    // length, 661 the import activation.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 654 the digits exist (reply 655), 42 insert, 46 no id left, 75.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // The stored office code of the id or digits, what the command leaves
    // open filled in: 653 (reply 1027) when there is none.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    // Attributes and charge area of a stored code: 653, the create rules'
    // refusals, 43 update, 76 translation.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // The objects referring to the office code: DN codes, home DNs,
    // location extensions, prefix access codes (and on a query the vacant
    // and disconnected home DNs); 3 without a record.
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* references) override;
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmOfficeCodeRef_t* references);
    // 653 unknown, 657 still referred to (the reply names the kinds), 656
    // delete, 77.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    // One stored row (with the home DN and vacant counts of the enhanced
    // query) into the answer list.
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // 665 query type or count switch, 663 destination type, 664 DN filter.
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // The office codes the DN filter, destination type and code prefix
    // select (the test call generator's office code hidden), ordered by code
    // or id; with the count switch on, the enhanced query.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // Each office code with the number of its home DNs and of the vacant ones.
    virtual XdmCatalogEnum queryEnhanced(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    // The office codes the filters select: 666 when the count fails.
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    void guiConvert(XdmBase_t* record) override;
    void clearCounts(XdmBaseRef_t* reference) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    // The code, followed by the id when it is 1 or more.
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& code);
    // The stored office code of the id (1 or more) or else of the code: its
    // id, code and split; 653 when there is not exactly one.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& code,
                                   AucString& countryCode, AucString& areaCode, AucString& exchange);
    // Digits within 1..14, not all zeros, parts not longer than the code.
    static bool validateOffice(const AucString& code, int32_t countryCodeLength, int32_t areaCodeLength);
    // The office digit rule with the switch, the parts within the code and
    // the first digit of each part within its configured range.
    bool validateOffice(const AucString& code, int32_t countryCodeLength, int32_t areaCodeLength,
                        int allowDefault) const;
    // A length below the rule's minimum only with switch 1, else within it.
    static bool validateOfficeLength(int32_t length, const XdmDigitPair& rule, int allowDefault);
    // 0; 1 only in an ANSI market; -1 only with switch 1.
    static bool validateImport(int32_t value, bool ansiMarket, int allowDefault);

    const XLA::XlaTblOfficeCode& getTranslationRow() const { return m_row; }

private:
    XdmOwnedList<XdmOfficeCode_t> m_results;
    // The DN filter (1..11), destination type and code prefix as bound terms.
    void filter(sXdmCondition& condition, const std::string& code, int32_t dnFilter, int32_t type) const;
    std::string getOfficeCodeSorting() const;
    bool tcgHidden() const;
    XdmCatalogEnum setQueryConfiguration(const XdmConfiguration& configuration);
    int32_t m_queryDestinationType = -2;
    int32_t m_dnFilter = -1;
    int32_t m_countActive = -1;
    bool m_tcgAlwaysHide = false;
    bool m_enhanced = false;
    bool m_tcgOverride = false;
    std::string m_tcgOfficeCode;
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The references that forbid a removal, their kinds into the text.
    XdmCatalogEnum countParents(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& total,
                                    std::string& kinds);

    AucString m_code{0};
    AucString m_chargeArea{0};
    int16_t m_importActivate = -1;
    XdmDigitPair m_countryCodeRule;
    XdmDigitPair m_areaCodeRule;
    XdmDigitPair m_digitRule;
    XdmDigitPair m_countryCodeFirst;
    XdmDigitPair m_areaCodeFirst;
    XdmDigitPair m_exchangeFirst;
    int16_t m_countryCodeLength = 0;
    int16_t m_areaCodeLength = 0;
    int16_t m_attributes = 0;
    XLA::XlaTblOfficeCode m_row;
    uint32_t m_rowFlags = 0;
};
} // namespace XDM
