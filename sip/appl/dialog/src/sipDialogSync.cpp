// A dialog's items in the partner node's sync messages: the full list of a
// bulk or state synchronisation, the short list of a change report, and the
// decoder that finds or makes the partner's copy and updates it. Every item
// is checked against the room left (writing) and against the bytes left and
// its field (reading); a bad item ends the decoding. Its lines go to the
// partner-copy trace facility, as every line of the partner copy does.
#include "sipDialogBase.h"

#include "TtudMessages.h"
#include "cMsgIPAddress.h"
#include "sipCmnControl.h"
#include "sipEncodeDecode.h"
#include "sipShm.h"
#include "sipSyncItem.h"
#include "sipSyncTrace.h"

#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace
{
enum eDialogTag : int16_t
{
    TAG_THREAD_INDEX = 0,
    TAG_CALL_ID = 1,
    TAG_LOCAL_DISPLAY_NAME = 2,
    TAG_LOCAL_URI = 3,
    TAG_LOCAL_TAG = 4,
    TAG_LOCAL_TARGET_URI = 5,
    TAG_LOCAL_SEQ_NO = 6,
    TAG_REMOTE_DISPLAY_NAME = 7,
    TAG_REMOTE_URI = 8,
    TAG_REMOTE_TAG = 9,
    TAG_REMOTE_SEQ_NO = 11,
    TAG_ROUTE_SET = 12,
    TAG_DIALOG_STATE = 13,
    TAG_DIALOG_TYPE = 14,
    TAG_CONTACT_PORT = 16,
    TAG_CONTACT_HOST = 17,
    TAG_TRANSPORT_TYPE = 18,
    TAG_CONN_HDL = 19,
    TAG_TTUD_MID = 20,
    TAG_SUBSCRIBER_DN = 21,
    TAG_LOCAL_URI_PARSED = 22,
    TAG_REMOTE_URI_PARSED = 23,
    TAG_LOCAL_TARGET_URI_PARSED = 24,
    TAG_REMOTE_TARGET_URI = 25,
    TAG_ALLOWED_MEDIA = 26,
    TAG_REMOTE_TARGET_SET = 27,
    TAG_XLA_CONTACT_PORT = 28,
    TAG_XLA_CONTACT_HOST = 29,
    TAG_LOCATION_DOMAIN = 30,
    TAG_CONTACT_EP_ID = 31,
    TAG_BOOL_FLAGS = 32,
    TAG_CONTACT_ADDR_IPVER = 35,
    // What answering the dialog's unanswered INVITE takes (empty: nothing
    // kept), so that the partner's copy answers it the same way.
    TAG_INVITE_ANSWER = 36,
    TAG_KEY = 10102,
};

// Connection handle as it travels: id, path, flag byte and 3 spare bytes.
struct sConnItem
{
    int32_t id;
    int32_t path;
    uint8_t server2server;
    uint8_t spare[3];
};
static_assert(sizeof(sConnItem) == 12);

struct sMediaItem
{
    int32_t type;
    int32_t count;
};

// The kept answer data as it travels: these fields, then the used part of
// its header text (From, To, the Vias: the sum of their lengths).
struct sAnswerItemHead
{
    char branch[sizeof(sSipTxAnswerData::branch)];
    char cseq[sizeof(sSipTxAnswerData::cseq)];
    char targetHost[sizeof(sSipTxAnswerData::targetHost)];
    uint16_t targetPort;
    int32_t transportType;
    sConnItem conn;
    uint16_t fromLength;
    uint16_t toLength;
    uint16_t viaLength[sSipTxAnswerData::MAX_VIAS];
    uint8_t viaCount;
};

std::size_t answerTextLength(const sAnswerItemHead& h)
{
    std::size_t n = std::size_t{h.fromLength} + h.toLength;
    for (int i = 0; i < h.viaCount && i < sSipTxAnswerData::MAX_VIAS; ++i)
        n += h.viaLength[i];
    return n;
}

bool encodeInviteAnswer(cSyncItemWriter& w, const sSipTxAnswerData& a)
{
    if (!a.kept())
        return w.put(TAG_INVITE_ANSWER, nullptr, 0);
    sAnswerItemHead h{};
    std::memcpy(h.branch, a.branch, sizeof h.branch);
    std::memcpy(h.cseq, a.cseq, sizeof h.cseq);
    std::memcpy(h.targetHost, a.targetHost, sizeof h.targetHost);
    h.branch[sizeof h.branch - 1] = h.cseq[sizeof h.cseq - 1] = h.targetHost[sizeof h.targetHost - 1] = '\0';
    h.targetPort = a.targetPort;
    h.transportType = a.transportType;
    h.conn.id = a.connHdl.m_connId;
    h.conn.path = a.connHdl.m_connPath;
    h.conn.server2server = a.connHdl.m_server2server ? 1 : 0;
    h.fromLength = a.fromLength;
    h.toLength = a.toLength;
    h.viaCount = a.viaCount;
    std::memcpy(h.viaLength, a.viaLength, sizeof h.viaLength);
    const std::size_t text = answerTextLength(h);
    if (a.viaCount > sSipTxAnswerData::MAX_VIAS || text > sSipTxAnswerData::TEXT_MAX)
        return w.put(TAG_INVITE_ANSWER, nullptr, 0);
    char value[sizeof h + sSipTxAnswerData::TEXT_MAX];
    std::memcpy(value, &h, sizeof h);
    std::memcpy(value + sizeof h, a.text, text);
    return w.put(TAG_INVITE_ANSWER, value, static_cast<int>(sizeof h + text));
}

// An empty item clears what was kept; any other must hold a whole, closed
// head and exactly the text its lengths name.
bool decodeInviteAnswer(const char* value, int len, sSipTxAnswerData& out)
{
    if (len == 0)
    {
        out.clear();
        return true;
    }
    sAnswerItemHead h{};
    if (len < static_cast<int>(sizeof h))
        return false;
    std::memcpy(&h, value, sizeof h);
    const auto closed = [](const char* field, std::size_t size) { return strnlen(field, size) < size; };
    if (!closed(h.branch, sizeof h.branch) || h.branch[0] == '\0' || !closed(h.cseq, sizeof h.cseq) ||
        !closed(h.targetHost, sizeof h.targetHost) || h.viaCount > sSipTxAnswerData::MAX_VIAS)
        return false;
    const std::size_t text = answerTextLength(h);
    if (text > sSipTxAnswerData::TEXT_MAX || static_cast<std::size_t>(len) - sizeof h != text)
        return false;
    std::memcpy(out.branch, h.branch, sizeof h.branch);
    std::memcpy(out.cseq, h.cseq, sizeof h.cseq);
    std::memcpy(out.targetHost, h.targetHost, sizeof h.targetHost);
    out.targetPort = h.targetPort;
    out.transportType = h.transportType;
    out.connHdl.m_connId = h.conn.id;
    out.connHdl.m_connPath = h.conn.path;
    out.connHdl.m_server2server = h.conn.server2server != 0;
    out.fromLength = h.fromLength;
    out.toLength = h.toLength;
    std::memcpy(out.viaLength, h.viaLength, sizeof out.viaLength);
    out.viaCount = h.viaCount;
    std::memcpy(out.text, value + sizeof h, text);
    return true;
}

// The first item that does not fit: the room that was left for it and,
// for an item of the dialog's own list (a named item), its own failure.
void traceFailure(const cSyncItemWriter& w, const char* name)
{
    SIP_SYNC_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", w.failedRoom(),
                   static_cast<int>(w.failedTag()), w.failedLen());
    if (name != nullptr)
        SIP_SYNC_TRACE(SIP_TRC_ERROR, "ERROR: %s encoding failed, rc: %d, iLen: %d", name, 1, w.written());
}

