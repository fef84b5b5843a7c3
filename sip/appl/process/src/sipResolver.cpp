// The application resolver and the pooled call applications' creation and
// release.
#include "sipResolver.h"

#include "sipOptionsApp.h"
#include "sipLConfApp.h"

#include "sipCCScanAppl.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipToggleApp.h"
#include "sipCpuGroup.h"

#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "aliasList.h"
#include "headerFields.h"
#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipNNIAppl.h"
#include "sipQsigAppl.h"
#include "sipRegistrationAppl.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace
{
// Endpoint types of a message record.
constexpr int32_t kResolverEpSubscriber = 1;
// A SETUP from the call engine that carries the QSIG marks is stored with this type in the record.
// The endpoint switch for an INVITE has no case for it, because QSIG INVITEs are picked out by a
// record flag before that switch.
constexpr int32_t kResolverEpQsigGateway = 3;
constexpr int32_t kResolverEpEndpoint = 4;
// Attrs bit of a keyset subscriber.
constexpr int32_t kAttrKeyset = 0x40;
// The call-engine SETUP event.
constexpr int32_t kResolverUceSetupEvent = 201;
// QSIG marks of a SETUP built by the QSIG application: a parameter bit of
// the third parameter word and the SIP-Q indicator.
constexpr uint64_t kSetupQsigParamBit = 0x400;
// The SETUP fields read here lie in its fixed part (a SETUP may come
// without the rest).
static_assert(offsetof(cUceSetup, m_sipqIndicator) < cUceSetup::kFixedLength);
// Pairs with the length check in getSetupHandler, which accepts a message as soon as it covers the
// fixed part. If this field moved beyond kFixedLength, the build would stop here instead of the
// handler reading past a short message.
static_assert(offsetof(cUceSetup, m_endPointId) < cUceSetup::kFixedLength);

// A null record counts as untraced, so callers may ask before they have checked the record
// themselves.
bool tracedRec(const sip_msg_struct_t* rec)
{
    return rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
}

// The context's link to a pooled handler is its index in the pool.
template <typename T>
cSipEventHandler* handlerOf(void* object)
{
    // The cast goes through T first so that the compiler can adjust the address if the handler
    // base does not sit at the start of T. Casting the void pointer straight to cSipEventHandler
    // would skip that adjustment.
    return static_cast<cSipEventHandler*>(static_cast<T*>(object));
}

} // namespace

// ---- pooled call applications ----------------------------------------------------

cSipCallAppl* getNewSipCallAppl(const char* key, cSipContext* ctx)
{
    // An empty key is refused like a null one, because the key is what the pool's table later
    // finds the application by.
    if (key == nullptr || *key == '\0' || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "callApplId or sipCtx is NULL");
        return nullptr;
    }
    int rc = 0;
    // Whether an element was obtained is judged by the pointer alone; rc is looked at only after
    // the insert further down. The element is raw pool storage until the placement new constructs
    // the object in it.
    cSipCallAppl* appl = cSipShmData::getSipCallApplByKey(key, rc);
    if (appl == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to 'new' a callAppl");
        return nullptr;
    }
    ::new (appl) cSipCallAppl();
    // The key is set after construction, since constructing the object starts its members afresh.
    // It must also be in place before the insert, which receives only the application and no
    // separate key.
    appl->setKey(key);
    // setKey's outcome is checked by reading the key back. An application without a key could not
    // be found again, so it is given up before anything refers to it.
    if (appl->getKey() == nullptr || *appl->getKey() == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "Key still not set in sipCallAppl Object");
        // Neither entered nor linked: the element goes back to its pool.
        cSipShmData::freeSipCallAppl(appl);
        return nullptr;
    }
    // Entered in the pool's table before the context is linked, so that a
    // refused insert leaves the context without a freed application.
    cSipShmData::insertSipCallApplList(appl, rc);
    if (rc != cSipShmData::SUCCESS)
    {
        // The insert returned the element to the pool.
        SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure; rc = %d", rc);
        // Nothing is freed on this path: the element is already back in its pool, and a second
        // release could hit an element that has a new owner by then.
        return nullptr;
    }
    // The link runs both ways, application to context and context to application, and the kind is
    // kept beside the pointer. freeSipCallAppl undoes the context's side, so a field added to this
    // link needs clearing there as well.
    appl->setCallContext(ctx);
    ctx->setSipAppl(appl);
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
    SIP_TRACE(SIP_TRC_INFO, "key(callApplId) = %s sipCtx = %p, saving sipCtx in sipCallAppl object", key, static_cast<void*>(ctx));
    SIP_TRACE(SIP_TRC_DETAIL, "SipCallAppl Ptr = %p", static_cast<void*>(appl));
    return appl;
}

