// Bandwidth-manager requests and the extended answers: round trips of every
// field, refused bodies (short, trailing bytes, bad counts, unterminated
// texts, bad SDP images), field widths of the endpoints.
#include "RmRequests.h"
#include "RmReservation.h"
#include "cSdpNegotiator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace
{
// Builds a negotiator holding one audio stream. The caller passes the origin text without its "o="
// prefix, which is added here, so each test can recognise its own SDP by that line after a round
// trip.
cSdpNegotiator offer(const char* oline)
{
    cSdpNegotiator s;
    s.clear();
    const std::string text = std::string("v=0\r\no=") + oline +
                             "\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0 8\r\n";
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only return from a void
    // function. A failed parse is therefore reported, but the negotiator is still returned.
    EXPECT_EQ(s.sdpParse(text.c_str(), 0), 0);
    return s;
}

// Returns the origin line including its "o=" prefix, unlike the argument of offer(). A null line
// becomes an empty string, so a missing origin shows up as a failed comparison.
std::string olineOf(const cSdpNegotiator& s)
{
    char* line = nullptr;
    int len = 0;
    s.getOLine(line, len);
    std::string out = line != nullptr ? line : "";
    // getOLine hands over an array that the caller has to release. The text is copied into the
    // string first, since the pointer is dead after this.
    delete[] line;
    return out;
}

// The common part of every request.
constexpr std::size_t kRequestCommon = 132;

// Fills the optional parts as well as the required ones, mostly with values that differ from each
// other, so a swapped or dropped field shows. RefusedBodies computes its byte offsets for exactly
// three endpoints and a present SDP; changing either here means changing the offsets there.
cReserveResourceRequest fullReserve()
{
    cReserveResourceRequest q;
    q.m_modelId = 7;
    q.m_sourceId.m_word[0] = 0xABCDEF;
    // Words 0 and 2 are set and word 1 is left alone, so a codec that carried only the first word,
    // or shifted the words, would be caught.
    q.m_sourceId.m_word[2] = 3;
    q.m_callIdentity = "call-17@uagate11";
    q.m_senderAlias = "uagate11";
    std::strcpy(q.m_callId.m_name, "uce-ctx-9");
    q.m_callId.m_type = 55;
    q.m_leg = eRmOutgoing;
    EXPECT_TRUE(q.addEp("127.0.0.3", "site-b"));
    // A null domain means the endpoint has none. The round trip checks this through
    // m_hasLocationDomain and not through an empty text.
    EXPECT_TRUE(q.addEp("127.0.0.4", nullptr));
    // The requester's own peer whose host it could not find.
    EXPECT_TRUE(q.addEpAnyHost("", "site-a"));
    q.m_dn = "2002";
    const cSdpNegotiator s = offer("alice 1 1 IN IP4 127.0.0.2");
    // The request is encoded only after this function has returned and s is gone, so the helper
    // depends on setSdp keeping its own copy.
    q.setSdp(&s);
    q.m_flags = RM_RESV_EMERGENCY | RM_RESV_LATE;
    q.m_precedencePresent = true;
    q.m_precedence.m_callDirection = 2;
    q.m_precedence.m_networkDomain = "uc";
    q.m_precedence.m_precedenceDomain = "000000";
    q.m_precedence.m_precedence = 4;
    std::strcpy(q.m_precedence.m_contextId.m_name, "ctx1");
    q.m_precedence.m_contextId.m_type = 55;
    q.m_precedence.m_preemptionNotAllowed = true;
    q.m_precedence.m_furtherFlag = true;
    // A negative id shows that the sign survives encoding and decoding.
    q.m_precedence.m_preemptingId = -42;
    return q;
}
} // namespace

