// Covers the reuse of parse states: a message parsed in a state another
// message used and gave back reads, record by record, as in a state made
// for it (every header decoded, and before any is asked for), whatever the
// first message carried: optional headers or none, long values then short
// ones, a huge value then a small one, a failed parse. And a state emptied
// in place reads as a new one and owns nothing of its last message (the
// sanitizer tree, which makes every state anew, checks this one directly).
#include "decodeHeaders.h"
#include "headerFields.h"
#include "sipSamples.h"
#include "spiParserStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace sipsamples;

namespace
{
// Copies exactly length bytes, so the source needs no terminating zero: textOf("abc;x", 3) gives
// "abc". A null pointer or a length of zero or less gives an empty string without the pointer
// being read, so a record with no text can be printed like any other.
std::string textOf(const char* text, int32_t length)
{
    return text != nullptr && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// Turns a pointer and length pair into an owned string. The printed state must not point into the
// message, because it is compared after the message is gone.
std::string parmOf(const sipp_parm& p)
{
    // The length is narrowed to a signed 32-bit value, so it has to stay below 2^31; textOf treats
    // a negative length as empty.
    return textOf(p.text, static_cast<int32_t>(p.length));
}

using tFields = std::vector<std::string>;

// A Via entry and its object.
std::string viaOf(const sViaEntry_spi& v)
{
    // The entry's own fields come first and are printed whether or not there is an object, so
    // offsets left from another message show even in a bare entry.
    std::string t = v.sentProtocol + "|" + v.otherParams + "|" + std::to_string(v.valueOffset) + "," +
                    std::to_string(v.valueLength);
    // With no object the text stops after the offsets, so a missing object and an empty one print
    // differently. The header text and the parameter list are reduced to present or absent: their
    // addresses differ between two states that hold the same message.
    if (const sipp_via* o = v.viaObject)
        t += "|" + parmOf(o->protocol) + "/" + parmOf(o->version) + "/" + parmOf(o->transport) + " " +
             parmOf(o->host.text) + ":" + std::to_string(o->host.port) + "," + std::to_string(o->ttl) + "," +
             std::to_string(o->rportState) + std::to_string(o->rport) + "," + parmOf(o->branch) + "," +
             parmOf(o->received.text) + "," + parmOf(o->maddr.text) + "," + parmOf(o->spam) + "," +
             (o->hdr.text != nullptr ? "text" : "-") + (sipp_header_first(&o->params) != nullptr ? "params" : "-");
    return t;
}

// Each field becomes one "name=value" string. A reading is then a plain list of strings, and a
// failed comparison shows the name of the record that differs instead of only a position.
void add(tFields& f, const std::string& name, const std::string& value)
{
    f.push_back(name + "=" + value);
}

// Takes flags, enumerators and counts. The number is made a string first, so the call inside picks
// the other overload and does not come back here: add(f, "cseq", 1) stores "cseq=1".
void add(tFields& f, const std::string& name, long long value)
{
    add(f, name, std::to_string(value));
}

// The flags and counts of every record: what a query answers from, and
// what a new state has all zero.
void addFlags(tFields& f, const cSipParserInfo& pi)
{
// The record's member name serves both as the label and as the member read: a header that is
// present but not yet decoded prints as "accept=1/0". The macro ends in its own semicolon, which
// is why the uses below have none. A record not listed here has its flags left out of the
// comparison.
#define SPI_FLAGS(rec) add(f, #rec, std::to_string(pi.rec.present) + "/" + std::to_string(pi.rec.parsed));
    SPI_FLAGS(accept) SPI_FLAGS(allow) SPI_FLAGS(allowEvents) SPI_FLAGS(authorization) SPI_FLAGS(callId)
    SPI_FLAGS(contact) SPI_FLAGS(contentLength) SPI_FLAGS(contentType) SPI_FLAGS(diversion) SPI_FLAGS(event)
    SPI_FLAGS(expiresHdr) SPI_FLAGS(from) SPI_FLAGS(ifMatch) SPI_FLAGS(maxForwards) SPI_FLAGS(minSe)
    SPI_FLAGS(pAssertedId) SPI_FLAGS(pPreferredId) SPI_FLAGS(pRemoteRingBack) SPI_FLAGS(privacyHdr)
    SPI_FLAGS(proxyAuthenticate) SPI_FLAGS(proxyAuthorization) SPI_FLAGS(proxyRequire) SPI_FLAGS(rack)
    SPI_FLAGS(reasonHdr) SPI_FLAGS(recordRoute) SPI_FLAGS(route) SPI_FLAGS(referTo) SPI_FLAGS(referredBy)
    SPI_FLAGS(remotePartyId) SPI_FLAGS(replaces) SPI_FLAGS(retryAfter) SPI_FLAGS(require) SPI_FLAGS(rseq)
    SPI_FLAGS(sessionExpires) SPI_FLAGS(subject) SPI_FLAGS(subState) SPI_FLAGS(supported) SPI_FLAGS(timestamp)
    SPI_FLAGS(to) SPI_FLAGS(unsupported) SPI_FLAGS(via) SPI_FLAGS(warning) SPI_FLAGS(wwwAuthenticate)
    SPI_FLAGS(userAgent) SPI_FLAGS(xBrandel) SPI_FLAGS(xBrandelLocation) SPI_FLAGS(sipEtag)
    SPI_FLAGS(xBrandelCallType) SPI_FLAGS(join) SPI_FLAGS(xBrandelCdr) SPI_FLAGS(alertInfo)
    SPI_FLAGS(xVuviCofId) SPI_FLAGS(xBrandelYrvo) SPI_FLAGS(pEarlyMedia) SPI_FLAGS(xBrandelIid)
    SPI_FLAGS(xBrandelTraceId) SPI_FLAGS(geolocation) SPI_FLAGS(geolocationRouting)
    SPI_FLAGS(xVamexAccessToken) SPI_FLAGS(contentTransferEncoding) SPI_FLAGS(contentDisposition)
    SPI_FLAGS(mimeVersion) SPI_FLAGS(resourcePriority) SPI_FLAGS(acceptResourcePriority) SPI_FLAGS(xChannel)
    SPI_FLAGS(userToUser) SPI_FLAGS(spamScore) SPI_FLAGS(xBrandelRtpStatsList) SPI_FLAGS(xVamexHostIpList)
    SPI_FLAGS(callInfo)
#undef SPI_FLAGS
    add(f, "cseq", pi.cseq.present);
    // The counts say how many entries of the item arrays are in use, so one left too high would
    // make a later message answer with entries it did not carry.
    add(f, "counts", std::to_string(pi.contact.count) + "," + std::to_string(pi.route.count) + "," +
                         std::to_string(pi.recordRoute.count) + "," + std::to_string(pi.diversion.count) + "," +
                         std::to_string(pi.body.count) + "," + std::to_string(pi.contentType.count) + "," +
                         std::to_string(pi.via.numHeaders) + "," + std::to_string(pi.unknownHdr.count) + "," +
                         std::to_string(pi.supported.count) + "," + std::to_string(pi.reasonHdr.count) + "," +
                         std::to_string(pi.warning.count) + "," + std::to_string(pi.callInfo.count));
    // The start line fields of requests and of responses are printed together whichever kind was
    // parsed, so a status code or reason phrase left by a response shows in a request read after
    // it.
    add(f, "line", std::to_string(pi.methodToken) + "," + std::to_string(pi.isResponse) + "," +
                       std::to_string(pi.statusCode) + "," + std::to_string(pi.requestLineUsable) + "," +
                       std::to_string(pi.responseLineParsed) + "," + pi.reasonPhrase);
    // A failed parse may leave an error behind; printing it here lets a good message that follows
    // show whether it was cleared.
    add(f, "error", std::to_string(pi.errCode) + "," + std::to_string(pi.errHeader) + "," + pi.errText);
    add(f, "iter", std::to_string(pi.hdrIterPos) + "," + std::to_string(pi.hdrIterFirst));
    // Texts gathered next to the header records. The emptying test fills two of them by hand,
    // curContentType and sdpHeaders, and relies on this line to see them empty again.
    add(f, "trans", pi.transText + "|" + pi.transparentBody + "|" + pi.curContentType + "|" + pi.curContentSubtype + "|" + pi.sdpHeaders);
}

// Prints each part of the URI record whatever its scheme is. A SIP URI read after a telephone URI,
// or the reverse, therefore shows any part the earlier one left behind.
void addUri(tFields& f, const std::string& name, const sGenericUri_spi& u)
{
    const sSipUri_spi_t& s = u.sipUri;
    const sSipUriParams_spi& p = s.userParams;
    add(f, name + ".scheme", static_cast<long long>(u.scheme));
    // The offsets are numbers into the text printed beside them, so the two are kept in one field:
    // a new text with old offsets would differ here.
    add(f, name + ".offsets", u.offsetsText + "|" + std::to_string(u.offsets.user.length) + "," +
                                  std::to_string(u.offsets.host.length) + "," + std::to_string(u.offsets.port) +
                                  "," + std::to_string(u.offsets.textLength) + "," +
                                  std::to_string(u.offsets.otherParams[0].length));
    // The three flags are printed as digits side by side, for example "110" for gr present, lr set
    // and the object not in use.
    add(f, name + ".sip", textOf(s.hostText, s.hostLength) + "|" + textOf(s.userText, s.userLength) + "|" +
                              textOf(s.rtagText, s.rtagLength) + "|" + std::to_string(s.grPresent) +
                              std::to_string(s.lr) + std::to_string(s.objectInUse) + "|" + s.otherParams);
    // The parsed URI object is a member, not a pointer, so it is there to be read even when
    // nothing was parsed into it. Its parameter list is shown as present or absent, not walked.
    add(f, name + ".object", std::to_string(s.uriObject.host.port) + "," + parmOf(s.uriObject.user) + "," +
                                 parmOf(s.uriObject.transport) + "," +
                                 (sipp_header_first(&s.uriObject.params) != nullptr ? "params" : "-"));
    add(f, name + ".user", textOf(p.rn, p.rnLength) + "|" + textOf(p.cic, p.cicLength) + "|" +
                               textOf(p.oli, p.oliLength) + "|" + textOf(p.cpc, p.cpcLength) + "|" +
                               std::to_string(p.npdi) + "|" + textOf(p.paramsText, p.paramsTextLength) + "|" +
                               p.otherParams);
    // A missing telephone record prints "-" and an empty one prints "|", so a record that is left
    // allocated is not mistaken for none.
    add(f, name + ".tel", u.telUri != nullptr ? u.telUri->number + "|" + u.telUri->cpc : "-");
}

// Serves both From and To, which share one record type. The name passed in keeps their fields
// apart in the list.
void addFromTo(tFields& f, const std::string& name, const sFromToHeader_spi_t& h)
{
    add(f, name + ".texts", h.toTag + "|" + h.cpc + "|" + h.otg);
    add(f, name + ".addr", parmOf(h.addr.tag) + "|" + parmOf(h.addr.displayName) + "|" +
                               (h.addr.hdr.text != nullptr ? "text" : "-") + "|" +
                               (sipp_header_first(&h.addr.params) != nullptr ? "params" : "-"));
    // The iterator's position is a pointer, so only whether it is set can be compared between
    // states. One that outlives its message would show as "iter" where a new state has "-".
    add(f, name + ".iter", std::to_string(h.paramIterFirst) + (h.paramIterCurrent != nullptr ? "iter" : "-"));
    addUri(f, name + ".uri", h.uri);
}

// Writes a SIP URL as one string, flags and numbers first and then the texts in a fixed order. Two
// URLs are compared through this string, so a member that is not printed here is not checked by
// any test that uses it.
std::string sipUrlOf(const SIP_URL& u)
{
    std::string t = std::to_string(u.secure) + std::to_string(u.isUrn) + std::to_string(u.npdi) +
                    std::to_string(u.cicInUser) + std::to_string(u.daiInUser) + std::to_string(u.npdiInUser) + "," +
                    std::to_string(u.port) + "," + std::to_string(u.lr) + std::to_string(u.ipv6Host) +
                    std::to_string(u.grPresent);
    // The loop goes over addresses of the members, so no string is copied just to be listed. An
    // empty member still adds its "|", which keeps the later ones in their places.
    for (const std::string* s : {&u.user, &u.rn, &u.cic, &u.dai, &u.userRn, &u.userRfrid, &u.otherUserParams,
                                 &u.userParamsText, &u.password, &u.host, &u.transport, &u.userParam,
                                 &u.methodParam, &u.ttlParam, &u.maddrParam, &u.rtag, &u.otherParams, &u.headers,
                                 &u.replacesValue, &u.dtg, &u.gr, &u.userToUserValue})
        t += "|" + *s;
    for (const std::string& s : u.reserved)
        t += "|" + s;
    return t;
}

// Every field of a name-address record.
std::string nameAddrOf(const sNameAddr_spi& r)
{
    // The cursor, counter and limit are printed with the values, since a reused record whose
    // cursor was not set back would start its next parameter walk in the wrong place.
    std::string t = r.rawValue.str() + "|" + r.displayName + "|" + r.tag + "|" + std::to_string(r.expires) + "," +
                    std::to_string(r.iceFlag) + std::to_string(r.iceNoUpdatedOfferFlag) + std::to_string(r.srcFlag) +
                    std::to_string(r.ansconclientFlag) + std::to_string(r.isfocus) + "," +
                    std::to_string(r.reserved) + "," + std::to_string(r.paramCount) + "," +
                    std::to_string(r.paramCursor) + "," + std::to_string(r.counter) + "," + std::to_string(r.limit);
    // Walks the whole container and not just the first paramCount entries, so a parameter left
    // beyond the count shows too.
    for (const sParam_spi_t& p : r.params)
        t += "|" + p.name + "=" + p.value;
    for (const std::string* s : {&r.reason, &r.privacy, &r.party, &r.rpidPrivacy, &r.otherParams, &r.rtag,
                                 &r.ucNotification})
        t += "|" + *s;
    // The URI parts are separate records behind pointers. Each is printed with its own label and
    // only if it exists, so the string also tells which of them the address has.
    const sUri_spi_t& u = r.uri;
    t += "|uri " + std::to_string(u.scheme) + "," + std::to_string(u.port) + "," + u.text.str();
    if (u.offsets != nullptr)
        t += "|offsets " + std::to_string(u.offsets->user.length) + "," + std::to_string(u.offsets->host.length) +
             "," + std::to_string(u.offsets->port) + "," + std::to_string(u.offsets->textLength) +
             (u.offsets->text != nullptr ? "text" : "-");
    if (u.sipUrl != nullptr)
        t += "|sip " + sipUrlOf(*u.sipUrl);
    if (u.telUrl != nullptr)
        t += "|tel " + u.telUrl->number + "," + u.telUrl->otherParams;
    return t;
}

// Prints the first count entries in order. An empty slot prints "null," and so holds its place:
// the same address in another slot gives another text. With a count of zero the field is still
// added, with an empty value, so lists from two messages keep the same layout.
void addNameAddrs(tFields& f, const std::string& name, const sNameAddr_spi* const* items, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += items[i] != nullptr ? nameAddrOf(*items[i]) + "," : "null,";
    add(f, name, all);
}

// What a parse made of a message, record by record: the state itself and
// what its queries answer.
tFields stateOf(cSip& sip, int rc)
{
    // The return code must stay the first entry, because the reuse test looks at parsed[0] for
    // "rc=0". Where the message has no state the list ends after it, and two such readings are
    // compared by their return codes alone.
    tFields f;
    add(f, "rc", rc);
    const cSipParserInfo* pi = sip.getParserInfo();
    if (pi == nullptr)
        return f;
    addFlags(f, *pi);
    // From here on the records are read directly, whether or not their flags say present. That is
    // what shows a value left under a cleared flag.
    addUri(f, "ruri", pi->requestUri);
    addFromTo(f, "from", pi->from);
    addFromTo(f, "to", pi->to);
    add(f, "callId", pi->callId.text);
    add(f, "cseq", std::to_string(pi->cseq.number) + " " + pi->cseq.method);
    // Integer headers keep their value beside their flags, so an old number under a cleared flag
    // would go unnoticed if only the flags were compared.
    add(f, "integers", std::to_string(pi->contentLength.value) + "," + std::to_string(pi->maxForwards.value) +
                           "," + std::to_string(pi->expiresHdr.value) + "," + std::to_string(pi->minSe.value) +
                           "," + std::to_string(pi->rseq.value) + "," + std::to_string(pi->retryAfter.value));
    addNameAddrs(f, "contact", pi->contact.items, pi->contact.count);
    addNameAddrs(f, "route", pi->route.items, pi->route.count);
    addNameAddrs(f, "recordRoute", pi->recordRoute.items, pi->recordRoute.count);
    addNameAddrs(f, "diversion", pi->diversion.items, pi->diversion.count);
    // Single addresses are put in an array so that the list printer can take them. The count given
    // with it must match the number of pointers written here.
    const sNameAddr_spi* ids[] = {pi->pAssertedId.sipIdentity, pi->pAssertedId.telIdentity, pi->referTo.value,
                                  pi->referredBy.value};
    addNameAddrs(f, "ids", ids, 4);
    const sNameAddr_spi* more[] = {pi->pPreferredId.sipIdentity, pi->remotePartyId.sipIdentity,
                                   pi->remotePartyId.telIdentity, pi->pAssertedId.telIdentity};
    addNameAddrs(f, "moreIds", more, 4);
    std::string vias;
    // Each entry below numHeaders is used without a null test, unlike the name-address items, so
    // the count must not exceed the records that exist, even right after the parse. The value the
    // query returns is set next to the record it should come from.
    for (int i = 0; i < pi->via.numHeaders; ++i)
        vias += std::string(sip.viaValue(i)) + "(" + viaOf(*pi->via.items[static_cast<std::size_t>(i)]) + "),";
    add(f, "via", vias);
    std::string options;
    // The count may be larger than the number of tokens the record can store, so the second bound
    // keeps the loop inside the arrays.
    for (const sOption_spi* o : {&pi->supported, &pi->require, &pi->unsupported, &pi->proxyRequire})
        for (int i = 0; i < o->count && i < SPI_MAX_OPTIONS; ++i)
            options += std::to_string(o->tokens[i]) + ":" + o->texts[static_cast<std::size_t>(i)] + ",";
    add(f, "options", options);
    add(f, "allow", std::to_string(pi->allow.numHeaders) + "," + std::to_string(pi->allow.methodSet));
    add(f, "texts", pi->subject.text + "|" + pi->userAgent.text + "|" + pi->timestamp.text);
    add(f, "session", std::to_string(pi->sessionExpires.deltaSeconds) + "," +
                          std::to_string(pi->sessionExpires.refresher));
    add(f, "event", pi->event.package + "|" + pi->event.id);
    add(f, "subState", std::to_string(pi->subState.state) + "," + std::to_string(pi->subState.reason) + "," +
                           std::to_string(pi->subState.expires));
    // At most five reasons and five warnings are read, whatever their counts say; the counts
    // themselves are compared in full among the flags.
    std::string reasons;
    for (int i = 0; i < pi->reasonHdr.count && i < 5; ++i)
        reasons += pi->reasonHdr.items[i]->cause + ":" + pi->reasonHdr.items[i]->text + ",";
    for (int i = 0; i < pi->warning.count && i < 5; ++i)
        reasons += std::to_string(pi->warning.items[i]->code) + ":" + pi->warning.items[i]->text + ",";
    add(f, "reasons", reasons);
    add(f, "privacy", pi->privacyHdr.privacyBits);
    add(f, "replaces", pi->replaces.callIdText + "|" + pi->replaces.toTag + "|" + pi->replaces.fromTag);
    add(f, "rack", std::to_string(pi->rack.responseNumber) + "," + std::to_string(pi->rack.cseqNumber) + "," +
                       pi->rack.method);
    // Credentials and challenges are shown as there ("c") or not ("-"), next to the scheme number.
    // Their contents are not compared.
    add(f, "auth", std::to_string(pi->authorization.scheme) + (pi->authorization.credentials ? "c" : "-") +
                       std::to_string(pi->wwwAuthenticate.scheme) + (pi->wwwAuthenticate.challenge ? "c" : "-") +
                       std::to_string(pi->proxyAuthenticate.scheme) +
                       (pi->proxyAuthenticate.challenge ? "c" : "-"));
    std::string bodies;
    // Bodies are read through the message's own queries, not from the state's array, so this
    // checks what a caller would get.
    for (int i = 0; i < sip.getNumBodies(); ++i)
        bodies += sip.getBody(i)->type + "/" + sip.getBody(i)->subtype + ":" + sip.getBody(i)->text + ",";
    // Only the first Content-Type is printed, and only when the count says there is one, as the
    // item is used without a null test.
    if (pi->contentType.count > 0)
        bodies += "ct:" + pi->contentType.items[0]->rawHeader;
    add(f, "bodies", bodies);
    // These answers may be drawn from several records, so they are checked besides the records
    // themselves. "+given" marks a To tag that was assigned and not received.
    add(f, "accessors", sip.getToTag() + (sip.isToTagAssigned() ? "+given" : "") + "|" + sip.getCallId() + "|" +
                            sip.getReasonPhrase());
    return f;
}

// Every parse operation of the message run, as the signalling manager
// may ask for any header.
void decodeEverything(cSip& sip)
{
    decodeHeaders(sip);
    // The tag the dialog layer gives a request without one.
    sip.assignToTag("given");
    // The operations share one signature, so they can be called through a list of member pointers.
    // Their results are dropped: what they did shows in the state read afterwards. A parse
    // operation added to the class is covered only once it is named here or in decodeHeaders.
    for (uint32_t (cSip::*op)() :
         {&cSip::parseSipEtag, &cSip::parseIfMatch, &cSip::parseXbrandel, &cSip::parseXbrandelLocation,
          &cSip::parseResourcePriority, &cSip::parseAcceptResourcePriority, &cSip::parseXbrandelRTPstatsList,
          &cSip::parseXbrandelCallType, &cSip::parseXbrandelCdr, &cSip::parseXbrandelYRVO, &cSip::parseXbrandelIID,
          &cSip::parsePEarlyMedia, &cSip::parseJoin, &cSip::parseAlertInfo, &cSip::parseXISCCCofId,
          &cSip::parseXBrandelTraceId, &cSip::parseGeolocation, &cSip::parseXVamexAccessToken,
          &cSip::parseXVamexHostIpList, &cSip::parseGeolocationRouting, &cSip::parseXChannel,
          &cSip::parseSpamScoreHeader, &cSip::parseUserToUserHeader, &cSip::parseContentTransferEncoding,
          &cSip::parseContentDisposition, &cSip::parseMimeVersion, &cSip::parseCallInfo,
          &cSip::parsePPreferredId, &cSip::parsePRemoteRingBack})
        (sip.*op)();
    sip.getContactEmbedded(0);
    // Begins a walk over the headers and leaves it unfinished, so the state is given back with its
    // iterator in use. The begin has to come first, as it sets the position the next call looks
    // at.
    sip.header_iter_begin();
    sip.header_iter_not_done();
}

// A message read twice: as parsed (before any query) and with every
// header decoded.
struct sReading
{
    // Both lists own their strings, so a reading can be kept and compared after its message has
    // ended.
    tFields parsed, decoded;
    bool operator==(const sReading&) const = default;
};

// Parses a private copy, since parse takes a writable buffer and the samples are used many times.
// The state goes back when sip is destroyed on return, which is what lets the next call get a used
// one.
sReading readingOf(const std::string& message)
{
    // Declared before sip and therefore destroyed after it, so the buffer outlives the message
    // parsed from it.
    std::string text = message;
    cSip sip;
    const int rc = sip.parse(text.data(), static_cast<int>(text.size()));
    sReading r;
    // Taken before the decoding below, which would overwrite an old value with the right one and
    // hide it.
    r.parsed = stateOf(sip, rc);
    decodeEverything(sip);
    r.decoded = stateOf(sip, rc);
    return r;
}

// The same reading in a state made for it: every spare state is held by
// a message while it parses.
sReading freshReadingOf(const std::string& message)
{
    std::vector<std::unique_ptr<cSip>> holders;
    // Relies on each parse taking one spare state; that is what brings the count to zero and ends
    // the loop. Where no state is spare to begin with, nothing is held.
    while (spiSpareParserInfos() != 0)
    {
        std::string copy = invite();
        holders.push_back(std::make_unique<cSip>());
        holders.back()->parse(copy.data(), static_cast<int>(copy.size()));
    }
    return readingOf(message);
}

// Builds an INVITE with the mandatory headers, leaving open the parts the tests vary. The text in
// more is placed straight after the CSeq line, so it must be empty or consist of whole header
// lines, each with its own line end.
std::string request(const std::string& uri, const std::string& to, const std::string& from,
                    const std::string& callId, const std::string& more, const std::string& body = "")
{
    return withBody("INVITE " + uri + " SIP/2.0\r\nVia: SIP/2.0/UDP a.example.com;branch=z9hG4bK1\r\n"
                    "Max-Forwards: 70\r\nTo: " + to + "\r\nFrom: " + from + "\r\nCall-ID: " + callId +
                    "\r\nCSeq: 1 INVITE\r\n" + more,
                    body);
}

// Long enough to need a heap buffer in a string, yet far below the huge value, so both sizes of
// text are met.
const std::string kLong(300, 'l');
// Its size is also the limit in the capacity checks. A string that held it has a capacity of at
// least 5000, so a capacity below that shows the buffer was let go and not merely emptied.
const std::string kHuge(5000, 'h'); // past the buffer a reused text keeps

// A Contact of every parameter and URI part.
const std::string kRichContact =
    "Contact: \"C\" <sips:+1555;rn=+1666;npdi;cic=+1777@[2001:db8::1]:5071;user=phone;transport=tls;"
    "maddr=10.9.9.9;ttl=5;method=REGISTER;lr;gr=urn:uuid:1;rtag=r7;foo=bar?Replaces=abc>;"
    "expires=30;+sip.ice;rtag=x;isfocus;q=0.5;other=1\r\n";

// A request whose top Via has every part.
const std::string kRichVia = withBody(
    "OPTIONS sip:b@h.example.com SIP/2.0\r\n"
    "Via: SIP/2.0/TCP [2001:db8::3]:5092;branch=z9hG4bK9;received=10.3.3.3;rport=5093;maddr=10.4.4.4;ttl=4;"
    "spam=2;q=r\r\nVia: SIP/2.0/UDP a.example.com;branch=z9hG4bK1\r\n"
    "Max-Forwards: 70\r\nTo: <sip:b@h.example.com>\r\nFrom: <sip:a@h.example.com>;tag=1\r\n"
    "Call-ID: v1\r\nCSeq: 1 OPTIONS\r\n",
    "");

// Every optional header the parser decodes, with short values.
const std::string kEveryHeader =
    "Contact: \"Al\" <sip:al@10.0.0.1:5070;transport=tcp>;expires=60, <tel:+15551234>\r\n"
    "Route: <sip:p1.example.com;lr>, <sip:p2.example.com;lr>\r\nRecord-Route: <sip:rr.example.com;lr>\r\n"
    "P-Asserted-Identity: \"Al\" <sip:al@a.example.com>, <tel:+15551234>\r\n"
    "P-Preferred-Identity: <sip:pp@a.example.com>\r\nRemote-Party-ID: <sip:rp@a.example.com>;party=calling\r\n"
    "Refer-To: <sip:carol@c.example.com>\r\nReferred-By: <sip:dave@d.example.com>\r\n"
    "Diversion: <sip:div@example.com>;reason=unconditional;counter=2\r\n"
    "Supported: timer, 100rel\r\nRequire: 100rel\r\nUnsupported: foo\r\nProxy-Require: bar\r\n"
    "Allow: INVITE, ACK, BYE\r\nAllow-Events: talk, hold\r\nAccept: application/sdp, text/plain\r\n"
    "Session-Expires: 1800;refresher=uac\r\nMin-SE: 90\r\nExpires: 120\r\nRSeq: 7\r\nRAck: 7 1 INVITE\r\n"
    "Retry-After: 30\r\nTimestamp: 54\r\nSubject: hello\r\nUser-Agent: ua 1\r\nEvent: dialog;id=4\r\n"
    "Subscription-State: active;expires=60\r\nReason: SIP;cause=200;text=\"done\"\r\n"
    "Warning: 399 h.example.com \"odd\"\r\nPrivacy: id;header\r\n"
    "Replaces: abc@h;to-tag=1;from-tag=2\r\nJoin: def@h;to-tag=3;from-tag=4\r\n"
    "Authorization: Digest username=\"al\", realm=\"r\", nonce=\"n\", uri=\"sip:b@h\", response=\"0\"\r\n"
    "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\nProxy-Authenticate: Digest realm=\"p\", nonce=\"m\"\r\n"
    "Resource-Priority: ets.0\r\nAccept-Resource-Priority: wps.1\r\nAlert-Info: <http://a.example.com/r>\r\n"
    "Call-Info: <http://c.example.com>;purpose=info\r\nGeolocation: <cid:loc@h>\r\nGeolocation-Routing: yes\r\n"
    "P-Early-Media: supported\r\nSIP-ETag: e1\r\nIf-Match: e0\r\nX-Unknown-Thing: 1\r\n"
    "Content-Type: text/plain\r\n";

} // namespace

// Each message is first read in a new state, then again after each message of the list, itself
// included. With 16 messages that makes 256 ordered pairs, so a value that leaks only from one
// kind of message into one other kind is still met.
TEST(SipParseStateReuse, AMessageReadsAsInANewStateAfterAnyOther)
{
    // The positions matter: the check of return codes below names messages by index, and the check
    // on decoding uses the first. A message put in the middle shifts both.
    const std::string messages[] = {
        // Every optional header, user parameters and To tag, a body.
        request("sip:+15551234;rn=+15559999;npdi;cpc=ordinary@gw.example.com:5070;user=phone;gr=x;lr;maddr=10.0.0.1",
                "\"Bob\" <sip:bob@b.example.com:5080;transport=tcp>;tag=42",
                "\"Al\" <sip:al@a.example.com>;tag=1;cpc=payphone;otg=trunk7", "c0@h", kEveryHeader, "hi"),
        // None of them, and no body.
        request("sip:b@h.example.com", "<sip:b@h.example.com>", "<sip:a@h.example.com>;tag=1", "c1", ""),
        // Long values everywhere, a huge Call-ID, To tag, subject and body.
        request("sip:" + kLong + ";" + kLong + "=1@h.example.com;" + kLong + "=2",
                "\"" + kLong + "\" <sip:" + kLong + "@b.example.com>;tag=" + kHuge,
                "<sip:a@h.example.com>;tag=" + kLong + ";cpc=" + kLong + ";otg=" + kLong, kHuge + "@h",
                "Subject: " + kHuge + "\r\nUser-Agent: " + kLong + "\r\nContact: <sip:" + kLong +
                    "@c.example.com>\r\nRoute: <sip:" + kHuge + "@r.example.com;lr>\r\nContent-Type: text/plain\r\n",
                kHuge),
        // The same headers with short values.
        request("sip:s@h.example.com", "<sip:s@b.example.com>;tag=2", "<sip:a@h.example.com>;tag=3;cpc=x",
                "c3@h", "Subject: s\r\nUser-Agent: u\r\nContact: <sip:c@c.example.com>\r\n"
                        "Route: <sip:r@r.example.com;lr>\r\nContent-Type: text/plain\r\n",
                "b"),
        // Telephone URIs throughout.
        request("tel:+15551234;cpc=test", "<tel:+15551234>", "<tel:+15550000;cpc=operator>;tag=9", "c4",
                "Contact: <tel:+15551234;isub=7>\r\n"),
        // No Contact: the first address asked for is a Diversion, then
        // an identity.
        request("sip:b@h.example.com", "<sip:b@h.example.com>", "<sip:a@h.example.com>;tag=1", "c4b",
                "Diversion: \"Div\" <sip:div@d.example.com>;reason=user-busy;counter=3;limit=5;privacy=full\r\n"
                "P-Asserted-Identity: <tel:+15550001>\r\n"),
        // Vias of every part after the first.
        request("sip:b@h.example.com", "<sip:b@h.example.com>", "<sip:a@h.example.com>;tag=1", "c4d",
                "Via: SIP/2.0/TCP [2001:db8::2]:5090;branch=z9hG4bK2;received=10.1.1.1;rport=5091;maddr=10.2.2.2;"
                "ttl=3;spam=1;x=y\r\nVia: SIP/2.0/TLS c.example.com;branch=z9hG4bK3\r\n"),
        kRichVia,
        // A Contact of every parameter and URI part, two Record-Routes.
        request("sip:b@h.example.com", "<sip:b@h.example.com>", "<sip:a@h.example.com>;tag=1", "c4c",
                kRichContact + "Record-Route: <sip:rr1.example.com;lr>, <sip:rr2.example.com;lr>\r\n"),
        // A response with a reason phrase and no To tag.
        withBody("SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP a.example.com;branch=z9hG4bK1\r\n"
                 "To: <sip:bob@b.example.com>\r\nFrom: <sip:al@a.example.com>;tag=1\r\n"
                 "Call-ID: c5\r\nCSeq: 1 INVITE\r\nRSeq: 1\r\nRequire: 100rel\r\n",
                 ""),
        // A To that does not parse.
        request("sip:b@h.example.com", "<sip:b@h.example.com", "<sip:a@h.example.com>;tag=1", "c6", ""),
        // A start line that does not parse.
        "INVITE SIP/2.0\r\nVia: SIP/2.0/UDP a.example.com;branch=z9hG4bK1\r\nTo: <sip:b@h>\r\n\r\n",
        // The samples.
        invite(), ok200(), bye(), registerMsg(),
    };
    // The new-state readings are all made before any pair is run, so each pair is compared with a
    // fixed expectation.
    std::vector<sReading> fresh;
    for (const auto& m : messages)
        fresh.push_back(freshReadingOf(m));
    // Guards the samples themselves: two failed parses could agree and prove little. Indexes 10
    // and 11 are left out, being the To and the start line that are meant not to parse.
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15})
        ASSERT_EQ(fresh[i].parsed[0], "rc=0") << "message " << i;
    // Makes sure that decoding changes the state of the message with every optional header. If
    // both readings were equal, comparing the second would add nothing.
    EXPECT_NE(fresh[0].decoded, fresh[0].parsed);
    for (std::size_t first = 0; first < std::size(messages); ++first)
        for (std::size_t second = 0; second < std::size(messages); ++second)
        {
            SCOPED_TRACE("message " + std::to_string(second) + " after " + std::to_string(first));
            // Run for what it leaves behind; the reading itself is dropped. Its state is given
            // back at the end of the call, just before the next message needs one.
            readingOf(messages[first]);
            const sReading again = readingOf(messages[second]);
            EXPECT_EQ(again.parsed, fresh[second].parsed);
            EXPECT_EQ(again.decoded, fresh[second].decoded);
        }
}

