// The request model factory: one model per decoded request, chosen by the
// request's kind, leg and SDP type; and the bandwidth figures of an SDP.
#pragma once

#include "IrmModel.h"

#include <string>
#include <vector>

namespace IRMI
{
class IrmModelInstance
{
public:
    // Each sets model (owned by the caller) or leaves it null, and fills
    // the ids from the request as far as it was decoded.
    static IrmCatalogEnum createReserveModel(IrmPlatform& platform, const unsigned char* bytes, const int& size,
                                             const std::string& requester, IrmModel*& model, uRmId& sourceId,
                                             int32_t& modelId, sRmCallId& callId);
    static IrmCatalogEnum createUpdateModel(IrmPlatform& platform, const unsigned char* bytes, const int& size,
                                            const std::string& requester, IrmModel*& model, uRmId& sourceId,
                                            int32_t& modelId, uRmId& reservationId, sRmCallId& callId);
    static IrmCatalogEnum createReleaseModel(IrmPlatform& platform, const unsigned char* bytes, const int& size,
                                             const std::string& requester, IrmModel*& model, uRmId& sourceId,
                                             int32_t& modelId, sRmCallId& callId);

    // The record's usages from the worst case of the SDP; kinds: 1 voice,
    // 2 video, 8 fax (only those named are written).
    static void setConnectionInfoMax(NdmReservationDataIf& record, const cSdpNegotiator& sdp,
                                     const std::vector<mediaStruct>& media, bool useMax, int overhead, int kinds);
    // The record's usages from the negotiated (first) codecs.
    static void setConnectionInfoNegotiated(NdmReservationDataIf& record, const cSdpNegotiator& sdp, bool useMax,
                                            int overhead);
    // The voice figure of every active audio stream of the SDP added up
    // (each stream's worst case, or its first codec); chosen, the figure of
    // the stream the negotiator measured, when there is only one.
    static int32_t audioStreamsBandwidth(const cSdpNegotiator& sdp, bool worstCase, int32_t chosen);
    // The highest H.264 profile whose figure fits the maximum; -2 none.
    static int getH264ProfileBasedMaxBWAllowed(const cSdpNegotiator& sdp, int& maxVideoBw);
};

// The SDP's origin line as text ("" for an empty SDP).
std::string irmOlineOf(const cSdpNegotiator& sdp);
bool IsSdpActive(const cSdpNegotiator& sdp);
// The audio streams of the SDP with a port (not refused).
int activeAudioStreams(const cSdpNegotiator& sdp);
void TranslateAudioCodecsFromIRMPolicyToSDPN(int32_t allow, unsigned char*& list, int& length);
void TranslateVideoCodecsFromIRMPolicyToSDPN(int32_t allow, unsigned char*& list, int& length);
} // namespace IRMI