TEST(RmRequest, ReserveRoundTripKeepsEveryField)
{
    const cReserveResourceRequest q = fullReserve();
    const std::vector<unsigned char> bytes = encodeRmRequest(q);
    // An empty vector is how encodeRmRequest reports a refusal, so the test stops here instead of
    // decoding nothing.
    ASSERT_FALSE(bytes.empty());
    cReserveResourceRequest got;
    ASSERT_TRUE(decodeRmRequest(bytes.data(), static_cast<int>(bytes.size()), got));
    EXPECT_EQ(got.m_modelId, 7);
    EXPECT_EQ(got.m_sourceId.m_word[0], 0xABCDEFu);
    EXPECT_EQ(got.m_sourceId.m_word[2], 3u);
    EXPECT_EQ(got.m_callIdentity, "call-17@uagate11");
    EXPECT_EQ(got.m_senderAlias, "uagate11");
    EXPECT_STREQ(got.m_callId.m_name, "uce-ctx-9");
    EXPECT_EQ(got.m_callId.m_type, 55);
    EXPECT_EQ(got.m_leg, eRmOutgoing);
    ASSERT_EQ(got.endpoints().size(), 3u);
    EXPECT_EQ(got.endpoints()[0].m_host, "127.0.0.3");
    EXPECT_EQ(got.endpoints()[0].m_locationDomain, "site-b");
    EXPECT_FALSE(got.endpoints()[1].m_hasLocationDomain);
    EXPECT_EQ(got.endpoints()[2].m_host, "");
    EXPECT_EQ(got.endpoints()[2].m_locationDomain, "site-a");
    EXPECT_EQ(got.m_dn, "2002");
    ASSERT_NE(got.getSdp(), nullptr);
    EXPECT_EQ(olineOf(*got.getSdp()), "o=alice 1 1 IN IP4 127.0.0.2");
    EXPECT_EQ(got.m_flags, RM_RESV_EMERGENCY | RM_RESV_LATE);
    ASSERT_TRUE(got.m_precedencePresent);
    EXPECT_EQ(got.m_precedence.m_callDirection, 2);
    EXPECT_EQ(got.m_precedence.m_networkDomain, "uc");
    EXPECT_EQ(got.m_precedence.m_precedenceDomain, "000000");
    EXPECT_EQ(got.m_precedence.m_precedence, 4);
    EXPECT_STREQ(got.m_precedence.m_contextId.m_name, "ctx1");
    EXPECT_EQ(got.m_precedence.m_contextId.m_type, 55);
    EXPECT_TRUE(got.m_precedence.m_preemptionNotAllowed);
    EXPECT_TRUE(got.m_precedence.m_furtherFlag);
    EXPECT_EQ(got.m_precedence.m_preemptingId, -42);
}

