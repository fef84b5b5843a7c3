// Endpoint and route look-ups in the translation data.
#include "sipXlaInterface.h"

#include "OpLog.h"
#include "OpTime.h"
#include "DalChangeWatch.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipCmnControl.h"
#include "sipConnHdl.h"
#include "aliasList.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnUtils.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
const char* const REQUESTER = "uagate11";
// Endpoint attributes that make an endpoint a server-to-server one.
constexpr uint32_t ATTR2_SERVER = 0x20000;
constexpr uint32_t ATTR3_MTLS_SUPPORTED = 0x2000000;
// Highest connection path a contact may name.
constexpr int32_t MAX_CONN_PATH = 3;
constexpr int OPLOG_FACILITY = 34;
constexpr int OPLOG_SEVERITY = 2;
constexpr unsigned OPLOG_EVENT_S2S_TRANSPORT = 0x2301B0;
constexpr uint32_t ATTR_UPDATE_PROV_RESP = 0x100;
constexpr uint32_t ATTR_UPDATE_PROV_RESP_OFF = 0x40;
constexpr uint32_t ATTR3_VIP = 0x8000;
constexpr uint32_t ATTR3_VIDEO_ALLOWED = 0x10000;
constexpr uint32_t FEATURE_RECORD_CALL = 0x20000;
// User-agent type of a server-side context.
constexpr int32_t UA_TYPE_SERVER = 1;

