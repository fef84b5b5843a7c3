// Helpers of the services library.
#include "SvcUtility.h"

#include "SdalSvcData.h"
#include "SvcCallServices.h"
#include "UceRecords.h"
#include "UceSetup.h"
#include "UscCDRClient.h"

#include <atomic>
#include <cstdint>

#include <cstdio>
#include <cstring>

namespace
{
// Names of the services this system knows; every other id is "SVC_<id>".
struct sNamedSvc
{
    int m_id;
    const char* m_name;
};
constexpr sNamedSvc kNamed[] = {
    {0, "ITS_A"}, {1, "ITS_B"}, {2, "OTS"}, {3, "AS"}, {4, "FS"}, {12, "CFV"}, {18, "CSTA_A"}, {19, "CSTA_B"},
    {46, "MCID"}, {61, "CALEA"}, {130, "MCIDR"}, {170, "INTRUSION_A"}, {257, "PNP"},
};

// The pointers in m_ptr refer to m_text of the same object, so a copied sNames would still point
// into the one it was copied from. Keep the single instance.
struct sNames
{
    char m_text[SERVICE_ID_TEXT_COUNT][16];
    const char* m_ptr[SERVICE_ID_TEXT_COUNT];
    sNames()
    {
        for (int i = 0; i < SERVICE_ID_TEXT_COUNT; ++i)
        {
            std::snprintf(m_text[i], sizeof(m_text[i]), "SVC_%d", i);
            m_ptr[i] = m_text[i];
        }
        // Runs after the loop so that a known name replaces the generated one: entry 4 ends at
        // "FS", entry 262 stays "SVC_262". The index is not checked, so an id added to kNamed must
        // be below SERVICE_ID_TEXT_COUNT.
        for (const sNamedSvc& n : kNamed)
            m_ptr[n.m_id] = n.m_name;
    }
};
const sNames gNames;

// Takes the digits of an E.164 address or the user part of a SIP URL; any other address type gives
// false. On false the output buffer is left as it was.
bool partyNumber(const sUceGenericAddressElement& a, char* out, std::size_t size)
{
    if (out == nullptr || size == 0)
        return false;
    const char* text = nullptr;
    std::size_t max = 0;
    if (a.m_addressType == UCE_ADDRESS_TYPE_E164)
    {
        text = a.m_e164.m_digits;
        max = sizeof(a.m_e164.m_digits);
    }
    else if (a.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
    {
        text = a.m_url.m_user;
        max = sizeof(a.m_url.m_user);
    }
    if (text == nullptr)
        return false;
    const std::size_t n = ::strnlen(text, max);
    // n == max means the field has no terminator, and n >= size leaves no room for one. A number
    // is refused rather than cut: "4930100" has 7 characters and needs a buffer of at least 8.
    if (n == 0 || n == max || n >= size)
        return false;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return true;
}
} // namespace

const char* const* const SERVICE_ID_TEXT = gNames.m_ptr;

namespace
{
// The library installs its feature-status look-up when it is loaded.
struct sInstallProvider
{
    sInstallProvider() { svcUtility::installFeatureStatusProvider(); }
} gInstallProvider;
} // namespace

namespace svcUtility
{
// Reports every feature as neither assigned nor active, and leaves the extension word untouched.
void getFeatureStatus(int32_t& assigned, int32_t& active, uint64_t& /*ext3Word*/, int32_t /*svcId*/,
                      int32_t /*feature*/, int32_t /*modelId*/)
{
    assigned = 0;
    active = 0;
}

void installFeatureStatusProvider() { uceSetFeatureStatusProvider(&getFeatureStatus); }

bool readModifiedSvcSpecificParam(const char* /*key*/, void* /*distributor*/) { return false; }

// Ten digits are not enforced here or for the called party: a number of any length that fits is
// returned, and so is a SIP user such as "bob".
bool get10DigitCallingPartyNumber(const cUceSetup* setup, char* out, std::size_t size)
{
    return setup != nullptr && partyNumber(setup->m_callingParty.m_address, out, size);
}

bool get10DigitCalledPartyNumber(const cUceSetup* setup, char* out, std::size_t size)
{
    return setup != nullptr && partyNumber(setup->m_calledParty, out, size);
}

// Unlike the two functions above, this one empties the caller's buffer although it returns false.
bool getCallingPrimePartyNumber(const cUceSetup* /*setup*/, char* out, std::size_t size)
{
    if (out != nullptr && size > 0)
        out[0] = '\0';
    return false;
}

bool isKeysetDeviceMode(const char* /*device*/, const char* /*primeNumber*/, bool /*aSide*/) { return false; }

// Works in place and writes only after every check has passed, so refused text stays unchanged.
bool getServiceIdFromFQN(char* text, std::size_t size)
{
    if (text == nullptr || size == 0)
        return false;
    const std::size_t length = strnlen(text, size);
    if (length == size)
        return false;
    const std::size_t start = text[0] == '+' ? 1 : 0;
    // Refuses both the empty text (length 0, start 0) and a lone "+" (length 1, start 1).
    if (length == start)
        return false;
    for (std::size_t i = start; i < length; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // Source and destination overlap, hence memmove. The extra 1 carries the terminator: for
    // "+15550100" the length is 9 and start is 1, so 9 bytes move, 8 digits and the terminator.
    std::memmove(text, text + start, length - start + 1);
    return true;
}

bool isAsideOns(const cUceSetup* /*setup*/) { return false; }

namespace
{
std::atomic<bool> g_ecpFeatureEnabled{false};
}  // namespace

bool isECPFeatureEnabled() { return g_ecpFeatureEnabled.load(); }

void setECPFeatureEnabled(bool on) { g_ecpFeatureEnabled.store(on); }

void updateAdditionalMDR_ID(UscCDR& cdr) { ++cdr.m_additionalMdrId; }

namespace
{
int32_t g_globalCallIdSeq = 0;
sSvcMlhgCdrNotice g_mlhgCdrNotice;
}  // namespace

int32_t getNewGlobalCallIDSeq()
{
    // Used from the call engine's one thread; wraps to 1 after the largest.
    g_globalCallIdSeq = g_globalCallIdSeq == INT32_MAX ? 1 : g_globalCallIdSeq + 1;
    return g_globalCallIdSeq;
}

// Records the notice in the shared g_mlhgCdrNotice: the count grows with each call while the other
// two values are overwritten. A reference obtained from lookAtLastCdrNoticeForMlhg therefore shows
// later notices too.
bool sendCDRInfoMsgforMLHG(void* /*distributor*/, bool stillHuntGroupCall, uint64_t featureBit)
{
    ++g_mlhgCdrNotice.count;
    g_mlhgCdrNotice.stillHuntGroupCall = stillHuntGroupCall;
    g_mlhgCdrNotice.featureBit = featureBit;
    return true;
}

const sSvcMlhgCdrNotice& lookAtLastCdrNoticeForMlhg() { return g_mlhgCdrNotice; }

// The list is emptied first, so without a call access or a services context the caller gets an
// empty list, not its old entries.
void getCfCdrList(std::vector<UscCallForwardCdr>& list)
{
    list.clear();
    cSvcCallAccess* access = callAccess();
    const cServicesContext* svcCtx = access != nullptr ? access->servicesContext() : nullptr;
    if (svcCtx == nullptr) return;
    for (uint32_t i = 0; i < svcCtx->getCfCdrCount(); ++i) list.push_back(svcCtx->getCfCdr(i));
}

bool setCfCdrDataInSvcsCtx(cServicesContext* svcCtx, const UscCallForwardCdr& record)
{
    return svcCtx != nullptr && svcCtx->addCfCdr(record);
}

namespace
{
// The library's own client of the quality-of-service records.
UscCDRClient& qosClient()
{
    // Built at the first call and shared by sendQosCDR and flushQosCDR, so a flush acts on the
    // same client that took the records.
    static UscCDRClient client;
    return client;
}
} // namespace

bool sendQosCDR(const char* report, UscCDR& cdr, bool fromMediaServer)
{
    // Opened on first use (the engine's one thread).
    UscCDRClient& client = qosClient();
    // A failed opening is not remembered here; while the client reports itself uninitialized, each
    // send tries again.
    if (!client.isInitialized() && !client.initialize(false))
        return false;
    return client.sendQosCDR(cdr, report, fromMediaServer);
}

bool flushQosCDR()
{
    return qosClient().flush();
}

// Calls start once per assigned service, in stored order, before returning, and hands user through
// unchanged. False means start was never called; true may also mean that the number has no
// services.
bool startRestrictionServices(const char* number, tSvcStarter start, void* user)
{
    if (number == nullptr || start == nullptr)
        return false;
    SDAL::ServicesAssigned assigned;
    const std::size_t n = ::strnlen(number, sizeof assigned.m_key);
    if (n == 0 || n >= sizeof assigned.m_key)
        return false;
    std::memcpy(assigned.m_key, number, n);
    assigned.m_baseType = 0;
    if (SDAL::SdalSvcDataModifier::readServicesAssignedToDn(assigned) != SDAL::SDAL_OK)
        return false;
    // The count comes from the data read, so it is capped at the array's capacity to keep the loop
    // inside m_serviceId.
    const int count = assigned.m_count < SDAL::SDAL_MAX_ASSIGNED_SERVICES ? assigned.m_count
                                                                           : SDAL::SDAL_MAX_ASSIGNED_SERVICES;
    for (int i = 0; i < count; ++i)
        start(assigned.m_serviceId[i], user);
    return true;
}

// Takes the pointer by reference so that the caller's own copy becomes null; a second call then
// deletes null, which does nothing.
void freeSvcMsCtx(cSvcMsContext*& ctx)
{
    delete ctx;
    ctx = nullptr;
}
} // namespace svcUtility
