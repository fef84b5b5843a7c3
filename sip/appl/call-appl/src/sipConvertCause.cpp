// Conversion between SIP response codes and call-engine release causes.
#include "sipConvertCause.h"

#include <ostream>

#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
// The operator's reason table; replaced whole, never changed in place.
cSharedTable<tSipReasonTable> REASONTBL{std::make_shared<const tSipReasonTable>()};
} // namespace

// The caller gets shared ownership of the table as it stood at the load, so it can search and read
// entries even if sipSetReasonTable replaces the table meanwhile. Keep the pointer in a local for
// as long as an iterator into the table is in use.
std::shared_ptr<const tSipReasonTable> sipReasonTable()
{
    return REASONTBL.load();
}

// The new table is built in full before the store makes it visible. Callers that loaded the
// earlier one keep it until they drop their pointer.
void sipSetReasonTable(tSipReasonTable table)
{
    REASONTBL.store(std::make_shared<const tSipReasonTable>(std::move(table)));
}

namespace
{
// It is also the fill value of UCE_CAUSE_FROM_SIP_RESPONSE, and ConvertToIsupCause reads it there
// as "not listed". A pair in kCauseForSip that mapped to 31 would therefore still be looked up in
// the operator's table.
constexpr int kNoSpecificCause = 31;  // "normal, unspecified": no mapping of its own
constexpr int kQ850ReasonEntry = 1;

struct sPair
{
    int from;
    int to;
};

// SIP response for causes 0..127; every cause not listed answers 500. Cause
// 16 (normal clearing) has no SIP status of its own: it is answered 487, as
// a call cleared while it is being set up.
constexpr sPair kSipForCause[] = {
    {1, 404},  {2, 404},  {3, 404},  {14, 410}, {16, 487}, {17, 486}, {18, 408}, {19, 480}, {20, 480}, {21, 403},
    {22, 410}, {23, 410}, {26, 404}, {27, 502}, {28, 484}, {29, 501}, {31, 480}, {34, 503}, {38, 503},
    {41, 503}, {42, 503}, {47, 503}, {55, 403}, {57, 403}, {58, 503}, {65, 488}, {70, 488}, {79, 501},
    {87, 403}, {88, 503}, {95, 503}, {102, 504},
};

// Cause for SIP codes 0..606; every code not listed gives 31.
constexpr sPair kCauseForSip[] = {
    {16, 16},   {400, 41},  {401, 21},  {402, 21},  {403, 21},  {404, 1},   {405, 63},  {406, 79},
    {407, 21},  {408, 102}, {410, 22},  {413, 127}, {414, 127}, {415, 79},  {416, 127}, {417, 417},
    {420, 127}, {421, 127}, {423, 127}, {430, 20},  {480, 18},  {481, 41},  {482, 25},  {483, 25},
    {484, 28},  {485, 1},   {486, 17},  {488, 65},  {500, 41},  {501, 79},  {502, 38},  {503, 41},
    {504, 102}, {505, 127}, {513, 127}, {580, 382}, {600, 17},  {603, 21},  {604, 1},
};

// Expands a sparse pair list into a directly indexed table of N entries; M is deduced from the
// list. If a code is listed twice, the later pair wins. As the tables are constexpr, a code of N
// or more does not compile.
template <std::size_t N, std::size_t M>
constexpr std::array<int32_t, N> buildTable(const sPair (&pairs)[M], int32_t fill)
{
    std::array<int32_t, N> table{};
    for (auto& v : table)
        v = fill;
    for (const sPair& p : pairs)
        table[static_cast<std::size_t>(p.from)] = p.to;
    return table;
}

// The sizes match the range checks of the two converters: 0..127 here and 0..606 below. Change a
// size and its check together.
constexpr auto SIP_RESPONSE_FROM_UCE_CAUSE = buildTable<128>(kSipForCause, 500);
constexpr auto UCE_CAUSE_FROM_SIP_RESPONSE = buildTable<607>(kCauseForSip, kNoSpecificCause);

// The call has a precedence level of its own (resource priority).
bool callHasPrecedence(const cSipContext* ctx)
{
    // An unset priority and the character '0' both count as no precedence.
    const char p = ctx->m_rPriority.m_priority;
    return p != '\0' && p != '0';
}

// The last valid Q.850 cause of the response's Reason headers; each valid
// cause is traced as it is taken.
bool q850CauseOfReason(cSip* response, int sipCode, int& cause)
{
    if (response == nullptr || response->getParserInfo() == nullptr || !response->reasonExists())
        return false;
    SIP_TRACE(SIP_TRC_INFO, "ConvertToIsupCause Reason Header exist");
    const sReason_list_spi& list = response->getParserInfo()->reasonHdr;
    bool found = false;
    // At most five entries are read, whatever count the header carries.
    const int count = list.count < 5 ? list.count : 5;
    for (int i = 0; i < count; ++i)
    {
        const sReasonEntry_spi* item = list.items[i];
        if (item == nullptr || item->cause.empty())
            continue;
        const char* proto = sip_token_encoding(0, item->protocol, nullptr);
        if (proto == nullptr || std::strcmp(proto, "Q.850") != 0)
            continue;
        SIP_TRACE(SIP_TRC_INFO, "ConvertToIsupCause Using Reason Q850 causeVal=%s", item->cause.c_str());
        char* end = nullptr;
        const long value = std::strtol(item->cause.c_str(), &end, 10);
        // The whole text must be a decimal number from 0 to 127: "16" is taken, while "16x" and
        // "200" are skipped and leave a cause taken from an earlier entry in place.
        if (end == item->cause.c_str() || *end != '\0' || value < 0 || value > 127)
            continue;
        cause = static_cast<int>(value);
        found = true;
        SIP_TRACE(SIP_TRC_INFO, "ConvertToIsupCause Using Reason Header Q850 cause sipResponseCode=%d, isupCauseValue=%d",
                  sipCode, cause);
    }
    return found;
}
}  // namespace

