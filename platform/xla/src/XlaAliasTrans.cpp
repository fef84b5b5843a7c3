// Alias translation over the node's alias table.
#include "XlaTranslator.h"

#include <cstdio>
#include <cstring>

namespace XLA
{
int XlaTranslator::translateAliases(const XlaAliasTransRequestMsg& request, XlaAliasTransReplyMsg& reply,
                                    const char* requester)
{
    reply = XlaAliasTransReplyMsg{};
    // The count is checked before it indexes the array; a refused request leaves the reply at
    // XLA_RC_ERROR.
    if (request.m_numAliases < 0 || request.m_numAliases > XLA_MAX_TRANS_ALIASES) return 0;
    for (int i = 0; i < request.m_numAliases; ++i) {
        const XlaTransAlias& alias = request.m_aliases[i];
        // Each text is checked only when its turn comes, so an unterminated alias behind a known
        // one does not matter.
        if (std::memchr(alias.m_text, '\0', sizeof alias.m_text) == nullptr) return 0;
        XlaEpInfoReqMsg epReq;
        std::snprintf(epReq.m_requester, sizeof epReq.m_requester, "%s", requester != nullptr ? requester : "");
        // One alias goes into each lookup, so the request's order decides which endpoint wins; an
        // unknown alias moves on, a failed lookup ends the translation.
        epReq.m_numAliases = 1;
        epReq.m_aliases[0].m_kind = alias.m_attribute;
        std::memcpy(epReq.m_aliases[0].m_text, alias.m_text, sizeof alias.m_text);
        XlaEpInfoReplyMsg ep;
        if (xlaGetEpInfo(epReq, ep) != 1) return 0;
        if (ep.m_returnCode != XLA_RC_FOUND) continue;
        XlaEndpointRoute route;
        route.setId(ep.m_epId);
        route.m_epId = ep.m_epId;
        route.setAttributes(ep.m_attributes);
        reply.m_routes.addRoute(&route, sizeof route);
        reply.m_returnCode = XLA_RC_FOUND;
        return 1;
    }
    // An empty request also ends here: 0 aliases give 1 with XLA_RC_NO_ROUTES.
    reply.m_returnCode = XLA_RC_NO_ROUTES;
    return 1;
}
} // namespace XLA
