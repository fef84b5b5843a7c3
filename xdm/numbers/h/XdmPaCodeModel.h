// XDM::XdmPaCode: the model of prefix access codes (category 11,
// PREFIX_ACCESS_CODE_T). A prefix access code matches the leading digits of
// a dialled number in one number plan and says what kind of prefix they
// are, how long the dialled number may be, where the digits go next and
// which digits are cut or inserted. The same digits may stand in one plan
// for dialled-length ranges that do not overlap; plan, digits and range are
// the code's key.
//
// Commands: create, modify (the key never changes), remove, set (every
// code pointing to one plan moved to another), each one transaction with its
// translation rows and one partner copy per changed row; propagate (a
// partner's translation change, applied to the translation data only). The
// data download first normalises the stored codes (in an ETSI market codes
// with ids below 100 are the download's own and go; the sequence starts at
// 100). Every value reaches the database bound.
#pragma once

#include "AucString.h"
#include "WibDatabase.h"
#include "XdmCode.h"
#include "XdmDigitPair.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XdmPaCode.h"
#include "XlaCodeTbl.h"

#include <array>
#include <cstdint>
#include <string>

namespace XDM
{
class XdmPaCode : public XdmCode
{
public:
    static constexpr uint32_t MODIFY_FLAGS = 127;
    static constexpr uint32_t SET_FLAGS = 2;
    static constexpr int FILTER_SIZE = 34;

    XdmPaCode();
    ~XdmPaCode() override = default;
    void clear(bool all = false) override;
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;

    XdmCatalogEnum identify() override;
    // "digits(id)<min,max>[plan]"; "NoObject" and 1026 without digits or id.
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& digits, int32_t planId,
                                   const AucString& planName, int16_t dnMinimum, int16_t dnMaximum);

    // The destination filter, then the plan (715), then the command's rules.
    XdmCatalogEnum valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateSet(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // The rule chain of a code with the switch: 33 digits, 34 lengths and
    // positions, 32 names, 35 types and destinations, 721/716/727 the
    // E.164 destination, 730 the suffix.
    XdmCatalogEnum validDefault(XdmPlatform& platform, XdmDatabaseServer& database, int allowDefault,
                                int32_t market, const AucString& destination);
    bool validateFilter();

    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseSet(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // 710 duplicate, 729 overlap, 407 destination, 867 intercept without
    // treatments, 716 plan, 739 own plan, 42/46 insert, 75 translation.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 709 no such code (or no key given), the create rules, 43, 76.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 709 no such code (or no key given), 740 delete, 77.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 712 unknown plan, 709 nothing points to the source plan, 739 a moved
    // code would point to its own plan, 43, 76.
    XdmCatalogEnum set(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum normalize(XdmPlatform& platform, XdmDatabaseServer& database, AucString& text) override;
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    // One stored row into the answer list, with its plan and destination
    // names while names are resolved.
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // The codes of the plan, destination, prefix type, digits, DN lengths
    // and nature of address given; a continued query (type 2) answers the
    // code after the given one, moving on to the next prefix type, then the
    // next destination, then the next destination type. 407 an unknown
    // destination.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // The codes of the prefix type, destination and plan given (2 when the
    // count fails, 407); query types 3 and 2 count the codes of the first
    // or next destination of the walk (1026 at its end).
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    // An answer record in management values; the XML dump of one answer
    // (0 without a record).
    void guiConvert(XdmBase_t* record) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;

    // The stored code of the key values given (missing ones filled in from
    // its row): 0 with the condition and its values, 0 with nothing found
    // (rows 0), 709 when the count fails or no key value is given.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                   AucString& digits, int16_t& dnMinimum, int16_t& dnMaximum, int32_t& planId,
                                   AucString& planName, std::string& condition, DBBindList& binds, int32_t& rows);

    // The truth-valued rules.
    static bool validateType(int32_t type, int allowDefault);
    static bool validateType(int32_t type, int32_t planType, int32_t planId, int allowDefault);
    static bool validateDnLength(int32_t minimum, int32_t maximum);
    static bool validateDigitPosition(int32_t type, int32_t position, const AucString& digits, int32_t noa,
                                      int32_t planType, int allowDefault);
    static bool validateIdLength(int32_t type, int32_t position, int32_t idLength, int allowDefault);
    static bool validateDestination(int32_t type, int32_t destinationId, const AucString& destinationName,
                                    int32_t destinationType, int32_t planType, int32_t planId, int allowDefault);
    static bool validateAddress(int32_t noa, int32_t type, int32_t market, int32_t planType, int allowDefault);
    XdmCatalogEnum validateE164Destination(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum validateDigitsToInsert(const AucString& text, const XdmDigitPair& rule, int32_t noa);
    XdmCatalogEnum validateSuffix();

    const XLA::XlaTblE164PrefixCode& getTranslationRow() const { return m_row; }

private:
    XdmCatalogEnum refuse(XdmCatalogEnum result, int catalog, ...);
    // The count of the codes of the first (next) destination of the filter.
    XdmCatalogEnum countFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    XdmCatalogEnum countNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    XdmCatalogEnum countDestination(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count, bool first);
    void fillRow(const XdmPaCode_t* record);
    XdmCatalogEnum sendCopy(XdmPlatform& platform, XdmCommandCategoryEnum command);
    XdmCatalogEnum checkTarget(XdmPlatform& platform, XdmDatabaseServer& database);

    AucString m_digits{0};
    int32_t m_destinationId = 0;
    AucString m_destinationName{0};
    int32_t m_destinationType = -2;
    int32_t m_prefixType = -1;
    int32_t m_digitPosition = -1;
    int32_t m_natureOfAddress = -1;
    int16_t m_dnMinimum = -1;
    int16_t m_dnMaximum = -1;
    AucString m_digitsToInsert{0};
    int16_t m_trailingDigitPosition = 30;
    int16_t m_idLength = 0;
    XdmDigitPair m_digitRule;
    XdmDigitPair m_insertRule;
    std::array<bool, FILTER_SIZE> m_filter{};
    XdmOwnedList<XdmPaCode_t> m_results;
    XLA::XlaTblE164PrefixCode m_row;
    uint32_t m_rowFlags = 0;
};
} // namespace XDM
