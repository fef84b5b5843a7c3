// The call detail data the associator writes at set-up: the originating
// party, the call's global call and thread ids.
#include <cstring>

#include "BcidGen.h"
#include "UceAsActions.h"
#include "UceAsCdr.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"

namespace
{
void copyNode(char* out, std::size_t size, const char* node)
{
    std::memset(out, 0, size);
    std::strncpy(out, node, size - 1);
}

// One id (call or thread): the SETUP's when it is to be taken and carries
// one, else the record's, else a new one (also written into the SETUP).
void oneId(bool take, bool inSetup, int32_t& setupSeq, char* setupNode, int32_t& cdrSeq, char* cdrNode,
           std::size_t cdrNodeSize, const char* what)
{
    if (take && inSetup && setupSeq != -1) {
        cdrSeq = setupSeq;
        copyNode(cdrNode, cdrNodeSize, setupNode);
        AS_TRACE(4, "AS: setup has %s IDNode = %s and IDSequence = %d upated in CDR", what, setupNode, setupSeq);
        return;
    }
    if (cdrSeq != -1) return;
    int32_t id = 0;
    if (BCID::GenBcidModifier::GetNextBcid(id) != 0) {
        AS_TRACE(2, "AS (%s) no call reference for the %s", asCtx(), what);
        return;
    }
    cdrSeq = id;
    copyNode(cdrNode, cdrNodeSize, nodeAreaID);
    setupSeq = id;
    copyNode(setupNode, 12, nodeAreaID);
    AS_TRACE(4, "uceASUtil: Created a new %s; Sequence = %d and Node = %s", what, id, nodeAreaID);
}
} // namespace

void createCDR_GID_TID(cUceSetup* setup, cUceRWCallContext* ctx, bool takeCallId, bool takeThreadId)
{
    UscCDR& cdr = ctx->getCDR();
    const bool gidInSetup = hasParam(*setup, UCE_MSGPARAM_EXT2_GID_DATA);
    const bool tidInSetup = hasParam(*setup, UCE_MSGPARAM_EXT2_TID_DATA);
    oneId(takeCallId, gidInSetup, setup->m_gidData.globalCallIDSequence, setup->m_gidData.m_node, cdr.m_gidSequence,
          cdr.m_gidNode, sizeof cdr.m_gidNode, "GID");
    setParam(*setup, UCE_MSGPARAM_EXT2_GID_DATA);
    oneId(takeThreadId, tidInSetup, setup->m_tidData.threadIDSequence, setup->m_tidData.m_node, cdr.m_tidSequence,
          cdr.m_tidNode, sizeof cdr.m_tidNode, "TID");
    setParam(*setup, UCE_MSGPARAM_EXT2_TID_DATA);
}

void updateCDR_GID_TID(cUceSetup* setup, cUceRWCallContext* ctx)
{
    AS_TRACE(4, "AS: updateCDR_GID_TID: received uceSetup from an Endpoint");
    // A SETUP without a call id still keeps the thread id it carries: both
    // are taken from the SETUP where present, the missing one is created.
    createCDR_GID_TID(setup, ctx, true, true);
}

void updateCDR_Based_On_Account_Auth(cUceSetup* setup, cUceRWCallContext* ctx)
{
    switch (setup->m_accountAuth) {
    case XLA::XLA_AUTH_SVC_BASED_ON_SUBS: createCDR_GID_TID(setup, ctx, true, true); break;
    case XLA::XLA_AUTH_SVC_BASED_ON_EP:
        AS_TRACE(4, "AS:  FRN1874:  Intercepted Setup from NW.  updateCDR");
        updateCDR_GID_TID(setup, ctx);
        break;
    case 3:
    case -3:
    case -2:
    case -1: AS_TRACE(4, "AS:  Could not set npId reason auth based on %d", setup->m_accountAuth); break;
    default: break;
    }
}

void storeInitialCDRCallData(cUceRWCallContext* ctx, const cUceSetup* setup)
{
    UscCDR& cdr = ctx->getCDR();
    const bool subscriber = ctx->isSubscriber(0);
    AS_TRACE(4, "AS:  storeInitialCDRCallData - isCallingSubs = %d", subscriber ? 1 : 0);
    if (subscriber && (setup->m_existingMsgParameters & 0x10) != 0) setCDRSubscriberIPAdddrs();
    if (ctx->getLegSignalingManagerType(0) == UCE_CLCC_SM)
        cdr.m_origPartyId = USC_PARTY_UNKNOWN;
    else
        cdr.m_origPartyId = subscriber ? USC_PARTY_ORIGINATING : USC_PARTY_INCOMING;
    if (hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY)) {
        char calling[129] = {};
        if (setup->m_callingParty.m_address.get(calling, sizeof calling) > 0) cdr.setOrigDN(calling);
    }
    std::memcpy(cdr.m_callId, UceCurrCtxname.contextName, sizeof cdr.m_callId);
    cdr.setICarrierStartTime(asNow());
    // The record starts with the set-up, so that a call that is never routed
    // (an intercept releases it) has a start time too.
    if (cdr.m_startTime.tv_sec == 0) cdr.m_startTime = cdr.getICarrierStartTime();
    ExtractWriteDN_inCDR(setup, ctx);
}
