// Event order, state time, shared header lines and partner items of the SIP
// application base.
#include "sipBaseAppl.h"

#include "sipCmnControl.h"
#include "sipEvent.h"
#include "sipSyncTrace.h"
#include "sipTrace.h"

#include <cstring>

namespace
{
int64_t sipTimeNow()
{
    return static_cast<int64_t>(static_cast<uint32_t>(g_sip_time));
}

bool isNetworkEventId(int32_t id)
{
    return (id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
           (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived);
}

void putI64(char* at, int64_t value)
{
    auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i, v >>= 8)
        at[i] = static_cast<char>(v & 0xFF);
}

int64_t getI64(const char* at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(at[i]);
    return static_cast<int64_t>(v);
}
} // namespace

void sipItemPutI16(char* at, int32_t value)
{
    const auto v = static_cast<uint16_t>(value);
    at[0] = static_cast<char>(v & 0xFF);
    at[1] = static_cast<char>(v >> 8);
}

int16_t sipItemGetI16(const char* at)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(at[0]) |
                                                      (static_cast<unsigned char>(at[1]) << 8)));
}

cSipBaseAppl::cSipBaseAppl() noexcept : m_stateTime(sipTimeNow()) {}

int cSipBaseAppl::process_event(cSipEvent& event)
{
    if (!sipPreProcessEvent(event))
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) sipPreProcessEvent ERROR - Event NOT processed", "process_event");
        return 1;
    }
    m_stateTime = sipTimeNow();
    int rc;
    if (isNetworkEventId(event.m_eventId))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Received Network Event", "process_event");
        rc = sipProcessNetworkEvent(event);
    }
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Received Non-Network Event", "process_event");
        rc = sipProcessVytEvent(event);
    }
    sipPostProcessEvent(event);
    return rc;
}

int cSipBaseAppl::sipProcessNetworkEvent(cSipEvent& event)
{
    cSipEventHandler* sender = event.m_sourceHandler;
    if (sender == nullptr || sender->handlerType() != 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Dialog pointer is null. Ignore this event");
        return 1;
    }
    const int32_t id = event.m_eventId;
    if (id == cSipEvent::eRequest || id == cSipEvent::eRequestAck ||
        (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived))
    {
        SIP_TRACE(SIP_TRC_INFO, "Received Network Request");
        return sipProcessNetworkRequest(event);
    }
    if (id >= cSipEvent::e1XXResponse && id <= cSipEvent::eNoResponse)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received Network Response");
        return sipProcessNetworkResponse(event);
    }
    SIP_TRACE(SIP_TRC_INFO, "Received unknowon Event (%d). Ignoring...", id);
    return 1;
}

int cSipBaseAppl::sipProcessNetworkRequest(cSipEvent&)
{
    return 0;
}

int cSipBaseAppl::sipProcessInternalEvent(cSipEvent&)
{
    return 0;
}

int cSipBaseAppl::sipProcessNetworkResponse(cSipEvent&)
{
    return 0;
}

int cSipBaseAppl::sipProcessVytEvent(cSipEvent&)
{
    return 0;
}

bool cSipBaseAppl::sipPreProcessEvent(cSipEvent&)
{
    return true;
}

void cSipBaseAppl::sipPostProcessEvent(cSipEvent&) {}

int cSipBaseAppl::sipValidateSIPVersion(cSip*)
{
    return 0;
}

void cSipBaseAppl::constructMaxForwardsHeader(std::string& text, int count)
{
    text += "Max-Forwards: ";
    text += std::to_string(count);
    text += "\r\n";
}

void cSipBaseAppl::constructContentLengthHeader(std::string& text, int length)
{
    text += "Content-Length: ";
    text += std::to_string(length);
    text += "\r\n";
}

void cSipBaseAppl::constructContentTypeHeader(std::string& text, std::string type, std::string subtype,
                                              std::string param1, std::string param2)
{
    text += "Content-Type: ";
    text += type;
    text += '/';
    text += subtype;
    for (const std::string* p : {&param1, &param2})
        if (!p->empty())
        {
            text += ';';
            text += *p;
        }
    text += "\r\n";
}

void cSipBaseAppl::constructContentDispositionHeader(std::string& text, std::string disposition)
{
    text += "Content-Disposition: ";
    text += disposition;
    text += "\r\n";
}

int cSipBaseAppl::encode(char*& cursor, int& encodedLen, int& remaining)
{
    constexpr int ITEM = 4 + 8;
    bool failed = false;
    if (remaining < ITEM)
    {
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", remaining, TAG_STATE_TIME, ITEM);
        failed = true;
    }
    else
    {
        sipItemPutI16(cursor, TAG_STATE_TIME);
        sipItemPutI16(cursor + 2, 8);
        putI64(cursor + 4, m_stateTime);
        cursor += ITEM;
        encodedLen += ITEM;
        remaining -= ITEM;
    }
    SIP_SYNC_TRACE(SIP_TRC_INFO, "m_stateTime = %d. Remaining buffer len is %d", static_cast<int>(m_stateTime), remaining);
    if (failed)
        return 1;
    if (remaining < 4)
    {
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", remaining, TAG_END, 4);
        return 1;
    }
    sipItemPutI16(cursor, TAG_END);
    sipItemPutI16(cursor + 2, 0);
    cursor += 4;
    encodedLen += 4;
    remaining -= 4;
    return 0;
}

void cSipBaseAppl::decode(const char*& cursor, int endOffset, int& offset)
{
    while (offset < endOffset)
    {
        if (endOffset - offset < 4)
        {
            SIP_TRACE(SIP_TRC_ERROR, "truncated item header of %d bytes", endOffset - offset);
            return;
        }
        const int16_t tag = sipItemGetI16(cursor);
        const int16_t len = sipItemGetI16(cursor + 2);
        cursor += 4;
        offset += 4;
        if (tag == TAG_STATE_TIME)
        {
            if (len != 8 || endOffset - offset < 8)
            {
                SIP_TRACE(SIP_TRC_ERROR, "bad StateTime item of len %d with %d bytes left", len, endOffset - offset);
                return;
            }
            m_stateTime = getI64(cursor);
            SIP_SYNC_TRACE(SIP_TRC_INFO, "StateTime = %d", static_cast<int>(m_stateTime));
            cursor += len;
            offset += len;
            continue;
        }
        if (tag == TAG_END)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "reached end of data for BaseAppl");
            return;
        }
        SIP_TRACE(SIP_TRC_ERROR, "UNKNOWN TAG %d of len %d Rcvd", tag, len);
        return;
    }
}
