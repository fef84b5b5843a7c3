// Analysis of a number from the alias table: whether it names an endpoint
// of this switch.
#include "XlaAnalyze.h"

#include <cstring>

#include "XlaEpInfo.h"

namespace xlaUtility
{
int analyzeAddress(const char* address, const char* /*called*/, sXlaAddressAnalysis& result)
{
    result = sXlaAddressAnalysis();
    if (address == nullptr || address[0] == '\0' || ::strnlen(address, XLA::XLA_MAX_ALIAS_LEN + 1) > XLA::XLA_MAX_ALIAS_LEN)
        return 1;
    XLA::XlaEpInfoReqMsg request;
    std::strncpy(request.m_requester, "analyzeAddress", sizeof request.m_requester - 1);
    if (!request.addAlias(address)) return 1;
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(request, reply) != 1) return 2;
    if (reply.m_returnCode == XLA::XLA_RC_FOUND) {
        result.m_onSwitch = true;
        result.m_epId = reply.m_epId;
    }
    return 0;
}
} // namespace xlaUtility
