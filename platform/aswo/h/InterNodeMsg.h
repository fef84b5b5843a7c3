// The upgrade inter-node message: a block of bytes that the upgrade messaging
// process of one node hands to a program of the other node during a
// split-mode upgrade, with a flag asking the receiver to acknowledge.
//
// Platform message SMU_INTERNODE_MSG (0x10017DA); body (little-endian host
// integers): int32 acknowledgement flag, int32 data length n, n data bytes.
// The data holds at most MAX_DATA bytes (a split-node context message fits
// whole).
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t SMU_INTERNODE_MSG = 0x10017DA;

class InterNodeMsg
{
public:
    static constexpr int MAX_DATA = 32776;
    static constexpr int HEAD_SIZE = 8;

    // Copies the data in: false (nothing kept) when it is longer than MAX_DATA.
    bool setData(const void* data, int length);
    const char* getData() const { return m_data.data(); }
    int getLength() const { return static_cast<int>(m_data.size()); }
    void setAck(int ack) { m_ack = ack; }
    int getAck() const { return m_ack; }

    // The body: its bytes (HEAD_SIZE + data).
    std::vector<char> encode() const;
    // Reads a body; false when it is shorter than its head says, or its
    // length is negative or above MAX_DATA.
    bool decode(const void* body, int size);

private:
    int32_t m_ack = 0;
    std::vector<char> m_data;
};
