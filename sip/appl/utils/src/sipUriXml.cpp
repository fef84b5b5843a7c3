// Recording metadata of a call and the dialog-info documents.
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipUri.h"

#include <cstdio>
#include <ctime>

namespace
{
std::string nowText()
{
    char text[48];
    formatDate(static_cast<long>(std::time(nullptr)), text, sizeof(text));
    return text;
}

// User part of a URI: between the scheme and '@', at most 128 characters.
std::string userOf(const std::string& uri)
{
    const std::size_t colon = uri.find(':');
    const std::size_t start = colon == std::string::npos ? 0 : colon + 1;
    const std::size_t at = uri.find('@', start);
    if (at == std::string::npos)
        return std::string();
    return uri.substr(start, std::min<std::size_t>(at - start, 128));
}

std::string xmlEscaped(std::string text)
{
    sipEscapeCharsForXml(text);
    return text;
}

// A display name for a display attribute: escaped, then at most 60
// characters of the escaped text between quotes. A cut that would split an
// escape sequence ends before it, so that the body stays well-formed.
std::string quotedDisplay(const std::string& display)
{
    constexpr std::size_t kDisplayMax = 60;
    std::string text = xmlEscaped(display);
    if (text.size() > kDisplayMax)
    {
        text.resize(kDisplayMax);
        const std::size_t amp = text.rfind('&');
        if (amp != std::string::npos && text.find(';', amp) == std::string::npos)
            text.resize(amp);
    }
    return "\"" + text + "\"";
}
} // namespace

void formatDate(long seconds, char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = '\0';
    if (seconds == 0)
        return;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr)
        return;
    std::snprintf(buffer, size, "%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
}

sipRecInfo::sipRecInfo(const std::string& dataMode, cSipContext* ctx, std::size_t maxParticipants)
    : m_dataMode(dataMode), m_maxParticipants(maxParticipants)
{
    if (ctx != nullptr)
    {
        m_groupId = ctx->getSipRecInfo().m_groupId;
        m_sessionId = ctx->getSipRecInfo().m_sessionId;
        m_startTime = ctx->getSipRecInfo().m_startTime;
    }
}

bool sipRecInfo::nextParticipant(cSipContext* ctx, cSipDialogBase* dialog, sipRecParticipant& p) const
{
    if (m_participants.size() >= m_maxParticipants)
        return false;
    if (ctx != nullptr && dialog != nullptr)
    {
        const bool first = m_participants.empty();
        p.m_participantId = ctx->getSipRecInfo().m_participantId[first ? 0 : 1];
        p.m_aor = first ? dialog->getRemoteUri() : dialog->getLocalUri();
        p.m_name = userOf(p.m_aor);
    }
    return true;
}

void sipRecInfo::append(sipRecParticipant& p, int32_t send, int32_t recv)
{
    p.m_sendCount = send;
    p.m_recvCount = recv;
    m_participants.push_back(p);
}

void sipRecInfo::addParticipant(cSipContext* ctx, cSipDialogBase* dialog, int32_t send, int32_t recv,
                                bool associateNow, bool disassociateNow)
{
    sipRecParticipant p;
    if (!nextParticipant(ctx, dialog, p))
        return;
    if (associateNow)
        p.m_associateTime = nowText();
    else if (disassociateNow)
        p.m_disassociateTime = nowText();
    append(p, send, recv);
}

void sipRecInfo::addAssocParticipant(cSipContext* ctx, cSipDialogBase* dialog, int32_t send, int32_t recv)
{
    sipRecParticipant p;
    if (!nextParticipant(ctx, dialog, p))
        return;
    p.m_associateTime = m_startTime;
    append(p, send, recv);
}

void sipRecInfo::addDisassocParticipant(cSipContext* ctx, cSipDialogBase* dialog, int32_t send, int32_t recv,
                                        bool flag)
{
    sipRecParticipant p;
    if (!nextParticipant(ctx, dialog, p))
        return;
    p.m_disassociateTime = nowText();
    p.m_flag = flag;
    append(p, send, recv);
}

void sipRecInfo::addTransferToParticipant(cSipDialogBase* dialog, int32_t send, int32_t recv)
{
    if (m_participants.size() >= m_maxParticipants)
        return;
    // The participant joins now; it is named after the transfer target only
    // when the recording has its first participant and the dialog keeps a
    // target, else its id, address of record and name stay empty.
    sipRecParticipant p;
    if (!m_participants.empty() && dialog != nullptr && dialog->hasTransferTarget())
    {
        p.m_participantId = dialog->getTransferTargetId();
        p.m_aor = dialog->getTransferTargetAddr();
        p.m_name = dialog->getTransferTargetName();
    }
    p.m_associateTime = nowText();
    append(p, send, recv);
}

void constructDialogXmlHdr(std::string& out, int version, const std::string& entity)
{
    out = "<?xml version=\"1.0\"?>\r\n"
          "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\"\r\n"
          "\t\t version=\"" + std::to_string(version) + "\"\r\n"
          "\t\t state=\"full\"\r\n"
          "\t\t entity=\"" + xmlEscaped(entity) + "\">\r\n\t";
}

void addRemoteLocalInfo(std::string& out, const char* element, const std::string& display,
                        const std::string& identity, const std::string& target)
{
    out += "\t\t<" + std::string(element) + ">\r\n\t\t\t<identity";
    if (!display.empty())
        out += " display=" + display;
    out += ">" + xmlEscaped(identity) + "</identity>\r\n";
    if (!target.empty())
        out += "\t\t\t<target uri=\"" + xmlEscaped(target) + "\"/>\r\n";
    out += "\t\t</" + std::string(element) + ">\r\n";
}

void constructDialogXml(std::string& out, const std::string& dialogId, const std::string& callId,
                        const std::string& localTag, const std::string& remoteTag, const std::string& direction,
                        const std::string& state, const std::string& localIdentity, const std::string& localDisplay,
                        const std::string& remoteIdentity, const std::string& remoteDisplay,
                        const std::string& remoteTarget)
{
    out = "<dialog id=\"" + xmlEscaped(dialogId) + "\" call-id=\"" + xmlEscaped(callId) + "\"\r\n\t\t";
    if (!localTag.empty())
        out += "local-tag=\"" + xmlEscaped(localTag) + "\" ";
    if (!remoteTag.empty())
        out += "remote-tag=\"" + xmlEscaped(remoteTag) + "\" ";
    out += "direction=\"" + xmlEscaped(direction) + "\">\r\n";
    out += "\t\t<state>" + xmlEscaped(state) + "</state>\r\n";
    if (!localDisplay.empty() || !localIdentity.empty())
        addRemoteLocalInfo(out, "local", localDisplay.empty() ? std::string() : quotedDisplay(localDisplay),
                           localIdentity, std::string());
    if (!remoteDisplay.empty() || !remoteIdentity.empty() || !remoteTarget.empty())
        addRemoteLocalInfo(out, "remote", remoteDisplay.empty() ? std::string() : quotedDisplay(remoteDisplay),
                           remoteIdentity, remoteTarget);
    out += "\t</dialog>\r\n";
}
