// Subscriber service data of the CSTA service.
#include <cstring>

#include "CstaPcData.h"
#include "CstaCallLookups.h"
#include "CstaQuery.h"
#include "CstaTrace.h"
#include "CstaEnums.h"
#include "UceEnums.h"
#include "BgApi.h"
#include "SdalCallTransfer.h"
#include "SvcServicesContext.h"
#include "cUceRWCallContext.h"
#include "SvcOnsDevices.h"
#include "UceAddress.h"

namespace
{
// Answers questions about a subscriber's CSTA, one-number-service and call-transfer data, and
// about the call side held in g_pCstaSvcCtx. The reads copy the number into the record header, let
// SDAL fill the caller's record and return whether the result is usable. CSTA records go through a
// kept copy first, while the ONS and call-transfer reads go to SDAL directly. The home-number
// checks share remotePair, and the key-operation check compares a party's address with the keyset
// prime number, so both need the globals of the side being processed.
constexpr const char* kSrc = "src/cstaQueryFunctions";

// What a read of the CSTA service record gives: its result and values. A
// read that found the record or found none is kept for later reads while
// the node database is unchanged (CstaCallLookups.h).
struct sKeptCstaRecord
{
    // The struct is kept as raw bytes, four int32_t or 16 in all, so it has to stay trivially
    // copyable.
    int32_t m_rc;
    int32_t m_state;
    int32_t m_monitoringStatus;
    int32_t m_phoneType;
};

// Fills the record from the kept copy, else from SDAL, and returns the SDAL result either way, so
// a kept "not found" is answered as not found again. Other failures are not kept, and the next
// call reads anew.
int readRecord(const std::string& dn, SDAL::sCstaSvcData& record)
{
    std::memset(record.m_hdr.m_dn, 0, sizeof record.m_hdr.m_dn);
    // A longer number is cut so that the last byte stays zero; the key below is taken from this
    // field and relies on that terminator.
    std::memcpy(record.m_hdr.m_dn, dn.data(), std::min(dn.size(), sizeof record.m_hdr.m_dn - 1));
    record.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_CSTA;
    // Starting from 0 keeps values of an earlier use of the caller's record from being returned or
    // kept.
    record.m_state = record.m_monitoringStatus = record.m_phoneType = 0;
    const std::string_view key(record.m_hdr.m_dn);
    std::string bytes;
    sKeptCstaRecord kept{};
    // An entry of another size counts as absent, which keeps the copy below from reading past its
    // end.
    if (CstaFindKeptNodeRecord(eCstaLookup::CstaServiceRecord, key, bytes) && bytes.size() == sizeof kept)
    {
        std::memcpy(&kept, bytes.data(), sizeof kept);
        record.m_state = kept.m_state;
        record.m_monitoringStatus = kept.m_monitoringStatus;
        record.m_phoneType = kept.m_phoneType;
        return kept.m_rc;
    }
    const sCstaLookupStamp stamp = CstaLookupStampNow();  // before the read: a change after it moves it
    int rc = 0;
    {
        // The inner braces end the capture right after the read, before the result is kept.
        const cCstaNodeRead capture;
        rc = SDAL::SdalSvcDataModifier::readCstaServiceData(record);
    }
    if (rc == SDAL::SDAL_OK || rc == SDAL::SDAL_NOT_FOUND)
    {
        kept = {rc, record.m_state, record.m_monitoringStatus, record.m_phoneType};
        CstaKeepNodeRecord(eCstaLookup::CstaServiceRecord, key,
                           std::string_view(reinterpret_cast<const char*>(&kept), sizeof kept), stamp);
    }
    return rc;
}
}  // namespace

// A missing record fails here like a read error and is logged as a warning. The result text is
// looked up for codes 0 to 3; a code such as 4 or -1 prints as "?".
bool CstaReadSvcData(const std::string& dn, int32_t& /*model*/, SDAL::sCstaSvcData& record)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaReadSvcData.");
    const int rc = readRecord(dn, record);
    if (rc == SDAL::SDAL_OK)
        return true;
    CSTA_FAIL(CSTA_LVL_WARN, "CstaReadSvcData: Failed (%s), RC=%s, DN=%s.", CstaCtxToStr(&UceCurrCtxname),
              rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "?", dn.c_str());
    return false;
}

