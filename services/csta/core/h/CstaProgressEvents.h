// Builders of the events a call produces while it is set up, put on hold
// and taken back, diverted or fails: SERVICE INITIATED, ORIGINATED, HELD,
// RETRIEVED, DIVERTED and FAILED, and the conference, silent-monitoring,
// barge-in, serial-ringing, throw-back and transfer variants (with those of
// ESTABLISHED). Builders that take no reporting side report for the side
// block's own side (m_localSide). A variant sets elements only when its
// parent claimed one; its changes to its own members and to the per-call
// data are made either way.
#pragma once

#include "CstaEventBuilder.h"

// Event-info bits of these builders.
constexpr uint32_t CSTA_EVENT_INFO_EXTERNAL_ONSDEV = 0x8;
constexpr uint32_t CSTA_EVENT_INFO_ALLOW_EVENT_TALK = 0x100;
constexpr uint32_t CSTA_EVENT_INFO_BLOCK_NONYRVO_DEFLECT = 0x20000;
constexpr uint32_t CSTA_EVENT_INFO_ONS_REOFFER = 0x80000;

class cCstaEvtServiceInitiated : public cCstaEventBuilder
{
public:
    explicit cCstaEvtServiceInitiated(int32_t activeSide);
};

class cCstaEvtOriginated : public cCstaEventBuilder
{
public:
    explicit cCstaEvtOriginated(int32_t activeSide);
};

// ESTABLISHED reported for a conference participant (with the
// participant's call as source context).
class cCstaEvtEstablishedForConf : public cCstaEvtEstablished
{
public:
    cCstaEvtEstablishedForConf(int32_t activeSide, int32_t reportingSide, const sCommonContextId& source);
};

// ESTABLISHED of a silent-monitoring join (cause 36): the monitoring
// device connected to the participant, the called device "notKnown".
class cCstaEvtEstablishedForSilm : public cCstaEvtEstablished
{
public:
    explicit cCstaEvtEstablishedForSilm(int32_t activeSide);
};

// ESTABLISHED of a barge-in into a conference: the remote party calls a
// "notKnown" device; no contact address outside an emergency intrusion.
class cCstaEvtEstablishedForBargeIn : public cCstaEvtEstablishedForConf
{
public:
    cCstaEvtEstablishedForBargeIn(int32_t activeSide, int32_t reportingSide, const sCommonContextId& source);
};

class cCstaEvtHeld : public cCstaEventBuilder
{
public:
    cCstaEvtHeld(int32_t activeSide, int32_t reportingSide);
};

// HELD for a conference participant: while the side serves a conference the
// participant reports, with its call as source context.
class cCstaEvtHeldForConf : public cCstaEvtHeld
{
public:
    cCstaEvtHeldForConf(int32_t activeSide, int32_t reportingSide, const sCommonContextId& source);
};

// HELD reported to a device of a silent-monitoring arrangement.
class cCstaEvtHeldForSilm : public cCstaEvtHeld
{
public:
    cCstaEvtHeldForSilm(int32_t activeSide, const sCommonContextId& source);
};

// RETRIEVED ends a blind or single-step transfer's hold and the active
// media of the side.
class cCstaEvtRetrieved : public cCstaEventBuilder
{
public:
    cCstaEvtRetrieved(int32_t activeSide, int32_t reportingSide);
};

class cCstaEvtRetrievedForConf : public cCstaEvtRetrieved
{
public:
    cCstaEvtRetrievedForConf(int32_t activeSide, int32_t reportingSide, const sCommonContextId& source);
};

class cCstaEvtRetrievedForSilm : public cCstaEvtRetrieved
{
public:
    cCstaEvtRetrievedForSilm(int32_t activeSide, const sCommonContextId& source);
};

// DIVERTED; once placed, the new destination replaces a party of the call.
class cCstaEvtDiverted : public cCstaEventBuilder
{
public:
    cCstaEvtDiverted(int32_t activeSide, int32_t reportingSide);
    void postProcessing() override;
};

// DIVERTED while a serial-ringing group routes: the new destination and the
// diverting device show the group's main number.
class cCstaEvtDivertedForSR : public cCstaEvtDiverted
{
public:
    explicit cCstaEvtDivertedForSR(int32_t activeSide);
};

class cCstaEvtDivertedForConf : public cCstaEvtDiverted
{
public:
    cCstaEvtDivertedForConf(int32_t activeSide, int32_t reportingSide, const sCommonContextId& source);
};

// DIVERTED of a throw-back: the redirecting roles stay as they are.
class cCstaEvtDivertedForThrowback : public cCstaEvtDiverted
{
public:
    cCstaEvtDivertedForThrowback(int32_t activeSide, int32_t reportingSide);
    void postProcessing() override;
};

class cCstaEvtFailed : public cCstaEventBuilder
{
public:
    explicit cCstaEvtFailed(int32_t activeSide);
};

// FAILED of a single-step or blind transfer, reported on the transfer's
// first call (its blocking call id) with cause 6.
class cCstaEvtBTFailed : public cCstaEventBuilder
{
public:
    explicit cCstaEvtBTFailed(int32_t activeSide);
};

// Reports a DIVERTED for a call on a secondary line of the keyset whose
// prime line is primeDn: the side's party becomes the new destination
// (keyed by the prime line's FQN), the original called and active device;
// updateCalling refreshes the other party as calling device; a conference
// reports for the participant (reportingSide) in its call.
void CstaSendDivertedForSecLine(const char* primeDn, int32_t callSide, bool unused, int32_t state, bool updateCalling,
                                bool forConference, int32_t reportingSide);

// Whether a DIVERTED of a mobile-client static routing tells the
// application not to deflect to a device outside the routing, and the
// same for a DELIVERED to a hunt-group agent.
bool CstaBlockNonYrvoDeflect();
bool CstaBlockNonYrvoDeflectForHuntAgtDelivered();
