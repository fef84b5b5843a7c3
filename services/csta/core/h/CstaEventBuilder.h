// The CSTA event builder: a state handler constructs a builder of one event
// kind on its stack; the builder claims the next element of the call's
// pending bundle and fills what every event shares; the handler adds its
// own elements and calls sendCstaEventMsg, which completes the element and
// sends the bundle when it is full (or leaves it open under the send-event
// timer).
#pragma once

#include <cstdint>

#include "CstaAliData.h"
#include "CstaMarshalled.h"

class cCstaEventBuilder
{
public:
    virtual void postProcessing();
    virtual ~cCstaEventBuilder() = default;
    virtual void setTrnkSeizureDateTime(const char* text);
    virtual void setAbandonedCallDateTime(const char* text);
    virtual void setTrnkReleaseDateTime(const char* text);

    // Completes the event with the connection state and places it; true when
    // it was sent or is held for its bundle.
    bool sendCstaEventMsg(int32_t connectionState);

    // Adds event-information bits (never removes one).
    void setEventInfo(uint32_t bits);
    void setEventInfo2(uint32_t bit);
    cCstaEventElement* currentElement() const { return m_currentEventData; }
    // The event-info words the send will write.
    uint32_t eventInfo() const { return m_eventInfo; }
    uint32_t eventInfo2() const { return m_eventInfo2; }
    int32_t event() const { return m_event; }

    // The process-wide sequence number of the last event.
    static int32_t lastSequenceNumber();

protected:
    explicit cCstaEventBuilder(int32_t reportingSide);
    // The first step of every builder: the event kind, the claim of an
    // element and its common part; the "Building" trace, or the "Failed to
    // build" trace when no element was claimed. False then.
    // The failure trace names failWhat when given (a builder whose two
    // traces word the event differently), else what.
    bool begin(int32_t event, int32_t activeSide, const char* builder, const char* what,
               const char* failWhat = nullptr);
    // Claims an element and fills the common part; false without one.
    bool initialize(int32_t activeSide);
    void setEventInfo();
    void setEventInfo2();

    int32_t m_event;
    int32_t m_reportingSide;
    int32_t m_activeSide = 0;
    uint32_t m_eventInfo = 0;
    uint32_t m_eventInfo2 = 0;
    sCommonContextId m_eventSourceContext{};
    sCommonContextId m_eventPartnerContext{};
    cCstaEventElement* m_currentEventData = nullptr;
    int32_t m_numMessagesToBundle = 0;
    int32_t m_connectionState = 0;
    bool m_ondcConsultation = false;
};

// The events of a basic call. The reported party's roles come from the
// side block: CSTA_ACTIVE is the alerting, answering or releasing device.
// DELIVERED reports for the side block's own side; once placed, both send
// the emergency-location responses buffered for the call.
class cCstaEvtDelivered : public cCstaEventBuilder
{
public:
    explicit cCstaEvtDelivered(int32_t activeSide);
    void postProcessing() override;
};

class cCstaEvtEstablished : public cCstaEventBuilder
{
public:
    cCstaEvtEstablished(int32_t activeSide, int32_t reportingSide);
    void postProcessing() override;
};

// The response data of a conference participant's connection-information
// change: only its flow direction is read.
struct sMwciSccChangeConnInfoRespData
{
    int32_t m_status;
    int32_t m_flowDirection;
};

// Clearing, transfer, conference and information events. Builders that take
// no reporting side report for the side block's own side (m_localSide).
class cCstaEvtNetworkReached : public cCstaEventBuilder
{
public:
    explicit cCstaEvtNetworkReached(int32_t activeSide);
};

class cCstaEvtConnectionCleared : public cCstaEventBuilder
{
public:
    cCstaEvtConnectionCleared(int32_t activeSide, int32_t reportingSide);
    void postProcessing() override;
};

// While CSTA_SCC_CONFERENCE is set the conference participant reports the
// event for the source context given; otherwise a plain CONNECTIONCLEARED.
class cCstaEvtConnectionClearedForConf : public cCstaEvtConnectionCleared
{
public:
    cCstaEvtConnectionClearedForConf(int32_t activeSide, int32_t reportingSide, const sCommonContextId& source);
};

class cCstaEvtConnectionClearedForSilm : public cCstaEvtConnectionCleared
{
public:
    cCstaEvtConnectionClearedForSilm(int32_t activeSide, const sCommonContextId& source);
};

// The CONNECTIONCLEARED of a single-step or blind transfer, reported for the
// transferring device's blocked call.
class cCstaEvtBTConnectionCleared : public cCstaEventBuilder
{
public:
    explicit cCstaEvtBTConnectionCleared(int32_t activeSide);
};

class cCstaEvtQueued : public cCstaEventBuilder
{
public:
    explicit cCstaEvtQueued(int32_t activeSide);
};

class cCstaEvtTransferred : public cCstaEventBuilder
{
public:
    explicit cCstaEvtTransferred(int32_t activeSide);
    void postProcessing() override;
    void setDeviceId(int32_t deviceId);
};

class cCstaEvtOffered : public cCstaEventBuilder
{
public:
    explicit cCstaEvtOffered(int32_t activeSide);
};

class cCstaEvtConferenced : public cCstaEventBuilder
{
protected:
    cCstaEvtConferenced(int32_t activeSide, int32_t reportingSide);
};

class cCstaEvtConferencedForConf : public cCstaEvtConferenced
{
public:
    cCstaEvtConferencedForConf(int32_t activeSide, int32_t reportingSide, const sCommonContextId& source);
};

class cCstaEvtConferencedForBridge : public cCstaEvtConferencedForConf
{
public:
    cCstaEvtConferencedForBridge(int32_t activeSide, int32_t reportingSide, const sCommonContextId& source);
};

class cCstaEvtConferencedForSilm : public cCstaEvtConferenced
{
public:
    explicit cCstaEvtConferencedForSilm(int32_t activeSide);
};

class cCstaEvtCallInformation : public cCstaEventBuilder
{
public:
    cCstaEvtCallInformation(int32_t activeSide, int32_t reportingSide);
};

class cCstaEvtCallInformationForConf : public cCstaEvtCallInformation
{
public:
    cCstaEvtCallInformationForConf(int32_t activeSide, int32_t reportingSide, const sCommonContextId& source);
};

class cCstaEvtCallInformationChangeConInfo : public cCstaEvtCallInformationForConf
{
public:
    cCstaEvtCallInformationChangeConInfo(int32_t activeSide, int32_t reportingSide,
                                         const sMwciSccChangeConnInfoRespData* response, const sCommonContextId& source);
};

class cCstaEvtCallInformationForSilm : public cCstaEvtCallInformation
{
public:
    explicit cCstaEvtCallInformationForSilm(int32_t activeSide);
};

class cCstaEvtCallInformationForALI : public cCstaEvtCallInformation
{
public:
    cCstaEvtCallInformationForALI(int32_t activeSide, const sCstaAliData* ali);
};

class cCstaEvtDigitsGenerated : public cCstaEventBuilder
{
public:
    explicit cCstaEvtDigitsGenerated(int32_t activeSide);
};

class cCstaEvtCallBack : public cCstaEventBuilder
{
public:
    explicit cCstaEvtCallBack(int32_t activeSide);
};

class cCstaEvtServiceCompletionFailure : public cCstaEventBuilder
{
protected:
    explicit cCstaEvtServiceCompletionFailure(int32_t activeSide);
};

class cCstaEvtServiceCompletionFailureForSeHo : public cCstaEvtServiceCompletionFailure
{
public:
    explicit cCstaEvtServiceCompletionFailureForSeHo(int32_t activeSide);
};
