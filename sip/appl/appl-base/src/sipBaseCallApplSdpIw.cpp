// SDP interworking towards endpoints that do not take every media-security
// or addressing form: an offer is rewritten for the destination (best-effort
// SRTP in one or two m-lines, SRTP only, plain RTP, ANAT alternatives, ICE
// and DTLS attributes) and the dialog remembers which m-lines changed; the
// answer gets those m-lines back so that it matches the offer the other side
// made.
#include "sipBaseCallpAppl.h"

#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipSdp.h"
#include "sipTrace.h"

#include <cstring>
#include <string>

namespace
{
// This is the buffer size iwSdpText hands to getSDP, so it bounds the text of one description both
// in the traces and in what sdpOfferText returns.
constexpr std::size_t kIwSdpTextSize = 20480;

// An m-line record of the dialog (at most 25 index bytes, 0-terminated)
// from a negotiator's 26-byte record.
void iwStoreMlineRecord(char (&record)[SIP_DLG_SRTP_TEXT_MAX + 1], const unsigned char* codes)
{
    // The bytes are binary indices, not digits, and a zero byte ends the list, so an index of 0
    // cannot be stored. The loop stops at 25 entries at the latest, which leaves the last place
    // for the terminator.
    std::size_t i = 0;
    for (; i < SIP_DLG_SRTP_TEXT_MAX && codes[i] != 0; ++i)
        record[i] = static_cast<char>(codes[i]);
    record[i] = '\0';
}

// A negotiator's record from an m-line record of the dialog.
void iwLoadMlineRecord(unsigned char (&codes)[SIP_DLG_SRTP_TEXT_MAX + 1], const char* record)
{
    // Only the bytes up to and including the terminator are written. The response handlers pass an
    // uninitialised array, so what lies behind the zero must not be read.
    std::size_t i = 0;
    for (; i < SIP_DLG_SRTP_TEXT_MAX && record[i] != '\0'; ++i)
        codes[i] = static_cast<unsigned char>(record[i]);
    codes[i] = 0;
}

// The indices of a record as text ("1,3") for the traces.
std::string iwMlineText(const char* record)
{
    std::string out;
    for (std::size_t i = 0; i < SIP_DLG_SRTP_TEXT_MAX && record[i] != '\0'; ++i)
    {
        if (!out.empty())
            out += ',';
        // The cast comes first because plain char may be signed: index 200 would otherwise print
        // as -56.
        out += std::to_string(static_cast<unsigned char>(record[i]));
    }
    return out;
}

std::string iwSdpText(const cSdpNegotiator& sdp)
{
    // The string is filled with zeros before the call, so strnlen finds the end of whatever getSDP
    // wrote. If it writes nothing, the result is empty, and a completely filled buffer is still
    // cut at its own size.
    std::string text(kIwSdpTextSize, '\0');
    sdp.getSDP(text.data(), text.size());
    text.resize(::strnlen(text.data(), text.size()));
    return text;
}

// The o= line follows the edits unless the call keeps its o= and m= lines
// stable towards the peer.
bool iwUpdateOLine(const cSipContext* ctx)
{
    // Without a context or an SDP message there is nothing that asks for stable lines, so the o=
    // line is updated.
    const cSdp* sdp = ctx != nullptr ? ctx->getSdpMsg() : nullptr;
    return sdp == nullptr || sdp->m_oAndMLinesMaintained == 0;
}
} // namespace

