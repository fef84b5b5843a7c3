// The call context record: initialisation, release, ownership and the
// call-level accessors.
#include "cUceRWCallContext.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "OpLog.h"
#include "SvcServicesContext.h"
#include "OpRttCallTrace.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UcePackedImage.h"
#include "UceRelease.h"
#include "UceTrace.h"
#include "XlaCallTypes.h"

// The buffer every call's record is read into or made in: it holds no call
// of its own, so that the first call read or made over it orphans nothing.
cUceRWCallContext UceRWcontextBuf{cUceRWCallContext::sEmptyRecord{}};
cUceRWCallContext* UceRWcontext = nullptr;
cUceRCallContext failoverContext;
cUceRCallContext* UceROcontext = nullptr;
int32_t (*g_uceDefaultLanguage)() = nullptr;

namespace {
// The copy of a release the call keeps: every call that ends keeps one and
// gives it back, so the blocks come from a pool of their size (the heap's
// search for a block of several kilobytes among a busy node's free blocks is
// not paid each time, and a block just given back is taken again warm).
using tReleaseCopyPool = cUceBlockPool<sizeof(cUceRelease)>;

// A copy of the first bytes of msg (at least its fixed part) and zeros
// behind them: what a copy over a new release holds, without first building
// the release whose fixed part the copy overwrites whole.
cUceRelease* newReleaseCopy(const cUceBaseMsg* msg, size_t bytes)
{
    static_assert(std::is_trivially_copyable_v<cUceRelease>);
    static_assert(offsetof(cUceRelease, m_pduInfo) == cUceRelease::kPduOffset &&
                  sizeof(cUceRelease) == cUceRelease::kPduOffset + sizeof(cUcePduInfo));
    auto* block = static_cast<unsigned char*>(tReleaseCopyPool::take(sizeof(cUceRelease)));
    std::memcpy(block, msg, bytes);
    std::memset(block + bytes, 0, sizeof(cUceRelease) - bytes);
    return std::launder(reinterpret_cast<cUceRelease*>(block));
}

void dropReleaseCopy(cUceRelease* copy)
{
    if (copy == nullptr) return;
    copy->~cUceRelease();
    tReleaseCopyPool::give(copy, sizeof(cUceRelease));
}
}  // namespace

// The stored layout is read at fixed offsets by the plug-ins.
struct sUceCtxLayout
{
    using C = cUceRWCallContext;
    static_assert(sizeof(C) == UCE_CTX_RECORD_SIZE);
    static_assert(offsetof(C, m_origUcePid) == 4);
    static_assert(offsetof(C, m_repos1OwnerPid) == 24);
    static_assert(offsetof(C, m_cdr) == UCE_CTX_CDR_OFFSET);
    static_assert(offsetof(C, m_mediaServerContext) == 1464);
    static_assert(offsetof(C, m_msGateways) == 1472);
    static_assert(offsetof(C, m_repos) == 1640);
    static_assert(offsetof(C, m_repos1) == 2632);
    static_assert(offsetof(C, m_itsTimers) == 2640);
    static_assert(offsetof(C, m_asTimers) == 2688);
    static_assert(offsetof(C, m_otsTimers) == 2736);
    static_assert(offsetof(C, m_buffMsgs) == 2784);
    static_assert(offsetof(C, m_bufferedRelease) == 2808);
    static_assert(offsetof(C, m_bufferedSetup) == 2816);
    static_assert(offsetof(C, m_bufferFlags) == 2824);
    static_assert(offsetof(C, m_servicesContext) == 2832);
    static_assert(offsetof(C, m_svcState) == 2840);
    static_assert(offsetof(C, m_svcsData) == 3640);
    static_assert(offsetof(C, m_itsState) == 3680);
    static_assert(offsetof(C, m_status) == 3696);
    static_assert(offsetof(C, m_aSide) == 3728);
    static_assert(offsetof(C, m_legs) == 3736);
    static_assert(offsetof(C, m_leaSlaveIndex) == 3816);
    static_assert(offsetof(C, m_clccInfo) == 3820);
    static_assert(offsetof(C, m_redirectionRerouteCount) == 3976);
    static_assert(offsetof(C, m_callTraceId) == 3980);
    static_assert(offsetof(C, m_myUceAlias) == 3992);
    static_assert(offsetof(C, m_startOfHold) == 4008);
    static_assert(offsetof(C, m_rateOfArea) == 4016);
    static_assert(offsetof(C, m_pnp) == 4020);
    static_assert(offsetof(C, m_forwardingIndication) == 4488);
    static_assert(offsetof(C, m_callFlags) == 4576);
    static_assert(offsetof(C, m_aSideAgentDn) == 4580);
    static_assert(offsetof(C, m_bSideAgentDn) == 4612);
    static_assert(offsetof(C, m_local) == 4648);
};

