// XDM::XdmConfiguration: the configuration of a provisioning process or
// in-process client. Every key of XdmConfigurationKeys.h is read from the
// platform configuration store with its default, held as text, kept within
// its bound where it has one, read again on a change notice, and handed out
// through named getters and the selector-based get.
//
// Flags: a key of the table is true only for "VytTrue", "1" or "active".
// The keys the SIP signalling manager reads as well ("Quv/Sip/AuthEnabled")
// and the direct read of any key (readVytParameter, flag form) follow the
// signalling side's rule instead: false only for "VytFalse" or "NO" (any
// case) and for a key that cannot be read, so both sides agree.
//
// Used by one thread at a time; no locks.
#pragma once

#include "AucConfiguration.h"
#include "AucString.h"
#include "XdmConfigurationKeys.h"

#include <cstdint>
#include <list>
#include <utility>
#include <map>
#include <memory>
#include <string>
#include <vector>

class XdmConfiguration_t;

namespace XDM
{
class XdmDigitPair;

// One key of the store: key, default and current text. The numeric and
// boolean views are worked out once when the text is written (construction,
// clear, set), so a read is a load, not a parse.
class XdmCfgParameter
{
public:
    XdmCfgParameter(const char* key, const char* defaultText);
    XdmCfgParameter(const char* key, int32_t defaultValue);
    virtual ~XdmCfgParameter() = default;

    // Applies the parameter's bound; false when the value was moved.
    virtual bool normalize();
    // current = default.
    void clear();

    const char* getKey() const { return m_key.c_str(); }
    const char* getDefault() const { return m_default.c_str(); }
    const char* getStringValue() const;
    // strtol-like (base 10, leading blanks and a sign, stops at the first
    // non-digit; no digits 0), cut to 32 bits.
    int32_t getNumericValue() const;
    // True only for "VytTrue", "1" or "active".
    bool getBooleanValue() const;
    // The signalling side's rule: false only for "VytFalse" or "NO" (any
    // case). Traced as 0 or 1, as getBooleanValue.
    bool getSignallingValue() const;
    void setStringValue(const char* text);
    void setNumericValue(int32_t value);

protected:
    std::string m_key;
    std::string m_default;
    std::string m_current;

private:
    // The numeric and boolean views of m_current; after every write of it.
    void refreshViews();

    int32_t m_number = 0;
    bool m_flag = false;
};

// A number with a lowest allowed value.
class XdmMinimumParameter : public XdmCfgParameter
{
public:
    XdmMinimumParameter(const char* key, int32_t defaultValue, int32_t limit);
    bool normalize() override;

private:
    int32_t m_limit;
};

// A number with a highest allowed value.
class XdmMaximumParameter : public XdmCfgParameter
{
public:
    XdmMaximumParameter(const char* key, int32_t defaultValue, int32_t limit);
    bool normalize() override;

private:
    int32_t m_limit;
};

class XdmConfiguration : public AucConfiguration
{
public:
    // The keys registered for change notice: the Quv/Xdm area as a pattern,
    // then every other key of the table. registerNotify also registers the
    // process's trace flags (Vyt/Trace/*), which are not configuration keys.
    static const char* const m_notifyList[13];
    static const int32_t m_notifyListCount;

    XdmConfiguration();
    ~XdmConfiguration() override;
    XdmConfiguration(const XdmConfiguration&) = delete;
    XdmConfiguration& operator=(const XdmConfiguration&) = delete;

    // Values back to their defaults, the read flag off, then the base's clear.
    bool clear() override;
    // The full read: the base's parameters, then every key inside one read
    // bracket, then the bounds. The read flag (false when the bracket did not
    // open or the base could not read).
    bool read() override;
    // One key of the table (a key not in the table goes to the base).
    bool read(const char* key);
    virtual bool update();
    // A null or empty key reads all; a table key that key; else the base.
    bool update(const char* key);
    bool updateBaseConfiguration(const char* key);
    virtual bool registerNotify(const AucString& processName);
    virtual bool unregisterNotify(const AucString& processName);
    // Applies every bound (each parameter visited); false when one moved.
    bool normalize();

    // One parameter from the store (the caller holds the read bracket); true.
    static bool readParameter(XdmCfgParameter& parameter);
    // Any key, inside a bracket of its own; false when the bracket fails.
    static bool readVytParameter(AucString& value, const char* key);
    static bool readVytParameter(bool& value, const char* key);
    // Appends every key of the table (after the first full read).
    void getVytParameterNames(std::list<AucString>& names) const;
    // Every key of the table with the value it takes when the store has
    // none, in table order ("VytTrue"/"VytFalse" for flags).
    static std::vector<std::pair<std::string, std::string>> defaults();

