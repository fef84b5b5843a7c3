// The codec bandwidth table (IrmBWDataTbl.h).
#include "IrmBWDataTbl.h"
#include "IrmConfiguration.h"
#include "IrmPlatform.h"
#include "cSdpNegotiator.h"

#include <algorithm>

namespace IRMI
{
// Works out the bandwidth of audio codecs, fax rates and video codecs in bits per second from
// parameters, keeps the figures in columns, one per media kind, and answers lookups from them.
// initialize() must run first, since it fills the columns through the add methods, which call the
// calculation functions. A lookup turns a negotiated codec number into a row; for audio and video
// an unfilled column gives 0. An entry of -1 marks a rate or interval that was not positive. The
// worst-case methods take the largest figure over a list of codecs.
IrmBWDataTbl BWDATATBL;

// The position here is the row in an audio column and the value that
// TranslateAudioCodecFromSDPNToIRM() returns, so the order must not change alone. The text is also
// the end of the parameter key, so a changed word reads another parameter.
const char* const IrmCodecAudioKeyword[IRM_AUDIO_CODECS] = {
    "Invalid", "G711A", "G711u", "G722", "G723_1", "G726_16", "G726_24", "G726_32", "G726_40", "G728", "G729", "iLBC",
    "AMR", "AMR_WB", "Telephone", "Tone", "AAC_LC", "G7221_24", "G7221_32", "G7221_48", "Comfort_Noise", "OPUS",
    "Unknown"};
const char* const IrmCodecVideoKeyword[6] = {"Invalid", "Unknown", "H263", "VP8", "H224", "H264"};
// Each suffix is joined to "H264" for the parameter key. Its position is the level given to
// getBWVideo(), so level 3 reads "H264_Profile_1_2"; levels stop at 15, which leaves the last
// entry out of that lookup.
const char* const IrmVideoProfileH264Keyword[17] = {
    "_Profile_1", "_Profile_1_b", "_Profile_1_1", "_Profile_1_2", "_Profile_1_3", "_Profile_2",
    "_Profile_2_1", "_Profile_2_2", "_Profile_3", "_Profile_3_1", "_Profile_3_2", "_Profile_4",
    "_Profile_4_1", "_Profile_4_2", "_Profile_5", "_Profile_5_1", "_Profile_Unknown"};
// Entry i must stay 2400 * (i + 1), because the fax lookup finds its index by dividing by 2400.
const int IrmCodecFaxKeyword[6] = {2400, 4800, 7200, 9600, 12000, 14400};

namespace
{
constexpr int kHeaderBits[4] = {320, 400, 480, 560};

int param(const std::string& key) { return irmParam(key.c_str()); }
} // namespace

// Bits per millisecond equal kbit/s, so the header bits over the packet interval add directly to
// the codec rate. With rate 64000, interval 20, kind 0 and overhead 5 this is (64 + 320 / 20) *
// 1.05 * 1000 = 84000. A rate or interval of zero or less gives -1.
double calcVoiceBandwidth(const std::string& keyword, eMediaTypeIrm kind)
{
    const int rate = keyword == "Unknown" ? param(DEFAULT_BITRATE) : param(DEFAULT_BITRATE_DIR + keyword);
    const int interval = param(DEFAULT_INTERVAL_DIR + keyword);
    const int overhead = param("Quv/Irm/RtcpOverhead");
    const int header = kind >= 0 && kind <= 3 ? kHeaderBits[kind] : 0;
    if (interval > 0 && rate > 0)
        return (rate / 1000.0 + static_cast<double>(header) / interval) * (overhead / 100.0 + 1) * 1000;
    IrmPlatform::trace(AUC_HIGH, "calcVoiceBandwidth(): Bandwidth calculation error, interval is: %d", interval);
    return -1;
}

// r * i is the fax data in one packet in bits, and each recovery level adds that amount plus 48
// bits again. For rate 14400, interval 20 and level 1 the sum is 14.4 + 14.4 + 368 / 20 = 47.2,
// returned as 47200.
double calcFaxBandwidth(int rate)
{
    const int interval = param("Quv/Irm/FaxPacketInterval");
    const int level = param("Quv/Irm/FaxRecoveryLevel");
    if (interval > 0 && rate > 0)
    {
        const double i = interval, r = rate / 1000.0;
        return 1000 * (288 / i + r + ((r * i + 48) * level + 32) / i);
    }
    IrmPlatform::trace(AUC_HIGH, "calcFaxBandwidth(): Bandwidth calculation error, interval is: %d", interval);
    return -1;
}

int getVideoBandwidth(const std::string& keyword)
{
    return keyword == "Unknown" ? param(DEFAULT_VIDEO_BITRATE) : param(DEFAULT_VIDEO_BITRATE_DIR + keyword);
}

// The configured rate grows by a factor for the media kind: 1000000 with kind 2 gives 1125000.
// Both a missing rate and a kind outside 0..4 give -1.
double getKnownVideoCodecBW(const std::string& keyword, eMediaTypeIrmVideo kind)
{
    const int v = param(DEFAULT_VIDEO_BITRATE_DIR + keyword);
    if (v <= 0)
    {
        IrmPlatform::trace(AUC_HIGH, "getKnownVideoCodecBW(Codec=%s): Bandwidth calculation error, interval is: %d",
                           keyword.c_str(), v);
        return -1;
    }
    static constexpr double kFactor[5] = {1.0, 1.1, 1.125, 1.15, 1.175};
    return kind >= 0 && kind <= 4 ? v * kFactor[kind] : -1;
}

// No factor for the media kind is applied, so the H224 row is the same in each video column.
double getApplicationBandwidth_H224(const std::string& keyword)
{
    const int v = param(DEFAULT_VIDEO_BITRATE_DIR + keyword);
    if (v > 0)
        return v;
    IrmPlatform::trace(AUC_HIGH, "getApplicationBandwidth_H224(): Bandwidth calculation error, interval is: %d", v);
    return -1;
}

// Base 10 keeps the sign, while -1 in base 16 gives "ffffffff". A base outside 2..16 gives an
// empty string.
std::string itoa(int value, int base)
{
    if (base < 2 || base > 16)
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    // Other bases than 10 show the value's bits as unsigned.
    const bool negative = base == 10 && value < 0;
    // Widening to long long before the negation keeps the smallest int from overflowing.
    unsigned long long rest = negative ? static_cast<unsigned long long>(-static_cast<long long>(value))
                                       : static_cast<unsigned long long>(static_cast<unsigned>(value));
    std::string out;
    // The body runs once even for zero, which gives "0".
    do
    {
        out.insert(out.begin(), kDigits[rest % static_cast<unsigned>(base)]);
        rest /= static_cast<unsigned>(base);
    } while (rest != 0);
    return negative ? "-" + out : out;
}

// The result is always 0..22, so it can index a filled audio column unchecked. Several numbers
// share a row, such as 10 and 11 for G729; numbers without a row of their own, and those above 38,
// become 22, "Unknown".
int TranslateAudioCodecFromSDPNToIRM(unsigned char c)
{
    static constexpr int kMap[39] = {0,  1,  1,  2,  2,  3,  3,  3,  4,  9,  10, 10, 22, 22, 10, 10, 4,  22, 22, 22,
                                     8,  7,  6,  5,  10, 22, 11, 22, 22, 14, 22, 12, 13, 16, 17, 18, 19, 20, 21};
    return c <= 38 ? kMap[c] : 22;
}

int TranslateVideoCodecFromSDPNToIRM(unsigned char c)
{
    static constexpr int kMap[14] = {0, 2, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 4};
    return c <= 13 ? kMap[c] : 1;
}

int TranslateH264VideoProfileFromSDPNToIRM(int profile) { return profile >= 0 && profile <= 15 ? profile : -1; }

eMediaTypeIrm audioKindOf(bool secure, bool ipv6)
{
    return secure && ipv6 ? eSrtpIpv6 : ipv6 ? eRtpIpv6 : secure ? eSrtpIpv4 : eRtpIpv4;
}

// Bit 0x1 marks a secure stream and bit 0x20 IPv6, so 0x21 gives eVideoSrtpIpv6.
eMediaTypeIrmVideo videoKindOf(unsigned flags)
{
    const bool secure = (flags & 0x1) != 0, ipv6 = (flags & 0x20) != 0;
    return secure && ipv6 ? eVideoSrtpIpv6 : ipv6 ? eVideoRtpIpv6 : secure ? eVideoSrtpIpv4 : eVideoRtpIpv4;
}

void IrmBWDataTbl::clear()
{
    for (auto& c : m_audio)
        c.clear();
    for (auto& c : m_video)
        c.clear();
    std::fill(std::begin(m_fax), std::end(m_fax), 0.0);
}

// Each step replaces its old figures, so a repeated call needs no clear() first. The result is
// true even when entries hold -1.
bool IrmBWDataTbl::initialize()
{
    for (int kind = 0; kind < 4; ++kind)
        addAudio(static_cast<eMediaTypeIrm>(kind));
    addFax();
    for (int kind = 0; kind < 5; ++kind)
        addVideo(static_cast<eMediaTypeIrmVideo>(kind));
    return true;
}

void IrmBWDataTbl::addAudio(eMediaTypeIrm kind)
{
    if (kind < 0 || kind > 3)
        return;
    std::vector<double> col;
    for (const char* k : IrmCodecAudioKeyword)
    {
        const std::string key = k;
        // These entries are charged nothing and read no parameters.
        const bool free = key == "Invalid" || key == "Telephone" || key == "Tone" || key == "Comfort_Noise";
        col.push_back(free ? 0.0 : calcVoiceBandwidth(key, kind));
    }
    m_audio[kind] = std::move(col);
}

void IrmBWDataTbl::addFax()
{
    for (int i = 0; i < 6; ++i)
        m_fax[i] = calcFaxBandwidth(IrmCodecFaxKeyword[i]);
}

void IrmBWDataTbl::addVideo(eMediaTypeIrmVideo kind)
{
    if (kind < 0 || kind > 4)
        return;
    // The first five rows must follow the values of TranslateVideoCodecFromSDPNToIRM();
    // getBWVideo() reads row 1 and getBWApplication() row 4 directly.
    std::vector<double> col = {0.0, static_cast<double>(getVideoBandwidth("Unknown")), getKnownVideoCodecBW("H263", kind),
                               getKnownVideoCodecBW("VP8", kind), getApplicationBandwidth_H224("H224")};
    for (const char* suffix : IrmVideoProfileH264Keyword)
        col.push_back(getKnownVideoCodecBW(std::string("H264") + suffix, kind));
    m_video[kind] = std::move(col);
}

double IrmBWDataTbl::getBW(unsigned char codec, eMediaTypeIrm kind) const
{
    if (kind < 0 || kind > 3 || m_audio[kind].size() != IRM_AUDIO_CODECS)
        return 0;
    return m_audio[kind][static_cast<std::size_t>(TranslateAudioCodecFromSDPNToIRM(codec))];
}

// The first codec counts whatever it is, but a 0 after it ends the list before count is reached.
double IrmBWDataTbl::getWorstCaseBW(const unsigned char* codecs, int count, eMediaTypeIrm kind) const
{
    if (codecs == nullptr || count <= 0)
        return 0;
    double best = getBW(codecs[0], kind);
    for (int i = 1; i < count && codecs[i] != 0; ++i)
        best = std::max(best, getBW(codecs[i], kind));
    return best;
}

double IrmBWDataTbl::getBW(int faxRate) const
{
    // The division rounds down: 9600 and 10000 both give index 4 and so m_fax[3]. Rates below 2400
    // or from 16800 up give 0.
    const int index = faxRate / 2400;
    return index >= 1 && index <= 6 ? m_fax[index - 1] : 0;
}

double IrmBWDataTbl::getBWVideo(unsigned char codec, int level, eMediaTypeIrmVideo kind, int maxBw, bool useMax,
                                int overhead) const
{
    if (codec == 0 || codec == 14)
        return 0;
    // A given maximum replaces the codec's own rate, and overhead is a percentage on top: 768000
    // with 10 gives 844800.
    if (maxBw > 0 && useMax)
        return static_cast<double>(static_cast<float>(maxBw) + static_cast<float>(overhead) * static_cast<float>(maxBw) / 100.0f);
    if (kind < 0 || kind > 4 || m_video[kind].size() != IRM_VIDEO_ENTRIES)
        return 0;
    const std::vector<double>& col = m_video[kind];
    if (codec == 2)
    {
        // A level outside 0..15 (none given) is charged as an unknown video
        // codec: no H.264 level rate applies to it.
        const int l = TranslateH264VideoProfileFromSDPNToIRM(level);
        return l < 0 ? col[1] : col[static_cast<std::size_t>(IRM_H264_INDEX + l)];
    }
    // Codec 12 takes the stream's maximum as it is, without overhead, and falls back to its table
    // row when none is given.
    if (codec == 12 && maxBw > 0)
        return maxBw;
    return col[static_cast<std::size_t>(TranslateVideoCodecFromSDPNToIRM(codec))];
}

double IrmBWDataTbl::getWorstCaseBWVideo(const std::vector<codecDetailStruct>& codecs, int maxBw,
                                         eMediaTypeIrmVideo kind, bool useMax, int overhead) const
{
    // The first codec sets the figure, so a stream whose every codec lacks
    // its rate hands -1 on; a later codec replaces it only when larger.
    double best = 0;
    unsigned char bestCodec = 0;
    bool first = true;
    for (const codecDetailStruct& c : codecs)
        if (const double bw = getBWVideo(c.codec, c.level, kind, maxBw, useMax, overhead); first || bw > best)
        {
            best = bw;
            bestCodec = c.codec;
            first = false;
        }
    const char* text = cSdpNegotiator::getVideoCodecText(bestCodec);
    IrmPlatform::trace(AUC_HIGH, "getWorstCaseBWVideo(): BW calc for this Video Stream [%s= %d Kbps]",
                       text != nullptr ? text : "", static_cast<int>(best) / 1000);
    return best;
}

double IrmBWDataTbl::getBWApplication(unsigned char codec) const
{
    // Column 0 serves for all kinds, as the H224 row does not depend on the kind.
    return codec == 13 && m_video[0].size() == IRM_VIDEO_ENTRIES ? m_video[0][4] : 0;
}

double IrmBWDataTbl::getApplicationBW(const std::vector<codecDetailStruct>& codecs) const
{
    double best = 0;
    unsigned char bestCodec = 0;
    bool first = true;
    // As for video, the first codec sets the figure even at -1, and an empty list gives 0.
    for (const codecDetailStruct& c : codecs)
        if (const double bw = getBWApplication(c.codec); first || bw > best)
        {
            best = bw;
            bestCodec = c.codec;
            first = false;
        }
    IrmPlatform::trace(AUC_HIGH, "getApplicationBW(): BW calc for this Appl Stream [%s= %d bps]",
                       IrmCodecVideoKeyword[TranslateVideoCodecFromSDPNToIRM(bestCodec)], static_cast<int>(best));
    return best;
}
} // namespace IRMI
