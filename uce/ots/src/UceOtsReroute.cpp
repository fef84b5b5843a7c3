// A reroute after the B side refused the SETUP with a RELEASE: what the
// buffered RELEASE says about the new target (the contact its list points
// to, as called party and Request-URI, its tunnelled data, the SIP 3xx
// transparent information, the redirection tag, the first-attempt mark) is
// carried into the new outgoing SETUP.
#include "UceOtsModel.h"

#include <cstring>

#include "UceAsCdr.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "OpRtt.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

// Edits two messages in step: the buffered RELEASE is the source and the SETUP being built is the
// destination. Both hold tunnelled data as a TLV area with a separate length field that is
// rewritten after the area changes. addReleasePduToSetupMsg drives the work and has two exclusive
// branches: a RELEASE with a contact list goes through uceMergeSetupPDUandReleasePDU, one without
// may have a single item copied by copyHeadersFromReleaseToSetup. The redirection tag is handled
// after either branch. The buffered RELEASE is cleared last, because pointers into it are in use
// until then.
#define OTS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uint64_t kParamCalledParty = 0x2;
constexpr uint64_t kExt1ContactInfo = 1ull << 8;
constexpr uint64_t kExt1CalledEpid = 1ull << 25;
constexpr uint64_t kExt2RedirectionTag = 1ull << 19;
constexpr int32_t kRerouteOnContactList = 4;
constexpr uint8_t kSetupSip3xxContactIndex = 0x20;
constexpr uint16_t kTlvRequestUri = 14;
constexpr uint16_t kTlvReleaseOnly = 15;
constexpr uint16_t kTlvRedirectionTag = 23;
constexpr uint16_t kTlvUriUser = 24;
constexpr uint16_t kTlvUriHost = 25;
constexpr uint16_t kTlvUriParams = 26;
constexpr uint16_t kTlvTransparentInfo = 28;
// Local failure codes: kMissing for a null argument that cannot be done without, kEmptyUri for a
// URI with no part present. The merge only tests the build for nonzero, so neither may become 0.
constexpr int kMissing = -10;
constexpr int kEmptyUri = -11;

const char* ctxName() { return ctxToStr(UceCurrCtxname); }

// The PDU of a message after a change: its length field follows the area.
void syncLength(uint32_t& field, const cUcePduInfo& pdu) { field = pdu.length(); }

// Sets the presence bit together with the data bit: a reader that works like
// releaseHasContactIndexMark ignores the data when the presence bit is missing.
void markContactIndex(cUceSetup& out)
{
    out.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    out.m_bitwiseData[0] |= kSetupSip3xxContactIndex;
}

bool releaseHasContactIndexMark(const cUceRelease& rel)
{
    return (rel.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_BITWISEDATA) != 0 &&
           (rel.m_bitwiseData & UCE_RELEASE_BITS_SIP3XX_CONTACT_INDEX) != 0;
}

// One URI text (at most 50 characters before its NUL) as a TLV.
int addUriText(cUcePduInfo& pdu, uint16_t type, const char (&text)[52])
{
    // strnlen stops at 50, so a text without a NUL in its first 50 characters is cut there. The
    // NUL itself is not part of the TLV: "alice" gives length 5.
    return pdu.addTLV(type, static_cast<uint32_t>(::strnlen(text, 50)), text);
}
}  // namespace

// Appends one TLV per URI part present, in the order user, host, parameters, behind whatever pdu
// already holds. A failing add ends the build at once and leaves the earlier TLVs in place, so a
// caller should hand in an area it can throw away, as the merge does with its scratch.
int uceBuildSipReqUriFromUriParameters(const sUriParameters* uri, cUcePduInfo* pdu)
{
    OTS_TRACE(5, "OTS:  uceBuildSipReqUriFromUriParameters");
    if (uri == nullptr || pdu == nullptr) return kMissing;
    // Only the three low bits name URI parts. m_present 0x5 adds the user (TLV 24) and the
    // parameters (TLV 26) and skips the host; 0x8 counts as empty.
    if ((uri->m_present & 0x7) == 0) {
        OTS_TRACE(5, "OTS:  Empty URI -- UceSetup Req-URI must be removed");
        return kEmptyUri;
    }
    int rc = 0;
    if ((uri->m_present & 0x1) != 0 && (rc = addUriText(*pdu, kTlvUriUser, uri->m_reqUriUser)) != 0) return rc;
    if ((uri->m_present & 0x2) != 0 && (rc = addUriText(*pdu, kTlvUriHost, uri->m_reqUriHost)) != 0) return rc;
    if ((uri->m_present & 0x4) != 0 && (rc = addUriText(*pdu, kTlvUriParams, uri->m_reqUriParams)) != 0) return rc;
    return 0;
}

