// The provisioning client's SIP-reason query and its endpoint and contact
// changes (connection handle, contact attributes) through their models.
#include "XdmClient.h"

#include "XdmDatabaseServer.h"
#include "XdmEndpointModel.h"
#include "XdmSipReasonModel.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The number of matches goes back in the acknowledgement's qualifier.
void setMatches(XdmAck_t& ack, int matches)
{
    ack.m_returnQualifier = static_cast<int16_t>(matches < 0 ? 0 : (matches > INT16_MAX ? INT16_MAX : matches));
}
} // namespace

int XdmClient::querySipReason(const XdmQuerySipReason_t& query, XdmAck_t& ack)
{
    clearReply();
    setMatches(ack, 0);
    // The SIP reason model's rows: on the client's own connection when it is
    // ready, else on one opened for this query.
    XDM::XdmDatabaseServer own;
    XDM::XdmDatabaseServer* database = &m_database;
    if (m_state != XDM_CLIENT_STATE_READY)
    {
        int reconnect = 0;
        short mode = 1;
        if (!own.initialize(reconnect, mode))
            return 1;
        database = &own;
    }
    std::vector<unsigned char> image(XdmQuerySipReason_t::IMAGE_SIZE);
    if (query.image(image.data(), static_cast<int>(image.size())) != XdmQuerySipReason_t::IMAGE_SIZE)
        return 1;
    XDM::XdmSipReason model;
    model.setCommandType(XDM_COMMAND_QUERY);
    int32_t count = 0;
    if (model.parseQuery(image.data(), static_cast<int32_t>(image.size())) != XDM_CAT_SUCCESS ||
        model.query(m_platform, *database, count) != XDM_CAT_SUCCESS)
        return 1;
    for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        m_reply.push_back(*static_cast<XdmSipReason_t*>(b));
    setMatches(ack, static_cast<int32_t>(m_reply.size()));
    return 0;
}

const XdmSipReason_t* XdmClient::getSipReason(int operation, XdmSipReason_t* out)
{
    if (operation == OP_FIRST)
        m_next = 0;
    else if (operation != OP_NEXT)
        return nullptr;
    if (m_next >= m_reply.size())
        return nullptr;
    const XdmSipReason_t& r = m_reply[m_next++];
    if (out != nullptr)
        out->set(r);
    return &r;
}

int XdmClient::clearReply()
{
    m_reply.clear();
    m_next = 0;
    m_model.reset();
    m_queryCategory = -1;
    return 0;
}

namespace
{
// Message ids of the modify commands of the endpoint and contact models.
constexpr int32_t kModifyEndpoint = 0x100057A;
constexpr int32_t kModifyEndpointContact = 0x100067D;

// "sip:user@host" or "sips:user@host" without its scheme.
std::string withoutScheme(const char* aor)
{
    std::string text(aor);
    for (const char* scheme : {"sip:", "sips:"})
    {
        const std::size_t n = std::strlen(scheme);
        if (text.size() > n && strncasecmp(text.c_str(), scheme, n) == 0)
            return text.substr(n);
    }
    return text;
}
} // namespace

int XdmClient::modifyEndpointContact(const XdmEndpointContact_t& contact, XdmAck_t& ack)
{
    const char* aor = contact.m_primaryAddressOfRecord;
    if (aor[0] == '\0' || contact.m_id > 0 || contact.m_endpointId > 0 || m_state != XDM_CLIENT_STATE_READY)
        return static_cast<int>(command(kModifyEndpointContact, contact, ack));
    // A contact named by the address of record, host and port of a device
    // (the signalling manager's connection change): the contact model finds
    // it by its endpoint, the one whose alias the address of record is
    // (user@host, else its user). Without such an endpoint the command
    // answers for the record as it came.
    const std::string alias = withoutScheme(aor);
    const std::size_t at = alias.find('@');
    const std::string user = at == std::string::npos ? std::string() : alias.substr(0, at);
    XdmEndpoint_t endpoint;
    if (XDM::XdmEndpoint::retrieveEndpointByAlias(m_platform, alias.c_str(), user.empty() ? nullptr : user.c_str(),
                                                  endpoint) != XDM_CAT_SUCCESS)
        return static_cast<int>(command(kModifyEndpointContact, contact, ack));
    XdmEndpointContact_t named(contact);
    named.m_endpointId = endpoint.m_id;
    return static_cast<int>(command(kModifyEndpointContact, named, ack));
}

int XdmClient::modifyEndpoint(const XdmEndpoint_t& endpoint, XdmAck_t& ack)
{
    return static_cast<int>(command(kModifyEndpoint, endpoint, ack));
}
