// The translation server's endpoint and alias changes: aliases in canonical
// form, the endpoint rows, and the associated-endpoint and encryption
// entries of endpoints whose services are their own.
#include "XdmTranslationServer.h"

#include "ShmAssocEpTbl.h"
#include "ShmEpEncryptTbl.h"
#include "XdmAliasModel.h"
#include "XdmKeywords.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStringManip.h"

#include <cstring>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kEpCreated = static_cast<XdmCatalogEnum>(85);
constexpr XdmCatalogEnum kEpAliasesCreated = static_cast<XdmCatalogEnum>(87);
constexpr XdmCatalogEnum kEpNotCreated = static_cast<XdmCatalogEnum>(96);
constexpr XdmCatalogEnum kEpAliasesNotCreated = static_cast<XdmCatalogEnum>(98);
constexpr XdmCatalogEnum kEpModified = static_cast<XdmCatalogEnum>(107);
constexpr XdmCatalogEnum kEpNotModified = static_cast<XdmCatalogEnum>(116);
constexpr XdmCatalogEnum kEpRemoved = static_cast<XdmCatalogEnum>(125);
constexpr XdmCatalogEnum kEpAliasesRemoved = static_cast<XdmCatalogEnum>(127);
constexpr XdmCatalogEnum kEpNotRemoved = static_cast<XdmCatalogEnum>(136);
constexpr XdmCatalogEnum kEpAliasesNotRemoved = static_cast<XdmCatalogEnum>(138);
constexpr XdmCatalogEnum kEpRegistered = static_cast<XdmCatalogEnum>(149);
constexpr XdmCatalogEnum kEpNotRegistered = static_cast<XdmCatalogEnum>(151);
constexpr XdmCatalogEnum kEpUnregistered = static_cast<XdmCatalogEnum>(153);
constexpr XdmCatalogEnum kEpNotUnregistered = static_cast<XdmCatalogEnum>(155);
constexpr int kEndpointCategory = 0;
constexpr int kAliasCategory = 1;
constexpr int32_t kSubscriberServices = 1;
constexpr std::size_t kNormalizedSize = 260;

const char* endpointName() { return xdmCategoryName(kEndpointCategory); }
int endpointKey(const XLA::Endpoint& endpoint) { return static_cast<int>(endpoint.m_epId); }
} // namespace

