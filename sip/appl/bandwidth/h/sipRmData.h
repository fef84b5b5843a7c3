// What a call keeps of a bandwidth-manager request while the manager
// answers: the request data (with the translation attributes rerouting and
// suspended of the request's contact) and the update data.
#pragma once

#include "RmMsg.h"
#include "RmRequests.h"

#include <cstdint>
#include <vector>

// The leg of a request (eRmRequestLeg) and the SDP an update carries
// (eRmSdpType) are the message library's.

// Flags of a request as the caller gives them.
struct sRmRequestFlag
{
    uint8_t m_bits = 0;
};

class cRmSavedData
{
public:
    static constexpr uint8_t XLA_ATTR_REROUTING = 4;
    static constexpr uint8_t XLA_ATTR_SUSPENDED = 8;

    explicit cRmSavedData(const uRmId& id) : m_reservationId(id) {}
    // The request's platform message (copied), its flags and leg.
    cRmSavedData(const void* msg, int length, sRmRequestFlag flags, eRmRequestLeg leg)
        : m_flags(flags.m_bits), m_leg(leg)
    {
        if (msg != nullptr && length > 0)
            m_msg.assign(static_cast<const uint8_t*>(msg), static_cast<const uint8_t*>(msg) + length);
    }

    bool flag(uint8_t bit) const { return (m_flags & bit) != 0; }
    void setFlag(uint8_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    const uRmId& getReservationId() const { return m_reservationId; }
    eRmRequestLeg getLeg() const { return m_leg; }
    const std::vector<uint8_t>& getMsg() const { return m_msg; }

private:
    uRmId m_reservationId;
    uint8_t m_flags = 0;
    eRmRequestLeg m_leg = eRmIncoming;
    std::vector<uint8_t> m_msg;
};

class cRmSavedUpdateData
{
public:
    cRmSavedUpdateData() = default;
    cRmSavedUpdateData(eRmRequestLeg leg, eRmSdpType sdpType, bool flag) : m_leg(leg), m_sdpType(sdpType), m_flag(flag)
    {
    }

    eRmRequestLeg m_leg = eRmIncoming;
    eRmSdpType m_sdpType = eRmSdpOffer;
    bool m_flag = false;
};