// The outcome of one item: a written named item is traced with the sync
// trace on (its value shown by shown(), called only then); the first item
// that does not fit as traceFailure says. Items of the nested lists have no
// name.
template <typename F>
bool outcome(const cSyncItemWriter& w, bool wasFailed, bool written, const char* name, F shown)
{
    if (written)
    {
        if (name != nullptr)
            SIP_SYNC_TRACE(SIP_TRC_INFO, "INFO: %s encoded: %s, iLen: %d", name, shown().c_str(), w.written());
        return true;
    }
    if (!wasFailed)
        traceFailure(w, name);
    return false;
}

std::string noValue()
{
    return {};
}

// A value as its trace shows it: a number, a text, or its size.
template <typename T>
std::string shownValue(const T& value)
{
    if constexpr (std::is_integral_v<T>)
        return std::to_string(value);
    else
        return std::to_string(sizeof value) + " bytes";
}

template <std::size_t N>
std::string shownValue(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

// A text item: written when set (or always, an empty text as its NUL).
bool textItem(cSyncItemWriter& w, int16_t tag, const char* name, const char* text, std::size_t max,
              bool always = false)
{
    if (text[0] == '\0' && !always)
        return true;
    const bool wasFailed = w.failed();
    return outcome(w, wasFailed, w.str(tag, text, max), name, [text, max] {
        return std::string(text, strnlen(text, max));
    });
}

template <typename T>
bool valueItem(cSyncItemWriter& w, int16_t tag, const char* name, const T& value)
{
    const bool wasFailed = w.failed();
    return outcome(w, wasFailed, w.obj(tag, value), name, [&value] { return shownValue(value); });
}

bool groupItem(cSyncItemWriter& w, int16_t tag, const char* name)
{
    const bool wasFailed = w.failed();
    return outcome(w, wasFailed, w.group(tag), name, noValue);
}

// The contact host the translation data gave is the one item that may be
// left out: the partner reads it again from the translation data. When it
// does not fit, the failure is traced and the encoding goes on.
void xlaContactHostItem(cSyncItemWriter& w, const char* host)
{
    if (host[0] == '\0' || w.failed())
        return;
    const int len = static_cast<int>(strnlen(host, SIP_DLG_HOST_MAX)) + 1;
    if (SYNC_ITEM_HEADER + len <= w.room())
    {
        textItem(w, TAG_XLA_CONTACT_HOST, "eTagXlaContactHost", host, SIP_DLG_HOST_MAX);
        return;
    }
    SIP_SYNC_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", w.room(),
                   static_cast<int>(TAG_XLA_CONTACT_HOST), len);
    SIP_SYNC_TRACE(SIP_TRC_ERROR, "ERROR: %s encoding failed, rc: %d, iLen: %d", "eTagXlaContactHost", 1, w.written());
}

