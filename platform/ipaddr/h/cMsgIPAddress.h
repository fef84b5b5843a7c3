// IP-address value of the messaging library: a 20-byte, pointer-free value
// that travels inside flat message bodies and shared-memory records.
//
// Layout (host byte order, fixed because the value is copied as bytes):
//   offset 0  u16  address version (eIPAddressVersion: 0 none, 2 IPv4, 10 IPv6)
//   offset 2  u16  reserved, always 0
//   offset 4  16 bytes address in network byte order (IPv4 uses the first 4)
#pragma once

#include <cstddef>
#include <cstdint>

// Address versions use the socket family numbers of Linux.
enum eIPAddressVersion : int
{
    IP_ADDRESS_VERSION_NONE = 0,
    IP_ADDRESS_VERSION_4 = 2,
    IP_ADDRESS_VERSION_6 = 10,
};

// Longest text form of an address (an IPv6 address with an embedded IPv4 tail) plus the NUL.
constexpr std::size_t IP_ADDRESS_TEXT_SIZE = 46;

class cMsgIPAddress
{
public:
    // Clears the value to "no address" (version 0, all bytes 0).
    void init();

    // Sets the value from a numeric address text ("192.0.2.1", "2001:db8::1"; an IPv6
    // address may be written in brackets). Returns true on success; on failure the value
    // is cleared.
    bool setIPAddress(const char* text);

    // Writes the numeric text form into the buffer ("" for no address). Returns the buffer.
    const char* getIPAddressText(char* buffer, std::size_t size) const;

    eIPAddressVersion getIPAddressVersion() const;
    bool isIPv4() const { return getIPAddressVersion() == IP_ADDRESS_VERSION_4; }
    bool isIPv6() const { return getIPAddressVersion() == IP_ADDRESS_VERSION_6; }
    // True when there is no address or every address byte is 0 (0.0.0.0, ::).
    bool isZero() const;
    // An IPv4 address as a 32-bit number in host order (192.0.2.1 gives
    // 0xC0000201); 0 for every other value.
    uint32_t toUint32() const;

    bool operator==(const cMsgIPAddress& other) const;
    bool operator!=(const cMsgIPAddress& other) const { return !(*this == other); }

    // Text classification without building a value.
    static eIPAddressVersion getIPAddressVersion(const char* text);
    static bool isValid(const char* text) { return getIPAddressVersion(text) != IP_ADDRESS_VERSION_NONE; }
    static bool isIPv4(const char* text) { return getIPAddressVersion(text) == IP_ADDRESS_VERSION_4; }
    static bool isIPv6(const char* text) { return getIPAddressVersion(text) == IP_ADDRESS_VERSION_6; }

private:
    uint16_t m_version;
    [[maybe_unused]] uint16_t m_reserved;  // wire padding
    uint8_t m_bytes[16];
};

static_assert(sizeof(cMsgIPAddress) == 20, "cMsgIPAddress is a 20-byte wire value");
