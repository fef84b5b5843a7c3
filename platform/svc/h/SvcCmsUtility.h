// What the call-management service keeps for the call being processed: its
// original-called party (the one of a remote call forwarding apart).
#pragma once

struct sUceDisplayInfo;
struct sCommonContextId;
struct sCrsDeviceInfo;

namespace cmsSvcUtility
{
// True with the party when the service keeps one for the call.
bool getCmsOrigCalledParty(sUceDisplayInfo& party);
bool getCmsOrigCalledPartyRCF(sUceDisplayInfo& party);
// The correlator context of the call; the routing-service device.
bool getCmsCorrelatorData(sCommonContextId& context);
// Records `context` as the correlator of the call (no call: nothing).
void setCmsCorrelatorData(const sCommonContextId& context);
// Drops the correlator context of the call (no call or none kept: nothing).
void resetCmsCorrelatorData();
bool getCmsCrsRoutingDevice(sCrsDeviceInfo& device);
// The call-id conversion of a transfer made by service model `model`: what
// the service keeps for the call, 0 when it keeps none (or no call).
int getCmsCallIdConversion(int model);
// Trace names: the kind of a CSTA information, the action of its call
// admission (kind 16) and routing-service (kind 18) forms; unknown values
// have a name of their own.
const char* CstaInfoTypeToStr(int type);
const char* TieActionToStr(int action);
const char* CrsActionToStr(int action);
// True when the id names a context: a context type and a name that is not
// all zero.
bool isCntxIdValid(const sCommonContextId& context);
} // namespace cmsSvcUtility
