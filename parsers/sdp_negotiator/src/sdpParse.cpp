// Parsing an SDP text into the parsed data: the chosen audio (else video, else image)
// stream, codecs and packetization, connection modes, media kinds and the security,
// ICE and IPv6 flags.
#include "cSdpNegotiator.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <strings.h>

namespace
{
constexpr int MAX_CODECS = MAX_SDP_NEGOTIATOR_AUDIO_CODECS;

long portOf(const m_line& m)
{
    const char* p = sdp_MgetPort(&m);
    long v = 0;
    if (p == nullptr)
        return 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 1000000)
            v = v * 10 + (*p - '0');
    return v;
}

// First blank-separated token of a value into out; false when there is none.
bool firstToken(const char* value, char* out, std::size_t size)
{
    if (value == nullptr)
        return false;
    while (*value == ' ' || *value == '\t')
        ++value;
    std::size_t n = std::strcspn(value, " \t\r\n");
    if (n == 0)
        return false;
    if (n >= size)
        n = size - 1;
    std::memcpy(out, value, n);
    out[n] = '\0';
    return true;
}

// Decimal number of a text with blanks allowed between the digits; -1 when another
// character occurs or there is no digit.
long numberWithBlanks(const char* s, const char* end)
{
    long v = 0;
    bool any = false;
    for (; s < end; ++s)
    {
        if (*s == ' ' || *s == '\t')
            continue;
        if (*s < '0' || *s > '9')
            return -1;
        if (v < 100000)
            v = v * 10 + (*s - '0');
        any = true;
    }
    return any ? v : -1;
}

// Address field (fifth blank-separated field) of an ICE candidate value (RFC 8445 5.1).
bool candidateAddress(const char* value, char* out, std::size_t size)
{
    const char* p = value;
    for (int i = 0; i < 4; ++i)
    {
        p = std::strchr(p, ' ');
        if (p == nullptr)
            return false;
        while (*p == ' ')
            ++p;
    }
    std::size_t n = std::strcspn(p, " \t\r\n");
    if (n == 0 || n >= size)
        return false;
    std::memcpy(out, p, n);
    out[n] = '\0';
    return true;
}
} // namespace

// ---- cSdpNegotiator ------------------------------------------------------------------

uint16_t cSdpNegotiator::sdpParse(const char* text, int sdpType)
{
    clear();
    if (text == nullptr || text[0] == '\0')
    {
        SDPN_TRACE(SDPN_ERROR, "Empty buffer. Nothing to be parsed.");
        return 1;
    }
    // Every whole-SDP buffer of the system is MAX_SDP_PROTOCOL_DATA_SIZE bytes: a text
    // that does not fit one with its NUL could be stored but never read back.
    const std::size_t len = strnlen(text, MAX_SDP_PROTOCOL_DATA_SIZE);
    if (len >= MAX_SDP_PROTOCOL_DATA_SIZE)
    {
        SDPN_TRACE(SDPN_ERROR, "The SDP size=%lu exceeds MAX_SDP_PROTOCOL_DATA_SIZE=%lu",
                   static_cast<unsigned long>(std::strlen(text)),
                   static_cast<unsigned long>(MAX_SDP_PROTOCOL_DATA_SIZE));
        return 1;
    }
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpParse() method: SDP length is %lu", static_cast<unsigned long>(len));
    if (sdpParserMessage::sdpParse(text, sdpType, m_data) != 0)
    {
        SDPN_TRACE(SDPN_ERROR, "Exiting sdpParse() method. Exiting...");
        clear();
        return 1;
    }
    const uint16_t st = setRawSDP(text);
    if (st != 0)
    {
        clear();
        return st;
    }
    return 0;
}

// ---- sdpParserMessage ----------------------------------------------------------------

