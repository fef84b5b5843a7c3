// The parse of a dialog's local and remote URIs: filled for a dialog the far
// end opened, and written to the trace for either side.
#include "sipDialogBase.h"

#include "sipTrace.h"
#include "sipUriOffsetsMemo.h"
#include "uriOffsets.h"

#include <cinttypes>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
constexpr std::size_t kPartMax = 127;

void parseField(const char* text, sUriOffsets& out, const char* what)
{
    if (sipNameAddrOffsets(text, static_cast<int>(std::strlen(text)), out) != 0)
        SIP_TRACE(SIP_TRC_INFO, "LVL1:%s URI parsing has failed", what);
}

// " name=[value]" for a part the parser found, cut to 127 characters.
void addPart(std::string& line, const char* name, std::string_view value)
{
    if (value.empty())
        return;
    line += ' ';
    line += name;
    line += "=[";
    line.append(value.substr(0, kPartMax));
    line += ']';
}

// The text of a span inside the dialog's own URI field: a record copied
// from the partner carries the partner's text pointer, never followed.
std::string_view spanOf(std::string_view text, sUriSpan span)
{
    if (span.offset < 0 || span.length <= 0 || static_cast<std::size_t>(span.offset) + span.length > text.size())
        return {};
    return text.substr(static_cast<std::size_t>(span.offset), static_cast<std::size_t>(span.length));
}

void traceOne(const char* what, const char* field, const sUriOffsets& o)
{
    const std::string_view text(field);
    char head[160];
    std::snprintf(head, sizeof head, "Parsed %s URI: lr=%u npdi=%u userNpdi=%u port=%u ttl=%u scheme=%" PRIu64, what,
                  o.lr, o.npdi, o.userNpdi, o.port, o.ttl, o.scheme);
    std::string line = head;
    const struct
    {
        const char* name;
        sUriSpan span;
    } parts[] = {
        {"scheme", o.schemeText}, {"eplid", o.eplid},       {"elid", o.elid},     {"evlid", o.evlid},
        {"headers", o.headers},   {"oli", o.oli},           {"cpc", o.cpc},       {"otg", o.otg},
        {"rtag", o.rtag},         {"isup-oli", o.isupOli},  {"user", o.user},     {"rn", o.rn},
        {"host", o.host},         {"transport", o.transport}, {"userParam", o.userParam}, {"method", o.method},
        {"cic", o.cic},           {"dai", o.dai},           {"userCic", o.userCic}, {"userRn", o.userRn},
        {"userDai", o.userDai},
    };
    for (const auto& p : parts)
        addPart(line, p.name, spanOf(text, p.span));
    for (const sUriSpan& other : o.otherParams)
        addPart(line, "param", spanOf(text, other));
    for (const sUriSpan& other : o.userOtherParams)
        addPart(line, "userParam", spanOf(text, other));
    SIP_TRACE(SIP_TRC_DETAIL, "%s", line.c_str());
}
} // namespace

void cSipDialogBase::parseServerUris()
{
    parseField(m_localUri, m_localUriParsed, "local");
    parseField(m_remoteUri, m_remoteUriParsed, "remote");
}

void cSipDialogBase::traceParsedUriData() const
{
    if (!sipTraceOn(SIP_TRC_INFO))
        return;
    traceOne("local", m_localUri, m_localUriParsed);
    traceOne("remote", m_remoteUri, m_remoteUriParsed);
    const std::string targetUser = getRemoteTargetUser();
    SIP_TRACE(SIP_TRC_DETAIL, "Remote target user=[%s]", targetUser.substr(0, kPartMax).c_str());
}