// Covers the fields that only an update carries (reservation id, SDP type, flag byte, old origin
// line), then the release's list of ids and the limits on its alias and its length.
TEST(RmRequest, UpdateAndReleaseRoundTrip)
{
    cUpdateResourceRequest u;
    u.m_modelId = 3;
    u.m_callIdentity = "c1";
    u.m_senderAlias = "uagate_G1";
    u.m_reservationId = rmIdOf(0x55);
    u.m_leg = eRmIncoming;
    u.m_sdpType = eRmSdpAnswer;
    // The flag is written as a bit of the byte and read back through revertPrevUpdate(), so the
    // accessor and the constant are checked against each other.
    u.m_flagByte = RM_UPDATE_REVERT_PREV;
    const cSdpNegotiator s = offer("bob 2 2 IN IP4 127.0.0.3");
    u.setSdp(&s);
    u.m_precedencePresent = true;
    u.m_precedence.m_precedence = 2;
    u.m_precedence.m_contextId.m_type = 9;
    u.m_precedence.m_furtherFlag = true;
    u.m_oldOlinePresent = true;
    u.m_oldOline = "bob 2 1 IN IP4 127.0.0.3";
    const auto ub = encodeRmRequest(u);
    cUpdateResourceRequest ug;
    ASSERT_TRUE(decodeRmRequest(ub.data(), static_cast<int>(ub.size()), ug));
    EXPECT_EQ(ug.m_reservationId.m_word[0], 0x55u);
    EXPECT_EQ(ug.m_senderAlias, "uagate_G1");
    EXPECT_EQ(ug.m_sdpType, eRmSdpAnswer);
    EXPECT_TRUE(ug.revertPrevUpdate());
    ASSERT_NE(ug.getSdp(), nullptr);
    EXPECT_EQ(ug.m_precedence.m_contextId.m_type, 9);
    EXPECT_TRUE(ug.m_precedence.m_furtherFlag);
    EXPECT_EQ(ug.m_oldOline, "bob 2 1 IN IP4 127.0.0.3");

    cReleaseResourceRequest r;
    r.m_callIdentity = "c1";
    // 15 characters and the closing NUL fill a 16-byte field exactly, the longest alias that can
    // be encoded.
    r.m_senderAlias = std::string(15, 'a');
    // The zero id sits in the middle on purpose. Finding 9 at index 2 afterwards shows that a zero
    // is kept as an entry and does not end or compact the list.
    for (uint64_t id : {5u, 0u, 9u})
        ASSERT_TRUE(r.addReservationId(rmIdOf(id)));
    const auto rb = encodeRmRequest(r);
    // 132 bytes of common part, 4 for the count and 3 ids of 24 bytes make 208. The list takes
    // only the room of the ids present, not of the maximum.
    EXPECT_EQ(rb.size(), kRequestCommon + 4u + 3u * 24u);
    cReleaseResourceRequest rg;
    ASSERT_TRUE(decodeRmRequest(rb.data(), static_cast<int>(rb.size()), rg));
    EXPECT_EQ(rg.m_senderAlias, std::string(15, 'a'));
    // An alias that leaves no room for its end is not encoded.
    r.m_senderAlias = std::string(16, 'a');
    EXPECT_TRUE(encodeRmRequest(r).empty());
    r.m_senderAlias.clear();
    ASSERT_EQ(rg.getReservationIds().size(), 3u);
    EXPECT_EQ(rg.getReservationIds()[2].m_word[0], 9u);
    // r already holds three ids, so 19 more bring it to the limit of 22 and the next one has to be
    // refused.
    for (int i = 0; i < RM_MAX_RELEASE_ENTRIES - 3; ++i)
        EXPECT_TRUE(r.addReservationId(rmIdOf(1)));
    EXPECT_FALSE(r.addReservationId(rmIdOf(1))) << "a release holds at most 22 ids";
}

// Damages one valid reserve body in one place at a time, so each refusal can be put down to that
// change alone.
TEST(RmRequest, RefusedBodies)
{
    const std::vector<unsigned char> good = encodeRmRequest(fullReserve());
    struct sCase
    {
        const char* name;
        std::size_t offset;  // where to write
        int32_t value;       // a 32-bit word, or -1 to cut the body there
        int size;            // the size handed to the decoder, -1 the whole
    };
    // The leg word follows the common part at 132, which puts the count at 136 and the first
    // endpoint at 140. Three endpoints of 192 bytes, the 128-byte number field and the SDP present
    // word then put the SDP image at 848.
    const std::size_t epCount = kRequestCommon + 4;
    const std::size_t firstHost = epCount + 4;
    const std::size_t sdpAt = firstHost + 3 * 192 + 128 + 4;
    // A count of 41 breaks the limit itself. A count of 4 is within the limit but claims 192 bytes
    // more than the three encoded endpoints take, so it tests the check against the body's length.
    const sCase cases[] = {
        {"one byte short", 0, 0, static_cast<int>(good.size()) - 1},
        {"one trailing byte", 0, 0, static_cast<int>(good.size()) + 1},
        {"endpoint count above 40", epCount, 41, -1},
        {"endpoint count beyond the body", epCount, 4, -1},
        {"negative endpoint count", epCount, -1, -1},
        {"unknown leg", kRequestCommon, 2, -1},
        {"another kind", 0, eRmUpdateRequest, -1},
        {"SDP present word not 0/1", sdpAt - 4, 2, -1},
        {"compressed SDP larger than its area", sdpAt, 0x7FFF, -1},
    };
    for (const sCase& c : cases)
    {
        std::vector<unsigned char> b = good;
        // The spare zero byte lets the trailing-byte case pass a length one above the encoded size
        // while still reading inside the buffer.
        b.resize(good.size() + 1, 0);
        // The two length cases carry offset 0 and value 0 and leave the bytes untouched. In the
        // others the word is written as it stands, -1 included, which gives the negative endpoint
        // count.
        if (c.size < 0 || c.offset != 0 || c.value != 0)
            std::memcpy(b.data() + c.offset, &c.value, 4);
        cReserveResourceRequest q;
        // b is one byte longer than the encoded body, so the default length is taken from good.
        // Using b.size() would get each case refused for its trailing byte and hide what it is
        // meant to test.
        EXPECT_FALSE(decodeRmRequest(b.data(), c.size < 0 ? static_cast<int>(good.size()) : c.size, q)) << c.name;
    }
    // A text field without its NUL (the first endpoint's address).
    std::vector<unsigned char> b = good;
    // Fills the whole 128-byte address field, leaving no terminator within its width.
    std::memset(b.data() + firstHost, 'a', 128);
    cReserveResourceRequest q;
    EXPECT_FALSE(decodeRmRequest(b.data(), static_cast<int>(b.size()), q));
    // An SDP text without its NUL.
    b = good;
    // The text area follows the parsed-data structure inside the SDP image, so only the text is
    // overwritten and the structure before it stays valid.
    std::memset(b.data() + sdpAt + sizeof(sSdpParsedData), 'x', SDP_NEGOTIATOR_TEXT_AREA);
    EXPECT_FALSE(decodeRmRequest(b.data(), static_cast<int>(b.size()), q));
    EXPECT_FALSE(decodeRmRequest(nullptr, 100, q));
}

