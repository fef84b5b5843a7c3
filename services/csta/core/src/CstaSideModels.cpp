// The CSTA side models: start and stop per call with their observer
// registrations, and the pre- and post-processing hooks.
#include <cstring>

#include "CstaCallStore.h"
#include "CstaContext.h"
#include "CstaFailover.h"
#include "CstaEventList.h"
#include "CstaModels.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaDisplayUpdate.h"
#include "CstaTrace.h"
#include "SvcServicesContext.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"

namespace
{
// Both sides run the same class code, and these constants carry the differences. The second value
// is the side index: 0 or 1 picks the m_side entry, the active flag and the registration tables.
const sCstaSideTraits kATraits{CSTA_A_MODEL_ID, 0, "CSTA-A", "CSTA-MODELA", "CstaASvcModel", "CSTA-A", 1};
const sCstaSideTraits kBTraits{CSTA_B_MODEL_ID, 1, "CSTA-B", "CSTA-MODELB", "CstaBSvcModel", "CSTA-B", 2};

// One observer registration: the model and event to watch, plus a flag handed to the distributor
// unchanged, both on registering and on deregistering.
struct sRegistration
{
    int16_t model;
    int16_t event;
    bool flag;
};

// Pre- and post-processing registrations, in the order they are made.
const sRegistration kAPre[] = {{3, 15, false}, {3, 16, false}, {3, 64, false}, {3, 65, false}, {3, 66, false},
                               {3, 21, false}, {3, 1, false},  {3, 4, false},  {231, 32, false}, {1, 5, false},
                               {1, 6, false},  {1, 25, false}, {1, 26, false}, {1, 8, false},  {1, 13, false},
                               {1, 15, false}, {1, 14, false}, {1, 1, false},  {1, 2, false},  {1, 57, false},
                               {58, 47, false}, {2, 25, false}, {2, 26, false}, {2, 1, false}};
// A pair may stand in both the pre and the post table. Model 1 event 25, for example, is in kAPre
// and here, so the A side can see that event in both hooks.
const sRegistration kAPost[] = {{3, 15, true}, {3, 16, true}, {231, 37, false}, {1, 25, false},
                                {1, 13, true}, {1, 14, true}, {2, 26, false},   {2, 18, false}};
const sRegistration kBPre[] = {{3, 5, false},  {3, 6, false},  {3, 15, false}, {3, 16, false}, {3, 64, false},
                               {3, 65, false}, {3, 66, false}, {3, 21, false}, {231, 32, false}, {1, 25, false},
                               {1, 26, false}, {1, 13, false}, {2, 25, false}, {2, 26, false}, {2, 8, false},
                               {2, 13, false}, {2, 16, false}, {2, 14, false}, {2, 1, false},  {2, 18, false}};
// Indexes are not shared between the tables, so entries can be added to one side without touching
// the other. The lengths are taken with std::size.
const sRegistration kBPost[] = {{3, 15, true}, {3, 16, true}, {231, 37, false}, {1, 25, false},
                                {1, 13, true}, {1, 14, true}, {2, 26, false},   {2, 2, false}};

constexpr uint64_t kGatewayReroute = 0x80000000ull;  // status indication 3

// Clears the global svc_context before asking for a new one, so a failed fetch cannot leave the
// pointer of an earlier call behind. True means a call context exists, the fetch returned 0 and
// the pointer is set. Both hooks test this before they call process().
bool fetchServicesContext()
{
    svc_context = nullptr;
    return UceRWcontext && UceRWcontext->getServicesContext(svc_context) == 0 && svc_context != nullptr;
}

// Gives the type number of an MWC info event, or -1 when the event is null or not a UceCallEvent.
// The -1 lies outside the range 30 to 33, so such an event counts as an ordinary one in the hooks.
int32_t mwciType(const UceEvent* event)
{
    const auto* callEvent = dynamic_cast<const UceCallEvent*>(event);
    if (!callEvent)
        return -1;
    int32_t type = -1;
    // The type fills bytes 44 to 47 of the event data, so the data must be at least 48 bytes long.
    // Copying it avoids an unaligned read through a cast pointer.
    std::memcpy(&type, callEvent->get_data() + 44, sizeof type);
    return type;
}
}  // namespace

