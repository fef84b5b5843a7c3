// SDP helpers for call-engine messages: the SDP record of a call, the
// copies of the stored SDP into call-engine messages, comparisons and the
// stable o= and m= lines.
#include "sipSdp.h"

#include "UceProgress.h"
#include "UceSetup.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipQMessageDelete.h"
#include "sipTrace.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// Flat copy into a cleared holder.
void copySdp(cSdpNegotiator& dst, const cSdpNegotiator& src)
{
    dst.clear();
    dst.setObject(src);
}

constexpr const char* kNoSdpForUce = "ERROR::SDP:: Failed to update UCE msg with SDP, Release call.....";
} // namespace

// ---- record ----------------------------------------------------------------------

cSdp::cSdp(const cSdpNegotiator* sdp) : m_oAndMLinesMaintained(0), m_prevOLineSaved(0), m_sdpChangedInMediaInfo(0)
{
    m_nwSideSdp.clear();
    m_uceSideSdp.clear();
    SIP_TRACE(SIP_TRC_DETAIL, "INFO: Updating NW Side Sdp in Context");
    if (sdp != nullptr && sdp->isSdpPresent())
        m_nwSideSdp.setObject(*sdp);
}

cSdp::cSdp(sUnfilled) : m_oAndMLinesMaintained(0), m_prevOLineSaved(0), m_sdpChangedInMediaInfo(0) {}

cSdp::~cSdp()
{
    clearPrevOLine();
}

void cSdp::sipUpdateNwSdp(const cSdpNegotiator* sdp)
{
    if (sdp != nullptr && sdp->isSdpPresent())
        copySdp(m_nwSideSdp, *sdp);
}

void cSdp::sipUpdateUceSdp(const cSdpNegotiator* sdp)
{
    if (sdp != nullptr && sdp->isSdpPresent())
        copySdp(m_uceSideSdp, *sdp);
}

bool cSdp::isConnetionModeSendOnly() const
{
    return m_nwSideSdp.getSdpSessionMode() == SDP_MODE_SENDONLY;
}

void cSdp::savePrevOLine(char* line, int32_t length)
{
    clearPrevOLine();
    m_prevOLine = line;
    m_prevOLineLen = length;
    m_prevOLineSaved = 1;
}

void cSdp::clearPrevOLine()
{
    delete[] m_prevOLine;  // the negotiator hands o= lines out with new[]
    m_prevOLine = nullptr;
    m_prevOLineLen = 0;
    m_prevOLineSaved = 0;
}

namespace
{
// Shared frame of the two "different" tests: a missing input counts as
// different; `compare` answers 1 for different.
template <typename F>
bool isDifferent(cSdp* origSdp, cSdpNegotiator* sdp, const char* what, F compare)
{
    if (sdp == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "sdp was NULL.");
        return true;
    }
    if (origSdp == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "origSdpMsg was NULL.");
        return true;
    }
    const bool diff = compare(origSdp->m_nwSideSdp, sdp) == 1;
    SIP_TRACE(SIP_TRC_INFO, "SDP %s diff: %s.", what, diff ? "true" : "false");
    return diff;
}
} // namespace

bool cSdp::isSdpOLineDifferent(cSdp* origSdp, cSdpNegotiator* sdp)
{
    return isDifferent(origSdp, sdp, "originator",
                       [](const cSdpNegotiator& a, const cSdpNegotiator* b) { return a.compareSdpOLine(b); });
}

bool cSdp::isSdpBodyDifferent(cSdp* origSdp, cSdpNegotiator* sdp)
{
    return isDifferent(origSdp, sdp, "body",
                       [](const cSdpNegotiator& a, const cSdpNegotiator* b) { return a.compareSdpByBody(b); });
}

int cSdp::compareSdpByBodyExcludeMikey(const cSdpNegotiator* a, const cSdpNegotiator* b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    // Two full copies: the inputs stay untouched.
    auto copyA = std::make_unique<cSdpNegotiator>();
    auto copyB = std::make_unique<cSdpNegotiator>();
    copySdp(*copyA, *a);
    copySdp(*copyB, *b);
    copyA->sdpRemoveMikeyAttribute();
    copyB->sdpRemoveMikeyAttribute();
    const int result = copyA->compareSdpByBody(copyB.get());
    SIP_TRACE(SIP_TRC_INFO, "return sameSDP = %s", result == 0 ? "true" : "false");
    return result;
}

