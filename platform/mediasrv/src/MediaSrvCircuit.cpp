// The conference shell's circuits (see MediaSrvCircuit.h).
#include "MediaSrvCircuit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "MediaSrvCsta.h"
#include "MediaSrvRecord.h"
#include "SvcServicesContext.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceTrace.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace MediaSrv
{
namespace
{
constexpr int32_t kShell = 17;
// The conference controller's barge-in circuits: a call may hold one beside
// the shell's monitoring circuit, so they are kept under a key of their own.
constexpr int32_t kController = 189;
// Request item fields (offsets within the item).
constexpr size_t kItemTypeAt = 0, kItemRequesterAt = 8, kItemResponseAt = 12, kItemIndexAt = 16, kItemModeAt = 24, kModifySideAt = 32,
                 kInterceptAt = 24, kAddSideAt = 220, kCreatedPortAt = 604, kNamedCircuitAt = 608;
constexpr int32_t kTypePlay = 1, kTypeApply = 2, kTypeStopPlay = 17, kTypeCreate = 26, kTypeAddPort = 28, kTypeModifyPort = 30,
                  kTypeRemovePort = 32, kTypeDeleteCircuit = 34;
// The shell's correlation value of its play-music request.
constexpr int32_t kPlayMusic = 23;
constexpr int32_t kGatewayIndex = 1;
// Connection modes of a port and the SDP direction each gives.
constexpr const char* kModeText[] = {"inactive", "sendrecv", "sendonly", "recvonly", "sendonly"};

#define MS_CIRCUIT_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

int32_t itemWord(const uint8_t* item, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, item + at, sizeof v);
    return v;
}

struct sCircuit
{
    char m_id[16] = {};
    int m_fd[2] = {-1, -1};
    int m_port[2] = {0, 0};
    // The call's port on another call's circuit (a supervisor's port on
    // the agent's circuit): the circuit is that call's, only the port goes
    // with this one.
    bool m_joined = false;
};
// The circuits of this process by call context.
std::map<std::string, sCircuit>& circuits()
{
    static std::map<std::string, sCircuit> all;
    return all;
}
int g_next = 0;

std::string callKey(int32_t requester = kShell)
{
    std::string key = ctxToStr(UceCurrCtxname);
    return requester == kController ? key + "/conference" : key;
}

// A loopback UDP socket of the service's own; its port, 0 when none.
int bindPort(int& fd)
{
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        fd = -1;
        return 0;
    }
    return ntohs(a.sin_port);
}

void closePort(sCircuit& c, int leg)
{
    if (c.m_fd[leg] >= 0) ::close(c.m_fd[leg]);
    c.m_fd[leg] = -1;
    c.m_port[leg] = 0;
}

void setLeg(cSvcMsContext& ms, const sCircuit& c, int leg, int32_t mode)
{
    if (mode < 0 || mode > 4) mode = 1;
    char text[320];
    std::snprintf(text, sizeof text,
                  "v=0\r\no=mediasrv %d 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                  "m=audio %d RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\na=%s\r\n",
                  c.m_port[leg], c.m_port[leg], kModeText[mode]);
    cSdpNegotiator sdp;
    if (sdp.setRawSDP(text) != 0) MS_CIRCUIT_TRACE(2, "MS: SDP of port %d not taken", c.m_port[leg]);
    ms.setLegSdp(leg, sdp);
    char conn[40];
    std::snprintf(conn, sizeof conn, "%s-%c", c.m_id, leg == 0 ? 'A' : 'B');
    ms.setLegConnectionId(leg, conn);
    // The mode the port now has: what a service joining the call's media
    // compares with the mode it wants before it asks a side for new media.
    ms.setLegPortMode(leg, mode);
    // The call's record keeps the leg's gateway and circuit, for an engine
    // that takes the call over without this media-server state.
    if (UceRWcontext != nullptr) UceRWcontext->setLegMsGateway(leg, static_cast<int16_t>(kGatewayIndex), c.m_id);
}

