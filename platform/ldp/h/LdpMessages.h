// Messages exchanged with the location data provider "ldpalias": the
// rebid request (0x1001AD3, 4312 bytes) that asks again for the location
// record of an emergency caller, and the answer (0x1001AD4): two location
// results of 4504 bytes each, then the key of the request (invoke id and
// connection handle). Flat records, integers little-endian, texts
// NUL-terminated within their fields; the offsets are the wire format.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* LDP_ALIAS = "ldpalias";
constexpr int32_t LDP_REBID_REQUEST = 0x1001AD3;
constexpr int32_t LDP_ALI_RESPONSE = 0x1001AD4;

constexpr std::size_t LDP_REQUEST_SIZE = 4312;
constexpr std::size_t LDP_REQ_KIND = 8;
constexpr std::size_t LDP_REQ_REPLY_ALIAS = 32;      // 16 bytes
constexpr std::size_t LDP_REQ_CONN_HANDLE = 200;
constexpr std::size_t LDP_REQ_INVOKE_ID = 204;       // 5 bytes
constexpr std::size_t LDP_REQ_DATA = 209;            // 4097 bytes
constexpr std::size_t LDP_REQ_DATA_SIZE = 4097;
constexpr std::size_t LDP_REQ_TRUNK = 4306;          // 3 bytes
constexpr int32_t LDP_REQUEST_KIND_CSTA = 97;

// One location result.
constexpr std::size_t LDP_RESULT_SIZE = 4504;
constexpr std::size_t LDP_RES_RETURN_CODE = 0;
constexpr std::size_t LDP_RES_DB_NAME = 4;           // 260 bytes
constexpr std::size_t LDP_RES_DB_NUMBER = 264;
constexpr std::size_t LDP_RES_TIME = 268;
constexpr std::size_t LDP_RES_KEY = 272;             // 129 bytes
constexpr std::size_t LDP_RES_TRUNK = 401;           // 6 bytes
constexpr std::size_t LDP_RES_DATA = 407;            // 4097 bytes
constexpr int32_t ALI_RC_ACK = 0;
constexpr int32_t ALI_RC_NACK = 1;
constexpr int32_t ALI_RC_NACK_XML = 2;
constexpr int32_t ALI_RC_TIMEOUT = 3;
constexpr int32_t ALI_RC_PARSING_ERROR = 4;
constexpr int32_t ALI_RC_GENERAL_ERROR = 5;
constexpr int32_t ALI_RC_NONE = -1;

// The answer: two results, then the key.
constexpr std::size_t LDP_RSP_INVOKE_ID = 9008;      // 5 bytes
constexpr std::size_t LDP_RSP_CONN_HANDLE = 9016;
constexpr std::size_t LDP_RESPONSE_SIZE = 9020;
