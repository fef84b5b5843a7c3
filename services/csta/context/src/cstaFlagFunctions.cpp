// Flag words of this side and of the peer side.
#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaTrace.h"

namespace
{
constexpr const char* kSrc = "cstaFlagFunctions";

// The peer block of this side, or null (traced) for an invalid m_localSide.
sCstaaPcSpecificData* peerOf(const char* function)
{
    if (!g_pCstaSvcCtx)
        return nullptr;
    const int32_t local = g_pCstaSvcCtx->m_localSide;
    if (local != 0 && local != 1)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: invalid m_localSide %d", function, local);
        return nullptr;
    }
    return &svc_data->m_side[1 - local];
}

// Changes the word (first or second) on this side and then on the peer.
void changeBoth(uint64_t mask, bool set, bool second, const char* function)
{
    sCstaaPcSpecificData* self = g_pCstaSvcCtx;
    if (!self)
        return;
    auto change = [&](sCstaaPcSpecificData& block) {
        uint64_t& word = second ? block.m_flags2 : block.m_flags;
        word = set ? (word | mask) : (word & ~mask);
        if (!second)
            CstaPrintContextFlags();
    };
    change(*self);
    sCstaaPcSpecificData* peer = peerOf(function);
    if (!peer)
        return;
    g_pCstaSvcCtx = peer;
    change(*peer);
    g_pCstaSvcCtx = self;
}

bool testPeer(uint64_t mask, bool second, const char* function)
{
    sCstaaPcSpecificData* self = g_pCstaSvcCtx;
    sCstaaPcSpecificData* peer = peerOf(function);
    if (!peer)
        return false;
    g_pCstaSvcCtx = peer;
    const bool set = ((second ? peer->m_flags2 : peer->m_flags) & mask) != 0;
    g_pCstaSvcCtx = self;
    return set;
}

bool copyRoleToPeer(int32_t role, const char* function, const char* failure)
{
    sCstaaPcSpecificData* peer = peerOf(function);
    if (!peer)
    {
        if (g_pCstaSvcCtx)
            CSTA_FAIL(CSTA_LVL_WARN, "%s", failure);
        return false;
    }
    peer->m_device[role] = g_pCstaSvcCtx->m_device[role];
    return true;
}
}  // namespace

void CstaPrintContextFlags()
{
    if (g_pCstaSvcCtx)
        CSTA_TRACE(CSTA_LVL_DETAIL, "flags=0x%016llx flags2=0x%016llx",
                   static_cast<unsigned long long>(g_pCstaSvcCtx->m_flags),
                   static_cast<unsigned long long>(g_pCstaSvcCtx->m_flags2));
}

void CstaSetFlag(uint64_t mask, bool set)
{
    if (!g_pCstaSvcCtx)
        return;
    g_pCstaSvcCtx->m_flags = set ? (g_pCstaSvcCtx->m_flags | mask) : (g_pCstaSvcCtx->m_flags & ~mask);
    CstaPrintContextFlags();
}

void CstaSetInBothContexts(uint64_t mask) { changeBoth(mask, true, false, "CstaSetInBothContexts"); }
void CstaUnsetInBothContexts(uint64_t mask) { changeBoth(mask, false, false, "CstaUnsetInBothContexts"); }
void CstaSet2InBothContexts(uint64_t mask) { changeBoth(mask, true, true, "CstaSet2InBothContexts"); }
void CstaUnset2InBothContexts(uint64_t mask) { changeBoth(mask, false, true, "CstaUnset2InBothContexts"); }
bool isSetInPeerContext(uint64_t mask) { return testPeer(mask, false, "isSetInPeerContext"); }
bool isSet2InPeerContext(uint64_t mask) { return testPeer(mask, true, "isSet2InPeerContext"); }

bool CstaSetTransferTargetInPeerCtx()
{
    if (!copyRoleToPeer(CSTA_TRANSFERRED_TO, "CstaSetTransferTargetInPeerCtx",
                        "CstaSetTransferTargetInPeerCtx: Unable to get peer context."))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetTransferTargetInPeerCtx: TRANSFERRED_TO updated in peer context.");
    return true;
}

bool CstaUpdateOrigCalledInPeerCtx()
{
    return copyRoleToPeer(CSTA_ORIG_CALLED, "CstaUpdateOrigCalledInPeerCtx",
                          "CstaUpdateOrigCalledInPeerCtx: Unable to get partner context.");
}
