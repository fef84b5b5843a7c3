// The shared steps of the translation server's table changes (inside the
// library): inactive answers 0, one translation access is counted, the
// library is called, success and failure are traced, the failure code is
// mapped or fixed.
#pragma once

#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

namespace XDM
{
// How a member reports: its model name, default failure, whether the
// library's answer is mapped into the result (else only traced), its
// catalogue entries.
struct sRoutingChange
{
    const char* m_model;
    XdmCatalogEnum m_failure;
    bool m_mapped;
    int m_success;
    int m_failed;
    AucDebugLevelEnum m_failedLevel = XDM_LEVEL_WARNING;
};

template <typename F>
inline XdmCatalogEnum routingChange(const XdmTranslationServer& server, XdmPlatform& platform, const sRoutingChange& c,
                             int key, F&& call)
{
    const char* fn = "XdmTranslationServer::change";
    if (!server.getTranslationActive())
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    const XlaTblReturnCode code = call();
    if (code == 0)
    {
        // A member without a success entry (0) writes no success trace.
        if (server.getSuccessTrace() && c.m_success != 0)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, static_cast<XdmCatalogEnum>(c.m_success), c.m_model, key);
        return XDM_CAT_SUCCESS;
    }
    const XdmCatalogEnum mapped = server.interpretResponse(c.m_model, c.m_failure, code);
    XDM_TRACE_CATALOG(fn, c.m_failedLevel, static_cast<XdmCatalogEnum>(c.m_failed), c.m_model, key);
    return c.m_mapped ? mapped : c.m_failure;
}

// A member whose failure is fixed and only traced with the answer.
template <typename F>
inline XdmCatalogEnum routingFixed(const XdmTranslationServer& server, XdmPlatform& platform, const sRoutingChange& c,
                            int key, F&& call)
{
    const char* fn = "XdmTranslationServer::change";
    if (!server.getTranslationActive())
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    const XlaTblReturnCode code = call();
    if (code == 0)
    {
        // A member without a success entry (0) writes no success trace.
        if (server.getSuccessTrace() && c.m_success != 0)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, static_cast<XdmCatalogEnum>(c.m_success), c.m_model, key);
        return XDM_CAT_SUCCESS;
    }
    server.interpretResponse(code);
    XDM_TRACE_CATALOG(fn, c.m_failedLevel, static_cast<XdmCatalogEnum>(c.m_failed), c.m_model, key);
    return c.m_failure;
}

} // namespace XDM