// First stage of handleBestEffortSRTPRequest: it converts the offer between the one-line and
// two-line forms to suit the destination. Removing SRTP is not done here but requested through
// removeSrtp and carried out by the caller. Both flags are only raised, so what an earlier step
// set survives.
void cSipBaseCallpAppl::sipBeSrtpInterworking(cSdpNegotiator* offer, bool& modified, bool& removeSrtp)
{
    cSipDialogBase* dialog = getDialog();
    if (dialog == nullptr || offer == nullptr)
        return;
    // Cleared before any of the later returns, so that the indices of a previous offer are not
    // applied to the answer of this one.
    dialog->m_beSrtpIwSdpText[0] = '\0';
    const int32_t mode = dialog->getDestSrtpMode();
    SIP_TRACE(SIP_TRC_INFO, "The destination srtpMode=%d", mode);
    // Only a destination of a fixed form (one or two m-lines, SRTP only, no
    // SRTP) has the offer changed: for the others the offer's form, which
    // takes a second reading of the whole description, is not asked for.
    if (mode != SRTP_MODE_1_M_LINE && mode != SRTP_MODE_2_M_LINE && mode != SRTP_MODE_SRTP_ONLY &&
        mode != SRTP_MODE_DISABLED)
        return;
    const eSecurityType type = offer->getSdpBestEffortSrtpType();
    if (type == BE_SRTP_2m_LINE)
    {
        // Zeroed because not every mode below fills it; storing it untouched gives an empty
        // record.
        unsigned char codes[SIP_DLG_SRTP_TEXT_MAX + 1] = {};
        bool changed = false;
        if (mode == SRTP_MODE_1_M_LINE)
            changed = offer->sdpChangeSdpType(BE_SRTP_2m_LINE, BE_SRTP_1m_LINE, codes) == 0;
        else if (mode == SRTP_MODE_SRTP_ONLY)
            changed = offer->sdpChangeSdpType(BE_SRTP_2m_LINE, SDP_SECURITY_SRTP, codes) == 0;
        else if (mode == SRTP_MODE_DISABLED)
            removeSrtp = true;
        modified = modified || changed;
        // Whenever the offer leaves modified, the record names the m-lines
        // this change returned: none when the change was not made here.
        if (modified)
        {
            iwStoreMlineRecord(dialog->m_beSrtpIwSdpText, codes);
            SIP_TRACE(SIP_TRC_INFO, "mline=[%s]",
                      iwMlineText(dialog->m_beSrtpIwSdpText).c_str());
        }
    }
    else if (type == BE_SRTP_1m_LINE)
    {
        if (mode == SRTP_MODE_2_M_LINE)
        {
            // No m-line record is kept for the split. The dialog flag takes its place: it makes
            // handleBestEffortSRTPResponse drop the zero-port m-lines from the answer.
            if (offer->sdpBuild2mLineSDP() == 0)
            {
                dialog->setBESrtpInterworking(true);
                modified = true;
            }
        }
        else if (mode == SRTP_MODE_SRTP_ONLY)
        {
            offer->sdpModifyTransportTypes("RTP/AVP", "RTP/SAVP");
            modified = true;
        }
        else if (mode == SRTP_MODE_DISABLED && sipControl.m_enable1mlineToRtpOnly)
            removeSrtp = true;
    }
}

