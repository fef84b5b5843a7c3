// SDP helpers for call-engine messages: the SDP record of a call (network
// side and call-engine side), comparisons of a received SDP with the stored
// one, the stable o= and m= lines towards the peer and the dummy connection
// address of a generated SDP.
#pragma once

#include "cSdpNegotiator.h"
#include "spiPool.h"

#include <cstdint>
#include <string>

class cSipContext;

class cSdp
{
public:
    // Both sides empty; a given SDP that holds one becomes the network side.
    explicit cSdp(const cSdpNegotiator* sdp = nullptr);
    ~cSdp();
    cSdp(const cSdp&) = delete;
    cSdp& operator=(const cSdp&) = delete;
    // Every call context makes one: the parser's record pool keeps the blocks.
    SPI_POOLED_RECORD

    // Replaces the network side by a copy of sdp; an absent SDP keeps it.
    void sipUpdateNwSdp(const cSdpNegotiator* sdp);
    void sipUpdateUceSdp(const cSdpNegotiator* sdp);
    bool isConnetionModeSendOnly() const;

    // True when the o= line (body) of origSdp's network side differs from
    // sdp's; a missing input counts as different.
    static bool isSdpOLineDifferent(cSdp* origSdp, cSdpNegotiator* sdp);
    static bool isSdpBodyDifferent(cSdp* origSdp, cSdpNegotiator* sdp);
    // Body comparison of copies without MIKEY attributes: 0 same.
    static int compareSdpByBodyExcludeMikey(const cSdpNegotiator* a, const cSdpNegotiator* b);

    // Saves an o= line text made with new[] (owned), replacing an earlier one.
    void savePrevOLine(char* line, int32_t length);
    void clearPrevOLine();

    cSdpNegotiator m_nwSideSdp;
    cSdpNegotiator m_uceSideSdp;
    char* m_prevOLine = nullptr;
    int32_t m_prevOLineLen = 0;
    uint8_t m_oAndMLinesMaintained : 1;
    uint8_t m_prevOLineSaved : 1;
    uint8_t m_sdpChangedInMediaInfo : 1;
};

// True when sdp equals the network side of the call's current record (by
// body, with or without MIKEY, or by o= line when "Quv/Sip/CompareSdpBody"
// is 0).
bool compareSDP(cSdpNegotiator* sdp, cSipContext* ctx, bool excludeMikey);
// Keeps the o= and m= lines stable towards the peer when configured: 0 ran
// or not configured, 1 missing input.
int sdpMaintainOandMlines(cSdpNegotiator* sdp, cSipContext* ctx);
// The instance's dummy connection address and port of the SDP's IP version
// ("0.0.0.0" or "::" when no address is configured): 0, or 1 with "0.0.0.0"
// and 5060 when there is no SDP.
int setSipDummyIpAndPort(cSdpNegotiator& sdp, std::string& addr, int& port);
const char* getSDPSecurityTypeString(eSecurityType type);
// Marks the session description as recorded (RFC 7866 "a=record:on" at
// session level, before the first media section) unless it already says
// whether it is recorded. False when there is no SDP or the marked text does
// not fit.
bool sipSetSdpRecordingIndication(cSdpNegotiator& sdp);
