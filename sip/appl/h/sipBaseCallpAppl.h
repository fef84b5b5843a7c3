// cSipBaseCallpAppl: the base of the SIP call applications. This holds the
// SDP adjustment hooks that the SIP utilities call; the application base
// completes it.
#pragma once

#include "sipEventHandler.h"

#include <cstdint>

class cSdpNegotiator;
class cSip;
class cSipContext;
class cSipDialogBase;

class cSipBaseCallpAppl : public cSipEventHandler
{
public:
    cSipBaseCallpAppl() = default;
    ~cSipBaseCallpAppl() override = default;
    cSipBaseCallpAppl(const cSipBaseCallpAppl&) = delete;
    cSipBaseCallpAppl& operator=(const cSipBaseCallpAppl&) = delete;

    // Adjust a copy of a received SDP before it goes to the call engine.
    // The base leaves it as it is.
    virtual void handleDialogProxySDPResponse(cSdpNegotiator& sdp, cSipContext* ctx, cSip* msg);
    virtual void handleANATResponse(cSdpNegotiator& sdp, cSipContext* ctx);
    virtual void handleBestEffortSRTPResponse(cSdpNegotiator& sdp, cSipContext* ctx);
    // True when the message's top Contact announces ICE.
    virtual bool handleRemoveIceAttr(cSdpNegotiator& sdp, cSip* msg, cSipContext* ctx);

    // QSIG call type of a QSIG application (4 a network call pickup); -1
    // for every other application.
    virtual int getQsigCallType() const { return -1; }
    // Session timers are enabled for the call (the base: no).
    virtual bool isSessionTimerEnable() const { return false; }
    // True when the associated endpoint can record the call. The base knows
    // of no such endpoint.
    virtual bool isAssocEndpSrcCapable(int32_t epId);

    cSipContext* getCallContext() const { return m_callContext; }
    void setCallContext(cSipContext* ctx) { m_callContext = ctx; }

    // Frees the application's resources when its call is cleaned up: 0
    // freed (the context then forgets the application), else kept. The
    // two flags concern a keyset line call's line appearance.
    virtual int sipFreeAppl(bool syncToMate, bool sendLineNotify)
    {
        (void)syncToMate;
        (void)sendLineNotify;
        return 1;
    }
    // The application's current dialog (none in the base) and its release.
    virtual cSipDialogBase* getDialog() { return nullptr; }
    virtual void freeApplDialog(cSipDialogBase* dialog) { (void)dialog; }
    // True for the trunk application; then getSipPrivateNetwork tells
    // whether its trunk leads to a private network.
    virtual bool isSipNNIAppl() const { return false; }
    virtual bool getSipPrivateNetwork() const { return false; }

    // Application settings that the endpoint data gives a call.
    bool m_videoCallAllowed = false;
    bool m_sipRecordCall = false;
    // Call-state mark: an associated endpoint of the destination can record.
    bool m_assocEpRecordingCapable = false;

private:
    cSipContext* m_callContext = nullptr;
};
