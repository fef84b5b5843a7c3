// Rewrite operations of cSdpNegotiator: take the stored text out, run one text rewrite,
// then either re-parse the result (parsed data derived anew) or store it as it is.
#include "cSdpNegotiator.h"
#include "sdpModifications.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"

#include <cinttypes>
#include <cstdlib>
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr std::size_t BUF = MAX_SDP_PROTOCOL_DATA_SIZE;

std::string codesText(const unsigned char* codes)
{
    std::string s;
    for (std::size_t i = 0; codes != nullptr && i < SDP_NEGOTIATOR_MAX_MEDIA && codes[i] != 0; ++i)
    {
        if (!s.empty())
            s += ",";
        s += std::to_string(codes[i]);
    }
    return s.substr(0, 75);
}
} // namespace

template <class tRewrite>
uint16_t cSdpNegotiator::rewriteAndReparse(tRewrite&& rewrite)
{
    char buf[BUF];
    uint16_t st = getSDP(buf, sizeof buf);
    if (st == 0)
        st = static_cast<uint16_t>(rewrite(buf));
    return st != 0 ? st : reparse(buf);
}

template <class tRewrite>
uint16_t cSdpNegotiator::rewriteAndStore(tRewrite&& rewrite)
{
    char buf[BUF];
    uint16_t st = getSDP(buf, sizeof buf);
    if (st == 0)
        st = static_cast<uint16_t>(rewrite(buf));
    return st != 0 ? st : setRawSDP(buf);
}

uint16_t cSdpNegotiator::sdpRemoveMikeyAttribute()
{
    SDPN_TRACE(SDPN_DEBUG, "Request to remove the mi-key attributes.");
    return rewriteAndReparse([&](char* buf) {
        return sdpModifications::sdpRemoveSecureAttributes(buf, "a=key-mgmt:");
    });
}

uint16_t cSdpNegotiator::sdpDisableSDESCryptoMedia()
{
    SDPN_TRACE(SDPN_DETAIL, "Request to remove crypto media streams.");
    return rewriteAndReparse([&](char* buf) { return sdpModifications::sdpRemoveSecureAttributes(buf, "a=crypto"); });
}

uint16_t cSdpNegotiator::sdpRemoveDualStackIce()
{
    SDPN_TRACE(SDPN_DETAIL, "Request to remove Invalid Candidates.");
    char buf[BUF];
    if (getSDP(buf, sizeof buf) != 0 || sdpModifications::sdpRemoveDualStackIce(buf) != 0)
        return 0;
    return reparse(buf);
}

uint16_t cSdpNegotiator::sdpReplaceTransportProtocol(unsigned char* codes, bool modifyOLine)
{
    SDPN_TRACE(SDPN_DETAIL, "Request to restore the RTP/SAVP.");
    if (codes == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "The request to restore the RTP/SAVP is invalid.");
        return 1;
    }
    // A refusal (status 1) leaves the text unchanged: nothing to re-parse.
    return rewriteAndReparse([&](char* buf) {
        uint16_t end = m_data.oLineEnd;
        return sdpModifications::sdpReplaceTransProtocol(buf, codes, end, modifyOLine) != 0 ? 1 : 0;
    });
}

uint16_t cSdpNegotiator::sdpBuild2mLineSDP()
{
    SDPN_TRACE(SDPN_DEBUG, "Request to build 2mLine SDP.");
    return rewriteAndReparse([](char* buf) { return sdpModifications::sdpBuild2mLineSDP(buf) != 0 ? 1 : 0; });
}

uint16_t cSdpNegotiator::sdpReInsertANAT(unsigned char* codes, bool modifyOLine)
{
    SDPN_TRACE(SDPN_DETAIL, "Request to re-insert the ANAT media.");
    if (codes == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "The Request to re-insert the ANAT is invalid.");
        return 1;
    }
    return rewriteAndReparse([&](char* buf) {
        uint16_t end = m_data.oLineEnd;
        return sdpModifications::sdpReInsertAnat(buf, codes, end, modifyOLine) != 0 ? 1 : 0;
    });
}

uint16_t cSdpNegotiator::sdpDisableSAVPPorts()
{
    SDPN_TRACE(SDPN_DETAIL, "Request to disable the secure media ports.");
    return rewriteAndReparse([&](char* buf) {
        return sdpModifications::sdpSetMediaPort(buf, -1, IP_ADDRESS_VERSION_NONE, sdpModifications::SECURITY_SECURE,
                                                 0);
    });
}

