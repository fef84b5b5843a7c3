// cSipDialogBase: one SIP dialog. This holds the members that the SIP
// utilities read; the dialog layer completes it.
#pragma once

#include "UceEnums.h"
#include "sipDynShmLinkedList.h"
#include "sipEventHandler.h"

#include <cstdint>
#include <string>

class cSipDialogBase : public virtual cSipEventHandler, public cDynShmListObject<cSipDialogBase>
{
public:
    cSipDialogBase() = default;
    ~cSipDialogBase() override = default;
    cSipDialogBase(const cSipDialogBase&) = delete;
    cSipDialogBase& operator=(const cSipDialogBase&) = delete;

    // A dialog handler.
    int handlerType() override { return 1; }
    // Own index in the dialog pool.
    int getIndex() override { return m_index; }
    void setIndex(int index) override { m_index = index; }
    // Ends the dialog on request of its parent (or of nobody); a request of
    // another handler is refused.
    virtual void terminate(cSipEventHandler* requester)
    {
        cSipEventHandler* parent = m_parent.Get();
        if (requester == nullptr || requester == parent)
            m_terminated = true;
    }
    bool isTerminated() const { return m_terminated; }
    const char* getCallId() const { return m_callId.c_str(); }
    void setCallId(const std::string& callId) { m_callId = callId; }
    // Sends or queues a CANCEL of the pending INVITE: 0 done, 1 nothing to
    // cancel.
    virtual int cancelInvite(bool traced, int traceId, bool ctxCompletedElsewhere, eUceReleaseReason reason,
                             bool completedElsewhere, eRedirectingReason redirectingReason)
    {
        (void)traced;
        (void)traceId;
        (void)ctxCompletedElsewhere;
        (void)reason;
        (void)completedElsewhere;
        (void)redirectingReason;
        return 1;
    }
    // True when the dialog was handed to the error handler because a CANCEL
    // is queued on it.
    virtual bool isolateForCancel() { return false; }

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

    // Remote and local URI (To/From of the dialog's requests).
    const std::string& getRemoteUri() const { return m_remoteUri; }
    const std::string& getLocalUri() const { return m_localUri; }
    void setUris(const std::string& remote, const std::string& local)
    {
        m_remoteUri = remote;
        m_localUri = local;
    }
    // Transfer target kept for recording metadata (set: present).
    bool hasTransferTarget() const { return m_hasTransferTarget; }
    const std::string& getTransferTargetId() const { return m_transferTargetId; }
    const std::string& getTransferTargetAddr() const { return m_transferTargetAddr; }
    const std::string& getTransferTargetName() const { return m_transferTargetName; }
    void setTransferTarget(const std::string& id, const std::string& addr, const std::string& name)
    {
        m_hasTransferTarget = true;
        m_transferTargetId = id;
        m_transferTargetAddr = addr;
        m_transferTargetName = name;
    }

private:
    int32_t m_index = -1;
    bool m_terminated = false;
    std::string m_callId;
    std::string m_key;
    std::string m_remoteUri;
    std::string m_localUri;
    bool m_hasTransferTarget = false;
    std::string m_transferTargetId;
    std::string m_transferTargetAddr;
    std::string m_transferTargetName;
    std::string m_remoteTarget;
    std::string m_localTargetUser;
    std::string m_localTargetHost;
    bool m_disableSrtp = false;
};