bool encodeRouteSet(cSyncItemWriter& w, const cSipRouteSet& r)
{
    const uint8_t loose = r.m_loose ? 1 : 0;
    if (!groupItem(w, TAG_ROUTE_SET, "eTagRouteSet") || !valueItem(w, 1, nullptr, loose) ||
        !valueItem(w, 2, nullptr, r.m_port) || !textItem(w, 3, nullptr, r.m_host, SIP_ROUTE_HOST_MAX_LEN))
        return false;
    for (int i = 0; i < r.m_count && i < SIP_ROUTE_SET_MAX; ++i)
        if (!textItem(w, 4, nullptr, r.getRoute(i), SIP_ROUTE_MAX_LEN))
            return false;
    return true;
}

bool encodeContactSet(cSyncItemWriter& w, const cContactSet& c)
{
    return groupItem(w, TAG_REMOTE_TARGET_SET, "eTagRemoteTargetSet") &&
           textItem(w, 2, nullptr, c.m_contact, SIP_TARGET_MAX_LEN, true) && valueItem(w, 3, nullptr, c.m_offsets) &&
           valueItem(w, 0, nullptr, c.m_addrType) && valueItem(w, 1, nullptr, c.m_addrTypeIPver);
}

// The key item: its room is checked for the longest key (129 characters
// and the NUL), so that a message either holds any key or none.
constexpr int KEY_VALUE_MAX = static_cast<int>(SIP_DLG_KEY_MAX) + 2;