// Copies text into a field of size bytes, cut and always terminated.
void copyText(char* field, std::size_t size, const char* text)
{
    const std::size_t n = ::strnlen(text, size - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}

// An endpoint id as an alias text ("%d"; the text is zero-filled).
void putEpId(XLA::XlaAlias& alias, int epId)
{
    const std::to_chars_result r = std::to_chars(alias.m_text, alias.m_text + sizeof(alias.m_text) - 1, epId);
    *r.ptr = '\0';
}

// Appends the text of size characters (a NUL after them) as the request's
// next alias; false when it does not fit.
bool addAlias(XLA::XlaEpInfoReqMsg& req, const char* text, std::size_t size)
{
    if (req.m_numAliases >= XLA::XLA_MAX_ALIASES || size > static_cast<std::size_t>(XLA::XLA_MAX_ALIAS_LEN))
        return false;
    XLA::XlaAlias& alias = req.m_aliases[req.m_numAliases++];
    alias.m_kind = XLA::XLA_ALIAS_KIND_NAME;
    std::memcpy(alias.m_text, text, size + 1);
    return true;
}

bool addAlias(XLA::XlaEpInfoReqMsg& req, const std::string& text)
{
    return addAlias(req, text.c_str(), text.size());
}

// The endpoint requests answered on the calling thread. The handling of one
// message asks for the same endpoint several times (by id for its dialog,
// its responses, its contacts; by its aliases for its context and its
// application), and the messages of one call ask for the same two
// endpoints again and again. A later ask with the same request is answered
// with what the library answered first while the library's stamp
// (sXlaEpInfoStamp) stays the same: the translation and registration files
// unchanged, the same file. The stamp is taken once a task (one message
// handled, DalChangeWatch.h), so the look-ups of a task see the data as its
// first look-up saw them, and a change is seen by the next task, as without
// the memo. When the stamp is not valid (a command's transaction open) the
// answers hold for the task alone. A thread in no task takes the stamp at
// every ask: an answer is its answer only while nothing was committed to
// either file since (what the library would answer it then).
struct sEpMemo
{
    uint64_t epoch = 0;  // the memo's epoch it was kept in (0: empty)
    uint32_t hash = 0;
    XLA::XlaEpInfoReqMsg req;  // the aliases (texts up to their ends) and id
    bool found = false;
    XLA::XlaEpInfoReplyMsg reply;  // as the library left the reply it was given
};
// A contact list kept: the library's answer for an endpoint, good while the
// memo's epoch holds and the node's clock is within [from, until): no kept
// binding has expired (until: the first expiry among them), none the
// library left out as expired can be in force again.
struct sContactMemo
{
    uint64_t epoch = 0;  // 0: empty
    int32_t epId = 0;
    int64_t from = 0;
    int64_t until = 0;
    int32_t returnCode = 0;
    std::vector<XLA::XlaContact> contacts;
};
struct sEpMemos
{
    // Requests kept, by a hash of the request (one place each): the two
    // endpoints of each of the calls a thread has in hand, asked by id and
    // by aliases.
    static constexpr std::size_t kEntries = 64;
    uint64_t task = 0;
    uint64_t sets = 0;  // the translation file's set count the stamp was taken under
    uint64_t epoch = 1;  // moves whenever what is kept no longer holds
    XLA::sXlaEpInfoStamp stamp;
    XLA::sXlaEpInfoStamp now;
    std::array<sEpMemo, kEntries> entries;
    // Contact lists kept, by endpoint id (one place each): the two parties
    // of the calls in hand.
    static constexpr std::size_t kLists = 16;
    std::array<sContactMemo, kLists> lists;

    // The memo of the task now: the stamp taken again when the task moved
    // on, the translation file was set anew or the thread is in no task
    // (0), and what was kept dropped when it moved (or is not valid).
    void bringTo(uint64_t nowTask, uint64_t nowSets)
    {
        if (nowTask != 0 && task == nowTask && sets == nowSets)
            return;
        task = nowTask;
        sets = nowSets;
        XLA::xlaEpInfoStampNow(now);
        if (!(now.valid() && now == stamp))
        {
            ++epoch;
            std::swap(stamp, now);
        }
    }
    // FNV-1a over what tells two requests apart (sameRequest).
    static uint32_t hashOf(const XLA::XlaEpInfoReqMsg& r)
    {
        uint32_t h = 2166136261u;
        auto mix = [&h](uint32_t v) { h = (h ^ v) * 16777619u; };
        mix(static_cast<uint32_t>(r.m_numAliases));
        mix(static_cast<uint32_t>(r.m_epId));
        mix(r.m_withRegistered ? 1u : 0u);
        mix(static_cast<uint32_t>(r.m_msgType));
        const int n = r.m_numAliases < 0 ? 0 : (r.m_numAliases > XLA::XLA_MAX_ALIASES ? XLA::XLA_MAX_ALIASES : r.m_numAliases);
        for (int i = 0; i < n; ++i)
        {
            mix(static_cast<uint32_t>(r.m_aliases[i].m_kind));
            const char* t = r.m_aliases[i].m_text;
            for (std::size_t j = 0; j < sizeof r.m_aliases[i].m_text && t[j] != '\0'; ++j)
                mix(static_cast<unsigned char>(t[j]));
        }
        return h;
    }
    static bool sameRequest(const XLA::XlaEpInfoReqMsg& a, const XLA::XlaEpInfoReqMsg& b)
    {
        if (a.m_numAliases != b.m_numAliases || a.m_epId != b.m_epId || a.m_withRegistered != b.m_withRegistered ||
            a.m_msgType != b.m_msgType)
            return false;
        for (int i = 0; i < a.m_numAliases; ++i)
            if (a.m_aliases[i].m_kind != b.m_aliases[i].m_kind ||
                std::strcmp(a.m_aliases[i].m_text, b.m_aliases[i].m_text) != 0)
                return false;
        return true;
    }
    const sEpMemo* find(const XLA::XlaEpInfoReqMsg& req, uint32_t hash) const
    {
        const sEpMemo& e = entries[hash % kEntries];
        return e.epoch == epoch && e.hash == hash && sameRequest(e.req, req) ? &e : nullptr;
    }
    void keep(const XLA::XlaEpInfoReqMsg& req, uint32_t hash, bool found, const XLA::XlaEpInfoReplyMsg& reply)
    {
        sEpMemo& e = entries[hash % kEntries];
        e.epoch = epoch;
        e.hash = hash;
        std::memcpy(static_cast<void*>(&e.req), &req, sizeof req);
        e.found = found;
        std::memcpy(static_cast<void*>(&e.reply), &reply, sizeof reply);
    }
};
static_assert(std::is_trivially_copyable_v<XLA::XlaEpInfoReqMsg> &&
              std::is_trivially_copyable_v<XLA::XlaEpInfoReplyMsg>);

// A kept answer into the caller's reply as the library writes one: of a
// found endpoint every field but the ones a look-up leaves as the caller had
// them (the transports; without the registered state, the registered
// address of record, serving node and time to live too), the invalid-data
// mark cleared as the library's answer holds it; of an endpoint not found
// only the return code (the caller's mark stays). before is what the
// caller's reply held (the reply itself, or the fresh reply a caller would
// have reset it to first: the reply is then written whole, at one copy).
void replay(const sEpMemo& kept, XLA::XlaEpInfoReplyMsg& reply, const XLA::XlaEpInfoReplyMsg& before)
{
    if (!kept.found)
    {
        if (&before != &reply)
            std::memcpy(static_cast<void*>(&reply), &before, sizeof reply);
        reply.m_returnCode = kept.reply.m_returnCode;
        return;
    }
    const uint32_t transports = before.m_transportBitmap;
    const int32_t clusterNode = before.m_clusterNodeId;
    const int32_t timeToLive = before.m_timeToLive;
    char aor[sizeof reply.m_registeredAor];
    const bool ownAor = !kept.req.m_withRegistered && &before == &reply;
    if (ownAor)
        std::memcpy(aor, reply.m_registeredAor, sizeof aor);
    std::memcpy(static_cast<void*>(&reply), &kept.reply, sizeof reply);
    reply.m_transportBitmap = transports;
    if (!kept.req.m_withRegistered)
    {
        reply.m_clusterNodeId = clusterNode;
        reply.m_timeToLive = timeToLive;
        std::memcpy(reply.m_registeredAor, ownAor ? aor : before.m_registeredAor, sizeof aor);
    }
}

// The thread's memo, brought to its task now.
sEpMemos& threadMemo()
{
    // On the heap: some 100 KiB a thread.
    thread_local std::unique_ptr<sEpMemos> tMemo;
    if (tMemo == nullptr)
        tMemo = std::make_unique<sEpMemos>();
    tMemo->bringTo(DAL::dalCurrentTask(), XLA::xlaDbPathSets());
    return *tMemo;
}

// Asks the library, or the thread's memo: true when the call worked and
// the endpoint was found. With fresh, the reply is first as fresh (its
// content before is not read): a kept answer is then written at one copy.
bool askEndpoint(XLA::XlaEpInfoReqMsg& req, XLA::XlaEpInfoReplyMsg& reply,
                 const XLA::XlaEpInfoReplyMsg* fresh = nullptr)
{
    copyText(req.m_requester, sizeof(req.m_requester), REQUESTER);
    sEpMemos& memo = threadMemo();
    const uint32_t hash = sEpMemos::hashOf(req);
    if (const sEpMemo* kept = memo.find(req, hash))
    {
        replay(*kept, reply, fresh != nullptr ? *fresh : reply);
        return kept->found;
    }
    if (fresh != nullptr)
        std::memcpy(static_cast<void*>(&reply), fresh, sizeof reply);
    // A request that could not run (malformed, or the data unavailable) is
    // not kept: the next ask tries again.
    if (XLA::xlaGetEpInfo(req, reply) != 1)
        return false;
    const bool found = reply.m_returnCode == XLA::XLA_RC_FOUND;
    memo.keep(req, hash, found, reply);
    return found;
}

// The contact list of an endpoint: true when the call worked, its result is
// 0 and there is at least one contact.
bool readContacts(int epId, sSipContactList& list)
{
    return sipContactListOf(epId, list) && list.m_returnCode == XLA::XLA_RC_FOUND && list.m_count > 0;
}


// Endpoint of user (and user@host): true found.
bool lookUpUser(std::string& user, const std::string& host, XLA::XlaEpInfoReplyMsg& reply)
{
    XLA::XlaEpInfoReqMsg req;
    if (!addAlias(req, user))
        return false;
    if (!host.empty())
    {
        user += "@";
        user += host;
        if (!addAlias(req, user))
            return false;
    }
    try
    {
        return askEndpoint(req, reply);
    }
    catch (const std::exception& e)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Exception (%d) %s.", static_cast<int>(gettid()), e.what());
    }
    catch (...)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Exception (%d)", static_cast<int>(gettid()));
    }
    return false;
}
} // namespace

