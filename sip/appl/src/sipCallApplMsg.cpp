// URI building of the basic call application: the To and From parties of
// an outgoing INVITE composed from the call's URI data into SIP or tel URIs
// and stored in the dialog, the public number of an endpoint, and the reset
// of a dialog's remote target.
#include "sipCallAppl.h"

#include "XlaEpInfo.h"
#include "sipCmnUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "uriOffsets.h"

#include <cstring>
#include <string>

namespace
{
// A SIP URI composed piece by piece into a caller's buffer of
// SIP_URI_BUFFER_SIZE bytes: "sip:", at most 251 characters, the NUL. A
// piece is written only when its length and its prefix's are below the
// room left; one that does not fit empties the room, so every later piece
// is dropped too and the text is never cut inside a piece.
class cUriComposer
{
public:
    cUriComposer(char* buffer, const char* party) : m_buffer(buffer), m_party(party)
    {
        std::strcpy(m_buffer, "sip:");
        m_length = 4;
    }
    ~cUriComposer() { m_buffer[m_length] = '\0'; }

    int space() const { return m_space; }
    // Writes prefix + value when value is not empty: false when it did not
    // fit (traced under name).
    bool piece(const char* name, const char* prefix, const std::string& value)
    {
        if (value.empty())
            return true;
        const int need = static_cast<int>(std::strlen(prefix) + value.size());
        if (need >= m_space)
        {
            SIP_TRACE(SIP_TRC_INFO, "%s URI %s does not fit, length: %d, space remaining: %d", m_party, name,
                      static_cast<int>(value.size()), m_space);
            m_space = 0;
            return false;
        }
        append(prefix);
        append(value.c_str());
        return true;
    }
    // A flag parameter (";npdi", ";lr"): needs room for itself and the NUL.
    void flag(const char* name, const char* text)
    {
        const int need = static_cast<int>(std::strlen(text)) + 1;
        if (need > m_space)
        {
            SIP_TRACE(SIP_TRC_INFO, "%s URI %s does not fit, length: %d, space remaining: %d", m_party, name,
                      static_cast<int>(std::strlen(text)), m_space);
            m_space = 0;
            return;
        }
        append(text);
    }
    // The user: 1 to 250 characters, else nothing (a longer one empties the room).
    bool user(const std::string& user)
    {
        if (user.empty())
            return false;
        if (user.size() > 250)
        {
            SIP_TRACE(SIP_TRC_INFO, "%s URI User does not fit, length: %d, space remaining: %d", m_party,
                      static_cast<int>(user.size()), m_space);
            m_space = 0;
            return false;
        }
        append(user.c_str());
        return true;
    }
    // The host; the fit test counts one character for "@" whether or not it
    // is written.
    void host(const std::string& host, bool afterUser)
    {
        if (host.empty())
            return;
        if (static_cast<int>(host.size()) + 1 >= m_space)
        {
            SIP_TRACE(SIP_TRC_INFO, "%s URI Host does not fit, length: %d, space remaining: %d", m_party,
                      static_cast<int>(host.size()), m_space);
            m_space = 0;
            return;
        }
        if (afterUser)
            append("@");
        append(host.c_str());
    }
    // The pieces after the host, in their fixed order.
    void params(const sTempUriData::sUrl& url)
    {
        if (url.m_port != 0)
            piece("Port", ":", std::to_string(url.m_port));
        piece("RN", ";rn=", url.m_rn);
        if ((url.m_flags & sTempUriData::URL_FLAG_NPDI) != 0)
            flag("NPDI", ";npdi");
        piece("Transport", ";transport=", url.m_transport);
        piece("User Parameter", ";user=", url.m_userParam);
        piece("Method", ";method=", url.m_method);
        if (url.m_ttl > 0)
            piece("TTL", ";ttl=", std::to_string(url.m_ttl));
        piece("MAddr", ";maddr=", url.m_maddr);
        if ((url.m_flags & sTempUriData::URL_FLAG_LR) != 0)
            flag("LR", ";lr");
        piece("Other Parameters", ";", url.m_otherParams);
    }

private:
    void append(const char* text)
    {
        const int n = static_cast<int>(std::strlen(text));
        std::memcpy(m_buffer + m_length, text, static_cast<std::size_t>(n));
        m_length += n;
        m_space -= n;
    }

    char* m_buffer;
    const char* m_party;
    int m_length = 0;
    int m_space = 251;
};

// The URI data of the application's call, traced when missing.
sTempUriData* uriDataOf(cSipBaseCallpAppl& appl)
{
    cSipContext* ctx = appl.getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s] LVL1:Null context", appl.getKey());
        return nullptr;
    }
    sTempUriData* data = ctx->getTempUriData();
    if (data == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "[%s] LVL1:Null temp uri data", appl.getKey());
    return data;
}

// Parses a dialog's URI text into its offsets; a failure keeps the text.
void parseUri(const char* text, sUriOffsets& offsets, const char* which, const char* key)
{
    if (parseNameAddr2Offsets(text, static_cast<int>(std::strlen(text)), offsets) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "[%s] LVL1:%s URI parsing has failed", key, which);
}
} // namespace