// Takes an application out of use in three steps: unlink it from its context, let it release what
// it holds, then return the element to the pool. The result is 0 on success, and 1 for a null
// application or when the pool reports a failure.
int freeSipCallAppl(cSipCallAppl* appl)
{
    if (appl == nullptr)
        return 1;
    cSipContext* ctx = appl->getCallContext();
    // The context is cleared only while it still points to this application. If another one has
    // been linked to it in the meantime, that newer link and its kind must survive the release of
    // the old one.
    if (ctx != nullptr && ctx->getSipAppl() == appl)
    {
        ctx->setSipAppl(nullptr);
        ctx->setApplKind(SIP_APPL_NONE);
    }
    // Must run before the element goes back to the pool, because from then on the storage can be
    // handed out again and no longer belongs to this application.
    appl->releaseOwnResources();
    // The element itself: a newer application under the same key stays.
    return cSipShmData::freeSipCallAppl(appl) == cSipShmData::SUCCESS ? 0 : 1;
}

// Builds an NNI application in the same way as getNewSipCallAppl, but in another order: here the
// context is linked before the insert, so a refused insert has to be undone on the context.
cSipNNIAppl* getNewSipNNIAppl(const char* key, cSipContext* ctx)
{
    if (key == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "nniApplId or sipCtx is NULL");
        return nullptr;
    }
    int rc = 0;
    cSipNNIAppl* appl = cSipShmData::getSipNNIApplByKey(key, rc);
    if (appl == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to 'new' a nniAppl");
        return nullptr;
    }
    ::new (appl) cSipNNIAppl();
    appl->setKey(key);
    // From here until the insert succeeds, the context refers to an application that is not yet in
    // the table. Any new exit added in between has to clear the context as the failure branch
    // below does.
    appl->setCallContext(ctx);
    ctx->setSipAppl(appl);
    ctx->setApplKind(SIP_APPL_NETELEM);
    cSipShmData::insertSipNNIApplList(appl, rc);
    if (rc != cSipShmData::SUCCESS)
    {
        // The insert returned the element to the pool.
        ctx->setSipAppl(nullptr);
        // Pointer and kind are reset together, so the context does not claim a network element
        // application whose storage has already gone back to the pool. The element itself is not
        // freed again here.
        ctx->setApplKind(SIP_APPL_NONE);
        return nullptr;
    }
    // Also written for a call under its own trace.
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "key(nniApplId) = %s sipCtx = %p SipNNIAppl Ptr  = %p", key, static_cast<void*>(ctx),
                   static_cast<void*>(appl));
    return appl;
}

// ---- resolver ------------------------------------------------------------------------

