// Requests ctigate sends to the call engine on its own: the AreUThere audit
// request, which asks whether the call of a context still exists. The call
// engine answers with the call's ordinary events; nothing waits here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cCstaCallContext;

enum eAreUThereAuditType : int32_t
{
    AREUTHERE_AUDIT = 1,
    AREUTHERE_FORCED = 4,
    AREUTHERE_LONG_CALL = 5,
};

// The 136-byte AreUThere call-engine message.
struct sAreUThereMsg
{
    int32_t m_msgId;            //   0: 24
    char m_srcCtxName[16];      //   4: the CSTA context id, at most 15 characters
    int32_t m_srcCtxType;       //  20: 90
    uint8_t m_dstCtxName[16];   //  24: the call-engine context id
    int32_t m_dstCtxType;       //  40: 0
    char m_srcAlias[16];        //  44: "ctigate_G1"
    uint8_t m_traceFlag;        //  60
    uint8_t m_pad1[3];
    int32_t m_traceId;          //  64
    int32_t m_callSide;         //  68
    int32_t m_auditType;        //  72: eAreUThereAuditType
    uint8_t m_flag;             //  76
    uint8_t m_pad2[3];
    int32_t m_reserved;         //  80
    char m_deviceDN[52];        //  84: with its NUL, cut to 52 bytes
};
static_assert(sizeof(sAreUThereMsg) == 136);

constexpr int32_t UCE_MSG_ARE_U_THERE = 24;
constexpr int32_t AREUTHERE_SRC_CTX_TYPE = 90;

class cCtigateUceRequest
{
public:
    // The request for a call: the source name, the call-engine context id
    // text, the call side and the device.
    static sAreUThereMsg buildAreUThere(const char* ctxName, const char* uceCtxText, int32_t callSide,
                                        const char* deviceDN, int32_t auditType, bool flag);
    // The audit type for a context started at startTime: forced, a long call
    // (older than the configured long-call time), or an ordinary audit.
    static int32_t auditTypeFor(int32_t startTime, bool forced);
    // Sends the request to the call-engine instance; false when there is no
    // alias or the send failed.
    static bool sendAreUThere(const char* uceAlias, const sAreUThereMsg& msg);
    static bool sendAreUThere(const cCstaCallContext& ctx, bool flag, bool forced);
};