void answerShell(UceDistributor* d, const uint8_t* item, bool ok, const sCircuit* c)
{
    if (item[kItemResponseAt] == 0) return;
    sMediaSrvrResp resp;
    resp.m_respKind = 1;
    resp.m_success = ok ? 1 : 0;
    resp.m_errorCode = ok ? 0 : 1;
    resp.m_serviceIndex = itemWord(item, kItemIndexAt);
    if (c != nullptr) {
        std::memcpy(resp.m_gwCircuitId, c->m_id, sizeof resp.m_gwCircuitId);
        resp.m_gwIndex = kGatewayIndex;
    }
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMediaSrvrResp);
    h->set_owner_model_id(static_cast<uceModelID_t>(itemWord(item, kItemRequesterAt)));
    h->write_data(0, &resp, sizeof resp);
    if (h.raise_event_on_distr(d) != 0) MS_CIRCUIT_TRACE(2, "MS: circuit answer for model %d could not be raised", itemWord(item, kItemRequesterAt));
}

void recordCircuit(const char* what, const sCircuit& c, int leg, int32_t kind, int32_t requester = kShell)
{
    char action[64];
    std::snprintf(action, sizeof action, "circuit %s %s %s", what, c.m_id[0] != 0 ? c.m_id : "-",
                  leg == 0 ? "A" : leg == 1 ? "B" : "-");
    MediaSrv::record(action, kind, requester);
}

// The call's circuit ends: its ports closed, the media-server state no
// longer in conference.
void endCircuit(const std::string& key)
{
    auto it = circuits().find(key);
    if (it == circuits().end()) return;
    for (int leg = 0; leg < 2; ++leg) closePort(it->second, leg);
    circuits().erase(it);
    // The call's other circuit (the shell's beside the controller's) keeps
    // the call's media-server state.
    if (circuits().count(callKey()) != 0 || circuits().count(callKey(kController)) != 0) return;
    if (cSvcMsContext* ms = callMsContext(false)) {
        ms->setInConference(false);
        ms->setGwCircuit(0, nullptr);
        if (ms->m_circuitType == cSvcMsContext::kCircuitConference) ms->m_circuitType = cSvcMsContext::kCircuitNone;
    }
    if (UceRWcontext != nullptr) {
        UceRWcontext->setMediaServerActive(false);
        UceRWcontext->clearLegMsGateways();
    }
}

bool openPort(sCircuit& c, cSvcMsContext& ms, int leg, int32_t mode)
{
    if (c.m_fd[leg] < 0) c.m_port[leg] = bindPort(c.m_fd[leg]);
    if (c.m_port[leg] == 0) return false;
    setLeg(ms, c, leg, mode);
    return true;
}
} // namespace

bool isCircuitRequest(const uint8_t* item)
{
    const int32_t requester = itemWord(item, kItemRequesterAt);
    return requester == kShell || requester == kController;
}

