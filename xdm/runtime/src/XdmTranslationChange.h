// The shared steps of the translation server's table changes (inside the
// library): inactive answers 0, one translation access is counted, the
// library is called, success and failure are traced, the failure code is
// mapped or fixed.
#pragma once

#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstring>
#include <string>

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

// The key a member's traces name its object by: a number, a text, or two
// texts of the row.
struct sRowTexts
{
    std::string m_first;
    std::string m_second;
};

// A text field of a row, which need not end within the field.
template <std::size_t N>
std::string rowText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

// Two ids of the row.
struct sRowIds
{
    int m_first;
    int m_second;
};

inline void traceRoutingChange(AucDebugLevelEnum level, int entry, const char* model, const sRowIds& key)
{
    XDM_TRACE_CATALOG("XdmTranslationServer::change", level, static_cast<XdmCatalogEnum>(entry), model, key.m_first,
                      key.m_second);
}

// An id with two numbers, or with two texts, of the row.
struct sRowIdNumbers
{
    int m_id;
    int m_first;
    int m_second;
};
struct sRowIdTexts
{
    int m_id;
    std::string m_first;
    std::string m_second;
};

inline void traceRoutingChange(AucDebugLevelEnum level, int entry, const char* model, const sRowIdNumbers& key)
{
    XDM_TRACE_CATALOG("XdmTranslationServer::change", level, static_cast<XdmCatalogEnum>(entry), model, key.m_id,
                      key.m_first, key.m_second);
}

inline void traceRoutingChange(AucDebugLevelEnum level, int entry, const char* model, const sRowIdTexts& key)
{
    XDM_TRACE_CATALOG("XdmTranslationServer::change", level, static_cast<XdmCatalogEnum>(entry), model, key.m_id,
                      key.m_first.c_str(), key.m_second.c_str());
}

inline void traceRoutingChange(AucDebugLevelEnum level, int entry, const char* model, int key)
{
    XDM_TRACE_CATALOG("XdmTranslationServer::change", level, static_cast<XdmCatalogEnum>(entry), model, key);
}

inline void traceRoutingChange(AucDebugLevelEnum level, int entry, const char* model, const char* key)
{
    XDM_TRACE_CATALOG("XdmTranslationServer::change", level, static_cast<XdmCatalogEnum>(entry), model, key);
}

inline void traceRoutingChange(AucDebugLevelEnum level, int entry, const char* model, const sRowTexts& key)
{
    XDM_TRACE_CATALOG("XdmTranslationServer::change", level, static_cast<XdmCatalogEnum>(entry), model,
                      key.m_first.c_str(), key.m_second.c_str());
}

template <typename K, typename F>
inline XdmCatalogEnum routingChange(const XdmTranslationServer& server, XdmPlatform& platform, const sRoutingChange& c,
                             const K& key, F&& call)
{
    if (!server.getTranslationActive())
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    const XlaTblReturnCode code = call();
    if (code == 0)
    {
        // A member without a success entry (0) writes no success trace.
        if (server.getSuccessTrace() && c.m_success != 0)
            traceRoutingChange(XDM_LEVEL_FLOW, c.m_success, c.m_model, key);
        return XDM_CAT_SUCCESS;
    }
    const XdmCatalogEnum mapped = server.interpretResponse(c.m_model, c.m_failure, code);
    traceRoutingChange(c.m_failedLevel, c.m_failed, c.m_model, key);
    return c.m_mapped ? mapped : c.m_failure;
}

// A member whose failure is fixed and only traced with the answer.
template <typename K, typename F>
inline XdmCatalogEnum routingFixed(const XdmTranslationServer& server, XdmPlatform& platform, const sRoutingChange& c,
                            const K& key, F&& call)
{
    if (!server.getTranslationActive())
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    const XlaTblReturnCode code = call();
    if (code == 0)
    {
        // A member without a success entry (0) writes no success trace.
        if (server.getSuccessTrace() && c.m_success != 0)
            traceRoutingChange(XDM_LEVEL_FLOW, c.m_success, c.m_model, key);
        return XDM_CAT_SUCCESS;
    }
    server.interpretResponse(code);
    traceRoutingChange(c.m_failedLevel, c.m_failed, c.m_model, key);
    return c.m_failure;
}

} // namespace XDM
