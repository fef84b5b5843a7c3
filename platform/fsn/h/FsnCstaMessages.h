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
constexpr int32_t FSN_REQ_FORWARD = 1;
constexpr int32_t FSN_REQ_DND = 2;
constexpr int32_t FSN_REQ_DIGITS_TO_TRANSLATE = 9;
// Types of the service's messages to ctigate.
constexpr int32_t FSN_MSG_FORWARD_UPDATE = 3;
constexpr int32_t FSN_MSG_DND_CHANGED = 4;
constexpr int32_t FSN_MSG_FORWARD_RESPONSE = 5;
constexpr int32_t FSN_MSG_DND_ANSWER = 6;
constexpr int32_t FSN_MSG_DIGITS_TRANSLATED = 10;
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

// Forwarding services as the messages name them (the service ids of the
// service data).
constexpr int32_t FSN_CF_IMMEDIATE = 12;
constexpr int32_t FSN_CF_NO_ANSWER = 13;
constexpr int32_t FSN_CF_BUSY = 14;
constexpr int32_t FSN_CF_VOICE_MAIL = 84;
constexpr int32_t FSN_CF_STATIC_OND = 162;
constexpr int32_t FSN_CF_MOBILE_CLIENT = 248;
// The six entries of the internal/external forwarding service (202).
constexpr int32_t FSN_CF_IMM_INT = 178;
constexpr int32_t FSN_CF_IMM_EXT = 179;
constexpr int32_t FSN_CF_NOANS_INT = 180;
constexpr int32_t FSN_CF_NOANS_EXT = 181;
constexpr int32_t FSN_CF_BUSY_INT = 182;
constexpr int32_t FSN_CF_BUSY_EXT = 183;
constexpr int32_t FSN_CF_ACTIVATE = 1;
constexpr int32_t FSN_CF_DEACTIVATE = 2;

// Switch a forwarding on or off (kind 1, 336 bytes).
struct cFsnForwardRequest : cFsnCstaBaseMessage
{
    int32_t m_forwardingType = 0;       // 40
    int32_t m_action = 0;               // 44: FSN_CF_ACTIVATE or FSN_CF_DEACTIVATE
    char m_forwardTo[128] = {};         // 48
    int32_t m_reserved176 = 0;          // 176
    int32_t m_vmRingDuration = 0;       // 180
    char m_cellNumber[128] = {};        // 184
    uint8_t m_routeToCell = 0;          // 312
    uint8_t m_pad313[3] = {};
    int32_t m_clientRingDuration = 0;   // 316
    int32_t m_mainRingDuration = 0;     // 320
    int32_t m_cellRingDuration = 0;     // 324
    uint8_t m_reserved328 = 0;          // 328
    uint8_t m_pad329[7] = {};
};
static_assert(sizeof(cFsnForwardRequest) == 336);
// The fields' places are the wire format; offsetof of a derived record is
// what compilers warn about but lay out as one block here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(cFsnForwardRequest, m_forwardTo) == 48);
static_assert(offsetof(cFsnForwardRequest, m_vmRingDuration) == 180);
static_assert(offsetof(cFsnForwardRequest, m_cellNumber) == 184);
static_assert(offsetof(cFsnForwardRequest, m_routeToCell) == 312);
static_assert(offsetof(cFsnForwardRequest, m_clientRingDuration) == 316);
static_assert(offsetof(cFsnForwardRequest, m_cellRingDuration) == 324);
#pragma GCC diagnostic pop

// A forwarding of the DN changed (type 3), sent to ctigate whatever made
// the change.
struct cFsnForwardUpdate : cFsnCstaBaseMessage
{
    int32_t m_forwardingType = 0;       // 40
    int32_t m_status = 0;               // 44: 1 active
    char m_forwardTo[128] = {};         // 48
    int32_t m_ringDuration = 0;         // 176: no answer
    uint8_t m_permissionChanged = 0;    // 180
    uint8_t m_pad181[3] = {};
    int32_t m_vmRingDuration = 0;       // 184
    char m_cellNumber[128] = {};        // 188
    uint8_t m_routeToCell = 0;          // 316
    uint8_t m_pad317[3] = {};
    int32_t m_clientRingDuration = 0;   // 320
    int32_t m_mainRingDuration = 0;     // 324
    int32_t m_cellRingDuration = 0;     // 328
    uint8_t m_overrideProfile = 0;      // 332
    uint8_t m_pad333[3] = {};
};
static_assert(sizeof(cFsnForwardUpdate) == 336);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(cFsnForwardUpdate, m_permissionChanged) == 180);
static_assert(offsetof(cFsnForwardUpdate, m_vmRingDuration) == 184);
static_assert(offsetof(cFsnForwardUpdate, m_cellNumber) == 188);
static_assert(offsetof(cFsnForwardUpdate, m_routeToCell) == 316);
static_assert(offsetof(cFsnForwardUpdate, m_clientRingDuration) == 320);
static_assert(offsetof(cFsnForwardUpdate, m_overrideProfile) == 332);
#pragma GCC diagnostic pop

// The answer to a forward request (type 5): status 1 success; a non-zero
// error code is the service's error.
struct cFsnForwardResponse : cFsnCstaBaseMessage
{
    int32_t m_reserved40 = 0;
    int32_t m_status = 0;               // 44
    int32_t m_errorCode = 0;            // 48
    int32_t m_reserved52 = 0;
};
static_assert(sizeof(cFsnForwardResponse) == 56);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(cFsnForwardResponse, m_status) == 44);
static_assert(offsetof(cFsnForwardResponse, m_errorCode) == 48);
#pragma GCC diagnostic pop
constexpr int32_t FSN_FORWARD_SUCCESS = 1;
constexpr int32_t FSN_FORWARD_FAILURE = 2;
// Error codes of the service's answers.
constexpr int32_t FSN_ERR_NOT_ASSIGNED = 34200036;      // the DN does not have the forwarding
constexpr int32_t FSN_ERR_INVALID_DESTINATION = 34200031;
constexpr int32_t FSN_ERR_STORE = 34200030;             // the setting could not be stored

// Translate the digits an application gave: the head's first 37 bytes, then
// the digits (at most 32 characters, zero-filled).
struct cFsnDigitsToTranslateRequest
{
    uint8_t m_unused[8] = {};
    int32_t m_kind = FSN_REQ_DIGITS_TO_TRANSLATE;
    char m_dn[16] = {};
    int32_t m_connectionHandle = -1;
    char m_invokeId[5] = {};
    char m_digits[33] = {};
    uint8_t m_pad[2] = {};
};
static_assert(sizeof(cFsnDigitsToTranslateRequest) == 72);
static_assert(offsetof(cFsnDigitsToTranslateRequest, m_digits) == 37);

// The translation: result 1 translated, any other not; the number and the
// display name (empty when the service has none).
constexpr int32_t FSN_DIGITS_TRANSLATED = 1;
struct cFsnDigitsToTranslateResponse : cFsnCstaBaseMessage
{
    int32_t m_result = 0;
    char m_number[128] = {};
    char m_displayName[64] = {};
};
// The result at 40, the number at 44, the display name at 172.
static_assert(sizeof(cFsnDigitsToTranslateResponse) == 236);