cSipEventHandler* cSipResolver::getEventHandler(cSipEvent& event, eSipObjectType& type,
                                                XLA::XlaEpInfoReplyMsg& epInfo)
{
    // Two sources of events lead to an application: a request from the network, sorted by its SIP
    // method, and a SETUP from the call engine. Any other event gives null.
    if (event.m_eventId == cSipEvent::eRequest)
    {
        sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        // A missing record or SIP object is carried along as null and ends in the default case of
        // the switch, so the trace calls before it need no check of their own.
        cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
        const bool traced = tracedRec(rec);
        const uint32_t traceId = rec != nullptr ? rec->m_traceCallId : 0;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "DEBUG: traceId %d", static_cast<int>(traceId));
        // The message ID is asked for only when the parser information exists. Without it the ID
        // stays SIP_MSGID_NONE, which no case matches, so the request is treated as unsupported
        // and null is returned.
        const eSipMsgId id = sip != nullptr && sip->getParserInfo() != nullptr ? sipGetMsgID(sip, false)
                                                                               : SIP_MSGID_NONE;
        switch (id)
        {
        case SIP_MSG_OPTIONS:
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                           "INFO(%d): OPTIONS Request received. Returning getOptionsHandler()", __LINE__);
            type = SIP_OBJ_OPTIONS_APP;
            return getOptionsHandler();
        case SIP_MSG_SUBSCRIBE:
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                           "LVL1:INFO(%d): SUBSCRIBE Request received. Returning getSubscribeHandler()", __LINE__);
            // The SUBSCRIBE and INVITE handlers set type themselves, since one method can lead to
            // several kinds of application. For OPTIONS and REGISTER it is fixed here.
            return getSubscribeHandler(event, type);
        case SIP_MSG_INVITE:
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                           "LVL1:INFO(%d): INVITE Request received. Returning getInviteHandler()", __LINE__);
            return getInviteHandler(event, type);
        case SIP_MSG_REGISTER:
            // A registration application of its own, referred to by address.
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "LVL1:INFO(%d): REGISTER Request received.", __LINE__);
            // No pool index stands behind this object, so type stays SIP_OBJ_NONE. It comes from
            // the heap, unlike the call applications that live in pools.
            type = SIP_OBJ_NONE;
            return new cSipRegistrationAppl();
        default:
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:Request not supported. Returning NULL to getEventHandler()");
            return nullptr;
        }
    }
    if (event.m_eventId == kResolverUceSetupEvent)
    {
        SIP_TRACE(SIP_TRC_INFO, "LVL1:Received SETUP from UCE. Returning getSetupHandler()");
        // epInfo is passed on only here: a SETUP names an endpoint that must still be looked up,
        // while an INVITE's record already carries the endpoint type and attributes.
        return getSetupHandler(event, type, epInfo);
    }
    SIP_TRACE(SIP_TRC_ERROR, "LVL1:Not a valid message - return NULL");
    return nullptr;
}

cSipEventHandler* cSipResolver::getOptionsHandler()
{
    // One short-lived application per out-of-dialog OPTIONS; it deletes
    // itself after its one event.
    auto* app = new cSipOptionsApp();
    SIP_TRACE(SIP_TRC_INFO, "getOptionsHandler: pOptionsApp[%p] and Returning that object", static_cast<void*>(app));
    return app;
}