bool sipContactListOf(int32_t epId, sSipContactList& list)
{
    list = sSipContactList{};
    sEpMemos& memo = threadMemo();
    sContactMemo& e = memo.lists[static_cast<uint32_t>(epId) % sEpMemos::kLists];
    // The clock the library drops expired bindings by.
    const int64_t now = static_cast<int64_t>(wibTime());
    if (e.epoch != memo.epoch || e.epId != epId || now < e.from || now >= e.until)
    {
        e.epoch = 0;
        XLA::XlaContactListReqMsg req;
        copyText(req.m_requester, sizeof(req.m_requester), REQUESTER);
        req.m_epId = epId;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        // A call that could not run is not kept: the next ask tries again.
        if (XLA::xlaGetContactList(req, reply) != 1)
            return false;
        const int n = reply.m_numContacts < 0 ? 0
                                              : (reply.m_numContacts > XLA::XLA_MAX_CONTACTS ? XLA::XLA_MAX_CONTACTS
                                                                                              : reply.m_numContacts);
        e.contacts.assign(reply.m_contacts, reply.m_contacts + n);
        e.until = INT64_MAX;
        for (const XLA::XlaContact& c : e.contacts)
            if (c.m_timeToLive > 0 && c.m_expiration > 0 && c.m_expiration < e.until)
                e.until = c.m_expiration;
        e.from = now;
        e.returnCode = reply.m_returnCode;
        e.epId = epId;
        e.epoch = memo.epoch;
    }
    list.m_returnCode = e.returnCode;
    list.m_count = static_cast<int>(e.contacts.size());
    list.m_contacts = e.contacts.data();
    return true;
}

