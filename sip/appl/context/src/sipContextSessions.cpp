// Endpoint of a call leg and the call's share of its endpoint's or host's
// session counts; the error response of a call through its application.
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnTxUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipWarningHeader.h"
#include "sipXlaInterface.h"
#include "aliasList.h"

#include "embeddedHeader.h"

#include <cstring>
#include <string>

namespace
{
// Pieces of a URI as copies, so they outlive the parser and the text they came from. A port of 0
// and an empty transport mean that the URI named none; the callers then fill in a default.
struct sUriParts
{
    std::string user;
    std::string host;
    uint32_t port = 0;
    bool tls = false;
    std::string transport;  // the transport parameter's value, empty without one
};

// User, host and port of a URI or name-address text; false when it does not
// parse.
bool uriParts(std::string_view text, sUriParts& out)
{
    // An empty text is a normal case, for example m_reqUri after a URN, and is turned away before
    // the parser is set up.
    if (text.empty())
        return false;
    cUriParser p(text.data(), static_cast<unsigned>(text.size()));
    if (p.Parse() != 0)
        return false;
    // userLength may be negative, and cast directly it would become a huge size, so it is raised
    // to 0 first.
    out.user.assign(p.user, static_cast<std::size_t>(p.userLength > 0 ? p.userLength : 0));
    out.host.assign(p.host, p.hostLength);
    out.port = p.port;
    // Either the secure scheme or the transport parameter is enough. The whole text is searched,
    // so parameters outside the angle brackets count as well.
    out.tls = text.find("sips:") != std::string::npos || text.find("transport=tls") != std::string::npos ||
              text.find("transport=TLS") != std::string::npos;
    if (const std::size_t at = text.find("transport="); at != std::string_view::npos)
    {
        // 10 is the length of "transport=". The value ends at the next separator:
        // ";transport=tcp;lr>" gives "tcp", and without a separator the rest of the text is taken.
        const std::string_view value = text.substr(at + 10);
        out.transport.assign(value.substr(0, value.find_first_of(";>?& ")));
    }
    return true;
}

int defaultPort(bool tls)
{
    return tls ? 5061 : 5060;
}

// The port of a URI of an outgoing set-up, or the default of its transport
// (a "sips:" URI is TLS), as the URI's text in the dialog reads later.
int tempUrlPort(const cTempSipUrl& url)
{
    // An explicit port wins, then the secure flag, then the named transport. The transport code is
    // asked last, where 2 leads to 5061 and any other value to 5060.
    if (url.m_port != 0)
        return url.m_port;
    if ((url.m_flags & sTempUriData::URL_FLAG_SECURE) != 0)
        return defaultPort(true);
    if (!url.m_transport.empty())
        return protocolDefaultPortInt(url.m_transport);
    return defaultPort(url.m_transportCode == 2);
}
}  // namespace

// ---- endpoint of the call leg ----------------------------------------------------

void cSipContext::getEndpointUser(char* buffer) const
{
    // The buffer must hold at least 129 bytes: the server side writes up to 128 characters and a
    // NUL. With no dialog on the server side nothing is written, so a caller clears the buffer
    // beforehand, as getKeyForEndpoint does.
    if (buffer == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "LVL1:cSipContext::getEndpointUser - null pointer");
        return;
    }
    sUriParts parts;
    if (m_uaType != UA_SERVER)
    {
        // The user the INVITE goes to: the request URI of the URI data while
        // the set-up is being built, then the call's request URI, which the
        // set-up hands over once the INVITE is out. To is no measure: a
        // diverted call's To names the originally called party.
        if (const sTempUriData* temp = getTempUriData(); temp != nullptr)
            parts.user = temp->m_reqUri.m_url.m_user;
        else
            uriParts(m_reqUri, parts);
        std::strncpy(buffer, parts.user.c_str(), 127);
        // strncpy writes no NUL when the source fills the whole count, so it is set here: at index
        // 4 for "4711", at 127 for a user of 130 characters.
        buffer[std::min<std::size_t>(parts.user.size(), 127)] = '\0';
        return;
    }
    const cSipDialogBase* dialog = getApplicationDialog();
    if (dialog == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId,
                       "LVL1:cSipContext::getEndpointUser - no dialog (server side)");
        return;
    }
    // The remote URI names the caller on the server side. If it does not parse, the user stays
    // empty and so does the buffer.
    uriParts(dialog->remoteUriView(), parts);
    std::strncpy(buffer, parts.user.c_str(), 128);
    buffer[std::min<std::size_t>(parts.user.size(), 128)] = '\0';
}