// True when the record was read and its state is exactly 1. The optional record receives what was
// read, also when the answer is false, which saves the caller a second read.
bool IsCstaActive(const std::string& dn, SDAL::sCstaSvcData* read)
{
    SDAL::sCstaSvcData own;
    SDAL::sCstaSvcData& record = read ? *read : own;
    if (readRecord(dn, record) == SDAL::SDAL_OK && record.m_state == 1)
        return true;
    CSTA_TRACE(CSTA_LVL_DETAIL, "IsCstaActive: CSTA is not running for DN=%s.", dn.c_str());
    return false;
}

bool CstaReadONSSvcData(cMsgPubDn dn, int32_t& /*model*/, SDAL::sOndSvcData& record)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "ONSReadSvcData.");
    const std::string_view text = dn.getDn();
    std::memset(record.m_hdr.m_dn, 0, sizeof record.m_hdr.m_dn);
    std::memcpy(record.m_hdr.m_dn, text.data(), std::min(text.size(), sizeof record.m_hdr.m_dn - 1));
    record.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    if (SDAL::SdalSvcDataModifier::readServiceData(&record, sizeof record, 0) == SDAL::SDAL_OK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "ONSReadSvcData: Exiting true.");
        return true;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "ONSReadSvcData: Exiting false.");
    return false;
}

namespace
{
// The one-number-service pair of the side's remote address: its destination
// (the ONS) and its OND; false when the remote address is no such pair.
bool remotePair(std::string& ons, std::string& ond)
{
    // The outputs are left as they were when the answer is false.
    if (g_pCstaSvcCtx == nullptr || g_pCstaSvcCtx->m_remoteAddr.isOnsOnd != 1)
        return false;
    ons = std::string(g_pCstaSvcCtx->m_remoteAddr.getDest());
    ond = std::string(g_pCstaSvcCtx->m_remoteAddr.getOnd(false));
    return true;
}

// The mobile-client WiFi device of the ONS equals the OND on `length` characters.
bool ondIsWiFiDevice(const std::string& ons, const char* ond, size_t length)
{
    sSvcDn wifi;
    // strncmp bounds the comparison to `length` characters, so longer numbers that agree that far
    // count as equal. The device is compared only if the lookup succeeded.
    return svcUtility::getOnsMobileWiFiDevice(ons.c_str(), wifi) && std::strncmp(wifi.m_dn, ond, length) == 0;
}
}  // namespace

// The remote address must be an ONS/OND pair before either test counts, even though the first test
// compares just the two arguments.
bool CstaIsOndHomeDn(const char* ons, const char* ond)
{
    std::string destination, pairOnd;
    if (ons == nullptr || ond == nullptr || !remotePair(destination, pairOnd))
        return false;
    if (std::strncmp(ons, ond, 128) == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsOndHomeDn: ONS equals OND. Routing to Desk/ONS");
        return true;
    }
    // The device is looked up for the destination of the remote address, not for the `ons`
    // argument.
    if (ondIsWiFiDevice(destination, ond, 128))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsOndHomeDn: Routing to yrvo dn");
        return true;
    }
    return false;
}

// Makes the same two tests as CstaIsOndHomeDn, but takes both numbers from the remote address and
// compares 16 characters instead of 128. Two numbers that first differ at character 17 are equal
// here and different there.
bool CstaSetHomeDnForOnsYrvoTranslation()
{
    std::string ons, ond;
    if (!remotePair(ons, ond))
        return false;
    if (std::strncmp(ons.c_str(), ond.c_str(), 16) == 0)
    {
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaSetHomeDnForOnsYrvoTranslation: ONS == OND.  Translating ONS|ONS");
        return true;
    }
    if (ondIsWiFiDevice(ons, ond.c_str(), 16))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetHomeDnForOnsYrvoTranslation: Translating yrvo dn");
        return true;
    }
    return false;
}

