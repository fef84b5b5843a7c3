// Translation library: the aliases of an endpoint by its id.
#pragma once

#include "XlaEpInfo.h"

#include <cstdint>

namespace XLA
{
constexpr int XLA_MAX_EP_ALIASES = 10;

struct XlaEpAliasesReqMsg
{
    char m_requester[XLA_REQUESTER_SIZE] = {};
    int32_t m_epId = 0;
};

struct XlaEpAliasesReplyMsg
{
    int32_t m_returnCode = XLA_RC_ERROR;  // 0 the endpoint's aliases follow
    int32_t m_numAliases = 0;
    char m_aliases[XLA_MAX_EP_ALIASES][XLA_MAX_ALIAS_LEN + 1] = {};
};

// The endpoint's aliases in the order they were written (at most 10): 1
// when the query ran (an endpoint without aliases: code 0, none), 0 when it
// could not (id 0 or below, data unavailable).
int xlaGetEpAliases(const XlaEpAliasesReqMsg& request, XlaEpAliasesReplyMsg& reply);
} // namespace XLA