// Chooses the application for an INVITE in a fixed order: first the QSIG flag, then the endpoint
// type, and for a subscriber the keyset attribute. The type is set before the application is
// created, so a null result can come with a type already filled in.
cSipEventHandler* cSipResolver::getInviteHandler(cSipEvent& event, eSipObjectType& type)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    cSipParserInfo* pi = sip != nullptr ? sip->getParserInfo() : nullptr;
    // Parser information can only be there if both the record and the SIP object are, so this one
    // test covers all three and rec is used without a further check below.
    if (pi == nullptr)
        return nullptr;
    cSipContext* ctx = rec->pSipCtx;
    const bool traced = tracedRec(rec);
    const uint32_t traceId = rec->m_traceCallId;
    const std::string& callId = sip->getCallId();

    // Tested before the endpoint type, so a QSIG INVITE never ends up in the subscriber or
    // endpoint branches, whatever type its record holds.
    if ((rec->m_flags & sip_msg_struct_t::FLAG_QSIG_STATE) != 0)
    {
        // SIP-Q support is read from the context, so an INVITE without a context is treated like
        // one from an endpoint that lacks the support.
        if (ctx != nullptr && ctx->m_bits.m_xlaEpAttrSipQSupported != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "A QSIG Related INVITE");
            type = SIP_OBJ_QSIG_APPL;
            return getQSigApplication(callId.c_str(), ctx, 1);
        }
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "A QSIG INVITE received in a NON SIPQ Supported Endpoint, reject it");
        // An error answer is sent only to a request, because SIP never answers a response.
        if (!sip->isResponse())
            sipSendBadRequestResp("SIP/2.0 415 Unsupported Media Type", rec, sip, nullptr);
        if (ctx != nullptr)
        {
            // The call state is set before the cleanup is started, so the cleanup runs with the
            // new state in place. Null is returned afterwards, and no application is created for
            // the call.
            ctx->setCallState(0x2800, true);
            ctx->sipPerformCleanup(true, true, true);
        }
        return nullptr;
    }

    std::string fromUser = sipFromUriUser(sip);
    std::string fromHost = sipFromUriHost(sip);
    // An asserted identity takes the place of the From user only when the feature is switched on,
    // the header exists and a number could be read from it. Reading into separate strings keeps
    // the From values whole if the lookup fails halfway.
    if (sipControl.m_paiAuthEnabled != 0 && sip->pAssertIdExists())
    {
        std::string number;
        std::string domain;
        if (fGetCallingPartyNumberFromPassertedID(sip, number, domain) == 0)
        {
            fromUser = number;
            fromHost = domain;
        }
    }
    // The trimmed user becomes the DN of the keyset line below, where a stray blank would make it
    // a different key.
    sipTrimBlanks(fromUser);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "INFO: fromUser = %s", fromUser.c_str());

    switch (rec->epType)
    {
    case kResolverEpSubscriber:
        // The attributes are a bit set, so the bit is tested by itself: 0x240 & 0x40 gives 0x40
        // and selects the keyset branch, while 0x200 & 0x40 gives 0 and leads to the plain
        // subscriber call.
        if ((rec->epAttrs & kAttrKeyset) != 0)
        {
            // The device places the call on its line: the DN it calls from.
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "A KEYSET Related INVITE");
            type = SIP_OBJ_KEYSET_LINE_CALL;
            // A takeover with Replaces goes to the keyset line call it
            // names, which checks it (its line, its dialog, its state).
            if (cSipKeysetLineCall* named = cSipKeysetLineCall::callNamedByReplaces(sip, ctx))
            {
                // The line call of the Replaces Call-ID exists already and
                // is used: the one case where an existing application is
                // not a failure.
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                               "(%s) INVITE with Replaces header received - Use Replaces call-ID",
                               "getKeysetApplicationINVITE");
                const cDynShmPtr* linked = named->getShmContextPtr();
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                               "Resolver: Application already exists but proceeding anyway (linked to ctx: index %d, "
                               "list %d, addr %p)",
                               static_cast<int>(linked->m_index), static_cast<int>(linked->m_type),
                               static_cast<void*>(named->getCallContext()));
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Returning cSipKeysetLineCall [%p]",
                               static_cast<void*>(named));
                // The existing line call is returned as it is. Going on to getKeysetApplication
                // instead would look for this INVITE's own Call-ID and set up a separate call.
                return named;
            }
            // Two keys are used here: the Call-ID identifies the call, and the calling user
            // identifies the line it is placed on.
            return getKeysetApplication(callId.c_str(), fromUser.c_str(), ctx);
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "A SUBSCRIBER Related INVITE");
        type = SIP_OBJ_CALL_APPL;
        return getCallApplication(callId.c_str(), ctx);
    case kResolverEpEndpoint:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "A END-POINT Related INVITE");
        type = SIP_OBJ_NNI_APPL;
        // An endpoint's INVITE is keyed by its Call-ID alone; the user worked out above plays no
        // part in this branch.
        return getNNIApplication(callId.c_str(), ctx);
    default:
        // Any other endpoint type, 3 among them, gets no application, and no answer is sent from
        // here.
        return nullptr;
    }
}

