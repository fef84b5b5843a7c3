// XDM::XdmNode: the base of the provisioning models that have a network
// address and a port (the endpoint model). Besides that data it offers the
// checks the endpoint, alias, contact and registration models use: addresses,
// ports, host names and SIP URIs, IPv6 addresses into and out of square
// brackets, and the check that no endpoint of another type uses an address
// with a port.
//
// The strictness argument of the checks: XDM_ALLOW_DEFAULT (1) lets an
// absent value (empty text, "_", port 0 or -1) pass; any other value does
// not.
#pragma once

#include "AucString.h"
#include "XdmModel.h"
#include "XdmNodeId.h"
#include "XdmOwnedList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace XDM
{
class XdmNode : public XdmModel
{
public:
    static constexpr int XDM_HOST_MAX = 63;
    static constexpr int XDM_USER_MAX = 63;

    XdmNode();
    ~XdmNode() override = default;

    // Empties the address, the port and the node list; with derived the
    // model base is cleared too.
    void clear(bool derived = false) override;

    // Characters only (letters, digits, - . / : [ ] _); below 256 characters
    // with domains allowed, below 50 without.
    static bool validateIp(const char* address, bool allowDomain, int strictness);
    // The same check without its trace line, for addresses that must never
    // reach a trace (lawful-intercept channels).
    static bool validateIpUntraced(const char* address, bool allowDomain, int strictness);
    // -1 and 0 only with XDM_ALLOW_DEFAULT; otherwise 1-65535.
    static bool validatePort(int32_t port, int strictness);
    // Both checks; a domain name (neither IPv4 nor IPv6) passes with port 0
    // even when the strictness refuses absent values.
    static bool validateAddress(const char* address, int32_t port, bool allowDomain, int strictness);
    // Copies at most length - 1 characters of the source into destination
    // and brackets (or unbrackets) an IPv6 address there, within length.
    // Either pointer missing: destination returned unchanged.
    static const char* addBracketsToIpAddress(const char* source, char* destination, std::size_t length);
    static const char* removeBracketsFromIpAddress(const char* source, char* destination, std::size_t length);
    // The user part (before the first '@') and the host part (after it); an
    // empty host part is the whole URI. false when length differs from the
    // URI's length, or the URI is missing with a length above 0.
    static bool splitSipUri(const char* uri, int32_t length, std::string& user, std::string& host, bool& hasAt);
    // A host name, an IPv4 or IPv6 address, empty, or a leading wildcard
    // "*.domain"; error gets the reason of a refusal.
    static bool validateHost(const char* host, std::string& error);
    static bool validateSipUri(const char* uri, int32_t length, std::string& error);

    // No endpoint of another type (type -1: no other endpoint at all) uses
    // this address with this port. An empty address or a port of 0 or below
    // counts as unique, and so does a failed look-up; otherwise the reply
    // text names the endpoint that uses it.
    bool uniqueIp(XdmPlatform& platform, XdmDatabaseServer& database, const char* address, int32_t port,
                  int32_t endpointType);
    // Names the register process prefix + the two numbers (two digits at
    // least each); 1032 when it is already named.
    XdmCatalogEnum assignPeer(const char* prefix, int32_t first, int32_t second);

    const char* getAddress() const { return -m_address; }
    void setAddress(const char* address) { m_address = address != nullptr ? address : ""; }
    int32_t getPort() const { return m_port; }
    void setPort(int32_t port) { m_port = port; }
    const char* getPeerProcess() const { return -m_peerProcess; }

    // The node list of a list command, with its cursor.
    void addNode(int32_t id, const char* name) { m_nodeList.add(std::make_unique<XdmNodeId>(id, name)); }
    int32_t sizeNodes() const { return m_nodeList.size(); }
    XdmNodeId* firstNode() { return m_nodeList.first(); }
    XdmNodeId* nextNode() { return m_nodeList.next(); }

protected:
    AucString m_address{261};
    int32_t m_port = 0;
    XdmOwnedList<XdmNodeId> m_nodeList;
};
} // namespace XDM
