// The operation request of a CTI application for an API monitoring
// conference, and its answer: the 88-byte body of event 85 (little-endian;
// fields not named are zero in an answer). A request names the model that
// gets the answer; every operation gets one answer, also as event 85.
#pragma once

#include <cstdint>
#include <cstring>

#include "SilmDefs.h"

namespace silmService
{
enum eSilmOperationType : int32_t
{
    SILM_OP_UNDEFINED = 0,
    SILM_OP_BEGIN_CONF_REQ = 1,
    SILM_OP_BEGIN_CONF_RESP = 2,
    SILM_OP_ADD_PARTIES_REQ = 3,
    SILM_OP_ADD_PARTIES_RESP = 4,
    SILM_OP_REM_PARTIES_REQ = 5,
    SILM_OP_REM_PARTIES_RESP = 6,
    SILM_OP_END_CONF_REQ = 7,
    SILM_OP_END_CONF_RESP = 8,
};
enum eSilmOpRespCode : int32_t
{
    SILMON_RESULT_SUCCESS = 0,
    SILMON_RESULT_FAILURE = 1,
};

class cExoBargeInReqResp
{
public:
    static constexpr size_t kSize = 88;
    static constexpr size_t kTypeAt = 0;
    static constexpr size_t kRequestorAt = 4;
    static constexpr size_t kResponseRequiredAt = 8;
    static constexpr size_t kResponseCodeAt = 12;
    static constexpr size_t kImpactCallPartiesAt = 24;
    static constexpr size_t kModeAt = 28;  // legs A, B and the conference, 4 bytes each
    static constexpr size_t kPartnerContextAt = 44;
    static constexpr size_t kPartnerAliasAt = 64;

    cExoBargeInReqResp() { std::memset(m_body, 0, sizeof m_body); }
    // From an event's data (at least kSize bytes).
    explicit cExoBargeInReqResp(const uint8_t* data) { std::memcpy(m_body, data, sizeof m_body); }

    int32_t getType() const { return get<int32_t>(kTypeAt); }
    void setType(int32_t type) { set(kTypeAt, type); }
    uceModelID_t getRequestorModel() const { return get<int32_t>(kRequestorAt); }
    void setRequestorModel(uceModelID_t model) { set<int32_t>(kRequestorAt, model); }
    bool getResponseRequired() const { return m_body[kResponseRequiredAt] != 0; }
    void setResponseRequired(bool on) { m_body[kResponseRequiredAt] = on ? 1 : 0; }
    int32_t getResponseCode() const { return get<int32_t>(kResponseCodeAt); }
    void setResponseCode(int32_t code) { set(kResponseCodeAt, code); }
    bool getImpactCallParties() const { return m_body[kImpactCallPartiesAt] != 0; }
    void setImpactCallParties(bool on) { m_body[kImpactCallPartiesAt] = on ? 1 : 0; }
    // leg 0 A, 1 B, 2 the conference.
    int32_t getMode(int leg) const { return get<int32_t>(kModeAt + 4 * static_cast<size_t>(leg)); }
    void setMode(int leg, int32_t mode) { set(kModeAt + 4 * static_cast<size_t>(leg), mode); }
    sCommonContextId getPartnerContext() const { return get<sCommonContextId>(kPartnerContextAt); }
    void setPartnerContext(const sCommonContextId& ctx) { set(kPartnerContextAt, ctx); }
    void getPartnerAlias(char (&out)[16]) const { std::memcpy(out, m_body + kPartnerAliasAt, sizeof out); }
    void setPartnerAlias(const char* alias)
    {
        std::memset(m_body + kPartnerAliasAt, 0, 16);
        if (alias != nullptr) std::memcpy(m_body + kPartnerAliasAt, alias, ::strnlen(alias, 16));
    }
    const uint8_t* bytes() const { return m_body; }

private:
    template <class V>
    V get(size_t at) const
    {
        V v;
        std::memcpy(static_cast<void*>(&v), m_body + at, sizeof v);
        return v;
    }
    template <class V>
    void set(size_t at, const V& v)
    {
        std::memcpy(m_body + at, static_cast<const void*>(&v), sizeof v);
    }
    uint8_t m_body[kSize];
};
static_assert(sizeof(cExoBargeInReqResp) == cExoBargeInReqResp::kSize);
}  // namespace silmService