bool isServer2ServerEndpoint(const XLA::EndpointData& ep)
{
    return (ep.m_attributes2 & ATTR2_SERVER) != 0 || (ep.m_attributes3 & ATTR3_MTLS_SUPPORTED) != 0;
}

int sipGetRoutingInformationFromXla(int epId, cSipContact* contacts, int& count)
{
    count = 0;
    if (epId < 0 || contacts == nullptr)
        return 1;
    sSipContactList list;
    if (!readContacts(epId, list))
        return 1;
    const int n = list.m_count < SIP_MAX_ROUTING_CONTACTS ? list.m_count : SIP_MAX_ROUTING_CONTACTS;
    SIP_TRACE(SIP_TRC_DETAIL, "SIP-ContactInfo::EpID:%d, contains:%d contacts.", epId, n);
    XLA::EndpointData ep;
    if (getEPdataEPID(epId, ep) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "failed to get EndPoint data for EPid %d.", epId);
        return 1;
    }
    const bool epServer2Server = isServer2ServerEndpoint(ep);
    bool server2server = false;
    for (int j = 0; j < n; ++j)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Copying %d contact", j + 1);
        const XLA::XlaContact& in = list.m_contacts[j];
        cSipContact& out = contacts[j];
        copyText(out.m_host, sizeof(out.m_host), in.m_host);
        out.m_port = in.m_port;
        copyText(out.m_contactUri, sizeof(out.m_contactUri), in.m_contactUri);
        const bool mtls = (in.m_contactAttrs & XLA::XLA_CONTACT_ATTR_MTLS) != 0;
        if (mtls || epServer2Server)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "EP has attr SERVER and/or MTLS Supported set. Setting server2server flag to "
                                      "true. Outbound will use uagate3 or uagate4 interface.");
            server2server = true;
        }
        if (epServer2Server && !mtls)
        {
            SIP_TRACE(SIP_TRC_ERROR, "EP %s has attr SERVER and/or MTLS Supported set. BUT transport type should be TLS.",
                      out.m_contactUri);
            OpLogReport(__FILE__, __LINE__, OPLOG_FACILITY, OPLOG_SEVERITY, OPLOG_EVENT_S2S_TRANSPORT,
                        "EP %s has attr SERVER and/or MTLS Supported set. BUT transport type should be TLS.",
                        out.m_contactUri);
        }
        out.m_server2server = server2server;
        sipCopyXlaContactData(in, out);
        SIP_TRACE(SIP_TRC_DETAIL, "Host %s Port %d ConnHdr 0x%x-%d ContactURI %s Contact Attrs %d", out.m_host,
                  out.m_port, static_cast<unsigned>(out.m_connId), out.m_connPath, out.m_contactUri,
                  static_cast<int>(out.m_contactAttr));
    }
    count = n;
    return 0;
}