#define CTX_TRACE(level, ...) UCE_TRACE(UCE_TRC_COMMON, level, __VA_ARGS__)

void sleg_t::clear()
{
    smKind = UCE_NO_SM;
    std::memset(alias, 0, sizeof alias);
    contextId.setNull();
}

cUceRCallContext::cUceRCallContext()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    m_messageId = UCE_MSGTYPE_SETUP;
}

sLocalContextInfo::sLocalContextInfo()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    itsRelCount = 3;
    otsRelCount = 3;
    aSideAccountAuth = 1;
    for (auto& g : gateway) new (&g.sdp) cSdpNegotiator();
    for (auto& s : partySubaddress) s.init();
    for (auto& l : partnerTieLeg) l.clear();
    mediaType = 1;
    causeValue = 31;
    savedMsgs.initialize();
    m_impactLevel[0] = m_impactLevel[1] = -1;
    mlppEnabled = -1;
    new (routingDest) XLA::XlaTransResult();   // no destination
}

cUceRWCallContext::cUceRWCallContext(sEmptyRecord)
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    m_repos.initialize();
    m_itsTimers.initialize();
    m_asTimers.initialize();
    m_otsTimers.initialize();
    new (&m_buffMsgs) cUceBuffMsgList();
    m_svcState.initialize();
    m_svcsData.reset();
}

cUceRWCallContext::cUceRWCallContext() : cUceRWCallContext(sEmptyRecord{})
{
    initContext();
}

// Nothing behind the stored addresses is released here: they may belong to
// a stored record of another call.
cUceRWCallContext::~cUceRWCallContext() = default;

int cUceRWCallContext::initContext()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    m_version = UCE_CTX_VERSION_V1;
    m_origUcePid = my_pid;
    std::memcpy(m_myUceAlias, My_alias_with_backup, sizeof m_myUceAlias - 1);
    m_myUceAlias[sizeof m_myUceAlias - 1] = '\0';
    m_local = new sLocalContextInfo();
    m_cdr.clearCDR();
    m_repos.initialize();
    // The call's own repository is made at its first registration.
    m_repos1 = &cUceFixedSizedRepos1::noneYet();
    m_repos1OwnerPid = my_pid;
    m_itsTimers.initialize();
    m_asTimers.initialize();
    m_otsTimers.initialize();
    m_buffMsgs.initialize();
    m_svcState.initialize();
    m_svcsData.reset();
    m_classOfService = -1;
    m_rateOfArea = -1;
    for (auto& g : m_msGateways) g.gatewayIndex = -1;
    m_aSide = 0;
    m_bSide = 1;
    m_legs[0].clear();
    m_legs[1].clear();
    const int32_t language = g_uceDefaultLanguage ? g_uceDefaultLanguage() : 0;
    m_local->gateway[0].languageId = language;
    m_local->gateway[1].languageId = language;
    m_pnp.resourcePriority = -1;
    return 0;
}

bool cUceRWCallContext::validCallSideAndLocalCtx(uceModelID_t side, const char* caller) const
{
    if (isLocalContextOk()) {
        if (side == 0 || side == 1) return true;
        CTX_TRACE(4, "CTX[%s]:  Invalid callside=%d", caller, side);
        return false;
    }
    CTX_TRACE(3, "CTX[%s]:  Local Context is not valid -- m_origUcePid=%d / my_pid=%d", caller, m_origUcePid,
              my_pid);
    return false;
}

