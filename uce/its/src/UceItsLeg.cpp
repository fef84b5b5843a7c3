// Leg bookkeeping of the incoming half call: who the A side is (its
// signalling manager's alias and kind, its context id, the call side used
// towards it, its associated endpoint), A's RELEASE kept for later, and the
// call-detail marks of the A side.
#include "UceItsModel.h"

#include <cstring>
#include <string>
#include <vector>
#include <sys/time.h>

#include "OpTime.h"
#include "SvcUtility.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uint64_t kExt3AssocEpid = 0x200000;             // byte 98, bit 0x20
constexpr uint64_t kExt3AltCallSide = 0x80000000000;      // byte 101, bit 0x08
constexpr uint64_t kExt3SrsSlaveSide = 0x40000000000000;  // byte 102, bit 0x40
constexpr uint32_t kAltCallSideFlagOffset = 6393;
constexpr int32_t kSrsSlaveCallInfo = 111;
constexpr int32_t kSrsCallInfo = 104;
constexpr int32_t kAltCallInfo = 36;

enum : uint8_t
{
    kItsFailNetworkProblem = 6,
    kItsFailEngine = 7,
    kItsFailAuthorisation = 9,
};

// The SETUP to read: the message being processed when it is one, else the
// call's buffered outgoing SETUP; null when there is neither. The fall-back
// to the buffered SETUP is traced where `traceFallback` asks for it.
const cUceSetup* setupToRead(bool traceFallback)
{
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_SETUP)
        return reinterpret_cast<const cUceSetup*>(UceCurrentMsg);
    if (traceFallback)
        ITS_TRACE(5, "ITS: Current Message:[%d] ...not Setup.. getBufferedSetupMsg",
                  UceCurrentMsg != nullptr ? UceCurrentMsg->m_messageId : -1);
    cUceSetup* buffered = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(buffered) != 0 || buffered == nullptr) return nullptr;
    return buffered;
}

// Copies at most `size` - 1 characters of `text` and terminates the output.
void copyCut(char* out, size_t size, std::string_view text)
{
    if (size == 0) return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

int setItsFailure(uint8_t reason)
{
    if (UceRWcontext != nullptr) UceRWcontext->getCDR().m_itsFailureReason = reason;
    return 0;
}
}  // namespace

void saveSignalingManagerAlias()
{
    cUceRWCallContext* ctx = UceRWcontext;
    const cUceSetup* setup = ctx != nullptr ? setupToRead(false) : nullptr;
    if (setup == nullptr) {
        ITS_TRACE(2, "ITS: something is wrong currentMsg not setup and buffered setupMsg is NULL!!!!");
        return;
    }
    char alias[sizeof setup->m_sourceAliasName.aliasName + 1];
    std::memcpy(alias, setup->m_sourceAliasName.aliasName, sizeof setup->m_sourceAliasName.aliasName);
    alias[sizeof alias - 1] = '\0';
    ctx->setLegSignalingManagerAlias(0, alias);
    const uint64_t ext3 = setup->m_existingMsgParametersExt3;
    if (setup->m_smType == UCE_SRS_SM) {
        ctx->setASideCallInfo((ext3 & kExt3SrsSlaveSide) != 0 ? kSrsSlaveCallInfo : kSrsCallInfo);
        ctx->setLeaSlaveIndex(setup->m_liSlaveIndex);
        return;
    }
    const uint8_t altFlag = reinterpret_cast<const uint8_t*>(setup)[kAltCallSideFlagOffset];
    ctx->setASideCallInfo((ext3 & kExt3AltCallSide) != 0 && altFlag != 0 ? kAltCallInfo : setup->m_callSide);
}

void saveSignalingManagerType()
{
    cUceRWCallContext* ctx = UceRWcontext;
    const cUceSetup* setup = ctx != nullptr ? setupToRead(true) : nullptr;
    if (setup == nullptr) {
        ITS_TRACE(2, "ITS: something is wrong setupMsg is NULL!!!!");
        return;
    }
    ctx->setLegSignalingManagerType(0, setup->m_smType);
}