// The built-in table gives the first value, the operator's table may replace it, and the rules for
// causes 34 and 18 come last, so they win over both. A null context is allowed and merely turns
// off the rules that depend on the call.
int ConvertToSipCause(cSipContext* ctx, eUceCauseValue cause)
{
    const int value = static_cast<int>(cause);
    if (value < 0 || value > 127)
    {
        // These causes lie outside the table and must be answered before it is indexed. 382 is the
        // cause ConvertToIsupCause gives for 580, so that pair converts back to itself.
        int code = 500;
        if (value == 382)
            code = 580;
        else if (value == 482)
            code = 482;
        else if (value == 483)
            code = 403;
        else
            SIP_TRACE(SIP_TRC_ERROR,
                      "ConvertToSipCause, uce cause value invalid: isupCauseValue=%d, sipResponseCode(default)=%d",
                      value, code);
        return code;
    }
    const bool notSendReason = ctx != nullptr && ctx->m_bits.m_xlaEpAttrNotSendReason != 0;
    // With precedence calls enabled, a call that has a priority keeps the built-in 408 for cause
    // 18 instead of the operator's value.
    const bool precedence18 =
        ctx != nullptr && sipCmnControl.isMLPPEnabled() && value == 18 && callHasPrecedence(ctx);
    const bool useDefault = notSendReason || precedence18;
    int code = SIP_RESPONSE_FROM_UCE_CAUSE[static_cast<std::size_t>(value)];
    if (!useDefault)
    {
        const auto table = sipReasonTable();
        const auto it = table->find(static_cast<uint32_t>(value));
        // A secondary id of 0 means the entry gives no SIP code, and the built-in value stays.
        if (it != table->end() && it->second.secCauseId != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "ConvertToSipCause: PrimeCauseId=%d, PrimeCause=%s,  SecCause=%s",
                      it->second.primCauseId, it->second.primCause.c_str(), it->second.secCause.c_str());
            code = it->second.secCauseId;
        }
    }
    // This runs after both tables, so cause 34 ends as 408 and not as the 503 of the built-in
    // table.
    if (value == 34)
        code = 408;
    // On the client side of a QSIG call the configured code replaces the result for cause 18, even
    // one taken from the operator's table.
    if (value == 18 && ctx != nullptr && ctx->getApplKind() == SIP_APPL_QSIG && ctx->getUaType() == UA_CLIENT)
        code = sipControl.m_responseCodeForCauseValue18;
    SIP_TRACE(SIP_TRC_INFO,
              "ConvertToSipCause: isupCauseValue=%d, sipResponseCode=%d,  UseDefSIPTable=%d, NotSendReason=%d", value,
              code, useDefault ? 1 : 0, notSendReason ? 1 : 0);
    return code;
}