void cUceRWCallContext::freeContext()
{
    cUceRelease* release = nullptr;
    if (getBufferedReleaseMsg(release) == 0) {
        dropReleaseCopy(release);
        m_bufferedRelease = nullptr;
        m_bufferFlags &= ~UCE_BUF_FLAG_RELEASE;
    }
    cUceSetup* setup = nullptr;
    if (getBufferedOutgoingSetupMsg(setup) == 0) {
        if (isLocalContextOk() && m_local->origSetup == reinterpret_cast<uint8_t*>(setup))
            m_local->origSetup = nullptr;
        std::free(setup);
        m_bufferedSetup = nullptr;
        m_bufferFlags &= ~UCE_BUF_FLAG_SETUP;
    }
    static const uint8_t zero[16] = {};
    if (std::memcmp(m_svcsData.getSvcsRWCtxId()->contextName, zero, 16) != 0) m_svcsData.deleteFromVyt();
    if (isLocalContextOk()) {
        sLocalContextInfo* local = m_local;
        std::free(local->origSetup);
        local->origSetup = nullptr;
        std::free(local->packedSetup);
        local->packedSetup = nullptr;
        std::free(local->origSetupReq);
        local->origSetupReq = nullptr;
        delete local->m_redirectionNumber;
        local->m_redirectionNumber = nullptr;
        if (local->userTraceIdentifier[0] != '\0') {
            if (OpRttDecUitRefCounter(local->userTraceIdentifier, my_pid) != 0)
                CTX_TRACE(2, "CTX[freeContext]:  failed to decrement UI trace ID reference count(%s)",
                          local->userTraceIdentifier);
            else if (OpRttUitRefCount(local->userTraceIdentifier) == 0) {
                const int rc = OpRttCheckUserInitiatedTrace(2, local->userTraceIdentifier);
                OpLogReport("src/uceRWCallContext", __LINE__, 19, 3, rc == 0 ? 0x32000F : 0x320010,
                            rc == 0 ? "TraceId=%s removed by UCE with success"
                                    : "TraceId=%s removed by UCE with no success",
                            local->userTraceIdentifier);
            }
        }
        local->savedMsgs.free();
        local->typeOfReroute = 0;
        resetClnPtySubProfileData();
        delete local->incomingCalledParty;
        local->incomingCalledParty = nullptr;
        delete local;
        m_local = nullptr;
    }
    m_buffMsgs.free();
    // The services context was created for this call by this process.
    if (m_servicesContext != nullptr && m_servicesOwnerPid == my_pid) {
        delete m_servicesContext;
        m_servicesContext = nullptr;
    }
    m_mediaServerContext = nullptr;
    if (m_repos1OwnerPid == my_pid && m_repos1 != nullptr) {
        if (!m_repos1->isNoneYet()) delete m_repos1;
        m_repos1 = nullptr;
    }
    CTX_TRACE(5, "%s CTX[freeContext]:  Context freed", "LVL1:");
}

int cUceRWCallContext::freePartialContext()
{
    CTX_TRACE(4, "%s CTX[freePartialContext]:  Freeing Release, OrigSetup, OutGoing Setup, Buffered  message "
                 "from UCE RW context",
              "LVL1:");
    cUceRelease* release = nullptr;
    if (getBufferedReleaseMsg(release) == 0) {
        dropReleaseCopy(release);
        m_bufferedRelease = nullptr;
        m_bufferFlags &= ~UCE_BUF_FLAG_RELEASE;
    }
    cUceSetup* setup = nullptr;
    if (getBufferedOutgoingSetupMsg(setup) == 0) {
        if (isLocalContextOk() && m_local->origSetup == reinterpret_cast<uint8_t*>(setup))
            m_local->origSetup = nullptr;
        std::free(setup);
        m_bufferedSetup = nullptr;
        m_bufferFlags &= ~UCE_BUF_FLAG_SETUP;
    }
    if (isLocalContextOk()) {
        std::free(m_local->origSetup);
        m_local->origSetup = nullptr;
        std::free(m_local->packedSetup);
        m_local->packedSetup = nullptr;
        std::free(m_local->origSetupReq);
        m_local->origSetupReq = nullptr;
    }
    return m_buffMsgs.free();
}

void cUceRWCallContext::termContext()
{
    m_asTimers.cancelAllTimers();
    m_itsTimers.cancelAllTimers();
    m_otsTimers.cancelAllTimers();
}

void cUceRWCallContext::setASideCallInfo(uceModelID_t side)
{
    CTX_TRACE(4, "CTX[setASideCallInfo]:  Setting ASideCallSideInfo to %d", side);
    m_aSide = side;
}

void cUceRWCallContext::setBSideCallInfo(uceModelID_t side)
{
    if (side != 0 && side != 1) {
        CTX_TRACE(2, "CTX[setBSideCallInfo]:  Invalid callside=%d", side);
        return;
    }
    CTX_TRACE(4, "CTX[setBSideCallInfo]:  Setting BSideCallInfo to side=%d", side);
    m_bSide = side;
}

int32_t cUceRWCallContext::getLegSignalingManagerType(int side) const
{
    if (side != 0 && side != 1) {
        CTX_TRACE(3, "CTX[getLegSignalingManagerType]:  Invalid leg=%d", side);
        return 0;
    }
    return m_legs[side].smKind;
}

void cUceRWCallContext::setLegSignalingManagerType(int side, int32_t kind)
{
    if (side != 0 && side != 1) {
        CTX_TRACE(3, "CTX[setLegSignalingManagerType]:  Invalid leg=%d", side);
        return;
    }
    CTX_TRACE(4, "CTX[setLegSignalingManagerType]:  Setting Signaling Manager to %d for side %d", kind, side);
    m_legs[side].smKind = kind;
    if (isLocalContextOk()) m_local->syncDataChanged[side] = 1;
}

