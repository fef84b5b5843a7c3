// The first call context of a seamless handover once the call-transfer
// service has joined the other party to the target: the TRANSFERRED events,
// and the cancel of a handover a network transfer overtook.
#pragma once

#include <cstdint>
#include <type_traits>

#include "UceBaseMsg.h"

struct sCstaInfoData;

// The call-transfer service's report (CSTA information 11) from byte 8 of
// the information's data.
struct sCstaCallTransferData
{
    int32_t m_ctAction;       // eCtActionType
    int32_t m_causeValue;     // numbered as the network's release causes
    int32_t m_releaseReason;  // the engine's release reason
    sCommonContextId m_partnerContext;  // the second call's context
    uint8_t m_congestionIndicator;  // set: cause value 31 reads as congestion
    uint8_t m_rsvd33[3];
};
static_assert(std::is_standard_layout_v<sCstaCallTransferData> && sizeof(sCstaCallTransferData) == 36);
static_assert(offsetof(sCstaCallTransferData, m_partnerContext) == 12);
static_assert(offsetof(sCstaCallTransferData, m_congestionIndicator) == 32);

// Status indication (set 3) of the call: a handover of the call runs.
constexpr uint64_t UCE_IND3_CSTA_HANDOVER_INDICATION = 0x2000000000000ull;

// A seamless handover (41, or 42 with automatic answer at the target) asked
// for on the current side: checked, the target translated, the handover
// marked in both side blocks and the engine context, the other party told a
// request is pending, and the blind-transfer request (transfer type 4) sent
// for the side's leg. The application is answered here only on refusal; the
// positive response follows the call-transfer service's report. A request
// 42 whose target may not answer automatically goes on as 41. Always -1.
int CstaSeamlessHandoverProcessRequest(int32_t request, void* distributor);
// A handover's target (the OND part of the side's remote address)
// translated and checked, then stored as CSTA_ORIG_CALLED and
// CSTA_TRANSFERRED_TO in both side blocks: a handover to one of the user's
// devices (CSTA2_HANDOVER_TO_OND, the device bound to the user's number) or
// to the user's number itself (CSTA_HANDOVER_TO_ONS, the remote address
// then its plain destination). A refusal answers the request (false); false
// without a buffered SETUP answers nothing.
bool CstaHandoverTranslateValidateTarget1stCtx();
// The checks of a handover's target device (DN or URI) against the user's
// number, the transferring device and the other party. A refusal answers
// the request (false).
bool CstaHandoverValidateTarget(const char* target);
// Sends the blind-transfer request of a seamless handover for `leg` (0 A,
// 1 B); on success the side's ordinary transfer marks are cleared. True
// when sent.
bool CstaSeamlessHandoverRaiseBTReq(int32_t leg);
// Clears this side's ordinary transfer marks (blind, single-step, normal,
// ring, to a hunt group, network, blocking context); the peer is untouched.
void CstaSeamlessHandoverUnsetTransferFlags();

// The handover completed: D2's side reports TRANSFERRED (and, for a
// handover to the user's number that met network congestion, DIVERTED for
// the other party) once; D1's side reports TRANSFERRED, ends the handover
// and goes idle (1). -1 otherwise, or the state of a network transfer that
// waited for the handover.
int CstaSeamlessHandoverSendTransferredEvt();
// Cancels the handover: towards the second call (toPartner, from D1's
// side; nothing when no second call is known) or to this call's A side.
// Always -1.
int CstaSeamlessHandoverRaiseMWCICancel(void* distributor, bool toPartner);
// The handover failed while the call stays connected: on D1's side of the
// first call, a SERVICECOMPLETIONFAILURE with the cause the failure set
// (held or connected), or a refusal when no second call is known; the
// handover marks and the target's one-number binding end. -1, or the
// state of a network transfer that waited for the handover.
int CstaSeamlessHandoverRaiseSCFinConnected1stCtx();
// The same once D1's connection was cleared: the failure (cause 42) goes
// with no connection. Always -1.
int CstaSeamlessHandoverSCFAfterCC1stCtx();

// The call-transfer service set up the handover's second call: its context
// becomes the side's partner (always), and D1's side answers the handover
// request (cause 19), or refuses it when no partner is named. Always -1.
int CstaSeamlessHandoverHandleBTSetup1stCtx(const sCstaCallTransferData* data);
// The failed blind transfer's cause for the SERVICECOMPLETIONFAILURE, from
// its release reason and cause value; the partner context taken when none
// is known. Always -1; null data changes nothing.
int CstaInfoBTFailSetSCFCause(const sCstaCallTransferData* data);
// The call-transfer report of Established, Held and Holding during a
// seamless handover (`info` of kind 11): set-up, failure (D1 only) or
// denial; another action is dropped. The side's next state (the failure's,
// see CstaSeamlessHandoverRaiseSCFinConnected1stCtx), -1, or -2 (not
// taken) when the side runs no seamless handover or the record is of
// another kind.
int32_t CstaSeamlessHandoverCallTransferInfo(const sCstaInfoData& info, void* distributor, const char* handler);
