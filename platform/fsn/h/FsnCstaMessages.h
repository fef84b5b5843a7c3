// Messages exchanged with the feature-status service "fsnlocal" as platform
// message 0x1001636: every message starts with the 40-byte head below; a
// request's kind says what it asks, an answer's or notice's type what it
// tells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr const char* FSN_ALIAS = "fsnlocal";
constexpr int32_t SRS_FSN_CSTA_MESSAGE = 0x1001636;

// Kinds of requests to the service.
constexpr int32_t FSN_REQ_DND = 2;
// Types of the service's messages to ctigate.
constexpr int32_t FSN_MSG_DND_CHANGED = 4;
constexpr int32_t FSN_MSG_DND_ANSWER = 6;
// Results of an answer.
constexpr int32_t FSN_RESULT_OK = 0;
constexpr int32_t FSN_RESULT_DND_NOT_SET = 3;

struct cFsnCstaBaseMessage
{
    uint8_t m_unused[8] = {};    // the sender's own, not read
    int32_t m_kind = 0;          // request kind, or message type
    char m_dn[16] = {};          // at most 15 characters
    int32_t m_connectionHandle = -1;
    char m_invokeId[5] = {};     // at most 4 characters
    uint8_t m_pad[3] = {};

    void setDn(const char* dn) { setText(m_dn, sizeof m_dn, dn); }
    void setInvokeId(const char* id) { setText(m_invokeId, sizeof m_invokeId, id); }

private:
    // The text cut to the field, the rest of the field zero.
    static void setText(char* field, std::size_t size, const char* text)
    {
        std::memset(field, 0, size);
        if (text != nullptr)
            std::memcpy(field, text, strnlen(text, size - 1));
    }
};
static_assert(sizeof(cFsnCstaBaseMessage) == 40);
static_assert(offsetof(cFsnCstaBaseMessage, m_kind) == 8);
static_assert(offsetof(cFsnCstaBaseMessage, m_dn) == 12);
static_assert(offsetof(cFsnCstaBaseMessage, m_connectionHandle) == 28);
static_assert(offsetof(cFsnCstaBaseMessage, m_invokeId) == 32);

// Switch do-not-disturb: 1 on, 2 off; a snooze in minutes (0 none).
struct cFsnDndRequest : cFsnCstaBaseMessage
{
    int32_t m_switch = 0;
    int32_t m_snoozeDurationMinutes = 0;
};
static_assert(sizeof(cFsnDndRequest) == 48);
constexpr int32_t FSN_DND_ON = 1;
constexpr int32_t FSN_DND_OFF = 2;

// The change notice (type 4: m_on 1 = on, m_value the snooze in minutes)
// and the answer (type 6: m_value 1 when m_result holds a result).
struct cFsnDndMessage : cFsnCstaBaseMessage
{
    int32_t m_on = 0;
    int32_t m_value = 0;
    int32_t m_result = 0;
};
static_assert(sizeof(cFsnDndMessage) == 52);