const char* cUceRWCallContext::getLegSignalingManagerAlias(int side) const
{
    if (side != 0 && side != 1) {
        CTX_TRACE(3, "CTX[getLegSignalingManagerAlias]:  Invalid leg=%d", side);
        return nullptr;
    }
    return m_legs[side].alias;
}

int cUceRWCallContext::setLegSignalingManagerAlias(int side, const char* alias)
{
    if ((side != 0 && side != 1) || alias == nullptr) {
        CTX_TRACE(3, "CTX[setLegSignalingManagerAlias]:  Invalid leg=%d", side);
        return 0;
    }
    std::strncpy(m_legs[side].alias, alias, sizeof m_legs[side].alias);
    m_legs[side].alias[15] = '\0';
    CTX_TRACE(4, "CTX[setLegSignalingManagerAlias]:  Setting leg sigNaling manager alias (%s), leg=%d",
              m_legs[side].alias, side);
    return 1;
}

int cUceRWCallContext::getLegContextID(int side, sCommonContextId& id) const
{
    if (side != 0 && side != 1) {
        CTX_TRACE(3, "CTX[getLegContextID]:  Error getting leg context ID -- leg is invalid");
        return 1;
    }
    id = m_legs[side].contextId;
    return 0;
}

int cUceRWCallContext::setLegContextID(int side, const sCommonContextId& id)
{
    if (side != 0 && side != 1) {
        CTX_TRACE(3, "CTX[setLegContextID]:  Error setting leg context ID -- leg is invalid");
        return 1;
    }
    m_legs[side].contextId = id;
    CTX_TRACE(4, "CTX[setLegContextID]:  Setting leg=%d ContextID to %s", side, ctxToStr(id));
    return 0;
}

void cUceRWCallContext::setStatusIndication2(uint64_t m)
{
    if (m == 0x2) CTX_TRACE(4, "CTX[setStatusIndication2]:  Setting UCE_IND2_SECURITY_KEY_USED flag");
    m_status[1] |= m;
}

void cUceRWCallContext::clearStatusIndication2(uint64_t m)
{
    if (m == 0x2) CTX_TRACE(4, "CTX[clearStatusIndication2]:  Clearing UCE_IND2_SECURITY_KEY_USED flag");
    m_status[1] &= ~m;
}

void cUceRWCallContext::setCallTraceActive(const cUceBaseMsg* msg)
{
    if (isCallTraceActive() || msg == nullptr) return;
    setStatusIndication(UCE_IND_CALL_TRACE_ACTIVE);
    m_callTraceId = static_cast<uint32_t>(msg->m_traceId);
}

void cUceRWCallContext::setMediaServerActive(bool on)
{
    if (on) {
        setStatusIndication(UCE_IND_MEDIA_SERVER_ACTIVE);
        CTX_TRACE(4, "CTX[setMediaServerActive]:  MediaServer Set to Active");
    } else {
        clearStatusIndication(UCE_IND_MEDIA_SERVER_ACTIVE);
        CTX_TRACE(4, "CTX[setMediaServerActive]:  MediaServer Set to InActive");
    }
}

int cUceRWCallContext::setLegMsGateway(int leg, int16_t gatewayIndex, const char* circuitId)
{
    if (leg < 0 || leg >= static_cast<int>(std::size(m_msGateways))) return 1;
    sMsGateway& slot = m_msGateways[leg];
    std::memset(slot.circuitId, 0, sizeof slot.circuitId);
    if (circuitId != nullptr) std::memcpy(slot.circuitId, circuitId, ::strnlen(circuitId, sizeof slot.circuitId - 1));
    slot.gatewayIndex = gatewayIndex;
    CTX_TRACE(4, "CTX[setLegMsGateway]:  leg=%d gateway=%d circuit=%s", leg, gatewayIndex, slot.circuitId);
    return 0;
}

int cUceRWCallContext::getLegMsGateway(int leg, int16_t& gatewayIndex, char (&circuitId)[16]) const
{
    if (leg < 0 || leg >= static_cast<int>(std::size(m_msGateways))) return 1;
    const sMsGateway& slot = m_msGateways[leg];
    if (slot.gatewayIndex < 0 || slot.circuitId[0] == '\0') return 1;
    gatewayIndex = static_cast<int16_t>(slot.gatewayIndex);
    std::memset(circuitId, 0, sizeof circuitId);
    std::memcpy(circuitId, slot.circuitId, ::strnlen(slot.circuitId, sizeof slot.circuitId - 1));
    return 0;
}

void cUceRWCallContext::clearLegMsGateways()
{
    for (sMsGateway& slot : m_msGateways) {
        std::memset(slot.circuitId, 0, sizeof slot.circuitId);
        slot.gatewayIndex = -1;
    }
}