TEST(RmRequest, EndpointWidthsRefuseLongerValues)
{
    struct sCase
    {
        std::size_t host;
        std::size_t domain;  // 0: none
        bool added;
    };
    // 127 and 63 characters plus their NULs fill the 128 and 64 bytes of an endpoint entry. One
    // character more in either refuses the whole endpoint; nothing is cut to fit.
    for (const sCase c : {sCase{127, 63, true}, sCase{128, 0, false}, sCase{10, 64, false}, sCase{1, 0, true}})
    {
        cReserveResourceRequest q;
        const std::string host(c.host, 'h'), domain(c.domain, 'd');
        EXPECT_EQ(q.addEp(host.c_str(), c.domain == 0 ? nullptr : domain.c_str()), c.added) << c.host << "/" << c.domain;
    }
    cReserveResourceRequest q;
    EXPECT_FALSE(q.addEp("", nullptr));
    EXPECT_FALSE(q.addEp(nullptr, nullptr));
    EXPECT_FALSE(q.addEpAnyHost(nullptr, nullptr));
    EXPECT_TRUE(q.addEpAnyHost("", nullptr)) << "the own peer's endpoint may have no host";
    // Starts from an empty request again, because the hostless endpoint just added would count
    // towards the 40 and make the loop's last call fail.
    q = cReserveResourceRequest{};
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(q.addEp("127.0.0.1", nullptr));
    EXPECT_FALSE(q.addEp("127.0.0.1", nullptr));
}

