// The target of a blind transfer translated in the first call.
#include <cstring>
#include <string>

#include "CstaBlindTransfer.h"
#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaSst.h"
#include "CstaTrace.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"
#include "SvcDisplayExceptions.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceDisplay.h"
#include "UceGlobals.h"
#include "XlaReturnCode.h"
#include "XlaTranslate.h"

namespace
{
// Resolves the destination of a blind transfer within the first call and files it in the side
// block as TRANSFERRED_TO and ORIG_CALLED. Both entry points translate the given number, then
// reset the old target fields, then fill the roles, so the outcome is read from g_pCstaSvcCtx
// rather than from the return value. CstaBTReqTranslateTarget1stCtx also follows voice mail, RCF
// and OND targets, while CstaCTReqTranslateDestDn1stCtx needs a buffered SETUP and stops at the
// plain translation. Their 0 differs: the first returns it after storing an untranslated target as
// dialled, the second after storing nothing.
constexpr const char* kSrc = "cstaBlindTransferTarget";

// A translation the display record can be taken from: translated, also
// when the target's endpoint is not registered.
bool btTranslated(int result, const XLA::XlaTransReplyMsg& reply)
{
    // The reply code is looked at only when the call itself returned 0; a failed call is never
    // taken as a translation, whatever the reply holds.
    return result == 0 && (reply.m_returnCode == XLA::XLA_RC_FOUND || reply.m_returnCode == XLA::XLA_RC_EP_NOT_REGISTERED);
}

// The display with the transferring side's display exceptions applied.
sUceDisplayInfo btWithExceptions(const sCstaaPcSpecificData& side, const sUceDisplayInfo& display)
{
    sUceDisplayInfo copy;
    copy.init();
    // The exceptions go into the copy, so the caller still has the unaltered display for the cases
    // where D1 is shown the target without them.
    svcUtility::applyDisplayExceptions(display, side.m_transferringSide, copy);
    CSTA_TRACE(CSTA_LVL_DETAIL, "translatedDestDnWithExceptions set to %s.",
               std::string(copy.m_number.m_numInfo.m_number.getDn()).c_str());
    return copy;
}

// When no formatted display can be made, the role keeps the display it already has.
void btFormat(sCstaaPcSpecificData& side, const sUceDisplayInfo& display)
{
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(display, false, side.m_localSide, true, formatted))
        side.m_device[CSTA_TRANSFERRED_TO].m_display = formatted;
}

void btTraceTargets()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "TRANSLATED D3 IN ORIG_CALLED & TRANSFERRED_TO");
    CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRED_TO);
}
}  // namespace