CstaASvcModel* pCstaASvc = nullptr;
CstaBSvcModel* pCstaBSvc = nullptr;

CstaSideSvcModel::CstaSideSvcModel(const sCstaSideTraits& traits)
    : UceSvcModel(traits.modelId, CSTA_MODEL_PRIORITY), m_traits(traits)
{
}

CstaASvcModel::CstaASvcModel() : CstaSideSvcModel(kATraits) {}
CstaBSvcModel::CstaBSvcModel() : CstaSideSvcModel(kBTraits) {}

// Passes the host's result through, where 0 means started. Without a host the answer is 1, so a
// caller testing for non-zero sees a failure.
int CstaASvcModel::initService(uceModelID_t id, UceDistributor* /*distributor*/)
{
    return m_host ? m_host->initiate_service(id) : 1;
}

void CstaSideSvcModel::initialize()
{
    UceAbstractModel::initialize();
}

// Start and stop walk the same tables with the same arguments, so deregistering names exactly what
// was registered. A change to a table therefore covers both directions at once.
void CstaSideSvcModel::registerObservers(UceDistributor* distributor, bool add)
{
    const bool a = m_traits.side == 0;
    const sRegistration* pre = a ? kAPre : kBPre;
    const size_t preCount = a ? std::size(kAPre) : std::size(kBPre);
    const sRegistration* post = a ? kAPost : kBPost;
    const size_t postCount = a ? std::size(kAPost) : std::size(kBPost);
    for (size_t i = 0; i < preCount; ++i)
        add ? distributor->register_for_preprocessing(pre[i].model, pre[i].event, this, pre[i].flag)
            : distributor->deregister_for_preprocessing(pre[i].model, pre[i].event, this, pre[i].flag);
    for (size_t i = 0; i < postCount; ++i)
        add ? distributor->register_for_postprocessing(post[i].model, post[i].event, this, post[i].flag)
            : distributor->deregister_for_postprocessing(post[i].model, post[i].event, this, post[i].flag);
}

// Returns 0 when the side is started and 3 when it is not. Observers are registered last, so
// neither failure path leaves registrations that would need undoing.
int CstaSideSvcModel::initiate(UceDistributor* distributor)
{
    if (!distributor)
    {
        CSTA_LINE(CSTA_LVL_ERROR, "%s (%s) : %s::initiate - NULL Distributor.", m_traits.modelPrefix,
                  CstaCtxToStr(&UceCurrCtxname), m_traits.className);
        return 3;
    }
    // The null test comes first and guards the call. The hooks later read the state set here back
    // through get_service_state().
    if (!m_host || m_host->set_service_state(m_traits.modelId, CSTA_IDLE) != 0)
    {
        CSTA_LINE(CSTA_LVL_ERROR, "%s (%s) : %s::initiate - failed.", m_traits.modelPrefix, CstaCtxToStr(&UceCurrCtxname),
                  m_traits.className);
        return 3;
    }
    registerObservers(distributor, true);
    CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::initiate - successful.", m_traits.modelPrefix, CstaCtxToStr(&UceCurrCtxname),
              m_traits.className);
    return 0;
}

