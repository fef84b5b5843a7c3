// XDM::XdmHomeDn: the model of home directory numbers (category 6,
// E164_DN_T). A command names a range of an office code: a start and an end
// DN of one length, every number between them one row and one translation
// row. A DN's code id is L x 10^L + n for L digits of value n, kept in 64
// bits (a DN of nine or more digits does not fit in 32).
//
// Commands: create (a range of vacant DNs), remove (a range whose DNs are
// all vacant), each one transaction with its translation rows, propagate
// (a partner's range change, one record per command, applied to the
// translation data only) and the range query (the stored DNs of one or
// every office code condensed into ranges of consecutive numbers, read by
// firstRangeQuery and nextRangeQuery). Every value reaches the database
// bound.
#pragma once

#include "AucString.h"
#include "WibDatabase.h"
#include "XdmHomeDn.h"
#include "XdmKeywords.h"
#include "XdmCode.h"
#include "XdmDigitPair.h"
#include "XdmOfficeCodeModel.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaCodeTbl.h"

#include <cstdint>
#include <string>

namespace XDM
{
class XdmHomeDn : public XdmCode
{
public:
    // The most DNs one command covers, the longest DN and the longest
    // office code followed by a DN.
    static constexpr int64_t COMMAND_LIMIT = 10000;
    static constexpr int MAX_DN = 12;
    static constexpr int MAX_NUMBER = 15;
    static constexpr int32_t kVacant = 11;

    XdmHomeDn();
    ~XdmHomeDn() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum identify() override;
    // The identification of a range: "123/0100-0199", "7/0100", the office
    // code id or the start id standing in for a missing text.
    static XdmCatalogEnum identify(AucString& out, int32_t officeCodeId, const AucString& officeCode, int64_t startId,
                                   const AucString& start, int32_t endId, const AucString& end);
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    // The list query record (248 bytes) or the range query record (128
    // bytes); any other size 4.
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    // DN filter, destination type, id and name, office code id and code,
    // query type, always-hide.
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // The test call generator's test DNs and office code.
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // The range rule: 673, 675, 676, 689 (reply: the limit), 677, 674.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // The range rule, then by modify type: 2 (assign) an endpoint, service
    // or intercept destination that is given (679, 680); 3 (unassign) back
    // to vacant, or disconnected to a given destination with a new DN of
    // digits (679, 684, 680 for another type); 5 (unreserve) a business
    // group of 0 or more (696); 1 and 4 change no destination.
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 687 query type above 3 or a wildcard rule broken (705-708 for a list
    // query), 680 destination type, 688 DN filter; a query by full number
    // (only a start DN) passes.
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // Counts of query type 2 and 3 (per destination): 692 a DN filter above
    // 2, 694 an office code id, 693 an office code.
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // Rows under the filter (59; 671 unknown destination, 691 count
    // failed); query type 3 and 2 count the DNs of the first destination of
    // interest and of the next one (1026 at the end or on a failure).
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // The destination counted into the reply's slots 0 and 1.
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& record) override;
    // 653 unknown office code, 681 DNs of the range exist, 42/46 insert,
    // 1052 translation.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // The stored state first (populate: 667, 671, 683). Assign: 669 not
    // every DN exists, 672 a DN of another destination; unassign: 669, 685
    // a disconnect destination
    // other than 301 and 302. A business group above 0 reserves the range
    // (56 unknown group, 700 a DN reserved elsewhere or not vacant), 0
    // releases the DNs reserved for the old group (698 while one is in
    // use). Then 43 update, 76 translation. Type 5 releases every DN of the
    // group (56, 45, 702), the object id then the count.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 667 an end of the range not stored, 670 some DNs not vacant (or not
    // there), 695 some reserved for a business group, 669 not every DN
    // there, 1051 delete, 1054 translation.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    // Before a full download: the code ids of the boundary band (boundary
    // B, code ids B to 2B - 1, the old form B + n) take the form of the code
    // id rule, L x 10^L + n; committed at once. 0 or 1036.
    XdmCatalogEnum normalize(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    // Data download: one stored row into a record that translate loads.
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    // A result DN into the management numbering; its XML form ("Hdn") into
    // a file, 1 when written. Without a result DN nothing (0).
    void guiConvert(XdmBase_t* record) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    // The list query (by office code and range, by full number, or the
    // next DN of a walk: query type 2), or the range query.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;

    // The range list of the last query: first record (cursor moved on) or
    // null when empty; the record at the cursor or null at the end.
    virtual XdmHomeDnRange_t* firstRangeQuery() { return m_ranges.first(); }
    virtual XdmHomeDnRange_t* nextRangeQuery() { return m_ranges.next(); }
    virtual void clearRangeQuery() { m_ranges.clear(); }

    // One stored DN of an office code (by id or digits) and its digits (a
    // "%" pattern matches, the first row is taken): the office code
    // completed with its three parts, the row, and what was not given (code
    // id, digits, office code id and text) filled from it. 653 office code
    // unknown, 667 no such DN. condition, when given, receives the row's
    // (office code id and code id, numbers only).
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, XdmHomeDn_t& row,
                                   int64_t& codeId, AucString& dn, int32_t& officeCodeId, AucString& officeCode,
                                   AucString& countryCode, AucString& areaCode, AucString& exchange,
                                   std::string* condition = nullptr);
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int64_t& codeId,
                                   AucString& dn, int32_t& officeCodeId, AucString& officeCode,
                                   AucString& countryCode, AucString& areaCode, AucString& exchange,
                                   std::string* condition = nullptr);
    // The stored state of the range before a modify: both ends must be
    // stored (667); an empty end is the start; an empty new DN, and a
    // destination the command leaves open, are the start DN's (a line given
    // by nothing else is named by the full number); the destination (671)
    // and the subscriber (683) are completed. condition receives the start
    // DN's.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;