TEST(SipParseStateReuse, AStateEmptiedInPlaceReadsAsANewOneAndOwnsNothingOfItsMessage)
{
    // Run in every tree: the sanitizer sees what the emptying frees, and
    // any record it forgets (leaked at the end of the test).
    const std::string messages[] = {
        request("sip:+15551234;rn=+1;npdi@gw.example.com;user=phone", "<sip:b@b.example.com>;tag=" + kHuge,
                "<sip:a@a.example.com>;tag=1;cpc=x", kHuge, kEveryHeader, kHuge),
        request("tel:+15551234", "<tel:+1555>", "<tel:+1556>;tag=9", "c", "Contact: <tel:+15551234>\r\n"),
        ok200(),
        kRichVia,
        request("sip:b@h.example.com", "<sip:b@h.example.com>", "<sip:a@h.example.com>;tag=1", "c", kRichContact),
        // A Contact of a huge value: its record is not kept.
        request("sip:b@h.example.com", "<sip:b@h.example.com>", "<sip:a@h.example.com>;tag=1", "c",
                "Contact: \"" + kHuge + "\" <sip:" + kHuge + "@c.example.com>\r\n"),
    };
    // The measure for the whole test: a state built directly, with no message ever parsed in it.
    // Its fields are listed with the same functions and names as below, so the two lists can be
    // compared entry by entry.
    auto made = std::make_unique<cSipParserInfo>(nullptr);
    tFields want;
    addFlags(want, *made);
    addUri(want, "ruri", made->requestUri);
    addFromTo(want, "from", made->from);
    addFromTo(want, "to", made->to);
    for (const auto& m : messages)
    {
        std::string text = m;
        cSip sip;
        sip.parse(text.data(), static_cast<int>(text.size()));
        decodeEverything(sip);
        // Stays valid across the reset, which empties the state where it is while the message
        // still holds it.
        cSipParserInfo* pi = sip.getParserInfo();
        ASSERT_NE(pi, nullptr);
        // Both texts are set by hand, so the reset has something to clear in them whatever the
        // message put there. The huge one also tests that a large buffer is dropped.
        pi->curContentType = kHuge;
        pi->sdpHeaders = "Content-Type: application/sdp";
        pi->reset();
        tFields got;
        addFlags(got, *pi);
        addUri(got, "ruri", pi->requestUri);
        addFromTo(got, "from", pi->from);
        addFromTo(got, "to", pi->to);
        // Covers the flags, counts and the URI, From and To records. Members those functions do
        // not print are checked one by one below.
        EXPECT_EQ(got, want);
        // The message buffer and the context belong to the message that was parsed, so an emptied
        // state must not keep a pointer to either.
        EXPECT_EQ(pi->msgBuf, nullptr);
        EXPECT_EQ(pi->nbbCtx, nullptr);
        // The Call-ID text is not among the fields listed above, so it needs a check of its own.
        EXPECT_TRUE(pi->callId.text.empty());
        // A huge text does not keep its buffer; a short one does.
        EXPECT_LT(pi->callId.text.capacity(), kHuge.size());
        EXPECT_LT(pi->curContentType.capacity(), kHuge.size());
        EXPECT_LT(pi->to.toTag.capacity(), kHuge.size());
        // Only the first body and Content-Type records are kept, emptied.
        for (const sBody_spi* b : pi->body.items)
            EXPECT_EQ(b, nullptr);
        for (const sMediaEntry_spi* c : pi->contentType.items)
            EXPECT_EQ(c, nullptr);
        // The first name-address record, its SIP URL and offsets are
        // kept as made.
        if (&m == &messages[0])
        {
            // The first message carries Contacts with a SIP URI as well as a Via, so these spares
            // must exist after it. Without this check the guarded comparisons below could all be
            // skipped and the test would still pass.
            EXPECT_NE(pi->spareNameAddr, nullptr);
            EXPECT_NE(pi->spareSipUrl, nullptr);
            EXPECT_NE(pi->spareVia, nullptr);
        }
        // Not each message leaves this record, the huge Contact being one case, so it is tested
        // before use.
        if (pi->spareNameAddr != nullptr)
        {
            EXPECT_LT(pi->spareNameAddr->displayName.capacity(), kHuge.size());
        }
        if (pi->spareSipUrl != nullptr)
        {
            // The huge Contact also has a user part of 5000 characters, so this limit applies to
            // the URL record as well as to the display name.
            EXPECT_LT(pi->spareSipUrl->user.capacity(), kHuge.size());
        }
        const sNameAddr_spi madeNameAddr;
        if (pi->spareNameAddr != nullptr)
        {
            // Compared as text with a default-made record, so one check covers each field the
            // printer knows and a difference shows both values.
            EXPECT_EQ(nameAddrOf(*pi->spareNameAddr), nameAddrOf(madeNameAddr));
        }
        if (pi->spareVia != nullptr)
        {
            // The spare keeps its parsed object, so the entry it is compared with needs an
            // initialised one too: viaOf prints more for an entry that has an object than for one
            // without.
            sViaEntry_spi made;
            sipp_via object;
            sipp_obj_init(&object, SIPP_VIA, nullptr);
            made.viaObject = &object;
            EXPECT_EQ(viaOf(*pi->spareVia), viaOf(made));
            // The object is a local, so it is unhooked before it is terminated and the entry does
            // not leave scope pointing at it.
            made.viaObject = nullptr;
            sipp_obj_term(&object, SIPP_VIA, nullptr);
        }
        const SIP_URL madeUrl;
        if (pi->spareSipUrl != nullptr)
        {
            EXPECT_EQ(sipUrlOf(*pi->spareSipUrl), sipUrlOf(madeUrl));
        }
        if (pi->spareBody != nullptr)
        {
            EXPECT_TRUE(pi->spareBody->text.empty() && pi->spareBody->type.empty());
        }
        // The emptied state is ended with the message, as any other.
    }
}

