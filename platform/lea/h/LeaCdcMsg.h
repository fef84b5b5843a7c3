// The lawful-intercept message library: the records that a signalling
// process sends to the lawful-intercept delivery function (alias
// "caleadf11") about the calls under intercept.
//
// Layout of the release record, platform message 0x1001194, 112 bytes
// (little-endian host integers, texts NUL-padded):
//   0   int32  record kind (4: release)
//   4   int32  event time, seconds
//   8   int32  event time, microseconds
//   12  int32  call side (0 originating, 1 terminating)
//   16  int32  signalling type (1 SIP)
//   20  int32  release cause
//   24  24     packet broadcast id: int32 kind (-1 none), 20 bytes id (zero
//              when none)
//   48  32     releasing party number (at most 31 characters)
//   80  32     not used (zero)
#pragma once

#include <cstdint>

constexpr int32_t LEA_CDC_RELEASE_MSG = 0x1001194;
constexpr const char* LEA_DELIVERY_ALIAS = "caleadf11";
constexpr int32_t LEA_RECORD_RELEASE = 4;
constexpr int32_t LEA_SIGNALING_SIP = 1;

// The packet broadcast id of a record: none after nullify.
class LeaPktEmBcId
{
public:
    LeaPktEmBcId() { nullify(); }
    void nullify();
    bool isNull() const { return m_kind == -1; }
    int32_t kind() const { return m_kind; }
    const uint8_t* id() const { return m_id; }

    static constexpr int ID_SIZE = 20;

private:
    int32_t m_kind = -1;
    uint8_t m_id[ID_SIZE] = {};
};

class LeaCdcMsgRelease
{
public:
    LeaCdcMsgRelease() = default;

    // The time of day now; false when it cannot be read (the time stays).
    bool setEventTime();
    void setEventTime(int32_t sec, int32_t usec)
    {
        m_timeSec = sec;
        m_timeUsec = usec;
    }
    void setCallSide(int32_t side) { m_callSide = side; }
    void setSignalingType(int32_t type) { m_signalingType = type; }
    void setReleaseCause(int32_t cause) { m_releaseCause = cause; }
    LeaPktEmBcId& pktEmBcId() { return m_bcId; }
    // Cut to 31 characters.
    void setReleasingPartyNumber(const char* number);

    int32_t getKind() const { return m_kind; }
    int32_t getEventTimeSec() const { return m_timeSec; }
    int32_t getEventTimeUsec() const { return m_timeUsec; }
    int32_t getCallSide() const { return m_callSide; }
    int32_t getSignalingType() const { return m_signalingType; }
    int32_t getReleaseCause() const { return m_releaseCause; }
    const LeaPktEmBcId& getPktEmBcId() const { return m_bcId; }
    const char* getReleasingPartyNumber() const { return m_number; }

    // Writes the 112-byte body; the bytes written (0 when size is short).
    int encode(void* out, int size) const;
    // Reads a body; false when it is shorter than 112 bytes or not a release.
    bool decode(const void* body, int length);

    static constexpr int BODY_SIZE = 112;
    static constexpr int NUMBER_SIZE = 32;

private:
    int32_t m_kind = LEA_RECORD_RELEASE;
    int32_t m_timeSec = 0;
    int32_t m_timeUsec = 0;
    int32_t m_callSide = 0;
    int32_t m_signalingType = 0;
    int32_t m_releaseCause = 0;
    LeaPktEmBcId m_bcId;
    char m_number[NUMBER_SIZE] = {};
};