void XdmTranslationServer::normalizeAliasList(XLA::AliasList& aliases) const
{
    const char* fn = "XdmTranslationServer::normalizeAliasList";
    XLA::AliasList normalized;
    for (int32_t i = 0; i < aliases.count(); ++i)
    {
        const XLA::Alias& given = aliases[i];
        char canonical[kNormalizedSize] = {};
        char lower[kNormalizedSize] = {};
        const std::size_t length = ::strnlen(given.m_text, sizeof given.m_text);
        // An empty or unsplittable alias leaves the buffers empty: the alias
        // becomes the empty text, never another alias's.
        if (XdmAlias::normalizeAlias(given.m_text, length, canonical, sizeof canonical) && canonical[0] != '\0')
            XdmStringManip::toLower(lower, sizeof lower, canonical, static_cast<unsigned>(std::strlen(canonical)));
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Alias %.127s->%s", fn, __LINE__, given.m_text, lower);
        XLA::Alias alias;
        alias.m_tag = 1;
        // Cut to the field's 127 characters and its terminator.
        const std::size_t n = ::strnlen(lower, sizeof alias.m_text - 1);
        std::memcpy(alias.m_text, lower, n);
        alias.m_text[n] = '\0';
        alias.m_type = given.m_type;
        normalized.add(alias);
    }
    aliases.clear();
    for (int32_t i = 0; i < normalized.count(); ++i)
        aliases.add(normalized[i]);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Total normalized aliases: %d", fn, __LINE__,
                     static_cast<int>(aliases.count()));
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::Endpoint& endpoint, const char* /*name*/)
{
    const char* fn = "XdmTranslationServer::create";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    normalizeAliasList(endpoint.m_aliases);
    const XlaTblReturnCode code = XLA::XlaZoneTblModifier::addEndpoint(endpoint);
    if (code != 0)
    {
        const XdmCatalogEnum mapped = interpretResponse(endpointName(), XDM_CAT_TRANSLATION_CREATE_FAILED, code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpNotCreated, endpointName(), endpointKey(endpoint));
        return mapped;
    }
    if (endpoint.m_data.m_accountAuth == kSubscriberServices)
        return XDM_CAT_SUCCESS;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    const int id = endpointKey(endpoint);
    if (createAssociatedEndpoint(id))
    {
        if (m_successTrace)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpCreated, endpointName(), id);
    }
    else
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpNotCreated, endpointName(), id);
        result = XDM_CAT_TRANSLATION_CREATE_FAILED;
    }
    if (m_shmUndo.createEpEncrypt(ShmEpEncrypt(id, 0, 0, nullptr)))
    {
        if (m_successTrace)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpCreated, endpointName(), id);
    }
    else
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpNotCreated, endpointName(), id);
        result = XDM_CAT_TRANSLATION_CREATE_FAILED;
    }
    return result;
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::Endpoint& endpoint, bool unregisterAliases)
{
    const char* fn = "XdmTranslationServer::modify";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    if (unregisterAliases)
    {
        normalizeAliasList(endpoint.m_aliases);
        const XlaTblReturnCode code = XLA::XlaZoneTblModifier::unregisterEndpoint(endpoint.m_epId, endpoint.m_aliases);
        if (code != 0)
        {
            const XdmCatalogEnum mapped = interpretResponse(endpointName(), XDM_CAT_TRANSLATION_MODIFY_FAILED, code);
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpNotUnregistered, endpointName(), endpointKey(endpoint));
            return mapped;
        }
        if (m_successTrace)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpUnregistered, endpointName(), endpointKey(endpoint));
    }
    const XlaTblReturnCode code = XLA::XlaZoneTblModifier::updateEndpoint(endpoint);
    if (code != 0)
    {
        const XdmCatalogEnum mapped = interpretResponse(endpointName(), XDM_CAT_TRANSLATION_MODIFY_FAILED, code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpNotModified, endpointName(), endpointKey(endpoint));
        return mapped;
    }
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpModified, endpointName(), endpointKey(endpoint));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::Endpoint& endpoint, bool removeAliases)
{
    const char* fn = "XdmTranslationServer::remove";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    const int32_t aliasCount = endpoint.m_aliases.count();
    platform.addTranslationAccessCount(1);
    normalizeAliasList(endpoint.m_aliases);
    if (aliasCount > 0 && removeAliases)
        (void)XLA::XlaZoneTblModifier::removeAliases(endpoint.m_epId, endpoint.m_aliases);
    const XlaTblReturnCode code = XLA::XlaZoneTblModifier::removeEndpoint(endpoint.m_epId);
    const int id = endpointKey(endpoint);
    if (code != 0)
    {
        interpretResponse(code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpNotRemoved, endpointName(), id);
        return XDM_CAT_TRANSLATION_REMOVE_FAILED;
    }
    if (endpoint.m_data.m_accountAuth == kSubscriberServices)
        return XDM_CAT_SUCCESS;
    if (removeAssociatedEndpoint(id))
    {
        if (m_successTrace)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpRemoved, endpointName(), id);
    }
    else
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpNotRemoved, endpointName(), id);
    if (m_shmUndo.removeEpEncrypt(id))
    {
        if (m_successTrace)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpRemoved, endpointName(), id);
    }
    else
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpNotRemoved, endpointName(), id);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::AliasList& aliases, int endpointId)
{
    const char* fn = "XdmTranslationServer::create";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    normalizeAliasList(aliases);
    const XlaTblReturnCode code = XLA::XlaZoneTblModifier::addAliases(static_cast<uint32_t>(endpointId), aliases);
    if (code != 0)
    {
        const XdmCatalogEnum mapped =
            interpretResponse(xdmCategoryName(kAliasCategory), XDM_CAT_TRANSLATION_CREATE_FAILED, code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpAliasesNotCreated, endpointName(), endpointId);
        return mapped;
    }
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpAliasesCreated, endpointName(), endpointId);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::AliasList& aliases, int endpointId)
{
    const char* fn = "XdmTranslationServer::remove";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    normalizeAliasList(aliases);
    const XlaTblReturnCode code = XLA::XlaZoneTblModifier::removeAliases(static_cast<uint32_t>(endpointId), aliases);
    if (code != 0)
    {
        interpretResponse(code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpAliasesNotRemoved, endpointName(), endpointId);
        return XDM_CAT_TRANSLATION_REMOVE_FAILED;
    }
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpAliasesRemoved, endpointName(), endpointId);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::registerDynamic(XdmPlatform& platform, XLA::Endpoint& endpoint, bool keepAliases)
{
    const char* fn = "XdmTranslationServer::registerDynamic";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    normalizeAliasList(endpoint.m_aliases);
    const XlaTblReturnCode code =
        keepAliases ? XLA::XlaZoneTblModifier::registerEndpointKeepingAliases(endpoint.m_epId, endpoint.m_data,
                                                                             endpoint.m_aor, endpoint.m_ivtgNd,
                                                                             endpoint.m_clusterNodeId,
                                                                             endpoint.m_timeToLive)
                    : XLA::XlaZoneTblModifier::registerEndpoint(endpoint.m_epId, endpoint.m_data, endpoint.m_aliases,
                                                                endpoint.m_aor, endpoint.m_ivtgNd,
                                                                endpoint.m_clusterNodeId, endpoint.m_timeToLive);
    if (code != 0)
    {
        interpretResponse(code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpNotRegistered, endpointName(), endpointKey(endpoint));
        return XDM_CAT_TRANSLATION_CREATE_FAILED;
    }
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpRegistered, endpointName(), endpointKey(endpoint));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTranslationServer::unregisterDynamic(XdmPlatform& platform, XLA::Endpoint& endpoint)
{
    const char* fn = "XdmTranslationServer::unregisterDynamic";
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    platform.addTranslationAccessCount(1);
    normalizeAliasList(endpoint.m_aliases);
    const XlaTblReturnCode code = XLA::XlaZoneTblModifier::unregisterEndpoint(endpoint.m_epId, endpoint.m_aliases);
    if (code != 0)
    {
        interpretResponse(code);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpNotUnregistered, endpointName(), endpointKey(endpoint));
        return XDM_CAT_TRANSLATION_REMOVE_FAILED;
    }
    if (m_successTrace)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpUnregistered, endpointName(), endpointKey(endpoint));
    return XDM_CAT_SUCCESS;
}

bool XdmTranslationServer::createAssociatedEndpoint(int endpointId) const
{
    return m_shmUndo.createAssocEp(endpointId);
}

bool XdmTranslationServer::removeAssociatedEndpoint(int endpointId) const
{
    return m_shmUndo.removeAssocEp(endpointId);
}
} // namespace XDM
