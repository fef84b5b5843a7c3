// The dialog's route set, its remote target and the rule that tells which
// messages refresh the target.
#include "sipDialogTypes.h"

#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShmDynStr.h"

#include "OpLog.h"
#include "cMsgIPAddress.h"
#include "commonHeaderDefs.h"
#include "headerFields.h"
#include "sipCmnUtils.h"
#include "sipTrace.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace
{

bool iequals(std::string_view a, const char* b)
{
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

bool validHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t label = 0;
    for (const char c : host)
    {
        if (c == '.')
        {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-')
            return false;
        if (++label > 63)
            return false;
    }
    // the top label of a name does not begin with a digit (an address
    // that did not parse is no name either)
    const std::size_t dot = host.find_last_of('.', host.back() == '.' ? host.size() - 2 : std::string_view::npos);
    const char first = dot == std::string_view::npos ? host.front() : host[dot + 1];
    return std::isdigit(static_cast<unsigned char>(first)) == 0;
}
}  // namespace

bool sipIsUsableHost(std::string_view host)
{
    std::string h(host);
    if (h.size() > 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    cMsgIPAddress addr;
    if (addr.setIPAddress(h.c_str()))
        return !addr.isZero();
    return validHostName(h);
}

void logTooManyRoutes(int n)
{
    SIP_TRACE(SIP_TRC_ERROR, "Too many routes, cannot save more than %d routes. May not be able to complete the request.",
              n);
    OpLogReport("src/sipDialogRoute", __LINE__, 25, 3, 2295660,
                "Too many routes, cannot save more than %d routes. May not be able to complete the request.", n);
}

void logRouteDataTooLong(std::size_t n)
{
    SIP_TRACE(SIP_TRC_ERROR,
              "Route data is too long, cannot store more than %d bytes. May not be able t complete the request.",
              static_cast<int>(n));
    OpLogReport("src/sipDialogRoute", __LINE__, 25, 3, 2295661,
                "Route data is too long, cannot store more than %d bytes. May not be able t complete the request.",
                static_cast<int>(n));
}

void cSipRouteSet::InitDynStr(int)
{
    releaseOverflow();
    m_loose = false;
    m_port = 5060;
    m_host[0] = '\0';
}

void cSipRouteSet::forgetOverflow()
{
    for (int i = 0; i < SIP_ROUTE_OVFL_BLOCKS; ++i)
    {
        m_ovflRef[i] = 0;
        m_ovflUsed[i] = 0;
    }
}

void cSipRouteSet::releaseOverflow()
{
    for (int i = 0; i < SIP_ROUTE_OVFL_BLOCKS; ++i)
    {
        // The reference goes before the block: a process that dies between
        // the two leaves a block that nothing names (the next start frees
        // it), never a set naming a block another owner may have taken.
        const int32_t ref = m_ovflRef[i];
        m_ovflRef[i] = 0;
        m_ovflUsed[i] = 0;
        if (ref > 0 && OvflStrPool != nullptr)
        {
            cDynShmPtr block;
            block.m_index = ref - 1;
            block.m_type = DYN_SHM_OVERFLOW;
            if (OvflStrPool->Free(block) != 0)
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:route set overflow block %d could not be given back", block.m_index);
        }
    }
    m_count = 0;
    m_textUsed = 0;
}

int cSipRouteSet::overflowBlocks() const
{
    int n = 0;
    for (const int32_t ref : m_ovflRef)
        n += ref > 0 ? 1 : 0;
    return n;
}

void cSipRouteSet::noteOverflowBlocks(std::vector<bool>& held) const
{
    for (const int32_t ref : m_ovflRef)
        if (ref > 0 && static_cast<std::size_t>(ref - 1) < held.size())
            held[static_cast<std::size_t>(ref - 1)] = true;
}

char* cSipRouteSet::areaText(int area) const
{
    if (area < 0)
        return const_cast<char*>(m_text);
    if (area >= SIP_ROUTE_OVFL_BLOCKS || m_ovflRef[area] <= 0 || OvflStrPool == nullptr)
        return nullptr;
    cOvflStrPool* block = OvflStrPool->GetClassPtr(m_ovflRef[area] - 1);
    return block != nullptr ? block->m_text : nullptr;
}

bool cSipRouteSet::placeFor(std::size_t bytes, int8_t& area, uint16_t& offset)
{
    // Routes are appended in order: after the own area, the last block
    // taken, then a new one.
    int last = -1;
    for (int i = 0; i < SIP_ROUTE_OVFL_BLOCKS; ++i)
        if (m_ovflRef[i] > 0)
            last = i;
    if (last < 0 && m_textUsed + bytes <= SIP_ROUTE_TEXT_ROOM)
    {
        area = -1;
        offset = m_textUsed;
        m_textUsed = static_cast<uint16_t>(m_textUsed + bytes);
        return true;
    }
    if (last >= 0 && m_ovflUsed[last] + bytes <= static_cast<std::size_t>(OVFL_STR_BLOCK_SIZE))
    {
        area = static_cast<int8_t>(last);
        offset = m_ovflUsed[last];
        m_ovflUsed[last] = static_cast<uint16_t>(m_ovflUsed[last] + bytes);
        return true;
    }
    const int next = last + 1;
    if (next >= SIP_ROUTE_OVFL_BLOCKS || OvflStrPool == nullptr)
        return false;
    // The block is named by the set right after the pool hands it out; a
    // process that dies in between leaves it to the next start's reclaim.
    cDynShmPtr block;
    OvflStrPool->Alloc(block);
    if (block.m_index < 0)
        return false;
    m_ovflRef[next] = block.m_index + 1;
    m_ovflUsed[next] = static_cast<uint16_t>(bytes);
    area = static_cast<int8_t>(next);
    offset = 0;
    return true;
}

bool cSipRouteSet::addRoute(std::string_view text)
{
    if (m_count >= SIP_ROUTE_SET_MAX)
    {
        logTooManyRoutes(SIP_ROUTE_SET_MAX);
        return false;
    }
    if (text.size() > SIP_ROUTE_MAX_LEN)
    {
        logRouteDataTooLong(SIP_ROUTE_MAX_LEN);
        return false;
    }
    int8_t area = -1;
    uint16_t offset = 0;
    char* at = nullptr;
    if (!placeFor(text.size() + 1, area, offset) || (at = areaText(area)) == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Route header #%d of length %d not stored: no room (overflow pool)", m_count,
                  static_cast<int>(text.size()));
        return false;
    }
    at += offset;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    m_routeArea[m_count] = area;
    m_routeOffset[m_count] = offset;
    m_routeLen[m_count] = static_cast<uint16_t>(text.size());
    SIP_TRACE(SIP_TRC_DLG, "Route header #%d stored in Dialog - length %d, data: %s", m_count,
              static_cast<int>(text.size()), at);
    ++m_count;
    return true;
}

const char* cSipRouteSet::getRoute(int index) const
{
    if (index < 0 || index >= SIP_ROUTE_SET_MAX)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Index to %s table out of range max: %d, used: %d", "Dialog RouteSet",
                  SIP_ROUTE_SET_MAX - 1, index);
        OpLogReport("src/sipDialogRoute", __LINE__, 25, 3, 2295761, "Index to %s table out of range max: %d, used: %d",
                    "Dialog RouteSet", SIP_ROUTE_SET_MAX - 1, index);
        return nullptr;
    }
    // A place of the table that holds no route reads as the empty route.
    if (index >= m_count)
        return "";
    const char* area = areaText(m_routeArea[index]);
    const std::size_t room = m_routeArea[index] < 0 ? SIP_ROUTE_TEXT_ROOM : OVFL_STR_BLOCK_SIZE;
    // A set read from memory another process wrote: a place outside its
    // area reads as the empty route.
    if (area == nullptr || m_routeOffset[index] + std::size_t{m_routeLen[index]} >= room)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Route #%d of the dialog cannot be read", index);
        return "";
    }
    return area + m_routeOffset[index];
}

