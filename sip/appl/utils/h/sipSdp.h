// SDP helpers for call-engine messages: the SDP record of a call (network
// side and call-engine side), comparisons of a received SDP with the stored
// one, the stable o= and m= lines towards the peer and the dummy connection
// address of a generated SDP.
#pragma once

#include "cSdpNegotiator.h"
#include "spiPool.h"

#include <cstddef>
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

private:
    friend class cSdpPacked;
    // A record whose sides the maker fills whole (the packed record's restore).
    struct sUnfilled
    {
    };
    explicit cSdp(sUnfilled);
};

// A call's SDP record while the call waits for its next event: each side at
// its used size (the fixed part and the text to its end, or the compressed
// bytes: getObjectSize()) in place of two whole 2,692-byte objects, the saved
// o= line and the marks beside them. An SDP of a typical call is a few hundred
// bytes, so a call up keeps some 0.7 kB here instead of a 5.5 kB record.
class cSdpPacked
{
public:
    // Packs the record, which it deletes (the saved o= line moves over);
    // null, with the record left as it is, when memory is out.
    static cSdpPacked* pack(cSdp* record);
    // The record again, whole: each side's getObjectSize() bytes as packed,
    // the rest of its text area cleared; the packed record is freed. Null,
    // with the packed record kept, when memory is out.
    static cSdp* restore(cSdpPacked* packed);
    // Frees a packed record and its saved o= line.
    static void destroy(cSdpPacked* packed) noexcept;
    // Bytes the packed record takes.
    std::size_t size() const { return sizeof(cSdpPacked) + m_nwSize + m_uceSize; }

private:
    cSdpPacked() = default;
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this + 1); }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }

    char* m_prevOLine = nullptr;
    int32_t m_prevOLineLen = 0;
    uint16_t m_nwSize = 0;
    uint16_t m_uceSize = 0;
    uint8_t m_oAndMLinesMaintained = 0;
    uint8_t m_prevOLineSaved = 0;
    uint8_t m_sdpChangedInMediaInfo = 0;
};

// The SDP records opened during one message of a process thread: a record
// a context opens (getSdpMsg() of a packed record, or a new record) while a
// scope is open on the thread is packed again when the outermost scope ends,
// so that a call between two events keeps its record packed. Without a scope
// (other threads, tests that drive a context directly) records stay open.
class cSdpRecordScope
{
public:
    cSdpRecordScope();
    ~cSdpRecordScope();
    cSdpRecordScope(const cSdpRecordScope&) = delete;
    cSdpRecordScope& operator=(const cSdpRecordScope&) = delete;
    // Called by the context for a record it opened.
    static void noteOpened(cSipContext* ctx, const cSdp* record);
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