// The outputs are written only when the stored URI parses. A port of 0 means that the URI has
// none; unlike getEndpointHostPort, no default is put in its place.
bool cSipContext::getRequestUriParts(std::string& user, std::string& host, uint32_t& port) const
{
    sUriParts parts;
    if (!uriParts(m_reqUri, parts))
        return false;
    user = parts.user;
    host = parts.host;
    port = parts.port;
    return true;
}

// Builds "host:port", the name under which the host session counters are kept. The port is filled
// in even where the URI has none, so siteA and siteA:5060 over a transport with that default count
// as one host. When a needed dialog is missing, out stays as it was.
void cSipContext::getEndpointHostPort(std::string& out) const
{
    const cSipDialogBase* dialog = getApplicationDialog();
    sUriParts parts;
    if (m_uaType == UA_SERVER)
    {
        if (dialog == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId,
                           "LVL1:cSipContext::getEndpointHostPort - no dialog (server side)");
            return;
        }
        // The remote target is the far end's Contact, which tells where it is reached, while the
        // remote URI only tells who it is.
        uriParts(dialog->remoteTargetView(), parts);
    }
    else if (const sTempUriData* temp = getTempUriData(); temp != nullptr)
    {
        // No dialog yet: the To URI of the set-up names the far end.
        const cTempSipUrl& to = temp->m_to.m_url;
        const int port = tempUrlPort(to);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "using temp uri");
        // Without a port the transport's default port stands in.
        if (to.m_port == 0)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "client side: contact transport = %s",
                           to.m_transport.c_str());
        // The host is cut to 128 characters here as in the last line of this method, so a long
        // name gives the same text before and after the dialog exists.
        out = to.m_host.substr(0, 128) + ":" + std::to_string(port);
        return;
    }
    else
    {
        // This return also protects the transport test further down, which reads the dialog on the
        // client side without another null check.
        if (dialog == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId,
                           "LVL1:cSipContext::getEndpointHostPort - no dialog (client side)");
            return;
        }
        uriParts(dialog->remoteUriView(), parts);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "client side: port in dialog=%d",
                       static_cast<int>(parts.port));
    }
    // Without a port the server side takes its contact's transport, the
    // client side the transport of its dialog.
    const bool tls = m_uaType == UA_SERVER ? parts.tls : dialog->m_transportType == WIB_TT_TLS;
    // A client call over TLS to siteA without a port gives 5061, and over another transport 5060.
    const uint32_t port = parts.port != 0 ? parts.port : static_cast<uint32_t>(defaultPort(tls));
    // Without a port in the contact its transport's default port stands in.
    if (m_uaType == UA_SERVER && parts.port == 0)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "server side: contact transport = %s, port=%d",
                       parts.transport.c_str(), static_cast<int>(port));
    out = parts.host.substr(0, 128) + ":" + std::to_string(port);
}

void cSipContext::getKeyForEndpoint(std::string& key) const
{
    // The key the call was counted under wins over one made from its URIs, which may have changed
    // since.
    if (m_sessionKey[0] != '\0')
    {
        key = m_sessionKey;
        return;
    }
    // Sized for the 128 characters and NUL of getEndpointUser, and cleared because that method may
    // return without writing.
    char user[129] = {};
    getEndpointUser(user);
    key = user;
    // A subscriber's key is the bare number, such as "4711". Others get the far end added, as in
    // "4711@siteA:5060".
    if (m_bits.m_wibSubscriber)
        return;
    std::string hostPort;
    getEndpointHostPort(hostPort);
    key += "@" + hostPort;
}

