// Helpers of the services library that the associator's routing, rerouting
// and call-record steps call. Results follow the library's rule: true when
// done.
#pragma once

#include <cstdint>

#include <cstddef>

struct cUceSetup;
struct cUceRelease;
namespace XLA
{
struct XlaTransReplyMsg;
}

namespace svcUtility
{
// 0 when the SETUP carries a resource priority (a terminated text), -1 when
// it carries none.
int32_t readResourcePriority(const cUceSetup* setup);
// The precedence level of the call being processed (its resource priority):
// above 0 for a precedence call; -1 without one.
int32_t readResourcePriority();
// True when the precedence service (257) is assigned to the number.
bool isSubscriberProvisionedForPnP(const char* dn);

// How a B side's RELEASE failed: call admission control found no bandwidth
// (cause 47, resource unavailable) or the WAN towards the site is down
// (cause 38, network out of order).
bool isCACReroute(const cUceRelease* release);
bool isWANReroute(const cUceRelease* release);
// True when a TIE record (service data of service 229) uses the DID.
bool tieSsalRecordExists(const char* did);
// True when the one-number device's number may be rerouted although the
// switch forbids rerouting to such devices; no number is marked so here.
bool checkYrvoDn(const char* dn);
// The selective-call-forwarding number of the SETUP's called number (service
// data of service 160) into out: false when it has none or it does not fit.
bool obtainSCFNumber(const cUceSetup* setup, char* out, std::size_t size);
// The public number of the subscriber dn (its subscriber record) into out:
// false when dn is no subscriber or the number does not fit.
bool getFullyQualifiedNumber(const char* dn, char* out, std::size_t size);

// True when text is a URL rather than digits: it begins with "sip:",
// "sips:" or "tel:" (any letter case) or holds an "@".
bool isUrl(const char* text);

// Whether a translation reply leads to the voice-mail system: its first
// route is a service route to the voice-mail service (84).
bool isFwdToPartyMarvox(const XLA::XlaTransReplyMsg& reply);

// Whether `forwarding` may forward a call to `forwardedTo`: 0 allowed, 20
// restricted with the busy treatment, other values restricted. This node
// provisions no forwarding restrictions: always 0.
int32_t validateFwdExecution(const char* forwarding, const char* forwardedTo);

// The call's intercept number (kept in its services context by the
// forwarding service) into out: false when the call has none or it does not
// fit in size bytes.
bool getIntcptDN(char* out, std::size_t size);

// Marks the call's forwarding as handed to the call-forwarding-transfer
// service (193) and gives it what it forwards with: the forwarded-to digits,
// the forwarding type, the event type and the notification. The service
// keeps these in its own call data; none runs on this node, so there is
// nothing to keep.
void setCFTinProgress();
void setCFTForwardingData(const char* forwardedTo, int32_t forwardingType, int32_t eventType, int32_t notification);

// Precedence (multi-level precedence and preemption): whether the feature is
// switch-wide enabled (setting "Quv/Main/MlppEnable", read once per call),
// and the precedence level the caller dialled, kept in the call's services
// context (-1: none yet, also without a services context; setting it then
// keeps nothing).
bool isMlppFeatureEnabled();
int32_t getDialedPrecedenceLevel();
void setDialedPrecedenceLevel(int32_t level);

// Whether service `svcId`, started by a service route, passes the called
// digits left after its prefix on to a new translation: the prefix services
// 18, 70 and 72, which act on the call and then let it go on to the number
// dialled after their code.
bool furtherXlationRequiredForSvc(int32_t svcId);

// Whether the calling number overrides the block of executive calls: the
// override is a service's data that this node does not provision, so never.
bool isExoBlockOverride(const char* callingNumber);

// Whether the number belongs to a keyset device: an endpoint of that alias
// with the keyset attribute (EP_ATTR_KEYSET). False when there is none.
bool isKeyset(const char* number);
} // namespace svcUtility