// Looks up the operator's table by SIP code; ConvertToSipCause searches the same table by cause.
// tried is set even on a miss, found only for a usable value. found is not cleared here, so the
// caller must pass it in as false.
int sipTryUsingReasonTable(int sipCode, bool& found, bool& tried)
{
    tried = true;
    // A negative code would turn into a large unsigned key in the cast below.
    if (sipCode < 0)
        return kNoSpecificCause;
    const auto table = sipReasonTable();
    const auto it = table->find(static_cast<uint32_t>(sipCode));
    if (it == table->end())
        return kNoSpecificCause;
    int value = 0;
    // An entry of the Q.850 type holds the cause in its primary id, any other type in its
    // secondary id.
    if (it->second.reasonType == kQ850ReasonEntry)
    {
        value = it->second.primCauseId;
        SIP_TRACE(SIP_TRC_INFO, "ConvertToIsupCause New Q.850 Reason table isupCause=%d", value);
    }
    else
    {
        value = it->second.secCauseId;
        SIP_TRACE(SIP_TRC_INFO, "ConvertToIsupCause New SIP Reason table isupCause=%d", value);
    }
    // Zero stands for no cause, so found stays false and the caller keeps its own value.
    if (value == 0)
        return kNoSpecificCause;
    found = true;
    return value;
}

// With the pass-reason flag the order is Reason header, operator's table, built-in table. Without
// it the built-in table comes first and the operator's table only fills its gaps. For 404 with an
// operator entry, the flag gives the operator's cause; without the flag the result is 1.
int ConvertToIsupCause(cSipContext* ctx, int sipCode, cSip* response)
{
    bool tried = false;
    bool found = false;
    int cause = kNoSpecificCause;
    const bool passReason = ctx != nullptr && ctx->m_bits.m_xlaEpAttrPassReasonHdr != 0;
    if (passReason)
    {
        int fromReason = 0;
        if (q850CauseOfReason(response, sipCode, fromReason))
        {
            cause = fromReason;
            found = true;
        }
        if (!found)
        {
            const int fromTable = sipTryUsingReasonTable(sipCode, found, tried);
            if (found)
                cause = fromTable;
        }
    }
    if (!found)
    {
        // The check protects the index. A code outside 0..606 ends as 31 unless a step above has
        // already found a cause.
        if (sipCode >= 0 && sipCode <= 606)
        {
            cause = UCE_CAUSE_FROM_SIP_RESPONSE[static_cast<std::size_t>(sipCode)];
            // 486 gives 17 and stops here; 499 is not listed, gives 31 and goes on to the
            // operator's table. tried prevents a second search that has already failed above.
            if (cause == kNoSpecificCause && !tried)
            {
                const int fromTable = sipTryUsingReasonTable(sipCode, found, tried);
                if (found)
                    cause = fromTable;
            }
        }
        else
            cause = kNoSpecificCause;
    }
    SIP_TRACE(SIP_TRC_INFO, "ConvertToIsupCause ResponseCode=%d, isupCause=%d, Tried=%d, Found=%d, XlaEp=%d", sipCode,
              cause, tried ? 1 : 0, found ? 1 : 0, passReason ? 1 : 0);
    return cause;
}

std::ostream& operator<<(std::ostream& os, const cSipReason& reason)
{
    os << "type= " << static_cast<uint32_t>(reason.reasonType) << " primeCauseId= "
       << static_cast<uint32_t>(reason.primCauseId) << " primeCause= " << reason.primCause << std::endl;
    os << "secondCauseId= " << static_cast<uint32_t>(reason.secCauseId) << " secondCause= " << reason.secCause
       << std::endl;
    return os;
}