TEST(RmAnswer, ReserveEntriesSdpsAndPreemptionRoundTrip)
{
    cReserveResourceResponse a;
    a.m_modelId = 1;
    a.m_responseCode = eRmPreemptableCalls;
    const cSdpNegotiator s = offer("carol 3 3 IN IP4 127.0.0.3");
    const int index = a.addSdp(s);
    // The index returned by addSdp is what the reservation entry stores to refer to its SDP; the
    // first one added gets 0.
    ASSERT_EQ(index, 0);
    cEndPointReservation e;
    e.setEpAddr("127.0.0.3");
    e.setLocationDomain("site-b");
    e.m_responseCode = eRmOk;
    e.m_reservationId = rmIdOf(77);
    e.setSdpNegotListIndex(index);
    e.m_representativeEpId = 12;
    e.setDegradeToAudio(true);
    ASSERT_TRUE(a.addReservation(e));
    a.m_precedencePresent = true;
    sRmPreemptedCall victim;
    victim.m_sourceId = 99;
    victim.m_precedence = 0;
    std::strcpy(victim.m_callId.m_name, "old");
    a.m_preemption.m_calls.push_back(victim);
    std::vector<unsigned char> buf(static_cast<std::size_t>(rmEncodedSize(a)));
    // A size of 0 means the answer did not validate, as the bad answer further down shows.
    ASSERT_GT(buf.size(), 0u);
    ASSERT_EQ(encodeRmMsg(a, buf.data(), static_cast<int>(buf.size())), static_cast<int>(buf.size()));
    auto got = decodeRmMsg(SRS_RM_RESERVE_RESOURCE_RESPONSE, buf.data(), static_cast<int>(buf.size()));
    ASSERT_NE(got, nullptr);
    // The decoder returns a base pointer. The cast holds because the message type passed to it is
    // the reserve response; r refers into got, which has to outlive it.
    const auto& r = static_cast<const cReserveResourceResponse&>(*got);
    ASSERT_EQ(r.getReservationCount(), 1);
    EXPECT_EQ(r.getReservation(0).getEpAddr(), "127.0.0.3");
    EXPECT_EQ(r.getReservation(0).getLocationDomain(), "site-b");
    EXPECT_EQ(r.getReservation(0).m_reservationId.m_word[0], 77u);
    EXPECT_TRUE(r.getReservation(0).degradeToAudio());
    int at = -1;
    ASSERT_TRUE(r.getReservation(0).getSdpNegotListIndex(at));
    ASSERT_NE(r.getSdp(at), nullptr);
    EXPECT_EQ(olineOf(*r.getSdp(at)), "o=carol 3 3 IN IP4 127.0.0.3");
    ASSERT_EQ(r.m_preemption.m_calls.size(), 1u);
    EXPECT_EQ(r.m_preemption.m_calls[0].m_sourceId, 99);

    // An entry naming an SDP the answer does not hold does not validate.
    cReserveResourceResponse bad;
    // The entry is reused with only its index changed. The new answer holds no SDP at all, so
    // index 3 points at nothing.
    e.setSdpNegotListIndex(3);
    bad.addReservation(e);
    EXPECT_FALSE(bad.validateRmMsg());
    EXPECT_EQ(rmEncodedSize(bad), 0);

    cUpdateResourceResponse u;
    u.setSdpNegotObj(&s);
    u.m_flags = RM_UPDATE_FLAG_DEGRADE_TO_AUDIO;
    std::vector<unsigned char> ub(static_cast<std::size_t>(rmEncodedSize(u)));
    ASSERT_EQ(encodeRmMsg(u, ub.data(), static_cast<int>(ub.size())), static_cast<int>(ub.size()));
    auto ug = decodeRmMsg(SRS_RM_UPDATE_RESOURCE_RESPONSE, ub.data(), static_cast<int>(ub.size()));
    ASSERT_NE(ug, nullptr);
    EXPECT_NE(static_cast<const cUpdateResourceResponse&>(*ug).getSdpNegotObj(), nullptr);
}

// The trace names of request legs and update SDP kinds.
TEST(RmRequest, LegsAndSdpKindsHaveTheirTraceNames)
{
    EXPECT_STREQ(RM::toString(eRmIncoming), "eRmIncoming");
    EXPECT_STREQ(RM::toString(eRmOutgoing), "eRmOutgoing");
    // A value outside the enumeration gives a fixed text, so tracing a leg or SDP type taken from
    // bad data still prints something.
    EXPECT_STREQ(RM::toString(static_cast<eRmRequestLeg>(7)), "UNKNOWN");
    EXPECT_STREQ(RM::toString(eRmSdpUndefined), "eRmSdpUndefined");
    EXPECT_STREQ(RM::toString(eRmSdpOffer), "eRmSdpOffer");
    EXPECT_STREQ(RM::toString(eRmSdpAnswer), "eRmSdpAnswer");
    EXPECT_STREQ(RM::toString(static_cast<eRmSdpType>(5)), "UNKNOWN");
    // Response codes are traced by a name of their own, without the enumerator's prefix, unlike
    // the legs and SDP types above.
    EXPECT_STREQ(RM::toString(eRmPreemptableCalls), "PREEMPTABLE_CALLS");
}