// key is an output: it comes back with the name that was searched, also when no record exists and
// the result is null.
cUagateEndPointInfo* cSipContext::findEndPoint(std::string& key) const
{
    getKeyForEndpoint(key);
    cUagateEndPointInfo* rec = sipCallStore().findEndPoint(key.c_str());
    if (rec == nullptr)
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "LVL1:cSipContext::findEndPoint FAILED for %s ",
                       key.c_str());
    return rec;
}

int cSipContext::getNumberOfSession(const std::string& key, cUagateEndPointInfo*& rec) const
{
    rec = sipCallStore().findEndPoint(key.c_str());
    if (rec == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "LVL1:SESSION-ERROR (%d): failed to find endPoint = %s ",
                       static_cast<int>(m_threadId), key.c_str());
        // -1 keeps a missing record apart from a record with no voice sessions, which gives 0. rec
        // is null in this case.
        return -1;
    }
    return rec->getSessionCount(SIP_EP_SESSION_VOICE);
}

// ---- session accounting of the call --------------------------------------------------

int cSipContext::sessionLimit() const
{
    // Separate limits take the place of the common one as soon as one of them is set: 4
    // originating and 6 terminating give 10. For a subscriber a total of 0 means no limit.
    if (m_maxOrigSessions != 0 || m_maxTermSessions != 0)
        return m_maxOrigSessions + m_maxTermSessions;
    return m_maxSessions;
}

namespace
{
void syncRecord(cUagateEndPointInfo* rec)
{
    // The operation is stored before the sync is started, so that setUpEndpointSync finds it set.
    rec->m_syncOperation = eOpSendEpInfoData;
    rec->setUpEndpointSync();
}

// A table check of the record under its mutex.
void verifyLocked(cUagateEndPointInfo* rec)
{
    // The lock is held until the function ends. If it cannot be had, the check is skipped rather
    // than run on a table others may be changing.
    cSipEpMutexLock lock(cSipEpMutexLock::EP_INFO);
    if (lock.locked())
        rec->verifySessionTable(false);
}
}  // namespace