uint16_t cSdpNegotiator::sdpDisableAVPPorts()
{
    SDPN_TRACE(SDPN_DETAIL, "Request to disable the non-secure media ports.");
    return rewriteAndReparse([&](char* buf) {
        return sdpModifications::sdpSetMediaPort(buf, -1, IP_ADDRESS_VERSION_NONE,
                                                 sdpModifications::SECURITY_NON_SECURE, 0);
    });
}

uint16_t cSdpNegotiator::sdpReplaceMode(int mode, int scope)
{
    SDPN_TRACE(SDPN_DETAIL, "Request to set the connection mode to:%d.", mode);
    return rewriteAndReparse([&](char* buf) { return sdpModifications::sdpReplaceMode(buf, mode, scope); });
}

void cSdpNegotiator::sdpReplaceMode(int mode)
{
    sdpReplaceMode(mode, 64);
    SDPN_TRACE(SDPN_DETAIL, "Request to set the connection mode to:%d to all types of media (AUDIO and VIDEO)", mode);
}

uint16_t cSdpNegotiator::sdpReplaceCxIP(const char* address)
{
    SDPN_TRACE(SDPN_DETAIL, "Request to replace the IP to:%s.", address != nullptr ? address : "");
    return rewriteAndReparse([&](char* buf) { return sdpModifications::sdpReplaceCxIP(buf, address); });
}

uint16_t cSdpNegotiator::sdpInsertEchoCancellation(unsigned char onOff, unsigned char direction)
{
    SDPN_TRACE(SDPN_DEBUG, "Request to insert  echo cancellation: echo_cancellation=%d, direction=%d", onOff,
               direction);
    return rewriteAndReparse([&](char* buf) {
        return sdpModifications::sdpInsertEchoCancellation(buf, onOff, direction);
    });
}

uint16_t cSdpNegotiator::sdpInsertSilenceSuppression(unsigned char mode)
{
    SDPN_TRACE(SDPN_DEBUG, "Request to insert  silence suppression: silence_suppression=%d", mode);
    return rewriteAndReparse([&](char* buf) {
        return sdpModifications::sdpInsertSilenceSuppression(buf, mode, m_data);
    });
}

uint16_t cSdpNegotiator::sdpDisablePort(unsigned int kinds)
{
    SDPN_TRACE(SDPN_DEBUG, "Request to disable the port of (%d) media type.", static_cast<int>(kinds));
    if ((kinds & SDP_MEDIA_BIT_VIDEO) != 0)
    {
        kinds |= SDP_MEDIA_BIT_APPLICATION;
        SDPN_TRACE(SDPN_DEBUG, "Request to disable video media: application media will also be disabled");
    }
    SDPN_TRACE(SDPN_DEBUG, "Request to disable the port of media type (0x%x)", kinds);
    return rewriteAndReparse([&](char* buf) {
        return sdpModifications::sdpDisablePort(buf, kinds, IP_ADDRESS_VERSION_NONE);
    });
}

uint16_t cSdpNegotiator::sdpRemoveAllVideoMedia()
{
    SDPN_TRACE(SDPN_DEBUG, "Request to remove ALL video media.");
    return rewriteAndReparse([&](char* buf) { return sdpModifications::sdpRemoveVideoMedia(buf, true); });
}

uint16_t cSdpNegotiator::sdpRemoveVideoMedia()
{
    SDPN_TRACE(SDPN_DEBUG, "Request to remove video media.");
    return rewriteAndReparse([&](char* buf) { return sdpModifications::sdpRemoveVideoMedia(buf, false); });
}

uint16_t cSdpNegotiator::sdpSetVersionNumber(uint32_t version)
{
    SDPN_TRACE(SDPN_DETAIL, "Request to set the version of o-line to:%u.", version);
    return rewriteAndStore([&](char* buf) {
        return sdpModifications::sdpReplaceVersionNumber(buf, version, m_data.oLineEnd);
    });
}

uint16_t cSdpNegotiator::sdpSetVersionNumberLong(int64_t version)
{
    SDPN_TRACE(SDPN_DETAIL, "Request to set the version of o-line to:%" PRId64 ".", version);
    return rewriteAndStore([&](char* buf) {
        return sdpModifications::sdpReplaceVersionNumberLong(buf, version, m_data.oLineEnd);
    });
}

