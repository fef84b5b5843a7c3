// The continuous supervisor follows one agent, not one call: the agent side
// tells it of the agent's calls (resume, notifications, circuit-information
// requests) and these routines keep the supervisor's record of the agent's
// current call in line, the padlock (security display) of the supervisor's
// phone and the supervisor's security flag in the shared store up to date.
// The continuous states' message handlers call them with the message read
// from the event; they work on the loaded continuous supervisor context. The
// resume, the agent's notifications, the conference's security updates and
// the transfer refusal work on the loaded supervisor context of either form
// (the on-demand supervisor takes them too).
#pragma once

#include "SilmMessages.h"

class UceDistributor;

namespace silmService
{
// True when the resume was accepted and the agent record updated; with
// followPadlock the phone's padlock follows the agent's security.
bool SilmCoProcessResumeReq(UceDistributor* distributor, const cSilmResumeEv& resume, bool followPadlock = true);
// Answers the request with this supervisor's circuit (and, for another
// continuous supervisor, its agent's active call); -1. Throws when the
// answer cannot be sent.
int SilmCoProcessCirquitInfoReq(const cSilmInfoReqEv& request);
// A notification of the agent's call (security changes); -1.
int SilmCoProcessNotificationEv(void* event, UceDistributor* distributor, const cSilmNotificationEv& note);
// An ad-hoc conference's security update (kind 145); -1.
int SilmCoProcessSCCNotificationEv(void* event, UceDistributor* distributor, const sUceMWCInfo& data);
// The supervisor's own signalling or media security may have changed.
void SilmCoProcessSecurityStatus();
// The agent's call is no longer monitored.
void SilmCoDetachFromAgent(UceDistributor* distributor);
// The supervisor's phone asks to transfer the monitoring call: refused; -1.
int SilmCoProcessTransferReq(void* event, UceDistributor* distributor);

// The buffered circuit-information request the continuous supervisor's end
// answers (a received area of the kind); a monitoring exception when it
// cannot be answered.
void SilmCoAnswerBufferedInfoRequest(const uint8_t* mwci, UceDistributor* distributor);
}  // namespace silmService