int sdpParserMessage::sdpParse(const char* text, int sdpType, sSdpParsedData& parsed)
{
    tSdpDescriptionPtr dp = sdp_newDescription();
    if (!dp || text == nullptr)
        return 1;
    sDescription& d = *dp;
    char err[SDP_ERROR_TEXT_SIZE];
    uint16_t oStart = 0, oEnd = 0;
    const int st = sdp_decodeOpt_r(&d, text, sdpType, err, false, &oStart, &oEnd);
    if (st != 0)
    {
        SDPN_TRACE(SDPN_ERROR, "%s", err);
        return st;
    }
    sdpPreProcessDescription(d);
    parsed.oLineStart = oStart;
    parsed.oLineEnd = oEnd;
    parsed.bandwidth = sdp_BgetBandwidthValue(&d.b);
    const uint8_t mode = getConnectionMode(d.a);
    parsed.sessionMode = mode != 0 ? mode : static_cast<uint8_t>(SDP_MODE_SENDRECV);

    checkForMickey(parsed, d);
    checkIce(text, parsed);
    checkFullIceAttributes(text, parsed, d);

    const char* cType = sdp_CgetAddressType(&d.c, 0);
    const char* cAddr = sdp_CgetAddress(&d.c, 0);
    if (cType != nullptr && cType[0] != '\0' && cAddr != nullptr && cAddr[0] != '\0')
    {
        if ((strcasecmp(cType, "IP4") == 0 && !cMsgIPAddress::isIPv4(cAddr)) ||
            (strcasecmp(cType, "IP6") == 0 && !cMsgIPAddress::isIPv6(cAddr)))
        {
            SDPN_TRACE(SDPN_ERROR,
                       "The c-line is malformed. There is no correspondance between IP address and IP type.");
            return 1;
        }
    }

    const int mediaCount = sdp_getNoOfMDs(&d);
    if (mediaCount == 0)
    {
        if (sdp_CgetNoOfCs(&d.c) > 0)
            getIpAddr(parsed, d.c);
        parsed.gainControl = 4;
        SDPN_TRACE(SDPN_DETAIL, "The gain control value is set to: %d", 4);
        return 0;
    }
    if (mediaCount > SDP_NEGOTIATOR_MAX_MEDIA)
    {
        SDPN_TRACE(SDPN_ERROR, "The noOfMDs > %d; data corrupted!", SDP_NEGOTIATOR_MAX_MEDIA);
        return 1;
    }

    containsSecureMedia(parsed, d, mediaCount);
    int codecCount = 0;
    uint8_t mptime[MAX_CODECS];
    std::memset(mptime, 0xFF, sizeof mptime);
    bool hasAudio = false;
    if (findFirstAudio(parsed, d, codecCount, mediaCount, mptime, hasAudio) != 0)
        return 1;

    bool haveEvents = false;
    for (int i = 0; i < codecCount; ++i)
        if (parsed.audioCodec[i] == SDP_CODEC_TELEPHONE_EVENT)
            haveEvents = true;
    if (!haveEvents && std::strstr(text, "telephone-event") != nullptr)
    {
        if (codecCount < MAX_CODECS)
            parsed.audioCodec[codecCount++] = SDP_CODEC_TELEPHONE_EVENT;
        else
            parsed.audioCodec[MAX_CODECS - 1] = SDP_CODEC_TELEPHONE_EVENT;
    }

    if (findFirstVideo(parsed, d, mediaCount, hasAudio) != 0 || findFirstMsg(parsed, d, mediaCount) != 0 ||
        findFirstTxt(parsed, d, mediaCount) != 0 || findFirstImage(parsed, d, mediaCount, hasAudio) != 0 ||
        findApplication(parsed, d, mediaCount) != 0)
        return 1;

    for (int i = 0; i < codecCount; ++i)
        parsed.packetizationPeriod[i] = mptime[0];

    std::vector<mediaStruct> media;
    const int summary = getMedia(d, media);
    if (summary == 0)
    {
        for (const mediaStruct& m : media)
        {
            if (m.mediaType != SDP_MEDIA_VIDEO)
                continue;
            if (m.mode == SDP_MODE_RECVONLY)
                parsed.sdpAttributes |= SDP_ATTR_RECVONLY_VIDEO;
            if (m.bandwidth > parsed.videoBandwidth)
                parsed.videoBandwidth = m.bandwidth;
            for (const codecDetailStruct& c : m.codecs)
                if (c.codec == 2 && c.level > parsed.h264Profile)
                    parsed.h264Profile = c.level;
        }
    }

    const int r = checkMediaStreamsForIPIndication(d);
    if (r == IP_ADDRESS_VERSION_6 || (r == 0 && cAddr != nullptr && cMsgIPAddress::isIPv6(cAddr)))
        parsed.sdpAttributes |= SDP_ATTR_IPV6;
    SDPN_TRACE(SDPN_DETAIL, "Exiting sdpParse() method");
    return summary;
}