// Finds the endpoint a SETUP is meant for, first by endpoint ID and then by called user, copies
// its data into the context and the record, and chooses the application from that data. Unlike an
// INVITE, the record's endpoint type is decided here instead of being read.
cSipEventHandler* cSipResolver::getSetupHandler(cSipEvent& event, eSipObjectType& type,
                                                XLA::XlaEpInfoReplyMsg& epInfo)
{
    type = SIP_OBJ_NONE;
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    // The message is read in place through a cast, so it must hold at least the fixed part before
    // any field of it is touched.
    if (rec == nullptr || rec->pSipCtx == nullptr || rec->pMsg == nullptr ||
        rec->m_msgLength < static_cast<int32_t>(cUceSetup::kFixedLength))
        return nullptr;
    cSipContext* ctx = rec->pSipCtx;
    const auto* setup = reinterpret_cast<const cUceSetup*>(rec->pMsg);
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    // The context's Call-ID is the key for each kind of application created below, just as an
    // INVITE uses the Call-ID of its message.
    const char* key = ctx->getCallId();

    bool found = false;
    // An ID of 0 or less means that the SETUP names no endpoint, and found stays false. An ID that
    // the lookup does not know is traced and falls through to the same search by user.
    if (setup->m_endPointId > 0)
    {
        aliasList byId;
        byId.m_epId = setup->m_endPointId;
        found = getEpstateFromXLA(&byId, epInfo, ctx, false) == 0;
        if (!found)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "ERROR: EpId %d NOT found by XLA !",
                           static_cast<int>(setup->m_endPointId));
    }
    // The user the SETUP is for: a called OND address or a hunt group's
    // terminal before the called party, whose user part is taken (an IP
    // address names no user). Asked for only where it is used.
    const auto calledUserOf = [setup] {
        const char* named = getCalledUser(setup);
        // The length is capped at 127, so a name of 200 characters is cut to its first 127 and the
        // scan stops there even if no terminator turns up. A null name becomes an empty string,
        // which both callers treat as a failure.
        return named != nullptr ? std::string(named, strnlen(named, 127)) : std::string();
    };
    if (!found)
    {
        std::string host;
        eEndPointType epType = eEndPoint;
        std::string user = calledUserOf();
        // The emptiness test comes first, so the lookup is never made with an empty user. When it
        // succeeds, epInfo is filled just as by the search by ID, and the code below need not know
        // which way was taken.
        if (user.empty() || sipGetEpType(user, host, epType, epInfo) != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Failed to obtain called user - no application allocated");
            return nullptr;
        }
    }

    // From here on epInfo is valid. It is copied because the caller's structure lives only as long
    // as the resolving call, while the context and the record are what later steps can read.
    ctx->setEpId(epInfo.m_epId);
    ctx->setEpProfileId(epInfo.m_epProfileId);
    rec->epId = epInfo.m_epId;
    rec->profileId = epInfo.m_epProfileId;
    rec->epAttrs = static_cast<int32_t>(epInfo.m_attributes);
    rec->epAttrs2 = epInfo.m_attributes2;
    rec->epAttrs3 = static_cast<int32_t>(epInfo.m_attributes3);
    rec->accountAuth = epInfo.m_accountAuth;
    rec->m_index2 = epInfo.m_associatedEpId;
    sipCopyHomeDn(rec->defaultHomeDn, epInfo.m_publicNumber);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "Returning Ep Id <%d>, profile Id <%d>, accAuth <%d>, XLA defaultHomeDn <%s>, Attrs <%d>, "
                   "Attrs2 <%d>, Attrs3 <%d>.",
                   rec->epId, rec->profileId, rec->accountAuth, rec->defaultHomeDn, rec->epAttrs,
                   static_cast<int>(rec->epAttrs2), rec->epAttrs3);

    // Bit 0 of the account data marks a subscriber: a value of 5 has it set and takes this branch,
    // a value of 4 does not and goes on to the QSIG and endpoint choice.
    if ((epInfo.m_accountAuth & 1) != 0)
    {
        rec->epType = kResolverEpSubscriber;
        ctx->m_bits.m_wibSubscriber = 1;
        if ((rec->epAttrs & kAttrKeyset) != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "A KEYSET Related SETUP");
            type = SIP_OBJ_KEYSET_LINE_CALL;
            // The called user is worked out again here because an endpoint found by its ID never
            // needed one. It is the DN of the line that is being called.
            const std::string calledUser = calledUserOf();
            if (calledUser.empty())
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                               "Failed to obtain called user - no application allocated");
                return nullptr;
            }
            return getKeysetApplication(key, calledUser.c_str(), ctx);
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "A SUBSCRIBER Related SETUP");
        type = SIP_OBJ_CALL_APPL;
        return getCallApplication(key, ctx);
    }
    // Written in both directions, so that a context marked as a subscriber earlier does not keep
    // the mark for a call to a gateway or endpoint.
    ctx->m_bits.m_wibSubscriber = 0;
    // Both marks are required. A SETUP with only the parameter bit or only the indicator is
    // handled as an ordinary endpoint call below.
    if ((setup->m_existingMsgParametersExt2 & kSetupQsigParamBit) != 0 && setup->m_sipqIndicator != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "A QSIG Related UCE Setup");
        type = SIP_OBJ_QSIG_APPL;
        rec->epType = kResolverEpQsigGateway;
        return getQSigApplication(key, ctx, 2);
    }
    type = SIP_OBJ_NNI_APPL;
    rec->epType = kResolverEpEndpoint;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "A END-POINT Related SETUP");
    return getNNIApplication(key, ctx);
}