int CstaBTReqTranslateTarget1stCtx(const char* target)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !target)
        return 1;
    sCstaaPcSpecificData& side = *sidePtr;
    const int32_t device = CstaGetDeviceId();
    // A D1 request with any of these four flags gives false and leaves at the guard below, so a
    // request with such a flag goes on only for D2. For example, D1 with CSTA_TRANSFERTOVM set
    // just traces the roles and returns 1.
    const bool onlyBlindD1 =
        device == CSTA_DEVICE_D1 &&
        !(side.m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFERTOVM | CSTA_HANDOVER_TO_ONS)) &&
        !(side.m_flags2 & CSTA2_HANDOVER_TO_OND);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBTReqTranslateTarget1stCtx: Translate target for D2 or only BT-D1");
    if (device != CSTA_DEVICE_D2 && !onlyBlindD1)
    {
        btTraceTargets();
        return 1;
    }
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    // btTranslated takes the reply by reference and reads it in its body, after the translation in
    // its first argument has filled it.
    const bool translated =
        btTranslated(CstaTranslateDNForFQN(target, reply, display, true, CSTA_TRANSFERRING_DEVICE), reply);
    CstaInitTransferTargetFields();
    const bool toOnd = (side.m_flags2 & CSTA2_HANDOVER_TO_OND) != 0;
    // A handover to an OND skips this block, also when the translation failed; its roles are built
    // from the transferring device further down.
    if (!toOnd)
    {
        if (!translated)
        {
            // Without a translation the dialled text itself is stored in both roles, and the
            // return of 0 skips the voice mail and RCF steps, which work on the translated number.
            cMsgSubDn text{};
            text.setDn(target);
            CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, text, nullptr, nullptr);
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);
            return 0;
        }
        CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, display.m_number, nullptr, false);
        const sUceDisplayInfo withExceptions = btWithExceptions(side, display);
        // Three sources of the display: D1 gets the target's display without the exceptions, a
        // handover to the ONS takes over the display of the transferring device, and any other D2
        // request gets the target's display with the exceptions applied.
        if (onlyBlindD1)
            btFormat(side, display);
        else if (side.m_flags & CSTA_HANDOVER_TO_ONS)
            side.m_device[CSTA_TRANSFERRED_TO].m_display = side.m_device[CSTA_TRANSFERRING_DEVICE].m_display;
        else
            btFormat(side, withExceptions);
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);
    }
    if (side.m_flags & CSTA_TRANSFERTOVM)
    {
        // The target becomes the voice mail of the translated subscriber.
        cMsgPubDn subscriber{};
        subscriber.setDn(display.m_number.m_numInfo.m_number.getDn());
        if (CstaSetVMtargetDNinDeviceRole(subscriber, display.m_number.m_bgId, CSTA_TRANSFERRED_TO))
            CSTA_TRACE(CSTA_LVL_DETAIL, "TransfertoVM; SubDN= %s,", std::string(subscriber.getDn()).c_str());
        btTraceTargets();
        // Returning here means that a transfer to voice mail is not followed to an RCF target.
        return 1;
    }
    cMsgPubDn translatedDn{};
    translatedDn.setDn(display.m_number.m_numInfo.m_number.getDn());
    sSvcDnUri rcf;
    // An RCF target wins over a handover to an OND, which is tried only when this lookup finds
    // nothing. The RCF target is translated in its turn and replaces TRANSFERRED_TO, while
    // ORIG_CALLED is not written again.
    if (CstaGetRCFtarget(translatedDn, rcf))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "Translated RCF DN =%s, RCF Target to translate=%s.",
                   std::string(translatedDn.getDn()).c_str(), rcf.m_dnUri);
        XLA::XlaTransReplyMsg rcfReply{};
        sUceDisplayInfo rcfDisplay;
        rcfDisplay.init();
        const bool rcfTranslated =
            btTranslated(CstaTranslateDNForFQN(rcf.m_dnUri, rcfReply, rcfDisplay, true, CSTA_TRANSFERRING_DEVICE), rcfReply);
        CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, rcfDisplay.m_number, nullptr, false);
        CstaSetInBothContexts(CSTA_RCF_CALL);
        if (rcfTranslated)
        {
            const sUceDisplayInfo withExceptions = btWithExceptions(side, rcfDisplay);
            btFormat(side, device == CSTA_DEVICE_D2 ? withExceptions : rcfDisplay);
        }
    }
    else if (toOnd)
    {
        CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, CSTA_TRANSFERRING_DEVICE);
        CstaSetOndDeviceInDeviceRole(CSTA_TRANSFERRED_TO, &display);
        // The key id is cleared only when the step before really left an OND in the role;
        // otherwise the one taken from the transferring device stays.
        if (!side.m_device[CSTA_TRANSFERRED_TO].OND.isNull())
            CstaClearKeyId(CSTA_TRANSFERRED_TO);
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);
        side.m_device[CSTA_TRANSFERRED_TO].m_display = side.m_device[CSTA_TRANSFERRING_DEVICE].m_display;
    }
    btTraceTargets();
    return 1;
}

int CstaCTReqTranslateDestDn1stCtx(const char* destDn)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    const int32_t device = CstaGetDeviceId();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCTReqTranslateDestDn1stCtx");
    cUceSetup* setup = nullptr;
    // The SETUP is only tested for being there; the number to translate comes from the parameter.
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!sidePtr || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaCTReqTranslateDestDn1stCtx: Exit - Null Setup");
        return 1;
    }
    sCstaaPcSpecificData& side = *sidePtr;
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    // A null destDn is not passed on to the translation; it counts as a failed one and ends in the
    // return of 0 below.
    const bool translated =
        destDn && btTranslated(CstaTranslateDNForFQN(destDn, reply, display, true, CSTA_TRANSFERRING_DEVICE), reply);
    CstaInitTransferTargetFields();
    // The target fields have been reset by now and the dialled text is not stored in their place,
    // unlike in CstaBTReqTranslateTarget1stCtx.
    if (!translated)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaCTReqTranslateDestDn1stCtx: Translation for DestDn fails");
        return 0;
    }
    CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, display.m_number, nullptr, false);
    const sUceDisplayInfo withExceptions = btWithExceptions(side, display);
    btFormat(side, device == CSTA_DEVICE_D2 ? withExceptions : display);
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);
    CSTA_TRACE(CSTA_LVL_DETAIL, "TRANSLATED D3 in CSTA_ORIG_CALLED,CSTA_TRANSFERRED_TO");
    CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRED_TO);
    return 1;
}