bool keyItem(cSyncItemWriter& w, const char* key)
{
    const char* name = "eTagKeyDataDialogs";
    const bool wasFailed = w.failed();
    if (w.room() < SYNC_ITEM_HEADER + KEY_VALUE_MAX)
        return outcome(w, wasFailed, w.put(TAG_KEY, nullptr, KEY_VALUE_MAX), name, noValue);  // fails
    return textItem(w, TAG_KEY, name, key, SIP_DLG_KEY_MAX + 1, true);
}

sConnItem connItem(const cConnHdl& h)
{
    sConnItem c{};
    c.id = h.m_connId;
    c.path = h.m_connPath;
    c.server2server = h.m_server2server ? 1 : 0;
    return c;
}

// The result of an encoding: 1 when an item did not fit (already traced),
// else 0 with the bytes written.
int finish(const cSyncItemWriter& w, int& length)
{
    if (w.failed())
        return 1;
    length = w.written();
    return 0;
}

bool spanInside(sUriSpan span, std::size_t size)
{
    return span.length == 0 ||
           (span.offset >= 0 && span.length > 0 && static_cast<std::size_t>(span.offset + span.length) <= size);
}

// The parsed record belongs to a text of this size with its host and maddr
// inside it.
bool uriSpansFit(const sUriOffsets& o, std::size_t size)
{
    return o.textLength == static_cast<int32_t>(size) && o.host.length > 0 && spanInside(o.host, size) &&
           spanInside(o.maddr, size);
}

// Writes an address over a span of the URI text; an IPv6 literal is
// bracketed unless the span lies inside brackets already.
void replaceUriSpan(std::string& uri, sUriSpan span, const std::string& address)
{
    const auto at = static_cast<std::size_t>(span.offset);
    const bool bracketed = at > 0 && uri[at - 1] == '[';
    const bool needBrackets = !bracketed && cMsgIPAddress::isIPv6(address.c_str()) && address.front() != '[';
    uri.replace(at, static_cast<std::size_t>(span.length), needBrackets ? "[" + address + "]" : address);
}
} // namespace