uint16_t cSdpNegotiator::sdpModifyOLine(const char* sessionId, const char* version)
{
    return sdpModifyOLine(sessionId, version, nullptr);
}

uint16_t cSdpNegotiator::sdpModifyOLine(const char* sessionId, const char* version, const char* address)
{
    SDPN_TRACE(SDPN_DETAIL, "Request to set the session-id to:(%s) and the version to:(%s).",
               sessionId != nullptr ? sessionId : "", version != nullptr ? version : "");
    if (sessionId == nullptr || version == nullptr || std::strlen(sessionId) >= 65 || std::strlen(version) >= 65)
    {
        SDPN_TRACE(SDPN_ERROR, "The input values of session id or the session version are invalid.");
        return 1;
    }
    return rewriteAndStore([&](char* buf) {
        return sdpModifications::sdpModifyOLine(buf, sessionId, version, address, m_data.oLineEnd);
    });
}

uint16_t cSdpNegotiator::sdpModifyOLine()
{
    SDPN_TRACE(SDPN_DETAIL, "Request to modify the o-line based on the timestamp.");
    return rewriteAndStore([&](char* buf) { return sdpModifications::sdpModifyOLine(buf, nullptr, m_data.oLineEnd); });
}

uint16_t cSdpNegotiator::sdpIncVersion()
{
    SDPN_TRACE(SDPN_DETAIL, "Request to increase the version of o-line by 1.");
    // The o= line end follows the version when it gains or loses a digit, so that
    // getOLine stays right without a re-parse.
    return rewriteAndStore([&](char* buf) { return sdpModifications::sdpIncVersion(buf, &m_data.oLineEnd); });
}

uint16_t cSdpNegotiator::sdpDelPrecondions()
{
    SDPN_TRACE(SDPN_DETAIL, "Request to delete preconditions attributes.");
    return rewriteAndStore([&](char* buf) { return sdpModifications::sdpDelPreconditions(buf); });
}

void cSdpNegotiator::sdpRemoveMlinesZeroPort()
{
    SDPN_TRACE(SDPN_DEBUG, "sdpRemoveMlinesZeroPort():Request to remove zero port m-lines");
    char buf[BUF];
    if (getSDP(buf, sizeof buf) == 0 && sdpModifications::sdpRemoveMlinesZeroPort(buf) == 0)
        reparse(buf);
    SDPN_TRACE(SDPN_DEBUG, "Exiting sdpRemoveMlinesZeroPort()");
}

uint16_t cSdpNegotiator::sdpChangeSdpType(int fromType, int toType, unsigned char* codes)
{
    SDPN_TRACE(SDPN_INFO, "Entering sdpChangeSrtpType()");
    // The caller's record holds 25 codes and the ending 0.
    if (codes != nullptr)
        std::memset(codes, 0, SDP_MLINE_CODES_SIZE);
    char buf[BUF];
    if (getSDP(buf, sizeof buf) != 0)
        return 1;
    const uint16_t st = sdpModifications::sdpChangeSdpType(buf, fromType, toType, codes, 0);
    reparse(buf);
    return st;
}

uint16_t cSdpNegotiator::sdpRemoveIce()
{
    SDPN_TRACE(SDPN_DETAIL, "Request to remove the FICE attributes.");
    if ((m_data.sdpAttributes & (SDP_ATTR_ICE_LITE | SDP_ATTR_FULL_ICE)) == 0)
        return 1;
    char buf[BUF];
    if (getSDP(buf, sizeof buf) != 0 || sdpModifications::sdpRemoveICE(buf) != 0)
        return 0;
    m_data.sdpAttributes &= ~static_cast<uint32_t>(SDP_ATTR_ICE_LITE | SDP_ATTR_FULL_ICE);
    setRawSDP(buf);
    return 0;
}

uint16_t cSdpNegotiator::sdpRemoveDTLSAttributes()
{
    SDPN_TRACE(SDPN_DEBUG, "Request to remove DTLS secure attributes.");
    if (!isDTLSPresent())
    {
        SDPN_TRACE(SDPN_DETAIL, "No DTLS security in SDP. There is nothing to remove.");
        return 1;
    }
    SDPN_TRACE(SDPN_DETAIL, "DTLS media attributes are present and will be removed from the SDP.");
    char buf[BUF];
    if (getSDP(buf, sizeof buf) != 0 || sdpModifications::sdpRemoveDTLSAttributes(buf) != 0)
        return 1;
    reparse(buf);
    return 0;
}