    // L x 10^L + n; 0 for a length of 0 or less.
    static int64_t convertCode(int64_t number, int16_t length);

    // A subscriber given where the destination needs one (a subscriber
    // destination, the services 48 and 111).
    bool validateSubscriber() const;
    // A line destination is the DN's own line, an endpoint destination a
    // SIP endpoint; other destinations always match.
    bool matchDestination(XdmPlatform& platform, XdmDatabaseServer& database);

private:
    // Query side: the filter terms, the query by full number, the range
    // query, the per-destination counts and the stored-DN look-up.
    void filter(struct sXdmCondition& c, int32_t dnFilter, int32_t type, int32_t id, const std::string& office,
                int32_t officeId) const;
    XdmCatalogEnum queryByDn(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    XdmCatalogEnum queryRange(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    // The office code walk of a range query: the id (0 when none) of the
    // first office code row of the condition in the order, and its digits.
    int32_t getOfficeCode(XdmPlatform& platform, XdmDatabaseServer& database, const char* condition,
                          const DBBindList& binds, const char* order, int32_t& id, AucString& digits);
    // The given office code (the lowest id when none), and the one after it.
    int32_t getFirstOfficeCode(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& digits);
    int32_t getNextOfficeCode(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& digits);
    int32_t skipTcgOfficeCode(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& digits);
    XdmCatalogEnum countDestination(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count, bool first);
    // Whether a stored DN of the office (any office when 0) has the digits
    // (a pattern with "%"); its code id.
    bool dnStored(XdmPlatform& platform, XdmDatabaseServer& database, const AucString& dn, int64_t& codeId);
    bool tcgHidden() const;
    // The ranges of one office code's rows (by length, then digits).
    void addRange(const char* data, int32_t rows, int32_t width, int32_t officeId, const std::string& office);
    bool subscriberNamed() const;
    // The subscriber (completed from its profile) into the update: 683
    // when it does not exist; -1 or "_" leaves the stored one.
    XdmCatalogEnum appendSubscriberValue(XdmPlatform& platform, XdmDatabaseServer& database, std::string& statement,
                                         DBBindList& values);
    XdmOwnedList<XdmHomeDn_t> m_results;
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The DN count (0 when neither DN is given; one DN given is both ends),
    // or a negative catalog code: 675 digits (the home DN digit rule only
    // with check; digits always), 676 reversed, 689 above the command limit,
    // 673 DNs of different lengths (so a single DN breaking the digit rule).
    int64_t validateRange(bool check);
    // A refused range: 689 with the command limit, else its code.
    XdmCatalogEnum refuseRange(int64_t count);
    // Digits, and with the check the home DN digit rule.
    bool homeDnDigits(const AucString& dn, bool check) const;
    // An office code id, or an office code of its digit rule.
    bool officeGiven() const;
    XdmCatalogEnum completeOffice(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum unreserveAll(XdmPlatform& platform, XdmDatabaseServer& database);
    // The reservation step of a modify over the range's condition: the
    // BG_INDEX assignment appended to the set clause (or none).
    XdmCatalogEnum reserve(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& range,
                           const DBBindList& rangeValues, std::string& assignments, DBBindList& values);
    // One translation row per DN of the range, up to the first refusal; a
    // refused create, with undo, removes the rows it wrote again and
    // answers 1052 (a partner's copy undoes nothing and answers the
    // translation's code).
    XdmCatalogEnum writeRange(XdmPlatform& platform, XdmTranslationServer* server, XdmCommandCategoryEnum command,
                              int64_t first, int64_t last, int16_t length, bool undo = true);

    AucString m_startCode{0};
    AucString m_endCode{0};
    AucString m_officeCode{0};
    AucString m_countryCode{0};
    AucString m_areaCode{0};
    AucString m_exchange{0};
    int32_t m_officeCodeId = 0;
    int16_t m_modifyType = 0;
    int32_t m_destinationId = 0;
    AucString m_destinationName{0};
    int32_t m_destinationType = kVacant;
    AucString m_newDn{0};
    int32_t m_businessGroup = 0;
    int32_t m_businessGroupOld = 0;
    int32_t m_subscriberId = 0;
    AucString m_subscriberName{0};
    int16_t m_enableAssign = 0;
    int16_t m_enableMatch = 0;
    int64_t m_first = 0;
    int64_t m_last = 0;
    int16_t m_length = 0;
    bool m_rangeQuery = false;
    int16_t m_dnFilter = 2;
    int32_t m_queryBusinessGroup = -1;
    bool m_tcgAlwaysHide = false;
    bool m_tcgOverride = false;
    std::string m_tcgTestDn1;
    std::string m_tcgTestDn2;
    std::string m_tcgOfficeCode;
    int64_t m_commandLimit = COMMAND_LIMIT;
    int32_t m_boundary = 0;
    // Digits until the configuration is read.
    XdmDigitPair m_officeRule;
    XdmDigitPair m_homeDnRule;
    XdmDigitPair m_dnCodeRule;
    XLA::XlaTblHomeDn m_row;
    uint32_t m_rowFlags = 0;
    XdmOwnedList<XdmHomeDnRange_t> m_ranges;
};
} // namespace XDM
