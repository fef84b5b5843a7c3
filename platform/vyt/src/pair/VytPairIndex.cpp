#include "VytPairIndex.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vyt::pair
{
namespace
{
// Log entry: op u8 (0 erase, else the origin), key length u8, key bytes.
constexpr uint8_t OP_ERASE = 0;
// A key is the type (4 bytes) and a name of at most 64 bytes.
constexpr size_t MAX_KEY = 4 + 64;

bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size())
    {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void entry(std::string& out, uint8_t op, const std::string& key)
{
    out.push_back(static_cast<char>(op));
    out.push_back(static_cast<char>(key.size()));
    out += key;
}
} // namespace

cReplicaIndex::~cReplicaIndex()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string cReplicaIndex::key(int type, const std::string& name)
{
    std::string k(4, '\0');
    std::memcpy(k.data(), &type, 4);
    return k + name.substr(0, 64);
}

bool cReplicaIndex::open(const std::string& path)
{
    m_path = path;
    m_map.clear();
    std::string text;
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in >= 0)
    {
        m_loaded = true;
        char buf[65536];
        ssize_t n;
        while ((n = ::read(in, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        ::close(in);
    }
    for (size_t pos = 0; pos + 2 <= text.size();)
    {
        const auto op = static_cast<uint8_t>(text[pos]);
        const auto len = static_cast<uint8_t>(text[pos + 1]);
        if (len == 0 || len > MAX_KEY || op > PARTNER || pos + 2 + len > text.size())
            break;   // a torn or foreign tail: what came before counts
        const std::string k = text.substr(pos + 2, len);
        if (op == OP_ERASE)
            m_map.erase(k);
        else
            m_map[k] = op;
        pos += 2 + len;
    }
    // Compact: the present entries only, written beside and renamed over.
    std::string out;
    for (const auto& [k, o] : m_map)
        entry(out, o, k);
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !writeAll(fd, out) || ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0)
    {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    return m_fd >= 0;
}

uint8_t cReplicaIndex::origin(const std::string& key) const
{
    const auto it = m_map.find(key);
    return it == m_map.end() ? 0 : it->second;
}

void cReplicaIndex::set(const std::string& key, eOrigin origin)
{
    auto [it, inserted] = m_map.emplace(key, origin);
    if (!inserted && it->second == origin)
        return;
    it->second = origin;
    append(origin, key);
}

void cReplicaIndex::erase(const std::string& key)
{
    if (m_map.erase(key) > 0)
        append(OP_ERASE, key);
}

void cReplicaIndex::append(uint8_t op, const std::string& key)
{
    if (m_fd < 0 || key.empty() || key.size() > MAX_KEY)
        return;
    std::string out;
    entry(out, op, key);
    writeAll(m_fd, out);
}
} // namespace vyt::pair