// The operations bwguard calls on the objects: each request decodes a
// received body into itself, each answer encodes itself into a buffer the
// caller releases as an array (nothing when it does not validate).
TEST(RmRequest, ObjectsDecodeAndEncodeThemselves)
{
    std::vector<unsigned char> bytes = encodeRmRequest(fullReserve());
    cReserveResourceRequest reserve;
    ASSERT_TRUE(reserve.decodeRmMsg(reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size())));
    EXPECT_EQ(reserve.m_modelId, 7);
    ASSERT_EQ(reserve.endpoints().size(), 3u);
    EXPECT_FALSE(cReserveResourceRequest().decodeRmMsg(reinterpret_cast<char*>(bytes.data()),
                                                        static_cast<int>(bytes.size()) - 1));
    // Taking the endpoints moves the list out to the caller and leaves the request with none, so a
    // second call would find nothing.
    const std::vector<sEndpointNetworkInfo> taken = reserve.takeEndpoints();
    EXPECT_EQ(taken[0].m_host, "127.0.0.3");
    EXPECT_TRUE(reserve.endpoints().empty());

    cUpdateResourceRequest u;
    u.m_reservationId = rmIdOf(0x77);
    u.m_flagByte = RM_UPDATE_REVERT_PREV;
    bytes = encodeRmRequest(u);
    cUpdateResourceRequest update;
    ASSERT_TRUE(update.decodeRmMsg(reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size())));
    EXPECT_EQ(update.m_reservationId.m_word[0], 0x77u);
    EXPECT_TRUE(update.revertPrevUpdate());

    cReleaseResourceRequest r;
    r.addReservationId(rmIdOf(5));
    r.addReservationId(rmIdOf(6));
    bytes = encodeRmRequest(r);
    cReleaseResourceRequest release;
    ASSERT_TRUE(release.decodeRmMsg(reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size())));
    ASSERT_EQ(release.getReservationIds().size(), 2u);
    EXPECT_EQ(release.getReservationIds()[1].m_word[0], 6u);

    cReleaseResourceResponse answer;
    answer.m_modelId = 9;
    cReleaseResponse entry;
    entry.m_reservationId = rmIdOf(5);
    entry.m_responseCode = eRmNoSuchReservation;
    ASSERT_TRUE(answer.addReleaseResponse(entry));
    char* buffer = nullptr;
    // Starts at a value no encoding can give, so the length checked below must have been written
    // by the call.
    int length = -1;
    ASSERT_TRUE(answer.encodeRmMsg(&buffer, length));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 60 + 28);
    auto back = decodeRmMsg(SRS_RM_RELEASE_RESOURCE_RESPONSE, buffer, length);
    delete[] buffer;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getModelId(), 9);
    // Compares with the number and not the enumerator, so renumbering eRmNoSuchReservation, which
    // would change what goes over the wire, fails here.
    EXPECT_EQ(static_cast<cReleaseResourceResponse*>(back.get())->getEntry(0).m_responseCode, 2);

    // An answer with more SDP references than it holds does not validate.
    cReserveResourceResponse bad;
    cEndPointReservation e;
    e.setSdpNegotListIndex(3);
    ASSERT_TRUE(bad.addReservation(e));
    ASSERT_FALSE(bad.validateRmMsg());
    // Any non-null address will do; it is never read or released. With length still 88 from the
    // earlier answer, the checks show that a refused encode resets both outputs, so a caller's
    // delete[] of the buffer does no harm.
    buffer = reinterpret_cast<char*>(&bad);
    EXPECT_FALSE(bad.encodeRmMsg(&buffer, length));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
}

// The precedence parts are polymorphic holders: their only virtual
// operations are the destructor pair.
static_assert(std::has_virtual_destructor_v<cMlppReserveResourceRequestData>);
// Checked at compile time: losing a virtual destructor stops the build before any test runs.
static_assert(std::has_virtual_destructor_v<cMlppPrecedenceUpdateResourceRequestData>);
