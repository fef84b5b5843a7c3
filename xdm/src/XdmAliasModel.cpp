// The alias model base: alias name and type rules, normalisation and
// identification.
#include "XdmAliasModel.h"

#include "XdmConvert.h"
#include "XdmNode.h"
#include "XdmServerTrace.h"
#include "XdmStringManip.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace XDM
{
XdmAlias::XdmAlias() { XdmAlias::clear(false); }

void XdmAlias::clear(bool derived)
{
    m_nodeId = 0;
    m_aliasId = 0;
    m_nodeName = "";
    m_aliasName = "";
    m_aliasType = -1;
    m_nodeAccAuth = -1;
    if (derived)
        XdmModel::clear(derived);
}

bool XdmAlias::normalizeAlias(const char* alias, std::size_t length, char* out, std::size_t outSize)
{
    const char* fn = "XdmAlias::normalizeAlias";
    if (out == nullptr || outSize == 0 || alias == nullptr || length == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Invalid input", fn, __LINE__);
        return false;
    }
    std::string user;
    std::string host;
    bool hasAt = false;
    if (!XdmNode::splitSipUri(alias, static_cast<int32_t>(length), user, host, hasAt))
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Invalid alias", fn, __LINE__);
    char bracketed[XDM_ALIAS_TEXT_SIZE];
    XdmNode::addBracketsToIpAddress(host.c_str(), bracketed, sizeof(bracketed));
    if (hasAt && alias[length - 1] == '@')
        // Nothing after the at sign: the split's stand-in host (the whole
        // alias) would double the text, so the alias stays as it is.
        std::snprintf(out, outSize, "%.*s", static_cast<int>(length), alias);
    else if (user.empty())
        std::snprintf(out, outSize, "%s", bracketed);
    else
        std::snprintf(out, outSize, "%s@%s", user.c_str(), bracketed);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %.*s->%s", fn, __LINE__, static_cast<int>(length), alias, out);
    return true;
}

bool XdmAlias::validateName(const AucString& name, AucString& reply, int strictness)
{
    const char* fn = "XdmAlias::validateName";
    const char* text = -name;
    for (const char* c = text; *c != '\0'; ++c)
    {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte > 0x20 && byte < 0x7F)
            continue;
        char line[200];
        std::snprintf(line, sizeof(line), "%.140s has invalid character %c", text, *c);
        reply = line;
        return false;
    }
    std::string user;
    std::string host;
    bool hasAt = false;
    XdmNode::splitSipUri(text, name.length(), user, host, hasAt);
    if (!user.empty())
    {
        if (user.size() > static_cast<std::size_t>(XdmNode::XDM_USER_MAX))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %s of %s is longer than %d", fn, __LINE__, user.c_str(), text,
                             XdmNode::XDM_USER_MAX);
            return false;
        }
        std::string error;
        if (!XdmNode::validateHost(host.c_str(), error))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Invalid alias: %s", fn, __LINE__, error.c_str());
            return false;
        }
    }
    return name.length() > 0 || strictness == XDM_ALLOW_DEFAULT;
}

bool XdmAlias::validateType(int32_t type, int strictness)
{
    if (type == XDM_ALIAS_SIP_URL)
        return true;
    return strictness == XDM_ALLOW_DEFAULT && type >= -3 && type <= -1;
}

XdmCatalogEnum XdmAlias::identify(AucString& out, int32_t id, const AucString& name, int32_t type)
{
    XdmModel::identify(out, id, name);
    if (type != -1)
    {
        const int16_t shortType = static_cast<int16_t>(type);
        const std::string text = std::string(-out) + "[" + StrAliasType(shortType) + "]";
        out = text.c_str();
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::identify() { return identify(m_identifier, m_aliasId, m_aliasName, m_aliasType); }

void XdmAlias::trimAndNormalizeAlias(char* alias, std::size_t length, std::size_t outSize)
{
    const char* fn = "XdmAlias::trimAndNormalizeAlias";
    if (alias == nullptr)
        return;
    char work[XDM_ALIAS_TEXT_SIZE];
    const std::size_t given = strnlen(alias, length);
    if (given > 0 && given < sizeof(work) &&
        XdmStringManip::trimSpaces(work, sizeof(work), alias, static_cast<unsigned>(given)))
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> alias [%.*s] after trimming: [%s]", fn, __LINE__,
                         static_cast<int>(given), alias, work);
    else
    {
        const std::size_t copied = given < sizeof(work) - 1 ? given : sizeof(work) - 1;
        std::memcpy(work, alias, copied);
        work[copied] = '\0';
    }
    normalizeAlias(work, std::strlen(work), alias, outSize);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> alias [%s] after normalizing: [%s]", fn, __LINE__, work, alias);
}
} // namespace XDM
