// Own contact URIs, address types of hosts and the Server header: the small
// builders the outgoing message builder and the signalling manager use when
// they write Contact, target, From and Server headers and when they decide in
// which form (IPv4, IPv6, host name, DNS SRV name) an address is given.
//
// Address types are those of the translation library (XLA::ContactAddrType):
// 1 host name, 2 IPv4, 3 IPv6, 4 DNS SRV name. IP versions
// (eIPAddressVersion): 2 IPv4, 10 IPv6, 0 for a text that is no address.
#pragma once

#include "TtudMessages.h"
#include "XlaContactAddr.h"
#include "cMsgIPAddress.h"
#include "sipConnHdl.h"

#include <string>

class cSip;
class SIP_URL;

// Own target URI of a dialog or a Contact header: "sips:" or "sip:", the user
// and "@" when a user is given, the own host of the handle's connection path
// (address, or in own-host-name mode the host name for type 1 and the DNS SRV
// name for type 4), the port and transport, and ";maddr=" with the own host
// unless own-host-name mode is on and the type is 1 or 4. A DNS SRV name is
// written without a port (the peer finds it through the SRV records).
void sipBuildLocalTargetUri(std::string& uri, bool secure, const char* user, const cConnHdl& hdl,
                            XLA::ContactAddrType type, transportType_t transport);

// Text of a SIP URI from its parsed record (scheme, user, host, port when
// above 0, user=, other user parameters, transport=, other parameters).
// A null record leaves the scheme only.
void sipBuildContactUri(std::string& uri, const SIP_URL* url);

// The URI with its host replaced: the URI up to and with its '@' (when it has
// one; otherwise `result` keeps what it held), the new host, then the URI's
// parameters from the first ';' after the host part. A port of the old host
// is dropped. Nothing happens when either text is null.
void findReplaceHostIP(const char* uri, const char* host, std::string& result);

// Address type of an IP version: 2 gives IPv4, 10 IPv6; any other version
// gives, when SRV names are allowed, DNS SRV (a configured SRV name) or host
// name, and IPv4 when they are not.
XLA::ContactAddrType versionToContactType(eIPAddressVersion version, bool srvAllowed, const std::string& host);

// Address type of a host: an IP literal by its version; a name as DNS SRV or
// host name when SRV names are allowed and the own host name is configured in
// own-host-name mode; otherwise the type of the first address the name
// resolves to (IPv4 when it does not resolve). A null host gives IPv4.
XLA::ContactAddrType getContactTypeForHost(const char* host, bool srvAllowed);

// A host as a URI writes it: an IPv6 address in brackets (once: a host
// already in brackets, a name or an IPv4 address is returned as it is).
std::string sipUriHost(const std::string& host);

// Appends the Server header of this system: "Server: Korvanix_" and the
// version number (the first four characters of the software version when it
// has the form V<d>R<d>.), then " connectivity-check \r\n" or "\r\n".
void buildServerHeader(std::string& header, bool connectivityCheck);

// Media types a registering endpoint announces in its Contact parameters:
// "audio" 0x8, "video" 0x10, "text" 0x20 are added to mediaType; a sum of 0
// becomes 8 (audio).
void getMediaType(cSip* msg, int& mediaType);