void sdpParserMessage::sdpPreProcessDescription(sDescription& d)
{
    const bool sessionC = sdp_CgetNoOfCs(&d.c) > 0;
    const int sessionAs = sdp_AgetNoOfAs(&d.a);
    const int n = sdp_getNoOfMDs(&d);
    for (int i = 0; i < n; ++i)
    {
        mDescription& md = d.md[i];
        if (sessionC && sdp_CgetNoOfCs(&md.c) == 0)
        {
            md.c.entry[0] = d.c.entry[0];
            md.c.count = 1;
            md.present |= SDP_PRESENT_C;
        }
        if (sessionAs > 0 && sdp_AgetNoOfAs(&md.a) == 0)
        {
            for (int k = 0; k < sessionAs && k < SDP_MAX_ATTRIBUTES; ++k)
                md.a.entry[k] = d.a.entry[k];
            md.a.count = sessionAs;
            md.present |= SDP_PRESENT_A;
        }
    }
}

void sdpParserMessage::checkForMickey(sSdpParsedData& parsed, const sDescription& d)
{
    auto hasKeyMgmt = [](const a_line& a) {
        const int n = sdp_AgetNoOfAs(&a);
        for (int i = 0; i < n; ++i)
        {
            const char* name = sdp_AgetAttributeField(&a, i);
            if (name != nullptr && sdp_AgetAttributeValue(&a, i) != nullptr && std::strncmp(name, "key-mgmt", 8) == 0)
                return true;
        }
        return false;
    };
    if (hasKeyMgmt(d.a))
    {
        parsed.sdpAttributes |= SDP_ATTR_MIKEY;
        SDPN_TRACE(SDPN_DETAIL, "Mikey attribute is found.");
        return;
    }
    const int n = sdp_getNoOfMDs(&d);
    for (int i = 0; i < n; ++i)
        if (hasKeyMgmt(d.md[i].a))
        {
            parsed.sdpAttributes |= SDP_ATTR_MIKEY;
            SDPN_TRACE(SDPN_DETAIL, "Mikey attribute is found.");
        }
}

void sdpParserMessage::checkIce(const char* text, sSdpParsedData& parsed)
{
    // One pass over the text's "a=" (any case, anywhere in the text, as a
    // search for each name would find them): ice-lite wins over the
    // attributes of full ICE.
    static constexpr std::string_view kLite = "ice-lite";
    static constexpr std::string_view kIce[] = {"candidate:", "remote-candidates:", "ice-mismatch",
                                                "ice-pwd:",   "ice-ufrag:",         "ice-options:"};
    const auto startsWith = [](const char* at, std::string_view name)
    { return strncasecmp(at, name.data(), name.size()) == 0; };
    bool lite = false;
    bool full = false;
    for (const char* eq = std::strchr(text, '='); eq != nullptr && !lite; eq = std::strchr(eq + 1, '='))
    {
        if (eq == text || (eq[-1] != 'a' && eq[-1] != 'A'))
            continue;
        const char* name = eq + 1;
        // Every name starts with c, i or r: the others are passed at once.
        const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(*name)));
        if (first != 'c' && first != 'i' && first != 'r')
            continue;
        lite = startsWith(name, kLite);
        for (std::size_t k = 0; k < std::size(kIce) && !full && !lite; ++k)
            full = startsWith(name, kIce[k]);
    }
    if (lite)
    {
        parsed.sdpAttributes |= SDP_ATTR_ICE_LITE;
        SDPN_TRACE(SDPN_DETAIL, "There is an ice-lite attribute in the SDP.");
        return;
    }
    parsed.sdpAttributes &= ~static_cast<uint32_t>(SDP_ATTR_ICE_LITE);
    if (full)
    {
        parsed.sdpAttributes |= SDP_ATTR_FULL_ICE;
        SDPN_TRACE(SDPN_DETAIL, "There is ice attributes in the SDP.");
        return;
    }
    parsed.sdpAttributes &= ~static_cast<uint32_t>(SDP_ATTR_FULL_ICE);
}

