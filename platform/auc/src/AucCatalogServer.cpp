// AucCatalogServer: numbered texts read from a catalogue file.
#include "AucCatalogServer.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace
{
std::string unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}
} // namespace

bool AucCatalogServer::read(const char* directory, const char* file, int entries)
{
    if (directory == nullptr || file == nullptr || entries < 0)
        return false;
    const std::string path = std::string(directory) + "/" + file;
    std::ifstream in(path);
    if (!in)
        return false;
    std::vector<std::string> texts(static_cast<std::size_t>(entries));
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        errno = 0;
        char* end = nullptr;
        const long number = std::strtol(line.c_str(), &end, 10);
        if (errno != 0 || end != line.c_str() + tab || number < 0 || number >= entries)
            continue;
        texts[static_cast<std::size_t>(number)] = unescape(line.substr(tab + 1));
    }
    // A read that failed (a directory in place of the file, an I/O error)
    // is no catalogue: it is refused as a file that cannot be opened is.
    if (in.bad())
        return false;
    m_texts = std::move(texts);
    m_path = path;
    return true;
}

const char* AucCatalogServer::operator[](int16_t number) const
{
    if (number < 0 || static_cast<std::size_t>(number) >= m_texts.size())
        return "";
    return m_texts[static_cast<std::size_t>(number)].c_str();
}

std::string AucCatalogServer::installRoot()
{
    if (const char* home = std::getenv("VYT_HOME"); home != nullptr && *home != '\0')
        return home;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return ".";
    self[n] = '\0';
    std::string root(self);
    for (int up = 0; up < 2; ++up)
    {
        const std::size_t slash = root.find_last_of('/');
        root = slash == std::string::npos ? std::string() : root.substr(0, slash);
    }
    return root.empty() ? "/" : root;
}
