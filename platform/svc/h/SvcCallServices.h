// Per-call helpers of the services library that the half calls call while a
// call's message is processed: media renegotiation and media traits, party
// synchronisation data, transfer permission, key toggling, call-detail
// information and the call events the services raise. This node runs no
// supplementary service, so where an answer needs a service's own data the
// helper gives the "not applicable" answer named with it.
#pragma once

#include <cstdint>

class cSdpNegotiator;
struct sSynchronizationData;
struct sUceMWCInfo;
struct sUceDisplayInfo;
class cServicesContext;

// How the services reach the call being processed: the engine installs its
// access object when it starts (the services library cannot see the call
// context itself).
class cSvcCallAccess
{
public:
    virtual ~cSvcCallAccess() = default;
    // The signalling-manager kind of a side's leg (0 none), -1 without a call.
    virtual int32_t legKind(int32_t side) const = 0;
    // Keeps a side's party data in the call; false when refused.
    virtual bool setSynchronizationData(const sSynchronizationData& data, int32_t side) = 0;
    // Keeps the media type and audio connection mode as the call's last active traits.
    virtual void saveMediaTraits(int32_t side, uint32_t mediaType, uint8_t connectionMode) = 0;
    // Raises a call event: id, owner model, data copied to the start of the
    // event's data area (at most `size` bytes). 0 raised.
    virtual int raise(void* distributor, int32_t eventId, int32_t ownerModel, const void* data, uint32_t size) = 0;
    // Keeps the call's original called party or redirecting party; false when
    // refused (also when the engine keeps no such party).
    virtual bool setOrigCalledParty(const sUceDisplayInfo&) { return false; }
    virtual bool setRedirectingParty(const sUceDisplayInfo&) { return false; }
    // The services context of the call; null when it has none here.
    virtual cServicesContext* servicesContext() { return nullptr; }
    // Whether the switch-wide precedence feature is on for the call; off
    // without a call.
    virtual bool mlppEnabled() { return false; }
    // The call's precedence level (resource priority); -1 none or no call.
    virtual int32_t resourcePriority() { return -1; }
    // Whether the service model runs in the call.
    virtual bool serviceActive(int32_t) { return false; }
    // Whether the service model has been started in the call, whatever its
    // state (a service that keeps state 0 while it runs counts).
    virtual bool serviceStarted(int32_t) { return false; }
    // True while the call's media is on a lawful-interception (surveillance) circuit.
    virtual bool caleaEsCircuitActive() { return false; }
    // The media information event (UceCallEvent) passed on to a side ends
    // the media renegotiation the CSTA service was told of on that side:
    // 1 it acknowledged the media (finished), 2 it refused them (failed); 0
    // when the event ends no such renegotiation. The renegotiation is over
    // once this has answered 1 or 2.
    virtual int32_t endAnnouncedRenegotiation(int32_t, const void*) { return 0; }
    // Whether a media renegotiation the CSTA service was told of has not
    // ended yet; false without a call.
    virtual bool announcedRenegotiationActive() { return false; }
    // The media information event (UceCallEvent) passed on to a side from
    // the other side answers a renegotiation of the call's media: 1 it
    // acknowledges the media of the default purpose (finished), 2 it refuses
    // them (failed); 0 any other event.
    virtual int32_t renegotiationAnswerPassedOn(int32_t, const void*) { return 0; }
    // The media a renegotiation of a side's leg ended with: media type, SDP
    // connection mode and whether the media are secure, as the other leg
    // answered them; false when the call knows no such media.
    virtual bool renegotiatedMedia(int32_t, uint32_t&, uint8_t&, bool&) { return false; }
};