int32_t getSignalingManagerType(int leg)
{
    return UceRWcontext != nullptr ? UceRWcontext->getLegSignalingManagerType(leg) : UCE_NO_SM;
}

void saveLegContextId()
{
    cUceRWCallContext* ctx = UceRWcontext;
    const cUceSetup* setup = ctx != nullptr ? setupToRead(true) : nullptr;
    if (setup == nullptr) {
        ITS_TRACE(2, "ITS: something is wrong setupMsg is NULL!!!!");
        return;
    }
    ctx->setLegContextID(0, setup->m_sourceContext);
}

void saveAssocEpId()
{
    if (UceRWcontext == nullptr || UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_SETUP) return;
    const auto* setup = reinterpret_cast<const cUceSetup*>(UceCurrentMsg);
    int32_t id = 0;
    if ((setup->m_existingMsgParametersExt3 & kExt3AssocEpid) != 0) id = setup->m_associatedEpid;
    if (id == 0) ITS_TRACE(5, "ITS:  Setup message does not have an Associated EPID");
    UceRWcontext->setAssocEpid(id, 0);
}

int saveReleaseMsg(UceCallEvent*, UceDistributor*)
{
    if (UceRWcontext != nullptr && UceCurrentMsg != nullptr) UceRWcontext->setBufferedReleaseMsg(UceCurrentMsg);
    return 0;
}

void getUceAddressElement(const sUceGenericAddressElement& element, char* out, size_t size)
{
    if (size == 0) return;
    out[0] = '\0';
    switch (element.m_addressType) {
    case UCE_ADDRESS_TYPE_E164:
        copyCut(out, size, uceGetText(element.m_e164.m_digits, sizeof element.m_e164.m_digits));
        break;
    case UCE_ADDRESS_TYPE_IPV4:
    case UCE_ADDRESS_TYPE_IPV6:
        if (element.m_ip.m_ipAddressType == 0 || element.m_ip.m_ipAddressType == 1)
            copyCut(out, size, element.m_ip.m_hostAddress.getHostAddressText());
        break;
    case UCE_ADDRESS_TYPE_SIPURL: {
        // The user part and '@' when there is a user part, then the host: a
        // URL without host keeps its '@' and so never reads as a bare number.
        std::string text(uceGetText(element.m_url.m_user, sizeof element.m_url.m_user));
        if (!text.empty()) text += '@';
        text += uceGetText(element.m_url.m_host, sizeof element.m_url.m_host);
        ITS_TRACE(5, "ITS (%s): SIP call URL Alias %s", itsCtx(), text.c_str());
        copyCut(out, size, text);
        break;
    }
    default:
        break;
    }
}

int setItsCDRAuthFailure(UceCallEvent*, UceDistributor*) { return setItsFailure(kItsFailAuthorisation); }
int setItsCDRUceFailure(UceCallEvent*, UceDistributor*) { return setItsFailure(kItsFailEngine); }
int setItsCDRNetworkProblem(UceCallEvent*, UceDistributor*) { return setItsFailure(kItsFailNetworkProblem); }

int setItsCDRReleaseTime()
{
    struct timeval now {};
    if (UceRWcontext != nullptr && wibGettimeofday(&now) != -1) UceRWcontext->getCDR().m_releaseTimeSec = now.tv_sec;
    return 0;
}

int sendItsCDR(UceCallEvent*, UceDistributor*)
{
    if (UceRWcontext == nullptr) return 0;
    std::vector<UscCallForwardCdr> list;
    svcUtility::getCfCdrList(list);
    if (!CDRClient.sendCDR(UceRWcontext->getCDR(), list)) {
        ++gItsCounts.failedCdrSends;
        ITS_TRACE(2, "ITS(%s):state(%s): sendItsCDR: the CDR could not be sent", itsCtx(), itsState());
        return 0;
    }
    ITS_TRACE(5, "ITS(%s):state(%s): sendItsCDR: CDR sent!", itsCtx(), itsState());
    return 0;
}