// Reads the subscriber's call-transfer record and, if its flags refer to the business group,
// requires the service there too and may take the parameters from the group. On false the record
// can already hold the subscriber's data, so callers must go by the result.
bool CstaReadCTSrvcData(cMsgPubDn dn, SDAL::sCtSvcData& record, int32_t /*unused*/)
{
    const std::string_view text = dn.getDn();
    std::memset(record.m_hdr.m_dn, 0, sizeof record.m_hdr.m_dn);
    std::memcpy(record.m_hdr.m_dn, text.data(), std::min(text.size(), sizeof record.m_hdr.m_dn - 1));
    if (SDAL::readCallTransferData(record) != SDAL::SDAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaReadCTSrvcData: Failed reading SDAL.");
        return false;
    }
    const int32_t flags = record.m_hdr.m_reserved;
    // Without the group flag the subscriber's own record is the whole answer.
    if ((flags & SDAL::SDAL_CT_FLAG_BG_SERVICE) == 0)
        return true;
    cServicesContext* services = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getServicesContext(services) != 0 || services == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaReadCTSrvcData: Failed to retrieve Services Context.");
        return false;
    }
    // The group of the side being processed: the calling party's on the A
    // side, the called party's on the B side.
    sBgPcData bg;
    services->getBgPcData(bg);
    // Side 1 selects the called group; side 0, or no side context at all, selects the calling
    // group.
    const int32_t bgId = g_pCstaSvcCtx != nullptr && g_pCstaSvcCtx->m_localSide == 1 ? bg.m_calledBgId
                                                                                    : bg.m_callingBgId;
    if (bgId == -1 || !BGAPI::BgApi::isServiceAssignedToBg(bgId, SDAL::SDAL_SVC_CALL_TRANSFER))
        return false;
    BGAPI::ServiceEntry entry;
    entry.m_serviceId = SDAL::SDAL_SVC_CALL_TRANSFER;
    if (BGAPI::BgApi::getServiceEntry(bgId, entry) != 0)
        return false;
    // The group's parameters replace the subscriber's unless the own-data flag is set. The group
    // entry was fetched before this test, so a failed fetch also fails a subscriber with own data.
    if ((flags & SDAL::SDAL_CT_FLAG_OWN_DATA) == 0)
        std::memcpy(record.m_parameters, entry.m_data, sizeof record.m_parameters);
    return true;
}

namespace
{
// A running conference of the conference data.
constexpr int32_t kConfStatusActive = 3;

// The role's address differs from the keyset prime number of the call side;
// false (and `missing`) when the side has no prime number.
bool usesSecondaryLine(int32_t role, int32_t callSide, bool& missing)
{
    cMsgSubDn prime{};
    // The order matters: the context is tested before it is used, and the role is checked here
    // because it indexes m_device further down.
    missing = UceRWcontext == nullptr || !CstaIsValidRole(role) || !UceRWcontext->getPrimeDn(prime, callSide) ||
              prime.isNull();
    if (missing)
        return false;
    // The caller has already checked g_pCstaSvcCtx for null.
    const std::string address(g_pCstaSvcCtx->m_device[role].getDnUri(false));
    return std::strncmp(address.c_str(), prime.m_dn, 128) != 0;
}
}  // namespace

// Decides in three steps: bridges outside a running conference, then events judged by the own
// party's line, then additions to a conference judged by the remote party's line. The first step
// that applies settles the answer.
bool CstaCheckForKeyOperationTag(int32_t event, int32_t mwciType, int32_t confStatus, int32_t position)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForKeyOperationTag: CSTA Event=%s, mwciType=%s", CstaEventIdToStr(event),
               CstaMWCInfoTypeToStr(mwciType));
    if (g_pCstaSvcCtx == nullptr)
        return false;
    const bool bridge = mwciType == UCE_MWCI_BRIDGE;
    // Neither the event nor the prime number matters here. A bridge with conference status 0 and
    // position 2 returns true at once; with position 1 it goes on to the event tests.
    if (bridge && confStatus != kConfStatusActive && position != 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForKeyOperationTag: Send eventInfo for keyOperation: D2/D1 bridges.");
        return true;
    }
    bool missing = false;
    // A conferenced event belongs here only for a bridge into a running conference; with
    // UCE_MWCI_NOTIFY_OK it is judged further down by the remote party.
    if (event == CSTA_EVENT_HELD || event == CSTA_EVENT_RETRIEVED || event == CSTA_EVENT_CONNECTIONCLEARED ||
        (event == CSTA_EVENT_CONFERENCED && bridge && confStatus == kConfStatusActive))
    {
        if (usesSecondaryLine(g_pCstaSvcCtx->m_localParty, g_pCstaSvcCtx->m_localSide, missing))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForKeyOperationTag: Send eventInfo for keyOperation: D2/D1 Hold, "
                                        "Retrieve, Clear or BridgeToConf.");
            return true;
        }
        if (!missing)
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaCheckForKeyOperationTag: no use of secondary line, keyOperation tag not used.");
        return false;
    }
    if (event == CSTA_EVENT_CONFERENCED && mwciType == UCE_MWCI_NOTIFY_OK && confStatus == kConfStatusActive)
    {
        if (usesSecondaryLine(g_pCstaSvcCtx->m_remoteParty, g_pCstaSvcCtx->m_remoteSide, missing))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForKeyOperationTag: Send eventInfo for keyOperation: D2/D1 AddToConf.");
            return true;
        }
        if (missing)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForKeyOperationTag: No primeDn in the uceRWcontext");
    }
    return false;
}