int cSipDialogBase::encode(char*& cursor, int& length) const
{
    cSyncItemWriter w(cursor, length);
    keyItem(w, m_key);
    textItem(w, TAG_CALL_ID, "eTagCallId", m_callId, SIP_DLG_CALLID_MAX);
    textItem(w, TAG_LOCAL_DISPLAY_NAME, "eTagLocalDisplayName", m_localDisplayName, SIP_DLG_NAME_MAX);
    textItem(w, TAG_LOCAL_URI, "eTagLocalUri", m_localUri, SIP_DLG_URI_MAX);
    textItem(w, TAG_LOCAL_TAG, "eTagLocalTag", m_localTag, SIP_DLG_TAG_MAX);
    textItem(w, TAG_LOCAL_TARGET_URI, "eTagLocalTargetUri", m_localTargetUri, SIP_DLG_URI_MAX);
    valueItem(w, TAG_LOCAL_SEQ_NO, "eTagLocalSeqNo", m_localSeqNum);
    textItem(w, TAG_REMOTE_DISPLAY_NAME, "eTagRemoteDisplayName", m_remoteDisplayName, SIP_DLG_NAME_MAX);
    textItem(w, TAG_REMOTE_URI, "eTagRemoteUri", m_remoteUri, SIP_DLG_URI_MAX);
    if (m_remoteUri[0] != '\0')
        textItem(w, TAG_REMOTE_TAG, "eTagRemoteTag", m_remoteTag, SIP_DLG_TAG_MAX);
    encodeContactSet(w, m_remoteTargetSet);
    valueItem(w, TAG_REMOTE_SEQ_NO, "eTagRemoteSeqNo", m_remoteSeqNum);
    encodeRouteSet(w, m_routeSet);
    valueItem(w, TAG_DIALOG_STATE, "eTagDialogState", m_dialogState);
    valueItem(w, TAG_THREAD_INDEX, "eTagThreadIndex", m_threadIndex);
    valueItem(w, TAG_DIALOG_TYPE, "eTagDialogType", m_dialogType);
    valueItem(w, TAG_CONTACT_PORT, "eTagContactPort", m_contactPort);
    textItem(w, TAG_CONTACT_HOST, "eTagContactHost", m_contactHost, SIP_DLG_HOST_MAX);
    valueItem(w, TAG_CONTACT_ADDR_IPVER, "eTagContactAddrIPver", m_contactAddrIPver);
    valueItem(w, TAG_TRANSPORT_TYPE, "eTagTransportType", m_transportType);
    valueItem(w, TAG_CONN_HDL, "eTagConnHdl", connItem(m_connHdl));
    valueItem(w, TAG_SUBSCRIBER_DN, "eTagSubscriberDn", m_subscriberDn);
    valueItem(w, TAG_TTUD_MID, "eTagTtudMid", m_ttudMid);
    valueItem(w, TAG_CONTACT_EP_ID, "eTagContactEpID", m_contactEpId);
    valueItem(w, TAG_LOCAL_URI_PARSED, "eTagLocalUriParsedData", m_localUriParsed);
    valueItem(w, TAG_REMOTE_URI_PARSED, "eTagRemoteUriParsedData", m_remoteUriParsed);
    valueItem(w, TAG_LOCAL_TARGET_URI_PARSED, "eTagLocalTargetUriParsedData", m_localTargetUriParsed);
    textItem(w, TAG_REMOTE_TARGET_URI, "eTagRemoteTargetUri", seldomTexts().remoteTargetUri, SIP_DLG_URI_MAX);
    valueItem(w, TAG_ALLOWED_MEDIA, "eTagAllowedMediaType", sMediaItem{m_allowedMediaType, m_allowedMediaCount});
    textItem(w, TAG_LOCATION_DOMAIN, "eTagLocationDomain", m_locationDomain, SIP_DLG_HOST_MAX, true);
    xlaContactHostItem(w, m_xlaContactHost);
    valueItem(w, TAG_XLA_CONTACT_PORT, "eTagXlaContactPort", m_xlaContactPort);
    // Before the last item: a message cut inside an item of its own length
    // is then seen as cut.
    {
        // Read out of its overflow blocks; none held travels as the empty item.
        sSipTxAnswerData answer{};
        if (!m_inviteAnswer.load(answer))
            answer.clear();
        const bool wasFailed = w.failed();
        outcome(w, wasFailed, encodeInviteAnswer(w, answer), nullptr, noValue);
    }
    valueItem(w, TAG_BOOL_FLAGS, "eTagDialogBoolFlags", m_boolFlags);
    const int rc = finish(w, length);
    if (rc == 0)
        cursor = w.cursor();
    return rc;
}

int cSipDialogBase::notifyEncode(char*& cursor, int& length) const
{
    cSyncItemWriter w(cursor, length);
    keyItem(w, m_key);
    textItem(w, TAG_CALL_ID, "eTagCallId", m_callId, SIP_DLG_CALLID_MAX, true);
    textItem(w, TAG_LOCAL_TAG, "eTagLocalTag", m_localTag, SIP_DLG_TAG_MAX, true);
    valueItem(w, TAG_LOCAL_SEQ_NO, "eTagLocalSeqNo", m_localSeqNum);
    valueItem(w, TAG_DIALOG_STATE, "eTagDialogState", m_dialogState);
    valueItem(w, TAG_CONTACT_PORT, "eTagContactPort", m_contactPort);
    valueItem(w, TAG_TRANSPORT_TYPE, "eTagTransportType", m_transportType);
    valueItem(w, TAG_CONN_HDL, "eTagConnHdl", connItem(m_connHdl));
    const int rc = finish(w, length);
    if (rc == 0)
        cursor = w.cursor();
    return rc;
}