// ---- the packed record --------------------------------------------------------------

cSdpPacked* cSdpPacked::pack(cSdp* record)
{
    if (record == nullptr)
        return nullptr;
    const unsigned int nw = record->m_nwSideSdp.getObjectSize();
    const unsigned int uce = record->m_uceSideSdp.getObjectSize();
    void* where = spiPoolTryAlloc(sizeof(cSdpPacked) + nw + uce);
    if (where == nullptr)
        return nullptr;
    auto* packed = new (where) cSdpPacked();
    packed->m_nwSize = static_cast<uint16_t>(nw);
    packed->m_uceSize = static_cast<uint16_t>(uce);
    std::memcpy(packed->bytes(), static_cast<const void*>(&record->m_nwSideSdp), nw);
    std::memcpy(packed->bytes() + nw, static_cast<const void*>(&record->m_uceSideSdp), uce);
    packed->m_prevOLine = record->m_prevOLine;
    packed->m_prevOLineLen = record->m_prevOLineLen;
    packed->m_oAndMLinesMaintained = record->m_oAndMLinesMaintained;
    packed->m_prevOLineSaved = record->m_prevOLineSaved;
    packed->m_sdpChangedInMediaInfo = record->m_sdpChangedInMediaInfo;
    record->m_prevOLine = nullptr;  // moved over: the record's end must not free it
    delete record;
    return packed;
}

cSdp* cSdpPacked::restore(cSdpPacked* packed)
{
    if (packed == nullptr)
        return nullptr;
    auto* record = new (std::nothrow) cSdp(cSdp::sUnfilled{});
    if (record == nullptr)
        return nullptr;
    // Each side as a cleared object would be after a copy of the packed bytes.
    auto fill = [](cSdpNegotiator& side, const unsigned char* from, std::size_t size) {
        auto* to = reinterpret_cast<unsigned char*>(&side);
        std::memcpy(to, from, size);
        std::memset(to + size, 0, sizeof(cSdpNegotiator) - size);
    };
    fill(record->m_nwSideSdp, packed->bytes(), packed->m_nwSize);
    fill(record->m_uceSideSdp, packed->bytes() + packed->m_nwSize, packed->m_uceSize);
    record->m_prevOLine = packed->m_prevOLine;
    record->m_prevOLineLen = packed->m_prevOLineLen;
    record->m_oAndMLinesMaintained = packed->m_oAndMLinesMaintained & 1u;
    record->m_prevOLineSaved = packed->m_prevOLineSaved & 1u;
    record->m_sdpChangedInMediaInfo = packed->m_sdpChangedInMediaInfo & 1u;
    packed->m_prevOLine = nullptr;
    destroy(packed);
    return record;
}

void cSdpPacked::destroy(cSdpPacked* packed) noexcept
{
    if (packed == nullptr)
        return;
    delete[] packed->m_prevOLine;
    const std::size_t size = packed->size();
    packed->~cSdpPacked();
    spiPoolFree(packed, size);
}

// ---- records opened during a message --------------------------------------------------

namespace
{
struct sOpenRecord
{
    cSipContext* ctx;
    const cSdp* record;
};

// A process thread handles one message at a time, and a context is handled
// by one thread at a time: the list is the thread's own.
struct sOpenRecords
{
    int depth = 0;
    std::vector<sOpenRecord> open;
};
thread_local sOpenRecords t_openRecords;
} // namespace

cSdpRecordScope::cSdpRecordScope()
{
    ++t_openRecords.depth;
}

cSdpRecordScope::~cSdpRecordScope()
{
    sOpenRecords& list = t_openRecords;
    if (--list.depth > 0)
        return;
    for (const sOpenRecord& entry : list.open)
    {
        // A record freed meanwhile (its call ended, or it was replaced) is
        // no longer the context's: only the context's current record packs.
        if (entry.ctx->m_sdpMsg == entry.record)
            entry.ctx->packSdpRecord();
    }
    list.open.clear();
}

void cSdpRecordScope::noteOpened(cSipContext* ctx, const cSdp* record)
{
    sOpenRecords& list = t_openRecords;
    if (list.depth > 0 && ctx != nullptr && record != nullptr)
        list.open.push_back({ctx, record});
}

// ---- the context's records ---------------------------------------------------------

