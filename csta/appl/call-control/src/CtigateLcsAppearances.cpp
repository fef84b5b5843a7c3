// Connection Cleared events for keyset appearances of large conferences.
#include "CtigateLcsAppearances.h"

#include "CstaCallContext.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"

#include <cstring>

namespace
{
constexpr int LA_CAUSE_CLEARED = 3;
}

// Looks up the appearance's own stored context by reported call id, reporting device and key, then
// queues a cleared event for it. Returns false, with nothing queued and no service setting
// changed, when either lookup fails.
bool CtigateClearReportingAppearance(cCtigateEvent& e, const std::string& keyId,
                                     std::vector<sCstaPendingEvent>& pending, const char* callId)
{
    char id[17] = {};
    cCstaCallContext own;
    const char* call = callId != nullptr ? callId : e.m_cstaReportedCallId;
    // The second lookup depends on the id that the first one writes, so the short-circuit order
    // must stay.
    if (cCstaCallContext::getCstaCallContextIDFromReportedID(call, e.m_reportingDevice.deviceID.m_dn,
                                                             id, nullptr, keyId.c_str(), false) != 0 ||
        cCstaCallContext::getCstaCallContextFromSharedMemory(id, own) != 0)
        return false;
    // Changes the store by id; the copy in own was read before this.
    cCstaCallContext::setServicesPermitted(id, 0);
    // The context is not deleted here: the request to do so travels with the entry as
    // CTIGATE_PENDING_DELETE_CONTEXT, which the line variant below does not pass.
    sCstaPendingEvent entry = CtigatePendingEvent(
        id, CtigateAppearanceCleared(own, e, CtigateAppearanceCallId(own), "null", LA_CAUSE_CLEARED),
        {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_OWN_CONTEXT, CTIGATE_PENDING_DELETE_CONTEXT});
    entry.deviceDn = own.m_deviceDN;
    pending.push_back(std::move(entry));
    CSTA_INF("Created ConnectionClearedEvent for context %s, DeviceDN/KeyId = %s/%s", id, own.m_deviceDN, own.m_keyId);
    return true;
}

// Queues a cleared event for a line without looking up a stored context: a temporary one is filled
// from the event, the line and the key.
void CtigateClearLineAppearance(cCtigateEvent& e, const std::string& line, const std::string& keyId,
                                std::vector<sCstaPendingEvent>& pending, std::vector<sConnectionDevice>& reported,
                                const char* callId)
{
    if (connectionDevice_exists(reported, line, keyId))
        return;  // one event per appearance
    cCstaCallContext appearance;
    // Fields not filled below therefore reach CtigateAppearanceCleared as zero bytes.
    std::memset(static_cast<void*>(&appearance), 0, sizeof appearance);
    CstaCopyText(appearance.m_cstaCtxId, sizeof appearance.m_cstaCtxId, e.m_cstaCtxId);
    CstaCopyText(appearance.m_deviceDN, sizeof appearance.m_deviceDN, line.c_str());
    CstaCopyText(appearance.m_keyId, sizeof appearance.m_keyId, keyId.c_str());
    cCstaCallContext::reportedCallIdStringToBin(callId != nullptr ? callId : e.m_cstaReportedCallId,
                                                appearance.m_reportedCallId);
    sCstaPendingEvent entry =
        CtigatePendingEvent(e.m_cstaCtxId,
                            CtigateAppearanceCleared(appearance, e, CtigateAppearanceCallId(appearance),
                                                     getConnectionStateStr(e.m_localConnectionState), LA_CAUSE_CLEARED),
                            {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING});
    entry.deviceDn = line;
    pending.push_back(std::move(entry));
    // Recording the pair is what makes a repeated call for the same line and key stop at the check
    // above, so callers must pass the same vector throughout.
    reported.push_back({line, keyId, CSTA_CONNECTED});
    CSTA_INF("Created ConnectionClearedEvent for context %s, DeviceDN/KeyId = %s/%s", e.m_cstaCtxId, line.c_str(),
             keyId.c_str());
}

// Moves the queued entries into the outgoing application event. The queue is emptied in either
// case, so entries are dropped when the outgoing object is absent or of another type.
void CtigateHandOverPending(cCtigateEvent& e, std::vector<sCstaPendingEvent>& pending)
{
    auto* out = dynamic_cast<cCtigateApplEvent*>(e.outgoing());
    if (out != nullptr)
        for (sCstaPendingEvent& p : pending)
            out->addPendingEvent(std::move(p));
    pending.clear();
}

// Reads the conference found under rcid, then its participants. rcid must point to at least as
// many bytes as m_name holds, because the copy takes that fixed length. On false, conf has already
// been overwritten.
bool CtigateReadCallConference(const unsigned char* rcid, SSAL::sConfData& conf,
                               SSAL::SsalList<SSAL::sParticipant>& participants)
{
    std::memcpy(conf.m_confContext.m_name, rcid, sizeof conf.m_confContext.m_name);
    if (SSAL::SsalConfDataModifier::getConfDataEntry(conf) != SSAL::SSAL_OK)
    {
        CSTA_ERR("Failed to read conference data.");
        return false;
    }
    // Uses the m_confId delivered by the read above, so the two calls cannot be swapped.
    if (SSAL::SsalConfDataModifier::confDataGetParticipants(conf.m_confId, participants) != SSAL::SSAL_OK)
    {
        CSTA_ERR("Failed to read conference participant list.");
        return false;
    }
    return true;
}
