// The 200 of a caller's leg of a basic call held until the partner node
// holds the call's copy, so that a call the caller holds answered is never
// one the partner lacks when this node is lost.
//
// The caller's leg is copied to the partner as it is answered (its
// context, application and dialog, queued on the pair link when the call
// enters Success). While the link is up, the dialog's 200 is not sent then:
// it is held here (sipHoldInviteOkForPartner, the dialog's hook), the
// call's thread queues a check behind the copy once the answer has been
// handled, the partner answers the check as it reads it (the copy read
// before it, on the same connection), and the answer brings the 200 out on
// the call's thread. A partner that does not answer within
// sipPartnerCopyWaitMs() (lost, busy, or a link not yet seen down) does not
// hold the 200 longer: the call's timer sends it then. With no link up the
// 200 goes out at once, as from a lone node.
#pragma once

#include <cstddef>
#include <cstdint>

class cSipContext;
class cSipDialogBase;
class cMidDialogSendMsgData;
struct sip_msg_struct_t;

// The longest a 200 waits for the partner's answer (milliseconds).
int32_t sipPartnerCopyWaitMs();

// The dialog's hook for each 2xx it is to send (cSipDialogBase::setInviteOkHold):
// true when it took a 200 to an INVITE of a caller's leg of a basic call not
// yet answered, the pair link up; the 200 then goes out later through the
// dialog's eSend2XX event with the same data.
bool sipHoldInviteOkForPartner(cSipDialogBase& dialog, const cMidDialogSendMsgData& data);

// Whether the call's 200 is held here now. The call was answered: a
// CANCEL that comes meanwhile is answered 200 and changes nothing, and the
// held 200 still goes out (at the partner's answer or the wait's end).
bool sipInviteOkHeldFor(const cSipContext& ctx);

// On the call's thread, once the answer has been handled (its copy queued):
// the check queued behind it (SIPQ_PARTNER_COPY_CHECK).
int sipAskPartnerForCopyOnThread(const sip_msg_struct_t* rec);
// On the call's thread: the partner answered the check (SIPQ_PARTNER_COPY_HELD).
int sipPartnerHoldsCopyOnThread(const sip_msg_struct_t* rec);
// The call's wait for the partner ran out (SIP_TIMER_PARTNER_COPY).
int sipPartnerCopyWaitTimeout(cSipContext* ctx);

// The pair link's messages of the check and its answer (registered with
// the other decoders of the partner's calls).
void sipRegisterPartnerCopyCheck();

// 200s held now, and since the start: sent on the partner's answer, sent
// when the wait ran out, dropped (the call or its dialog gone first).
std::size_t sipInviteOksHeld();
uint64_t sipInviteOksSentOnPartnerAnswer();
uint64_t sipInviteOksSentOnWait();
uint64_t sipInviteOksDropped();