namespace svcUtility
{
// The engine's access object (null: none; every helper then answers "not applicable").
void installCallAccess(cSvcCallAccess* access);
// The installed access object; null when none.
cSvcCallAccess* callAccess();

// A side (model 0 or 1) without a signalling manager: its leg has kind 0.
bool isSignalingManagerNotPresent(int32_t model);
// Refuses a media request: a MEDIAINFO event with action "nack", `purpose`,
// `cause` and `responseCode`, no acknowledgement needed, raised to the half
// call of `model` (1: the incoming half call, 2: the outgoing one). True when raised.
bool sendMediaInfoNack(void* distributor, int32_t model, int32_t purpose, int32_t cause, int32_t responseCode);
// A media information message of a renegotiation has been sent to the leg
// of `model` (0 the calling side). When it acknowledges (or refuses) the
// media of a renegotiation the CSTA service was told of, the CSTA service is
// told that the renegotiation finished (or failed).
void setMediaRenegotiationFlags(void* distributor, int32_t model, const void* event);
// The media type and audio connection mode of `sdp` become the call's last
// active media traits (kept in the call context).
void saveLastActiveMediaTraits(int32_t model, const cSdpNegotiator* sdp);
// An offer during a hand-over keeps the traits as they are.
void retainLastActiveMediaTraits(int32_t model, const cSdpNegotiator* sdp);
// A side's party data sent by its partner: kept in the call context for that
// side and marked changed. False when the context refuses it.
bool setSynchronizationData(const sSynchronizationData& data, int32_t model);
// Whether the services allow the call of `model` to be transferred: while
// the call-transfer service (model 55) has been started in the call, which
// the engine does for a blind-transfer request and for a CSTA request's
// consultation transfer.
bool isTransferPossible(int32_t model, void* distributor);
// The call engine's answer to a phone's feature-toggle key (`toggleData`:
// the 64 bytes of key-toggle data, sMwciToggleKey) sent to the signalling
// manager that asked, as its toggle message (platform message 0x1001331,
// 60 bytes) to "uagate_G1" when the data names node 1, else "uagate_G2".
// True when sent.
bool sendKeyToggleMsg(const void* toggleData, bool fromASide);
// Call-detail information of a multi-way call information: kept by the
// call-detail services, none here (false).
bool handleMWCICDRInfo(void* distributor, const sUceMWCInfo& info, int32_t model, const char* name, bool flag1,
                       bool flag2);
// Call-forwarding-on-no-answer by a 302: the forwarding service is not on
// this node; nothing to mark.
void set302CFDA();
// A precedence call (`routineDiverted`: a routine call diverted by the
// switch-wide setting): this node keeps no precedence levels, so none is.
bool isPrecedenceCall(bool& routineDiverted);
// Subscriber memory slots of the answered call: none kept here.
void updateSubsMemorySlots(bool answered, bool aSide, int32_t slot, bool clear);
// The total time the A side (or the B side) of the call being released held
// the call, recorded by the hold service with the call's hold data. This
// node runs no hold service and no call keeps hold periods, so there is
// nothing to record ("not applicable"): the call is left as it is.
void handleReleaseATotalHoldTime();
void handleReleaseBTotalHoldTime();
// Drops the call-data entry (shared bridged appearances, the node's call
// data) of the call named `contextName` before its context ends; a call
// without one is left as it is.
void RemoveCallDataEntry(const uint8_t (&contextName)[16]);
// Tells the private-numbering service that waits for the end of the call
// that it has ended (`reason`, a release reason). No such service runs on
// this node, so there is nobody to tell ("not applicable").
void sendPnPReleaseAck(bool fromASide, int32_t reason);
// Takes the media kinds a call may not use out of an SDP offer: each media
// line of a kind in `restrictions` (SDP media bits: audio 1, video 2,
// message 4, image 8, application 16, text 32) gets port 0. An offer without
// SDP, or restrictions naming no kind, stays as it is. False when the offer
// could not be rewritten.
bool filterOfferedMedia(cSdpNegotiator& sdp, uint32_t restrictions);
// An emergency call routed through an emergency routing proxy passes its
// called party through unchanged; the proxy service and its data are not
// on this node, so the call is left as it is ("not applicable").
void E911ESRPsetPassThroughCalledParty();
} // namespace svcUtility

namespace SvcMwcUtil
{
// A zeroed multi-way call information of `type`, hop count 0.
void initializeMwci(sUceMWCInfo& info, int32_t type);
// Raises the information for the half call of `model` (0 or 1: event 26 for
// the incoming half call; 2: event 25 for the outgoing one). True when raised.
bool sendMWCIEvent(int32_t model, const sUceMWCInfo& info, void* distributor);
// A dummy hold acknowledgement for the side's signalling manager (model 0:
// the A side, through the incoming half call; else the B side, through the
// outgoing one): a MEDIAINFO of purpose hold and action acknowledge that
// asks for no answer. True when raised.
bool sendDummyHoldAckToSm(int32_t model, void* distributor);
// A MEDIAINFO for a side's party, raised to the half call that serves it
// (side 0: event 12 to the incoming half call; else event 11 to the
// outgoing one) with the purpose, action, event type and cause given; an
// answer is asked for when `ackNeeded`. `secure` (a secure call) has no mark in
// the message: the media server's SDP carries it. The services context, the two marks after the action, the word
// after the event type, the data, the bridge party and the extra data are
// the caller's and carry nothing on this node. True when raised.
bool sendMediaInfoEvent2(int32_t side, cServicesContext* services, void* distributor, bool ackNeeded, int32_t purpose,
                         int32_t action, bool, bool, int32_t eventType, int32_t, const void* data, int32_t bridgeParty,
                         int32_t cause, bool secure, const void* extra);
// The SDP kept by the services for the side: none kept here (false).
bool restoreOrigSdpToUceCtx(int32_t model);
} // namespace SvcMwcUtil
