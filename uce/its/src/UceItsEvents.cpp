// Events that the incoming half call raises for the other models, and the
// dispatch of the B-side messages that the A side is to receive.
#include "UceItsModel.h"

#include <cstring>
#include <vector>

#include "UceBuffMsgList.h"
#include "UceEnumNames.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

// Raises the incoming half call's events on the distributor and sends B-side messages on towards
// side A. The event senders fill a fresh UceEventHandle with id, owner model and, where needed,
// data at fixed offsets. A raise that fails is counted in gItsCounts.lostRaises and leaves the
// return value alone, so 0 does not prove delivery. sendUceItsBufferedMsgs works on the message
// list in UceRWcontext, or on the current event when that list is empty.
#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uceModelID_t kAssociator = 3;
// Bytes copied from the incoming release event, whose data must be at least this long.
constexpr uint32_t kReleaseRequestData = 3428;
constexpr uint64_t kPhantomAddrCompl = 0x100000000000ull;
constexpr uint64_t kExt2ClassMark = 0x8000;

// Raises the handle's event; a lost raise is traced and counted (the
// callers' flow does not change).
void raise(UceEventHandle<UceCallEvent>& h, UceDistributor* d)
{
    if (h.raise_event_on_distr(d) != 0) {
        ++gItsCounts.lostRaises;
        ITS_TRACE(2, "ITS(%s):state(%s): event %s could not be raised", itsCtx(), itsState(),
                  eventIdToStr(h->get_event_id()));
    }
}

// The type at offset 0 is what tells the receiver a normal SETUP event (0) from a
// pre-authorisation one (1). The text is used as a trace format, so it must take exactly two
// strings, the context name and the state.
int raiseSetup(UceDistributor* d, int32_t type, const char* text)
{
    UceEventHandle<UceCallEvent> h;
    h->write_data(0, &type, sizeof type);
    h->set_event_id(EvUCESetupCommon);
    h->set_owner_model_id(kAssociator);
    raise(h, d);
    ITS_TRACE(5, text, itsCtx(), itsState());
    return 0;
}
}  // namespace

int sendUceSetupEvent(UceCallEvent*, UceDistributor* d)
{
    return raiseSetup(d, 0, "ITS(%s):state(%s): sendUceSetupEvent");
}

int sendUceSetupPreAuthEvent(UceCallEvent*, UceDistributor* d)
{
    return raiseSetup(d, 1, "ITS(%s):state(%s) sendUceSetupPreAuthEvent");
}

// Copies the incoming event's data into the new event. Without an incoming event there is nothing
// to copy, and it returns 1 without raising.
int sendUceReleaseRequestAEvent(UceCallEvent* event, UceDistributor* d)
{
    if (event == nullptr) return 1;
    UceEventHandle<UceCallEvent> h;
    h->write_data(0, static_cast<const UceCallEvent*>(event)->get_data(), kReleaseRequestData);
    h->set_event_id(EvUCEReleaseReqA);
    h->set_owner_model_id(kAssociator);
    raise(h, d);
    ITS_TRACE(5, "ITS(%s):state(%s): sendUceReleaseRequestAEvent", itsCtx(), itsState());
    return 0;
}

int sendUceReleaseAckAEvent(UceCallEvent*, UceDistributor* d)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEReleaseAckA);
    h->set_owner_model_id(kAssociator);
    raise(h, d);
    ITS_TRACE(5, "ITS(%s):state(%s): sendUceReleaseAckAEvent", itsCtx(), itsState());
    return 0;
}

int sendUceEventToModels(UceCallEvent* event, UceDistributor* d, eUceEventID id, uceModelID_t model)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(id);
    h->set_owner_model_id(model);
    const auto mediaInfo = [](int32_t e) { return e == EvUCEMediaInfoA || e == EvUCEMediaInfoB; };
    // Data goes along just when both events are media info events, of side A or B. EvUCEMediaInfoB
    // coming in and EvUCEMediaInfoA going out copies dirty_extent() bytes; with EvUCEAnswer coming
    // in, the new event is raised without data.
    if (event != nullptr && mediaInfo(id) && mediaInfo(event->get_event_id()))
        h->write_data(0, static_cast<const UceCallEvent*>(event)->get_data(), event->dirty_extent());
    raise(h, d);
    ITS_TRACE(5, "ITS(%s):state(%s): sent %s", itsCtx(), itsState(), eventIdToStr(id));
    return 0;
}

int sendItsUceReleaseRequestSEvent(UceCallEvent*, UceDistributor* d, int32_t reason, int32_t cause, bool bufferRelease)
{
    ITS_TRACE(5, "ITS:  Processing request to send ReleaseRequestS Event to AS");
    // The release is buffered before the event is raised, so it is already in place when the event
    // is handled.
    if (bufferRelease) {
        storeInternalReleaseMsg(reason, cause, 2);
        ITS_TRACE(5, "ITS:  Release is bufferred for EvUCEReleaseReqS");
    }
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEReleaseReqS);
    h->set_owner_model_id(kAssociator);
    // The offsets are fixed by agreement with the receiver: the four-byte reason at 44 is followed
    // directly by the cause at 48. A cause of 0 is not written.
    h->write_data(44, &reason, sizeof reason);
    if (cause != 0) h->write_data(48, &cause, sizeof cause);
    raise(h, d);
    return 0;
}