// Counts the call in one of two ways: a subscriber gets a row in its endpoint record, anyone else
// adds to the counters of its host. Result 1 means that the call was refused or could not be
// counted. A 0 does not prove that it was counted: calls without a limit, count-only requests and
// an IM call just answered with 486 return it too.
int cSipContext::updateMultipleSessionInfo(const std::string& user, const std::string& hostPort, int& voiceCount,
                                           void*& endpointRecord, bool countOnly, bool sessionTimerSupported,
                                           bool* maxSessionLimitReached)
{
    const bool traced = isCallTraced();
    const int thread = static_cast<int>(m_threadId);
    // QSIG calls take no part in the accounting and leave the output arguments untouched;
    // decrementMultipleSession skips their host counters in turn.
    if (m_applType == SIP_APPL_QSIG)
        return 0;
    const int limit = sessionLimit();
    if (m_bits.m_wibSubscriber)
    {
        // Without a number the call names no endpoint: a record under an
        // empty key would gather unrelated calls.
        if (user.empty())
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "LVL1:SESSION-ERROR (%d): no endpoint number to count the call on", thread);
            return 1;
        }
        cSipCallStore& store = sipCallStore();
        // An existing record is looked for first, so that further calls of the same number share
        // one record and one count.
        cUagateEndPointInfo* rec = store.findEndPoint(user.c_str());
        if (rec == nullptr)
            rec = store.createEndPoint(user.c_str());
        if (rec == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "LVL1:SESSION-ERROR (%d): Shared Memory create end point Failed, %s", thread, user.c_str());
            return 1;
        }
        // The call keeps the key its record is under: what it later reads
        // of its dialog or URIs may name it otherwise, or not at all.
        if (m_sessionKey[0] == '\0' && user.size() <= SIP_CTX_SESSION_KEY_MAX)
            sipCopyText(m_sessionKey, static_cast<int>(sizeof m_sessionKey), user.c_str());
        rec->setSessionTimerSupported(sessionTimerSupported);
        syncRecord(rec);
        // Read before this call is added: the voice limit below is tested against the calls that
        // were there already.
        voiceCount = rec->getSessionCount(SIP_EP_SESSION_VOICE);
        endpointRecord = rec;
        // A count-only request ends up with the record found or created, synced and its count
        // read, but adds no row for the call.
        if (!countOnly)
        {
            if (m_bits.m_imCall)
            {
                // IM sessions have their own count but share the limit with voice: with a limit of
                // 2, two voice calls do not keep an IM call out.
                const int n = rec->getSessionCount(SIP_EP_SESSION_IM);
                if (limit == 0 || n < limit)
                {
                    if (rec->addSession(this, cUagateEndPointInfo::getIMSessionCtxRange()) != 0)
                    {
                        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:Failed to add IM session to EndPoint(%s)",
                                       user.c_str());
                        return 1;
                    }
                    syncRecord(rec);
                }
                else if (rec->m_sessionTimerSupported)
                {
                    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Max Session for IM Calls reached, release this call.");
                    // An originator just gets the 1. Otherwise the INVITE is answered with 486
                    // and, once that is handed over, the result is 0.
                    if (m_bits.m_sessionOriginator)
                    {
                        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "LVL1: Invalidate Session State for this call");
                        return 1;
                    }
                    if (sipbuildAndSendErrMsg(486, "INVITE", "Max Session for IM Calls Reached.", WARN_MISCELLANEOUS) != 0)
                    {
                        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:486 Response building and sending error.");
                        return 1;
                    }
                    syncRecord(rec);
                    return 0;
                }
                else
                {
                    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                                   "LVL1:Session Timer is not supported for IM Only calls, so no call restriction "
                                   "applied.");
                    syncRecord(rec);
                    return 0;
                }
            }
            else if (limit == 0 || voiceCount < limit)
            {
                // voiceCount does not include this call yet: with a limit of 2 and one call
                // present the second is added, while a third takes the branch below.
                if (rec->addSession(this, cUagateEndPointInfo::getVoiceSessionCtxRange()) != 0)
                {
                    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                                   "LVL1:SESSION-ERROR (%d):  Failed to add voice session to EndPoint(%s)", thread,
                                   user.c_str());
                    return 1;
                }
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "SESSION-INFO (%d): Sucessfully added voice session to EndPoint(%s)", thread, user.c_str());
                syncRecord(rec);
            }
            else
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                               "LVL1:SESSION-ERROR (%d): Max Session Count  (%d) is equal or less than call Count (%d) on "
                               "the end point %s",
                               thread, limit, voiceCount, user.c_str());
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "Verifying epInfo object for %s due to voiceCtx count (%d) >= maxSessions (%d)",
                               user.c_str(), voiceCount, limit);
                // The refusal stands whatever the table check finds, since the count is not read
                // again before the return.
                verifyLocked(rec);
                return 1;
            }
        }
        // Read again because a row may have been added since. A call that has just reached the
        // limit, say the second of two, is still accepted; it only triggers the table check.
        voiceCount = rec->getSessionCount(SIP_EP_SESSION_VOICE);
        if (limit != 0 && voiceCount >= limit)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "Verifying epInfo object for %s due to voiceCtx count (%d) >= maxSessions (%d)", user.c_str(),
                           voiceCount, limit);
            verifyLocked(rec);
            // The check may change the table, so the caller gets the count as it stands
            // afterwards.
            voiceCount = rec->getSessionCount(SIP_EP_SESSION_VOICE);
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "LVL1:successfully updateMultipleSessionInfo, SESSION-INFO (%d): endPoint = %s current voice "
                       "session count = %d and max session %d",
                       thread, user.c_str(), voiceCount, limit);
        return 0;
    }

    // Another switch's or an unregistered endpoint: the host counters.
    const cSipBaseCallpAppl* appl = getSipAppl();
    const bool timerEnabled = appl != nullptr && appl->isSessionTimerEnable();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                   "FRN 1790: maxSessionLimitReached:%d,sessionTimerSupported:%d, UserAgentType:%d, "
                   "isSessionTimerEnable:%d",
                   maxSessionLimitReached != nullptr && *maxSessionLimitReached ? 1 : 0, sessionTimerSupported ? 1 : 0,
                   m_uaType, timerEnabled ? 1 : 0);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                   "FRN 1790: WiBSubscriberFlag:%d MaxSessions:%d,maxOrigSessions:%d,maxTermsessions:%d",
                   static_cast<int>(m_bits.m_wibSubscriber), m_maxSessions, m_maxOrigSessions, m_maxTermSessions);
    // decrementMultipleSession makes the same two tests. They have to stay alike, or a call would
    // be taken off a counter it was never added to.
    if (limit <= 0 || !timerEnabled)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "Max Session limit not provisioned or the SessionTimer not Supported.");
        return 0;
    }
    int result = 0;
    // Raised before the limits are compared, so the counts below include this call. A received
    // INVITE counts as originating, because from the host's side it placed the call.
    if (m_uaType == UA_SERVER)
        cUagateEndPointInfo::incrementHostOrigSessionCount(hostPort);
    else if (m_uaType == UA_CLIENT)
        cUagateEndPointInfo::incrementHostTermSessionCount(hostPort);
    else
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "FRN 1790: Unknown UA Type ");
        result = 1;
    }
    bool reached = false;
    if (m_maxOrigSessions > 0 || m_maxTermSessions > 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "FRN 1790: Seperate limits provisioned");
        if (m_uaType == UA_SERVER)
        {
            // Strictly less, as the count includes this call: a limit of 10 lets the tenth through
            // (10 < 10 is false) and stops the eleventh (10 < 11).
            reached = m_maxOrigSessions < cUagateEndPointInfo::getHostOrigSessionCount(hostPort);
            if (reached)
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "FRN 1790:Max session reached for originating counter");
        }
        else
        {
            // A limit of 0 beside a set originating limit admits no terminating call: the first
            // one already gives 0 < 1.
            reached = m_maxTermSessions < cUagateEndPointInfo::getHostTermSessionCount(hostPort);
            if (reached)
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "FRN 1790:Max session reached for terminating counter");
        }
    }
    else
    {
        const int orig = cUagateEndPointInfo::getHostOrigSessionCount(hostPort);
        const int term = cUagateEndPointInfo::getHostTermSessionCount(hostPort);
        // A negative count is taken as 0, so 3 originating and -1 terminating make 3 and not 2.
        const int total = (orig > 0 ? orig : 0) + (term > 0 ? term : 0);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "FRN 1790: Max Session Limit provisioned; Present total Count(orig+term):%d", total);
        reached = limit < total;
        if (reached)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "FRN 1790: Max Limit reached");
    }
    if (reached)
    {
        // The flag is set here but not cleared on the other paths, so the caller has to start it
        // at false.
        if (maxSessionLimitReached != nullptr)
            *maxSessionLimitReached = true;
        return 1;
    }
    return result;
}

