// Helpers of the services library that the associator calls when it
// rewrites what a call knows about its called party after routing: the
// destination address of a route and the display data of the destination.
#pragma once

#include <cstddef>
#include <cstdint>

struct cUceSetup;
struct sUceDisplayInfo;
struct sUceGenericAddressElement;
namespace XLA
{
class XlaRoute;
struct XlaCallInfo;
struct XlaTransReplyMsg;
}

namespace svcUtility
{
// The destination address of a route: the digits the route sends (a trunk's
// rewritten number), else the translated number. The address keeps the
// kind, numbering plan and nature of address it holds when it is E.164
// already. False when neither is a number (the address is unchanged).
bool setDestAddress(const XLA::XlaRoute* route, const XLA::XlaCallInfo* info, sUceGenericAddressElement& dest);
// Display data of a route's destination: its number (as setDestAddress
// finds it), the endpoint of an endpoint route, and the business group and
// numbering plan of a subscriber with that number. False when the
// destination has no number.
bool getDisplayInfo(const XLA::XlaRoute* route, const XLA::XlaCallInfo* info, sUceDisplayInfo& out);
// The same for the first route of a translation reply.
bool getDisplayInfo(const XLA::XlaTransReplyMsg& reply, sUceDisplayInfo& out);
// A subscriber's display as shown to parties of this switch (its number) or
// outside it (its public number when it has one): numbering plan ISDN,
// business group and numbering plan of its record (-1 and 0 when it has
// none); `restricted` hides number and name. False for an empty number.
bool getInternalDisplayInfo(const char* dn, bool restricted, sUceDisplayInfo& out);
bool getExternalDisplayInfo(const char* dn, bool restricted, sUceDisplayInfo& out);
// The MLHG terminal number a SETUP carries; false when none.
bool getMlhgTerminalNumber(const cUceSetup* setup, char* out, std::size_t size);
// Impact levels of a subscriber or an endpoint profile: no security zones
// are provisioned here (0).
int32_t getSubImpactLevel(const char* dn);
int32_t getEpProfileImpactLevel(int32_t profileId);
// Whether an endpoint is outside this switch: a gateway or trunk (endpoint
// type 16).
bool isOffnetEndpoint(int32_t epId);
} // namespace svcUtility