    // ---- named getters ----
    bool getProcessRestartFlag() const;
    bool getProcessAuditFlag() const;
    bool getTranslationOnAllCalls() const;
    bool getMultiPrimaryFlag() const;
    bool getMatchAndRemoveBasedOnCallId() const;
    bool getRemoveOldestContact() const;
    bool getSupportUnreachableState() const;
    bool getEnableRedSkyE911Manager() const;
    bool getDAEnabled() const;
    bool getProcessDLS() const;
    const char* getAlias() const;
    void getAlias(AucString& value) const;
    const char* getPath() const;
    void getPath(AucString& value) const;
    const char* getOwnCountryCode() const;
    void getOwnCountryCode(AucString& value) const;
    const char* getGnfPrefixReplacement() const;
    void getGnfPrefixReplacement(AucString& value) const;
    int32_t getBreadth() const;
    int32_t getHomeDnBoundary() const;
    int32_t getHomeDnCommandLimit() const;
    int32_t getMaximumBlock() const;
    int32_t getAuditQueueThreshold() const;
    int32_t getMaximumRegistrationRenewal() const;
    int32_t getMaximumNotifyEndpoints() const;
    int32_t getMaximumDeviceContacts() const;
    int32_t getMaximumKeysetContacts() const;
    int32_t getMaximumNonKeysetContacts() const;
    int32_t getRegisterExpireDelay() const;
    int32_t getFirstRegisterExpireInterval() const;
    int32_t getRegistrarOverloadLevel1() const;
    int32_t getRegistrarOverloadLevel2() const;
    int32_t getRegisterExpireInterval() const;
    int32_t getRegisterExpireInterval1() const;
    int32_t getRegisterExpireInterval2() const;
    int32_t getMaximumUnregisterCount() const;
    int32_t getMaximumUnregisterCount1() const;
    int32_t getMaximumUnregisterCount2() const;
    int32_t getAuditTimerPercentage() const;
    int32_t getDbRegistrarT1() const;
    int32_t getDbRegistrarThreshold() const;
    int32_t getMaximumDbRegistrarUpdateCount() const;
    int32_t getMaximumXdmWaitForDbRegAck() const;
    int32_t getDBQueueAuditTime() const;
    int32_t getDBQueuAuditOnDemandExpiredTime() const;
    int32_t getMaxAssocEpNumberInChain() const;
    bool getTcgOverrideProvHiding() const;
    const char* getTcgOfficeCode() const;
    void getTcgOfficeCode(AucString& value) const;
    const char* getTcgTestDn1() const;
    void getTcgTestDn1(AucString& value) const;
    const char* getTcgTestDn2() const;
    void getTcgTestDn2(AucString& value) const;
    int32_t getAccessTokenLifeTime() const;
    void getOfficeCountryCodeFirst(int32_t& minimum, int32_t& maximum) const;
    void getOfficeAreaCodeFirst(int32_t& minimum, int32_t& maximum) const;
    void getOfficeExchangeFirst(int32_t& minimum, int32_t& maximum) const;
    void getLocationCodeL0(int32_t& minimum, int32_t& maximum) const;
    void getLocationCodeL1(int32_t& minimum, int32_t& maximum) const;
    void getLocationCodeL2(int32_t& minimum, int32_t& maximum) const;
    void getLocationCodeSkip(int32_t& minimum, int32_t& maximum) const;
    void getCodeProcessDigitPosition(int32_t& minimum, int32_t& maximum) const;
    void getCodeProcessDigitsToDelete(int32_t& minimum, int32_t& maximum) const;
    void getDnCodeCountryCode(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getDnCodeNpa(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getDnCodeDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getRouteDigitsToInsert(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getPrefixDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getOfficeCountryCode(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getOfficeAreaCode(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getOfficeDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getHomeDnDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getLocationCode(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getLocationExtension(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getCallingLocation(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getGenDestAccessCode(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getLataDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getDnCodeNewDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const;
    void getCodeProcessDigitsToInsert(int32_t& minimum, int32_t& maximum, AucString& characters) const;

    // ---- selector-based get (XdmConfigurationEnum) ----
    bool get(XdmConfigurationEnum selector, AucString& value) const;
    // Text selectors into a buffer of 16 bytes (68 for the path); null: true.
    bool get(XdmConfigurationEnum selector, char* buffer) const;
    bool get(XdmConfigurationEnum selector, int32_t& value) const;
    bool get(XdmConfigurationEnum selector, int32_t& minimum, int32_t& maximum, AucString& characters) const;
    bool get(XdmConfiguration_t& record) const;
    // The digit rule of a rule or pair selector; false for any other.
    bool get(XdmConfigurationEnum selector, XdmDigitPair& rule) const;

private:
    void initializeMap();
    // One read bracket over one parameter, or over all of the map (null).
    void readBracket(XdmCfgParameter* only);
    const char* text(int index) const;
    int32_t number(int index) const;
    bool flag(int index) const;
    bool signallingFlag(int index) const;
    void getPair(int32_t& minimum, int32_t& maximum, int minimumIndex, int maximumIndex) const;
    void getTriple(int32_t& minimum, int32_t& maximum, AucString& characters, int minimumIndex, int maximumIndex,
                   int charactersIndex) const;
    bool registerWalk(const AucString& processName, bool insert);

    std::vector<std::unique_ptr<XdmCfgParameter>> m_parameters;
    std::map<std::string, XdmCfgParameter*> m_keyMap;
    bool m_read = false;
};
} // namespace XDM