// Finds the endpoint's id by asking for its number and host. epId is written only on success, so a
// caller must look at the result first.
bool cSipContext::sipSessionCountEndpoint(int32_t& epId) const
{
    const bool traced = isCallTraced();
    std::string number;
    std::string host;
    const cSipDialogBase* dialog = getApplicationDialog();
    sUriParts parts;
    if (m_uaType == UA_SERVER)
    {
        if (dialog == nullptr)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "ACAR-ERROR: No dialog found (server side)");
        else
        {
            if (uriParts(dialog->remoteUriView(), parts))
                number = parts.user.substr(0, 128);
            sUriParts contact;
            // The host comes from the Contact while the number comes from the remote URI, as in
            // getEndpointHostPort and getEndpointUser.
            if (uriParts(dialog->remoteTargetView(), contact))
                host = contact.host.substr(0, 128);
        }
    }
    else
    {
        // A client call takes its number from the request URI, which names the party the INVITE
        // was sent to.
        if (uriParts(m_reqUri, parts))
            number = parts.user;
        sUriParts remote;
        if (dialog != nullptr && uriParts(dialog->remoteUriView(), remote))
            host = remote.host;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "ACAR-INFO: targetDn = %s, contactHost = %s", number.c_str(),
                   host.c_str());
    aliasList list;
    list.setAlias(0, number.c_str());
    list.setAlias(1, host.c_str());
    list.m_searchOrder = 1;
    XLA::XlaEpInfoReplyMsg reply;
    // An empty number ends the search before the lookup, so an id found by the host alone is not
    // reported for the call.
    if (number.empty() || getEpstateFromXLA(&list, reply, nullptr, false) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "ACAR-ERROR: Failed to determine epId for callback Notification.");
        return false;
    }
    epId = reply.m_epId;
    return true;
}

