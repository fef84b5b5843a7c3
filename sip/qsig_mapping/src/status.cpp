// STATUS: a received STATUS checked against the tunnel's call state, and
// the STATUS this side sends for an invalid received message.
#include "LnqtmMapping.h"

#include "Q931Elements.h"

#include <string>

namespace LNQTM
{
// Release and values that isCallState rejects go out as 0, the null state; other states keep their
// own number.
uint8_t translate_state(SMFacade::CallStates state)
{
    return isCallState(state) && state != SMFacade::Release ? state : 0;
}

// The reported state is the far end's own, so the pairs complement each other instead of being
// equal: local Delivered fits a reported 7, local Present a reported 1. A local state without a
// case, Release among them, fits nothing, which makes process_status clear the call.
bool compatible_state(uint8_t reported, int local)
{
    switch (local)
    {
    case SMFacade::NullState: return reported == 0;
    case SMFacade::Initiated: return reported == 6;
    case SMFacade::Proceeding: return reported == 9;
    case SMFacade::Delivered: return reported == 7;
    case SMFacade::Present: return reported == 1;
    case SMFacade::Received: return reported == 1 || reported == 3 || reported == 4;
    case SMFacade::Active: return reported == 10;
    case SMFacade::Disconnect: return reported == 11 || reported == 12;
    default: return false;
    }
}

// Returns 1 once a RELEASE has been sent and 0 when the call goes on. Elements are taken in
// message order and the first that demands clearing ends the loop, so no second RELEASE follows. A
// STATUS with neither a cause nor a call state changes nothing.
int process_status(const Q931::ITU_Message& message, SMFacade* facade)
{
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        if (ie.Id() == Q931::IE_CAUSE)
        {
            const Q931::CauseIE cause(ie);
            const uint8_t value = cause.causeValue();
            const uint8_t* diagnostics = cause.Diagnostics();
            const std::size_t length = cause.diagnosticsLength();
            // Causes 96, 97, 98 and 100 complain about one message or element, so they are traced
            // and the loop goes on to the call state.
            if (value == 97)
            {
                facade->Trace(SMFacade::TraceError,
                              ("Received STATUS, invalid message type " +
                               (diagnostics != nullptr ? std::to_string(diagnostics[0]) : std::string("UNKNOWN!")))
                                  .c_str());
                continue;
            }
            if (value == 96 || value == 98 || value == 100)
            {
                std::string text = "Received STATUS, IE Problem (" + std::to_string(value) + ")";
                if (cause.Length() < 3)
                    text += " UNKNOWN!";
                for (std::size_t k = 0; k < length && diagnostics != nullptr; ++k)
                    text += ", " + std::to_string(diagnostics[k]);
                facade->Trace(SMFacade::TraceError, text.c_str());
                continue;
            }
            facade->Level1Trace(SMFacade::TraceSevere, ("Received STATUS cause " + std::to_string(value) +
                                                        " causes the call to be cleared")
                                                           .c_str());
            // The RELEASE carries the received cause back unchanged.
            facade->sendRelease(value, 0, nullptr);
            return 1;
        }
        if (ie.Id() == Q931::IE_CALL_STATE)
        {
            const uint8_t reported = Q931::CallStateIE(ie).state();
            const int local = facade->getCallState();
            // A fitting state does not end the loop, because a cause behind it can still clear the
            // call.
            if (compatible_state(reported, local))
                continue;
            facade->Level1Trace(SMFacade::TraceSevere,
                                ("Received STATUS call state " + std::to_string(reported) +
                                 " is not compatible with call state " + std::to_string(local) + ", clearing call")
                                    .c_str());
            // Cause 101 is Q.931's message not compatible with call state.
            facade->sendRelease(101, 0, nullptr);
            return 1;
        }
    }
    return 0;
}

void generate_status(SMFacade* facade, uint8_t cause, uint8_t diagnosticsLength, const uint8_t* diagnostics,
                     Q931::ITU_Message& message)
{
    message = Q931::ITU_Message(Q931_DISCRIMINATOR, facade->getCRV(), Q931::STATUS);
    // A null diagnostics pointer forces the length to 0, whatever the caller passed, so the two
    // agree.
    message.AddIE(Q931::CauseIE(Q931::LOC_PRIVATE_LOCAL, cause, diagnostics,
                                diagnostics != nullptr ? diagnosticsLength : 0));
    message.AddIE(Q931::CallStateIE(translate_state(facade->getCallState())));
}
}  // namespace LNQTM
