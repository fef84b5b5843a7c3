// Number, ENUM and host-name translation over the node's translation data.
#include "XlaTranslator.h"

#include "DalDb.h"
#include "DalStmt.h"
#include "XlaStore.h"
#include "RssSubscriber.h"
#include "XlaData.h"

#include <arpa/inet.h>

#include <cstring>

namespace XLA
{
namespace
{
// Answers look-ups for dialled service codes, called numbers, ENUM numbers and host names, and
// stores the rows that three of them read. Those tables live in SQLite, and each database path
// opens through connection(), so the schema below is given before the first statement. Called
// numbers take another path: the subscriber table first, then endpoint aliases. Look-ups report
// through the reply plus, in some cases, a return value, while the provisioning functions return 0
// when stored and 1 otherwise.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS xla_enum("
                            " number TEXT PRIMARY KEY,"
                            " uri TEXT NOT NULL);"
                            "CREATE TABLE IF NOT EXISTS xla_host("
                            " host TEXT PRIMARY KEY COLLATE NOCASE,"
                            " ipv4 TEXT NOT NULL);"
                            "CREATE TABLE IF NOT EXISTS xla_service_code("
                            " code TEXT PRIMARY KEY,"
                            " service_id INTEGER NOT NULL,"
                            " dn TEXT NOT NULL);";

sqlite3* connection() { return xlaConnection(kSchema); }

// Request texts are fixed arrays that may be full with no terminator, so this check has to come
// before any strcpy or bind reads them as C strings.
bool terminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }
} // namespace

// Returns 1 for an empty or unterminated number, 2 when the database fails, and otherwise 0, even
// when no service code matches. A caller tells a match from a miss by m_routeKind, since a miss
// leaves the reply as default-built.
int XlaTranslator::analyzeE164Dn(const AnalyzeE164DnRequestMsg& request, AnalyzeE164DnReplyMsg& reply)
{
    reply = AnalyzeE164DnReplyMsg{};
    if (!terminated(request.m_digits, sizeof(request.m_digits)) || request.m_digits[0] == '\0')
        return 1;
    sqlite3* db = connection();
    if (db == nullptr)
        return 2;
    DAL::cDalStmt st(db, "SELECT service_id, dn FROM xla_service_code WHERE code = ?1");
    if (!st.bind(request.m_digits))
        return 2;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_DONE)
        return 0;
    if (rc != DAL::cDalStmt::STEP_ROW)
        return 2;
    reply.m_routeKind = XLA_ROUTE_SVC;
    reply.m_serviceId = st.columnInt(0);
    st.columnText(1, reply.m_dn);
    return 0;
}

// Provisioning a code again replaces its service and dn. An empty dn is accepted, an empty code is
// not.
int xlaProvisionServiceCode(const std::string& code, int32_t serviceId, const std::string& dn)
{
    if (code.empty() || code.size() > static_cast<std::size_t>(XLA_E164_DN_MAX) || dn.size() > 31)
        return 1;
    sqlite3* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_service_code(code, service_id, dn) VALUES(?1, ?2, ?3)");
    if (!st.bind(code.c_str(), serviceId, dn.c_str()))
        return 1;
    return st.run() ? 0 : 1;
}

