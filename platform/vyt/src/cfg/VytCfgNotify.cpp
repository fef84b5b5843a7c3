// Change notices to the names registered for a key.
#include "VytCfg.h"
#include "VytCom.h"
#include "VytPaths.h"

#include <cstring>
#include <vector>

#include <algorithm>
#include <cstdlib>

namespace
{
// Nested aliases go at most this deep (as in the alias directory).
constexpr int kMaxAliasDepth = 4;

// The processes a registration name stands for: the name itself, or, for an
// alias, every member (members that are aliases in turn are expanded), so
// that a change reaches the standby of a backup alias and every member of a
// round-robin alias, not only the one that ordinary traffic would pick.
void expand(const std::string& name, int depth, std::vector<std::string>* out)
{
    VytComAliasInfo_t* info = nullptr;
    if (depth >= kMaxAliasDepth || VytComAliasInfo(name.c_str(), &info) != VytSuccess
        || info == nullptr)
    {
        if (std::find(out->begin(), out->end(), name) == out->end())
            out->push_back(name);
        return;
    }
    for (int i = 0; i < info->count; ++i)
    {
        const VytComAliasMember_t& m = info->member[i];
        std::string member(m.name, strnlen(m.name, sizeof m.name));
        // A member that is not running reads the store when it starts.
        if (member.empty() || m.state == VYT_COM_MEMBER_NOT_RUNNING)
            continue;
        if (m.nodeId != vyt::nodeId() && member.find('@') == std::string::npos)
            member += "@" + std::to_string(m.nodeId);
        expand(member, depth + 1, out);
    }
    std::free(info);
}
} // namespace

namespace vyt
{
int cfgNotifyListeners(const std::string& key, std::vector<std::string>* failed)
{
    // Body: the key and its terminating NUL.
    std::vector<char> body(key.begin(), key.end());
    body.push_back('\0');
    std::vector<std::string> receivers;
    for (const std::string& name : cfgListenersFor(key))
        expand(name, 0, &receivers);
    int notified = 0;
    for (const std::string& name : receivers)
    {
        VytComMsg_t msg{};
        msg.type = VYT_CFG_CHANGE_MSG;
        msg.version = VYT_COM_MSG_VERSION;
        msg.length = static_cast<std::int32_t>(body.size());
        msg.data = body.data();
        if (VytComSendMessage(name.c_str(), &msg, 2) == VytSuccess)
            ++notified;
        else if (failed != nullptr)
            failed->push_back(name + " (error " + std::to_string(___VytErrno) + ")");
    }
    return notified;
}
} // namespace vyt