void sdpParserMessage::checkFullIceAttributes(const char* text, sSdpParsedData& parsed, const sDescription& d)
{
    const char* addr = sdp_CgetAddress(&d.c, 0);
    const char* port = sdp_getNoOfMDs(&d) > 0 ? sdp_MgetPort(&d.md[0].m) : nullptr;
    if (addr == nullptr || port == nullptr || addr[0] == '\0' || port[0] == '\0')
        return;
    const char* cand = text;
    while ((cand = std::strstr(cand, "a=candidate:")) != nullptr)
    {
        const char* lineEnd = std::strchr(cand, '\n');
        if (lineEnd == nullptr)
            return;
        const char* p = sdptext::findNoCase(cand, port);
        const char* a = sdptext::findNoCase(cand, addr);
        if (p == nullptr || a == nullptr)
        {
            SDPN_TRACE(SDPN_INFO, "Ice mismatch occurred within the SDP");
            parsed.sdpAttributes &= ~static_cast<uint32_t>(SDP_ATTR_ICE_CANDIDATES_MATCH);
            return;
        }
        if (p < lineEnd && a < lineEnd)
        {
            parsed.sdpAttributes |= SDP_ATTR_ICE_CANDIDATES_MATCH;
            return;
        }
        cand = lineEnd;
    }
}

void sdpParserMessage::containsSecureMedia(sSdpParsedData& parsed, const sDescription& d, int mediaCount)
{
    for (int i = 0; i < mediaCount && i < sdp_getNoOfMDs(&d); ++i)
    {
        const mDescription& md = d.md[i];
        const char* transport = sdp_MgetTransport(&md.m);
        if (std::strstr(transport, "RTP/SAVP") != nullptr && portOf(md.m) != 0)
        {
            parsed.sdpAttributes |= SDP_ATTR_SECURE_CALL;
            if (md.m.mediaType == SDP_MEDIA_VIDEO)
                parsed.sdpAttributes |= SDP_ATTR_SECURE_VIDEO;
            SDPN_TRACE(SDPN_INFO, "Setting secure RTP call flag");
        }
        else if (std::strstr(transport, "RTP/AVP") != nullptr &&
                 (sdp_AfindAttribute(&md.a, "crypto") != nullptr || sdp_AfindAttribute(&md.a, "setup") != nullptr ||
                  sdp_AfindAttribute(&md.a, "fingerprint") != nullptr ||
                  sdp_AfindAttribute(&md.a, "key-mgmt") != nullptr))
        {
            parsed.sdpAttributes |= SDP_ATTR_SECURE_CALL;
            SDPN_TRACE(SDPN_INFO, "RTP/AVP media with secure line. Setting secure RTP call flag");
        }
    }
}

