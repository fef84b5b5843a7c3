// The request model factory and the bandwidth figures of an SDP
// (IrmModelInstance.h).
#include "IrmModelInstance.h"
#include "IrmBWDataTbl.h"
#include "IrmRequests.h"

#include "OpLog.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

namespace IRMI
{
namespace
{
// The SDP's media flags as the figures use them.
bool hasAudio(const cSdpNegotiator& s) { return (s.getMediaType() & SDP_MEDIA_BIT_AUDIO) != 0; }
bool hasVideo(const cSdpNegotiator& s) { return (s.getMediaType() & SDP_MEDIA_BIT_VIDEO) != 0; }
bool hasFax(const cSdpNegotiator& s) { return (s.getMediaType() & SDP_MEDIA_BIT_IMAGE) != 0; }

eMediaTypeIrm audioKind(const cSdpNegotiator& s)
{
    return audioKindOf(s.isSecureCall(), s.getIPAddressType() == IP_ADDRESS_VERSION_6);
}

// The SDP's fax rate; one the SDP does not give reads as negative.
int faxRate(const cSdpNegotiator& s)
{
    const auto rate = static_cast<int>(s.getParsedData().t38MaxBitRate);
    return rate < 0 ? 14400 : rate;
}

void traceFlags(const char* where, uint8_t f)
{
    IrmPlatform::trace(AUC_LOW,
                       "%s: FlagFields[Emergency=%d,LateResv=%d,MsAnnounce=%d,MsCalea=%d,MsConf=%d,MsVideoAnnounce=%d,"
                       "OverrideCodecRestriction=%d]",
                       where, f & 1, (f >> 1) & 1, (f >> 2) & 1, (f >> 3) & 1, (f >> 4) & 1, (f >> 6) & 1, (f >> 5) & 1);
}

void alreadyReserved(const std::string& oline, const char* where)
{
    OpLogReport(__FILE__, __LINE__, 0, 3, 0xF001E,
                "Incoming SDP offer contains oline %s that already exists in memory, no resources are calculated for "
                "this call",
                oline.c_str());
    IrmPlatform::traceLog(where, AUC_HIGH,
                          "Incoming SDP offer contains oline %s that already exists in memory, no resources are "
                          "calculated for this call",
                          oline.c_str());
    IrmPlatform::trace(AUC_HIGH, "%s:returning back IRM_ILEGAL_INPUT", where);
}

// Resolves host names of an incoming request: an unknown name drops its
// endpoint; a found one becomes its first address.
tEndpointList resolved(const tEndpointList& in)
{
    tEndpointList out;
    for (const auto& ep : in)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        addrinfo* res = nullptr;
        if (getaddrinfo(ep.m_host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr)
        {
            IrmPlatform::trace(AUC_HIGH, "IrmModelInstance::createReserveModel(): host NOT found during parsing the ReserveMsg");
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        const void* addr = nullptr;
        if (res->ai_family == AF_INET)
            addr = &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        else if (res->ai_family == AF_INET6)
            addr = &reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr;
        if (addr != nullptr && inet_ntop(res->ai_family, addr, text, sizeof text) != nullptr)
        {
            auto copy = ep;
            copy.m_host = text;
            out.push_back(copy);
        }
        freeaddrinfo(res);
    }
    return out;
}

void fillPrecedence(NdmReservationDataIf& r, const cMlppReserveResourceRequestData& p, const cSdpNegotiator& sdp,
                    bool outgoing)
{
    IrmPlatform::trace(AUC_LOW, outgoing ? "iIrmModelInstance::createReserveModel(): MLPP (Ooutgoing create reserve "
                                           "request), filling reservation data"
                                         : "iIrmModelInstance::createReserveModel(): MLPP (Incoming create reserve "
                                           "request), filling reservation data");
    r.m_direction = p.m_callDirection;
    if (p.m_preemptionNotAllowed)
        r.m_callState = 5;
    r.m_netDomain = p.m_networkDomain;
    r.m_precDomain = p.m_precedenceDomain;
    r.m_precedence = p.m_precedence;
    std::memcpy(r.m_ctxName, p.m_contextId.m_name, sizeof r.m_ctxName);
    r.m_ctxType = p.m_contextId.m_type;
    r.m_callType = hasVideo(sdp) ? 1 : hasAudio(sdp) ? 0 : -1;
    if (outgoing)
        IrmPlatform::trace(AUC_LOW, r.m_callType == 1   ? "OugoingOfferResReq(): mlpp, callType Video"
                                    : r.m_callType == 0 ? "OugoingOfferResReq(): mlpp, callType Voice"
                                                        : "OugoingOfferResReq(): mlpp, sdp mediaType doesn't contain "
                                                          "Audio/Video flags");
    else if (r.m_callType == -1)
        IrmPlatform::trace(AUC_LOW, "IncomingOfferResReq(): mlpp, sdp mediaType doesn't contain Audio/Video flags");
}


// The record's identity and usages as the update traces give them.
void traceUpdateRecord(const NdmReservationDataIf& r)
{
    IrmPlatform::trace(AUC_LOW,
                       "IrmModelInstance::createUpdateModel(): *********ResId(0x%llx),SdpOLine(%s),InactiveSdpOLine(%s),"
                       "BW[Voice=%d,Fax=%d,Video=%d]********",
                       irmHexId(r.m_id), r.m_oline.c_str(), r.m_inactiveOline.c_str(), r.m_bw[0], r.m_bw[1], r.m_bw[2]);
}

// The call-engine context a precedence update names, byte by byte.
void traceDecodedContext(const NdmReservationDataIf& r)
{
    if (!IrmPlatform::testTraceLevelFlag(AUC_LOW))
        return;
    const unsigned char* n = reinterpret_cast<const unsigned char*>(r.m_ctxName);
    IrmPlatform::trace(AUC_LOW,
                           "NEW UCE CTX (from decoded msg): contextName(16 bytes hex) : %.2X %.2X %.2X %.2X %.2X %.2X "
                           "%.2X %.2X %.2X %.2X %.2X %.2X %.2X %.2X %.2X %.2X contextType(decimal) %d\n",
                           n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14],
                           n[15], static_cast<int>(r.m_ctxType));
}
// What every model takes of its request besides its own fields.
template <class tRequest>
IrmCatalogEnum made(IrmModel* model, const tRequest& q, IrmModel*& out)
{
    model->m_reqCallId = q.m_callId;
    model->m_callIdentity = q.m_callIdentity;
    out = model;
    return IRM_SUCCESS;
}

// A message's bytes as text, up to its size or its first NUL; control bytes
// are shown as dots so that the text stays one line of the trace.
std::string messageText(const unsigned char* bytes, int size)
{
    std::string text;
    for (int i = 0; bytes != nullptr && i < size && bytes[i] != 0; ++i)
        text += bytes[i] < 0x20 || bytes[i] == 0x7F ? '.' : static_cast<char>(bytes[i]);
    return text;
}

// Decodes a request and hands back its ids as far as they were read.
template <class tRequest>
bool decodeRequest(const char* what, const unsigned char* bytes, int size, tRequest& q, uRmId& sourceId, int32_t& modelId,
                   sRmCallId& callId)
{
    // The library reads the buffer only.
    const bool decoded = q.decodeRmMsg(const_cast<char*>(reinterpret_cast<const char*>(bytes)), size);
    sourceId = q.m_sourceId;
    modelId = q.m_modelId;
    callId = q.m_callId;
    if (!decoded)
        IrmPlatform::trace(AUC_HIGH, "IrmModelInstance::%s(): Decoding message error, message is %s", what,
                           messageText(bytes, size).c_str());
    return decoded;
}
} // namespace

std::string irmOlineOf(const cSdpNegotiator& sdp)
{
    char* line = nullptr;
    int length = 0;
    sdp.getOLine(line, length);
    std::string out = line != nullptr ? line : "";
    delete[] line;
    return out;
}

IrmCatalogEnum IrmModelInstance::createReserveModel(IrmPlatform& platform, const unsigned char* bytes, const int& size,
                                                    const std::string& requester, IrmModel*& model, uRmId& sourceId,
                                                    int32_t& modelId, sRmCallId& callId)
{
    model = nullptr;
    cReserveResourceRequest q;
    if (!decodeRequest("createReserveModel", bytes, size, q, sourceId, modelId, callId))
        return IRM_FAILURE;
    NdmReservationDataIf record;
    record.m_dn = q.m_dn;
    record.m_owner = requester;
    record.m_callIdentity = q.m_callIdentity;
    record.m_flags = q.m_flags;
    traceFlags("IrmModelInstance::createReserveModel()", q.m_flags);
    cSdpNegotiator sdp;
    sdp.clear();
    if (q.getSdp() != nullptr)
        sdp.setObject(*q.getSdp());
    const std::string oline = irmOlineOf(sdp);
    IrmModel* reserve = nullptr;
    if (q.m_leg == eRmIncoming)
    {
        if (platform.getOverloadState() && (q.m_flags & RM_RESV_LATE) == 0)
        {
            OpLogReport(__FILE__, __LINE__, 20, 1, 0xF0015, "Overloaded queue, no incoming reservations allowed");
            IrmPlatform::traceLog("IrmModelInstance::createReserveModel", AUC_HIGH,
                                  "Overloaded queue, no incoming reservations allowed");
            return IRM_OVERLOADED;
        }
        NdmReservationDataIf known;
        NdmClient probe;
        if (probe.getReservationByOline(oline, known) == NDM_SUCCESS)
        {
            alreadyReserved(oline, "IrmModelInstance::createReserveModel()");
            return IRM_ILEGAL_INPUT;
        }
        record.m_side = 0;
        record.m_oline = oline;
        record.m_sentInactive = false;
        tEndpointList endpoints = q.m_hostNames == 1 ? resolved(q.endpoints()) : q.takeEndpoints();
        if (q.m_precedencePresent)
            fillPrecedence(record, q.m_precedence, sdp, false);
        IrmModel::takeCallContext(record, q.m_callId);
        IrmPlatform::trace(AUC_LOW, "IncomingOfferResReq():[Proc=%s, SrcId=0x%llx, ModelId=0x%x]", requester.c_str(),
                           static_cast<unsigned long long>(q.m_sourceId.m_word[0]), static_cast<unsigned>(q.m_modelId));
        IrmPlatform::trace(AUC_LOW,
                           "IrmModelInstance::createReserveModel(): *********IpAddr(%s),SSDN(%s),DN(%s),SdpOLine(%s), "
                           "ReservationFlag(%d)********",
                           endpoints.empty() ? "" : endpoints.front().m_host.c_str(),
                           endpoints.empty() ? "" : endpoints.front().m_locationDomain.c_str(), record.m_dn.c_str(),
                           record.m_oline.c_str(), static_cast<int>(q.m_flags));
        reserve = new IrmReqIncomingOfferRes(requester, record, endpoints, IRM_REQ_INCOMING_OFFER_RES, q.m_sourceId,
                                          q.m_modelId);
    }
    else if (q.m_leg == eRmOutgoing)
    {
        record.m_side = 1;
        record.m_oline = oline;
        record.m_sentInactive = false;
        if (q.m_precedencePresent)
        {
            fillPrecedence(record, q.m_precedence, sdp, true);
            IrmPlatform::trace(AUC_LOW, "setting preemptingID in ndm resv data container. preemptingID is %lld\n",
                               static_cast<long long>(q.m_precedence.m_preemptingId));
            record.m_preemptingId = q.m_precedence.m_preemptingId;
            IrmPlatform::trace(AUC_LOW, "preemptingID in ndm resv data container is %lld\n",
                               static_cast<long long>(record.m_preemptingId));
            record.m_sourceId = static_cast<int64_t>(q.m_sourceId.m_word[0]);
            IrmPlatform::trace(AUC_LOW, "sourceID id in ndm resv data container is %lld\n",
                               static_cast<long long>(record.m_sourceId));
        }
        IrmModel::takeCallContext(record, q.m_callId);
        tEndpointList endpoints = q.takeEndpoints();
        IrmPlatform::trace(AUC_LOW, "OutgoingOfferResReq():[Proc=%s, SrcId=0x%llx, ModelId=0x%x]", requester.c_str(),
                           static_cast<unsigned long long>(q.m_sourceId.m_word[0]), static_cast<unsigned>(q.m_modelId));
        IrmPlatform::trace(AUC_LOW,
                           "IrmModelInstance::createReserveModel(): *********IpAddr(%s),SSDN(%s),DN(%s),SdpOLine(%s),"
                           "BW[Voice=%d,Fax=%d,Video=%d],ResvFlag(%d)********",
                           endpoints.empty() ? "" : endpoints.front().m_host.c_str(),
                           endpoints.empty() ? "" : endpoints.front().m_locationDomain.c_str(), record.m_dn.c_str(),
                           record.m_oline.c_str(), record.m_bw[0], record.m_bw[1], record.m_bw[2],
                           static_cast<int>(q.m_flags));
        reserve = new IrmReqOutgoingOfferRes(requester, record, endpoints, sdp, IRM_REQ_OUTGOING_OFFER_RES, q.m_sourceId,
                                          q.m_modelId);
    }
    else
        return IRM_NOT_SERVED;
    reserve->m_mlppRequest = q.m_precedencePresent;
    return made(reserve, q, model);
}

IrmCatalogEnum IrmModelInstance::createUpdateModel(IrmPlatform& /*platform*/, const unsigned char* bytes, const int& size,
                                                   const std::string& requester, IrmModel*& model, uRmId& sourceId,
                                                   int32_t& modelId, uRmId& reservationId, sRmCallId& callId)
{
    model = nullptr;
    cUpdateResourceRequest q;
    const bool decoded = decodeRequest("createUpdateModel", bytes, size, q, sourceId, modelId, callId);
    reservationId = q.m_reservationId;
    if (!decoded)
        return IRM_FAILURE;
    NdmReservationDataIf record;
    record.m_id = static_cast<int64_t>(q.m_reservationId.m_word[0]);
    const unsigned long long src = q.m_sourceId.m_word[0];
    const auto mid = static_cast<unsigned>(q.m_modelId);
    if (q.revertPrevUpdate() || (q.m_precedencePresent && q.m_sdpType == eRmSdpUndefined))
    {
        int kind = IRM_REQ_REVERT_PRIOR_UPD;
        int32_t answerModelId = q.m_modelId;
        if (q.revertPrevUpdate())
        {
            IrmPlatform::trace(AUC_LOW, "RevertPriorUpdReq():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResId=0x%llx]",
                               requester.c_str(), src, mid, irmHexId(record.m_id));
            IrmPlatform::trace(AUC_LOW,
                               "IrmModelInstance::createUpdateModel(): *********ResId(0x%llx),BW[Voice=%d,Fax=%d,"
                               "Video=%d]********",
                               irmHexId(record.m_id), record.m_bw[0], record.m_bw[1], record.m_bw[2]);
        }
        if (!q.revertPrevUpdate() && q.m_leg == eRmIncoming)
        {
            IrmPlatform::trace(AUC_LOW, "IrmReqIncomingPrecedenceUpd ():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResId=0x%llx]",
                               requester.c_str(), src, mid, irmHexId(record.m_id));
            // The call-engine context of the call is what it is told.
            if (q.m_precedence.m_contextId.m_type == 0)
            {
                IrmPlatform::trace(AUC_LOW, "IrmReqIncomingPrecedenceUpd (): uce contextType in rmUpdateRequest msg is 0");
                return IRM_FAILURE;
            }
            std::memcpy(record.m_ctxName, q.m_precedence.m_contextId.m_name, sizeof record.m_ctxName);
            record.m_ctxType = q.m_precedence.m_contextId.m_type;
            traceDecodedContext(record);
            kind = IRM_REQ_INCOMING_PRECEDENCE_UPD;
            answerModelId = 0;
        }
        else if (!q.revertPrevUpdate())
        {
            IrmPlatform::trace(AUC_LOW, "IrmReqOutgoingPrecedenceUpd ():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResId=0x%llx]",
                               requester.c_str(), src, mid, irmHexId(record.m_id));
            record.m_precedence = q.m_precedence.m_precedence;
            if (q.m_precedence.m_preemptionNotAllowed)
                record.m_callState = 5;
            kind = IRM_REQ_OUTGOING_PRECEDENCE_UPD;
            answerModelId = 0;
        }
        auto* update = new IrmReqPrecedenceUpd(requester, record, kind, q.m_sourceId, answerModelId);
        update->m_mlppRequest = q.m_precedencePresent;
        return made(update, q, model);
    }
    cSdpNegotiator sdp;
    sdp.clear();
    if (q.getSdp() != nullptr)
        sdp.setObject(*q.getSdp());
    if (q.m_leg == eRmIncoming && q.m_sdpType != eRmSdpUndefined && q.getSdp() != nullptr)
    {
        // An origin line another reservation holds refuses the update.
        NdmReservationDataIf holder;
        NdmClient probe;
        const std::string oline = irmOlineOf(sdp);
        if (probe.getReservationByOline(oline, holder) == NDM_SUCCESS && holder.m_id != record.m_id)
        {
            alreadyReserved(oline, "IrmModelInstance::createUpdateModel()");
            return IRM_ILEGAL_INPUT;
        }
    }
    IrmModel* update = nullptr;
    if (q.m_leg == eRmOutgoing && q.m_sdpType == eRmSdpAnswer)
    {
        IrmPlatform::trace(AUC_LOW, "OutgoingAnswerUpdReq():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResId=0x%llx]",
                           requester.c_str(), src, mid, irmHexId(record.m_id));
        traceUpdateRecord(record);
        update = new IrmReqOutgoingAnswerUpd(requester, record, IRM_REQ_OUTGOING_ANSWER_UPD, q.m_sourceId, q.m_modelId);
        if (q.m_precedencePresent)
            IrmPlatform::trace(AUC_LOW, "IrmModelInstance::createUpdateModel(): outgoing side mlpp answer update request "
                                        "flagged");
    }
    else if ((q.m_leg == eRmIncoming && (q.m_sdpType == eRmSdpOffer || q.m_sdpType == eRmSdpAnswer)) ||
             (q.m_leg == eRmOutgoing && q.m_sdpType == eRmSdpOffer))
    {
        if (q.getSdp() != nullptr)
        {
            const bool active = IsSdpActive(sdp);
            (active ? record.m_oline : record.m_inactiveOline) = irmOlineOf(sdp);
            record.m_sentInactive = !active;
        }
        if (q.m_leg == eRmOutgoing)
        {
            std::vector<mediaStruct> media;
            sdp.getMedia(media);
            IrmModelInstance::setConnectionInfoMax(record, sdp, media, false, 0, 27);
            IrmPlatform::trace(AUC_LOW, "OutgoingOfferUpdReq():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResId=0x%llx]",
                               requester.c_str(), src, mid, irmHexId(record.m_id));
            traceUpdateRecord(record);
            if (q.m_precedencePresent)
                IrmPlatform::trace(AUC_LOW, "IrmModelInstance::createUpdateModel(): outgoing side mlpp offer update "
                                            "request flagged");
            auto* offer = new IrmReqOutgoingOfferUpd(requester, record, sdp, IRM_REQ_OUTGOING_OFFER_UPD, q.m_sourceId,
                                                     q.m_modelId);
            offer->m_hasOldOline = q.m_oldOlinePresent;
            offer->m_oldOline = q.m_oldOline.substr(0, 127);
            update = offer;
        }
        else if (q.m_sdpType == eRmSdpOffer)
        {
            IrmPlatform::trace(AUC_LOW, "IncomingOfferUpdReq():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResId=0x%llx]",
                               requester.c_str(), src, mid, irmHexId(record.m_id));
            traceUpdateRecord(record);
            update = new IrmReqIncomingOfferUpd(requester, record, IRM_REQ_INCOMING_OFFER_UPD, q.m_sourceId);
        }
        else
        {
            IrmModelInstance::setConnectionInfoNegotiated(record, sdp, false, 0);
            int32_t maxVideo = static_cast<int32_t>(sdp.getParsedData().videoBandwidth);
            const int32_t maxProfile = sdp.getParsedData().h264Profile;
            record.m_established = true;
            IrmPlatform::trace(AUC_LOW, "IncomingAnswerUpdReq():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResId=0x%llx]",
                               requester.c_str(), src, mid, irmHexId(record.m_id));
            IrmPlatform::trace(AUC_LOW,
                               "IrmModelInstance::createUpdateModel(): *********ResId(0x%llx),SdpOLine(%s),"
                               "InactiveSdpOLine(%s),BW[Voice=%d,Fax=%d,Video=%d],maxH264Prof(%d),"
                               "MaxVideoCodecBW(%d)********",
                               irmHexId(record.m_id), record.m_oline.c_str(), record.m_inactiveOline.c_str(),
                               record.m_bw[0], record.m_bw[1], record.m_bw[2], maxProfile, maxVideo);
            record.m_callType = hasVideo(sdp) ? 1 : hasAudio(sdp) ? 0 : -1;
            IrmPlatform::trace(AUC_LOW, record.m_callType == 1
                                            ? "IrmModelInstance::createUpdateModel(): IrmReqIncomingAnswerUpd mlpp, sdp "
                                              "media type video"
                                        : record.m_callType == 0
                                            ? "IrmModelInstance::createUpdateModel(): IrmReqIncomingAnswerUpd mlpp, sdp "
                                              "media type audio"
                                            : "IrmModelInstance::createUpdateModel(): IrmReqIncomingAnswerUpd mlpp, sdp "
                                              "mediaType doesn't contain Audio/Video flags");
            auto* answer = new IrmReqIncomingAnswerUpd(requester, record, IRM_REQ_INCOMING_ANSWER_UPD, q.m_sourceId,
                                                       q.m_modelId, maxProfile, maxVideo);
            answer->m_sdp.setObject(sdp);
            update = answer;
        }
    }
    else
        return IRM_NOT_SERVED;
    update->m_mlppRequest = q.m_precedencePresent;
    return made(update, q, model);
}

IrmCatalogEnum IrmModelInstance::createReleaseModel(IrmPlatform& /*platform*/, const unsigned char* bytes, const int& size,
                                                    const std::string& requester, IrmModel*& model, uRmId& sourceId,
                                                    int32_t& modelId, sRmCallId& callId)
{
    model = nullptr;
    cReleaseResourceRequest q;
    if (!decodeRequest("createReleaseModel", bytes, size, q, sourceId, modelId, callId))
        return IRM_FAILURE;
    std::vector<uRmId> ids = q.getReservationIds();
    IrmPlatform::trace(AUC_LOW, "ReleaseCallReq():[Proc=%s, SrcId=0x%llx, ModelId=0x%x, ResId0x%llx]", requester.c_str(),
                       static_cast<unsigned long long>(q.m_sourceId.m_word[0]), static_cast<unsigned>(q.m_modelId),
                       ids.empty() ? 0ULL : static_cast<unsigned long long>(ids.front().m_word[0]));
    return made(new IrmReqReleaseCall(requester, ids, IRM_REQ_RELEASE_CALL, q.m_sourceId, q.m_modelId, false), q, model);
}

void IrmModelInstance::setConnectionInfoMax(NdmReservationDataIf& record, const cSdpNegotiator& sdp,
                                            const std::vector<mediaStruct>& media, bool useMax, int overhead, int kinds)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmModelInstance::setConnectionInfoMax()");
    const sSdpParsedData& d = sdp.getParsedData();
    if ((kinds & 1) != 0)
    {
        int32_t voice = 0;
        if (hasAudio(sdp) && d.audioCodec[0] != 0)
            voice = static_cast<int32_t>(BWDATATBL.getWorstCaseBW(d.audioCodec, MAX_SDP_NEGOTIATOR_AUDIO_CODECS, audioKind(sdp)));
        record.m_bw[0] = voice != 0 ? audioStreamsBandwidth(sdp, true, voice) : 0;
    }
    if ((kinds & 8) != 0)
        record.m_bw[1] = hasFax(sdp) ? static_cast<int32_t>(BWDATATBL.getBW(faxRate(sdp))) : 0;
    if ((kinds & 2) != 0)
    {
        int32_t video = 0;
        if (hasVideo(sdp))
        {
            for (const mediaStruct& m : media)
            {
                if (m.mediaType == 2)
                    video += static_cast<int32_t>(BWDATATBL.getWorstCaseBWVideo(
                        m.codecs, static_cast<int>(m.bandwidth), videoKindOf(m.flags), useMax, overhead));
                else if (m.mediaType == 16)
                    video += static_cast<int32_t>(BWDATATBL.getApplicationBW(m.codecs));
            }
            IrmPlatform::trace(AUC_HIGH, "Found Video/Appl Streams = %d", static_cast<int>(media.size()));
        }
        record.m_bw[2] = video;
    }
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmModelInstance::setConnectionInfoMax()");
}