void takeCircuitRequest(const uint8_t* item, UceDistributor* d)
{
    const int32_t type = itemWord(item, kItemTypeAt);
    const int32_t kind = itemWord(item, kItemIndexAt);
    const int32_t requester = itemWord(item, kItemRequesterAt);
    const std::string key = callKey(requester);
    auto it = circuits().find(key);
    sCircuit* c = it != circuits().end() ? &it->second : nullptr;
    cSvcMsContext* ms = callMsContext(type == kTypeCreate);
    if ((type == kTypeApply || type == kTypePlay) && kind == kPlayMusic) {
        const int32_t announcement = itemWord(item, kInterceptAt);
        const bool ok = c != nullptr;
        if (c != nullptr) MediaSrv::record("circuit music-on-hold", announcement, kShell);
        answerShell(d, item, ok, c);
        return;
    }
    switch (type) {
    case kTypeCreate: {
        if (ms == nullptr) break;
        if (c == nullptr) {
            c = &circuits()[key];
            std::snprintf(c->m_id, sizeof c->m_id, "ms%d", ++g_next % 1000000);
        }
        const int leg = itemWord(item, kCreatedPortAt) == 2 ? 1 : 0;
        const bool ok = openPort(*c, *ms, leg, 1);
        ms->setInConference(true);
        ms->setGwCircuit(static_cast<int16_t>(kGatewayIndex), c->m_id);  // the call's conference circuit
        ms->m_resourceId = kGatewayIndex;
        if (UceRWcontext != nullptr) UceRWcontext->setMediaServerActive(true);
        recordCircuit("create", *c, leg, kind, requester);
        answerShell(d, item, ok, c);
        return;
    }
    case kTypeAddPort:
        if (c == nullptr && requester != kShell && item[kNamedCircuitAt] != 0) {
            // A monitoring service's port on the circuit the item names,
            // which another call holds.
            c = &circuits()[key];
            std::memcpy(c->m_id, item + kNamedCircuitAt, sizeof c->m_id - 1);
            c->m_joined = true;
            ms = callMsContext(true);
            if (ms != nullptr) {
                ms->setInConference(true);
                ms->setGwCircuit(static_cast<int16_t>(kGatewayIndex), c->m_id);
                ms->m_resourceId = kGatewayIndex;
                ms->m_circuitType = cSvcMsContext::kCircuitConference;
            }
            if (UceRWcontext != nullptr) UceRWcontext->setMediaServerActive(true);
        }
        [[fallthrough]];
    case kTypeModifyPort: {
        const int leg = itemWord(item, type == kTypeAddPort ? kAddSideAt : kModifySideAt) == 1 ? 1 : 0;
        const int32_t mode = type == kTypeAddPort ? 1 : itemWord(item, kItemModeAt);
        const bool ok = c != nullptr && ms != nullptr && openPort(*c, *ms, leg, mode);
        if (c != nullptr) recordCircuit(type == kTypeAddPort ? "add" : "modify", *c, leg, kind, requester);
        answerShell(d, item, ok, c);
        return;
    }
    case kTypeRemovePort: {
        const int leg = itemWord(item, kItemModeAt) == 1 ? 1 : 0;
        if (c == nullptr) {
            // No port of the call here (one a process that ended held went
            // with it): refused, and recorded as such.
            MediaSrv::record(leg == 0 ? "circuit refused-delete - A" : "circuit refused-delete - B", kind, requester);
            answerShell(d, item, false, nullptr);
            return;
        }
        const sCircuit kept = *c;
        recordCircuit("delete", kept, leg, kind, requester);
        closePort(*c, leg);
        if (ms != nullptr) {
            ms->setLegConnectionId(leg, "");
            ms->setLegPortMode(leg, 0);
        }
        if (c->m_fd[0] < 0 && c->m_fd[1] < 0) {
            if (!kept.m_joined) recordCircuit("release", kept, -1, kind, requester);
            endCircuit(key);
        }
        answerShell(d, item, true, &kept);
        return;
    }
    case kTypeDeleteCircuit: {
        if (c == nullptr) {
            answerShell(d, item, false, nullptr);
            return;
        }
        const sCircuit kept = *c;
        recordCircuit("release", kept, -1, kind, requester);
        endCircuit(key);
        answerShell(d, item, true, &kept);
        return;
    }
    case kTypeStopPlay:
        if (c != nullptr) recordCircuit("stop-music", *c, -1, kind, requester);
        answerShell(d, item, c != nullptr, c);
        return;
    default:
        break;
    }
    MS_CIRCUIT_TRACE(3, "MS: conference-shell request type %d (kind %d) not served", type, kind);
    answerShell(d, item, false, c);
}

int openCircuitPorts()
{
    int n = 0;
    for (const auto& [key, c] : circuits())
        for (int fd : c.m_fd) n += fd >= 0;
    return n;
}

void dropCallCircuit()
{
    for (const std::string& key : {callKey(), callKey(kController)}) {
        auto it = circuits().find(key);
        if (it == circuits().end()) continue;
        // A port on another call's circuit goes alone.
        recordCircuit(it->second.m_joined ? "delete" : "release", it->second, -1, 0);
        endCircuit(key);
    }
}
} // namespace MediaSrv
