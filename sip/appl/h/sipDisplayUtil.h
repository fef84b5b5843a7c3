// cSipDisplay: the small operations that turn call-engine party data into
// the pieces of a SIP identity (quoted display name, user part with its
// international "+", the anonymous identity, Referred-By parts) and compare
// display records. Static members only; they run on the call's thread.
#pragma once

#include "XlaContactAddr.h"

#include <string>
#include <string_view>

class cSip;
class cSipContext;
struct cUceBaseMsg;
struct sCisDisplayInfo;
struct sCisNameInfo;
struct sCisNumInfo;
struct sUceGenericAddressElement;

// The anonymous identity of RFC 3261.
inline constexpr const char* SIP_ANONYMOUS_USER = "anonymous";
inline constexpr const char* SIP_ANONYMOUS_HOST = "anonymous.invalid";

// A received or call-engine text that goes into a header line: a line end
// inside it would start a header of its own, so CR and LF become blanks.
std::string sipHeaderLineText(std::string_view value);

class cSipDisplay
{
public:
    cSipDisplay() = delete;

    // The name between double quotes, cut to 60 characters; empty stays empty.
    static std::string addNameQuotes(std::string name);
    // Removes the double quotes at the start and at the end; true when one
    // was removed.
    static bool discardNameQuotes(std::string& name);
    // The first "#" becomes "%23".
    static void findPoundAndReplaceWithEsc(std::string& text);

    // The display name of an identity header, or empty. With escape, the
    // name escaped and quoted; with a context, it is saved as the call's
    // asserted display name.
    static std::string getUceDisplayInfoName(const sCisDisplayInfo* info, cSipContext* ctx, bool escape,
                                             bool ignoreRestriction);
    // The user-and-host part of an identity header: the number with its
    // prefix and host, the anonymous identity, the alphanumeric SIP URI, the
    // host alone for an unavailable number, or empty.
    static std::string getUceDisplayInfoNumber(const sCisDisplayInfo* info, cSipContext* ctx, std::string prefix,
                                               std::string host, bool phoneForm);

    // True when the number is written with "+": the context's
    // international-prefix attribute is set and the number is international
    // (nature of address 4) of plan 1.
    static bool checkInternationalPrefix(cSipContext* ctx, sUceGenericAddressElement* addr);
    static bool checkInternationalPrefix(const cSipContext* ctx, const sUceGenericAddressElement* addr);
    static bool checkInternationalPrefix(cSipContext* ctx, sCisNumInfo* num);
    static bool checkInternationalPrefix(cSipContext* ctx, const sCisNumInfo* num);
    static bool checkInternationalPrefix(cSipContext* ctx, sCisDisplayInfo* info);

    // Prefix, number and host of the calling party of a SETUP or of the
    // connected party of an ANSWER; other messages leave them as they are.
    static void getPrefixNumberAndHostFromUceMsg(const cUceBaseMsg* msg, cSipContext* ctx, std::string& prefix,
                                                 std::string& number, std::string& host, bool& restricted);
    static std::string getPrefixFromUceMsg(const cUceBaseMsg* msg, cSipContext* ctx);
    static std::string getNumberFromUceMsg(const cUceBaseMsg* msg, cSipContext* ctx);
    static std::string getPrefixedNumberFromUceMsg(const cUceBaseMsg* msg, cSipContext* ctx);

    // Display name, user and host of a Referred-By identity from a SETUP, a
    // display record or an address element; the host is the own address of
    // the contact-address type.
    static void getReferredByParms(std::string& name, std::string& user, std::string& host, const cUceBaseMsg* setup,
                                   XLA::ContactAddrType type, cSipContext* ctx);
    static void getReferredByParms(std::string& name, std::string& user, std::string& host,
                                   const sCisDisplayInfo& info, XLA::ContactAddrType type, cSipContext* ctx);
    static void getReferredByParms(std::string& name, std::string& user, std::string& host,
                                   const sUceGenericAddressElement& addr, XLA::ContactAddrType type, cSipContext* ctx);

    // The call belongs to the trunk application.
    static bool isSipNNICall(const cSipContext* ctx);
    // The call is a trunk call towards a private network.
    static bool isSipNNIPrivateNetwork(const cSipContext* ctx);

    // Clears the record and fills it with a name and a number: the
    // restriction (privacy id: name and number; else the number; else the
    // name), a name of 1 to 62 characters escaped and unquoted (one starting
    // "Anonymous" marks the name restricted instead), the number through
    // setDisplayNumInfo. True when a number was stored. The texts may be
    // changed (escaping, quotes).
    static bool setCisDisplayInfoStruct(sCisDisplayInfo* info, std::string& name, std::string& number,
                                        bool privacyId, bool numberRestricted, bool nameRestricted);
    // Clears the record and fills it from a URI: an empty host stores the
    // user as a number; otherwise user "@" host [":" port] as the SIP URI
    // (number present, out of area). An empty user leaves it cleared.
    static void setCisDisplayInfoStruct(sCisDisplayInfo* info, std::string& user, const std::string& host,
                                        const std::string& unused, int port);
    // Classifies a number text and stores it: "Anonymous" restricted,
    // "Unavailable" out of area, "+..." international, dial characters as
    // they are, another URI-user text as an alphanumeric SIP URI.
    static void setDisplayNumInfo(sCisDisplayInfo* info, std::string& number);

    // Display records filled from a received message's identity headers:
    // 0 when the record was filled, 1 when the header (or the message) is
    // missing. From P-Asserted-Identity (privacy "id" restricts name and
    // number; a user that is not a dial string becomes user@host[:port]).
    static int setCisDisplayInfoFromPAI(cSipContext* ctx, cSip* msg, sCisDisplayInfo* info);
    // 0 when the message's Remote-Party-ID may be used: its user parameter
    // is not "private" and its party is "calling"; 1 otherwise.
    static int RPIDacceptable(cSip* msg);
    // From an acceptable Remote-Party-ID: its privacy parameter ("full",
    // "uri", "name") restricts; a name "pending" marks the call as waiting
    // for the peer's identity and is not stored.
    static int setCisDisplayInfoFromRPID(cSipContext* ctx, cSip* msg, sCisDisplayInfo* info);
    // From the From header: 0 only when a number was stored.
    static int setSDisplayInfoFromTheFromHeader(cSipContext* ctx, cSip* msg, sCisDisplayInfo* info);
    // The charge text of the proprietary CDR header as name and number: 0
    // only when a number was stored.
    static int setSDisplayInfoFromCDRChargeNumber(cSipContext* ctx, cSip* msg, sCisDisplayInfo* info);

    static bool areDisplayNumbersEqual(const sCisNumInfo* a, const sCisNumInfo* b);
    static bool areDisplayNamesEqual(const sCisNameInfo* a, const sCisNameInfo* b);
    // The SIP URI and its included flag are not compared.
    static bool areDisplaysEqual(const sCisDisplayInfo* a, const sCisDisplayInfo* b);
};