namespace
{
// True (traced with the context it is linked to) when an application of
// the key already exists, so that a second one is refused.
bool resolverApplExists(cSipBaseCallpAppl* existing, bool traced, uint32_t traceId)
{
    // Only an existing application is traced as an error, so the normal case of a new key passes
    // silently and returns false.
    if (existing == nullptr)
        return false;
    const cDynShmPtr* linked = existing->getShmContextPtr();
    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                   "LVL1:Resolver Error: Application already exists (linked to ctx: index %d, list %d, addr %p)",
                   static_cast<int>(linked->m_index), static_cast<int>(linked->m_type),
                   static_cast<void*>(existing->getCallContext()));
    return true;
}
} // namespace

// Creates the basic call application for a key that is not in use yet. The context may be null for
// the trace lines, but getNewSipCallAppl then refuses it, so the result is null.
cSipEventHandler* cSipResolver::getCallApplication(const char* key, cSipContext* ctx)
{
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "Resolver received INVITE or UCE Setup for SIP call application with key=%s, pCtx=%p", key,
                   static_cast<void*>(ctx));
    int rc = 0;
    // The check comes before an element is taken from the pool, so a repeated key costs no element
    // and leaves the existing call untouched.
    if (resolverApplExists(cSipShmData::findSipCallApplByKey(key, rc), traced, traceId))
        return nullptr;
    cSipCallAppl* appl = getNewSipCallAppl(key, ctx);
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:Resolver Error:getNewCallAppl with key[%s] failed. Release call with cause 500", key);
        return nullptr;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Returning cSipCallAppl[%p]", static_cast<void*>(appl));
    return appl;
}

cSipEventHandler* cSipResolver::getNNIApplication(const char* key, cSipContext* ctx)
{
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "Resolver received INVITE or UCE Setup for SIP NNI application with key=%s, pCtx=%p", key,
                   static_cast<void*>(ctx));
    int rc = 0;
    // NNI applications are looked up through a function of their own, so this check says nothing
    // about a call application under the same key.
    if (resolverApplExists(cSipShmData::findSipNNIApplByKey(key, rc), traced, traceId))
        return nullptr;
    cSipNNIAppl* appl = getNewSipNNIAppl(key, ctx);
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:Resolver Error:getNewNNIAppl with key[%s] failed. Release call with cause 500. <= EXIT "
                       "getNNIApplication()",
                       key);
        return nullptr;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Returning cSipNNIAppl[%p]", static_cast<void*>(appl));
    return appl;
}

