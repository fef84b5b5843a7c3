// Helpers of the services library for the CSTA service.
#pragma once

struct cUceSetup;
struct cMsgPubDn;

namespace svcUtility
{
// True when the SETUP hands the call over to a remote one-number device: it
// carries a called one-number-device address.
bool isHandoverToRemoteOnd(const cUceSetup* setup);
// Whether an address is a hunt-group pilot or a hunt-group agent (a member
// of at least one group), as the hunt-group tables hold them; false for an
// empty address or one too long to be a group's number.
bool CheckForMLHGPilot(const char* address);
bool CheckForMLHGAgent(const char* address);
// Whether a number is a night-bell number: the night-bell service (service
// 161) is assigned to it in the service data. False for an empty number.
bool isSubscriberNightBellDN(const cMsgPubDn& dn);
// Makes a correlator call-id text ready to report, in place: blanks and
// control characters around it are taken off. A null text is left alone.
void parseCorrelatorDataFromString(char* text);
}  // namespace svcUtility
