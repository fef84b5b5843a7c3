// Registrations, process-status notices, backup roles and the alias directory.
#include "VytNodeDaemon.h"

#include "../com/VytAliasDirectory.h"
#include "../pair/VytPairLink.h"
#include "VytNm.h"

#include <cstring>

namespace vyt::node
{
int32_t cNodeDaemon::statusOf(const std::string& name) const
{
    const auto it = m_registered.find(name);
    if (it != m_registered.end())
        return it->second.ready ? VYT_NM_PROCESS_RUNNING : VYT_NM_PROCESS_STARTED;
    // A process of the partner node runs while the link is up and the
    // partner has it registered.
    const auto there = m_partnerProcs.find(name);
    return m_partnerUp && there != m_partnerProcs.end() && there->second != vyt::pair::PROC_DOWN
               ? VYT_NM_PROCESS_RUNNING
               : VYT_NM_PROCESS_NOT_RUNNING;
}

void cNodeDaemon::notifyPartnerObservers()
{
    for (const auto& [name, observers] : m_observers)
        if (m_registered.count(name) == 0)
            notifyObservers(name);
}

void cNodeDaemon::notifyObservers(const std::string& name)
{
    const int32_t status = statusOf(name);
    auto last = m_lastStatus.find(name);
    if (last != m_lastStatus.end() && last->second == status)
        return;
    m_lastStatus[name] = status;
    const auto it = m_observers.find(name);
    if (it == m_observers.end())
        return;
    VytNmProcessStatusMsg_t body{};
    std::strncpy(body.name, name.c_str(), sizeof body.name - 1);
    body.status = status;
    for (const std::string& observer : it->second)
    {
        VytComMsg_t msg{VYT_MSG_NM_PROCESSSTATUS, VYT_COM_MSG_VERSION, sizeof body, &body};
        if (VytComSendMessage(observer.c_str(), &msg, 2) != VytSuccess)
            say("process status of " + name + " not sent to " + observer + ": errno " + std::to_string(VytErrno));
    }
}

void cNodeDaemon::processUp(const std::string& name)
{
    notifyObservers(name);
    tellPartner(name);
    recomputeRoles(name + " registered");
    // Every backup alias that has the new process as a member tells it the
    // present roles, changed or not: a process picks its role on this message.
    for (const sAliasConfig& alias : m_cfg.aliases)
    {
        if (alias.kind != VYT_COM_ALIAS_BACKUP)
            continue;
        for (const sAliasMemberConfig& m : alias.members)
            if (m.name == name && (m.nodeId == 0 || m.nodeId == m_cfg.nodeId))
                sendBackupStatus(alias, name);
    }
    for (auto& service : m_services)
        service->processUp(name);
}

void cNodeDaemon::processDown(const std::string& name)
{
    notifyObservers(name);
    tellPartner(name);
    recomputeRoles(name + " gone");
    for (auto& service : m_services)
        service->processDown(name);
}

// A member can take a role when it runs on this node and has not left its
// aliases; a member that is itself an alias, when that alias has someone to
// receive.
bool cNodeDaemon::isEligible(const std::string& member, int nodeId) const
{
    if (nodeId != 0 && nodeId != m_cfg.nodeId)
    {
        // The other node's process: as the partner last said, while the link is up.
        const auto it = m_partnerProcs.find(member);
        return m_partnerUp && it != m_partnerProcs.end() && it->second == vyt::pair::PROC_UP;
    }
    const auto reg = m_registered.find(member);
    if (reg != m_registered.end())
        return !reg->second.leftAliases;
    for (const sAliasConfig& alias : m_cfg.aliases)
    {
        if (alias.name != member)
            continue;
        if (alias.kind == VYT_COM_ALIAS_BACKUP)
        {
            const auto roles = m_roles.find(alias.name);
            return roles != m_roles.end() && !roles->second.primary.empty();
        }
        for (const sAliasMemberConfig& m : alias.members)
            if (m.name != member && isEligible(m.name, m.nodeId))
                return true;
        return false;
    }
    return false;
}

void cNodeDaemon::recomputeRoles(const std::string& reason)
{
    // Nested aliases depend on their inner aliases: repeat until nothing moves
    // (bounded by the nesting depth that senders follow).
    std::vector<const sAliasConfig*> changed;
    bool tookOver = false;
    for (int pass = 0; pass < 4; ++pass)
    {
        bool moved = false;
        for (const sAliasConfig& alias : m_cfg.aliases)
        {
            if (alias.kind != VYT_COM_ALIAS_BACKUP)
                continue;
            if (partnerDecides(alias))
                continue;   // the partner node decides and tells (VytNodePair.cpp)
            sBackupRoles& roles = m_roles[alias.name];
            const sBackupRoles before = roles;
            // Roles name members by key: "name" here, "name@<node>" on the partner.
            auto stillEligible = [&](const std::string& key) {
                for (const sAliasMemberConfig& m : alias.members)
                    if (memberKey(m) == key)
                        return isEligible(m.name, m.nodeId);
                return false;
            };
            if (!roles.primary.empty() && !stillEligible(roles.primary))
                roles.primary.clear();
            if (!roles.secondary.empty() && !stillEligible(roles.secondary))
                roles.secondary.clear();
            // The secondary takes over from a primary that is gone; a member that
            // comes (back) finds the role taken and becomes the secondary.
            if (roles.primary.empty() && !roles.secondary.empty())
                std::swap(roles.primary, roles.secondary);
            for (const sAliasMemberConfig& m : alias.members)
            {
                const std::string key = memberKey(m);
                if (!isEligible(m.name, m.nodeId) || key == roles.primary || key == roles.secondary)
                    continue;
                if (roles.primary.empty())
                    roles.primary = key;
                else if (roles.secondary.empty())
                    roles.secondary = key;
            }
            // The partner may hold the role: this node's member waits as the secondary.
            if (rolesHeld() && isShared(alias) && !roles.primary.empty() && roles.primary.find('@') == std::string::npos)
            {
                if (roles.secondary.empty())
                    roles.secondary = roles.primary;
                roles.primary.clear();
            }
            // This node's member takes the role of a shared alias from the
            // partner's member, or while the link is down (the partner may
            // hold it, unknown to this node, when its last roles frame was
            // lost with the link): this node decides at the next link-up.
            const bool localPrimary = !roles.primary.empty() && roles.primary.find('@') == std::string::npos;
            if (localPrimary && roles.primary != before.primary && isShared(alias) &&
                (before.primary.find('@') != std::string::npos || !m_partnerUp))
                tookOver = true;
            if (roles.primary != before.primary || roles.secondary != before.secondary)
            {
                moved = true;
                say("alias " + alias.name + ": primary \"" + roles.primary + "\", secondary \"" + roles.secondary +
                    "\" (" + reason + ")");
                if (std::find(changed.begin(), changed.end(), &alias) == changed.end())
                    changed.push_back(&alias);
            }
        }
        if (!moved)
            break;
    }
    // One stamp for everything taken over at once.
    if (m_link && tookOver)
        m_link->raiseEpoch();
    publishDirectory();
    // Shared aliases: the partner adopts what this node decided.
    if (m_link && m_partnerUp && m_authority)
        for (const sAliasConfig* alias : changed)
            if (isShared(*alias))
            {
                const sBackupRoles& roles = m_roles[alias->name];
                m_link->sendRoles(alias->name, qualified(roles.primary), qualified(roles.secondary));
            }
    if (m_stopping)
        return;
    for (const sAliasConfig* alias : changed)
        for (const sAliasMemberConfig& m : alias->members)
            if (isLocal(m) && (isEligible(m.name, m.nodeId) || m_registered.count(m.name) != 0))
                sendBackupStatus(*alias, m.name);
}

void cNodeDaemon::sendBackupStatus(const sAliasConfig& alias, const std::string& to)
{
    const sBackupRoles& roles = m_roles[alias.name];
    VytComBackupStatusMsg_t body{};
    std::strncpy(body.aliasName, alias.name.c_str(), sizeof body.aliasName - 1);
    std::strncpy(body.primary, roles.primary.c_str(), sizeof body.primary - 1);
    std::strncpy(body.secondary, roles.secondary.c_str(), sizeof body.secondary - 1);
    VytComMsg_t msg{VYT_MSG_COM_BACKUPSTATUS, VYT_COM_MSG_VERSION, sizeof body, &body};
    if (VytComSendMessage(to.c_str(), &msg, 2) != VytSuccess)
        say("backup status of " + alias.name + " not sent to " + to + ": errno " + std::to_string(VytErrno));
}

void cNodeDaemon::publishDirectory()
{
    vyt::com::cAliasDirectory dir;
    for (const sAliasConfig& alias : m_cfg.aliases)
    {
        vyt::com::sAlias out;
        out.name = alias.name;
        out.kind = alias.kind;
        auto member = [&](const sAliasMemberConfig& m, int32_t role) {
            vyt::com::sAliasMember r;
            r.name = m.name;
            r.nodeId = m.nodeId == 0 ? m_cfg.nodeId : m.nodeId;
            r.role = role;
            const auto reg = isLocal(m) ? m_registered.find(m.name) : m_registered.end();
            if (!isLocal(m))
            {
                const auto p = m_partnerProcs.find(m.name);
                r.state = !m_partnerUp || p == m_partnerProcs.end() ? VYT_COM_MEMBER_NOT_RUNNING
                          : p->second == vyt::pair::PROC_LEFT       ? VYT_COM_MEMBER_LEFT
                                                                    : VYT_COM_MEMBER_RUNNING;
            }
            else if (reg != m_registered.end())
                r.state = reg->second.leftAliases ? VYT_COM_MEMBER_LEFT : VYT_COM_MEMBER_RUNNING;
            else
                r.state = isEligible(m.name, m.nodeId) ? VYT_COM_MEMBER_RUNNING : VYT_COM_MEMBER_NOT_RUNNING;
            out.members.push_back(r);
        };
        if (alias.kind == VYT_COM_ALIAS_BACKUP)
        {
            // Listed in the order a message tries them: primary, secondary, the rest.
            const sBackupRoles& roles = m_roles[alias.name];
            for (const std::string* wanted : {&roles.primary, &roles.secondary})
                for (const sAliasMemberConfig& m : alias.members)
                    if (!wanted->empty() && memberKey(m) == *wanted)
                        member(m, wanted == &roles.primary ? VYT_COM_ROLE_PRIMARY : VYT_COM_ROLE_SECONDARY);
            for (const sAliasMemberConfig& m : alias.members)
                if (memberKey(m) != roles.primary && memberKey(m) != roles.secondary)
                    member(m, VYT_COM_ROLE_NONE);
        }
        else
        {
            for (const sAliasMemberConfig& m : alias.members)
                member(m, VYT_COM_ROLE_NONE);
        }
        dir.aliases().push_back(std::move(out));
    }
    if (m_link)
        dir.setPartner(3 - m_cfg.nodeId, m_partnerUp);
    // Every client re-reads the file when it changes: write it only when the
    // directory really differs from what was last published.
    std::string text = dir.format();
    if (m_publishedDirectory && *m_publishedDirectory == text)
        return;
    const std::string path = vyt::com::aliasDirectoryPath();
    if (!dir.save(path))
    {
        say("cannot write the alias directory " + path);
        return;
    }
    m_publishedDirectory = std::move(text);
}
} // namespace vyt::node