uint16_t cSdpNegotiator::sdpDisableSRTPMedia(unsigned char* codes, eNonSupportedSecurity kind)
{
    unsigned char local[SDP_MLINE_CODES_SIZE];
    if (codes == nullptr)
        codes = local;
    std::memset(codes, 0, SDP_MLINE_CODES_SIZE);
    // The text is re-parsed whatever the removal of the secure streams reports.
    auto removeAllSecure = [this, codes]() -> uint16_t {
        return rewriteAndReparse([&](char* buf) {
            uint16_t end = m_data.oLineEnd;
            sdpModifications::sdpDisableSRTPMediaStreams(buf, codes, end);
            return 0;
        });
    };
    switch (kind)
    {
    case NON_SUPPORTED_MIKEY:
        SDPN_TRACE(SDPN_DETAIL, "Request to remove MIKEY secure media streams.");
        if (!isMikeyPresent())
        {
            SDPN_TRACE(SDPN_DETAIL, "No MIKEY security in SDP. There is nothing to remove.");
            return 0;
        }
        if (isSDESPresent())
        {
            SDPN_TRACE(SDPN_DETAIL, "Only the MIKEY attributes will be removed. SDP has also SDES secure media");
            return sdpRemoveMikeyAttribute();
        }
        SDPN_TRACE(SDPN_DETAIL, "SDP does not have SDES security. Will remove all secure MIKEY media");
        return removeAllSecure();
    case NON_SUPPORTED_SDES:
        SDPN_TRACE(SDPN_DETAIL, "Request to remove SDES secure media streams.");
        if (!isSDESPresent())
        {
            SDPN_TRACE(SDPN_DETAIL, "No SDES security in SDP. There is nothing to remove.");
            return 0;
        }
        if (isMikeyPresent())
        {
            SDPN_TRACE(SDPN_DETAIL, "Only the SDES attributes will be removed. SDP has also MIKEY secure media");
            return sdpDisableSDESCryptoMedia();
        }
        SDPN_TRACE(SDPN_DETAIL, "SDP does not have MIKEY security. Will remove all secure SDES media");
        return removeAllSecure();
    case NON_SUPPORTED_RTP:
    {
        SDPN_TRACE(SDPN_DEBUG, "Request to remove RTP media streams.");
        return rewriteAndReparse([&](char* buf) {
            uint16_t end = m_data.oLineEnd;
            sdpModifications::sdpRemoveMline(buf, codes, end, "RTP/AVP", true);
            return 0;
        });
    }
    default:
        SDPN_TRACE(SDPN_DETAIL, "Request to remove all the secure media streams.");
        return removeAllSecure();
    }
}

void cSdpNegotiator::sdpRemoveANAT(eIPAddressVersion version, unsigned char* codes, bool modifyOLine)
{
    unsigned char local[SDP_MLINE_CODES_SIZE];
    if (codes == nullptr)
        codes = local;
    if (version != IP_ADDRESS_VERSION_4 && version != IP_ADDRESS_VERSION_6)
    {
        SDPN_TRACE(SDPN_DETAIL, "Request to remove ANAT media net_type=%s.", "INVALID");
        std::memset(codes, 0, SDP_MLINE_CODES_SIZE);
        SDPN_TRACE(SDPN_DETAIL, "removeAddrVersion(=%i) is not IP4 or IP6. exiting sdpRemoveANAT.", version);
        return;
    }
    SDPN_TRACE(SDPN_DETAIL, "Request to remove ANAT media net_type=%s.", version == IP_ADDRESS_VERSION_4 ? "IP4" : "IP6");
    std::memset(codes, 0, SDP_MLINE_CODES_SIZE);
    if (!isAnatPresent())
    {
        SDPN_TRACE(SDPN_DETAIL, "group ANAT attribute is not present, nothing to remove.");
        return;
    }
    char buf[BUF];
    if (getSDP(buf, sizeof buf) == 0)
    {
        uint16_t end = m_data.oLineEnd;
        sdpModifications::sdpRemoveAnat(buf, version, codes, end, modifyOLine);
        reparse(buf);
    }
    SDPN_TRACE(SDPN_DETAIL, "sdpRemoveANAT output is [%s]", codesText(codes).c_str());
}

