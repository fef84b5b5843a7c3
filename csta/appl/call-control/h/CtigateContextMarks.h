// Around two-call services (transfer, single-step transfer, conference,
// consultation, alternate, seamless handover): the application's owed
// acknowledgement sent when the completing engine event arrives, the
// seamless-handover acknowledgement, and the marks on the contexts of a
// call's other parties.
#pragma once

#include <cstdint>

class cCtigateEvent;
class DeviceInSFRFormatWriter;

// First-word mark: a Transfer, SingleStepTransfer or Conference response is
// still owed to the application.
constexpr int32_t CCFLAG_SEND_ACK_PENDING = 0x4;
// Second-word marks of a seamless handover: the transferring device (kept
// in Null), a transferred party.
constexpr int32_t CCFLAG2_HANDOVER_TRANSFERRING = 0x2000;
constexpr int32_t CCFLAG2_HANDOVER_TRANSFERRED = 0x4000;
constexpr int32_t CCFLAG2_ALTERNATE_INPROGRESS = 0x80;
constexpr int32_t CCFLAG2_CONSULT_INPROGRESS = 0x100;

// The owed response of A's number (Conference: A; Transfer and single-step
// transfer: B, with the call id); nothing when none is owed, only the mark
// cleared for another kind of request.
void CheckForSendAck(const DeviceInSFRFormatWriter& a, const DeviceInSFRFormatWriter& b, cCtigateEvent* event,
                     const char* callId);
// The handover's response to the application, the transferring and
// transferred marks and their CallInformation.
void HandleSeamlessHandoverResponse(const char* cstaCtxId, const char* partnerUceCtx);
// The delivered mark of the call's other party.
void SetPartnerContextDeliverFlag(const char* cstaCtxId, bool set);
// An alternate in progress on one of the device's calls marks all that
// call's contexts.
void setCallContextsForAlternate(const char* cstaCtxId);
// A consultation marks every context of the existing call.
void setCallContextsForConsultation(const cCtigateEvent& event);
