// The daemon's side of the pair link: messages and answers for the other
// node, the partner's processes, and the roles of backup aliases that have
// members on both nodes ("shared" aliases).
//
// Roles of a shared alias are decided by one node while the link is up: the
// one that took a role from the other last (a take-over epoch, carried in the
// handshake), else the one whose daemon has run longer, so that a node that
// comes back (restarted, or stalled past the link's silence limit) does not
// take the active role from the node that kept working. It tells the other
// with a roles frame after each change. While the link is down each node
// decides alone and counts the partner's members as gone, so the secondary
// of the surviving node becomes primary.
//
// Timers are mirrored through the link too (VytTmMirror.h): the daemon hands
// the timer service's changes to the link and the partner's to the service,
// and tells it of link-up (send the whole list) and link-down (adopt the
// partner's timers, after the roles moved so that they reach the new primary).
#include "../com/VytComNames.h"
#include "../com/VytComWire.h"
#include "../pair/VytPairLink.h"
#include "../tm/VytTmMirror.h"
#include "VytNodeDaemon.h"
#include "VytPairAuth.h"
#include "VytPaths.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vyt::node
{
using namespace vyt::pair;

namespace
{
// The timer service's way to the partner.
class cTimerMirrorLink : public vyt::tm::iTmMirrorLink
{
public:
    explicit cTimerMirrorLink(cPairLink& link) : m_link(link) {}
    void timerAdded(const vyt::tm::sTmMirrorTimer& timer) override { m_link.sendTimerAdd(timer); }
    void timerRemoved(const VytTmTimerId& id) override { m_link.sendTimerDel(id); }

private:
    cPairLink& m_link;
};
} // namespace

void cNodeDaemon::detachTimerMirror()
{
    vyt::tm::tmMirrorAttach(nullptr);
    m_timerMirror.reset();
}

std::string cNodeDaemon::memberKey(const sAliasMemberConfig& m) const
{
    return isLocal(m) ? m.name : m.name + "@" + std::to_string(m.nodeId);
}

std::string cNodeDaemon::qualified(const std::string& key) const
{
    if (key.empty() || key.find('@') != std::string::npos)
        return key;
    return key + "@" + std::to_string(m_cfg.nodeId);
}

bool cNodeDaemon::isShared(const sAliasConfig& alias) const
{
    if (alias.kind != VYT_COM_ALIAS_BACKUP)
        return false;
    for (const sAliasMemberConfig& m : alias.members)
        if (!isLocal(m))
            return true;
    return false;
}

void cNodeDaemon::startPair()
{
    // Node 1 serves the shared address when no partner says it holds it:
    // at once without the link, else once the link's hold has passed
    // without word from the partner (the link up decides instead).
    if (m_cfg.partner.empty() && m_cfg.listen.empty())
    {
        if (m_cfg.nodeId == 1)
            takeSharedAddress("node 1 starts");
        return;
    }
    // Without the link every member of this node takes the roles alone: a
    // node that was meant to be paired says so on its standard error too.
    auto alone = [&](const std::string& why) {
        say(why + ": the pair link does not run; members of node " + std::to_string(3 - m_cfg.nodeId) +
            " stay unavailable");
        std::fprintf(stderr, "vytnode: %s: the pair link does not run, this node works alone\n", why.c_str());
        if (m_cfg.nodeId == 1)
            takeSharedAddress("node 1 starts without the pair link");
    };
    std::string secret;
    std::string why;
    if (!loadPairSecret(m_cfg.secret, m_cfg.secretFile, m_context.nodeDir, secret, why))
        return alone(why);
    if (secret.size() < 16)
        return alone(secret.empty() ? "no shared secret" : "the shared secret is shorter than 16 characters");
    cPairLink::sPairConfig cfg;
    cfg.nodeId = m_cfg.nodeId;
    cfg.listen = m_cfg.listen;
    cfg.partner = m_cfg.partner;
    cfg.secret = secret;
    cfg.runDir = m_context.runDir;
    cfg.log = [this](const std::string& line) { say(line); };
    auto link = std::make_unique<cPairLink>();
    if (!link->start(cfg))
        return alone("the link cannot start (see the lines before)");
    m_link = std::move(link);
    m_rolesHeldUntil = tClock::now() + roleHold();   // until the partner has had its say
    m_addressWaits = m_cfg.nodeId == 1;
    m_timerMirror = std::make_unique<cTimerMirrorLink>(*m_link);
    vyt::tm::tmMirrorAttach(m_timerMirror.get());
    publishDirectory();
}

// Messages to the daemon that belong to the pair link: forwards from the
// node's processes, and the link thread's events. true when handled.
bool cNodeDaemon::handlePairMessage(const VytComMsg_t& msg, const VytComMsgInfo_t& info)
{
    const std::string dest(info.destName, ::strnlen(info.destName, sizeof info.destName));
    const int partner = 3 - m_cfg.nodeId;
    if (dest == vyt::com::WIRE_DEST_PAIR_REPLY)
    {
        if (!m_link || !m_link->sendReply(msg, info))
            say("answer from \"" + std::string(info.senderName) + "\" to node " + std::to_string(partner) +
                " dropped: the pair link is down");
        return true;
    }
    const std::string suffix = "@" + std::to_string(partner);
    if (dest.size() > suffix.size() && dest.compare(dest.size() - suffix.size(), suffix.size(), suffix) == 0)
    {
        const std::string target = dest.substr(0, dest.size() - suffix.size());
        if (!m_link || !m_link->sendMessage(msg, info, target))
            say("message for " + dest + " from \"" + std::string(info.senderName) +
                "\" dropped: the pair link is down");
        return true;
    }
    if (msg.type < PAIR_EVT_LINK || msg.type > PAIR_EVT_TMDEL)
        return false;
    if (info.senderPid != ::getpid() || info.senderNodeId != m_cfg.nodeId || msg.data == nullptr)
    {
        say("pair event from pid " + std::to_string(info.senderPid) + " ignored: only the link thread sends them");
        return true;
    }
    if (msg.type == PAIR_EVT_LINK && msg.length == sizeof(sPairLinkEvent))
    {
        sPairLinkEvent ev;
        std::memcpy(&ev, msg.data, sizeof ev);
        partnerLink(ev.up != 0, ev.authority != 0, ev.stalled != 0);
    }
    else if (msg.type == PAIR_EVT_PROC && msg.length == sizeof(sPairProcEvent))
    {
        sPairProcEvent ev;
        std::memcpy(&ev, msg.data, sizeof ev);
        ev.name[sizeof ev.name - 1] = '\0';
        partnerProcess(ev.name, ev.state);
    }
    else if (msg.type == PAIR_EVT_ROLES && msg.length == sizeof(sPairRolesEvent))
    {
        sPairRolesEvent ev;
        std::memcpy(&ev, msg.data, sizeof ev);
        ev.alias[sizeof ev.alias - 1] = ev.primary[sizeof ev.primary - 1] = ev.secondary[sizeof ev.secondary - 1] =
            '\0';
        partnerRoles(ev.alias, ev.primary, ev.secondary);
    }
    else if (msg.type == PAIR_EVT_TMADD && msg.length == sizeof(vyt::tm::sTmMirrorTimer) && m_partnerUp)
    {
        vyt::tm::sTmMirrorTimer t;
        std::memcpy(&t, msg.data, sizeof t);
        if (!vyt::tm::tmMirrorPartnerAdded(t))
            say("timer of node " + std::to_string(partner) + " not mirrored: invalid or too many");
    }
    else if (msg.type == PAIR_EVT_TMDEL && msg.length == sizeof(VytTmTimerId) && m_partnerUp)
    {
        VytTmTimerId id;
        std::memcpy(&id, msg.data, sizeof id);
        vyt::tm::tmMirrorPartnerRemoved(id);
    }
    return true;
}

void cNodeDaemon::tellPartner(const std::string& name)
{
    if (!m_link || !m_partnerUp)
        return;
    const auto it = m_registered.find(name);
    const int32_t state = it == m_registered.end() ? PROC_DOWN : it->second.leftAliases ? PROC_LEFT : PROC_UP;
    m_link->sendProcess(name, state);
}

void cNodeDaemon::takeSharedAddress(const std::string& why)
{
    if (m_sharedAddress == nullptr || !m_sharedAddress->configured())
        return;
    const sSharedAddressConfig& a = m_sharedAddress->config();
    const std::string what = a.address + "/" + std::to_string(a.prefix) + " on " + a.interface;
    std::string error;
    std::string note;
    m_addressDecided = true;
    if (!m_sharedAddress->take(error, note))
    {
        say("shared address " + what + " not taken (" + why + "): " + error);
        return;
    }
    say("shared address " + what + " taken (" + why + ")" + (note.empty() ? "" : "; not announced: " + note));
}

void cNodeDaemon::giveUpSharedAddress(const std::string& why)
{
    if (m_sharedAddress == nullptr || !m_sharedAddress->held())
        return;
    std::string error;
    const std::string& address = m_sharedAddress->config().address;
    say(m_sharedAddress->giveUp(error) ? "shared address " + address + " given up (" + why + ")"
                                       : "shared address " + address + " not given up (" + why + "): " + error);
}

void cNodeDaemon::settleSharedAddress()
{
    if (m_sharedAddress == nullptr || !m_sharedAddress->configured())
        return;
    m_addressDecided = true;
    if (!m_partnerHoldsAddress && !m_sharedAddress->held())
        takeSharedAddress("the partner node does not hold it");
}

void cNodeDaemon::partnerLink(bool up, bool authority, bool stalled)
{
    m_partnerUp = up;
    m_authority = up && authority;
    m_partnerHoldsAddress = false;
    // Without the link the node that is left takes the shared address.
    // After a stall of its own the partner has taken it over: this node
    // gives it up, and takes it again only when no word of the partner
    // comes for the hold. A link that comes back settles it (settleSharedAddress).
    if (!up && !stalled)
        takeSharedAddress("pair link down");
    if (!up && stalled && m_sharedAddress != nullptr && m_sharedAddress->held())
    {
        giveUpSharedAddress("this node was stalled: the partner node takes it over");
        m_addressWaits = true;
    }
    if (up)
    {
        m_rolesHeldUntil = {};   // the link says who holds what
        m_addressWaits = false;
    }
    m_partnerProcs.clear();
    notifyPartnerObservers();
    if (up)
    {
        // Everything the partner must know of this node, then the mark that
        // says it is all; the node that decides roles acts on that mark.
        for (const auto& [name, reg] : m_registered)
            m_link->sendProcess(name, reg.leftAliases ? PROC_LEFT : PROC_UP);
        if (m_sharedAddress != nullptr && m_sharedAddress->configured())
            m_link->sendProcess("", m_sharedAddress->held() ? PROC_ADDRESS_HELD : PROC_ADDRESS_FREE);
        m_link->sendProcess("", PROC_SNAPSHOT_END);
        publishDirectory();
        vyt::tm::tmMirrorPartnerUp(true);
        m_link->sendProcess("", PROC_TIMERS_END);
        return;
    }
    // After a stall the partner has taken the roles over: this node's members
    // wait until the link is back (or the hold ends).
    if (stalled)
        m_rolesHeldUntil = tClock::now() + roleHold();
    recomputeRoles(stalled ? "pair link down: this node was stalled" : "pair link down");
    // A node that was stalled does not adopt: its partner is alive and has
    // adopted this node's timers instead.
    vyt::tm::tmMirrorPartnerUp(false, !stalled);
}

void cNodeDaemon::partnerProcess(const std::string& name, int32_t state)
{
    // A notice queued before the link went down is stale: a node waking from
    // a stall finds the partner's last notices ahead of the link's down
    // notice, and acting on them would take roles the partner has taken over.
    if (!m_partnerUp || !m_link->isUp())
        return;
    const std::string where = name + "@" + std::to_string(3 - m_cfg.nodeId);
    if (state == PROC_TIMERS_END)
    {
        // The partner gave up its copies of timers that run here and named
        // those of ours it took (they are cancelled by now): what is left of
        // ours may fire again.
        m_link->stallSettled();
        return;
    }
    if (state == PROC_ADDRESS_HELD || state == PROC_ADDRESS_FREE)
    {
        // While the link is up the address stays where it is; a node that
        // does not decide and finds the partner holding it as well (both
        // took it while the link was down) gives it up.
        m_partnerHoldsAddress = state == PROC_ADDRESS_HELD;
        if (m_partnerHoldsAddress)
            m_addressDecided = true;
        say("node " + std::to_string(3 - m_cfg.nodeId) +
            (m_partnerHoldsAddress ? " holds the shared address" : " does not hold the shared address"));
        if (m_partnerHoldsAddress && !m_authority)
            giveUpSharedAddress("the partner node holds it");
        return;
    }
    if (state == PROC_SNAPSHOT_END)
    {
        if (!m_authority)
            return;
        settleSharedAddress();
        recomputeRoles("partner's processes known");
        // The partner adopts this node's view of every shared alias now.
        for (const sAliasConfig& alias : m_cfg.aliases)
            if (isShared(alias))
            {
                const sBackupRoles& roles = m_roles[alias.name];
                m_link->sendRoles(alias.name, qualified(roles.primary), qualified(roles.secondary));
            }
        return;
    }
    if (!vyt::com::isValidName(name.c_str()))
        return;
    if (state == PROC_DOWN)
        m_partnerProcs.erase(name);
    else
        m_partnerProcs[name] = state;
    if (m_registered.count(name) == 0)
        notifyObservers(name);
    recomputeRoles(where + (state == PROC_DOWN ? " gone" : state == PROC_LEFT ? " left" : " registered"));
}

void cNodeDaemon::partnerRoles(const std::string& aliasName, const std::string& primary, const std::string& secondary)
{
    if (!m_partnerUp || m_authority || !m_link->isUp())
        return;
    for (const sAliasConfig& alias : m_cfg.aliases)
    {
        if (alias.name != aliasName || !isShared(alias))
            continue;
        // Names come as "name@node"; only members of the alias are taken.
        auto local = [&](const std::string& q) -> std::string {
            for (const sAliasMemberConfig& m : alias.members)
                if (qualified(memberKey(m)) == q)
                    return memberKey(m);
            return "";
        };
        sBackupRoles& roles = m_roles[alias.name];
        const sBackupRoles next{local(primary), local(secondary)};
        if (next.primary == roles.primary && next.secondary == roles.secondary)
            return;
        roles = next;
        say("alias " + alias.name + ": primary \"" + roles.primary + "\", secondary \"" + roles.secondary +
            "\" (decided by node " + std::to_string(3 - m_cfg.nodeId) + ")");
        publishDirectory();
        if (m_stopping)
            return;
        for (const sAliasMemberConfig& m : alias.members)
            if (isLocal(m) && m_registered.count(m.name) != 0)
                sendBackupStatus(alias, m.name);
        return;
    }
}
} // namespace vyt::node