// Works in three steps: the form conversion, the removal of secure media the endpoint cannot take,
// and the clean-up of the security header. The removed m-lines go into m_beSrtpSdpText and the
// converted ones into m_beSrtpIwSdpText; the answer handling reads both.
void cSipBaseCallpAppl::handleBestEffortSRTPRequest(cSdpNegotiator* offer, std::string& headers, bool& modified,
                                                    cSipDialogBase* dialog, bool disableSrtp)
{
    if (dialog == nullptr || offer == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleBestEffortSRTPRequest() Dialog [%p] or SDP [%p] ptr is NULL", static_cast<void*>(dialog), static_cast<void*>(offer));
        return;
    }
    dialog->m_beSrtpSdpText[0] = '\0';
    const bool mikeySwitch = sipCmnControl.m_bestEffortSRTP;
    const bool sdesSwitch = sipCmnControl.m_bestEffortSRTPSDES;
    const bool epMikey = dialog->getSRTPSupport(false);
    const bool epSdes = dialog->getSRTPSDESSupport(false);
    // The key mechanisms are read before the conversion below, which may rewrite the offer, so the
    // choice of what to remove rests on the offer as it arrived.
    const bool offerMikey = offer->isMikeyPresent();
    const bool offerSdes = offer->isSDESPresent();

    bool removeSrtp = false;
    sipBeSrtpInterworking(offer, modified, removeSrtp);

    unsigned char codes[SIP_DLG_SRTP_TEXT_MAX + 1] = {};
    // removeSrtp opens this block for an offer that is not of the mixed type. Which media go is
    // still decided by the chain below.
    if (offer->getSdpSecurityType() == SDP_SECURITY_MIXED || removeSrtp)
    {
        bool removed = false;
        // At most one removal runs, the widest first. With both switches on and only SDES
        // supported by the endpoint, the first test fails and a MIKEY offer loses just its MIKEY
        // media; with neither supported, all secure media go.
        if (disableSrtp || (mikeySwitch && sdesSwitch && !epMikey && !epSdes))
            removed = offer->sdpDisableSRTPMedia(codes, NON_SUPPORTED_ALL_SECURE) == 0;
        else if (mikeySwitch && offerMikey && !epMikey)
            removed = offer->sdpDisableSRTPMedia(codes, NON_SUPPORTED_MIKEY) == 0;
        else if (sdesSwitch && offerSdes && !epSdes)
            removed = offer->sdpDisableSRTPMedia(codes, NON_SUPPORTED_SDES) == 0;
        else
            SIP_TRACE(SIP_TRC_INFO, "handleBestEffortSRTPRequest(): NO SRTP media removed");
        modified = modified || removed;
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "SDP is not BEST EFFORT & not changed");
    // Asked again because the removal can turn a mixed offer into plain RTP, and the header text
    // must fit the final form.
    const eSecurityType finalType = offer->getSdpSecurityType();
    // modified may stem from the conversion alone. The codes are then still zero and the stored
    // record is empty, so the answer gets nothing back from it.
    if (modified)
        iwStoreMlineRecord(dialog->m_beSrtpSdpText, codes);
    if (finalType == SDP_SECURITY_RTP || (!mikeySwitch && !sdesSwitch))
        removeXBrandelHdrSecurity(headers);
}

// Reduces an offer with address alternatives to one IP version when the endpoint lacks ANAT
// support, and keeps the indices that handleANATResponse needs to put the alternatives back.
void cSipBaseCallpAppl::handleANATRequest(cSdpNegotiator* offer, bool& modified, cSipContext* ctx,
                                          cSipDialogBase* dialog)
{
    if (offer == nullptr || dialog == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) sdpPart [%p] or pD [%p] or pSipCtx [%p] ptr is NULL", ctx != nullptr ? ctx->m_callId : "", static_cast<void*>(offer),
                  static_cast<void*>(dialog), static_cast<void*>(ctx));
        return;
    }
    // Emptied before the support check: handleANATResponse takes an empty record as a sign that
    // nothing was removed.
    dialog->m_anatSdpText[0] = '\0';
    if (!offer->isAnatPresent() || dialog->getANATSupport(false))
        return;
    // The contact host decides if the dialog has one; the address type of the stored remote target
    // is the fallback.
    const int32_t type = dialog->getContactHost()[0] != '\0'
                             ? static_cast<int32_t>(getContactTypeForHost(dialog->getContactHost(), false))
                             : dialog->m_remoteTargetSet.m_addrType;
    // The version to remove is the opposite of the one the endpoint uses. An IPv6 contact loses
    // the IPv4 alternative, while every other contact type, IPv4 or not, loses the IPv6 one.
    const eIPAddressVersion remove =
        type == XLA::CONTACT_ADDR_IPV6 ? IP_ADDRESS_VERSION_4 : IP_ADDRESS_VERSION_6;
    unsigned char codes[SIP_DLG_SRTP_TEXT_MAX + 1] = {};
    offer->sdpRemoveANAT(remove, codes, iwUpdateOLine(ctx));
    iwStoreMlineRecord(dialog->m_anatSdpText, codes);
    modified = true;
    SIP_TRACE(SIP_TRC_INFO, "(%s) handleANATRequest: IP protocol=%d, ANAT Removed from SDP", ctx->m_callId, static_cast<int>(remove));
}