bool cUceRWCallContext::isReleaseMsgBuffered()
{
    if ((m_bufferFlags & UCE_BUF_FLAG_RELEASE) == 0) return false;
    if (m_releaseOwnerPid != my_pid) {
        m_bufferFlags &= ~UCE_BUF_FLAG_RELEASE;
        return false;
    }
    return true;
}

int cUceRWCallContext::getBufferedReleaseMsg(cUceRelease*& msg)
{
    msg = nullptr;
    if (!isReleaseMsgBuffered() || m_bufferedRelease == nullptr) return 1;
    msg = m_bufferedRelease;
    return 0;
}

int cUceRWCallContext::setBufferedReleaseMsg(const cUceBaseMsg* msg)
{
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_RELEASE) {
        CTX_TRACE(2, "CTX[setBufferedReleaseMsg]:  Error storing Release msg, non Release msg passed in.");
        return 1;
    }
    const bool buffered = isReleaseMsgBuffered();
    if (buffered && m_bufferedRelease != nullptr && static_cast<const void*>(m_bufferedRelease) != msg) {
        CTX_TRACE(4, "CTX[setBufferedReleaseMsg]:  Deleting existing buffered release message %p for %p replacement",
                  static_cast<void*>(m_bufferedRelease), static_cast<const void*>(msg));
        dropReleaseCopy(m_bufferedRelease);
        m_bufferedRelease = nullptr;
    }
    if (static_cast<const void*>(m_bufferedRelease) == msg && m_bufferedRelease != nullptr &&
        (buffered || m_releaseOwnerPid == my_pid)) {
        CTX_TRACE(4, "CTX[setBufferedReleaseMsg]:  Trying to copy member data over member data, skipping.");
    } else {
        uint32_t pduLength = 0;
        std::memcpy(&pduLength, reinterpret_cast<const uint8_t*>(msg) + cUceRelease::kPduLengthOffset, 4);
        uint64_t bytes = uint64_t{cUceRelease::kPduOffset} + pduLength;
        if (bytes > sizeof(cUceRelease)) bytes = sizeof(cUceRelease);
        m_bufferedRelease = newReleaseCopy(msg, static_cast<size_t>(bytes));
    }
    m_bufferFlags |= UCE_BUF_FLAG_RELEASE;
    m_releaseOwnerPid = my_pid;
    return 0;
}

int cUceRWCallContext::clearBufferedReleaseMsg()
{
    cUceRelease* msg = nullptr;
    if (getBufferedReleaseMsg(msg) != 0) return 1;
    dropReleaseCopy(msg);
    m_bufferedRelease = nullptr;
    m_bufferFlags &= ~UCE_BUF_FLAG_RELEASE;
    return 0;
}

bool cUceRWCallContext::isOutgoingSetupMsgBuffered()
{
    if ((m_bufferFlags & UCE_BUF_FLAG_SETUP) == 0) return false;
    if (m_setupOwnerPid != my_pid) {
        m_bufferFlags &= ~UCE_BUF_FLAG_SETUP;
        return false;
    }
    return true;
}

int cUceRWCallContext::getBufferedOutgoingSetupMsg(cUceSetup*& msg)
{
    msg = nullptr;
    if (!isOutgoingSetupMsgBuffered() || m_bufferedSetup == nullptr) return 1;
    msg = m_bufferedSetup;
    return 0;
}

int cUceRWCallContext::setBufferedOutgoingSetupMsg(cUceBaseMsg* msg)
{
    if (msg == nullptr ||
        (msg->m_messageId != UCE_MSGTYPE_SETUP && msg->m_messageId != UCE_MSGTYPE_SETUPREQUEST)) {
        CTX_TRACE(2, "CTX[setBufferedOutgoingSetupMsg]:  Error storing Setup msg, non Setup msg passed in.");
        return 1;
    }
    m_bufferedSetup = reinterpret_cast<cUceSetup*>(msg);
    m_bufferFlags |= UCE_BUF_FLAG_SETUP;
    m_setupOwnerPid = my_pid;
    return 0;
}

uint8_t* cUceRWCallContext::getOrigSetupMsg() const { return isLocalContextOk() ? m_local->origSetup : nullptr; }

void cUceRWCallContext::setOrigSetupMsg(uint8_t* msg)
{
    if (isLocalContextOk()) m_local->origSetup = msg;
}