// Reverses the counting of updateMultipleSessionInfo: a subscriber's row leaves its record, and
// other calls come off the host counters. syncToPartner decides whether the change or removal of
// the record is passed on.
void cSipContext::decrementMultipleSession(bool syncToPartner)
{
    const bool traced = isCallTraced();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Current Context %p", static_cast<void*>(this));
    if (m_bits.m_wibSubscriber)
    {
        // Only a call that counted on a record is taken off one, under the
        // key it kept, and only once.
        if (m_sessionKey[0] == '\0')
        {
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "decrementMultipleSession: no endpoint record kept");
            return;
        }
        // Copied first, because the next line empties the field. Clearing it before the lookup
        // makes a second call return at the test above, even if this one fails further down.
        const std::string key = m_sessionKey;
        m_sessionKey[0] = '\0';
        cUagateEndPointInfo* rec = sipCallStore().findEndPoint(key.c_str());
        if (rec == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "LVL1:EXITING decrementMultipleSession: Unable to find Endpoint Table for = %s", key.c_str());
            return;
        }
        // The type must be the one the row was added under, so m_imCall must not change while the
        // call is counted.
        const SipEpInfoSessionType type = m_bits.m_imCall ? cUagateEndPointInfo::getIMSessionCtxRange()
                                                          : cUagateEndPointInfo::getVoiceSessionCtxRange();
        if (rec->removeSession(this, type) != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:SESSON-ERROR: removeVoiceSession Failed for ep=%s",
                           key.c_str());
        // Taken after the removal, so the notification and the traces show the sessions that are
        // left. It counts voice sessions even when an IM call ends.
        const int count = rec->getSessionCount(SIP_EP_SESSION_VOICE);
        if (rec->m_acarSubsFlag)
        {
            // The call-completion scan service asked to hear of the
            // endpoint's sessions: it is told the new count.
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "ACAR-INFO: Subscription  bit for dn (%s) is set by ACAR",
                           key.c_str());
            int32_t epId = 0;
            if (sipSessionCountEndpoint(epId))
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "ACAR-INFO: Sending Current Session count (%d) and endPoint (%d).", count,
                               static_cast<int>(epId));
                if (sipSendAcarNotifyMsg(count, "ccscanactive", epId) != 0)
                    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                                   "ACAR-ERROR: Failed to send Session Count Notification.");
            }
        }
        // A record marked busy-line may belong to another call. It may go only if this context
        // carries the mark too, and then the record's mark is cleared; otherwise it stays even
        // without sessions.
        bool mayDelete = true;
        if (rec->m_busyLineFlag)
        {
            if (m_bits.m_ctxBusyLineFlag)
            {
                rec->m_busyLineFlag = false;
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "Both Endpoint and Context Busy Line flags are set - clear Endpoint flag");
            }
            else
            {
                mayDelete = false;
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "EXO/SILM-INFO: Endpoint Busy Line flag is set but not Context Busy Line flag - Do not "
                               "delete endpoint (different call). EP call count = %d.",
                               count);
            }
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) SESSION-INFO: removed call %s, Endpoint call count = %d.",
                       "decrementMultipleSession", key.c_str(), count);
        // Sessions of any type keep the record: an IM session left behind is enough, although the
        // voice count is 0. After removeEpInfo the pointer must not be used any more, hence the
        // sync in the other branch only.
        if (mayDelete && rec->getSessionCount(SIP_EP_SESSION_ANY) == 0)
            rec->removeEpInfo(syncToPartner);
        else if (syncToPartner)
            syncRecord(rec);
        return;
    }
    const int limit = sessionLimit();
    if (limit <= 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "FRN 1790:Session Limit not provisioned for this endpoint ");
        return;
    }
    const cSipBaseCallpAppl* appl = getSipAppl();
    // These calls were not counted on a host, so there is nothing to take off.
    if (m_applType == SIP_APPL_QSIG || appl == nullptr || !appl->isSessionTimerEnable())
        return;
    // The far end's host and port, made only for the count it is taken off.
    std::string hostPort;
    getEndpointHostPort(hostPort);
    // Mirrors the increment: a server call comes off the originating count. The text from
    // getEndpointHostPort must match the one the call was counted under.
    if (m_uaType == UA_SERVER)
        cUagateEndPointInfo::decrementHostOrigSessionCount(hostPort);
    else
        cUagateEndPointInfo::decrementHostTermSessionCount(hostPort);
}