uint16_t cSdpNegotiator::sdpInsertPrecondions(int enable, int count, const sSdpPrecondions* preconditions)
{
    if (preconditions == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "The preconditions buffer is empty.");
        return 1;
    }
    SDPN_TRACE(SDPN_DEBUG, "Request to insert  precondition attributes.");
    char buf[BUF];
    if (getRawSDP(buf, sizeof buf) != 0 ||
        sdpModifications::sdpInsertPrecondions(buf, BUF, enable, count, preconditions) != 0)
    {
        SDPN_TRACE(SDPN_ERROR, "Preconditions attributes cannot add to the buffer,since it exceeds the "
                               "MAX_SDP_PROTOCOL_DATA_SIZE");
        return 1;
    }
    SDPN_TRACE(SDPN_INFO, "Preconditions attributes have added to the SDP.");
    setRawSDP(buf);
    return 0;
}

void cSdpNegotiator::sdpModifyTransportTypes(const char* oldTransport, const char* newTransport)
{
    SDPN_TRACE(SDPN_DEBUG, "sdpModifyTransportTypes():Request to modify transport type for all m-lines");
    char buf[BUF];
    if (getSDP(buf, sizeof buf) != 0)
        return;
    std::vector<mDescription> lines;
    if (sdpModifications::getMLines(buf, lines) != 0)
        return;
    std::vector<std::string> names;
    for (const mDescription& md : lines)
    {
        SDPN_TRACE(SDPN_DEBUG, "sdpModifyTransportTypes():Request to modify transport type for all m = %s",
                   md.m.mediaName);
        names.emplace_back(md.m.mediaName);
    }
    if (sdpModifications::sdpSetMediaTransportType(buf, oldTransport, newTransport, names) == 0)
        reparse(buf);
}

uint16_t cSdpNegotiator::sdpModifyVersionAndMlines(cSdpNegotiator* reference, bool keepOnlyMatching)
{
    if (reference == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid input object. Cannot continue. Exiting.");
        return 1;
    }
    o_line o;
    reference->getOLine(o);
    const int64_t v = std::strtoll(o.sessionVersion, nullptr, 10);
    reference->sdpSetVersionNumberLong(v < INT64_MAX ? v + 1 : v);
    copyOLine(reference);
    char ref[BUF], mine[BUF];
    uint16_t st = reference->getSDP(ref, sizeof ref);
    if (st != 0)
        return st;
    st = getSDP(mine, sizeof mine);
    if (st != 0)
        return st;
    const int cmp = sdpModifications::compareNumberOfMLines(ref, mine);
    if (cmp != -1)
        return static_cast<uint16_t>(cmp);
    sdpModifications::correctMLines(ref, mine, keepOnlyMatching, false);
    return reparse(mine);
}

uint16_t cSdpNegotiator::sdpUpdateAnswer(const cSdpNegotiator* oldOffer, const cSdpNegotiator* newOffer)
{
    SDPN_TRACE(SDPN_DEBUG, "Entered sdpUpdateAnswer()");
    if (oldOffer == nullptr || newOffer == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid input objects. Cannot create the update SDP. Exiting.");
        return 1;
    }
    char answer[BUF], oldText[BUF], newText[BUF];
    if (getSDP(answer, sizeof answer) != 0)
        answer[0] = '\0';
    if (oldOffer->getSDP(oldText, sizeof oldText) != 0)
        oldText[0] = '\0';
    if (newOffer->getSDP(newText, sizeof newText) != 0)
        newText[0] = '\0';
    int length = 0;
    uint16_t end = m_data.oLineEnd;
    if (sdpModifications::sdpUpdateSdp(answer, oldText, newText, length, end, true) == 1)
        return 1;
    return reparse(answer);
}