cSdp* cSipContext::openSdpRecord() const
{
    if (m_sdpPacked == nullptr)
        return m_sdpMsg;
    cSdp* record = cSdpPacked::restore(m_sdpPacked);
    if (record == nullptr)
        return nullptr;
    m_sdpPacked = nullptr;
    m_sdpMsg = record;
    cSdpRecordScope::noteOpened(const_cast<cSipContext*>(this), record);
    return record;
}

bool cSipContext::packSdpRecord()
{
    if (m_sdpMsg == nullptr)
        return true;
    cSdpPacked* packed = cSdpPacked::pack(m_sdpMsg);
    if (packed == nullptr)
        return false;
    m_sdpMsg = nullptr;
    m_sdpPacked = packed;
    return true;
}

void cSipContext::freeSdpRecord()
{
    delete m_sdpMsg;
    m_sdpMsg = nullptr;
    cSdpPacked::destroy(m_sdpPacked);
    m_sdpPacked = nullptr;
}

cSipContext::~cSipContext()
{
    freeProcessLocal();
    // A request held for later processing belongs to this context alone.
    delete m_savedSipMsg;
    m_savedSipMsg = nullptr;
    freeSdpRecord();
    delete m_tempSdpMsg;
    delete m_cachedSdpMsg;
    m_tempSdpMsg = m_cachedSdpMsg = nullptr;
}

cSdp* cSipContext::sdpRecordMade()
{
    if (cSdp* record = getSdpMsg(); record != nullptr || m_sdpPacked != nullptr)
        return record;
    m_sdpMsg = new cSdp();
    cSdpRecordScope::noteOpened(this, m_sdpMsg);
    return m_sdpMsg;
}

void cSipContext::sipUpdateNetworkSideSdp(const cSdpNegotiator* sdp)
{
    if (cSdp* record = sdpRecordMade(); record != nullptr)
        record->sipUpdateNwSdp(sdp);
}

void cSipContext::sipUpdateUceSideSdp(const cSdpNegotiator* sdp)
{
    cSdp* record = sdpRecordMade();
    // The stored and backed-up descriptions are filed with the results.
    SIP_CALL_RESULT_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "INFO: Updating Uce Side Sdp in Context");
    if (record != nullptr)
        record->sipUpdateUceSdp(sdp);
}

void cSipContext::sipUpdateCachedSdp(const cSdpNegotiator* sdp)
{
    if (m_cachedSdpMsg == nullptr)
        m_cachedSdpMsg = new cSdp();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "INFO: Cached Network SDP\n");
    m_cachedSdpMsg->sipUpdateNwSdp(sdp);
    m_bits.m_cachedSdpHeld = 1;
}

void cSipContext::sipUpdateSdpBackup(bool networkSide)
{
    if (getSdpMsg() == nullptr)
        return;
    if (m_tempSdpMsg == nullptr)
        m_tempSdpMsg = new cSdp();
    if (networkSide)
        m_tempSdpMsg->sipUpdateNwSdp(&getSdpMsg()->m_nwSideSdp);
    else
        m_tempSdpMsg->sipUpdateUceSdp(&getSdpMsg()->m_uceSideSdp);
    SIP_CALL_RESULT_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "Backup sdp to m_tempSdpMsg location [%p]",
                          static_cast<void*>(m_tempSdpMsg));
}

bool cSipContext::nwSideMikey() const
{
    const cSdp* record = getSdpMsg();
    return record != nullptr && record->m_nwSideSdp.isMikeyPresent();
}

bool cSipContext::nwSideSDES() const
{
    const cSdp* record = getSdpMsg();
    return record != nullptr && record->m_nwSideSdp.isSDESPresent();
}

bool cSipContext::nwSideANAT() const
{
    const cSdp* record = getSdpMsg();
    return record != nullptr && record->m_nwSideSdp.isAnatPresent();
}

bool cSipContext::nwSideICE() const
{
    const cSdp* record = getSdpMsg();
    return record != nullptr && record->m_nwSideSdp.isFullIcePresent();
}

int cSipContext::noSdpResult() const
{
    // A QSIG call may go on without SDP; any other call is released.
    if (getApplKind() == SIP_APPL_QSIG)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "INFO: NO SDP for QSIG, continue....");
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "%s", kNoSdpForUce);
    return 1;
}