// Renews the call's row in the record it was counted on. False means no kept key, no such record,
// or an update that failed; nothing is added in its place.
bool cSipContext::refreshEndpointSession()
{
    if (m_sessionKey[0] == '\0')
        return false;
    cUagateEndPointInfo* rec = sipCallStore().findEndPoint(m_sessionKey);
    if (rec == nullptr)
        return false;
    SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "Updating session for EpInfo [%s]", m_sessionKey);
    return rec->updateSession(this, m_bits.m_imCall ? cUagateEndPointInfo::getIMSessionCtxRange()
                                                    : cUagateEndPointInfo::getVoiceSessionCtxRange()) == 0;
}

// Builds the same two key forms as getKeyForEndpoint, "4711" for a subscriber and
// "4711@siteA:5060" for others, so the result can be given to moveEndpointSession. A contact that
// does not parse gives an empty key, on which that method only refreshes the present row.
std::string cSipContext::endpointKeyOfContact(std::string_view contactUri) const
{
    sUriParts parts;
    if (!uriParts(contactUri, parts))
        return std::string();
    if (m_bits.m_wibSubscriber)
        return parts.user;
    int port = static_cast<int>(parts.port);
    // Security is asked first, then the named transport, and 5060 is the last resort. A "sips:"
    // contact gets 5061 whatever its transport parameter says.
    if (port == 0)
        port = parts.tls ? defaultPort(true)
                         : !parts.transport.empty() ? protocolDefaultPortInt(parts.transport) : defaultPort(false);
    return parts.user + "@" + parts.host.substr(0, 128) + ":" + std::to_string(port);
}

// Moves this call to the endpoint record of a replacing context and takes that context off it.
// Afterwards the record holds a row for this call instead of both, and m_sessionKey names it.
void cSipContext::takeOverSessionOf(cSipContext& replacing)
{
    // Only subscribers count on records, under the key the call kept.
    if (&replacing == this || !replacing.m_bits.m_wibSubscriber || replacing.m_sessionKey[0] == '\0' ||
        !m_bits.m_wibSubscriber)
        return;
    // A copy is needed because decrementMultipleSession empties the field in the replacing
    // context.
    const std::string key = replacing.m_sessionKey;
    const SipEpInfoSessionType type = m_bits.m_imCall ? cUagateEndPointInfo::getIMSessionCtxRange()
                                                      : cUagateEndPointInfo::getVoiceSessionCtxRange();
    // This call's row goes in first: the record stays while the replacing
    // context's row is taken off it (a record without sessions goes).
    cUagateEndPointInfo* rec = sipCallStore().findEndPoint(key.c_str());
    // The update is tried first and succeeds if the call already has a row there; a row is added
    // only when it fails, so the call is not counted twice.
    const bool counted = rec != nullptr && (rec->updateSession(this, type) == 0 || rec->addSession(this, type) == 0);
    replacing.decrementMultipleSession(true);
    if (!counted)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId,
                       "LVL1:SESSION-ERROR: the session of the replacing INVITE could not be taken over on %s",
                       key.c_str());
        return;
    }
    // The replaced endpoint's dialog ends: the call leaves its record and
    // counts on the replacing one's from now on.
    if (key != m_sessionKey)
        decrementMultipleSession(true);
    // Must follow the decrement, which works on the old key and then empties the field. With equal
    // keys no decrement ran, since it would have removed the row this call has just been given.
    sipCopyText(m_sessionKey, static_cast<int>(sizeof m_sessionKey), key.c_str());
    // Looked up afresh instead of reusing rec, because the decrements above can remove records.
    if (cUagateEndPointInfo* now = sipCallStore().findEndPoint(key.c_str()))
        syncRecord(now);
}