// Returns 0 when the side has ended, 3 without a distributor and 4 when the A side has to stay
// alive.
int CstaSideSvcModel::terminate(UceDistributor* distributor)
{
    if (!distributor)
    {
        CSTA_LINE(CSTA_LVL_ERROR, "%s (%s) : %s::terminate - NULL Distributor.", m_traits.modelPrefix,
                  CstaCtxToStr(&UceCurrCtxname), m_traits.className);
        return 3;
    }
    // Only the A side stays for a gateway reroute. The return comes before any clean-up, so its
    // active flag and its observer registrations remain in force.
    if (m_traits.side == 0 && UceRWcontext && UceRWcontext->checkStatusIndication3(kGatewayReroute))
    {
        CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::terminate - gateway reroute so not terminating.", m_traits.modelPrefix,
                  CstaCtxToStr(&UceCurrCtxname), m_traits.className);
        return 4;
    }
    CstaOwnRecordForCurrentCall();
    // Only the flag of the ending side is cleared. If A ends while B is still active, the flags
    // are 0 and non-zero and the call's local data stays. When B ends later both are 0, and the
    // block below sends what is waiting and drops the data.
    if (g_pCstaSvcCommonCtx)
    {
        (m_traits.side == 0 ? g_pCstaSvcCommonCtx->m_aSideActive : g_pCstaSvcCommonCtx->m_bSideActive) = 0;
        if (m_traits.side == 1)
        {
            // The call's buffered emergency-location responses end with the B side.
            if (sCstaCallLocal* local = CstaFindCallLocal(UceCurrCtxname))
                local->m_aliResponses.clear();
        }
        // With both sides gone nothing of the call stays in this process.
        // A bundle still waiting goes out before that, not lost.
        if (g_pCstaSvcCommonCtx->m_aSideActive == 0 && g_pCstaSvcCommonCtx->m_bSideActive == 0)
        {
            if (CstaCurrentEventList())
                CstaSendBundledEvent(m_traits.side);
            CstaDropCallLocal(UceCurrCtxname);
        }
    }
    // Runs even when there is no common context, so the observers are removed on every path that
    // returns 0.
    registerObservers(distributor, false);
    CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::terminate - terminated.", m_traits.modelPrefix, CstaCtxToStr(&UceCurrCtxname),
              m_traits.className);
    return 0;
}

// Returns 1 when the side has consumed the event and 0 when it has not. A missing services context
// or a missing event gives 0.
int CstaSideSvcModel::handle_preprocess(uceModelID_t model, eUceEventID eventId, UceDistributor* distributor)
{
    // Read before process() runs, so the transfer test below sees the state in which the event
    // arrived.
    const int16_t state = m_host ? m_host->get_service_state(m_traits.modelId) : 0;
    if (!fetchServicesContext())
    {
        CSTA_LINE(CSTA_LVL_ERROR, "%s (%s) : %s::handle_preprocess - services context invalid, ignoring event.",
                  m_traits.modelPrefix, CstaCtxToStr(&UceCurrCtxname), m_traits.className);
        return 0;
    }
    // The master has done its work once a side receives events, so it is ended here. A non-zero
    // result is no error at this point and merely skips the trace line.
    if (m_host && m_host->terminate_service(CSTA_MASTER_MODEL_ID) == 0)
        CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::handle_preprocess - terminate CSTA-M for %s-side to start %s.",
                  m_traits.modelPrefix, CstaCtxToStr(&UceCurrCtxname), m_traits.className, m_traits.side ? "B" : "A",
                  m_traits.sideName);
    UceEvent* event = distributor ? distributor->get_current_event() : nullptr;
    if (event && (eventId == EvUCEMWCInfoA || eventId == EvUCEMWCInfoB))
    {
        // Types 30 to 33 are left to the post-processing hook, which accepts exactly that range.
        // Type 31, for example, returns 0 here and reaches process() afterwards, while type 29 is
        // processed here and ignored there. A display update seen by the B side goes to its own
        // handler, whose result is returned without the consume check below.
        const int32_t type = mwciType(event);
        const bool ctCompletion = type >= 30 && type <= 33;
        if (ctCompletion)
        {
            // The one case where types 30 to 33 are handled early: the B side, OTS state 0, an
            // event from model 2 and a side waiting for the transfer response. All of these must
            // hold; otherwise the event waits.
            const bool bException = m_traits.side == 1 && UceRWcontext && UceRWcontext->getOTSstate() == 0 && model == 2 &&
                                    state == CSTA_WAIT_TRANSFER_RESP;
            if (!bException)
            {
                CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::handle_preprocess - wait to post-process MWCI type.",
                          m_traits.modelPrefix, CstaCtxToStr(&UceCurrCtxname), m_traits.className);
                return 0;
            }
            CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::handle_preprocess - pre-process MWCI type.", m_traits.modelPrefix,
                      CstaCtxToStr(&UceCurrCtxname), m_traits.className);
        }
        else if (m_traits.side == 1 && eventId == EvUCEMWCInfoA && type == UCE_MWCI_DISPLAY_UPDATE)
            return CstaBProcessCallingDisplayUpdate(event);
    }
    if (!event)
        return 0;
    process(event, distributor);
    // Code run by process() asks for consumption through this bit. It has to be cleared here, or
    // the next event would be consumed as well. The other flag bits are kept, and writeBack() runs
    // with the bit already gone.
    if (g_pCstaSvcCtx && (g_pCstaSvcCtx->m_flags & CSTA_CONSUME))
    {
        g_pCstaSvcCtx->m_flags &= ~CSTA_CONSUME;
        writeBack();
        CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::handle_preprocess - consume Event <%s>.", m_traits.modelPrefix,
                  CstaCtxToStr(&UceCurrCtxname), m_traits.className, CstaUceEventIdToStr(eventId));
        return 1;
    }
    return 0;
}

