// cSipBaseAppl: the base of every SIP application of uagate. It fixes the
// order in which an application processes an event (pre-processing, network
// or non-network handling, post-processing), stamps the time of the last
// processed event, builds a few header lines that many applications use and
// writes its own field into the partner-node item stream.
#pragma once

#include "sipEventHandler.h"

#include <cstdint>
#include <string>

class cSip;
class cSipEvent;

// 16-bit tag and length words of the partner items, little-endian.
void sipItemPutI16(char* at, int32_t value);
int16_t sipItemGetI16(const char* at);

class cSipBaseAppl : public virtual cSipEventHandler
{
public:
    // Item tags of the base application's data for the partner node.
    static constexpr int16_t TAG_STATE_TIME = 9700;
    static constexpr int16_t TAG_END = 9799;

    // The state time starts at the current g_sip_time.
    cSipBaseAppl() noexcept;
    // In-place restore of a pooled application: keeps the state time.
    explicit cSipBaseAppl(sDynShmRestore restore) noexcept : cSipEventHandler(restore) {}
    ~cSipBaseAppl() override = default;

    // 1 when pre-processing refused the event (nothing else runs), else the
    // result of the network or non-network handling; post-processing runs
    // after either.
    int process_event(cSipEvent& event) override;
    // Requests (10, 11, 302-305) and responses (12-18) whose sender is a
    // dialog; 1 for anything else.
    virtual int sipProcessNetworkEvent(cSipEvent& event);
    virtual int sipProcessNetworkRequest(cSipEvent& event);
    virtual int sipProcessInternalEvent(cSipEvent& event);
    virtual int sipProcessNetworkResponse(cSipEvent& event);
    virtual int sipProcessVytEvent(cSipEvent& event);
    virtual bool sipPreProcessEvent(cSipEvent& event);
    virtual void sipPostProcessEvent(cSipEvent& event);

    // 0 when the request's SIP version is accepted (the base accepts all).
    int sipValidateSIPVersion(cSip* msg);

    // Each appends one header line ended by CRLF.
    static void constructMaxForwardsHeader(std::string& text, int count);
    static void constructContentLengthHeader(std::string& text, int length);
    static void constructContentTypeHeader(std::string& text, std::string type, std::string subtype,
                                           std::string param1, std::string param2);
    static void constructContentDispositionHeader(std::string& text, std::string disposition);

    // Writes the state-time item and the end item at the cursor: 0 written,
    // 1 when the room ran out (what fitted is written). The cursor, the
    // encoded length and the room move by what was written.
    int encode(char*& cursor, int& encodedLen, int& remaining);
    // Reads items up to the end item, an unknown tag or endOffset; cursor
    // and offset move past what was read. A state-time item whose length is
    // not 8, or an item longer than the data left, ends the reading.
    void decode(const char*& cursor, int endOffset, int& offset);

    int64_t getStateTime() const { return m_stateTime; }

    // Seconds of g_sip_time of the last processed event.
    int64_t m_stateTime;
};
