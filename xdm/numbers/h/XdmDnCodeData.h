// XDM::XdmDnCodeData: the working copy of one DN code and every rule a DN
// code obeys, shared by the DN code model and the DN code index model. The
// fields hold translation values (the owning model converts the command
// record first). It owns no table and runs no command of its own.
//
// Rules: the single-field checks (nature of address, NPA, destination type,
// traffic type, flags), the mixes of nature of address with destination and
// office code, the local-toll traffic type, the code-index entry rules and
// the new-code rule. Codes and digits are refused when they hold "%" (a
// pattern only in query names).
#pragma once

#include "AucString.h"
#include "XdmCode.h"
#include "XdmDigitPair.h"

#include <array>
#include <string>
#include <vector>
#include <cstdint>

class XdmDnCode_t;

namespace XDM
{
class XdmConfiguration;

class XdmDnCodeData : public XdmCode
{
public:
    // Destination types 0..33 the destination walk may consider.
    static constexpr int FILTER_SIZE = 34;

    XdmDnCodeData();
    ~XdmDnCodeData() override = default;
    // The fields to their clear values; `all` also clears the plan part.
    void clear(bool all = false) override;

    // The plan (593 when it does not resolve), the destination filter of
    // the market, then the frame's per-command validation.
    XdmCatalogEnum valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // The full rule set of a new or changed code, first refusal returned
    // with its reply text: 595 code, 596 nature of address, 602 rate area,
    // 600 destination type, 604 traffic type, 643/636 local toll, 605
    // flags, 597 country code, 609 NPA, 603 office code, 611/610/644/645/
    // 646 mixes, 624/629/622/623 office mix, 407 service, 641/642 new code.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // An id, or a code meeting the digit rule (33), a nature of address
    // (35) and a rate area name (34).
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 32 unknown destination type, 646 code index name with another nature.
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;

    // The five digit rules from the configuration (bounded), then the frame.
    XdmCatalogEnum setConfiguration(const XdmConfiguration& configuration) override;

    bool validateNatureOfAddress(int32_t market, int allowDefault) const;
    bool validateNpa(int32_t market, int allowDefault) const;
    bool validateDestinationType(int32_t market, int allowDefault) const;
    bool validateTrafficType(int32_t market, int allowDefault) const;
    bool validateFlags(int32_t market, int allowDefault) const;
    XdmCatalogEnum validateNatureOfAddressMix(int32_t market, int allowDefault);
    XdmCatalogEnum validateLocalTollUse(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum validateOfficeMix(XdmPlatform& platform, XdmDatabaseServer& database, int allowDefault);
    // What the code may carry with its destination type: 598, 599, 600,
    // 611, 613-618, 622, 624-626, 641, 413 (the reply text set).
    XdmCatalogEnum validateDestinationMix(XdmPlatform& platform, XdmDatabaseServer& database, int allowDefault);
    // Every rate-area (class-of-service) field at its default or saying
    // unassigned, and one saying unassigned unless the switch is 1.
    bool validateRateUnassigned(int allowDefault) const;
    bool validateClassUnassigned(int allowDefault) const;
    // The composite of this code routing into a code index with one entry
    // of it: the entry's destination, traffic, flags and new code, this
    // code's key; 601/602 when class or rate area differ.
    virtual XdmCatalogEnum compose(XdmDnCodeData& target, const XdmDnCode_t* record);
    // The composite obeys every create rule (the reply names the entry's
    // destination); an entry routing to its own code index is refused.
    virtual XdmCatalogEnum validateComposite(XdmPlatform& platform, XdmDatabaseServer& database,
                                             const XdmDnCode_t* record);
    // The names of the code indexes reached below the entry's destination
    // code index (appended), and of those above the entry's own code index
    // (put ahead); the DN code model reads them, this base finds none.
    virtual bool getCodeIndexLevelsDown(XdmPlatform& platform, XdmDatabaseServer& database,
                                        const XdmDnCode_t* entry, std::vector<std::string>& levels);
    virtual bool getCodeIndexLevelsUp(XdmPlatform& platform, XdmDatabaseServer& database, const XdmDnCode_t* entry,
                                      std::vector<std::string>& levels);
    // An entry routing into another code index: no self-reference (598)
    // and a chain of at most three code indexes (651).
    XdmCatalogEnum validateNestingLevels(XdmPlatform& platform, XdmDatabaseServer& database);

    // Whether the destination type (translation value) is allowed in the
    // market for a plan of the type (switch 1 also takes IGNORED, UNUSED).
    static bool validateDestinationType(int32_t type, int32_t market, int32_t planType, int allowDefault);
    // The destination types the market's destination walk considers.
    bool setFilter(int32_t market);
    bool filtered(int32_t type) const { return type >= 0 && type < FILTER_SIZE && m_filter[type]; }

    void getCode(AucString& code) const { code = -m_code; }
    const char* getCode() const { return -m_code; }

protected:
    // The text meets the rule with the switch and holds no "%".
    static bool validateDigits(const AucString& text, const XdmDigitPair& rule, int allowDefault);
    XdmCatalogEnum refuse(XdmCatalogEnum result, int catalog, ...);

    AucString m_code{0};
    AucString m_countryCode{0};
    AucString m_npa{0};
    int32_t m_raId = 0;
    int32_t m_raGroup = -2;
    AucString m_raName{0};
    int32_t m_cosId = 0;
    int32_t m_cosNumber = -2;
    AucString m_cosName{0};
    int32_t m_destinationId = 0;
    AucString m_destinationName{0};
    int32_t m_destinationType = -2;
    int32_t m_officeCodeId = 0;
    AucString m_officeCode{0};
    int32_t m_natureOfAddress = -1;
    int16_t m_trafficType = -1;
    int16_t m_flags = 0;
    AucString m_codeIndexName{0};
    AucString m_newCodeIndexName{0};
    AucString m_newCode{0};
    XdmDigitPair m_countryCodeRule;
    XdmDigitPair m_npaRule;
    XdmDigitPair m_digitRule;
    XdmDigitPair m_officeRule;
    XdmDigitPair m_newCodeRule;
    std::array<bool, FILTER_SIZE> m_filter{};
};
} // namespace XDM