int cSipRouteSet::getRouteLen(int index) const
{
    return getRoute(index) != nullptr && index < m_count ? m_routeLen[index] : 0;
}

void cSipRouteSet::removeLastRoute()
{
    if (m_count <= 0)
        return;
    --m_count;
    // The last route is the last text of its area: its room comes back.
    const int area = m_routeArea[m_count];
    if (area < 0)
        m_textUsed = m_routeOffset[m_count];
    else if (area < SIP_ROUTE_OVFL_BLOCKS)
        m_ovflUsed[area] = m_routeOffset[m_count];
    m_routeLen[m_count] = 0;
}

void cSipRouteSet::saveRecordRoute(const std::vector<sSipRouteEntry>& entries, bool isServer, uint32_t defaultPort)
{
    if (entries.empty())
        return;
    InitDynStr(SIP_ROUTE_SET_MAX);
    const sSipRouteEntry* hop = nullptr;
    for (const sSipRouteEntry& e : entries)
    {
        const std::string_view hostOfHop = e.maddr.empty() ? std::string_view(e.host) : std::string_view(e.maddr);
        if (!sipIsUsableHost(e.host) || !sipIsUsableHost(hostOfHop))
        {
            // Operators know a Record-Route entry the dialog could not keep
            // by this one line, whatever kept it out.
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:Cannot store Record Route in Dialog (max exceeded)");
            continue;
        }
        if (!addRoute(e.text))
        {
            if (m_count >= SIP_ROUTE_SET_MAX)
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:Cannot store Record Route in Dialog (max exceeded)");
            continue;
        }
        SIP_TRACE(SIP_TRC_DLG, "%s URI Saved in routeSet array %d of dialog object", e.text.c_str(), m_count);
        // UAS: the first stored entry is the next hop; UAC: each stored
        // entry in turn, so the last one stays. Every entry that sets the
        // next hop tells when its maddr replaces its host.
        if (hop == nullptr || !isServer)
        {
            hop = &e;
            if (!e.maddr.empty())
                SIP_TRACE(SIP_TRC_DLG, "MADDR %s is overwriting the SIP URL host %s info of route.", e.maddr.c_str(),
                          e.host.c_str());
        }
    }
    if (hop != nullptr)
    {
        const std::string& host = hop->maddr.empty() ? hop->host : hop->maddr;
        const std::size_t n = std::min(host.size(), SIP_ROUTE_HOST_MAX_LEN);
        std::memcpy(m_host, host.data(), n);
        m_host[n] = '\0';
        m_port = static_cast<uint16_t>(hop->port != 0 ? hop->port : defaultPort);
        m_loose = hop->lr;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "First RouteSet Basic info stored in dialog is %s:%d", m_host[0] != '\0' ? m_host : "NULL",
              m_port);
}