void cSipCallAppl::setSipToUri(char* buffer, const char* host)
{
    const sTempUriData* data = uriDataOf(*this);
    if (data == nullptr || buffer == nullptr)
        return;
    const sTempUriData::sUrl& url = data->m_to.m_url;
    cUriComposer uri(buffer, "To");
    const bool user = uri.user(url.m_user);
    if (host != nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "[%s] To URI Host from parameter: %s", getKey(), host);
    else
        SIP_TRACE(SIP_TRC_DETAIL, "[%s] To URI Host from context: %s", getKey(), url.m_host.c_str());
    uri.host(host != nullptr ? std::string(host) : url.m_host, user);
    uri.params(url);
}

void cSipCallAppl::setSipFromUri(char* buffer)
{
    const sTempUriData* data = uriDataOf(*this);
    if (data == nullptr || buffer == nullptr)
        return;
    const sTempUriData::sUrl& url = data->m_from.m_url;
    cUriComposer uri(buffer, "From");
    SIP_TRACE(SIP_TRC_DETAIL, "[%s] From URI User: %s", getKey(), url.m_user.c_str());
    const bool user = uri.user(url.m_user);
    // A user holding "@" names its host already: no host, no port.
    if (url.m_user.find('@') != std::string::npos)
    {
        sTempUriData::sUrl rest = url;
        rest.m_port = 0;
        uri.params(rest);
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "[%s] From URI Host from context: %s", getKey(), url.m_host.c_str());
    if (url.m_host.size() <= 79)
        uri.host(url.m_host, user);
    uri.params(url);
}

void cSipCallAppl::setRemoteUri(cSipDialogBase* dialog, const char* host)
{
    sTempUriData* data = uriDataOf(*this);
    if (data == nullptr)
        return;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s] LVL1:Null dialog pointer", getKey());
        return;
    }
    std::string remote;
    switch (data->m_to.m_uriType)
    {
    case sTempUriData::URI_TYPE_SIP:
    {
        dialog->setRemoteDisplayName(data->m_to.m_displayName);
        char buffer[SIP_URI_BUFFER_SIZE];
        setSipToUri(buffer, host);
        remote = buffer;
        break;
    }
    case sTempUriData::URI_TYPE_TEL: remote = "tel:" + data->m_to.m_url.m_user; break;
    case sTempUriData::URI_TYPE_COMPLETE: remote = data->m_calledPartyUri; break;
    default: SIP_TRACE(SIP_TRC_ERROR, "[%s] LVL1:Unknown URI type received in the request..", getKey()); break;
    }
    dialog->setUris(remote, dialog->getLocalUri());
    parseUri(dialog->m_remoteUri, dialog->m_remoteUriParsed, "remote", getKey());
}

void cSipCallAppl::setLocalUri(cSipDialogBase* dialog, const char* localTag)
{
    sTempUriData* data = uriDataOf(*this);
    if (data == nullptr)
        return;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s] LVL1:Null dialog pointer", getKey());
        return;
    }
    std::string local;
    switch (data->m_from.m_uriType)
    {
    case sTempUriData::URI_TYPE_SIP:
    {
        dialog->setLocalDisplayName(data->m_from.m_displayName);
        char buffer[SIP_URI_BUFFER_SIZE];
        setSipFromUri(buffer);
        buffer[SIP_URI_BUFFER_SIZE - 1] = '\0';
        local = buffer;
        break;
    }
    case sTempUriData::URI_TYPE_TEL: local = "tel:" + data->m_from.m_url.m_user; break;
    default: SIP_TRACE(SIP_TRC_ERROR, "[%s] Unknown URI type received in the FROM header.", getKey()); break;
    }
    dialog->setUris(dialog->getRemoteUri(), local);
    parseUri(dialog->m_localUri, dialog->m_localUriParsed, "local", getKey());
    if (localTag != nullptr)
        dialog->setLocalTag(localTag);
}

int cSipCallAppl::sipGetDnFromURI(int epId, char* out, int size)
{
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s] LVL1:Null context", getKey());
        return 1;
    }
    XLA::XlaEpInfoReqMsg request;
    std::strcpy(request.m_requester, SIP_XLA_REQUESTER);
    request.m_numAliases = 1;
    request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    std::snprintf(request.m_aliases[0].m_text, sizeof request.m_aliases[0].m_text, "%d", epId);
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(request, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s] EP Profile not found in XLA shared memory", getKey());
        return 1;
    }
    const int rc = sipGetSubscriberPublicDN(out, size, reply.m_subscriberIndex);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "[%s] LVL1:Unable to find the subDn using EP Profile Id.", getKey());
    return rc;
}

void cSipCallAppl::setRemoteTarget(cSipDialogBase* dialog, const char*, const char*, int, std::string&, bool, int)
{
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s] LVL1:Null context", getKey());
        return;
    }
    if (dialog == nullptr)
        return;
    // As the INVITE handler calls it, the composed target is empty: the
    // dialog's remote target is reset (the dialog layer takes no empty
    // target, so the text and its offsets are cleared here).
    dialog->m_remoteTargetSet.m_contact[0] = '\0';
    dialog->m_remoteTargetSet.m_offsets = sUriOffsets{};
    SIP_TRACE(SIP_TRC_DETAIL, "[%s] Remote Target Populated in Dialog is %s", getKey(),
              dialog->getRemoteTarget().c_str());
}
