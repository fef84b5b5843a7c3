// An IP address object as the name resolver fills it: the messaging
// library's address value with the object-form queries.
#pragma once

#include "cMsgIPAddress.h"

#include <cstddef>

class cIPAddress : public cMsgIPAddress
{
public:
    cIPAddress() { init(); }

    using cMsgIPAddress::isValid;  // the text form
    // True when the object holds an address.
    bool isValid() const { return getIPAddressVersion() != IP_ADDRESS_VERSION_NONE; }
    // The address as text into buffer ("" for none); returns the buffer.
    const char* getIPAddressHost(char* buffer, std::size_t size) const { return getIPAddressText(buffer, size); }
};
