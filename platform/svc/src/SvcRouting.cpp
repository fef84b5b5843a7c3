// Helpers of the services library for the associator's routing, rerouting
// and call-record steps.
#include "SvcRouting.h"

#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SvcCallServices.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaTranslate.h"

#include <strings.h>

#include <cstring>

namespace svcUtility
{
namespace
{
constexpr int32_t kPnpService = 257;
constexpr int32_t kVoiceMailService = 84;
constexpr int32_t kTieService = 229;
constexpr int32_t kScfService = 160;
constexpr int32_t kCauseResourceUnavailable = 47;
constexpr int32_t kCauseNetworkOutOfOrder = 38;

// Header and number text form one block, which readServiceData fills in a single read.
struct sNumberRecord
{
    SDAL::sSvcData m_hdr;
    char m_number[48] = {};
};

// The service data of dn for the service: SDAL_OK with its text in rec.
int readNumberRecord(const char* dn, int32_t service, sNumberRecord& rec)
{
    // The length check leaves room for the terminator, which the strcpy below relies on.
    if (dn == nullptr || std::strlen(dn) >= sizeof rec.m_hdr.m_dn)
        return SDAL::SDAL_BAD_ARGUMENT;
    std::strcpy(rec.m_hdr.m_dn, dn);
    rec.m_hdr.m_serviceNumber = service;
    return SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0);
}

// All or nothing: the text must fit with its terminator, so size 10 takes 9 characters and refuses
// 10. An empty text also answers false, and out is written only on success.
bool copyOut(const char* text, char* out, std::size_t size)
{
    const std::size_t n = std::strlen(text);
    if (out == nullptr || n == 0 || n >= size)
        return false;
    std::memcpy(out, text, n + 1);
    return true;
}

// A missing release and one without a cause both give 0, which matches neither of the reroute
// causes 47 and 38.
int32_t causeOf(const cUceRelease* release)
{
    return release != nullptr && (release->m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) != 0
               ? release->m_causeValue
               : 0;
}
} // namespace

bool isCACReroute(const cUceRelease* release) { return causeOf(release) == kCauseResourceUnavailable; }

bool isWANReroute(const cUceRelease* release) { return causeOf(release) == kCauseNetworkOutOfOrder; }

// Only the existence of the record counts; its text is not looked at.
bool tieSsalRecordExists(const char* did)
{
    sNumberRecord rec;
    return readNumberRecord(did, kTieService, rec) == SDAL::SDAL_OK;
}

bool checkYrvoDn(const char* /*dn*/) { return false; }

bool obtainSCFNumber(const cUceSetup* setup, char* out, std::size_t size)
{
    char called[32] = {};
    sNumberRecord rec;
    // The steps depend on each other: the called number is the key of the read, and the read
    // supplies the text to copy. The first failure ends the chain with false.
    return get10DigitCalledPartyNumber(setup, called, sizeof called) &&
           readNumberRecord(called, kScfService, rec) == SDAL::SDAL_OK && copyOut(rec.m_number, out, size);
}

// Looks the number up as a subscriber id and hands out the DN stored with it.
bool getFullyQualifiedNumber(const char* dn, char* out, std::size_t size)
{
    RSS::SubscriberSvc rec;
    if (dn == nullptr || std::strlen(dn) >= sizeof rec.m_SubscriberID)
        return false;
    std::strcpy(rec.m_SubscriberID, dn);
    // The smaller of the stored field's size and the caller's is the limit for the copy.
    return RSS::SubSvcTblModifier::readSubSvcEntry(rec) == RSS::RSS_OK &&
           copyOut(rec.m_SubscriberDN, out, sizeof rec.m_SubscriberDN < size ? sizeof rec.m_SubscriberDN : size);
}

int32_t readResourcePriority(const cUceSetup* setup)
{
    if (setup == nullptr)
        return -1;
    const std::size_t n = ::strnlen(setup->m_resourcePriorityText, sizeof setup->m_resourcePriorityText);
    // An empty text and one that fills its array without a terminator both count as no priority,
    // -1.
    return n == 0 || n == sizeof setup->m_resourcePriorityText ? -1 : 0;
}

bool isSubscriberProvisionedForPnP(const char* dn)
{
    return dn != nullptr && *dn != '\0' && SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn, kPnpService, 0);
}

// The scheme is compared without regard to case, and an "@" anywhere is enough: "user@host" passes
// without a scheme, while plain digits do not.
bool isUrl(const char* text)
{
    if (text == nullptr)
        return false;
    return strncasecmp(text, "sip:", 4) == 0 || strncasecmp(text, "sips:", 5) == 0 ||
           strncasecmp(text, "tel:", 4) == 0 || std::strchr(text, '@') != nullptr;
}

int32_t validateFwdExecution(const char*, const char*) { return 0; }

bool getIntcptDN(char* out, std::size_t size)
{
    cSvcCallAccess* access = callAccess();
    cServicesContext* svc = access != nullptr ? access->servicesContext() : nullptr;
    if (svc == nullptr) return false;
    sCfdaPcData cfda;
    svc->getCfdaPcData(cfda);
    // Forces an end on the local copy before copyOut measures it with strlen.
    cfda.m_interceptDn[sizeof cfda.m_interceptDn - 1] = '\0';
    // An empty intercept number answers false, as does one too long for the caller's buffer.
    return copyOut(cfda.m_interceptDn, out, size);
}

// Only the first route decides; a voice mail service further down the list is not noticed. The
// count is tested first, so an empty list never reaches getRoute.
bool isFwdToPartyMarvox(const XLA::XlaTransReplyMsg& reply)
{
    const XLA::XlaRoute* route = reply.m_routeList.getNumRoutes() > 0 ? reply.m_routeList.getRoute(0) : nullptr;
    return route != nullptr && route->getType() == XLA::XLA_ROUTE_SVC && route->getId() == kVoiceMailService;
}

void setCFTinProgress() {}

void setCFTForwardingData(const char*, int32_t, int32_t, int32_t) {}
} // namespace svcUtility
