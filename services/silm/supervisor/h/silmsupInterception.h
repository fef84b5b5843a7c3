// A supervisor that has joined the agent's call in a conference (an
// escalation to barge-in) brings the lawful interception along: when its own
// side (side A of its call) is a subject, the interception service (61) is
// started on its call. A supervisor that is an agent itself becomes
// monitorable in that conference: the agent service is started on its call.
#pragma once

class UceDistributor;

namespace silmService
{
struct sSilmSupervisorCommon;

// The call's mark that side A is a lawful-intercept subject (status
// indication set 2).
constexpr unsigned long long SILM_SUP_IND2_SIDE_A_INTERCEPTED = 0x4000000000000ull;

// Side A a subject: with `markCall` the call's mark set, the interception
// service started; true then. Not a subject: false, nothing changed.
bool SilmSupStartInterceptionOfSideA(UceDistributor* distributor, bool markCall);

// Side A's selected number has the agent service: the agent service of
// this call is asked to start with the conference's store id and connection
// (the supervisor data's barge-in conference); true then.
bool SilmSupStartAgentServiceOnOwnCall(const sSilmSupervisorCommon& sup);
// The notification itself, to the agent service of this call.
void SilmSupSendStartAgentNotification(const sSilmSupervisorCommon& sup);
}  // namespace silmService
