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
class cSipDialogBase;
struct cUceAddrCompl;
struct cUceAnswer;
struct cUceBaseMsg;
struct cUceMediaInfo;
struct cUceMultiWayCallInfo;
struct cUceProgress;
struct cUceRelease;
struct cUceSetup;
struct genOptHdr;
struct sCisDisplayInfo;
struct sCisNameInfo;
struct sCisNumInfo;
struct sUceGenericAddressElement;
struct sUceOrigAddressElement;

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

    // ---- asserted identity of outgoing messages ----
    // "out" gets whole header lines; "type" is the contact-address type of
    // the dialog that carries the message, "phoneForm" its AS-SIP telephone
    // form. isPAI chooses P-Asserted-Identity (else P-Preferred-Identity).
    // The identity the message speaks for, when the kind of call, the
    // endpoint privacy or the authentication-number attribute asks for one;
    // true when a header was built (a SETUP always counts as built).
    static bool sipConstructPAssertedHeader(std::string& out, const cUceBaseMsg* msg, cSipContext* ctx,
                                            XLA::ContactAddrType type, bool phoneForm);
    // The identity the call saved last (no call-engine message at hand).
    static bool sipConstructPAssertedHeader(std::string& out, cSipContext* ctx, XLA::ContactAddrType type,
                                            bool phoneForm);
    static bool sipBuildSubscriberSetupPAI(std::string& out, const cUceSetup* setup, cSipContext* ctx,
                                           XLA::ContactAddrType type, bool phoneForm);
    static bool addCallingPAIForSub(std::string& out, const cUceSetup* setup, cSipContext* ctx,
                                    XLA::ContactAddrType type, bool phoneForm);
    static bool sipBuildEndpointSetupPAI(bool isPAI, std::string& out, const cUceSetup* setup, cSipContext* ctx,
                                         XLA::ContactAddrType type, bool phoneForm);
    // Trunk identities; a built header sets the context's privacy flags to
    // the operation's privacy value ("none" for 0).
    static bool addCallingPAIorPPIForNNI(bool isPAI, std::string& out, const cUceSetup* setup, cSipContext* ctx,
                                         XLA::ContactAddrType type, bool phoneForm);
    static bool addCallingPAIorPPIForPrivNW(bool isPAI, std::string& out, const cUceSetup* setup, cSipContext* ctx,
                                            XLA::ContactAddrType type, bool phoneForm);
    static bool sipBuildAddrComplPAI(bool isPAI, std::string& out, const cUceAddrCompl* msg, cSipContext* ctx,
                                     XLA::ContactAddrType type, bool phoneForm);
    static bool sipBuildAnswerPAI(bool isPAI, std::string& out, const cUceAnswer* msg, cSipContext* ctx,
                                  XLA::ContactAddrType type, bool phoneForm);
    static bool sipBuildProgressPAI(bool isPAI, std::string& out, const cUceProgress* msg, cSipContext* ctx,
                                    XLA::ContactAddrType type, bool phoneForm);
    static bool sipBuildMediaInfoPAI(bool isPAI, std::string& out, const cUceMediaInfo* msg, cSipContext* ctx,
                                     XLA::ContactAddrType type, bool phoneForm);
    static bool sipBuildReleasePAI(bool isPAI, std::string& out, const cUceRelease* msg, cSipContext* ctx,
                                   XLA::ContactAddrType type, bool phoneForm);
    static bool sipBuildMWCInfoPAI(bool isPAI, std::string& out, const cUceMultiWayCallInfo* msg, cSipContext* ctx,
                                   XLA::ContactAddrType type, bool phoneForm);
    static void addDisplayInPAIorPreferred(bool isPAI, std::string& out, const sCisDisplayInfo* info,
                                           cSipContext* ctx, const std::string& prefix, XLA::ContactAddrType type,
                                           bool phoneForm);
    // The header line from its parts; false (nothing written) without host
    // for a scheme other than "tel". Name and user are saved in the call.
    static bool constructPAIorPPIHeader(bool isPAI, std::string& out, cSipContext* ctx, std::string name,
                                        std::string scheme, std::string user, std::string host, std::string alnumUri,
                                        bool phoneForm);
    // The identity of the last entry of a diversion record.
    static void sipConstructPAssertedFromDiversion(std::string& out, cSipContext* ctx, const genOptHdr* hdr,
                                                   XLA::ContactAddrType type, bool phoneForm);
    // X-Brandel-Original-Called-Identity of an ANSWER that names the
    // original called party.
    static void addOriginalCalledIdentity(cSipContext* ctx, std::string& out, const cUceAnswer* answer,
                                          const cSipDialogBase* dialog);
    // Host of an asserted identity: the application dialog's local host,
    // or the own address (server-to-server for such an endpoint).
    static std::string getPAIHostPart(cSipContext* ctx, bool useDialogHost, XLA::ContactAddrType type);
    // User, display name and scheme of the application dialog's local URI;
    // false (texts unchanged) without dialog.
    static bool getCallerInfoFromDialog(cSipContext* ctx, std::string& user, std::string& name, std::string& scheme);

    // ---- the remote party's identity from a received message ----
    // Each fills the display record from one header: 0 set, 1 the message
    // or the header is missing (the record is then untouched).
    // P-Asserted-Identity, both restrictions with "Privacy: id"; a user
    // part that is no dial string becomes an alphanumeric URI.
    static int setCisDisplayInfoFromPAI(cSipContext* ctx, cSip* msg, sCisDisplayInfo* info);
    static int setCisDisplayInfoFromPPI(cSip* msg, sCisDisplayInfo* info);
    // 0 when the Remote-Party-ID may be used: it names the calling party
    // and its URI is not marked private.
    static int RPIDacceptable(cSip* msg);
    // Remote-Party-ID with its privacy ("full", "uri", "name"); the name
    // "pending" marks the context's pending state and is not stored.
    static int setCisDisplayInfoFromRPID(cSipContext* ctx, cSip* msg, sCisDisplayInfo* info);
    // From, and the charge text of X-Brandel-CDR (name and number): 0 only
    // when a number was stored.
    static int setSDisplayInfoFromTheFromHeader(cSipContext* ctx, cSip* msg, sCisDisplayInfo* info);
    static int setSDisplayInfoFromCDRChargeNumber(cSipContext* ctx, cSip* msg, sCisDisplayInfo* info);
    // A calling-party address element: E.164 without host ("+", "(", ")"
    // and "-" removed, international with a leading "+"), else a SIP URL of
    // user, host, a third text and the port. False without user.
    static bool setOrigAddressStruct(sUceOrigAddressElement* element, const char* user, std::size_t userLength,
                                     const char* host, std::size_t hostLength, const char* third,
                                     std::size_t thirdLength, int32_t port);

    // Reads a calling-party address element back. The presentation always;
    // an E.164 number: user "+" (when international) and the digits, the
    // element's URI format; a SIP URL: user, host and third text (the
    // third only when not empty) where their outputs are given, URI format
    // 4, the port where given. Another type changes only the presentation.
    static void getFieldsfromGenericOrigAddr(const sUceOrigAddressElement* element, const cSipContext* ctx,
                                             uint8_t& presentation, int32_t& uriFormat, std::string& user,
                                             std::string* host, std::string* third, int32_t* port);

    static bool areDisplayNumbersEqual(const sCisNumInfo* a, const sCisNumInfo* b);
    static bool areDisplayNamesEqual(const sCisNameInfo* a, const sCisNameInfo* b);
    // The SIP URI and its included flag are not compared.
    static bool areDisplaysEqual(const sCisDisplayInfo* a, const sCisDisplayInfo* b);
};

// Fills a display record's name and number with their marks (other fields
// kept); a number the record does not take is cut to 30 characters.
void setUceCisDisplayInfo(sCisDisplayInfo* info, bool nameRestricted, bool nameUnavailable, const std::string& name,
                          bool numberRestricted, bool numberUnavailable, const std::string& number);
// A one-entry diversion record.
void setGenOptInfo(genOptHdr* hdr, const std::string& name, const std::string& user, const std::string& host);