int sdpParserMessage::findFirstAudio(sSdpParsedData& parsed, const sDescription& d, int& codecCount,
                                     int mediaCount, uint8_t* mptime, bool& hasAudio)
{
    const mDescription* chosen = nullptr;
    long chosenPort = 0;
    for (int i = 0; i < mediaCount; ++i)
    {
        const mDescription& md = d.md[i];
        if (md.m.mediaType != SDP_MEDIA_AUDIO)
            continue;
        hasAudio = true;
        const long port = portOf(md.m);
        if (port != 0 && (port < 1024 || port > 65535))
        {
            SDPN_TRACE(SDPN_ERROR, "Invalid port number found in m=audio: %d", static_cast<int>(port));
            return 1;
        }
        if (port != 0 || i == mediaCount - 1)
        {
            chosen = &md;
            chosenPort = port;
            if (port != 0)
                break;
        }
    }
    if (chosen == nullptr)
        return 0;
    if (sdp_CgetNoOfCs(&chosen->c) > 0 && getIpAddr(parsed, chosen->c) != 0)
        return 1;
    parsed.mediaType |= SDP_MEDIA_BIT_AUDIO;
    parsed.port = static_cast<uint32_t>(chosenPort);
    const int nf = sdp_MgetNoOfFormats(&chosen->m);
    for (int f = 0; f < nf && codecCount < MAX_CODECS; ++f)
    {
        const uint8_t v = convertCodec(sdp_MgetFormat(&chosen->m, f), chosen->a);
        if (v != 0)
            parsed.audioCodec[codecCount++] = v;
    }
    const uint8_t mode = getConnectionMode(chosen->a);
    if (mode != 0)
        parsed.sessionMode = mode;

    bool vbd0 = false, vbd8 = false;
    const int na = sdp_AgetNoOfAs(&chosen->a);
    for (int i = 0; i < na; ++i)
    {
        const char* name = sdp_AgetAttributeField(&chosen->a, i);
        const char* value = sdp_AgetAttributeValue(&chosen->a, i);
        if (name == nullptr)
            continue;
        if (std::strcmp(name, "mptime") == 0)
        {
            if (setCodecMptime(mptime, nf, value) != 0)
                break;
        }
        else if (std::strcmp(name, "ptime") == 0)
        {
            const int r = setCodecPtime(parsed, value);
            mptime[0] = parsed.packetizationPeriod[0];
            if (r != 0)
                break;
        }
        else if (std::strcmp(name, "silenceSupp") == 0)
        {
            if (setSilenceSuppression(parsed, value) != 0)
                break;
        }
        else if (std::strcmp(name, "ecan") == 0)
        {
            setEchoCancellation(parsed, value);
        }
        else if (std::strcmp(name, "gpmd") == 0 && value != nullptr && (value[0] == '0' || value[0] == '8'))
        {
            bool& flag = value[0] == '0' ? vbd0 : vbd8;
            const int r = setVoiceBandData(parsed, value);
            if (r == 0)
                flag = true;
            else if (flag)
            {
                parsed.silenceSuppression = 0;
                parsed.echoCancellation = 0;
                parsed.gainControl = -1;
            }
        }
        else if (std::strcmp(name, "fmtp") == 0 && value != nullptr)
        {
            if (strcmpwospaces(value, "18annexb:no") == 0)
                setG729AnnexB(parsed, nf, SDP_CODEC_G729ANNEXA);
            else if (strcmpwospaces(value, "18annexb:yes") == 0)
                setG729AnnexB(parsed, nf, SDP_CODEC_G729ANNEXAWANNEXB);
        }
    }
    return 0;
}

int sdpParserMessage::setCodecPtime(sSdpParsedData& parsed, const char* value)
{
    if (value == nullptr)
        return 0;
    if (value[0] == '\0')
    {
        parsed.packetizationPeriod[0] = 0;
        return 0;
    }
    const char* end = value + std::strlen(value);
    const char* dash = std::strchr(value, '-');
    if (dash == nullptr)
    {
        const long v = numberWithBlanks(value, end);
        if (v >= 0)
        {
            parsed.packetizationPeriod[0] = static_cast<uint8_t>(v);
            return 0;
        }
    }
    else if (dash != value && dash != end - 1 && std::strchr(dash + 1, '-') == nullptr)
    {
        const long a = numberWithBlanks(value, dash);
        const long b = numberWithBlanks(dash + 1, end);
        if (a >= 0 && b >= 0)
        {
            parsed.packetizationPeriod[0] = static_cast<uint8_t>(a);
            parsed.packetizationPeriod[1] = static_cast<uint8_t>(b);
            return 0;
        }
    }
    SDPN_TRACE(SDPN_ERROR, "Invalid a=ptime:%s", value);
    return 1;
}

