// cSipBaseCallpAppl: the base of the SIP call applications. This holds the
// SDP adjustment hooks that the SIP utilities call; the application base
// completes it.
#pragma once

#include "sipEventHandler.h"

#include <cstdint>
#include <string>

class cSdpNegotiator;
class cSip;
class cSipContext;
class cSipDialogBase;
class cSipRerouteContactList;
class SIP_URL;
struct cUceBaseMsg;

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
    // Reliable provisional responses are offered (the base: no).
    virtual bool isPrackEnable() const { return false; }
    // Adds redirection contact `index` of the list (its URL url) to the
    // call's RELEASE: 0 done. The base adds nothing.
    virtual int buildUceRelContactListMsg(cSip* sip, cSipRerouteContactList* list, SIP_URL* url, int index)
    {
        (void)sip;
        (void)list;
        (void)url;
        (void)index;
        return 0;
    }
    // Option tags of the application added to Supported (the base: none).
    virtual std::string getCustomSupportedHeader() const { return {}; }

    // ---- standard header builders: each appends at most one line ----

    // "Accept-Language" for a request (code -1) of INVITE, BYE, OPTIONS or
    // REGISTER, a 200 to INVITE, REGISTER or OPTIONS, a 415 to any of the four.
    static void constructAcceptLanguageHeader(std::string& text, const std::string& method, int code);
    // "Allow" with UPDATE when asked or when session timing by UPDATE is on
    // for an application with session timers, with PRACK when offered.
    void constructAllowHeader(std::string& text, bool update) const;
    // "Event" with ";id=" when the id is not empty; nothing for an empty package.
    static void constructEventHeader(std::string& text, const std::string& package, const std::string& id);
    static void sipConstructMimeVersion(std::string& text);
    static void sipConstructMinExpiresHeader(std::string& text, int seconds);
    // "Privacy" from the call's privacy flags; nothing when none of
    // session, user, none and id is set.
    static void sipConstructPrivacyHeader(const cSipContext* ctx, std::string& text);
    // "Retry-After" with " (comment)" when a comment is given.
    static void constructRetryAfterHeader(std::string& text, int seconds, const char* comment);
    // "Reason": the protocol (Q.850 when empty), the cause, the quoted text
    // and further parameters when given.
    static void constructReasonHeader(std::string& text, int cause, const std::string& protocol,
                                      const std::string& reason, const std::string& params);
    // The ";delay=" parameter of an auto-answer Alert-Info.
    static void constructAutoAnswerDelay(int delay, std::string& text);
    // "Replaces" (on a SIP appliance) and "User-To-User" (when configured)
    // from the tunnelled data of a SETUP whose area is 1 to 3499 bytes.
    static void constructReplacesHeader(std::string& text, const cUceBaseMsg* msg);
    static void constructUserToUserHeader(std::string& text, const cUceBaseMsg* msg);

    // ---- common header lines ----

    // "Supported" with the option tags that apply, in a fixed order; nothing
    // when none applies. extraTags are appended as they stand.
    void constructSupportedHeader(std::string& text, const cSipContext* ctx, bool anat, bool gruu,
                                  const std::string& extraTags) const;
    // "Unsupported: 100rel", with ", timer" when session timers are off.
    void constructUnsupportedHeader(std::string& text) const;
    // "Require" with the option tags; nothing for an empty list.
    static void constructRequireHeader(std::string& text, const std::string& tags);
    // "X-Brandel-Trace-ID" for a non-empty id.
    static void sipConstructXBrandelTraceIdHeader(const char* traceId, std::string& text);

    // PRACK interworking is allowed for the call.
    bool m_prackInterworkAllowed = false;

    // Application settings that the endpoint data gives a call.
    bool m_videoCallAllowed = false;
    bool m_sipRecordCall = false;
    // Call-state mark: an associated endpoint of the destination can record.
    bool m_assocEpRecordingCapable = false;

private:
    cSipContext* m_callContext = nullptr;
};