bool sipRecordRouteEntries(cSip& msg, std::vector<sSipRouteEntry>& out)
{
    out.clear();
    if (!msg.recordRouteExists())
        return false;
    msg.parseRecordRoute();
    for (msg.recordRoute_iter_begin(); msg.recordRoute_iter_not_done();)
    {
        const SIP_URL* url = msg.recordRoute_iter_get_sipUri();
        if (url == nullptr)
            continue;
        sSipRouteEntry e;
        e.text = "<";
        url->add_encoded(e.text);
        e.text += ">";
        e.host = url->host;
        e.port = url->port;
        e.maddr = url->maddrParam;
        e.transport = url->transport;
        e.lr = url->lr != 0;
        e.sips = url->secure != 0;
        out.push_back(std::move(e));
    }
    return !out.empty();
}

// ---- remote target ------------------------------------------------------------------

void cContactSet::init()
{
    m_addrType = 0;
    m_addrTypeIPver = 2;
    m_contact[0] = '\0';
}

bool cContactSet::setTarget(std::string_view uri)
{
    if (uri.empty() || uri.size() > SIP_TARGET_MAX_LEN)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:remote target of %d characters refused", static_cast<int>(uri.size()));
        return false;
    }
    std::memcpy(m_contact, uri.data(), uri.size());
    m_contact[uri.size()] = '\0';
    return true;
}

void cContactSet::setAddrTypeIPver(int32_t type)
{
    if (type != 2 && type != 3)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "setAddrTypeIPver bad IP type=[%d]. current addrTypeIPver=[%d] correct IP version is "
                  "needed for FRN9647..", type, m_addrTypeIPver);
        return;
    }
    m_addrTypeIPver = type;
}

bool sipIsTargetRefresh(std::string_view method, bool isResponse, int statusCode, bool hasToTag, bool earlyDialog)
{
    const bool refreshMethod =
        iequals(method, "INVITE") || iequals(method, "UPDATE") || iequals(method, "SUBSCRIBE") || iequals(method, "NOTIFY");
    if (!refreshMethod)
        return false;
    if (!isResponse)
        return true;
    if (statusCode >= 200 && statusCode <= 299)
        return true;
    return statusCode > 100 && statusCode <= 199 && hasToTag && earlyDialog && iequals(method, "INVITE");
}

int32_t cSipDialogBase::getEpIdFromCallAppl() const
{
    // Only an INVITE dialog is the call's: a SUBSCRIBE or OPTIONS dialog a
    // call application owns names another endpoint (or none).
    if (m_dialogType != DIALOG_TYPE_INVITE)
        return 0;
    const auto* appl = dynamic_cast<const cSipBaseCallpAppl*>(m_parent.Get());
    const cSipContext* ctx = appl != nullptr ? appl->getCallContext() : nullptr;
    return ctx != nullptr ? ctx->getEpId() : 0;
}

int32_t cSipDialogBase::getEpIdFromSubscDlg() const
{
    // A subscription from the network is its subscriber's; one the switch
    // opens names its party in the display name.
    const char* dn = m_dialogType == DIALOG_TYPE_NET_SUBSCRIBE    ? m_subscriberDn
                     : m_dialogType == DIALOG_TYPE_OZMI_SUBSCRIBE ? m_remoteDisplayName
                                                                  : nullptr;
    if (dn == nullptr)
        return 0;
    XLA::XlaEpInfoReplyMsg reply;
    const int32_t epId = getEpstateFromXLA(dn, reply) == 0 ? reply.m_epId : 0;
    SIP_TRACE(SIP_TRC_DETAIL, "getEpIdFromSubscAppl: DN[%s] epId[%d]", dn, epId);
    return epId;
}