int sdpParserMessage::setCodecMptime(uint8_t* list, int formatCount, const char* value)
{
    if (value == nullptr)
        return 1;
    int tokens = 0;
    const char* p = value;
    uint8_t previous = 0xFF;
    while (*p != '\0')
    {
        while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        const std::size_t n = std::strcspn(p, " \n\r\t");
        uint8_t v;
        if (n == 1 && p[0] == '-')
        {
            if (tokens == 0)
            {
                SDPN_TRACE(SDPN_ERROR, "a=mptime:%s cannnot start with '-'.", value);
                return 1;
            }
            v = previous;
        }
        else if (n == 2 && (std::strncmp(p, "10", 2) == 0 || std::strncmp(p, "20", 2) == 0 ||
                            std::strncmp(p, "30", 2) == 0))
        {
            v = static_cast<uint8_t>((p[0] - '0') * 10);
        }
        else
        {
            SDPN_TRACE(SDPN_ERROR, "a=mptime:%s contains invalid values.", value);
            return 1;
        }
        if (tokens < MAX_CODECS)
            list[tokens] = v;
        previous = v;
        ++tokens;
        p += n;
    }
    if (tokens != formatCount)
    {
        SDPN_TRACE(SDPN_ERROR, "a=mptime:%s must have same no. of packetizations as m=<...> codecs", value);
        return 1;
    }
    return 0;
}

int sdpParserMessage::setSilenceSuppression(sSdpParsedData& parsed, const char* value)
{
    char tok[16];
    if (firstToken(value, tok, sizeof tok))
    {
        if (std::strcmp(tok, "-") == 0)
        {
            parsed.silenceSuppression = 0;
            return 0;
        }
        if (std::strcmp(tok, "on") == 0)
        {
            parsed.silenceSuppression = 1;
            return 0;
        }
        if (std::strcmp(tok, "off") == 0)
        {
            parsed.silenceSuppression = 2;
            return 0;
        }
    }
    SDPN_TRACE(SDPN_ERROR, "Invalid a=silenceSupp:%s...", value != nullptr ? value : "");
    return 1;
}

int sdpParserMessage::setEchoCancellation(sSdpParsedData& parsed, const char* value)
{
    char tok[16];
    if (!firstToken(value, tok, sizeof tok))
    {
        SDPN_TRACE(SDPN_INFO, "Illegal a=ecan:%s...", value != nullptr ? value : "");
        return 0;
    }
    // RFC 3108 writes a direction ("f", "b" or "fb") before the on/off word; the value
    // this system inserts itself has that form, so the direction token is skipped.
    if (std::strcmp(tok, "f") == 0 || std::strcmp(tok, "b") == 0 || std::strcmp(tok, "fb") == 0)
    {
        const char* rest = value + std::strspn(value, " \t");
        rest += std::strlen(tok);
        if (!firstToken(rest, tok, sizeof tok))
        {
            SDPN_TRACE(SDPN_INFO, "Illegal a=ecan:%s...", value);
            return 0;
        }
    }
    if (std::strcmp(tok, "-") == 0)
        parsed.echoCancellation = 0;
    else if (std::strcmp(tok, "on") == 0)
        parsed.echoCancellation = 1;
    else if (std::strcmp(tok, "off") == 0)
        parsed.echoCancellation = 2;
    else
        SDPN_TRACE(SDPN_INFO, "Unrecognized ecan value");
    return 0;
}