bool cSipDialogBase::decodeItems(const char* cursor, int length, sDecodedItems* seen)
{
    sDecodedItems ignored;
    sDecodedItems& came = seen != nullptr ? *seen : ignored;
    cSyncItemReader r(cursor, length);
    if (!r.next() || r.tag() != TAG_KEY)
        return false;
    bool pending = r.next();
    while (pending && !r.bad())
    {
        bool read = true;  // the item was consumed: read the next one
        switch (r.tag())
        {
        case TAG_CALL_ID: r.text(m_callId); break;
        case TAG_LOCAL_DISPLAY_NAME: r.text(m_localDisplayName); break;
        case TAG_LOCAL_URI: r.text(m_localUri); break;
        case TAG_LOCAL_TAG: r.text(m_localTag); break;
        case TAG_LOCAL_TARGET_URI:
            r.text(m_localTargetUri);
            came.localTarget = true;
            break;
        case TAG_REMOTE_DISPLAY_NAME: r.text(m_remoteDisplayName); break;
        case TAG_REMOTE_URI: r.text(m_remoteUri); break;
        case TAG_REMOTE_TAG: r.text(m_remoteTag); break;
        case TAG_CONTACT_HOST: r.text(m_contactHost); break;
        case TAG_REMOTE_TARGET_URI:
        {
            sSipDialogSeldomTexts texts = seldomTexts();
            if (r.text(texts.remoteTargetUri))
                keepSeldomTexts(texts);
            break;
        }
        case TAG_XLA_CONTACT_HOST: r.text(m_xlaContactHost); break;
        case TAG_LOCATION_DOMAIN: r.text(m_locationDomain); break;
        case TAG_LOCAL_SEQ_NO:
        {
            int32_t seq = 0;
            // The local CSeq never goes back.
            if (r.get(seq) && seq > m_localSeqNum)
                m_localSeqNum = seq;
            break;
        }
        case TAG_DIALOG_STATE:
        {
            int32_t state = 0;
            if (r.get(state))
                setDialogState(state);
            break;
        }
        case TAG_THREAD_INDEX: r.get(m_threadIndex); break;
        case TAG_REMOTE_SEQ_NO: r.get(m_remoteSeqNum); break;
        case TAG_DIALOG_TYPE: r.get(m_dialogType); break;
        case TAG_CONTACT_PORT: r.get(m_contactPort); break;
        case TAG_TRANSPORT_TYPE: r.get(m_transportType); break;
        case TAG_CONN_HDL:
        {
            sConnItem c{};
            if (r.get(c))
            {
                m_connHdl.m_connId = c.id;
                m_connHdl.m_connPath = c.path;
                m_connHdl.m_server2server = c.server2server != 0;
                came.connHdl = true;
            }
            break;
        }
        case TAG_TTUD_MID: r.get(m_ttudMid); break;
        case TAG_SUBSCRIBER_DN:
            if (r.get(m_subscriberDn))
                m_subscriberDn[sizeof m_subscriberDn - 1] = '\0';
            break;
        case TAG_LOCAL_URI_PARSED: r.get(m_localUriParsed); break;
        case TAG_REMOTE_URI_PARSED: r.get(m_remoteUriParsed); break;
        case TAG_LOCAL_TARGET_URI_PARSED:
            came.localTargetParsed = r.get(m_localTargetUriParsed);
            break;
        case TAG_ALLOWED_MEDIA:
        {
            sMediaItem m{};
            if (r.get(m))
            {
                m_allowedMediaType = m.type;
                m_allowedMediaCount = m.count;
            }
            break;
        }
        case TAG_XLA_CONTACT_PORT: r.get(m_xlaContactPort); break;
        case TAG_CONTACT_EP_ID: r.get(m_contactEpId); break;
        case TAG_BOOL_FLAGS: r.get(m_boolFlags); break;
        case TAG_CONTACT_ADDR_IPVER: r.get(m_contactAddrIPver); break;
        case TAG_INVITE_ANSWER:
        {
            sSipTxAnswerData answer{};
            answer.clear();
            if (!decodeInviteAnswer(r.value(), r.len(), answer))
                r.setBad();
            else if (!answer.kept())
                m_inviteAnswer.clear();
            else if (!m_inviteAnswer.keep(answer))
                SIP_SYNC_TRACE(SIP_TRC_ERROR,
                               "LVL1:partner's kept INVITE answer of dialog %s not kept: no overflow block", m_key);
            break;
        }
        case TAG_ROUTE_SET:
        {
            m_routeSet.InitDynStr(SIP_ROUTE_SET_MAX);
            // The nested items end at the first tag outside their set,
            // which is left for the loop above.
            read = false;
            pending = false;
            while (r.next())
            {
                const int16_t t = r.tag();
                if (t == 1)
                {
                    uint8_t loose = 0;
                    if (r.get(loose))
                        m_routeSet.m_loose = loose != 0;
                }
                else if (t == 2)
                {
                    r.get(m_routeSet.m_port);
                }
                else if (t == 3)
                {
                    r.text(m_routeSet.m_host);
                }
                else if (t == 4)
                {
                    const std::size_t n = strnlen(r.value(), static_cast<std::size_t>(r.len()));
                    if (!m_routeSet.addRoute(std::string_view(r.value(), n)))
                        r.setBad();
                }
                else
                {
                    SIP_SYNC_TRACE(SIP_TRC_INFO, "(%d) is not a RouteSet tag. Exiting cSipRouteSet::decode", t);
                    pending = true;
                    break;
                }
                if (r.bad())
                    break;
            }
            break;
        }
        case TAG_REMOTE_TARGET_SET:
        {
            read = false;
            pending = false;
            while (r.next())
            {
                const int16_t t = r.tag();
                if (t == 0)
                    r.get(m_remoteTargetSet.m_addrType);
                else if (t == 1)
                    r.get(m_remoteTargetSet.m_addrTypeIPver);
                else if (t == 2)
                    r.text(m_remoteTargetSet.m_contact);
                else if (t == 3)
                    r.get(m_remoteTargetSet.m_offsets);
                else
                {
                    SIP_SYNC_TRACE(SIP_TRC_INFO, "(%d) is not a RemoteTargetSet tag. Exiting cContactSet::decode", t);
                    pending = true;
                    break;
                }
                if (r.bad())
                    break;
            }
            break;
        }
        default:
            SIP_SYNC_TRACE(SIP_TRC_INFO, "received unknown tag %d hdr.miLen %d piLen %d", r.tag(), r.len(), r.left());
            break;
        }
        if (read)
            pending = r.next();
    }
    if (r.bad())
    {
        SIP_SYNC_TRACE(SIP_TRC_ERROR, "LVL1:dialog %s: bad partner item (tag %d, length %d); decoding ended", m_key,
                       r.tag(), r.len());
        return false;
    }
    return true;
}