// Writes the request URI first and merges the RELEASE's items second. A null uri or release just
// skips its half and still gives 0; only a null setup is refused. Neither message's m_pduLength is
// touched, though both areas may change, so the caller has to bring the lengths into line whatever
// the result.
int uceMergeSetupPDUandReleasePDU(const sUriParameters* uri, cUcePduInfo* release, cUcePduInfo* setup)
{
    OTS_TRACE(5, "CMN: uceMergeSetupPDUandReleasePDU()");
    if (setup == nullptr) return kMissing;
    if (!setup->isControlHdrValid()) {
        OTS_TRACE(5, "OTS(%s) No valid protocol data exists in setup; pdu initialized", ctxName());
        setup->init();
    }
    if (uri == nullptr) {
        OTS_TRACE(5, "CMN: no ReqUriParm to be added");
    } else {
        static cUcePduInfo scratch;
        // The static area still holds the TLVs of the previous call, so it is emptied before use.
        scratch.init();
        // A URI that cannot be built, an empty one included, does not fail the merge: the RELEASE
        // half still runs.
        if (uceBuildSipReqUriFromUriParameters(uri, &scratch) != 0) {
            OTS_TRACE(3, "CMN: failed in building Req-URI TLV");
        } else {
            // The whole scratch area becomes the value of one request-URI item, with the user,
            // host and parameter TLVs nested inside. An item of that type already in the SETUP is
            // updated rather than doubled.
            const int rc = setup->updateOrAddTLV(kTlvRequestUri, scratch.length(), scratch.m_data);
            if (rc != 0) {
                OTS_TRACE(2, "CMN: failed to update requestUri, rc=%d", rc);
                return rc;
            }
        }
    }
    if (release == nullptr) {
        OTS_TRACE(5, "CMN: no Release PDU to be added");
        return 0;
    }
    if (!release->isControlHdrValid()) {
        OTS_TRACE(5, "OTS(%s) No valid protocol data exists in Release", ctxName());
        return 0;
    }
    // Removed before the count below, so that a RELEASE holding nothing but this item counts as
    // having nothing to merge.
    release->deleteTLV(kTlvReleaseOnly);
    if (release->itemCount() == 0) {
        OTS_TRACE(5, "CMN: no ReleasePDU to be added...");
        return 0;
    }
    const int rc = setup->mergePDU(*release);
    if (rc != 0) OTS_TRACE(2, "CMN: failed to merge release PDU to Setup PDU, rc=%d", rc);
    return rc;
}

// Replaces the SETUP's item of the given type with the RELEASE's and leaves the RELEASE as it was.
// True means the item was added; a missing item, an empty RELEASE PDU or a failing add gives
// false.
bool copyHeadersFromReleaseToSetup(uint16_t type, cUceSetup* setup, cUceRelease* release)
{
    OTS_TRACE(5, "OTS(%s): copyHeadersFromReleaseToSetup", ctxName());
    if (setup == nullptr || release == nullptr) {
        OTS_TRACE(3, "OTS(%s): Invalid Release or Setup Pointer", ctxName());
        return false;
    }
    if (release->m_pduLength == 0) {
        OTS_TRACE(5, "OTS(%s): No Protocol Data in Release Message", ctxName());
        return false;
    }
    const uint8_t* value = nullptr;
    uint32_t n = 0;
    int rc = release->m_pduInfo.getTLV(type, &n, &value);
    OTS_TRACE(5, "OTS(%s): Retrieved the release PDU param. len=%d,rc=%d, setup PDU Len: %d, Rel PDU Len: %d", ctxName(),
              n, rc, setup->m_pduLength, release->m_pduLength);
    if (rc == 0 && value != nullptr) {
        OTS_TRACE(5, "OTS: Diversion Header from Release Message is:");
        quvTraceHexRtt(globalCallTrace_id, 512, 4500, 1, value, static_cast<int>(n));
    }
    if (rc != 0 || value == nullptr) {
        OTS_TRACE(3, "OTS(%s): Failed to add release PDU param to setup PDU. rc=%d", ctxName(), rc);
        return false;
    }
    if (setup->m_pduLength == 0 || !setup->m_pduInfo.isControlHdrValid()) setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    if (setup->m_pduInfo.hasDataType(type)) {
        // The old item goes first so that the add below cannot leave two of one type. The length
        // is synced here as well: if the add then fails, the field already matches the shortened
        // area.
        setup->m_pduInfo.deleteTLV(type);
        syncLength(setup->m_pduLength, setup->m_pduInfo);
        OTS_TRACE(5, "OTS(%s): Tag deleted from SETUP", ctxName());
    }
    rc = setup->m_pduInfo.addTLV(type, n, value);
    if (rc != 0) {
        OTS_TRACE(3, "OTS(%s): Failed to add release PDU param to setup PDU. rc=%d", ctxName(), rc);
        return false;
    }
    syncLength(setup->m_pduLength, setup->m_pduInfo);
    OTS_TRACE(5, "OTS(%s): Added release PDU param to setup PDU (new len=%d)", ctxName(), setup->m_pduLength);
    // Read back for the trace only; a failure here does not change the result.
    const uint8_t* copied = nullptr;
    uint32_t copiedLength = 0;
    rc = setup->m_pduInfo.getTLV(type, &copiedLength, &copied);
    OTS_TRACE(5, "OTS(%s): Retrieved the Setup PDU param. len=%d, rc=%d", ctxName(), copiedLength, rc);
    if (rc == 0 && copied != nullptr) {
        OTS_TRACE(5, "UCE: Diversion Header from Setup Message is:");
        quvTraceHexRtt(globalCallTrace_id, 512, 4500, 1, copied, static_cast<int>(copiedLength));
    }
    return true;
}