// Has two paths. With a services context the event goes to process(); without one the side only
// notes its state and event in the record and watches for the release of the call.
void CstaSideSvcModel::handle_postprocess(uceModelID_t /*model*/, eUceEventID eventId, UceDistributor* distributor)
{
    const int16_t state = m_host ? m_host->get_service_state(m_traits.modelId) : 0;
    UceEvent* event = distributor ? distributor->get_current_event() : nullptr;
    if (!fetchServicesContext())
    {
        CSTA_LINE(CSTA_LVL_ERROR, "%s (%s) : %s::handle_postprocess - backup UCE started, <%s> POST-P Event <%s> State <%s>.",
                  m_traits.modelPrefix, CstaCtxToStr(&UceCurrCtxname), m_traits.className,
                  distributor ? distributor->get_my_vyt_name() : "", CstaUceEventIdToStr(eventId),
                  m_traits.side ? CstaBStateIdToStr(state) : CstaAStateIdToStr(state));
        CstaOwnRecordForCurrentCall();
        // The failover path does not reach process(), so the current state and event are recorded
        // by hand, before the failover handler runs.
        svc_data->m_side[m_traits.side].m_currentState = state;
        svc_data->m_side[m_traits.side].m_currentEvent = eventId;
        // The range test relies on the release events being numbered consecutively from
        // EvUCEReleaseA to EvUCEReleaseAckB. An event value inserted between them would be taken
        // for a release too. The failover handler is asked only for these, and its answer 1 ends
        // the side.
        if (eventId >= EvUCEReleaseA && eventId <= EvUCEReleaseAckB &&
            CstaProcessEvtInFailover(m_traits.side, event, distributor, state) == 1)
        {
            CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::handle_postprocess - terminate %s.", m_traits.modelPrefix,
                      CstaCtxToStr(&UceCurrCtxname), m_traits.className, m_traits.sideName);
            // Wipes this side's part of the record and leaves the other side's entry alone. It
            // comes before terminate_service(), so the side is already empty when the host ends
            // it.
            std::memset(static_cast<void*>(&svc_data->m_side[m_traits.side]), 0, sizeof svc_data->m_side[m_traits.side]);
            if (m_host)
                m_host->terminate_service(m_traits.modelId);
        }
        return;
    }
    CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::handle_postprocess - <%s> Event <%s> State <%s>.", m_traits.modelPrefix,
              CstaCtxToStr(&UceCurrCtxname), m_traits.className, distributor ? distributor->get_my_vyt_name() : "",
              CstaUceEventIdToStr(eventId), m_traits.side ? CstaBStateIdToStr(state) : CstaAStateIdToStr(state));
    if (!event)
        return;
    if (eventId == EvUCEMWCInfoA || eventId == EvUCEMWCInfoB)
    {
        // Counterpart of the test in handle_preprocess(): other MWC info types had their turn
        // there and must not be processed twice. A type of -1 is dropped here as well.
        const int32_t type = mwciType(event);
        if (type < 30 || type > 33)
            return;
    }
    process(event, distributor);
}
