// cSipParserInfo::reset: a parse state emptied for the next message in
// place of being ended and made anew. A state is 14 KB of records, most of
// which a message never asks for: a record is as made until its parse
// operation runs (which sets `parsed` first, also for an absent header), so
// only the records with `parsed` or `present` set are emptied, each as its
// destructor and constructor would leave it. The records every message
// fills (the request URI, From, To, CSeq, Call-ID and the text records) are
// emptied field by field instead, their texts' buffers kept up to
// kSpiKeptCapacity; their syntax objects are ended and initialised again
// only when a parse used them. The message's first name-address record (its
// top Contact, else a Record-Route or Route), with its SIP URL and URI
// offsets, and its top Via entry are kept emptied for the next message's
// first ones, unless their value is longer than kSpiKeptCapacity.
#include "headerFields.h"
#include "spiCommon.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace
{
// A record as made, the records it owns freed by its destructor.
template <typename R>
void renewRecord(R& r) noexcept
{
    r.~R();
    new (&r) R();
}

// The same for a record the message used; untouched otherwise.
template <typename R>
void renewUsed(R& r) noexcept
{
    if (r.parsed || r.present)
        renewRecord(r);
}

void resetText(sText_spi& r) noexcept
{
    if (r.parsed || r.present)
    {
        r.parsed = r.present = 0;
        spiEmptyText(r.text);
    }
}

void resetInteger(sInteger_spi_t& r, int32_t made = 0) noexcept
{
    r.present = r.parsed = 0;
    r.value = made;
    r.beyondRange = 0;
}

// A challenge record owns its challenge without a destructor of its own
// (the state's destructor frees it).
void resetChallenge(sAuthen_spi_t& r) noexcept
{
    if (r.parsed || r.present || r.challenge != nullptr)
    {
        delete r.challenge;
        r = sAuthen_spi_t{};
    }
}

void resetSipUri(sSipUri_spi_t& u, void* ctx) noexcept
{
    if (u.objectInUse)
    {
        sipp_obj_term(&u.uriObject, SIPP_SIP_URI, ctx);
        sipp_obj_init(&u.uriObject, SIPP_SIP_URI, ctx);
        u.objectInUse = 0;
    }
    std::memset(u.hostBuffer, 0, sizeof(u.hostBuffer));
    u.hostText = u.userText = u.rtagText = wibSpiDummyCStr;
    u.hostLength = u.userLength = u.rtagLength = 0;
    u.grPresent = u.lr = 0;
    spiEmptyText(u.otherParams);
    u.userParams.reset();
    spiEmptyText(u.userParams.otherParams);
}

void resetUri(sGenericUri_spi& u) noexcept
{
    delete u.telUri;
    u.telUri = nullptr;
    resetSipUri(u.sipUri, u.nbbCtx);
    u.scheme = 0;
    u.offsets = sUriOffsets{};
    spiEmptyText(u.offsetsText);
    u.nbbCtx = nullptr;
}

void resetFromTo(sFromToHeader_spi_t& h, void* ctx) noexcept
{
    // The address object is as initialised until a value was read into it
    // (a read sets its text).
    if (h.parsed || h.addr.hdr.text != nullptr)
    {
        sipp_obj_term(&h.addr, SIPP_NAME_ADDR, ctx);
        sipp_obj_init(&h.addr, SIPP_NAME_ADDR, ctx);
    }
    h.present = h.parsed = 0;
    resetUri(h.uri);
    spiEmptyText(h.toTag);
    h.toTagAssigned = 0;
    spiEmptyText(h.cpc);
    spiEmptyText(h.otg);
    h.paramIterFirst = 1;
    h.paramIterCurrent = nullptr;
}

void resetCseq(sCseq_spi& c) noexcept
{
    c.present = 0;
    c.reserved = 0;
    c.number = 0;
    c.methodToken = 0;
    spiEmptyText(c.method);
}

void emptyBody(sBody_spi& b) noexcept
{
    for (std::string* t : {&b.type, &b.subtype, &b.text, &b.partHeaders})
        spiEmptyText(*t);
    b.cidResult = 0;
    b.cidIndex = -1;
}

void emptyMediaEntry(sMediaEntry_spi& m) noexcept
{
    for (std::string* t : {&m.type, &m.subtype, &m.boundary, &m.smimeType, &m.name, &m.rawHeader})
        spiEmptyText(*t);
}

// A SIP URL as made, its texts' buffers kept (they are parts of a value no
// longer than kSpiKeptCapacity). A field added to SIP_URL is emptied here
// too: the size tells.
void emptySipUrl(SIP_URL& u) noexcept
{
    static_assert(sizeof(SIP_URL) == 1016, "empty the new field of SIP_URL here");
    for (std::string* t : {&u.user, &u.rn, &u.cic, &u.dai, &u.userRn, &u.userRfrid, &u.otherUserParams,
                           &u.userParamsText, &u.password, &u.host, &u.transport, &u.userParam, &u.methodParam,
                           &u.ttlParam, &u.maddrParam, &u.rtag, &u.otherParams, &u.headers, &u.replacesValue,
                           &u.dtg, &u.gr, &u.userToUserValue})
        t->clear();
    for (std::string& t : u.reserved)
        t.clear();
    u.secure = u.isUrn = 0;
    u.npdi = 0;
    u.cicInUser = u.daiInUser = u.npdiInUser = 0;
    u.port = 0;
    u.lr = u.ipv6Host = 0;
    u.grPresent = 0;
}

// A name-address record as made, its texts' buffers kept; what its URI
// holder owns is freed. A field added to sNameAddr_spi is emptied here too.
void emptyNameAddr(sNameAddr_spi& r) noexcept
{
    static_assert(sizeof(sNameAddr_spi) == 776, "empty the new field of sNameAddr_spi here");
    for (std::string* t : {&r.displayName, &r.tag, &r.reason, &r.privacy, &r.party, &r.rpidPrivacy,
                           &r.otherParams, &r.rtag, &r.ucNotification})
        t->clear();
    for (sParam_spi_t& p : r.params)
    {
        p.name.clear();
        p.value.clear();
    }
    sUri_spi_t& u = r.uri;
    delete u.offsets;
    delete u.sipUrl;
    delete u.telUrl;
    u.offsets = nullptr;
    u.sipUrl = nullptr;
    u.telUrl = nullptr;
    u.scheme = 0;
    u.port = 0;
    u.text.clear();
    r.rawValue.clear();
    r.expires = 0;
    r.iceFlag = r.iceNoUpdatedOfferFlag = r.srcFlag = r.ansconclientFlag = r.isfocus = 0;
    r.reserved = 0;
    r.paramCount = 0;
    r.paramCursor = SPI_MAX_ADDR_PARAMS;
    r.counter = 0;
    r.limit = 0;
}

// Empties a list of records, keeping its first one, emptied, as the
// state's spare when it has none.
template <typename R, std::size_t N, typename E>
void emptyKeepingFirst(R* (&items)[N], R*& spare, E empty) noexcept
{
    for (R*& item : items)
    {
        if (item == nullptr)
            continue;
        if (spare == nullptr)
        {
            empty(*item);
            spare = item;
        }
        else
        {
            delete item;
        }
        item = nullptr;
    }
}
// Keeps a message's name-address record, emptied, as the next message's
// spare (and its SIP URL and URI offsets as theirs) when the state has none;
// a record of a longer value is freed with its list.
void keepNameAddr(cSipParserInfo& pi, sNameAddr_spi*& item) noexcept
{
    if (item == nullptr || pi.spareNameAddr != nullptr || item->rawValue.size() > kSpiKeptCapacity ||
        item->uri.text.size() > kSpiKeptCapacity)
        return;
    sUri_spi_t& u = item->uri;
    if (u.sipUrl != nullptr && pi.spareSipUrl == nullptr)
    {
        emptySipUrl(*u.sipUrl);
        pi.spareSipUrl = u.sipUrl;
        u.sipUrl = nullptr;
    }
    if (u.offsets != nullptr && pi.spareUriOffsets == nullptr)
    {
        pi.spareUriOffsets = u.offsets;
        u.offsets = nullptr;
    }
    emptyNameAddr(*item);
    pi.spareNameAddr = item;
    item = nullptr;
}
// Keeps the message's top Via entry, its object ended and initialised
// again and its texts emptied, as the next message's first one, when the
// state has none and the value is not longer than kSpiKeptCapacity.
void keepVia(cSipParserInfo& pi, void* ctx) noexcept
{
    if (pi.spareVia != nullptr || pi.via.items.empty())
        return;
    sViaEntry_spi*& first = pi.via.items[0];
    if (first == nullptr || first->viaObject == nullptr || first->valueLength > kSpiKeptCapacity)
        return;
    sipp_obj_term(first->viaObject, SIPP_VIA, ctx);
    sipp_obj_init(first->viaObject, SIPP_VIA, ctx);
    first->sentProtocol.clear();
    first->otherParams.clear();
    first->valueOffset = 0;
    first->valueLength = 0;
    pi.spareVia = first;
    first = nullptr;
}
} // namespace

