// Messages exchanged with the call-completion service "ccscanactive": the
// info request (call-engine message 0x1000064, message id 22) that asks for
// a device's call-back list or cancels call-backs, the info response (id 23)
// that answers a cancel or reports a call-back set or cancelled, and the
// call-back list response (0x1001B04). Flat records; integers in host order;
// texts NUL-terminated within their fields. The offsets below are the wire
// format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

constexpr const char* CCS_ALIAS = "ccscanactive";
constexpr int32_t CCS_UCE_MESSAGE = 0x1000064;
constexpr int32_t CCS_LIST_RESPONSE = 0x1001B04;

constexpr int32_t CCS_MSG_INFO_REQUEST = 22;
constexpr int32_t CCS_MSG_INFO_RESPONSE = 23;
constexpr std::size_t CCS_INFO_MSG_SIZE = 9096;

// Head of an info message.
constexpr std::size_t CCS_OFF_MSG_ID = 0;
constexpr std::size_t CCS_OFF_SOURCE_CONTEXT = 4;       // 16 bytes
constexpr std::size_t CCS_OFF_SOURCE_CONTEXT_TYPE = 20;
constexpr std::size_t CCS_OFF_SOURCE_ALIAS = 44;        // 16 bytes
constexpr std::size_t CCS_OFF_BODY = 72;
constexpr int32_t CCS_SOURCE_CONTEXT_TYPE = 90;

// Info request body.
constexpr std::size_t CCS_REQ_REQUESTOR = 0;
constexpr std::size_t CCS_REQ_INFO_TYPE = 4;
constexpr std::size_t CCS_REQ_TYPE = 8;
constexpr std::size_t CCS_REQ_TARGET = 460;             // 32 bytes
constexpr std::size_t CCS_REQ_TARGET_SIZE = 32;
constexpr std::size_t CCS_REQ_ORIG_DN = 494;            // a public DN, 31 bytes
constexpr std::size_t CCS_REQ_ORIG_URI = 635;           // a SIP URI, 128 bytes
constexpr std::size_t CCS_REQ_1076 = 1076;
constexpr int32_t CCS_REQUESTOR_CSTA = 97;
constexpr int32_t CCS_INFO_TYPE_CALLBACK = 18;
constexpr int32_t CCS_REQ_CANCEL_ONE = 2;
constexpr int32_t CCS_REQ_CANCEL_ALL = 3;
constexpr int32_t CCS_REQ_GET_LIST = 12;

// Info response body.
constexpr std::size_t CCS_RSP_TYPE = 8;
constexpr std::size_t CCS_RSP_ORIG_DN = 14;             // text, 141 bytes
constexpr std::size_t CCS_RSP_ORIG_DN_SIZE = 141;
constexpr std::size_t CCS_RSP_ORIG_URI = 155;           // a SIP URI, 128 bytes
constexpr std::size_t CCS_RSP_TARGET_DISPLAY = 484;     // 240 bytes
constexpr std::size_t CCS_RSP_TARGET = 724;             // text, 64 bytes
constexpr std::size_t CCS_RSP_TARGET_SIZE = 64;
constexpr int32_t CCS_RSP_SET = 0;
constexpr int32_t CCS_RSP_CANCELLED = 2;
constexpr int32_t CCS_RSP_CANCELLED_2 = 6;
constexpr int32_t CCS_RSP_DONE = 5;

// Call-back list response.
constexpr std::size_t CCS_LIST_ORIG_DN = 2;             // text, 270 bytes
constexpr std::size_t CCS_LIST_ORIG_DN_SIZE = 270;
constexpr std::size_t CCS_LIST_CONN_HANDLE = 272;       // decimal text, 32 bytes
constexpr std::size_t CCS_LIST_CONN_HANDLE_SIZE = 32;
constexpr std::size_t CCS_LIST_RESP_TYPE = 304;
constexpr std::size_t CCS_LIST_COUNT = 308;
constexpr std::size_t CCS_LIST_ENTRIES = 512;
constexpr std::size_t CCS_LIST_ENTRY_SIZE = 472;        // 240 display, then the target text
constexpr std::size_t CCS_LIST_ENTRY_TARGET = 240;
constexpr int CCS_LIST_MAX_ENTRIES = 16;
constexpr std::size_t CCS_LIST_SIZE = CCS_LIST_ENTRIES + CCS_LIST_MAX_ENTRIES * CCS_LIST_ENTRY_SIZE;

// Field access of a flat message.
inline int32_t ccsGetInt(const unsigned char* m, std::size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, m + offset, 4);
    return v;
}
inline void ccsSetInt(unsigned char* m, std::size_t offset, int32_t v) { std::memcpy(m + offset, &v, 4); }
inline std::string ccsGetText(const unsigned char* m, std::size_t offset, std::size_t size)
{
    const char* p = reinterpret_cast<const char*>(m + offset);
    return std::string(p, strnlen(p, size));
}
// The text cut to size - 1 characters, the rest of the field zero.
inline void ccsSetText(unsigned char* m, std::size_t offset, std::size_t size, const std::string& text)
{
    std::memset(m + offset, 0, size);
    std::memcpy(m + offset, text.data(), text.size() < size ? text.size() : size - 1);
}
