// cSipSessionTimer: the session timer of a call (RFC 4028) as far as it
// travels to the partner node: the negotiated values and flags and the start
// time from which the partner restarts it after a switch-over.
#pragma once

#include <cstdint>

class cSip;
class cSdpNegotiator;

class cSipSessionTimer
{
public:
    // Tags of the items of the partner copy.
    enum eTag : int16_t
    {
        eTagsessionMinExpires = 10,
        eTagEPsessionTimerSupported = 20,
        eTagEPsessionExpiresRequested = 30,
        eTagSessionRefresher = 40,
        eTagSessionRefreshSent = 50,
        eTagInviteReceived = 60,
        eTagSessionTimerType = 70,
        eTagSessionTimerStartTime = 80,
        eTagUpdateMethodSesRefresh = 90,
        eTagSwitchBackToInvite = 100,
    };

    // Bytes the partner copy needs besides the application's own items.
    static int addEncodeBufferLength() { return 78; }

    // Appends the items at cursor: 0, or 1 when an item does not fit in
    // remaining (the items before it stay written). cursor, written and
    // remaining advance with every item.
    int encodeSipSessionTimer(char*& cursor, int& written, int& remaining) const;
    // Reads items from cursor until read reaches end; unknown tags are
    // skipped, an item whose length is not its field's width is skipped
    // too, an item running past end stops the reading. A start time of 0
    // becomes the current second. Always 0.
    int decodeSipSessionTimer(const char*& cursor, int end, int& read);
    // The ACK of an INVITE arrived: false when it ends in the session
    // timer (the ACK of a session refresh), true when the call handles it.
    bool processSessionRefreshACK();
    // A response to an INVITE or UPDATE of the call: false when it concerned
    // the session timer only and nothing more is to be done with it.
    bool processReceivedResponse(cSip& msg, cSdpNegotiator* sdp);

    int32_t m_sessionMinExpires = 0;
    bool EPsessionTimerSupported = false;
    bool EPsessionExpiresRequested = false;
    int32_t m_sessionRefresher = 0;
    bool SessionRefreshSent = false;
    bool InviteReceived = false;
    uint8_t m_updateMethodSesRefresh = 0;
    uint8_t m_switchBackToInvite = 0;
    int32_t m_sessionTimerType = 0;
    int64_t m_sessionTimerStartTime = 0;
};