bool cUceRWCallContext::packSetupImage()
{
    if (!isLocalContextOk()) return false;
    sLocalContextInfo* local = m_local;
    if (local->origSetup == nullptr || local->packedSetup != nullptr || local->origSetupLen > UCE_RO_CONTEXT_SIZE)
        return false;
    const bool buffered = isOutgoingSetupMsgBuffered();
    // A buffered SETUP of its own (a second image) keeps the call's images whole.
    if (buffered && m_bufferedSetup != reinterpret_cast<cUceSetup*>(local->origSetup)) return false;
    std::size_t size = 0;
    uint8_t* packed = ucePackImage(local->origSetup, UCE_RO_CONTEXT_SIZE, size);
    if (packed == nullptr) return false;
    local->packedSetup = packed;
    local->packedSetupSize = static_cast<uint32_t>(size);
    local->setupBufferedAtRest = buffered ? 1 : 0;
    if (buffered) m_bufferedSetup = nullptr;
    CTX_TRACE(5, "CTX[packSetupImage]:  set-up image of %u bytes packed into %u", UCE_RO_CONTEXT_SIZE,
              local->packedSetupSize);
    return true;
}

void cUceRWCallContext::commitPackedSetupImage()
{
    if (!isSetupImagePacked()) return;
    std::free(m_local->origSetup);
    m_local->origSetup = nullptr;
}

void cUceRWCallContext::dropPackedSetupImage()
{
    if (!isSetupImagePacked()) return;
    sLocalContextInfo* local = m_local;
    std::free(local->packedSetup);
    local->packedSetup = nullptr;
    local->packedSetupSize = 0;
    if (local->setupBufferedAtRest != 0 && m_bufferedSetup == nullptr)
        m_bufferedSetup = reinterpret_cast<cUceSetup*>(local->origSetup);
    local->setupBufferedAtRest = 0;
}

bool cUceRWCallContext::unpackSetupImage()
{
    if (!isLocalContextOk()) return false;
    sLocalContextInfo* local = m_local;
    bool unpacked = false;
    if (local->packedSetup != nullptr) {
        // An image whose packing was never committed is still whole.
        if (local->origSetup == nullptr) {
            auto* image = static_cast<uint8_t*>(std::malloc(UCE_RO_CONTEXT_SIZE));
            if (image == nullptr) {
                CTX_TRACE(1, "CTX[unpackSetupImage]:  set-up image memory allocation error");
                OpLogReport("src/uceContextHdlr", __LINE__, 29, 2, 0x320002,
                            "DIST<%d>  get_ctx_from_callid:SetupMsg Mem allocation Error", my_pid);
                std::abort();
            }
            if (!uceUnpackImage(local->packedSetup, local->packedSetupSize, image, UCE_RO_CONTEXT_SIZE)) {
                // Never so for a form packSetupImage made: the call goes on
                // with an empty SETUP rather than bytes of no meaning.
                CTX_TRACE(1, "CTX[unpackSetupImage]:  packed set-up image of %u bytes does not unpack",
                          local->packedSetupSize);
                new (image) cUceRCallContext();
            }
            local->origSetup = image;
        }
        std::free(local->packedSetup);
        local->packedSetup = nullptr;
        local->packedSetupSize = 0;
        unpacked = true;
    }
    // The record read may be one stored while the image was packed (also
    // after an event that unpacked it and stored nothing): its buffered
    // SETUP is the image.
    if (local->setupBufferedAtRest != 0 && (m_bufferFlags & UCE_BUF_FLAG_SETUP) != 0 && m_setupOwnerPid == my_pid &&
        m_bufferedSetup == nullptr)
        m_bufferedSetup = reinterpret_cast<cUceSetup*>(local->origSetup);
    return unpacked;
}

sLocalContextInfo* cUceRWCallContext::takeLocalPart()
{
    if (!isLocalContextOk()) return nullptr;
    sLocalContextInfo* local = m_local;
    m_local = nullptr;
    return local;
}

bool cUceRWCallContext::putLocalPart(sLocalContextInfo* local)
{
    if (local == nullptr || m_origUcePid != my_pid || m_local != nullptr) return false;
    m_local = local;
    return true;
}

void cUceRWCallContext::incrementFacLoopCounter()
{
    if (isLocalContextOk() && m_local->facLoopCounter < UINT16_MAX) ++m_local->facLoopCounter;
}

void cUceRWCallContext::resetFacLoopCounter()
{
    if (isLocalContextOk()) m_local->facLoopCounter = 0;
}

bool cUceRWCallContext::isFacInLoop() const { return isLocalContextOk() && m_local->facLoopCounter >= 50; }

uint16_t cUceRWCallContext::getOTSRelCount() const
{
    if (!isLocalContextOk()) return 0;
    CTX_TRACE(UCE_LVL_DETAIL, "CTX[getOTSRelCount]:  OTS retry count is now: %d", m_local->otsRelCount);
    return m_local->otsRelCount;
}

void cUceRWCallContext::setOTSRelCount(uint16_t count)
{
    if (isLocalContextOk()) m_local->otsRelCount = count;
}