cSipDialogBase* cSipDialogBase::decode(const char* cursor, int length)
{
    cSyncItemReader r(cursor, length);
    char key[SIP_DLG_KEY_MAX + 1];
    if (!r.next() || r.tag() != TAG_KEY || !r.text(key))
    {
        SIP_SYNC_TRACE(SIP_TRC_INFO, "INFO: the dialog is not present return with error (%d)", r.tag());
        return nullptr;
    }
    // The items are read once aside: a message that breaks off half-way
    // leaves no half-filled dialog here.
    {
        auto scratch = std::make_unique<cSipDialogBase>();
        if (!scratch->decodeItems(cursor, length))
        {
            SIP_SYNC_TRACE(SIP_TRC_ERROR, "LVL1:dialog %s: partner message does not read whole: dropped", key);
            return nullptr;
        }
    }
    int rc = 0;
    cSipDialogBase* d = cSipShmData::findDialogByKey(key, rc);
    if (d == nullptr)
        d = getNewDialog(key, DIALOG_TYPE_UNKNOWN);
    if (d == nullptr)
    {
        SIP_SYNC_TRACE(SIP_TRC_INFO, "INFO: Unable to get new dialog");
        return nullptr;
    }
    const int32_t ownPath = d->m_connHdl.m_connPath;
    sDecodedItems seen;
    d->decodeItems(cursor, length, &seen);
    d->pointParsedAtOwnTexts();
    d->takeOwnSourceAfterDecode(ownPath, seen);
    // A text the parser refused leaves an empty record: it still names
    // this dialog's text.
    d->pointParsedAtOwnTexts();
    return d;
}