// Does nothing unless a RELEASE is buffered and can be fetched. `buffered` may be null; it is only
// read and marked for the first-attempt indication.
void addReleasePduToSetupMsg(cUceSetup* buffered, cUceSetup* out)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cUceRelease* rel = nullptr;
    if (out == nullptr || !ctx->isReleaseMsgBuffered() || ctx->getBufferedReleaseMsg(rel) != 0 || rel == nullptr) {
        OTS_TRACE(5, "OTS:  addReleasePduToSetupMsg - No buffered release message.  Skip RROCList processing.");
        return;
    }
    OTS_TRACE(5, "OTS:  addReleasePduToSetupMsg - Release message pointer is not NULL.  Check RROCList processing.");
    bool dropRelease = false;
    // Both marks are needed: contact information, and a list with it. A RELEASE with the first
    // mark alone goes to the else branch.
    if ((rel->m_existingMsgParametersExt & kExt1ContactInfo) != 0 &&
        (rel->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_CONTACT_LIST) != 0) {
        const sUriParameters* uri = nullptr;
        // The index counts from 1: value 3 selects m_contactList[2], while 0 or 6 selects nothing.
        // With a bad index uri stays null, but the RELEASE's own PDU is still merged below.
        const uint8_t k = rel->m_contactListIndex;
        if (k < 1 || k > 5) {
            OTS_TRACE(3, "OTS: Invalid RROC list current index.  Don't add them.");
        } else if (rel->m_sipReRouteInd == kRerouteOnContactList) {
            const sUceContactEntry& contact = rel->m_contactList[k - 1];
            if (releaseHasContactIndexMark(*rel)) {
                markContactIndex(*out);
                OTS_TRACE(5, "OTS:  Setting value of sip3XXContactIndex to %d in uceSetup", k - 1);
            }
            // Without re-translation the contact's address becomes the called party as it stands.
            // The end point id is taken out, bit and value; left in, it would stand beside an
            // address it was not set for.
            if (contact.m_reTranslation == 0) {
                OTS_TRACE(5, "OTS:  SIP contact list current entry indicates no re-translation");
                out->m_existingMsgParametersExt &= ~kExt1CalledEpid;
                out->m_endPointId = 0;
                out->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
                // The copy leaves out the first four bytes on both sides, so what the called party
                // holds there is not overwritten by the contact's.
                std::memcpy(reinterpret_cast<uint8_t*>(&out->m_calledParty) + 4,
                            reinterpret_cast<const uint8_t*>(&contact.m_address) + 4, sizeof contact.m_address - 4);
                out->m_existingMsgParameters |= kParamCalledParty;
                ExtractWriteDN_inCDR(out, ctx);
            }
            // The mark is also written to the buffered SETUP, so a later reroute that passes the
            // same SETUP finds it there and takes this first case.
            if (buffered != nullptr && (buffered->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO) != 0) {
                OTS_TRACE(5, "OTS:  1st attempt indicator already set in Setup message");
            } else if ((rel->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO) != 0) {
                out->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO;
                if (buffered != nullptr) buffered->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO;
                OTS_TRACE(5, "OTS : 1st attempt indicator set in Setup message");
            } else {
                OTS_TRACE(5, "OTS:  1st attempt indicator NOT set in Setup message");
            }
            // Points into the buffered RELEASE, which therefore has to stay in the context until
            // the merge is done.
            uri = &contact.m_uriParameters;
        }
        if (out->m_pduLength == 0) {
            OTS_TRACE(5, "OTS:  No PDU exists in UceSetup");
            out->m_pduInfo.init(out->m_pduLength, cUcePduInfo::kControlValue);
        } else {
            OTS_TRACE(5, "OTS:  Valid PDU exists in UceSetup");
        }
        const bool relPdu = rel->m_pduLength != 0;
        if (relPdu) OTS_TRACE(5, "OTS:  PDU exists in buffered UceRelease message.  Copy relevant headers to UceSetup.");
        if (!relPdu && uri == nullptr) {
            OTS_TRACE(5, "OTS:  There are no relevant headers to add to UceSetup PDU");
        } else if (uceMergeSetupPDUandReleasePDU(uri, relPdu ? &rel->m_pduInfo : nullptr, &out->m_pduInfo) == 0) {
            // The merge can delete an item from the RELEASE too, so both length fields are
            // renewed.
            syncLength(out->m_pduLength, out->m_pduInfo);
            if (relPdu) syncLength(rel->m_pduLength, rel->m_pduInfo);
            OTS_TRACE(5, "OTS:  Added release PDU & SIP RROC list params to Setup PDU (new len=%d)", out->m_pduLength);
        } else {
            // A failure can come after the URI was written or the RELEASE's item deleted, so the
            // lengths are renewed here as well.
            syncLength(out->m_pduLength, out->m_pduInfo);
            if (relPdu) syncLength(rel->m_pduLength, rel->m_pduInfo);
            OTS_TRACE(3, "OTS:  Failed to add release PDU & SIP RROC list params to setup PDU completely");
        }
    } else {
        OTS_TRACE(5, "OTS:  Contact list not present or not re-route on contact list");
        // With reroute indication 1 or 2 this RELEASE is used up: it is dropped below whether or
        // not the contact-index mark was set.
        if ((rel->m_existingMsgParametersExt & kExt1ContactInfo) != 0 &&
            (rel->m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) != 0 &&
            rel->m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP &&
            (rel->m_sipReRouteInd == 1 || rel->m_sipReRouteInd == 2)) {
            if (releaseHasContactIndexMark(*rel)) {
                markContactIndex(*out);
                OTS_TRACE(5, "OTS:  Setting value of sip3XXContactIndex to 0 in UceSetup");
                if (copyHeadersFromReleaseToSetup(kTlvTransparentInfo, out, rel))
                    OTS_TRACE(5, "OTS:  eTLV_N_SIP3XXTransparentInfo PDU is copied from UceRelease to UceSetup");
            }
            // Only noted here, since the redirection tag is still to be read from rel.
            dropRelease = true;
        }
    }
    if ((rel->m_existingMsgParametersExt2 & kExt2RedirectionTag) != 0 && rel->m_pduLength != 0) {
        const uint8_t* tag = nullptr;
        uint32_t n = 0;
        if (rel->m_pduInfo.getPduItem(kTlvRedirectionTag, &tag, &n) == 0 && tag != nullptr && n > 0) {
            // On the path without a list the SETUP may still have no PDU at this point, as only
            // the list branch makes sure of one.
            if (out->m_pduLength == 0 || !out->m_pduInfo.isControlHdrValid()) {
                OTS_TRACE(5, "OTS:  PDU Header is not valid.  Calling init function.");
                out->m_pduInfo.init(out->m_pduLength, cUcePduInfo::kControlValue);
            }
            if (out->m_pduInfo.addPduItem(kTlvRedirectionTag, tag, n, 0) == 0) {
                // Set after the add has succeeded, so that the bit does not announce a tag that
                // was not added.
                out->m_existingMsgParametersExt2 |= kExt2RedirectionTag;
                syncLength(out->m_pduLength, out->m_pduInfo);
                OTS_TRACE(5, "OTS:  Copied redirection tag from previous Release msg to new Setup msg");
            }
        }
    }
    if (dropRelease) ctx->clearBufferedReleaseMsg();
}
