// Local rerouting before the PSTN: a second route list from a translation
// of the destination again (allowed by the translation's attributes or asked
// for by the B-side release), or the one-number service taking over a call
// to a one-number device.
#include <cstring>

#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"
#include "XlaTranslate.h"

namespace
{
constexpr uint64_t kInd1PnpLocalReroute = 0x1000000000000ull;
constexpr uint64_t kInd3SecondRouteList = 0x2;
constexpr uint64_t kInd3OndBSide = 0x4000;
constexpr uint64_t kInd3MlhgReroute = 0x40000;
constexpr uint64_t kSetupParamBit28 = 0x10000000;
constexpr uint8_t kLocalRerouteBits = 0x41;
constexpr uceModelID_t kSvcOneNumber = 196;

// The called party the second translation starts from.
void restoreCalledParty(cUceRWCallContext* ctx, cUceSetup* setup)
{
    const sUceGenericAddressElement* last = ctx->getLastTranslatedAddress();
    if (last != nullptr && !last->isNull()) {
        AS_TRACE(5, "AS:  Use LastTranslatedAddress to update called party in Setup");
        setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
        setup->m_calledPartyReceived = 1;
        if (last->m_addressType == UCE_ADDRESS_TYPE_SIPURL) {
            setup->m_calledParty = *last;
        } else {
            setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
            setup->m_calledParty.m_e164 = last->m_e164;
            setup->m_calledParty.m_e164.m_natureOfAddress = 0;
        }
        return;
    }
    const char* mlhg = ctx->getOrigMLHGTerminalDn();
    if (ctx->checkStatusIndication3(kInd3MlhgReroute) && mlhg != nullptr && mlhg[0] != '\0') {
        setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
        setup->m_calledPartyReceived = 1;
        setup->m_calledParty.setE164Address(mlhg);
        return;
    }
    const sUceGenericAddressElement* original = ctx->getOrigCalledAddress();
    if (original != nullptr && ctx->isOrigCalledAddressValid()) {
        setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
        setup->m_calledPartyReceived = 1;
        setup->m_calledParty = *original;
    }
}
} // namespace

bool getONDBTransReplyMsg(cUceRWCallContext* ctx, XLA::XlaTransReplyMsg& reply)
{
    sAssociatedDevice device{};
    if (ctx->getAssociatedDevice(device, 1) != 1) return false;
    const char* number = device.m_number.m_numInfo.m_number.m_dn;
    if (number[0] == '\0') return false;
    XLA::XlaOrigInfo orig;
    const XLA::XlaOrigInfo* last = ctx->getLastOrigInfo();
    if (last != nullptr) orig = *last;
    XLA::XlaTransResult result;
    return xlaUtility::translateAddress(orig, number, reply, result) == 0;
}

bool performLocalPNPRouting(cUceSetup* setup, UceDistributor* d)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS: performLocalPNPRouting");
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    const bool requested = ctx->checkStatusIndication(kInd1PnpLocalReroute);
    if (!ctx->checkStatusIndication3(kInd3SecondRouteList) &&
        ((info != nullptr && (info->m_attributes & kLocalRerouteBits) != 0) || requested)) {
        AS_TRACE(5, "AS (%s) - calling XLA again to get new route list", asCtx());
        ctx->setStatusIndication3(kInd3SecondRouteList);
        ctx->setRerouteCount(0);
        setup->m_existingMsgParameters &= ~kSetupParamBit28;
        if (requested) restoreCalledParty(ctx, setup);
        ctx->clearStatusIndication(kInd1PnpLocalReroute);
        asRaise(d, EvUceTranslateDigits, UCE_AS_MODEL_ID);
        return true;
    }
    if (ctx->checkStatusIndication3(kInd3SecondRouteList) || !ctx->checkStatusIndication3(kInd3OndBSide)) return false;
    static XLA::XlaTransReplyMsg reply;
    reply = XLA::XlaTransReplyMsg();
    if (!getONDBTransReplyMsg(ctx, reply)) {
        AS_TRACE(5, "AS:  Failed to access OND-B data");
        return false;
    }
    if ((reply.m_callInfo.m_attributes & kLocalRerouteBits) == 0) {
        AS_TRACE(5, "AS:  OND rerouting is not allowed");
        return false;
    }
    ctx->setStatusIndication3(kInd3SecondRouteList);
    setup->m_existingMsgParameters &= ~kSetupParamBit28;
    AS_TRACE(5, "AS:  OND rerouting is allowed so set UCE 2nd Routelist Requested bit in UCE context");
    asRaise(d, EvUCEReleaseReqS, kSvcOneNumber);
    return true;
}
