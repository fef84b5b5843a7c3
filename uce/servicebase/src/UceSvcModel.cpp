// Base classes of the service models and service events.
#include "UceSvcModel.h"

#include <cstdio>
#include <cstring>

#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "cSdpNegotiator.h"

// Supplies the neutral defaults a service model or event falls back on: most hooks just return 0,
// trace or do nothing. The one real decision is the media type offered to a service, which starts
// from the global call context and, for type 1, is replaced by what the SDP of the SETUP in
// progress says. That path reads the process-wide current message and its length, so both must
// describe the same message when it runs.
#define SVC_TRACE(level, ...) UCE_TRACE(UCE_TRC_MAIN, level, __VA_ARGS__)

const char* uceServiceName(uceModelID_t id)
{
    // Both ends are checked before the lookup, so a negative id or one past the last call-side
    // service, such as 300, gets the fixed text.
    if (id < 0 || id > UCE_CALL_SIDE_LAST_SERVICE) return "UnknownSVC";
    return uceModelName(id);
}

UceSvcModel::~UceSvcModel() = default;

void UceSvcModel::initialize()
{
    UceAbstractModel::initialize();
    m_myStuff = 1;
}

int UceSvcModel::initiate(UceDistributor*) { return 0; }
int UceSvcModel::terminate(UceDistributor*) { return 0; }
const char* UceSvcModel::get_service_name() { return uceServiceName(get_model_id()); }
int UceSvcModel::get_svc_start_side() { return 0; }
int UceSvcModel::get_service_type() { return 0; }
int UceSvcModel::readModifiedParams(const char*) { return 0; }

// The buffer is left unread here; only its length is traced.
void UceSvcModel::freeSvcsRWCtxResources(const uint8_t*, int length)
{
    SVC_TRACE(5, "SVCModel:freeSvcsRWCtxResources Len:[%d]", length);
}

void UceSvcModel::updateSvcContextLifespan(const uint8_t*, int length)
{
    SVC_TRACE(5, "SVCModel:updateSvcContextLifespan Len:[%d]", length);
}

bool UceSvcModel::restartServiceForSubscriberReroute()
{
    SVC_TRACE(5, "SVCModel:restartServiceForSubscriberReroute");
    return true;
}

// The result and mediaType must be read together. Type 2 returns true with 2 without looking at
// the message; type 1 with no SETUP returns true and stays 1.
bool UceSvcModel::getSupportedMediaType(unsigned int& mediaType)
{
    // A context that is not this process's (taken over) answers 0.
    mediaType = UceRWcontext ? static_cast<unsigned>(UceRWcontext->getMediaType()) : 0;
    SVC_TRACE(5, "SVCModel: mediaType:[%d] in UCE RW context", mediaType);
    bool result = true;
    if (mediaType == 1) {
        // The null test comes first because the id is read through the pointer. The length must
        // reach the end of the negotiator area, or the copy below would read past the received
        // bytes.
        if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_SETUP ||
            UceCurrentMsglen < offsetof(cUceSetup, m_sdpNegotiator) + sizeof(cSdpNegotiator)) {
            SVC_TRACE(5, "SVCModel: Current Message:[%d] not Setup", UceCurrentMsg ? UceCurrentMsg->m_messageId : 0);
        } else {
            cSdpNegotiator sdp;
            std::memcpy(static_cast<void*>(&sdp),
                        reinterpret_cast<const uint8_t*>(UceCurrentMsg) + offsetof(cUceSetup, m_sdpNegotiator),
                        sizeof sdp);
            SVC_TRACE(5, "SVCModel: Rcvd Setup - SM-A=%d SM-B=%d isSdpPresent=%d, RawSdpSize=%d",
                      UceRWcontext ? UceRWcontext->getLegSignalingManagerType(0) : 0,
                      UceRWcontext ? UceRWcontext->getLegSignalingManagerType(1) : 0,
                      sdp.isSdpPresent() ? 1 : 0, static_cast<int>(sdp.getRawSdpSize()));
            sdp.displaySDPData();
            sdp.displaySDPRawData();
            if (sdp.isSdpPresent()) {
                mediaType = sdp.getMediaType();
                // The limit is inclusive: 63 is accepted, while 64 returns false with the type
                // reset to 0.
                if (mediaType <= 63) {
                    SVC_TRACE(5, "SVCModel: Rcvd mediaType:[%d] in Setup", mediaType);
                } else {
                    SVC_TRACE(3, "SVCModel: Rcvd invalid mediaType:[%d] in Setup", mediaType);
                    mediaType = 0;
                    result = false;
                }
            } else {
                SVC_TRACE(3, "SVCModel:  ERROR=NoMedia");
                // Unlike the out-of-range case, mediaType keeps the call's value of 1 here, so
                // only the false result signals the failure.
                result = false;
            }
        }
    }
    SVC_TRACE(5, "SVCModel: getSupportedMediaType Returning mediaType:[%d] Result:[%d]", mediaType, result ? 1 : 0);
    return result;
}

UceSvcEvent::~UceSvcEvent() = default;
void UceSvcEvent::handle(UceAbstractModel*, UceDistributor*) {}
void UceSvcEvent::initialize() { UceEvent::initialize(); }