int sdpParserMessage::setVoiceBandData(sSdpParsedData& parsed, const char* value)
{
    if (value == nullptr || (value[0] != '0' && value[0] != '8'))
    {
        SDPN_TRACE(SDPN_INFO, "Unrecognized gpmd value : SUCCESS returned");
        return 0;
    }
    if (std::strstr(value, "vbd=yes") != nullptr)
    {
        parsed.silenceSuppression = 2;
        parsed.echoCancellation = 2;
        parsed.gainControl = 44;
        return 0;
    }
    return std::strstr(value, "vbd=no") != nullptr ? 1 : 0;
}

void sdpParserMessage::setG729AnnexB(sSdpParsedData& parsed, int formatCount, uint8_t newValue)
{
    for (int i = 0; i < formatCount && i < MAX_CODECS; ++i)
        if (parsed.audioCodec[i] == SDP_CODEC_G729)
            parsed.audioCodec[i] = newValue;
}

int sdpParserMessage::strcmpwospaces(const char* value, const char* constant)
{
    if (value == nullptr || constant == nullptr || std::strlen(constant) >= 100)
        return -1;
    for (const char* c = constant; *c != '\0'; ++c)
    {
        int blanks = 0;
        while (*value == ' ')
        {
            ++value;
            if (++blanks >= 100)
                return -1;
        }
        if (*value != *c)
            return -1;
        ++value;
    }
    return 0;
}

int sdpParserMessage::findFirstVideo(sSdpParsedData& parsed, const sDescription& d, int mediaCount, bool hasAudio)
{
    const uint8_t sessionMode = getConnectionMode(d.a);
    const mDescription* chosen = nullptr;
    for (int i = 0; i < mediaCount; ++i)
    {
        const mDescription& md = d.md[i];
        if (md.m.mediaType != SDP_MEDIA_VIDEO || portOf(md.m) == 0)
            continue;
        uint8_t mode = getConnectionMode(md.a);
        if (mode == 0)
            mode = sessionMode != 0 ? sessionMode : static_cast<uint8_t>(SDP_MODE_SENDRECV);
        parsed.videoMode = mode;
        if (mode != SDP_MODE_INACTIVE)
        {
            chosen = &md;
            break;
        }
    }
    if (chosen == nullptr)
        return 0;
    parsed.mediaType |= SDP_MEDIA_BIT_VIDEO;
    if ((parsed.mediaType & SDP_MEDIA_BIT_AUDIO) != 0 && parsed.port == 0)
        parsed.mediaType &= ~static_cast<uint32_t>(SDP_MEDIA_BIT_AUDIO);
    if (parsed.videoMode == SDP_MODE_RECVONLY)
        parsed.sdpAttributes |= SDP_ATTR_RECVONLY_VIDEO;
    if (hasAudio || sdp_CgetNoOfCs(&chosen->c) == 0)
        return 0;
    const long port = portOf(chosen->m);
    if (port < 1024 || port > 65535)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid port number found in m=video: %d", static_cast<int>(port));
        return 1;
    }
    parsed.port = static_cast<uint32_t>(port);
    return getIpAddr(parsed, chosen->c);
}

int sdpParserMessage::findFirstMsg(sSdpParsedData& parsed, const sDescription& d, int mediaCount)
{
    for (int i = 0; i < mediaCount; ++i)
        if (d.md[i].m.mediaType == SDP_MEDIA_MESSAGE)
        {
            if (portOf(d.md[i].m) != 0)
                parsed.mediaType |= SDP_MEDIA_BIT_MESSAGE;
            break;
        }
    return 0;
}

int sdpParserMessage::findFirstTxt(sSdpParsedData& parsed, const sDescription& d, int mediaCount)
{
    for (int i = 0; i < mediaCount; ++i)
        if (d.md[i].m.mediaType == SDP_MEDIA_TEXT)
        {
            if (portOf(d.md[i].m) != 0)
                parsed.mediaType |= SDP_MEDIA_BIT_TEXT;
            break;
        }
    return 0;
}