void sipCopyXlaContactData(const XLA::XlaContact& in, cSipContact& out)
{
    out.m_contactAttr = in.m_contactAttrs;
    out.m_assocEpId = in.m_associatedEpId;
    out.m_epId = in.m_epId;
    out.m_value1 = in.m_value1;
    out.m_value2 = in.m_value2;
    out.m_sipUaForkingSupport = in.m_sipUaForkingSupport;
    out.m_srtpMode = in.m_srtpMode;
    if (in.m_locationDomain[0] != '\0')
        copyText(out.m_locationDomain, sizeof(out.m_locationDomain), in.m_locationDomain);
    out.m_tried = false;
    out.m_failed = false;
    out.m_attempts = 0;
    out.m_connId = in.m_connId;
    out.m_connPath = in.m_connPath > MAX_CONN_PATH ? 0 : in.m_connPath;
    if (out.m_connId == -1 && !sipCmnControl.m_switchSourceIp)
        out.m_connPath = cConnHdl::defConnPath;
}

int getEPdataEPID(int epId, XLA::EndpointData& data, bool withRegistered)
{
    static const XLA::EndpointData kFresh;
    if (epId < 0)
    {
        std::memcpy(static_cast<void*>(&data), &kFresh, sizeof data);
        return 1;
    }
    XLA::XlaEpInfoReqMsg req;
    req.m_withRegistered = withRegistered;
    XLA::XlaAlias& alias = req.m_aliases[req.m_numAliases++];
    alias.m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    putEpId(alias, epId);
    // Into the data as into a fresh reply; an endpoint not found leaves the
    // data reset.
    if (askEndpoint(req, data, &kFresh))
        return 0;
    std::memcpy(static_cast<void*>(&data), &kFresh, sizeof data);
    return 1;
}

int getEPdataSIPURL(const std::string* urls, int numUrls, XLA::EndpointData& data)
{
    data = XLA::EndpointData{};
    if (urls == nullptr || numUrls < 1)
        return 1;
    XLA::XlaEpInfoReqMsg req;
    for (int i = 0; i < numUrls; ++i)
        if (!addAlias(req, urls[i]))
            return 1;
    XLA::XlaEpInfoReplyMsg reply;
    if (!askEndpoint(req, reply))
        return 1;
    data = reply;
    return 0;
}

bool sipGetEpInfo(std::string& user, std::string& host, XLA::XlaEpInfoReplyMsg& reply)
{
    return !lookUpUser(user, host, reply);
}

int sipGetEpType(std::string& user, std::string& host, eEndPointType& type, XLA::XlaEpInfoReplyMsg& reply)
{
    type = eEndPoint;
    const std::string asked = user;
    if (!lookUpUser(user, host, reply))
    {
        SIP_TRACE(SIP_TRC_ERROR, "XLA lookup failure for user: %s fromHost: %s. Deafult EpType set to eEndPoint",
                  asked.c_str(), host.c_str());
        return 1;
    }
    if (reply.m_accountAuth == 1)
    {
        type = eSub;
        SIP_TRACE(SIP_TRC_DETAIL, "EpType from XLA for user: %s fromHost: %s is eSub", asked.c_str(), host.c_str());
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "EpType from XLA for user: %s fromHost: %s is eEndPoint", asked.c_str(),
                  host.c_str());
    return 0;
}

