// Recording the CSTA packet-filter rules in the node's run directory.
#include "SecPacketFilter.h"

#include "VytPaths.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool validPort(int port)
{
    return port > 0 && port <= 65535;
}
} // namespace

std::string SecPacketFilter::CstaRulesPath()
{
    return vyt::runDir() + "/packet-filter/csta";
}

int SecPacketFilter::ModifyCstaRules(int tcpPort, int tlsPort)
{
    if (!validPort(tcpPort) || !validPort(tlsPort))
        return -1;
    const std::string dir = vyt::runDir() + "/packet-filter";
    if (::mkdir(dir.c_str(), 0750) != 0 && errno != EEXIST)
        return -1;
    const std::string path = CstaRulesPath();
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "tcp " << tcpPort << "\ntls " << tlsPort << "\n";
        out.flush();
        if (!out)
        {
            ::unlink(tmp.c_str());
            return -1;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
    {
        ::unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

bool SecPacketFilter::ReadCstaRules(int& tcpPort, int& tlsPort)
{
    std::ifstream in(CstaRulesPath());
    std::string tcpWord;
    std::string tlsWord;
    int tcp = 0;
    int tls = 0;
    if (!(in >> tcpWord >> tcp >> tlsWord >> tls) || tcpWord != "tcp" || tlsWord != "tls" || !validPort(tcp) ||
        !validPort(tls))
        return false;
    tcpPort = tcp;
    tlsPort = tls;
    return true;
}