// Creates the line call for a keyset, which needs a line to hang on: the line is found or made
// from the DN, then the call is created on it under the Call-ID key.
cSipEventHandler* cSipResolver::getKeysetApplication(const char* key, const char* dn, cSipContext* ctx)
{
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "(%s) Enter with DN %s, ctx %p", "getKeysetApplication", dn,
                   static_cast<void*>(ctx));
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "Resolver received INVITE or UCE Setup for keyset line call with key=%s, line=%s, pCtx=%p", key,
                   dn, static_cast<void*>(ctx));
    int rc = 0;
    if (resolverApplExists(cSipShmData::findKeysetLineCallByKey(key, rc), traced, traceId))
        return nullptr;
    // A return of 0 from lockLineApp counts as having the lock. The result is remembered so that
    // the unlock below runs only for a lock that was really taken.
    const bool locked = !cSipShmData::lockLineApp();
    int lineRc = 0;
    // Must be asked before sipResolveLineApp, which can create the line. Afterwards the line would
    // be found in either case, and the trace could not tell a new one from a known one.
    const bool lineKnown = cSipShmData::findLineAppByKey(dn, lineRc) != nullptr;
    cSipLineApp* line = sipResolveLineApp(dn, traceId, traced);
    if (!lineKnown)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "(%s) LVL1:getNewLineApp: DN %s LineApp %p",
                       "getKeysetApplication", dn, static_cast<void*>(line));
    // Still under the line lock, so the line just resolved and the call created on it form one
    // step for others that take this lock. Without a line no call is attempted, and the shared
    // failure path below handles both cases.
    cSipKeysetLineCall* call =
        line != nullptr ? cSipKeysetLineCall::getNewKeysetLineCall(ctx, line, key) : nullptr;
    if (locked)
        cSipShmData::unlockLineApp();
    if (call == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:Resolver Error:getNewKeysetLineCall with key[%s] line[%s] failed. Release call with "
                       "cause 500",
                       key, dn);
        return nullptr;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Returning cSipKeysetLineCall [%p]", static_cast<void*>(call));
    return call;
}

// The side (1 from the gateway, 2 towards it) is the application's own: it
// records it when its set-up starts, where its readers read it.
cSipEventHandler* cSipResolver::getQSigApplication(const char* key, cSipContext* ctx, [[maybe_unused]] int side)
{
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "Resolver received INVITE or UCE Setup for SIP Qsig application with key=%s, pCtx=%p", key,
                   static_cast<void*>(ctx));
    int rc = 0;
    // As with the other kinds, a key that already has a QSIG application is refused, and the
    // existing one stays as it was.
    if (resolverApplExists(cSipShmData::findSipQsigApplByKey(key, rc), traced, traceId))
        return nullptr;
    cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(key, ctx, nullptr);
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:Resolver Error:getNewQsigAppl with key[%s] failed. Release call with cause 500.", key);
        return nullptr;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Returning cSipQsigAppl [%p]", static_cast<void*>(appl));
    return appl;
}

cSipEventHandler* sipResolveDialogParent(cSipEvent& event, eSipObjectType& type)
{
    // The endpoint reply is only working storage for a SETUP. What is needed later has been copied
    // to the context and the record by the time this function returns.
    XLA::XlaEpInfoReplyMsg epInfo;
    type = SIP_OBJ_NONE;
    return cSipResolver::getEventHandler(event, type, epInfo);
}

void sipInstallApplicationResolver()
{
    // Dialogs are pool elements too: a reference to one (a transaction's
    // parent) is kept as its pool index and read back as code 8.
    sipSetShmHandlerOf(SIP_OBJ_DIALOG, handlerOf<cSipDialogBase>);
    // The registered type and the template argument must name the same class: handlerOf casts the
    // raw pool address without any check, so a mismatched pair would give a wrong handler pointer.
    sipSetShmHandlerOf(SIP_OBJ_CALL_APPL, handlerOf<cSipCallAppl>);
    sipSetShmHandlerOf(SIP_OBJ_NNI_APPL, handlerOf<cSipNNIAppl>);
    sipSetShmHandlerOf(SIP_OBJ_QSIG_APPL, handlerOf<cSipQsigAppl>);
    sipSetShmHandlerOf(SIP_OBJ_LINE_APP, handlerOf<cSipLineApp>);
    sipSetShmHandlerOf(SIP_OBJ_KEYSET_LINE_CALL, handlerOf<cSipKeysetLineCall>);
    sipSetShmHandlerOf(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL, sipSubscribeNotifyHandlerOf);
    sipInstallCCScanHandler();
    sipInstallToggleAppHandler();
    sipCpuGroupInstallHandler();
    sipLConfInstallHandler();
    // Installed after the converters, so that once the resolver can hand out an object of a pooled
    // type, a stored reference to it can already be turned back into its handler.
    sipSetEventHandlerResolver(sipResolveDialogParent);
}
