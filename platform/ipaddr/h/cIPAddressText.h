// An IP address together with its numeric text form, both kept in the value
// (pointer-free, copied as bytes): the text of an address is at hand without
// a conversion and stays valid as long as the value does.
#pragma once

#include "cMsgIPAddress.h"

class cIPAddressText
{
public:
    cIPAddressText() { clear(); }
    explicit cIPAddressText(const cMsgIPAddress& address) { set(address); }

    // "No address": version 0, empty text.
    void clear();
    // From a numeric address text; false (and cleared) when the text is not
    // an IPv4 or IPv6 address.
    bool set(const char* text);
    void set(const cMsgIPAddress& address);

    const cMsgIPAddress& address() const { return m_address; }
    // The canonical text ("" for no address).
    const char* text() const { return m_text; }
    eIPAddressVersion version() const { return m_address.getIPAddressVersion(); }
    bool isValid() const { return version() != IP_ADDRESS_VERSION_NONE; }
    // No address, or every byte zero (0.0.0.0, ::).
    bool isZero() const { return m_address.isZero(); }

    bool operator==(const cIPAddressText& other) const { return m_address == other.m_address; }
    bool operator==(const cMsgIPAddress& other) const { return m_address == other; }

private:
    cMsgIPAddress m_address;
    char m_text[IP_ADDRESS_TEXT_SIZE];
};
