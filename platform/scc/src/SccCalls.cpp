// The current call's parties and the SSAL records of a conference (see
// SccCalls.h).
#include "SccCalls.h"

#include <cstring>

#include "QuvVytCom.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceTrace.h"
#include "VytCom.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace Scc
{
namespace
{
// The zeroed buffer yields an empty string if nothing is written to it, which currentCall treats
// as a missing party.
std::string addressText(const sUceGenericAddressElement& a)
{
    char text[128] = {};
    a.get(text, sizeof text);
    return text;
}
}  // namespace

bool hasName(const sCommonContextId& c) { return !c.sameName(sCommonContextId{}); }

// Stamps the message with the current call's trace flag and id before sending, so it must run in
// the context of the sending call. The message stays the caller's, and false is returned after the
// failure has been traced.
bool sendToCall(cUceBaseMsg* msg, uint32_t length, const char* alias)
{
    msg->m_traceFlag = UceRWcontext != nullptr && UceRWcontext->isCallTraceActive() ? 1 : 0;
    msg->m_traceId = UceRWcontext != nullptr ? static_cast<int32_t>(UceRWcontext->getCallTraceId()) : 0;
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), UCE_VYT_MSG_VERSION, static_cast<int32_t>(length), msg};
    if (QuvVytComSendMessage(alias, &out, 2, 0) == 0)
        return true;
    UCE_TRACE(UCE_TRC_OTHER, 2, "SCC(%s): message %d not sent to %s, VytErrno %d", ctxToStr(UceCurrCtxname),
              msg->m_messageId, alias, ___VytErrno);
    return false;
}

// Reads the parties from the buffered outgoing set-up message. When one party is empty the result
// is false although the fields have been filled by then, so callers must go by the result.
bool currentCall(sSccCall& call)
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr)
        return false;
    call.m_context = UceCurrCtxname;
    call.m_aParty = addressText(setup->m_callingParty.m_address);
    call.m_bParty = addressText(setup->m_calledParty);
    call.m_alias = My_alias_with_backup;
    return !call.m_aParty.empty() && !call.m_bParty.empty();
}

SSAL::sSsalContextId ssalContext(const sCommonContextId& c)
{
    SSAL::sSsalContextId id;
    // The length is that of the SSAL field, so contextName must be at least as long.
    std::memcpy(id.m_name, c.contextName, sizeof id.m_name);
    id.m_type = c.contextType;
    return id;
}

// The one number fills all three address fields. The context and alias name the call and engine
// where the participant is served, which for a supervisor can differ from those of the conference.
SSAL::sParticipant participant(uint32_t confId, std::string_view number, const sCommonContextId& context,
                               std::string_view alias, int32_t side)
{
    SSAL::sParticipant p;
    uceSetText(p.m_participantDn, sizeof p.m_participantDn, number);
    uceSetText(p.m_cstaParticipantDn, sizeof p.m_cstaParticipantDn, number);
    uceSetText(p.m_secondAddress, sizeof p.m_secondAddress, number);
    p.m_confId = confId;
    p.m_callContext = ssalContext(context);
    uceSetText(p.m_uceAlias, sizeof p.m_uceAlias, alias);
    p.m_side = side;
    return p;
}
// Switching off must use the same events and model as switching on, since each registration is
// undone by its own matching deregistration.
void observe(UceDistributor& d, UceAbstractModel* model, std::span<const sObserved> events, bool on)
{
    for (const sObserved& o : events)
        if (on)
            d.register_for_preprocessing(o.owner, o.event, model, false);
        else
            d.deregister_for_preprocessing(o.owner, o.event, model, false);
}
}  // namespace Scc
