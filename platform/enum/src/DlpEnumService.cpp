// The ENUM look-up service's table and answers.
#include "DlpEnumService.h"

#include "DalDb.h"
#include "DalStmt.h"
#include "XlaData.h"
#include "XlaTranslator.h"

#include <arpa/inet.h>

#include <cstring>
#include <sstream>

namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS dlp_enum("
                            " number TEXT NOT NULL,"
                            " pos INTEGER NOT NULL,"
                            " uri TEXT NOT NULL,"
                            " addrs TEXT NOT NULL,"
                            " PRIMARY KEY(number, pos));";

sqlite3* connection() { return DAL::dalThreadConnection(XLA::xlaDbPath(), kSchema); }

template <std::size_t N>
void copyText(char (&field)[N], const std::string& text)
{
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

bool ipv4Of(const std::string& text, uint32_t& addr)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    addr = a.s_addr;
    return true;
}

void emptyRecord(sDLPUriRecord& r)
{
    std::memset(&r, 0, sizeof r);
    r.m_unused = -1;
    r.m_scheme = -1;
}

// The addresses of a record: the provisioned ones (space-separated), else
// the host itself when it is an IPv4 address.
void fillAddresses(sDLPUriRecord& r, const std::string& addrs)
{
    std::istringstream in(addrs);
    std::string one;
    while (r.m_addrCount < DLP_ENUM_MAX_ADDRS && in >> one)
    {
        uint32_t a = 0;
        if (ipv4Of(one, a))
            r.m_addr[r.m_addrCount++] = a;
    }
    uint32_t a = 0;
    if (r.m_addrCount == 0 && ipv4Of(r.m_host, a))
        r.m_addr[r.m_addrCount++] = a;
}
} // namespace

int dlpEnumParseUri(const std::string& uri, sDLPUriRecord& record)
{
    emptyRecord(record);
    std::string rest;
    if (uri.rfind("sip:", 0) == 0)
        rest = uri.substr(4);
    else if (uri.rfind("sips:", 0) == 0)
        rest = uri.substr(5);
    else
        return 1;
    std::string params;
    if (const auto semi = rest.find(';'); semi != std::string::npos)
    {
        params = rest.substr(semi);
        rest.erase(semi);
    }
    std::string user;
    if (const auto at = rest.find('@'); at != std::string::npos)
    {
        user = rest.substr(0, at);
        rest.erase(0, at + 1);
    }
    std::string host = rest;
    int port = 0;
    if (const auto colon = host.rfind(':'); colon != std::string::npos)
    {
        const std::string digits = host.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return 1;
        port = std::stoi(digits);
        if (port > 65535)
            return 1;
        host.erase(colon);
    }
    if (host.empty() || host.size() > 128 || user.size() > 30)
        return 1;
    copyText(record.m_uri, uri);
    copyText(record.m_user, user);
    copyText(record.m_host, host);
    // A name (not an address) is the URI's FQDN as well.
    uint32_t a = 0;
    if (!ipv4Of(host, a))
        copyText(record.m_fqdn, host);
    record.m_port = port;
    record.m_scheme = 0;
    if (params.find(";transport=tcp") != std::string::npos)
        record.m_scheme = DLP_TRANSPORT_TCP;
    else if (params.find(";transport=tls") != std::string::npos || uri.rfind("sips:", 0) == 0)
        record.m_scheme = DLP_TRANSPORT_TLS;
    return 0;
}

int dlpEnumProvision(const std::string& number, const std::vector<sDlpEnumEntry>& entries)
{
    if (number.empty() || number.size() > static_cast<std::size_t>(DLP_ENUM_NUMBER_MAX) || entries.empty() ||
        entries.size() > static_cast<std::size_t>(DLP_ENUM_MAX_URIS))
        return 1;
    std::vector<std::string> addrTexts;
    for (const sDlpEnumEntry& e : entries)
    {
        sDLPUriRecord r;
        if (e.m_uri.size() > 256 || dlpEnumParseUri(e.m_uri, r) != 0 ||
            e.m_addresses.size() > static_cast<std::size_t>(DLP_ENUM_MAX_ADDRS))
            return 1;
        std::string joined;
        for (const std::string& a : e.m_addresses)
        {
            uint32_t bin = 0;
            if (!ipv4Of(a, bin))
                return 1;
            joined += (joined.empty() ? "" : " ") + a;
        }
        addrTexts.push_back(joined);
    }
    sqlite3* db = connection();
    if (db == nullptr || dlpEnumRemove(number) != 0)
        return 1;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        DAL::cDalStmt st(db, "INSERT INTO dlp_enum(number, pos, uri, addrs) VALUES(?1, ?2, ?3, ?4)");
        if (!st.bind(number, static_cast<int>(i), entries[i].m_uri, addrTexts[i]) || !st.run())
            return 1;
    }
    return XLA::xlaProvisionEnum(number, entries.front().m_uri);
}

int dlpEnumRemove(const std::string& number)
{
    sqlite3* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "DELETE FROM dlp_enum WHERE number = ?1");
    return st.bind(number) && st.run() ? 0 : 1;
}

void dlpEnumAnswer(const cDLPLookupENUMRequestMsg& request, cDLPLookupENUMResponseMsg& answer)
{
    std::memset(&answer, 0, sizeof answer);
    std::memcpy(answer.m_contextName, request.m_contextName, sizeof answer.m_contextName);
    answer.m_contextType = request.m_contextType;
    for (sDLPUriRecord& r : answer.m_uris)
        emptyRecord(r);
    answer.m_status = 1;
    if (std::memchr(request.m_enumNumber, '\0', sizeof request.m_enumNumber) == nullptr)
        return;
    sqlite3* db = connection();
    if (db == nullptr)
        return;
    DAL::cDalStmt st(db, "SELECT uri, addrs FROM dlp_enum WHERE number = ?1 ORDER BY pos");
    if (!st.bind(request.m_enumNumber))
        return;
    while (answer.m_uriCount < DLP_ENUM_MAX_URIS && st.step() == DAL::cDalStmt::STEP_ROW)
    {
        char uri[257];
        char addrs[64];
        st.columnText(0, uri);
        st.columnText(1, addrs);
        sDLPUriRecord& r = answer.m_uris[answer.m_uriCount];
        if (dlpEnumParseUri(uri, r) != 0)
        {
            emptyRecord(r);
            continue;
        }
        fillAddresses(r, addrs);
        ++answer.m_uriCount;
    }
    if (answer.m_uriCount > 0)
        answer.m_status = 0;
}
