// SDP codec restriction of an outgoing offer by the policies it crosses,
// the fall-back of a video call to audio, and whether an SDP carries media.
#include "IrmConfiguration.h"
#include "IrmModel.h"
#include "IrmModelInstance.h"

#include <algorithm>

namespace IRMI
{
namespace
{
// Cuts an SDP offer down to what the policies it crosses permit, and can drop its video part so
// that a video call goes on as audio. The restriction walks the impacted policies, joins their
// codec masks by AND and their video caps by minimum, and turns the masks into zero-padded id
// lists for the negotiator. It then works out the reservation's bandwidth again from the edited
// offer. Both the restriction and the fall-back to audio edit m_sdp and m_resvDataReq in place and
// record that in m_sdpModified, so they leave the model changed for whatever runs next.
struct sAllowBit
{
    int32_t bit;
    // Slots a row does not fill are zero and are skipped when the list is built, so zero cannot
    // serve as a codec id. The row for 0x10 holds 23 and four zeros.
    unsigned char ids[5];
};

// Audio codec allow bits of a policy and the negotiator ids they stand for.
constexpr sAllowBit kAudioAllow[] = {
    {0x1, {1, 2}},        {0x2, {3, 4}},       {0x4, {5, 6, 7}},  {0x8, {8, 16}},   {0x10, {23}},
    {0x20, {22}},         {0x40, {21}},        {0x80, {20}},      {0x100, {9}},     {0x200, {10, 11, 14, 15, 24}},
    {0x400, {26}},        {0x800, {31}},       {0x1000, {32}},    {0x2000, {33}},   {0x4000, {34}},
    {0x8000, {35}},       {0x10000, {36}},     {0x20000, {38}},
};

// The rows of kAudioAllow name 27 ids together, so even a mask with every bit set leaves one zero
// at the end. Raise this when ids are added, because ids past the length are dropped silently.
constexpr int kAudioListLength = 28;
constexpr int kVideoListLength = 8;
} // namespace

// Hands the caller a new array that it must free with delete[]. The length is the array's full
// size, not the number of ids: a mask of 0x5 gives 1, 2, 5, 6, 7 followed by 23 zeros, and a mask
// of 0 gives nothing but zeros.
void TranslateAudioCodecsFromIRMPolicyToSDPN(int32_t allow, unsigned char*& list, int& length)
{
    list = new unsigned char[kAudioListLength]();
    length = kAudioListLength;
    int n = 0;
    for (const sAllowBit& a : kAudioAllow)
        if ((allow & a.bit) != 0)
            for (unsigned char id : a.ids)
                if (id != 0 && n < kAudioListLength)
                    list[n++] = id;
}

// The caller owns the array here too and finds the number of ids by counting up to the first zero.
// Ids 10 and 11 come only with the unrestricted mask -1; the bits 0x1 and 0x2 yield just 1 and 2,
// and other bits yield nothing.
void TranslateVideoCodecsFromIRMPolicyToSDPN(int32_t allow, unsigned char*& list, int& length)
{
    // The empty parentheses zero the array. Without them the count of ids up to the first zero
    // would run into leftover bytes.
    list = new unsigned char[kVideoListLength]();
    length = kVideoListLength;
    if (allow == -1)
    {
        const unsigned char all[] = {1, 2, 10, 11};
        std::copy(std::begin(all), std::end(all), list);
        return;
    }
    int n = 0;
    if ((allow & 0x1) != 0)
        list[n++] = 1;
    if ((allow & 0x2) != 0)
        list[n++] = 2;
}

// Answers false for three session modes outright, and otherwise only when there are entries of
// type 2 and each has mode 4. Two such entries with modes 4 and 3 still count as active, and so
// does an SDP with no entry of that type.
bool IsSdpActive(const cSdpNegotiator& sdp)
{
    const uint8_t mode = sdp.getSdpSessionMode();
    if (mode == 1 || mode == 4 || mode == 2)
        return false;
    // The media list, not the parsed media mask: the mask leaves out a
    // video part whose streams are all inactive.
    std::vector<mediaStruct> media;
    sdp.getMedia(media);
    // allInactive starts true so that it can be narrowed by AND; any keeps an SDP without type 2
    // entries from passing as inactive.
    bool any = false, allInactive = true;
    for (const mediaStruct& m : media)
        if (m.mediaType == 2)
        {
            any = true;
            allInactive = allInactive && m.mode == 4;
        }
    return !(any && allInactive);
}

// Returns true when the audio or the video part was restricted and the bandwidth was worked out
// again. False covers both "nothing to change" and a refusal, which the caller tells apart by
// m_respCode. The two reference parameters are written only when video is subject to restriction;
// otherwise they keep the caller's values.
bool IrmModel::modifySDPCodecs(int32_t& maxH264Level, int32_t& maxVideoCodecBw, uint8_t exemption, unsigned mediaMask)
{
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "modifySDPCodecs");
    auto exiting = [] { IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "modifySDPCodecs"); };
    const int32_t allowMs = irmParam("Quv/Irm/AllowCodecRestrictionMS");
    const uint8_t f = m_resvFlags;
    // A part is looked at only if the offer has it and the caller asks for it through mediaMask,
    // bit 1 for audio and bit 2 for video.
    const bool audioWanted = (m_sdp.getMediaType() & SDP_MEDIA_BIT_AUDIO) != 0 && (mediaMask & 1) != 0;
    const bool videoWanted = (m_sdp.getMediaType() & SDP_MEDIA_BIT_VIDEO) != 0 && (mediaMask & 2) != 0;
    if (!audioWanted && !videoWanted)
    {
        m_sdpModified = m_codecRestricted = false;
        exiting();
        return false;
    }
    const bool lateResv = (m_resvDataReq.m_flags & RM_RESV_LATE) != 0;
    bool msCase = false;
    bool restrictAudio = false;
    // The exemption byte counts for the audio part only as Emergency alone.
    if (audioWanted && exemption != RM_RESV_EMERGENCY)
    {
        // For these media server flags the configuration key decides whether audio is restricted.
        // msCase remembers the choice, so that finding no common codec later does not refuse the
        // call.
        if ((f & (RM_RESV_MS_ANNOUNCE | RM_RESV_MS_CONF | RM_RESV_MS_VIDEO_ANNOUNCE)) != 0)
        {
            restrictAudio = allowMs != 0;
            msCase = restrictAudio;
            if (!restrictAudio)
                IrmPlatform::trace(AUC_LOW, "MS or Calea. Allow all AUDIO CODECS.");
        }
        else if ((f & RM_RESV_MS_CALEA) != 0)
            IrmPlatform::trace(AUC_LOW, "MS or Calea. Allow all AUDIO CODECS.");
        else
            restrictAudio = true;
    }
    bool restrictVideo = videoWanted && (f & RM_RESV_MS_VIDEO_ANNOUNCE) == 0;
    if (!videoWanted)
        IrmPlatform::trace(AUC_LOW, "No Video Media got from SDP.");
    else if (!restrictVideo)
        IrmPlatform::trace(AUC_LOW, "MS Video Announcement. Allow all VIDEO CODECS.");
    // In a and v, -1 means that no policy has restricted the codecs yet, which differs from 0,
    // where the policies have no codec in common. m can only go down from its starting value.
    int32_t a = -1, v = -1, m = 240000000;
    bool videoPolicy = false;
    for (int level = 0; level < m_numLevels; ++level)
        for (int col = 0; col < 3; ++col)
        {
            const NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
            // An id of 0 marks an unused slot in the level's three columns.
            if (p.m_id == 0)
                continue;
            if (restrictAudio && (p.m_type & VOICE_POLICY_TYPE) != 0 && p.m_codecAllow != -1)
            {
                // A policy that lets media servers through is left out
                // altogether for an announcement: its video allow and
                // bandwidth cap do not apply either.
                if (allowMs == 1 && (f & RM_RESV_MS_ANNOUNCE) != 0 && (p.m_optionFlag & POLICY_OPTION_MS_ALLOW) != 0)
                    continue;
                // The masks narrow step by step: 0x7 followed by 0x5 leaves 0x5, while 0x3
                // followed by 0x4 leaves 0 and so an empty list.
                a = a == -1 ? p.m_codecAllow : (a & p.m_codecAllow);
            }
            if (restrictVideo && (p.m_type & VIDEO_POLICY_TYPE) != 0)
            {
                // An exempted request escapes the codec masks of the video policies, but their
                // bandwidth cap below still applies.
                if (exemption == 0)
                    v = v == -1 ? p.m_videoCodecAllow : (v & p.m_videoCodecAllow);
                m = std::min(m, p.m_maxVideoCodecBw);
                // Stays false while the policies seen limit nothing but the number of calls and
                // carry no video mask. The video part is then left as offered.
                videoPolicy = videoPolicy || v != -1 || p.m_limitType != POLICY_LIMIT_CALLS;
            }
        }
    bool audioChanged = false;
    if (restrictAudio && a == -1)
        IrmPlatform::trace(AUC_LOW, "Impacted policies allow all AUDIO CODECS.");
    else if (restrictAudio)
    {
        unsigned char* list = nullptr;
        int length = 0;
        TranslateAudioCodecsFromIRMPolicyToSDPN(a, list, length);
        audioChanged = m_sdp.sdpRestrictAudioCodecsTo(list, length, false) != 0;
        delete[] list;
        // The ways out are tried in a fixed order: media server case, emergency, late reservation,
        // then the late reservation criteria. A call that fits none of them is refused.
        if (!audioChanged)
        {
            if (msCase)
                IrmPlatform::trace(AUC_LOW, "In MS connection no common codecs found.Allowing all AUDIO CODECS.");
            else if ((f & RM_RESV_EMERGENCY) != 0)
                IrmPlatform::trace(AUC_LOW, "Emergency call. Allow all AUDIO CODECS.");
            else if (lateResv)
            {
                if (policiesAllowAnsweredCalls(0))
                    IrmPlatform::trace(AUC_LOW, "All Audio policies allow answered calls");
                else
                {
                    IrmPlatform::trace(AUC_LOW, "Audio Policies deny Late Call. Returning not allowed Here!");
                    m_respCode = eRmNoAllowedCodec;
                }
            }
            else if (checkLateReservationCriteriaMet())
                IrmPlatform::trace(AUC_LOW, "LateReservation criteria MET. Allow all AUDIO CODECS.");
            else
            {
                IrmPlatform::trace(AUC_LOW, "No common AUDIO CODECS in SDP Offer due to policies.Return not allowed Here!");
                // Leaves before the video part is touched and without setting m_sdpModified or
                // m_codecRestricted, so those two keep their earlier values.
                m_respCode = eRmNoAllowedCodec;
                exiting();
                return false;
            }
        }
    }
    int selector = 27;
    bool videoLimited = false;
    bool videoJump = false;
    if (restrictVideo)
    {
        const cSdpNegotiator& s = m_sdp;
        const int32_t sLevel = s.getParsedData().h264Profile;
        const int32_t b = static_cast<int32_t>(s.getParsedData().videoBandwidth);
        // The call gets a copy, so m is still the policies' cap when it is stored in
        // maxVideoCodecBw.
        int32_t mm = m;
        const int32_t l = IrmModelInstance::getH264ProfileBasedMaxBWAllowed(s, mm);
        maxH264Level = l;
        maxVideoCodecBw = m;
        if (!videoPolicy)
            IrmPlatform::trace(AUC_LOW, "All Policies have PolicyType=NumOfCalls & NoVideoCodec modification....do NOT "
                                        "modify video part of SDP.");
        else
        {
            IrmPlatform::trace(AUC_LOW, "SDP Neg: Gotten MaxVideoCodec BW(%d), maxH264 Profile Level(%d)", b, sLevel);
            IrmPlatform::trace(AUC_LOW, "Based on MaxBWAllowed: MaxVideoCodec BW(%d), MAX H264 Profile Level(%d)", m, l);
            // -2 stands for no H264. An offered level of 31 against an allowed 20 gives a target
            // of 20; an offered -1 counts as 0 in the minimum. If the mask lacks bit 0x2 the
            // target stays -2, which is below an offered 31 and so triggers the update further
            // down.
            int32_t target = -2;
            if ((v == -1 || (v & 0x2) != 0) && sLevel != -2 && l != -2)
                target = std::min(sLevel == -1 ? 0 : sLevel, l);
            else
                IrmPlatform::trace(AUC_LOW, "NO H264 codec is involved");
            bool noCodec = false;
            if (v != -1)
            {
                unsigned char* list = nullptr;
                int length = 0;
                TranslateVideoCodecsFromIRMPolicyToSDPN(v, list, length);
                int n = 0;
                while (n < length && list[n] != 0)
                    ++n;
                // An empty list counts as no common codec without asking the negotiator. A mask of
                // 0x4, for example, has neither known bit and gives n = 0.
                noCodec = n == 0 || m_sdp.sdpRestrictVideoCodecsTo(list, n) == 0;
                delete[] list;
            }
            bool disable = false;
            if (noCodec)
            {
                if (lateResv && policiesAllowAnsweredCalls(2))
                    IrmPlatform::trace(AUC_LOW, "All Video policies allow answered calls. Using original video SDP part");
                else if (checkLateReservationCriteriaMet())
                    IrmPlatform::trace(AUC_LOW, "LateReservation criteria MET. Allow all VIDEO CODECS.");
                else
                    disable = true;
            }
            if (disable)
            {
                IrmPlatform::trace(AUC_LOW, "No common Video codec is found.Disabling video part");
                // Port, requested bandwidth, outputs and selector change together, so that the new
                // bandwidth calculation below and the caller both see a call without video.
                m_sdp.sdpDisablePort(18);
                m_resvDataReq.m_bw[2] = 0;
                maxH264Level = -2;
                maxVideoCodecBw = 0;
                videoLimited = videoJump = true;
                selector = 9;
            }
            else if (b > maxVideoCodecBw || target < sLevel)
            {
                IrmPlatform::trace(AUC_LOW, "Update BW parm and/or H264 profile in SDP");
                // Passes the lower value of each pair. An offer of 768000 under a cap of 384000
                // goes down to 384000, while its level stays if the target is not lower.
                m_sdp.sdpLimitVideoMediaBandwidth(static_cast<unsigned>(b > maxVideoCodecBw ? maxVideoCodecBw : b),
                                                  target < sLevel ? target : sLevel);
                videoLimited = videoJump = true;
            }
        }
    }
    if (!audioChanged && !videoJump)
    {
        m_sdpModified = m_codecRestricted = false;
        exiting();
        return false;
    }
    std::vector<mediaStruct> media;
    // The media are read after the edits, so the bandwidth is worked out from the offer as it now
    // stands.
    m_sdp.getMedia(media);
    IrmModelInstance::setConnectionInfoMax(m_resvDataReq, m_sdp, media, false, 0, selector);
    IrmPlatform::trace(AUC_LOW, "BW [Voice=%d, Fax=%d, Video=%d]", m_resvDataReq.getBWUsage(1),
                       m_resvDataReq.getBWUsage(2), m_resvDataReq.getBWUsage(4));
    m_sdpModified = true;
    // Records a video restriction only; a change to audio alone leaves it false.
    m_codecRestricted = videoLimited;
    exiting();
    return true;
}