int sendUceFacilityEvent(UceCallEvent* event, UceDistributor* d)
{
    if (event == nullptr) return 1;
    cUceRWCallContext* ctx = UceRWcontext;
    // The length test covers the fixed offsets read below. A current message of another kind, or a
    // shorter one, skips the loop and class mark steps, and the event is still raised.
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_FACILITY &&
        UceCurrentMsglen >= cUceFacility::kFixedLength) {
        const auto* fac = reinterpret_cast<const cUceFacility*>(UceCurrentMsg);
        int32_t facilityType = 0;
        std::memcpy(&facilityType, reinterpret_cast<const uint8_t*>(fac) + 368, sizeof facilityType);
        // Types below 5, negative ones included, count towards loop detection. Once a loop is
        // found, the counter is reset, a release with cause 41 is buffered and requested, and
        // EvUCEFacilityA is not raised.
        if (facilityType < 5) {
            ctx->incrementFacLoopCounter();
            if (ctx->isFacInLoop()) {
                ctx->resetFacLoopCounter();
                sendItsUceReleaseRequestSEvent(event, d, UCE_RELEASE_REASON_NONE, 41, true);
                ITS_TRACE(2, "ITS: Detected Loop, release call");
                return 1;
            }
        }
        if ((fac->m_existingMsgParametersExt2 & kExt2ClassMark) != 0) {
            ITS_TRACE(5, "ITS(%s): setting A side classMarks", itsCtx());
            int32_t marks = 0;
            std::memcpy(&marks, reinterpret_cast<const uint8_t*>(fac) + 124, sizeof marks);
            ctx->setClassMarks(marks, 0);
        }
    }
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEFacilityA);
    h->set_owner_model_id(kAssociator);
    raise(h, d);
    ITS_TRACE(5, "ITS(%s):state(%s): sendUceFacilityEvent", itsCtx(), itsState());
    return 0;
}

// With an empty list the current event's message is sent directly, with false as the last
// argument; otherwise the list is worked off from its head with true. A result of 1 from an
// answer, address complete or progress message ends the work before delNextMsg() runs for it.
int sendUceItsBufferedMsgs(UceCallEvent* event, UceDistributor* d)
{
    ITS_TRACE(5, "ITS(%s) State(%s):  Enter sendUceItsBufferedMsgs", itsCtx(), itsState());
    cUceRWCallContext* ctx = UceRWcontext;
    cUceBuffMsgList& list = ctx->getBuffMsgList();
    if (list.getMsgCount() == 0) {
        ITS_TRACE(5, "Message not buffered.  Using Current message.");
        switch (event->get_event_id()) {
        case EvUCEAnswer: return sendUceAnswerMsg(event, d, false);
        case EvUCEAddrCompl: return sendUceAddressCompleteMsg(event, d, false);
        case EvUCEProgressB: return sendUceProgressMsg(event, d, false);
        case EvUCEFacilityB: return sendUceFacilityMsg(event, d, false);
        default:
            ITS_TRACE(3, "ITS:  Current event=%d not supported", event->get_event_id());
            return 0;
        }
    }
    ITS_TRACE(5, "Handling buffered messages");
    const bool phantom = ctx->checkStatusIndication(kPhantomAddrCompl);
    // A phantom on its own is left in the list, neither sent nor deleted.
    if (list.getMsgCount() == 1 && list.getMsgType() == EvUCEAddrCompl && phantom) {
        ITS_TRACE(5, "ITS:  Only AddressComplete with phantom flag set, so do not send out");
        return 0;
    }
    std::vector<uint8_t> phantomCopy;
    while (list.getMsgCount() > 0) {
        switch (list.getMsgType()) {
        case EvUCEAnswer:
            if (sendUceAnswerMsg(event, d, true) == 1) return 1;
            break;
        case EvUCEAddrCompl:
            if (!phantom) {
                if (sendUceAddressCompleteMsg(event, d, true) == 1) return 1;
            } else {
                cUceBaseMsg* msg = nullptr;
                list.getNextMsg(msg);
                const auto* bytes = reinterpret_cast<const uint8_t*>(msg);
                // The bytes are copied because delNextMsg() below removes the message. The copy
                // goes back after the loop: adding it here would keep the count above zero, and
                // the loop would not end. A later phantom replaces an earlier copy, so one is put
                // back.
                phantomCopy.assign(bytes, bytes + uceBufferedMsgSize(UCE_MSGTYPE_ADDRCOMPL));
                ITS_TRACE(5, "ITS:  This is a Phantom AddressComplete, so no need to send it");
            }
            break;
        case EvUCEFacilityB:
            // The result is not looked at, so a facility message that fails does not hold up the
            // messages behind it.
            sendUceFacilityMsg(event, d, true);
            break;
        case EvUCEProgressB:
            if (sendUceProgressMsg(event, d, true) == 1) return 1;
            break;
        default: {
            cUceBaseMsg* msg = nullptr;
            list.getNextMsg(msg);
            ITS_TRACE(3, "ITS:  Buffered message=%d not supported", msg != nullptr ? msg->m_messageId : -1);
            return 0;
        }
        }
        // This removal moves the loop on, since getMsgType() is asked again for the new head.
        list.delNextMsg();
    }
    if (!phantomCopy.empty()) {
        list.addMsg(reinterpret_cast<const cUceBaseMsg*>(phantomCopy.data()));
        ITS_TRACE(5, "ITS:  Re-buffering the Phantom AddressComplete");
    }
    return 0;
}

// Forwards unchanged to the OTS function, so a change there takes effect for this half call as
// well.
int sendItsMediaInfoAckEvent(UceDistributor* d, uceModelID_t model, int32_t purpose)
{
    return sendOtsMediaInfoAckEvent(d, model, purpose);
}
