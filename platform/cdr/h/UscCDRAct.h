// The service call-detail record of a feature-code call that switches a
// service on or off (activation or deactivation): who, which service, what,
// and the forwarded-to number and activation time where they apply. Stored
// in the node's CDR database (table usc_act_cdr) beside the call records.
#pragma once

#include <cstdint>

class UscCDRAct
{
public:
    static constexpr int32_t ACTION_DEACTIVATION = 0;
    static constexpr int32_t ACTION_ACTIVATION = 1;

    UscCDRAct() { clearCDRAct(); }
    void clearCDRAct();

    // Texts are cut to their fields and always terminated.
    void setSubscriberDn(const char* dn);
    void setForwardedToDn(const char* dn);
    void setServiceCode(int32_t code) { m_serviceCode = code; }
    void setAction(int32_t action) { m_action = action; }
    void setActivationTime(int64_t seconds) { m_activationTime = seconds; }
    void setOrigTimezone(int32_t minutesEast) { m_origTimezone = minutesEast; }

    const char* getSubscriberDn() const { return m_subscriberDn; }
    const char* getForwardedToDn() const { return m_forwardedToDn; }
    int32_t getServiceCode() const { return m_serviceCode; }
    int32_t getAction() const { return m_action; }
    int64_t getActivationTime() const { return m_activationTime; }
    int32_t getOrigTimezone() const { return m_origTimezone; }

private:
    char m_subscriberDn[32];
    char m_forwardedToDn[128];
    int32_t m_serviceCode;
    int32_t m_action;
    int64_t m_activationTime;
    int32_t m_origTimezone;
};

// Stores the record in the node's CDR database (UscCDRClient::dbPath());
// true when it was written.
bool uscStoreActCDR(const UscCDRAct& record);