int cSipContext::updateSdpInUceMsg(cSdpNegotiator& msgSdp, cSip* sip, cUceSetup* setup)
{
    if (getSdpMsg() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "%s", kNoSdpForUce);
        return 1;
    }
    if (getSdpMsg()->m_nwSideSdp.isSdpPresent())
    {
        auto copy = std::make_unique<cSdpNegotiator>();
        copySdp(*copy, getSdpMsg()->m_nwSideSdp);
        cSipBaseCallpAppl* appl = getSipAppl();
        cSipDialogBase* dialog = getApplicationDialog();
        if (appl != nullptr && dialog != nullptr)
        {
            appl->handleDialogProxySDPResponse(*copy, this, sip);
            if (sipControl.m_anatSupport)
                appl->handleANATResponse(*copy, this);
            if (!(dialog->getDisableSrtp() && copy->getSdpSecurityType() == SDP_SECURITY_MIXED))
                appl->handleBestEffortSRTPResponse(*copy, this);
            if (setup != nullptr)
            {
                const bool ice = appl->handleRemoveIceAttr(*copy, sip, this);
                // Bit 0 of the SETUP's ICE indicator: the caller's Contact
                // announced ICE.
                setup->m_iceIndicator = static_cast<uint8_t>((setup->m_iceIndicator & ~1u) | (ice ? 1u : 0u));
                SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId,
                               "(%s) INFO: setupMsg.m_UceSetupData.m_contactMediaIceTag =%d", m_callId,
                               ice ? 1 : 0);
            }
        }
        copySdp(msgSdp, *copy);
        return 0;
    }
    return noSdpResult();
}

int cSipContext::updateCachedSdpInUceMsg(cSdpNegotiator& msgSdp)
{
    if (m_cachedSdpMsg == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "%s", kNoSdpForUce);
        return 1;
    }
    if (m_cachedSdpMsg->m_nwSideSdp.isSdpPresent())
    {
        copySdp(msgSdp, m_cachedSdpMsg->m_nwSideSdp);
        return 0;
    }
    return noSdpResult();
}

int cSipContext::updateSdpInProgressMsg(cUceProgress& progress)
{
    if (getSdpMsg() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId,
                       "ERROR::SDP:: Failed to update UCE Progress msg with SDP, Release call.....");
        return 1;
    }
    if (getSdpMsg()->m_nwSideSdp.isSdpPresent())
    {
        // The PROGRESS message's area is written as it stands, without clearing.
        static_assert(sizeof(progress.m_sdpNegotiator) == sizeof(cSdpNegotiator));
        std::memcpy(&progress.m_sdpNegotiator, &getSdpMsg()->m_nwSideSdp, sizeof(cSdpNegotiator));
        return 0;
    }
    return noSdpResult();
}

int cSipContext::handleSdpInUceMsg(cSdp* sdp, cSdpNegotiator& msgSdp, cSip* sip)
{
    if (sdp == nullptr)
        return 1;
    if (!sdp->m_nwSideSdp.isSdpPresent())
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "%s", kNoSdpForUce);
        return 1;
    }
    if (cSipBaseCallpAppl* appl = getSipAppl(); appl != nullptr)
    {
        if (sipControl.m_anatSupport)
            appl->handleANATResponse(sdp->m_nwSideSdp, this);
        appl->handleBestEffortSRTPResponse(sdp->m_nwSideSdp, this);
        appl->handleRemoveIceAttr(sdp->m_nwSideSdp, sip, this);
    }
    copySdp(msgSdp, sdp->m_nwSideSdp);
    return 0;
}

// ---- free helpers -------------------------------------------------------------------

bool sipSetSdpRecordingIndication(cSdpNegotiator& sdp)
{
    if (!sdp.isSdpPresent())
        return false;
    // The longest SDP text a negotiator gives back.
    constexpr std::size_t kMaxText = 20480;
    std::string text(kMaxText, '\0');
    if (sdp.getRawSDP(text.data(), text.size()) != 0)
        return false;
    text.resize(std::strlen(text.c_str()));
    if (text.find("a=record:") != std::string::npos)
        return true;
    const std::size_t media = text.find("\nm=");
    text.insert(media == std::string::npos ? text.size() : media + 1, "a=record:on\r\n");
    return text.size() < kMaxText && sdp.setRawSDP(text.c_str()) == 0;
}