int sdpParserMessage::findApplication(sSdpParsedData& parsed, const sDescription& d, int mediaCount)
{
    for (int i = 0; i < mediaCount; ++i)
        if (d.md[i].m.mediaType == SDP_MEDIA_APPLICATION && portOf(d.md[i].m) != 0)
        {
            parsed.mediaType |= SDP_MEDIA_BIT_APPLICATION;
            break;
        }
    return 0;
}

int sdpParserMessage::findFirstImage(sSdpParsedData& parsed, const sDescription& d, int mediaCount, bool hasAudio)
{
    const mDescription* img = nullptr;
    for (int i = 0; i < mediaCount; ++i)
        if (d.md[i].m.mediaType == SDP_MEDIA_IMAGE)
        {
            img = &d.md[i];
            break;
        }
    if (img == nullptr || portOf(img->m) == 0)
        return 0;
    parsed.mediaType |= SDP_MEDIA_BIT_IMAGE;
    const int na = sdp_AgetNoOfAs(&img->a);
    for (int i = 0; i < na; ++i)
    {
        const char* name = sdp_AgetAttributeField(&img->a, i);
        const char* value = sdp_AgetAttributeValue(&img->a, i);
        if (name != nullptr && value != nullptr && std::strcmp(name, "T38MaxBitRate") == 0)
            parsed.t38MaxBitRate = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    }
    const int nf = sdp_MgetNoOfFormats(&img->m);
    for (int f = 0; f < nf && f < MAX_CODECS; ++f)
        if (std::strcmp(sdp_MgetFormat(&img->m, f), "t38") == 0)
        {
            for (int s = 0; s < MAX_CODECS; ++s)
                if (parsed.audioCodec[s] == 0)
                {
                    parsed.audioCodec[s] = SDP_CODEC_T38_IMAGE;
                    break;
                }
            break;
        }
    if (hasAudio || sdp_CgetNoOfCs(&img->c) == 0)
        return 0;
    const long port = portOf(img->m);
    if (port < 1024 || port > 65535)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid port number found in m=image: %d", static_cast<int>(port));
        return 1;
    }
    parsed.port = static_cast<uint32_t>(port);
    return getIpAddr(parsed, img->c);
}

int sdpParserMessage::checkMediaStreamsForIPIndication(const sDescription& d)
{
    int cResult = 0;
    int candidateVersion = 0;
    const int n = sdp_getNoOfMDs(&d);
    for (int i = 0; i < n; ++i)
    {
        const mDescription& md = d.md[i];
        if (portOf(md.m) == 0)
            continue;
        const int na = sdp_AgetNoOfAs(&md.a);
        for (int k = 0; k < na; ++k)
        {
            const char* name = sdp_AgetAttributeField(&md.a, k);
            const char* value = sdp_AgetAttributeValue(&md.a, k);
            if (name == nullptr || value == nullptr || strcasecmp(name, "candidate") != 0)
                continue;
            char addr[IP_ADDRESS_TEXT_SIZE + 2];
            const int v = candidateAddress(value, addr, sizeof addr) ? cMsgIPAddress::getIPAddressVersion(addr) : 0;
            if (v == IP_ADDRESS_VERSION_6)
                return IP_ADDRESS_VERSION_6;
            candidateVersion = v;
        }
        const char* c = sdp_CgetAddress(&md.c, 0);
        if (c != nullptr && c[0] != '\0')
        {
            if (cMsgIPAddress::isIPv6(c))
                cResult = IP_ADDRESS_VERSION_6;
            else if (cResult != IP_ADDRESS_VERSION_6)
                cResult = IP_ADDRESS_VERSION_4;
        }
    }
    return candidateVersion != 0 ? candidateVersion : cResult;
}

int sdpParserMessage::getIpAddr(sSdpParsedData& parsed, const c_line& c)
{
    const char* addr = sdp_CgetAddress(&c, 0);
    if (addr != nullptr && cMsgIPAddress::isValid(addr))
    {
        parsed.address.setIPAddress(addr);
        return 0;
    }
    SDPN_TRACE(SDPN_ERROR, "Invalid ip address (%s) found in c-line", addr != nullptr ? addr : "");
    return 1;
}
