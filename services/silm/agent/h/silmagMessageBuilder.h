// The one place where the agent side fills its monitoring messages: each
// operation takes a message the caller constructed (its class fixes the
// kind) and fills it from the current agent context, the call and the
// agent's device information. Nothing is sent here; a message that was not
// built (result other than SILM_RC_BUILT) must not be sent.
//
// Recurring steps:
// - contact: the agent device's endpoint and contact ids kept in the agent
//   context;
// - CSTA call id: the call id the CSTA service reports for the call, context
//   type 55; without one (a warning) the call's own context, type 0;
// - agent number: the prime number of the agent's side, or the null number
//   when the side's device information cannot be read.
// Must run inside an event of the agent's call with the agent context current.
#pragma once

#include "SilmDefs.h"
#include "SilmMessages.h"

namespace silmService
{
constexpr eSilmRc SILM_RC_BUILT = static_cast<eSilmRc>(8);
constexpr eSilmRc SILM_RC_NOT_BUILT = static_cast<eSilmRc>(9);

enum eToneMonitoringType : int32_t
{
    SILM_TONES_START = 0,
    SILM_TONES_STOP = 1,
};
enum eCaleaSurveillanceType : int32_t
{
    SILM_CALEA_TERMINATE = 1,
    SILM_CALEA_RELEASE_LEAS = 4,
};
// The context type a CSTA call id carries.
constexpr int32_t SILM_CSTA_CALL_ID_TYPE = 55;

// The call id the CSTA service reports for the current call: false when the
// call has none yet.
bool SilmGetCSTAReportedCallId(sCommonContextId& out);
// The CSTA call id and the agent's prime number as the messages carry them.
sCommonContextId SilmAgCstaCallIdForMessages();
cMsgSubDn SilmAgAgentPrimeDn();

class SilmAgMessageBuilder
{
public:
    // 2 (not 9) when the media-server information is missing.
    static eSilmRc SilmAgBuildResume(cSilmResumeEv& message, bool newCall);
    static eSilmRc SilmAgBuildSuspend(cSilmSuspendEv& message, eSilmSupendCause cause,
                                      const sCommonContextId& associated);
    static eSilmRc SilmAgBuildError(cSilmErrorEv& message, eSilmErrorCode code, bool securityChanged);
    static eSilmRc SilmAgBuildSecStatusChangedNotif(cSilmNotificationEv& message, int32_t status);
    // 9 when the circuit is asked for and the call has none.
    static eSilmRc SilmAgBuildStartMonitorResp(cSilmStartMonitorRespEv& message, eCSilmResponseCode code,
                                               sSilmSendRecvInfo dest, int32_t monitorType, bool withCircuit);
    static eSilmRc SilmAgBuildCircuitInfoReq(cSilmInfoReqEv& message);
    // 9 when neither side is merged.
    static eSilmRc SilmAgBuildHandoverReq(cSilmHandoverReqEv& message, int32_t monitorType);
    static eSilmRc SilmAgBuildHandoverResp(cSilmHandoverRespEv& message, eCSilmResponseCode code);
    static eSilmRc SilmAgBuildMonitorStatusNotification(cSilmNotificationEv& message, bool monitored);
    static eSilmRc SilmAgBuildToneMonitoringRequest(cMwcInfoTonesRequest& message, eToneMonitoringType type,
                                                    bool notifyPartner, int32_t intervalSec);
    static eSilmRc SilmAgBuildMonitorHandoverNotification(cSilmNotificationEv& message);
    static eSilmRc SilmAgBuildTerminateCaleaRequest(cMwcInfoCaleaTerminateRequest& message,
                                                    eCaleaSurveillanceType type);
    // 9 when neither side is merged.
    static eSilmRc SilmAgBuildCaleaReleaseLeas(cMwcInfoCaleaReleaseLeas& message);
};
}  // namespace silmService
