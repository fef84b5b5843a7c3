// Helpers of the services library that the half calls call: while setting up
// a call that an application asked for, and at a call transfer.
#include "SvcUtility.h"

#include "SvcCallServices.h"
#include "UceAddress.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "UceCsta.h"

#include <cstring>

namespace
{
// The CSTA service's A-side and B-side models and its information event.
constexpr int32_t kCstaSideA = 119;
constexpr int32_t kCstaSideB = 120;
constexpr int32_t kEvCstaInfo = 32;
constexpr int32_t kCms = 231;

// The media-renegotiation information (offsets from the start of the
// record): the stage at 8, the leg at 16, and the media the renegotiation
// ended with, as the call knows them: the media type at 28, the SDP
// connection mode at 32, 1 at 33 for secure media; the rest 0.
sCstaInfoData renegotiationInfo(cSvcCallAccess& access, int32_t leg, int32_t status)
{
    sCstaInfoData info{};
    info.m_CstaInfoType = CSTAINFO_TYPE_MEDIA_RENEGOTIATION;
    std::memcpy(info.m_data, &status, sizeof status);
    std::memcpy(info.m_data + 8, &leg, sizeof leg);
    uint32_t mediaType = 0;
    uint8_t mode = 0;
    bool secure = false;
    if (access.renegotiatedMedia(leg, mediaType, mode, secure)) {
        std::memcpy(info.m_data + 20, &mediaType, sizeof mediaType);
        info.m_data[24] = mode;
        info.m_data[25] = secure ? 1 : 0;
    }
    return info;
}

// A party display of a message as the call keeps it: the parts the message
// marks present.
sUceDisplayInfo keptDisplay(const sCisDisplayInfo& in)
{
    sUceDisplayInfo out;
    out.init();
    if (in.m_numberPresent != 0) out.m_number.m_numInfo = in.m_numInfo;
    if (in.m_namePresent != 0) out.m_name = in.m_nameInfo;
    if (in.sipUriInfoIncluded != 0) out.m_sipUri = in.m_sipUri;
    return out;
}
} // namespace

namespace svcUtility
{
bool updateAndCheckSvcPresence(int32_t) { return false; }
bool isOutgoingSideOffnet(int32_t) { return false; }
void sendMediaRenegotiationCstaInfo(void* distributor, int32_t leg, int32_t status)
{
    cSvcCallAccess* access = callAccess();
    if (access == nullptr)
        return;
    const sCstaInfoData info = renegotiationInfo(*access, leg, status);
    for (const int32_t model : {kCstaSideA, kCstaSideB})
        if (access->serviceActive(model))
            access->raise(distributor, kEvCstaInfo, model, &info, sizeof info);
}

void sendMediaRenegotiationCmsInfo(void* distributor, int32_t leg, int32_t status)
{
    cSvcCallAccess* access = callAccess();
    if (access == nullptr || !access->serviceStarted(kCms))
        return;
    const sCstaInfoData info = renegotiationInfo(*access, leg, status);
    access->raise(distributor, kEvCstaInfo, kCms, &info, sizeof info);
}

bool setOrigCalledIntoContext(const cUceSetup& setup)
{
    cSvcCallAccess* access = callAccess();
    if (access == nullptr || (setup.m_existingMsgParameters & UCE_MSGPARAM_ORIG_CALLED_PARTY) == 0) return false;
    return access->setOrigCalledParty(keptDisplay(setup.m_origCalledParty));
}

bool setRedirectingIntoContext(const cUceSetup& setup)
{
    cSvcCallAccess* access = callAccess();
    if (access == nullptr || (setup.m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_PARTY) == 0) return false;
    return access->setRedirectingParty(keptDisplay(setup.m_redirectingParty));
}

bool setRedirInfoForSubs(const cMsgSubDn& dn, int32_t, bool)
{
    cSvcCallAccess* access = callAccess();
    const std::string_view number = uceGetText(dn.m_dn, sizeof dn.m_dn);
    if (access == nullptr || number.empty()) return false;
    sUceDisplayInfo party;
    party.init();
    party.m_number.m_numInfo.m_number.setDn(number);
    // The subscriber's own number: available (a fresh record marks its
    // number out of area, which the far end would read as no number).
    party.m_number.m_numInfo.m_outOfArea = 0;
    return access->setRedirectingParty(party);
}
void displayRedirectingParty() {}
bool setRedirInfoForEP(const sUceDisplayInfo& party, int32_t)
{
    cSvcCallAccess* access = callAccess();
    return access != nullptr && access->setRedirectingParty(party);
}

void updateFwdCharge(cUceSetup&, const char*) {}
} // namespace svcUtility