void IrmModelInstance::setConnectionInfoNegotiated(NdmReservationDataIf& record, const cSdpNegotiator& sdp, bool useMax,
                                                   int overhead)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "IrmModelInstance::setConnectionInfoNegotiated()");
    const sSdpParsedData& d = sdp.getParsedData();
    const int32_t voice = hasAudio(sdp) && d.audioCodec[0] != 0
                              ? static_cast<int32_t>(BWDATATBL.getBW(d.audioCodec[0], audioKind(sdp)))
                              : 0;
    const int32_t fax = hasFax(sdp) ? static_cast<int32_t>(BWDATATBL.getBW(faxRate(sdp))) : 0;
    int32_t video = 0;
    if (hasVideo(sdp))
    {
        std::vector<mediaStruct> media;
        sdp.getMedia(media);
        for (const mediaStruct& m : media)
        {
            if (m.codecs.empty())
                continue;
            if (m.mediaType == 2)
            {
                const auto bw = static_cast<int32_t>(BWDATATBL.getBWVideo(m.codecs[0].codec, m.codecs[0].level,
                                                                          videoKindOf(m.flags),
                                                                          static_cast<int>(m.bandwidth), useMax, overhead));
                IrmPlatform::trace(AUC_HIGH, "BW calc for this Video Stream [%s= %d Kbps]",
                                   cSdpNegotiator::getVideoCodecText(m.codecs[0].codec), bw / 1000);
                video += bw;
            }
            else if (m.mediaType == 16)
            {
                const auto bw = static_cast<int32_t>(BWDATATBL.getBWApplication(m.codecs[0].codec));
                IrmPlatform::trace(AUC_HIGH, "BW calc for this Appl Stream [%s= %d bps]",
                                   cSdpNegotiator::getVideoCodecText(m.codecs[0].codec), bw);
                video += bw;
            }
        }
        IrmPlatform::trace(AUC_HIGH, "Found Video/Appl Streams = %d", static_cast<int>(media.size()));
    }
    record.m_bw[0] = voice != 0 ? audioStreamsBandwidth(sdp, false, voice) : 0;
    record.m_bw[1] = fax;
    record.m_bw[2] = video;
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "IrmModelInstance::setConnectionInfoNegotiated()");
}

int IrmModelInstance::getH264ProfileBasedMaxBWAllowed(const cSdpNegotiator& sdp, int& maxVideoBw)
{
    if (!hasVideo(sdp))
        return -2;
    int p = sdp.getParsedData().h264Profile;
    if (p == -2)
        return -2;
    if (p < -2)
    {
        IrmPlatform::trace(AUC_LOW, "H264 Profile(%d) reserves BW(%d)", -2, 0);
        return -2;
    }
    if (p == -1)
        p = 0;
    int best = -2;
    int bw = 0;
    for (int i = 0; i <= p; ++i)
    {
        bw = static_cast<int>(BWDATATBL.getBWVideo(2, i, eVideoNone, maxVideoBw, false, 0));
        if (maxVideoBw < bw)
        {
            IrmPlatform::trace(AUC_LOW,
                               "H264 Profile(%d) reserves BW(%d) > MaxVideoBW(%d)!! Break, return the previous H264 "
                               "profile",
                               i, bw, maxVideoBw);
            return best;
        }
        best = i;
    }
    IrmPlatform::trace(AUC_LOW, "H264 Profile(%d) reserves BW(%d)", best, bw);
    return best;
}
} // namespace IRMI
