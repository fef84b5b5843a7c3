// Transaction key of a received message and the loop-detection value of a
// request (RFC 3261 16.6 step 8).
#include "headerFields.h"
#include "sipAuthMsgParts.h"
#include "sipCmnTraceAt.h"
#include "sipCmnTxUtils.h"
#include "sipHash.h"
#include "sipMsgIds.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace
{
const char* const SRC = "sipHash";

// The top Via's branch as it stands in the parsed message (up to a zero byte,
// as its text would read); empty without one.
std::string_view topViaBranch(const cSip& msg)
{
    const sipp_via* v = sipparts::via(msg, 0);
    if (v == nullptr || v->branch.text == nullptr || v->branch.length == 0)
        return {};
    return std::string_view(v->branch.text, strnlen(v->branch.text, v->branch.length));
}

std::string& buildTxKey(std::string_view callId, std::string_view branch, const char* method, std::string& key)
{
    key.clear();
    // Sized once: the key is built without growing on the way.
    const std::size_t methodLength = method != nullptr ? strnlen(method, SIP_TX_KEY_METHOD_MAX) : 0;
    key.reserve(callId.size() + branch.size() + methodLength + 2);
    key += callId;
    key += ':';
    key += branch;
    key += ':';
    // The method in upper case: copied whole, then its letters a-z raised
    // in place (what toupper does in the C locale the process runs in),
    // without a call per character.
    const std::size_t methodAt = key.size();
    key.append(method != nullptr ? method : "", methodLength);
    for (std::size_t i = methodAt; i < key.size(); ++i)
        if (const char c = key[i]; c >= 'a' && c <= 'z')
            key[i] = static_cast<char>(c - 'a' + 'A');
    if (key.size() > static_cast<size_t>(SIP_TX_KEY_MAX))
        key.resize(SIP_TX_KEY_MAX);
    return key;
}
} // namespace

std::string& getTxId(cSip* msg, std::string& key)
{
    if (msg == nullptr)
    {
        key.clear();
        return key;
    }
    // RFC 3261 17.2.3: an ACK to a non-2xx answer belongs to the INVITE
    // server transaction it acknowledges, so it is keyed as that INVITE.
    std::string method;
    if (sipGetMsgID(msg, false) == sipMsgIdNum::ACK)
        method = "INVITE";
    else if (const cSipParserInfo* pi = msg->getParserInfo())
        method = pi->cseq.method;
    return getTxId(msg, method.c_str(), key);
}

std::string& getTxId(cSip* msg, const char* method, std::string& key)
{
    key.clear();
    if (msg == nullptr)
        return key;
    const std::string& callId = msg->getCallId();
    return buildTxKey(std::string_view(callId.c_str()), topViaBranch(*msg), method, key);
}

std::string& sipBuildTxKey(const char* callId, const char* branch, const char* method, std::string& key)
{
    return buildTxKey(callId != nullptr ? callId : "", branch != nullptr ? branch : "", method, key);
}

bool calcBranchLoopDetectionParm(cSip& msg, std::string& value)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "calcBranchLoopDetectionParm");
    cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || pi->requestLineUsable == 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "calcBranchLoopDetectionParm: Not a Request msg");
        value.clear();
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "calcBranchLoopDetectionParm");
        return true;
    }
    // The fields that stay equal when a request loops back to us unchanged:
    // Request-URI, From address and tag, first Diversion value. Via branch,
    // Call-ID and CSeq are left out on purpose.
    std::string h = "sip:";
    h += sipparts::uriUser(pi->requestUri);
    h += '@';
    h += sipparts::uriHost(pi->requestUri);
    h += sipparts::uriUser(pi->from.uri);
    h += '@';
    h += sipparts::uriHost(pi->from.uri);
    h += ';';
    h += sipparts::text(pi->from.addr.tag);
    if (msg.diversionExists() && pi->diversion.count > 0 && pi->diversion.items[0] != nullptr)
    {
        const sUri_spi_t& uri = pi->diversion.items[0]->uri;
        if ((uri.scheme == SIP_TOKEN_SIP || uri.scheme == SIP_TOKEN_SIPS) && uri.sipUrl != nullptr)
        {
            if (!uri.sipUrl->user.empty())
            {
                h += uri.sipUrl->user;
                if (!uri.sipUrl->host.empty())
                {
                    h += '@';
                    h += uri.sipUrl->host;
                }
            }
        }
        else if (uri.scheme == SIP_TOKEN_TEL && uri.telUrl != nullptr)
        {
            h += uri.telUrl->number;
        }
    }
    createHashForBranch(h, value);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "calcBranchLoopDetectionParm");
    return false;
}
