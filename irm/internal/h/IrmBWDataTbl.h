// The codec bandwidth table: bit/s per codec, packet headers and RTCP
// overhead included, one column per transport kind; built from the
// configuration at start and after each configuration change, then only
// looked up. -1 marks a codec whose configuration is missing or not
// positive; 0 a codec that costs nothing (telephone events, tones, comfort
// noise).
#pragma once

#include "sdpNegotiatorTypes.h"

#include <string>
#include <vector>

namespace IRMI
{
// Audio and fax transport: 0 RTP/IPv4, 1 SRTP/IPv4, 2 RTP/IPv6, 3 SRTP/IPv6.
enum eMediaTypeIrm : int
{
    eRtpIpv4 = 0,
    eSrtpIpv4 = 1,
    eRtpIpv6 = 2,
    eSrtpIpv6 = 3,
};
// Video transport: 0 none, 1 RTP/IPv4 (+10 %), 2 SRTP/IPv4 (+12.5 %),
// 3 RTP/IPv6 (+15 %), 4 SRTP/IPv6 (+17.5 %).
enum eMediaTypeIrmVideo : int
{
    eVideoNone = 0,
    eVideoRtpIpv4 = 1,
    eVideoSrtpIpv4 = 2,
    eVideoRtpIpv6 = 3,
    eVideoSrtpIpv6 = 4,
};

constexpr int IRM_AUDIO_CODECS = 23;
constexpr int IRM_VIDEO_ENTRIES = 22;    // five video keywords, then 17 H.264 levels
constexpr int IRM_H264_INDEX = 5;

extern const char* const IrmCodecAudioKeyword[IRM_AUDIO_CODECS];
extern const char* const IrmCodecVideoKeyword[6];
extern const char* const IrmVideoProfileH264Keyword[17];
extern const int IrmCodecFaxKeyword[6];

double calcVoiceBandwidth(const std::string& keyword, eMediaTypeIrm kind);
double calcFaxBandwidth(int rate);
int getVideoBandwidth(const std::string& keyword);
double getKnownVideoCodecBW(const std::string& keyword, eMediaTypeIrmVideo kind);
double getApplicationBandwidth_H224(const std::string& keyword);
// The digits of value in base 2 to 16 (lower-case), a leading "-" only in
// base 10; empty for another base.
std::string itoa(int value, int base);
int TranslateAudioCodecFromSDPNToIRM(unsigned char codec);
int TranslateVideoCodecFromSDPNToIRM(unsigned char codec);
int TranslateH264VideoProfileFromSDPNToIRM(int profile);
// The audio kind of an SDP's transport flags (secure, IPv6).
eMediaTypeIrm audioKindOf(bool secure, bool ipv6);
// The video kind of a stream's flags (0x1 secure, 0x20 IPv6).
eMediaTypeIrmVideo videoKindOf(unsigned flags);

class IrmBWDataTbl
{
public:
    IrmBWDataTbl() { clear(); }
    virtual ~IrmBWDataTbl() = default;
    void clear();
    // Rebuilds every column from the current configuration
    // (addAudio 0-3, addFax, addVideo 0-4); true.
    bool initialize();
    // Each rebuilds one column from the current configuration, replacing
    // the old one: an audio transport's 23 codecs, the six fax rates, a
    // video transport's 22 entries.
    void addAudio(eMediaTypeIrm kind);
    void addFax();
    void addVideo(eMediaTypeIrmVideo kind);

    double getBW(unsigned char audioCodec, eMediaTypeIrm kind) const;
    // The largest figure of a zero-terminated list (the first id is always
    // looked up).
    double getWorstCaseBW(const unsigned char* codecs, int count, eMediaTypeIrm kind) const;
    double getBW(int faxRate) const;
    double getBWVideo(unsigned char codec, int h264Level, eMediaTypeIrmVideo kind, int maxBw, bool useMax,
                      int overhead) const;
    double getWorstCaseBWVideo(const std::vector<codecDetailStruct>& codecs, int maxBw, eMediaTypeIrmVideo kind,
                               bool useMax, int overhead) const;
    double getBWApplication(unsigned char codec) const;
    double getApplicationBW(const std::vector<codecDetailStruct>& codecs) const;

private:
    std::vector<double> m_audio[4];
    std::vector<double> m_video[5];
    double m_fax[6] = {};
};

extern IrmBWDataTbl BWDATATBL;
} // namespace IRMI
