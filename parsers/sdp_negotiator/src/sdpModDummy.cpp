// Dummy SDP creation: an answer (or ACK body) built from a received offer when no real
// media endpoint stands behind it; streams that cannot be taken are switched off
// (port 0, RFC 3264 section 6), the origin and connection lines name the given address.
#include "sdpModifications.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cstring>

namespace
{
// Puts `word` in place of every sendonly or recvonly mode line of the text.
void replaceDirectionalModes(char* text, const char* word)
{
    char* p = text;
    while ((p = std::strstr(p, "\na=")) != nullptr)
    {
        char* name = p + 3;
        // sendonly, recvonly and inactive all have 8 letters, so the word is overwritten without
        // moving the text. word must have 8 letters too.
        if (sdpParserMessage::isAline4Mode(name) &&
            (std::strncmp(name, "sendonly", 8) == 0 || std::strncmp(name, "recvonly", 8) == 0))
            std::memcpy(name, word, 8);
        p = name;
    }
}
} // namespace

uint16_t sdpModifications::sdpCreateDummy(char* text, bool answer, bool hold, bool ack, const char* address,
                                          uint16_t port, int& length, uint16_t& oLineEnd, bool newOLine)
{
    if (address == nullptr)
    {
        SDPN_TRACE(2, 3, "sdpCreateDummy(): NULL IP provided. Cannot create dummy SDP.");
        return 1;
    }
    if (text == nullptr)
        return 1;
    // Both properties are taken from the text as received, before the steps below rewrite its
    // ports and attributes.
    const bool sdesOnly = isSDESonly(text);
    if (sdesOnly)
        SDPN_TRACE(2, 3, "FRN4034: SRTP-only scenario with SDES only.");
    const bool single = isSingleMLineSdp(text);

    sdpRemoveSecureAttributes(text, "a=key-mgmt:");
    uint16_t st = sdpSetMediaPort(text, -1, IP_ADDRESS_VERSION_NONE, SECURITY_SECURE, 0);
    if (st != 0)
        return st;
    sdpDisablePort(text, static_cast<unsigned int>(-2), IP_ADDRESS_VERSION_NONE);
    const eIPAddressVersion v = cMsgIPAddress::getIPAddressVersion(address);
    // Sets the port to 0 for audio of the other IP version: an IPv4 address switches off IPv6
    // audio, any other address IPv4 audio.
    sdpSetMediaPort(text, SDP_MEDIA_BIT_AUDIO, v == IP_ADDRESS_VERSION_4 ? IP_ADDRESS_VERSION_6 : IP_ADDRESS_VERSION_4,
                    SECURITY_EITHER, 0);
    // Must come after the call that set secure streams to port 0, since it gives secure audio the
    // real port again.
    if (single || sdesOnly)
    {
        st = sdpSetMediaPort(text, SDP_MEDIA_BIT_AUDIO, v, SECURITY_SECURE, port);
        if (st != 0)
            return st;
    }
    // oLineEnd is handed on only here; without newOLine it keeps the caller's value.
    if (newOLine)
    {
        st = sdpModifyOLine(text, address, oLineEnd);
        if (st != 0)
            return st;
    }
    st = sdpModifyCLines(text, address);
    if (st != 0)
        return st;
    sdpRemoveICE(text);

    uint16_t result = 0;
    // Without hold, one-way streams become inactive and other modes stay. With hold, answer is
    // tested before ack, so ack has no effect on an answer; an ACK body turns sendonly into
    // recvonly.
    if (!hold)
        replaceDirectionalModes(text, "inactive");
    else if (answer)
        result = sdpReplaceMode(text, SDP_MODE_INACTIVE, 64);
    else if (ack)
        replaceDirectionalModes(text, "recvonly");
    else
        result = sdpReplaceMode(text, SDP_MODE_RECVONLY, 64);

    if (sdesOnly)
    {
        std::size_t pos = 0;
        char* nl;
        while ((nl = std::strstr(text + pos, "\nm")) != nullptr)
        {
            result = addSDESLine(text, nl);
            if (result != 0)
                return result;
            // Continues behind this line feed, so the same m-line is not found twice. An offset is
            // used because adding a line shifts the text.
            pos = static_cast<std::size_t>(nl - text) + 1;
        }
    }
    // Earlier error returns leave length unset, and by then the text may already be partly
    // rewritten.
    length = static_cast<int>(std::strlen(text));
    if (result != 0)
        return result;
    SDPN_TRACE(SDPN_DETAIL, "A dummy SDP message has been succesfully created.");
    return 0;
}

// Passes false for ack, so a hold that is not an answer goes through sdpReplaceMode with
// SDP_MODE_RECVONLY.
uint16_t sdpModifications::sdpCreateDummy(char* text, bool answer, bool hold, const char* address, uint16_t port,
                                          int& length, uint16_t& oLineEnd, bool newOLine)
{
    return sdpCreateDummy(text, answer, hold, false, address, port, length, oLineEnd, newOLine);
}