void cSipDialogBase::takeOwnSourceAfterDecode(int32_t ownPath, const sDecodedItems& seen)
{
    if (!sipCmnControl.m_switchSourceIp || m_transportType == WIB_TT_TLS)
        return;
    if (seen.connHdl)
    {
        m_connHdl.m_connPath = ownPath > 3 ? 0 : ownPath;
        SIP_SYNC_TRACE(SIP_TRC_INFO, "restoring ConnectionHandle path to %d", m_connHdl.m_connPath);
    }
    if (!seen.localTarget)
        return;
    std::string uri(m_localTargetUri, strnlen(m_localTargetUri, sizeof m_localTargetUri));
    // The partner's parsed record is used only when it describes this text;
    // its text pointer is the partner's and is never followed.
    if (!seen.localTargetParsed || !uriSpansFit(m_localTargetUriParsed, uri.size()))
        setLocalTargetUri(uri);
    const std::string own =
        sipCmnControl.getIpAddrDotted(m_connHdl, static_cast<XLA::ContactAddrType>(m_remoteTargetSet.m_addrType));
    if (m_localTargetUriParsed.host.length <= 0)
        return;
    SIP_SYNC_TRACE(SIP_TRC_INFO, "rebuilding host of locat_target_uri");
    replaceUriSpan(uri, m_localTargetUriParsed.host, own);
    if (!setLocalTargetUri(uri) || m_localTargetUriParsed.maddr.length <= 0)
        return;
    SIP_SYNC_TRACE(SIP_TRC_INFO, "rebuilding maddr of locat_target_uri");
    replaceUriSpan(uri, m_localTargetUriParsed.maddr, own);
    setLocalTargetUri(uri);
}

int cSipDialogBase::bulkSync(const char* prefix, int prefixLength) const
{
    return syncWith(prefix, prefixLength, false);
}

int cSipDialogBase::notifySync(const char* prefix, int prefixLength) const
{
    return syncWith(prefix, prefixLength, true);
}

int cSipDialogBase::syncRoom()
{
    // The dialog's own fields, the texts it keeps outside itself (the routes
    // beyond its own area, the kept INVITE answer, the seldom texts) and the
    // items' heads.
    constexpr std::size_t heldOutside = std::size_t{SIP_ROUTE_SET_MAX} * (SIP_ROUTE_MAX_LEN + 1) +
                                        sizeof(sSipTxAnswerData) + sizeof(sSipDialogSeldomTexts);
    return static_cast<int>(sizeof(cSipDialogBase) + heldOutside) + 1024;
}

int cSipDialogBase::syncWith(const char* prefix, int prefixLength, bool shortList) const
{
    if (prefix == nullptr || prefixLength <= 0)
    {
        SIP_SYNC_TRACE(SIP_TRC_ERROR, "Error in encoding.");
        return -1;
    }
    const int size = prefixLength + syncRoom();
    SIP_SYNC_TRACE(SIP_TRC_INFO, "Allocating Sync Buffer of size = %d", size);
    auto* buffer = static_cast<char*>(std::calloc(static_cast<std::size_t>(size), 1));
    if (buffer == nullptr)
        return 1;
    std::memcpy(buffer, prefix, static_cast<std::size_t>(prefixLength));
    char* cursor = buffer + prefixLength;
    int length = size - prefixLength;
    const int rc = shortList ? notifyEncode(cursor, length) : encode(cursor, length);
    if (rc != 0)
    {
        SIP_SYNC_TRACE(SIP_TRC_ERROR, "ERROR in encoding");
        std::free(buffer);
        return rc;
    }
    SIP_SYNC_TRACE(SIP_TRC_INFO, "INFO: cSipDialogBase::bulkSync: Msg Len being put in the syncBuffer is: %d",
                   prefixLength + length);
    sipEncodeDecode::addToSyncQueue(buffer, prefixLength + length, false);
    return 0;
}
