// Covers the layout of a parsed message's holder: its own members lie in
// their fixed order, and what other components keep with the message lies
// after them. Leaves out the records' own fields (their tests cover them).
#include "headerFields.h"
#include "sipSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The holder's members in their order, each with the address it has in pi.
std::vector<std::pair<const char*, const void*>> membersInOrder(const cSipParserInfo& pi)
{
#define SPI_MEMBER(m) {#m, static_cast<const void*>(&pi.m)}
    return {
        SPI_MEMBER(parseStruct), SPI_MEMBER(msgBuf), SPI_MEMBER(methodToken), SPI_MEMBER(requestLineUsable),
        SPI_MEMBER(isResponse), SPI_MEMBER(statusCode), SPI_MEMBER(responseLineParsed), SPI_MEMBER(reasonPhrase),
        SPI_MEMBER(requestUri), SPI_MEMBER(body), SPI_MEMBER(errText), SPI_MEMBER(errHeader), SPI_MEMBER(errCode),
        SPI_MEMBER(transText), SPI_MEMBER(unknownHdr), SPI_MEMBER(hdrIterPos), SPI_MEMBER(hdrIterFirst),
        SPI_MEMBER(accept), SPI_MEMBER(allow), SPI_MEMBER(allowEvents), SPI_MEMBER(authorization),
        SPI_MEMBER(callId), SPI_MEMBER(callInfo), SPI_MEMBER(contact), SPI_MEMBER(contentLength),
        SPI_MEMBER(contentType), SPI_MEMBER(cseq), SPI_MEMBER(diversion), SPI_MEMBER(event),
        SPI_MEMBER(expiresHdr), SPI_MEMBER(from), SPI_MEMBER(ifMatch), SPI_MEMBER(maxForwards), SPI_MEMBER(minSe),
        SPI_MEMBER(pAssertedId), SPI_MEMBER(pPreferredId), SPI_MEMBER(remotePartyId), SPI_MEMBER(pRemoteRingBack),
        SPI_MEMBER(xBrandelTraceId), SPI_MEMBER(privacyHdr), SPI_MEMBER(proxyAuthenticate),
        SPI_MEMBER(proxyAuthorization), SPI_MEMBER(proxyRequire), SPI_MEMBER(rack), SPI_MEMBER(reasonHdr),
        SPI_MEMBER(recordRoute), SPI_MEMBER(route), SPI_MEMBER(referTo), SPI_MEMBER(referredBy),
        SPI_MEMBER(replaces), SPI_MEMBER(retryAfter), SPI_MEMBER(require), SPI_MEMBER(rseq),
        SPI_MEMBER(sessionExpires), SPI_MEMBER(subject), SPI_MEMBER(subState), SPI_MEMBER(supported),
        SPI_MEMBER(timestamp), SPI_MEMBER(to), SPI_MEMBER(unsupported), SPI_MEMBER(via), SPI_MEMBER(warning),
        SPI_MEMBER(wwwAuthenticate), SPI_MEMBER(userAgent), SPI_MEMBER(xBrandel), SPI_MEMBER(xBrandelLocation),
        SPI_MEMBER(xBrandelCallType), SPI_MEMBER(join), SPI_MEMBER(xBrandelCdr), SPI_MEMBER(alertInfo),
        SPI_MEMBER(sipEtag), SPI_MEMBER(xVuviCofId), SPI_MEMBER(xBrandelYrvo), SPI_MEMBER(pEarlyMedia),
        SPI_MEMBER(xBrandelIid), SPI_MEMBER(geolocation), SPI_MEMBER(geolocationRouting),
        SPI_MEMBER(xVamexAccessToken), SPI_MEMBER(contentTransferEncoding), SPI_MEMBER(contentDisposition),
        SPI_MEMBER(mimeVersion), SPI_MEMBER(resourcePriority), SPI_MEMBER(acceptResourcePriority),
        SPI_MEMBER(xChannel), SPI_MEMBER(userToUser), SPI_MEMBER(spamScore), SPI_MEMBER(xBrandelRtpStatsList),
        SPI_MEMBER(xVamexHostIpList), SPI_MEMBER(nbbCtx),
        // Kept by other components, after the holder's own members.
        SPI_MEMBER(transparentBody), SPI_MEMBER(curContentType), SPI_MEMBER(curContentSubtype),
        SPI_MEMBER(sdpHeaders),
    };
#undef SPI_MEMBER
}
} // namespace

TEST(SipParserInfoLayout, TheHolderKeepsItsMembersInTheirOrder)
{
    cSip sip;
    std::string text = sipsamples::invite();
    ASSERT_EQ(sip.parse(text.data(), static_cast<int>(text.size())), 0);
    ASSERT_NE(sip.getParserInfo(), nullptr);
    const auto members = membersInOrder(*sip.getParserInfo());
    for (std::size_t i = 1; i < members.size(); ++i)
        EXPECT_LT(reinterpret_cast<std::uintptr_t>(members[i - 1].second),
                  reinterpret_cast<std::uintptr_t>(members[i].second))
            << members[i - 1].first << " lies after " << members[i].first;
}