// Returns 1 when the look-up was completed, found or not, and 0 for an unusable number or a failed
// read. A number known nowhere gives 1 with m_homeDn 0, no routes and m_notResolved as the caller
// had it.
int XlaTranslator::translateE164Dn(const XlaE164TransReqMsg& request, XlaE164TransReplyMsg& reply)
{
    reply.m_homeDn = 0;
    reply.m_routes.clear();
    if (!terminated(request.m_calledDn, sizeof(request.m_calledDn)) || request.m_calledDn[0] == '\0')
        return 0;
    RSS::SubscriberSvc sub;
    std::strcpy(sub.m_SubscriberID, request.m_calledDn);
    const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(sub);
    if (rc == RSS::RSS_OK)
    {
        reply.m_homeDn = 1;
        reply.m_notResolved = 0;
        return 1;
    }
    // Only a definite "no such subscriber" moves on to the endpoints; after a failed read, a
    // subscriber's number could otherwise be answered as an endpoint's.
    if (rc != RSS::RSS_NO_SUCH_SUBSCRIBER)
        return 0;
    XlaEpInfoReqMsg epReq;
    std::strcpy(epReq.m_requester, "xla");
    epReq.m_numAliases = 1;
    std::strcpy(epReq.m_aliases[0].m_text, request.m_calledDn);
    XlaEpInfoReplyMsg ep;
    if (xlaGetEpInfo(epReq, ep) != 1)
        return 0;
    if (ep.m_returnCode == XLA_RC_FOUND)
    {
        XlaEndpointRoute route;
        route.setId(ep.m_epId);
        route.m_epId = ep.m_epId;
        route.setAttributes(ep.m_attributes);
        reply.m_routes.addRoute(&route, sizeof(route));
        reply.m_notResolved = 0;
    }
    return 1;
}

// A failure leaves the return code of a fresh reply, so only a completed query reports
// XLA_RC_NO_ROUTES or XLA_RC_SUCCESS.
void XlaENUMURITranslator::translateENUM(const XlaEnumReqMsg& request, XlaEnumReplyMsg& reply, int handling)
{
    (void)handling;
    reply = XlaEnumReplyMsg{};
    if (!terminated(request.m_number, sizeof(request.m_number)))
        return;
    sqlite3* db = connection();
    if (db == nullptr)
        return;
    DAL::cDalStmt st(db, "SELECT uri FROM xla_enum WHERE number = ?1");
    if (!st.bind(request.m_number))
        return;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_DONE)
        reply.m_returnCode = XLA_RC_NO_ROUTES;
    else if (rc == DAL::cDalStmt::STEP_ROW)
    {
        st.columnText(0, reply.m_uri);
        reply.m_returnCode = XLA_RC_SUCCESS;
    }
}

// The whole m_uri text is matched as a host name, ignoring ASCII case through the column's NOCASE.
// The reply is written only on success, so the caller's initial values stand for failure.
void XlaENUMURITranslator::translateURI(const XlaUriReqMsg& request, XlaUriReplyMsg& reply, int handling)
{
    (void)handling;
    if (!terminated(request.m_uri, sizeof(request.m_uri)))
        return;
    sqlite3* db = connection();
    if (db == nullptr)
        return;
    DAL::cDalStmt st(db, "SELECT ipv4 FROM xla_host WHERE host = ?1");
    if (!st.bind(request.m_uri) || st.step() != DAL::cDalStmt::STEP_ROW)
        return;
    char text[16];
    st.columnText(0, text);
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1)
        return;
    reply.m_ipv4 = ntohl(a.s_addr);
    reply.m_failed = 0;
}

int xlaProvisionEnum(const std::string& number, const std::string& uri)
{
    sqlite3* db = connection();
    if (db == nullptr || number.empty() || number.size() > static_cast<std::size_t>(XLA_ENUM_NUMBER_MAX) ||
        uri.size() > static_cast<std::size_t>(XLA_URI_MAX))
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_enum(number, uri) VALUES(?1, ?2)");
    return st.bind(number, uri) && st.run() ? 0 : 1;
}

int xlaProvisionHostAddress(const std::string& host, const std::string& ipv4)
{
    // Filled only to prove that the text parses; the row keeps the text itself, which translateURI
    // parses again.
    in_addr a{};
    sqlite3* db = connection();
    if (db == nullptr || host.empty() || host.size() > static_cast<std::size_t>(XLA_URI_MAX) ||
        inet_pton(AF_INET, ipv4.c_str(), &a) != 1)
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_host(host, ipv4) VALUES(?1, ?2)");
    return st.bind(host, ipv4) && st.run() ? 0 : 1;
}
} // namespace XLA