// Runs the offer edits in a fixed order and returns whether one of them changed the description.
// The header text may change even when the result is false.
bool cSipBaseCallpAppl::adjustSdpOffer(cSdpNegotiator& offer, std::string& headers, cSipContext* ctx,
                                       cSipDialogBase* dialog)
{
    bool modified = false;
    handleBestEffortSRTPRequest(&offer, headers, modified, dialog, false);
    // handleBestEffortSRTPRequest has already traced the missing dialog; the edits below all read
    // its settings.
    if (dialog == nullptr)
        return modified;
    if (sipCmnControl.m_anatSupport)
        handleANATRequest(&offer, modified, ctx, dialog);
    // Tested after the ANAT removal, so the Require header is built only if the alternatives are
    // still in the offer that goes out.
    if (offer.isAnatPresent())
        constructRequireHeader(headers, dialog);
    if (sipCmnControl.m_iceInterworking && !dialog->getICESupport() && offer.sdpRemoveIce() == 0)
        modified = true;
    if (dialog->getSuppressDTLSSupport() && offer.isDTLSPresent() && offer.sdpRemoveDTLSAttributes() == 0)
        modified = true;
    // The first pass spares the media the endpoint supports. An endpoint that takes both MIKEY and
    // SDES but has SRTP disabled can still have a mixed offer here, and this second pass removes
    // all its secure media.
    if (dialog->getDisableSrtp() && offer.getSdpSecurityType() == SDP_SECURITY_MIXED)
        handleBestEffortSRTPRequest(&offer, headers, modified, dialog, true);
    // A single-line offer need not be of the mixed type, so the pass above can miss it; its SDES
    // crypto is removed separately.
    if (dialog->getDisableSrtp() && offer.isSingleLineSDP() && offer.isSDESPresent() &&
        offer.sdpDisableSDESCryptoMedia() == 0)
        modified = true;
    return modified;
}

std::string cSipBaseCallpAppl::sdpOfferText(const cSdpNegotiator& offer)
{
    return iwSdpText(offer);
}

// adjustSdpOffer stands first in the condition, so the offer and headers are edited even when no
// copy is then kept. The dialog gets the modified offer only if something changed and a
// description is present.
void cSipBaseCallpAppl::rewriteSdpOffer(cSdpNegotiator& offer, std::string& headers, cSipContext* ctx,
                                        cSipDialogBase* dialog)
{
    if (!adjustSdpOffer(offer, headers, ctx, dialog) || dialog == nullptr || !offer.isSdpPresent())
        return;
    if (!dialog->keepModifiedOffer(offer))
        return;
    SIP_TRACE(SIP_TRC_INFO, "Save Modified SDP offer in dialog.");
    SIP_TRACE(SIP_TRC_DETAIL, "Modified SDP offer is:\n%s",
              iwSdpText(offer).c_str());
}

void cSipBaseCallpAppl::handleBestEffortSRTPResponse(cSdpNegotiator& answer, cSipContext* ctx)
{
    if (ctx == nullptr || ctx->getSdpMsg() == nullptr)
        return;
    // The records live in the dialog, so the active dialog must be the one for which the offer was
    // rewritten.
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Active dialog not set for call[%s]",
                  ctx->m_callId);
        return;
    }
    const bool oLine = iwUpdateOLine(ctx);
    // The records are applied in the reverse order of the edits: the offer was converted first and
    // then lost media, so the removed m-lines are restored before the conversion is undone.
    for (const char* record : {dialog->m_beSrtpSdpText, dialog->m_beSrtpIwSdpText})
    {
        if (record[0] == '\0')
        {
            SIP_TRACE(SIP_TRC_DETAIL, "mlineIndices is empty. No mline will be added");
            // An empty record does not end the work: the other one may hold indices, and the
            // zero-port step below must still run.
            continue;
        }
        SIP_TRACE(SIP_TRC_INFO, "Trying to restore the mlines=[%s]= []",
                  iwMlineText(record).c_str());
        unsigned char codes[SIP_DLG_SRTP_TEXT_MAX + 1];
        iwLoadMlineRecord(codes, record);
        answer.sdpReplaceTransportProtocol(codes, oLine);
    }
    // Port 0 marks a rejected stream in an answer. After one m-line was offered as two, dropping
    // the rejected one brings the answer back towards the single line the other side offered.
    if (dialog->getBESrtpInterworking())
        answer.sdpRemoveMlinesZeroPort();
}