uint16_t cUceRWCallContext::getITSRelCount() const
{
    if (!isLocalContextOk()) return 0;
    CTX_TRACE(UCE_LVL_DETAIL, "CTX[getITSRelCount]:  ITS retry count is now: %d", m_local->itsRelCount);
    return m_local->itsRelCount;
}

void cUceRWCallContext::setITSRelCount(uint16_t count)
{
    if (isLocalContextOk()) m_local->itsRelCount = count;
}

uint8_t* cUceRWCallContext::getOrigSetupReqMsg() const
{
    return isLocalContextOk() ? m_local->origSetupReq : nullptr;
}

void cUceRWCallContext::setOrigSetupReqMsg(uint8_t* msg)
{
    if (isLocalContextOk()) m_local->origSetupReq = msg;
}

uint16_t cUceRWCallContext::getOrigSetupMsgLen() const { return isLocalContextOk() ? m_local->origSetupLen : 0; }

void cUceRWCallContext::setOrigSetupMsgLen(uint16_t len)
{
    if (isLocalContextOk()) m_local->origSetupLen = len;
}

uint16_t cUceRWCallContext::getOrigSetupReqMsgLen() const { return isLocalContextOk() ? m_local->origSetupReqLen : 0; }

void cUceRWCallContext::setOrigSetupReqMsgLen(uint16_t len)
{
    if (isLocalContextOk()) m_local->origSetupReqLen = len;
}

int cUceRWCallContext::saveMsg(const cUceBaseMsg* msg)
{
    if (msg == nullptr || !isLocalContextOk() || m_local->savedMsgs.addMsg(msg) != 0) return 1;
    CTX_TRACE(4, "CTX[saveMsg]:  Message saved in local context, type=%d, count=%d", msg->m_messageId,
              m_local->savedMsgs.getMsgCount());
    return 0;
}

int32_t cUceRWCallContext::getSavedMsgsCount()
{
    const cUceBuffMsgList* saved = getSavedMsgs();
    return saved != nullptr ? saved->getMsgCount() : 0;
}

bool cUceRWCallContext::isStartHoldTimeSet()
{
    return UceRWcontext != nullptr && (UceRWcontext->m_startOfHold[0] != 0 || UceRWcontext->m_startOfHold[1] != 0);
}

void cUceRWCallContext::resetMediaRedirectionInfo()
{
    constexpr uint64_t kInd3SdpAnswerPendingIgnoreRedirection = 0x400;
    if (UceRWcontext == nullptr) return;
    if (UceRWcontext->checkStatusIndication3(kInd3SdpAnswerPendingIgnoreRedirection))
        CTX_TRACE(4, "CTX[resetMediaRedirectionInfo]:  Reset SDPANSPEND_IGNOREREDIR");
    UceRWcontext->clearStatusIndication3(kInd3SdpAnswerPendingIgnoreRedirection);
}

uint16_t cUceRWCallContext::getUceMsgCount() const { return isLocalContextOk() ? m_local->uceMsgCount : 0; }

void cUceRWCallContext::increaseUceMsgCount()
{
    if (isLocalContextOk()) ++m_local->uceMsgCount;
}

int cUceRWCallContext::setTraceIdentifier(const char* text)
{
    if (!isLocalContextOk()) return 0;
    if (text == nullptr || text[0] == '\0') {
        CTX_TRACE(5, "CTX[setTraceIdentifier]): traceId is empty or null");
        return 0;
    }
    std::strncpy(m_local->userTraceIdentifier, text, sizeof m_local->userTraceIdentifier - 1);
    m_local->userTraceIdentifier[sizeof m_local->userTraceIdentifier - 1] = '\0';
    // Both sides' synchronisation data carry the identifier.
    setSynchDataChanged(0);
    setSynchDataChanged(1);
    CTX_TRACE(5, "CTX[setTraceIdentifier]):  traceId= %s", m_local->userTraceIdentifier);
    return 1;
}

const char* cUceRWCallContext::getTraceIdentifier() const
{
    return isLocalContextOk() ? m_local->userTraceIdentifier : "";
}

int cUceRWCallContext::getServicesContext(cServicesContext*& ctx) const
{
    ctx = nullptr;
    if (m_servicesContext == nullptr || m_servicesOwnerPid != my_pid) return 1;
    ctx = m_servicesContext;
    return 0;
}

void cUceRWCallContext::setServicesContext(cServicesContext* ctx)
{
    m_servicesContext = ctx;
    m_servicesOwnerPid = my_pid;
}

void cUceRWCallContext::setMediaServerContext(cSvcMsContext* ctx)
{
    m_mediaServerContext = ctx;
    m_mediaServerOwnerPid = my_pid;
}