// Video is switched off before the outcome is known, so a result of false still leaves the SDP
// without video and m_bw[2] at zero. The result says whether the policy at this level and column
// can carry the audio that remains.
bool IrmModel::mutate(int level, int column, int legState, bool flag)
{
    const NdmCommonCacPolicyIf& q = m_impactPolicies_AB[level][column];
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", "mutate");
    IrmPlatform::trace(AUC_LOW, "Mutate Video Call To Audio for policy[Id=%d,Type=%s,OptionFlag=%s] in Level(%d), GrpId(%d)",
                       q.m_id, policyTypeToStr(q.m_type), policyOptionFlagToStr(q.m_optionFlag), level,
                       m_resvDataB.m_groupId);
    const int32_t calls = q.m_callsUsage;
    m_sdp.sdpDisablePort(18);
    m_sdpModified = true;
    m_resvDataReq.m_bw[2] = 0;
    IrmPlatform::trace(AUC_LOW, "Disable Video Part");
    bool result = false;
    // A policy that does not cover voice has no claim on the remaining audio, so no bandwidth
    // check is needed.
    if ((q.m_type & VOICE_POLICY_TYPE) == 0)
    {
        IrmPlatform::trace(AUC_LOW, "There is NO VOICE_POLICY_TYPE, set callDegradationToAudioOnly");
        result = true;
    }
    else
    {
        const int32_t audio = m_resvDataReq.m_bw[0];
        // With no audio bandwidth requested the check is skipped and the result stays false.
        if (audio != 0)
        {
            const int32_t u = q.m_bwUsage;
            long long count = 0;
            int32_t w = u;
            switch (legState)
            {
            case 0:
                w = u + audio;
                IrmPlatform::trace(AUC_LOW, "BW required for Audio=%d, BW Usage=%d", audio, w);
                break;
            case 1:
            {
                const int32_t h = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(q.m_id, m_resvDataA.m_id,
                                                                                          m_resvDataB.m_id, count);
                // Only audio beyond what is already held adds to the usage. With a usage of 500
                // and 64 held, an audio need of 80 gives 516, and a need of 64 leaves 500.
                w = audio > h ? u + (audio - h) : u;
                IrmPlatform::trace(AUC_LOW, "BW required for Audio=%d, BW Usage= PolicyBwUsage=%d + deltaBW=%d", audio, u,
                                   audio > h ? audio - h : 0);
                break;
            }
            case 2:
                w = flag ? audio - u : u + audio;
                IrmPlatform::trace(AUC_LOW, "BW required for Audio=%d, BW Usage=%d", audio, w);
                break;
            case 3:
            {
                long long other = 0;
                // Takes the sum for both orders of the two ids, so bandwidth held in either
                // direction is set off against the audio.
                const int32_t h = RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(q.m_id, m_resvDataA.m_id,
                                                                                          m_resvDataB.m_id, count) +
                                  RDAL::RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(q.m_id, m_resvDataB.m_id,
                                                                                          m_resvDataA.m_id, other);
                w = audio > h ? u + audio - h : u;
                IrmPlatform::trace(AUC_LOW, "BW required for Audio=%d, BW Usage=%d", audio, w);
                break;
            }
            default: break;
            }
            result = checkCacPolicyBWAvailability(level, column, calls, w, 0);
        }
    }
    // Written on both outcomes, so a failed attempt clears the mark of an earlier success.
    callDegradationToAudioOnly = result;
    IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", "mutate");
    return result;
}
} // namespace IRMI