bool compareSDP(cSdpNegotiator* sdp, cSipContext* ctx, bool excludeMikey)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Null SIP context");
        return false;
    }
    const bool traced = ctx->isCallTraced();
    const uint32_t id = ctx->getTraceId();
    if (sdp == nullptr || !sdp->isSdpPresent())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, id, "No new SDP to compare");
        return false;
    }
    cSdp* stored = ctx->getSdpMsg();
    if (stored == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, id, "Stored SDP is not available for comparison");
        return false;
    }
    int result = 0;
    if (sipControl.m_compareSdpBody != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, id, "Comparing SDP body, exclude mikey = %d", excludeMikey ? 1 : 0);
        result = excludeMikey ? cSdp::compareSdpByBodyExcludeMikey(&stored->m_nwSideSdp, sdp)
                              : stored->m_nwSideSdp.compareSdpByBody(sdp);
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, id, "Comparing only the SDP O line");
        result = stored->m_nwSideSdp.compareSdpOLine(sdp);
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, id, "SDP Comparison result: %d", result);
    return result == 0;
}

int sdpMaintainOandMlines(cSdpNegotiator* sdp, cSipContext* ctx)
{
    if (!sipControl.m_sdpSessionMaintainer && !sipControl.m_updateSdpSession)
        return 0;
    cSdp* record = ctx != nullptr ? ctx->getSdpMsg() : nullptr;
    if (sdp == nullptr || !sdp->isSdpPresent() || record == nullptr || !record->m_uceSideSdp.isSdpPresent())
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Cannot check O line changes - missing input SDP",
                  ctx != nullptr ? ctx->getCallId() : "");
        return 1;
    }
    if (sdp->isSdpVersionIncreased(&record->m_uceSideSdp) == 0)
    {
        char* line = nullptr;
        int length = 0;
        if (sdp->getOLine(line, length) == 0 && line != nullptr)
            record->savePrevOLine(line, length);
        else
            delete[] line;
        sdp->sdpModifyVersionAndMlines(&record->m_uceSideSdp, sipControl.m_updateSdpSession);
    }
    record->m_oAndMLinesMaintained = 1;
    return 0;
}

int setSipDummyIpAndPort(cSdpNegotiator& sdp, std::string& addr, int& port)
{
    addr = "0.0.0.0";
    port = 5060;
    if (!sdp.isSdpPresent())
    {
        SIP_TRACE(SIP_TRC_ERROR, "SDP IS NOT PRESENT Dummy SDP cannot be created.");
        return 1;
    }
    const int instance = sipCmnControl.getOwnAliasName() == "uagate_G1" ? 0 : 1;
    const eIPAddressVersion version = sdp.getIPAddressType();
    if (version == IP_ADDRESS_VERSION_6)
    {
        addr = sipControl.m_dummyConnIpv6Addr[instance];
        port = sipControl.m_dummyConnIpv6Port;
    }
    else
    {
        if (version != IP_ADDRESS_VERSION_4)
            SIP_TRACE(SIP_TRC_INFO, "SDP has IP Address Type in c-line that is neither IPV4 or IPV6.");
        addr = sipControl.m_dummyConnIpAddr[instance];
        port = sipControl.m_dummyConnPort;
    }
    // Without a configured address the dummy names the unspecified address of
    // the offer's family: an answer still goes out, and the peer sends its
    // media nowhere, rather than the dummy failing and the peer's own offer
    // going back to it as the answer.
    if (addr.empty())
    {
        addr = version == IP_ADDRESS_VERSION_6 ? "::" : "0.0.0.0";
        SIP_TRACE(SIP_TRC_INFO, "No dummy connection address configured, the dummy SDP names %s", addr.c_str());
    }
    SIP_TRACE(SIP_TRC_INFO, "Built dummyAddr=%s, dummyPort=%d", addr.c_str(), port);
    return 0;
}

const char* getSDPSecurityTypeString(eSecurityType type)
{
    switch (type)
    {
    case SDP_SECURITY_NONE: return "NO_MEDIA";
    case SDP_SECURITY_RTP: return "RTP_ONLY";
    case SDP_SECURITY_SRTP: return "SRTP_ONLY";
    case SDP_SECURITY_MIXED: return "BEST_EFFORT_SRTP";
    default: return "UNKNOWN SDP SECURITY TYPE";
    }
}