void cSdpNegotiator::setParsedData(const sSdpParsedData& p)
{
    const uint8_t oldMode = m_data.sessionMode;
    const uint8_t oldSilence = m_data.silenceSuppression;
    setAudioCodecs(p.audioCodec, MAX_SDP_NEGOTIATOR_AUDIO_CODECS);
    setPacketizationPeriod(p.packetizationPeriod, MAX_SDP_NEGOTIATOR_AUDIO_CODECS);
    setSdpDescriptor(sSDPDescriptor{p.address, p.port});
    setEchoCancellation(p.echoCancellation);
    setEchoCancelDirection(p.echoCancelDirection);
    setResourceReserve(p.resourceReserve);
    setBandwidth(p.bandwidth);
    setGainControl(p.gainControl);
    setMediaType(p.mediaType);
    setSdpAttributes(p.sdpAttributes);
    setT38MaxBitRate(p.t38MaxBitRate);
    if (p.sessionMode != oldMode)
        sdpReplaceMode(p.sessionMode);
    bool events = false;
    for (int i = 0; i < MAX_SDP_NEGOTIATOR_AUDIO_CODECS; ++i)
        if (p.audioCodec[i] == SDP_CODEC_TELEPHONE_EVENT)
            events = true;
    if (events ? (p.silenceSuppression != 2 && p.silenceSuppression != oldSilence)
               : p.silenceSuppression != oldSilence)
        sdpInsertSilenceSuppression(p.silenceSuppression);
    m_data.videoBandwidth = p.videoBandwidth;
    setGainControl(p.gainControl);
    setMediaType(p.mediaType);
    setSdpAttributes(p.sdpAttributes);
    setT38MaxBitRate(p.t38MaxBitRate);
    if (p.sessionMode != oldMode)
        sdpReplaceMode(p.sessionMode);
    m_data.videoMode = p.videoMode;
}

uint16_t cSdpNegotiator::sdpEncode(char* output, int version, int& length) const
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpEncode() method.");
    if (output == nullptr)
        return 1;
    return sdpModifications::sdpEncoder(output, m_data, version, length);
}

uint16_t cSdpNegotiator::getMedia(std::vector<mediaStruct>& media) const
{
    media.clear();
    char buf[BUF];
    const uint16_t st = getRawSDP(buf, sizeof buf);
    if (st != 0)
        return st;
    tSdpDescriptionPtr d = sdp_newDescription();
    if (!d)
        return 1;
    char err[SDP_ERROR_TEXT_SIZE];
    const int dst = sdp_decodeOpt_r(d.get(), buf, 0, err, false, nullptr, nullptr);
    if (dst != 0)
        return static_cast<uint16_t>(dst);
    return static_cast<uint16_t>(sdpParserMessage::getMedia(*d, media));
}

uint16_t cSdpNegotiator::getVideoCodecs(unsigned char* codecs, unsigned int& attributes, int& h264Level) const
{
    if (codecs == nullptr)
        return 1;
    std::memset(codecs, 0, 8);
    char buf[BUF];
    const uint16_t st = getRawSDP(buf, sizeof buf);
    if (st != 0)
        return st;
    tSdpDescriptionPtr d = sdp_newDescription();
    if (!d)
        return 1;
    char err[SDP_ERROR_TEXT_SIZE];
    const int dst = sdp_decodeOpt_r(d.get(), buf, 0, err, false, nullptr, nullptr);
    if (dst != 0)
        return static_cast<uint16_t>(dst);
    const mDescription* video = nullptr;
    for (int i = 0; i < sdp_getNoOfMDs(d.get()) && video == nullptr; ++i)
    {
        const mDescription& md = d->md[i];
        if (md.m.mediaType != SDP_MEDIA_VIDEO || std::strtol(md.m.port, nullptr, 10) == 0)
            continue;
        bool inactive = false;
        for (int k = 0; k < sdp_AgetNoOfAs(&md.a); ++k)
            if (strcasecmp(md.a.entry[k].name, "inactive") == 0)
                inactive = true;
        if (!inactive)
            video = &md;
    }
    if (video != nullptr)
    {
        int n = 0;
        for (int f = 0; f < sdp_MgetNoOfFormats(&video->m) && n < 8; ++f)
        {
            const char* fmt = sdp_MgetFormat(&video->m, f);
            char name[33];
            if (!sdpParserMessage::getEncodingName(video, fmt, name, sizeof name))
            {
                if (!sdpParserMessage::isStaticPayload(fmt))
                    continue;
                std::snprintf(name, sizeof name, "%s", fmt);
            }
            const uint8_t c = sdpParserMessage::convertVideoCodec(name, fmt);
            if (c == 0)
                continue;
            codecs[n++] = c;
            if (c == 2)
                h264Level = sdpParserMessage::decodeH264ProfileId(video->a, fmt);
        }
    }
    attributes = m_data.sdpAttributes;
    return 0;
}

uint16_t cSdpNegotiator::getVideoCodecs(unsigned char* codecs, unsigned int& attributes) const
{
    int level = H264_PROFILE_NONE;
    return getVideoCodecs(codecs, attributes, level);
}