void cSipBaseCallpAppl::handleANATResponse(cSdpNegotiator& answer, cSipContext* ctx)
{
    if (ctx == nullptr || ctx->getSdpMsg() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Invalid Input Parameters",
                  ctx != nullptr ? ctx->m_callId : "");
        return;
    }
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Active dialog not set for call[%s]",
                  ctx->m_callId, ctx->m_callId);
        return;
    }
    // No ANAT was taken out of the offer, so the answer already fits it.
    if (dialog->m_anatSdpText[0] == '\0')
        return;
    unsigned char codes[SIP_DLG_SRTP_TEXT_MAX + 1];
    iwLoadMlineRecord(codes, dialog->m_anatSdpText);
    if (answer.sdpReInsertANAT(codes, iwUpdateOLine(ctx)) == 0)
        SIP_TRACE(SIP_TRC_INFO, "(%s) ANAT Re-inserted into SDP \n %s",
                  ctx->m_callId, iwSdpText(answer).c_str());
}

// Has two separate results: the return value tells whether an INVITE request carries the ICE tag
// in its top contact, while the stripping of ICE attributes is a side effect on sdp. The return
// value does not tell whether something was stripped.
bool cSipBaseCallpAppl::handleRemoveIceAttr(cSdpNegotiator& sdp, cSip* msg, cSipContext* ctx)
{
    if (msg == nullptr || ctx == nullptr)
        return false;
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Active dialog not set");
        return false;
    }
    bool ice = false;
    bool iceNoUpdatedOffer = false;
    const bool invite = !msg->isResponse() && msg->getMethodToken() == SIP_TOKEN_INVITE;
    // Both tags are reset on failure, so that a partly filled result cannot influence the
    // decisions below.
    if (!msg->getTopContactIceTags(ice, iceNoUpdatedOffer))
        ice = iceNoUpdatedOffer = false;
    const bool contactIce = invite && ice;
    // In this offer/answer state the description stays untouched; only the contact's tag is
    // reported.
    if (ctx->m_bits.m_offerAnswerState == 3)
        return contactIce;
    bool removed = false;
    // The switch for full ICE is tried first. Otherwise ICE is spared only if the dialog supports
    // it and the contact also carries the no-updated-offer tag; dialog support without that tag
    // still leads into the block below.
    if (sipControl.m_removeFullIceAttributes && sdp.IceCandidatesMatch() && sdp.isFullIcePresent())
        removed = sdp.sdpRemoveIce() == 0;
    else if ((sdp.isFullIcePresent() || sdp.isIceLitePresent()) && sipCmnControl.m_iceInterworking &&
             !(dialog->getICESupport() && iceNoUpdatedOffer))
    {
        if (sipCmnControl.m_iceNoUpdatedOffer)
            removed = sdp.sdpRemoveIce() == 0;
        else if (!sipCmnControl.m_allowDualStackIce)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "(%s) Allow Dual Stack ICE is disabled and SDP may carry dual stack ICE", ctx->m_callId);
            // This block is entered with full ICE or ICE-lite only. A description with ICE-lite
            // loses all its ICE attributes, while full ICE goes through the dual-stack removal.
            removed = (sdp.isIceLitePresent() ? sdp.sdpRemoveIce() : sdp.sdpRemoveDualStackIce()) == 0;
        }
    }
    if (removed)
        SIP_TRACE(SIP_TRC_INFO, "(%s) Modified SDP is: \n'%s'",
                  ctx->m_callId, iwSdpText(sdp).c_str());
    return contactIce;
}