// The header index of a parsed message: for each slot, the first entry of
// its token in the header list as it stands (0 where there is none).
std::vector<uint32_t> indexByWalk(const cSipParserInfo& pi)
{
    // One slot for each known token and one more at the end. Zero can stand for no header, since
    // it is also the value that ends the walk and so is not the offset of an entry.
    std::vector<uint32_t> first(SIP_TOKEN_COUNT + 1, 0);
    for (uint64_t e = sipm_header_next(pi.msgBuf, SIPM_HEADERS_OFFSET); e != 0; e = sipm_header_next(pi.msgBuf, e))
    {
        const uint64_t token = sipm_at<sipm_header_entry>(pi.msgBuf, e)->name.token;
        // A token above SIP_TOKEN_COUNT is put in the last slot, which keeps the write inside the
        // vector whatever the entry holds.
        uint32_t& slot = first[token <= SIP_TOKEN_COUNT ? token : SIP_TOKEN_COUNT];
        // Only the first entry of a token is stored; later ones with the same token leave the slot
        // alone.
        if (slot == 0)
            slot = static_cast<uint32_t>(e);
    }
    return first;
}

// Checks the index at three points: right after a parse against the walk, after an emptying in
// place, and through a short message read in a state that a long one used.
TEST(SipParseStateReuse, TheHeaderIndexIsEmptiedOfEveryHeaderAMessageHad)
{
    std::string many;
    // Each line is 312 characters plus the digits of its number, about 94,000 in all for the 300
    // headers.
    for (int i = 0; i < 300; ++i)
        many += "X-Extra-" + std::to_string(i) + ": " + kLong + "\r\n";
    // The third message has the optional headers twice, with the extra ones between, so the index
    // must keep pointing at the first of each.
    const std::string messages[] = {
        request("sip:b@h.example.com", "<sip:b@h.example.com>", "<sip:a@h.example.com>;tag=1", "c1", ""),
        request("sip:b@h.example.com", "<sip:b@h.example.com>", "<sip:a@h.example.com>;tag=1", "c2", kEveryHeader),
        // Hundreds of headers: the control area grows while they are framed.
        request("sip:b@h.example.com", "<sip:b@h.example.com>", "<sip:a@h.example.com>;tag=1", "c3",
                kEveryHeader + many + kEveryHeader),
    };
    const std::string shortOne = request("sip:s@h.example.com", "<sip:s@b.example.com>", "<sip:a@h.example.com>;tag=2",
                                         "c-short", "Supported: timer\r\n");
    // Made before the loop, so the expectation does not depend on which message was parsed last.
    const sReading fresh = freshReadingOf(shortOne);
    for (const std::string& m : messages)
    {
        // The message is cut to 120 characters, as the largest would flood a failure report.
        SCOPED_TRACE(m.substr(0, 120));
        {
            std::string text = m;
            cSip sip;
            ASSERT_EQ(sip.parse(text.data(), static_cast<int>(text.size())), 0);
            cSipParserInfo* pi = sip.getParserInfo();
            // A reference to the state's own structure and not a copy, so the checks after the
            // reset read what the reset left there.
            const sipm_parse_struct& ps = pi->parseStruct;
            // Vectors of different length are unequal, so this also checks that the index has one
            // slot more than there are tokens.
            EXPECT_EQ(std::vector<uint32_t>(std::begin(ps.hdr_first), std::end(ps.hdr_first)), indexByWalk(*pi));
            pi->reset();
            // Counting the zeros over the full array checks each slot, including those of headers
            // this message did not have.
            EXPECT_EQ(std::count(std::begin(ps.hdr_first), std::end(ps.hdr_first), 0u),
                      static_cast<long>(std::size(ps.hdr_first)));
            EXPECT_EQ(ps.hdr_set_count, 0);
            EXPECT_EQ(ps.hdr_index_used, 0);
        }
        // A short message in the state the long one gave back.
        readingOf(m);
        // Of the optional headers the short message has only Supported, so an index slot left from
        // the long one could make it appear to have a header it lacks, and the readings would
        // differ.
        EXPECT_EQ(readingOf(shortOne), fresh);
    }
}