// Renews the call's row under key or, for a subscriber now known under another key, moves it to
// that record. True means that the row is in place.
bool cSipContext::moveEndpointSession(const std::string& key)
{
    cUagateEndPointInfo* rec = key.empty() ? nullptr : sipCallStore().findEndPoint(key.c_str());
    // An empty or unknown key does not end the accounting: the row in the present record is
    // renewed instead.
    if (rec == nullptr)
        return refreshEndpointSession();
    SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "Updating session for EpInfo [%s]", key.c_str());
    const SipEpInfoSessionType type = m_bits.m_imCall ? cUagateEndPointInfo::getIMSessionCtxRange()
                                                      : cUagateEndPointInfo::getVoiceSessionCtxRange();
    // In these three cases the row is renewed without changing the kept key. A key too long for
    // m_sessionKey could not be found again when the call ends.
    if (key == m_sessionKey || !m_bits.m_wibSubscriber || key.size() > SIP_CTX_SESSION_KEY_MAX)
        return rec->updateSession(this, type) == 0;
    // Another endpoint: the call leaves the record it counted on (the
    // replaced dialog ended with BYE) and counts on this one from now on.
    if (rec->updateSession(this, type) != 0 && rec->addSession(this, type) != 0)
        return false;
    // Done after the new row is in place: had the call left its old record first and the add then
    // failed, it would be counted nowhere. The new key is stored last, because this step empties
    // the field.
    decrementMultipleSession(true);
    sipCopyText(m_sessionKey, static_cast<int>(sizeof m_sessionKey), key.c_str());
    syncRecord(rec);
    return true;
}

// ---- error response through the application ----------------------------------------

int cSipContext::sipbuildAndSendErrMsg(int statusCode, const std::string& method, const char* warning,
                                       int warningCode)
{
    SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "LVL1:ERROR: Return %d %s response.", statusCode,
                   getReasonPhrase(statusCode));
    cSipBaseCallpAppl* appl = getSipAppl();
    // A missing application is the one case that returns 1. A 0 says that the response was handed
    // to the event handling, not that it reached the far end.
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId,
                       "LVL1:Cannot find Application - It is not possible to send response back");
        return 1;
    }
    // Lives on this stack frame, so it must not be kept by the event handling beyond the call
    // below.
    cSipCtxApplResponse resp;
    resp.m_ctx = this;
    resp.m_statusCode = statusCode;
    resp.m_method = method;
    if (warning != nullptr && warning[0] != '\0')
        constructWarningHeader(resp.m_extraHeaders, warningCode, warning, XLA::CONTACT_ADDR_IPV4, true);
    int32_t event = cSipEvent::eUnk;
    // The first upper bound that fits decides: 486 is above 399 and not above 499, so it becomes
    // eSend4XX. A code above 699 stays eUnk.
    if (statusCode <= 199)
        event = cSipEvent::eSend1XX;
    else if (statusCode <= 299)
        event = cSipEvent::eSend2XX;
    else if (statusCode <= 399)
        event = cSipEvent::eSend3XX;
    else if (statusCode <= 499)
        event = cSipEvent::eSend4XX;
    else if (statusCode <= 599)
        event = cSipEvent::eSend5XX;
    else if (statusCode <= 699)
        event = cSipEvent::eSend6XX;
    // A 4xx to a request such as INFO leaves the call alive, while any response built here for
    // INVITE or BYE, or a code from 500 up, ends it.
    const bool ends = method == "INVITE" || method == "BYE" || statusCode >= 500;
    if (ends)
        setCallState(eTerminated, true);
    generateAndProcessEvent(appl, event, &resp);
    // Set a second time because processing the event may have moved the call to another state.
    if (ends)
        setCallState(eTerminated, true);
    return 0;
}