void cSipParserInfo::reset() noexcept
{
    void* ctx = nbbCtx;
    keepVia(*this, ctx);
    releaseVia();
    spiReleaseMessage(msgBuf, parseStruct, ctx);
    // As the constructor clears it: of the header index, the slots the
    // message's framing set (the last-entry half is read only where the
    // first-entry half is set).
    sipm_clear_header_index(&parseStruct);
    std::memset(&parseStruct, 0, offsetof(sipm_parse_struct, hdr_first));
    std::memset(&parseStruct.hdr_index_used, 0,
                sizeof(parseStruct) - offsetof(sipm_parse_struct, hdr_index_used));
    sipm_init_parse_struct(&parseStruct, ctx);

    methodToken = 0;
    requestLineUsable = 0;
    isResponse = 0;
    statusCode = 0;
    responseLineParsed = 0;
    spiEmptyText(reasonPhrase);
    resetUri(requestUri);
    emptyKeepingFirst(body.items, spareBody, emptyBody);
    body.count = 0;
    spiEmptyText(errText);
    errHeader = 0;
    errCode = 0;
    spiEmptyText(transText);
    spiEmptyText(transparentBody);
    if (unknownHdr.count != -1)
        unknownHdr = sUnknownHdr_spi{};
    hdrIterPos = 0;
    hdrIterFirst = 0;

    renewUsed(accept);
    renewUsed(allow);
    renewUsed(allowEvents);
    renewUsed(authorization);
    resetText(callId);
    // The first name-address record left for the next message: the top
    // Contact, else the first Record-Route or Route.
    keepNameAddr(*this, contact.items[0]);
    keepNameAddr(*this, recordRoute.items[0]);
    keepNameAddr(*this, route.items[0]);
    // A contact's embedded headers may be asked for when no contact was.
    if (contact.parsed || contact.present || contact.noEmbedded != nullptr)
        renewRecord(contact);
    resetInteger(contentLength);
    if (contentType.parsed || contentType.present)
    {
        emptyKeepingFirst(contentType.items, spareContentType, emptyMediaEntry);
        renewRecord(contentType);
    }
    resetCseq(cseq);
    renewUsed(diversion);
    renewUsed(event);
    resetInteger(expiresHdr, -1);
    resetFromTo(from, ctx);
    resetText(ifMatch);
    resetInteger(maxForwards);
    resetInteger(minSe);
    renewUsed(pAssertedId);
    renewUsed(pPreferredId);
    renewUsed(pRemoteRingBack);
    renewUsed(privacyHdr);
    resetChallenge(proxyAuthenticate);
    renewUsed(proxyAuthorization);
    renewUsed(proxyRequire);
    renewUsed(rack);
    renewUsed(reasonHdr);
    renewUsed(recordRoute);
    renewUsed(route);
    renewUsed(referTo);
    renewUsed(referredBy);
    renewUsed(remotePartyId);
    renewUsed(replaces);
    renewUsed(retryAfter);
    renewUsed(require);
    resetInteger(rseq);
    renewUsed(sessionExpires);
    resetText(subject);
    renewUsed(subState);
    renewUsed(supported);
    resetText(timestamp);
    resetFromTo(to, ctx);
    renewUsed(unsupported);
    renewUsed(warning);
    resetChallenge(wwwAuthenticate);
    resetText(userAgent);
    resetText(xBrandel);
    resetText(xBrandelLocation);
    resetText(sipEtag);
    renewUsed(xBrandelCallType);
    renewUsed(join);
    renewUsed(xBrandelCdr);
    renewUsed(alertInfo);
    resetText(xVuviCofId);
    renewUsed(xBrandelYrvo);
    renewUsed(pEarlyMedia);
    renewUsed(xBrandelIid);
    resetText(xBrandelTraceId);
    resetText(geolocation);
    renewUsed(geolocationRouting);
    resetText(xVamexAccessToken);
    renewUsed(contentTransferEncoding);
    renewUsed(contentDisposition);
    renewUsed(mimeVersion);
    renewUsed(resourcePriority);
    renewUsed(acceptResourcePriority);
    renewUsed(xChannel);
    renewUsed(userToUser);
    renewUsed(spamScore);
    renewUsed(xBrandelRtpStatsList);
    resetText(xVamexHostIpList);
    renewUsed(callInfo);
    nbbCtx = nullptr;
    // Written by the signalling manager, not by a parse operation.
    spiEmptyText(curContentType);
    spiEmptyText(curContentSubtype);
    spiEmptyText(sdpHeaders);
}