int getEpstateFromXLA(aliasList* list, XLA::XlaEpInfoReplyMsg& reply, cSipContext* ctx, bool flag)
{
    (void)flag;
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    if (list == nullptr)
        return 1;
    auto text = [list](int i) { return list->alias(i) != nullptr ? list->alias(i) : ""; };
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "getEpstateFromXLA aliases: 1st:%s, 2nd:%s, 3rd:%s,\n 4th:%s, 5th:%s, 6th:%s, epId: %d", text(0),
                   text(1), text(2), text(3), text(4), text(5), static_cast<int>(list->m_epId));
    // Every non-empty text of the list in its order, then the endpoint id.
    XLA::XlaEpInfoReqMsg req;
    for (int i = 0; i < aliasList::MAX_ALIASES; ++i)
        if (const char* t = text(i); *t != '\0' && !addAlias(req, t, std::strlen(t)))
            return 1;  // a text longer than an alias field could name another endpoint
    req.m_epId = list->m_epId;
    if (list->m_epId > 0 && req.m_numAliases > 0 && req.m_numAliases < XLA::XLA_MAX_ALIASES)
    {
        XLA::XlaAlias& alias = req.m_aliases[req.m_numAliases++];
        alias.m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
        putEpId(alias, static_cast<int>(list->m_epId));
    }
    if (req.m_numAliases == 0 && req.m_epId <= 0)
        return 1;
    try
    {
        if (!askEndpoint(req, reply))
            return 1;
    }
    catch (const std::exception& e)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:Exception %s.", e.what());
        return 1;
    }
    catch (...)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:Exception ");
        return 1;
    }
    if (ctx != nullptr)
    {
        if (reply.m_sessLimitsPresent)
            ctx->setSessionLimits(reply.m_maxSess, reply.m_origMaxSess, reply.m_termMaxSess);
        const char* vip = (reply.m_attributes3 & ATTR3_VIP) != 0 ? "enabled" : "disabled";
        ctx->setVipStatus(vip);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                       "getEpstateFromXLA:  XLA Endpoint attrs=%d attrs2=%d attrs3=%d accountAuth=%d VIP status=%s",
                       static_cast<int>(reply.m_attributes), static_cast<int>(reply.m_attributes2),
                       static_cast<int>(reply.m_attributes3), reply.m_accountAuth, vip);
    }
    return 0;
}

bool sipUpdateApplWithXlaData(cSipContext* ctx, cSip* msg)
{
    if (ctx == nullptr || msg == nullptr)
        return false;
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    if (ctx->getUaType() != UA_TYPE_SERVER)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "LVL1:UA type = client");
        return true;
    }
    XLA::XlaEpInfoReplyMsg reply;
    if (ctx->checkXlaEndpointAttr(reply, msg) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ERROR: frn3142 Endpoint is not registerd with this Korvan");
        return false;
    }
    // The endpoint allows UPDATE in the early dialog: the mark the client-side
    // set-up takes from the same attribute, read by the UPDATE handling.
    if ((reply.m_attributes & ATTR_UPDATE_PROV_RESP) != 0 && (reply.m_attributes & ATTR_UPDATE_PROV_RESP_OFF) == 0)
        ctx->m_updateProvResp = 1;
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (reply.m_accountAuth == 1 && appl != nullptr)
    {
        appl->m_videoCallAllowed = (reply.m_attributes3 & ATTR3_VIDEO_ALLOWED) != 0;
        appl->m_sipRecordCall = (reply.m_featureWord & FEATURE_RECORD_CALL) != 0;
        const char* const callId = ctx->getCallId();
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "(%s) Application setting of m_videoCallAllowed = %s", callId,
                       appl->m_videoCallAllowed ? "true" : "false");
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "(%s) Application setting of m_sipRecordCall = %s", callId,
                       appl->m_sipRecordCall ? "true" : "false");
    }
    return false;
}

bool getDomainProvStatusFromXLA(const std::string& name, const std::string& altName)
{
    const std::string& asked = altName.empty() ? name : altName;
    XLA::XlaEpInfoReqMsg req;
    if (!addAlias(req, asked.substr(0, XLA::XLA_MAX_ALIAS_LEN)))
        return true;
    try
    {
        XLA::XlaEpInfoReplyMsg reply;
        return !askEndpoint(req, reply);
    }
    catch (const std::exception& e)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Exception %s.", e.what());
        return false;
    }
    catch (...)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Exception ");
    }
    return true;
}

std::string getLocationDomainFromXla(unsigned epId)
{
    std::string domain;
    sSipContactList list;
    if (epId <= static_cast<unsigned>(INT32_MAX) && readContacts(static_cast<int>(epId), list))
        domain = list.m_contacts[0].m_locationDomain;
    SIP_TRACE(SIP_TRC_DETAIL, "Configured Location Domain (%s) found for EpId (%d)",
              domain.empty() ? "<null>" : domain.c_str(), static_cast<int>(epId));
    return domain;
}
