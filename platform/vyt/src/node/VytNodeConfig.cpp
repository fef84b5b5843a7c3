#include "VytNodeConfig.h"

#include "../com/VytComNames.h"
#include "../com/VytQuotedWords.h"
#include "VytCom.h"

#include <cstdlib>
#include <sstream>

namespace vyt::node
{
bool splitArguments(const std::string& text, std::vector<std::string>& out)
{
    return splitQuotedWords(text, out, " \t");
}

namespace
{
bool parseInt(const std::string& text, int low, int high, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > high)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Reads one line; "" when it is good, else what is wrong with it.
std::string parseLine(const std::string& line, sNodeConfig& cfg)
{
    std::vector<std::string> words;
    if (!splitArguments(line, words))
        return "unbalanced quotes";
    if (words.empty() || words[0][0] == '#')
        return "";
    const std::string& key = words[0];
    if (key == "node")
        return words.size() == 2 && parseInt(words[1], 1, 2, cfg.nodeId) ? "" : "node takes 1 or 2";
    if (key == "partner")
    {
        if (words.size() != 2)
            return "partner takes one address";
        cfg.partner = words[1];
        return "";
    }
    if (key == "listen")
    {
        if (words.size() != 2)
            return "listen takes one address";
        cfg.listen = words[1];
        return "";
    }
    if (key == "secret")
    {
        // The value is never repeated in a message: the log must not show it.
        if (words.size() != 2 || words[1].size() < 16)
            return "secret takes one word of at least 16 characters";
        cfg.secret = words[1];
        return "";
    }
    if (key == "secret-file")
    {
        if (words.size() != 2)
            return "secret-file takes one path";
        cfg.secretFile = words[1];
        return "";
    }
    if (key == "admin-login")
    {
        if (words.size() != 2 || words[1].size() >= 64)
            return "admin-login takes one name of at most 63 characters";
        cfg.adminLogin = words[1];
        return "";
    }
    if (key == "admin-password-file")
    {
        if (words.size() != 2)
            return "admin-password-file takes one path";
        cfg.adminPasswordFile = words[1];
        return "";
    }
    if (key == "test-clock")
    {
        if (words.size() != 1)
            return "test-clock takes nothing";
        cfg.testClock = true;
        return "";
    }
    if (key == "shutdown-timeout")
        return words.size() == 2 && parseInt(words[1], 0, 600000, cfg.shutdownTimeoutMs)
                   ? ""
                   : "shutdown-timeout takes milliseconds (0..600000)";
    if (key == "role-hold")
        return words.size() == 2 && parseInt(words[1], 0, 600000, cfg.roleHoldMs)
                   ? ""
                   : "role-hold takes milliseconds (0..600000)";
    if (key == "program")
    {
        sProgramConfig p;
        size_t i = 1;
        if (i < words.size())
            p.name = words[i++];
        if (!vyt::com::isValidName(p.name.c_str()))
            return "program needs a valid logical name";
        if (i < words.size() && words[i] == "norestart")
        {
            p.noRestart = true;
            ++i;
        }
        if (i >= words.size())
            return "program " + p.name + " has no command";
        p.argv.assign(words.begin() + static_cast<long>(i), words.end());
        for (const sProgramConfig& other : cfg.programs)
            if (other.name == p.name)
                return "program " + p.name + " given twice";
        cfg.programs.push_back(std::move(p));
        return "";
    }
    if (key == "alias")
    {
        sAliasConfig a;
        if (words.size() < 3 || !vyt::com::isValidName(words[1].c_str()))
            return "alias needs a valid name and a kind";
        a.name = words[1];
        if (words[2] == "backup")
            a.kind = VYT_COM_ALIAS_BACKUP;
        else if (words[2] == "roundrobin")
            a.kind = VYT_COM_ALIAS_ROUNDROBIN;
        else
            return "alias kind is backup or roundrobin";
        for (size_t i = 3; i < words.size(); ++i)
        {
            sAliasMemberConfig m;
            vyt::com::splitNodeSuffix(words[i], m.name, m.nodeId);
            if (!vyt::com::isValidName(m.name.c_str()) || m.name.find('@') != std::string::npos)
                return "bad member " + words[i];
            a.members.push_back(m);
        }
        if (a.kind == VYT_COM_ALIAS_BACKUP && a.members.size() > 2)
            return "a backup alias has at most a primary and a secondary";
        for (const sAliasConfig& other : cfg.aliases)
            if (other.name == a.name)
                return "alias " + a.name + " given twice";
        cfg.aliases.push_back(std::move(a));
        return "";
    }
    if (key == "shared-address")
    {
        if (words.size() != 3)
            return "shared-address takes an IPv4 address and an interface";
        if (!cfg.sharedAddress.address.empty())
            return "shared-address given twice";
        return parseSharedAddress(words[1], words[2], cfg.sharedAddress);
    }
    if (key == "queue")
    {
        sQueueConfig q;
        if (words.size() < 2 || words.size() > 3 || !vyt::com::isValidName(words[1].c_str()))
            return "queue needs a valid name";
        q.name = words[1];
        if (words.size() == 3)
        {
            if (words[2] != "on" && words[2] != "off")
                return "queue state is on or off";
            q.on = words[2] == "on";
        }
        cfg.queues.push_back(q);
        return "";
    }
    return "unknown keyword " + key;
}
} // namespace

sNodeConfig parseNodeConfig(const std::string& text, std::vector<std::string>& errors)
{
    sNodeConfig cfg;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string problem = parseLine(line, cfg);
        if (!problem.empty())
            errors.push_back("line " + std::to_string(number) + ": " + problem);
    }
    return cfg;
}
} // namespace vyt::node