int cUceRWCallContext::getMediaServerContext(cSvcMsContext*& ctx)
{
    ctx = nullptr;
    if (m_mediaServerContext == nullptr) return 0;
    if (m_mediaServerOwnerPid != my_pid) {
        m_mediaServerContext = nullptr;
        return 0;
    }
    ctx = m_mediaServerContext;
    return 1;
}

int cUceRWCallContext::getUceFixedSizedRepos1(cUceFixedSizedRepos1*& repos) const
{
    repos = nullptr;
    if (m_repos1 == nullptr) {
        CTX_TRACE(3, "CTX[getUceFixedSizedRepos1]:  Failed due to NULL m_repos1");
        return 0;
    }
    if (m_repos1OwnerPid != my_pid) {
        CTX_TRACE(3, "CTX[getUceFixedSizedRepos1]:  Failed due to invalid pid");
        return 0;
    }
    repos = m_repos1;
    return 1;
}

cUceFixedSizedRepos1* cUceRWCallContext::ownUceFixedSizedRepos1()
{
    cUceFixedSizedRepos1* repos = nullptr;
    if (getUceFixedSizedRepos1(repos) == 0) return nullptr;
    if (repos->isNoneYet()) m_repos1 = repos = new cUceFixedSizedRepos1();
    return repos;
}

int32_t cUceRWCallContext::getCauseValue() const { return isLocalContextOk() ? m_local->causeValue : 31; }

void cUceRWCallContext::setCauseValue(int32_t cause)
{
    if (!isLocalContextOk()) return;
    m_local->causeValue = cause;
    CTX_TRACE(4, "CTX[setCauseValue]:  causeValue is set to %d", cause);
}

void cUceRWCallContext::setLongCallDurationTimerFlag(bool on)
{
    if (on)
        m_callFlags |= 0x1;
    else
        m_callFlags &= static_cast<uint8_t>(~0x1);
}

void cUceRWCallContext::clearOwnerPids()
{
    m_origUcePid = 0;
    m_setupOwnerPid = 0;
    m_releaseOwnerPid = 0;
    m_servicesOwnerPid = 0;
    m_mediaServerOwnerPid = 0;
    m_repos1OwnerPid = 0;
}

bool cUceRWCallContext::checkStoredRecord()
{
    bool sound = true;
    // A field ending in its terminator (most are padded with zeros) needs no search.
    auto terminate = [&sound](char* text, size_t size) {
        if (text[size - 1] != '\0' && std::memchr(text, '\0', size) == nullptr) {
            text[size - 1] = '\0';
            sound = false;
        }
    };
    terminate(m_myUceAlias, sizeof m_myUceAlias);
    for (sleg_t& leg : m_legs) terminate(leg.alias, sizeof leg.alias);
    terminate(m_aSideAgentDn, sizeof m_aSideAgentDn);
    terminate(m_bSideAgentDn, sizeof m_bSideAgentDn);
    terminate(m_pnp.resourcePriority1, sizeof m_pnp.resourcePriority1);
    terminate(m_pnp.resourcePriority2, sizeof m_pnp.resourcePriority2);
    for (auto& g : m_msGateways) terminate(g.circuitId, sizeof g.circuitId);
    if (!m_repos.consistent()) {
        CTX_TRACE(2, "CTX[checkStoredRecord]:  damaged observer repository dropped");
        m_repos.initialize();
        sound = false;
    }
    if (m_aSide != 0 && m_aSide != 1) {
        m_aSide = 0;
        sound = false;
    }
    if (m_bSide != 0 && m_bSide != 1) {
        m_bSide = 1;
        sound = false;
    }
    return sound;
}

void cUceRWCallContext::getSilmDn(int field, char* out, size_t size) const
{
    if (out == nullptr || size == 0) return;
    const char* dn = field == 0 ? m_aSideAgentDn : m_bSideAgentDn;
    const size_t n = ::strnlen(dn, sizeof m_aSideAgentDn - 1);
    const size_t copied = n < size - 1 ? n : size - 1;
    std::memcpy(out, dn, copied);
    out[copied] = '\0';
}

void cUceRWCallContext::setSilmDn(int field, const char* dn)
{
    char* target = field == 0 ? m_aSideAgentDn : m_bSideAgentDn;
    std::memset(target, 0, sizeof m_aSideAgentDn);
    if (dn != nullptr) std::memcpy(target, dn, ::strnlen(dn, sizeof m_aSideAgentDn - 1));
}

uint32_t cUceRWCallContext::getSilmDnWord(int field) const
{
    uint32_t word = 0;
    std::memcpy(&word, field == 0 ? m_aSideAgentDn : m_bSideAgentDn, sizeof word);
    return word;
}

void cUceRWCallContext::setSilmDnWord(int field, uint32_t word)
{
    std::memcpy(field == 0 ? m_aSideAgentDn : m_bSideAgentDn, &word, sizeof word);
}
