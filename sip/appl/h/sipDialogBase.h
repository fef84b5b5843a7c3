// cSipDialogBase: one SIP dialog. This holds the members that the SIP
// utilities read; the dialog layer completes it.
#pragma once

#include <cstdint>
#include <string>

class cSipDialogBase
{
public:
    cSipDialogBase() = default;
    virtual ~cSipDialogBase() = default;
    cSipDialogBase(const cSipDialogBase&) = delete;
    cSipDialogBase& operator=(const cSipDialogBase&) = delete;

    // Dialog key (Call-ID and tags).
    const std::string& getKey() const { return m_key; }
    void setKey(const std::string& key) { m_key = key; }
    // Remote target as received (a name-addr or a URI text).
    const std::string& getRemoteTarget() const { return m_remoteTarget; }
    void setRemoteTarget(const std::string& target) { m_remoteTarget = target; }
    // User and host of the local target (own Contact).
    const std::string& getLocalTargetUser() const { return m_localTargetUser; }
    const std::string& getLocalTargetHost() const { return m_localTargetHost; }
    void setLocalTarget(const std::string& user, const std::string& host)
    {
        m_localTargetUser = user;
        m_localTargetHost = host;
    }
    // SRTP disabled on this dialog.
    bool getDisableSrtp() const { return m_disableSrtp; }
    void setDisableSrtp(bool on) { m_disableSrtp = on; }

private:
    std::string m_key;
    std::string m_remoteTarget;
    std::string m_localTargetUser;
    std::string m_localTargetHost;
    bool m_disableSrtp = false;
};
