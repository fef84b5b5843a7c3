#include "VytAliasDirectory.h"

#include "VytComNames.h"
#include "VytPaths.h"

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyt::com
{
namespace
{
constexpr off_t GENERATION_SIZE = 4096;   // one page, the counter at its start
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// "<name>@<node>:<state>:<role>"
bool parseMember(const std::string& word, sAliasMember& member)
{
    const auto at = word.find('@');
    if (at == std::string::npos || at == 0)
        return false;
    member.name = word.substr(0, at);
    if (!isValidName(member.name.c_str()))
        return false;
    int node = 0, state = 0, role = 0;
    char tail = 0;
    if (std::sscanf(word.c_str() + at + 1, "%d:%d:%d%c", &node, &state, &role, &tail) != 3)
        return false;
    if (node < 1 || node > 2 || state < 0 || state > 5 || role < 0 || role > 2)
        return false;
    member.nodeId = node;
    member.state = state;
    member.role = role;
    return true;
}
} // namespace

const char* cAliasDirectory::kindText(int32_t kind)
{
    return kind == VYT_COM_ALIAS_ROUNDROBIN ? "roundrobin" : "backup";
}

bool cAliasDirectory::kindFromText(const std::string& text, int32_t& kind)
{
    if (text == "backup")
        kind = VYT_COM_ALIAS_BACKUP;
    else if (text == "roundrobin")
        kind = VYT_COM_ALIAS_ROUNDROBIN;
    else
        return false;
    return true;
}

int cAliasDirectory::parse(const std::string& text)
{
    m_aliases.clear();
    m_partnerNode = 0;
    m_partnerUp = false;
    int bad = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword) || keyword[0] == '#')
            continue;
        if (keyword == "partner")
        {
            int node = 0;
            std::string state, extra;
            if ((words >> node >> state) && !(words >> extra) && (node == 1 || node == 2) &&
                (state == "up" || state == "down"))
                setPartner(node, state == "up");
            else
                ++bad;
            continue;
        }
        sAlias alias;
        std::string kind;
        bool ok = keyword == "alias" && (words >> alias.name >> kind) && isValidName(alias.name.c_str()) &&
                  kindFromText(kind, alias.kind) && find(alias.name) == nullptr;
        std::string word;
        while (ok && words >> word)
        {
            sAliasMember member;
            ok = parseMember(word, member);
            if (ok)
                alias.members.push_back(member);
        }
        if (!ok)
        {
            ++bad;
            continue;
        }
        m_aliases.push_back(std::move(alias));
    }
    return bad;
}

std::string cAliasDirectory::format() const
{
    std::ostringstream out;
    out << "# alias directory of node " << vyt::nodeId() << ", written by vytnode\n";
    if (m_partnerNode != 0)
        out << "partner " << m_partnerNode << (m_partnerUp ? " up\n" : " down\n");
    for (const sAlias& alias : m_aliases)
    {
        out << "alias " << alias.name << ' ' << kindText(alias.kind);
        for (const sAliasMember& m : alias.members)
            out << ' ' << m.name << '@' << m.nodeId << ':' << m.state << ':' << m.role;
        out << '\n';
    }
    return out.str();
}

bool cAliasDirectory::load(const std::string& path)
{
    m_aliases.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buf[8192];
    ssize_t n;
    // A directory larger than 4 MiB is not one this daemon wrote; stop there.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < (4u << 20))
        text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    parse(text);
    return true;
}

bool cAliasDirectory::save(const std::string& path) const
{
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::string text = format();
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written || ::rename(tmp.c_str(), path.c_str()) != 0)
    {
        ::unlink(tmp.c_str());
        return false;
    }
    // The new file is in place: a sender that sees the raised generation reads it.
    const int gfd = ::open((path + ".gen").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (gfd < 0)
        return false;
    struct stat st{};
    bool raised = false;
    // The space is reserved before the page is written through the mapping:
    // a full file system fails here rather than raise SIGBUS at the store.
    if (::fstat(gfd, &st) == 0 && (st.st_size >= GENERATION_SIZE || ::ftruncate(gfd, GENERATION_SIZE) == 0) &&
        ::posix_fallocate(gfd, 0, GENERATION_SIZE) == 0)
    {
        void* p = ::mmap(nullptr, GENERATION_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, gfd, 0);
        if (p != MAP_FAILED)
        {
            static_cast<std::atomic<uint64_t>*>(p)->fetch_add(1, std::memory_order_release);
            ::munmap(p, GENERATION_SIZE);
            raised = true;
        }
    }
    ::close(gfd);
    return raised;
}

const std::atomic<uint64_t>* mapDirectoryGeneration(const std::string& path)
{
    const int fd = ::open((path + ".gen").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    void* p = ::fstat(fd, &st) == 0 && st.st_size >= GENERATION_SIZE
                  ? ::mmap(nullptr, GENERATION_SIZE, PROT_READ, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<const std::atomic<uint64_t>*>(p);
}

void unmapDirectoryGeneration(const std::atomic<uint64_t>* generation)
{
    if (generation != nullptr)
        ::munmap(const_cast<std::atomic<uint64_t>*>(generation), GENERATION_SIZE);
}

const sAlias* cAliasDirectory::find(std::string_view name) const
{
    for (const sAlias& alias : m_aliases)
        if (alias.name == name)
            return &alias;
    return nullptr;
}

sAlias* cAliasDirectory::find(std::string_view name)
{
    for (sAlias& alias : m_aliases)
        if (alias.name == name)
            return &alias;
    return nullptr;
}

std::string aliasDirectoryPath() { return nodeEnv().runDir + "/aliases"; }
} // namespace vyt::com
