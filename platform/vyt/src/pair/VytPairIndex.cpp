/*
 * Keeps two maps in memory, the origin of each record and the version of each pending delete, and
 * mirrors their changes in an append-only log. Opening replays the log into the maps, writes their
 * final state to a fresh file that replaces the old one, and then opens that file for appending.
 * After that the mutators change a map first and then append one entry, so replaying the entries
 * in order rebuilds the same state. Lookups read the maps alone.
 */
#include "VytPairIndex.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vyt::pair
{
namespace
{
// Log entry: op u8 (0 erase, 1-2 the origin, 3 tombstone, 4 tombstone
// purged), key length u8, key bytes; a tombstone entry then has the
// delete's version (u64, the host's byte order: the file stays on its node).
constexpr uint8_t OP_ERASE = 0;
constexpr uint8_t OP_TOMB = 3;
constexpr uint8_t OP_UNTOMB = 4;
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

// A 10-byte key takes 2 + 10 = 12 bytes, and 20 as a tombstone with its 8-byte version. The reader
// in open() must compute the same sizes to find the next entry.
void entry(std::string& out, uint8_t op, const std::string& key, uint64_t version = 0)
{
    out.push_back(static_cast<char>(op));
    out.push_back(static_cast<char>(key.size()));
    out += key;
    if (op == OP_TOMB)
        out.append(reinterpret_cast<const char*>(&version), sizeof version);
}
} // namespace

cReplicaIndex::~cReplicaIndex()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The type's raw bytes come first at a fixed width, so the link's resend can copy them back out
// and take the rest as the name.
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
    m_tombs.clear();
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
        const size_t extra = op == OP_TOMB ? sizeof(uint64_t) : 0;
        // The bounds are checked before anything is copied: with 15 bytes left, a tombstone with a
        // 10-byte key needs 20 and ends the replay.
        if (len == 0 || len > MAX_KEY || op > OP_UNTOMB || pos + 2 + len + extra > text.size())
            break;   // a torn or foreign tail: what came before counts
        const std::string k = text.substr(pos + 2, len);
        if (op == OP_ERASE)
            m_map.erase(k);
        else if (op == OP_TOMB)
        {
            uint64_t version = 0;
            std::memcpy(&version, text.data() + pos + 2 + len, sizeof version);
            m_map.erase(k);
            m_tombs[k] = version;
        }
        else if (op == OP_UNTOMB)
            m_tombs.erase(k);
        else
            m_map[k] = op;
        pos += 2 + len + extra;
    }
    // Compact: the present entries only, written beside and renamed over.
    std::string out;
    for (const auto& [k, o] : m_map)
        entry(out, o, k);
    for (const auto& [k, v] : m_tombs)
        entry(out, OP_TOMB, k, v);
    // The data is synced before the rename, so the final name does not come to stand for contents
    // still unwritten.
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
    // A new key is logged even though emplace has already stored its origin; a repeated put with
    // the same origin adds nothing to the log.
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

void cReplicaIndex::setTomb(const std::string& key, uint64_t version)
{
    // One entry covers both changes, because replaying a tombstone also drops the origin.
    m_map.erase(key);
    m_tombs[key] = version;
    append(OP_TOMB, key, version);
}

uint64_t cReplicaIndex::tomb(const std::string& key) const
{
    const auto it = m_tombs.find(key);
    return it == m_tombs.end() ? 0 : it->second;
}

void cReplicaIndex::eraseTomb(const std::string& key)
{
    if (m_tombs.erase(key) > 0)
        append(OP_UNTOMB, key);
}

void cReplicaIndex::append(uint8_t op, const std::string& key, uint64_t version)
{
    // An entry with such a key length would stop the next replay and hide everything after it.
    if (m_fd < 0 || key.empty() || key.size() > MAX_KEY)
        return;
    std::string out;
    entry(out, op, key, version);
    writeAll(m_fd, out);
}
} // namespace vyt::pair
