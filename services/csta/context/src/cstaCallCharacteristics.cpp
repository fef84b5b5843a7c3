// The call characteristics of a call.
#include <list>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaCallLookups.h"
#include "CstaCause.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaMarshalled.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "MlhgTbl.h"
#include "SvcCstaUtility.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaGetSetConvertFunctions";
constexpr int32_t kAllBits = 0x1FFF;
constexpr uint64_t kEmergencyInd1 = 0x400000;
constexpr uint64_t kSecureConferenceInd2 = 0x80000000000ull;
constexpr uint64_t kSecureCallInd3 = 0x8;

std::string addressOf(const sCstaDeviceInfo& d) { return std::string(d.getDnUri(false)); }
std::string addressOf(const sOndGenericAddressElement& ond)
{
    char out[160] = {};
    ond.getDnUri(out, sizeof out);
    return out;
}
// A "no" of the hunt-group questions is read from the data unless the
// group table could not be read.
template <class T>
bool isPilot(const T& d)
{
    const std::string address = addressOf(d);
    return CstaKeptLookup(eCstaLookup::HuntGroupPilot, address, [&] {
        if (svcUtility::CheckForMLHGPilot(address.c_str()))
            return sCstaAsked{true, true};
        MLHG::MlhgData group{};
        return sCstaAsked{false, address.empty() ||
                                     MLHG::MlhgTblModifier::getMlhg(address.c_str(), group) != MLHG::MLHG_DB_FAILURE};
    });
}
template <class T>
bool isAgent(const T& d)
{
    const std::string address = addressOf(d);
    return CstaKeptLookup(eCstaLookup::HuntGroupAgent, address, [&] {
        if (svcUtility::CheckForMLHGAgent(address.c_str()))
            return sCstaAsked{true, true};
        std::list<std::string> pilots;
        int count = 0;
        return sCstaAsked{false, address.empty() || MLHG::MlhgTblModifier::getMlhgList(address.c_str(), pilots, count) !=
                                                        MLHG::MLHG_DB_FAILURE};
    });
}

int32_t& map() { return g_pCstaSvcCommonCtx->m_callCharacteristics; }
void acd() { map() = (map() | CC_ACDCALL) & ~CC_DIRECTAGENT; }
void agent() { map() = (map() | CC_DIRECTAGENT) & ~CC_ACDCALL; }
void plain() { map() &= ~(CC_ACDCALL | CC_DIRECTAGENT); }
void mark(bool on) { CstaSetFlag(CSTA_MLHG_CALL, on); }

void emergencyTest()
{
    const XLA::XlaCallInfo* info = UceRWcontext ? UceRWcontext->getCallInfo() : nullptr;
    if ((info && info->m_callType == 1) || (UceRWcontext && UceRWcontext->checkStatusIndication(kEmergencyInd1)))
    {
        map() |= CC_HIGHPRIORITYCALL;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Emergency Call.");
    }
}

void secureConferenceTest()
{
    if ((g_pCstaSvcCtx->m_flags & CSTA_SCC_CONFERENCE) && UceRWcontext &&
        UceRWcontext->checkStatusIndication2(kSecureConferenceInd2))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Encrypted secure conference.");
        map() |= CC_ENCRYPTEDCALL;
    }
}

void secureMediaTest()
{
    if (g_pCstaSvcCtx->m_flags & CSTA_SCC_CONFERENCE)
        secureConferenceTest();
    else if (UceRWcontext && UceRWcontext->checkStatusIndication3(kSecureCallInd3))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Encrypted secure call.");
        map() |= CC_ENCRYPTEDCALL;
    }
}

bool normalSubscriber(const cUceSetup* setup, int32_t cause)
{
    return setup && cause != CSTA_CAUSE_DISTRIBUTED && !IsDirectCall(setup);
}

bool causeIn(int32_t cause, std::initializer_list<int32_t> list)
{
    for (int32_t c : list)
        if (c == cause)
            return true;
    return false;
}

// The device the event classifies: a copy of CSTA_ACTIVE for the listed
// causes, else the event's called device.
sCstaDeviceInfo classified(const cCstaEventElement* element, int32_t cause, std::initializer_list<int32_t> activeCauses)
{
    sCstaDeviceInfo d;
    d.init();
    if (causeIn(cause, activeCauses))
        d = g_pCstaSvcCtx->m_device[CSTA_ACTIVE];
    else if (element)
        element->getCalledDevice(d);
    return d;
}

bool hunting(int32_t cause, const sOndGenericAddressElement& ond)
{
    return cause == CSTA_CAUSE_DISTRIBUTED || (cause == CSTA_CAUSE_UNKNOWN_OVERFLOW && !isPilot(ond));
}
}  // namespace

void SetCallCharacteristics(int32_t bits)
{
    if (bits < 0 || bits > kAllBits || !g_pCstaSvcCommonCtx)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "SetCallCharacteristics: Invalid Call Characteristics Type.");
        return;
    }
    map() |= bits;
}

void UnSetCallCharacteristics(int32_t bits)
{
    if (bits < 0 || bits > kAllBits || !g_pCstaSvcCommonCtx)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "UnSetCallCharacteristics: Invalid Call Characteristics Type.");
        return;
    }
    map() &= ~bits;
}

bool IsDirectCall(const cUceSetup* setup)
{
    if (!setup || !setup->checkSvcCallType(0x10))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "IsDirectCall : This is a Direct call.");
    return true;
}

void CstaSetCallCharacteristics(int32_t event, const cCstaEventElement* element, int32_t cause)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx)
        return;
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    if (UceRWcontext && UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0)
        setup = nullptr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics.");
    map() &= ~CC_ENCRYPTEDCALL;
    switch (event)
    {
    case CSTA_EVENT_OFFERED:
        if (!setup)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaSetCallCharacteristics: NULL Setup Msg");
        else if (IsDirectCall(setup))
        {
            map() |= CC_DIRECTAGENT;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Set DirectAgent");
        }
        else
        {
            map() &= ~CC_DIRECTAGENT;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Unset DirectAgent");
        }
        break;
    case CSTA_EVENT_DELIVERED: {
        map() |= CC_PRIORITYCALL;
        map() |= CC_SENSITIVECALL;
        emergencyTest();
        const sCstaDeviceInfo d = classified(element, cause, {10, 11, 12, 17, 27, 28, 30, 31, 82, 83, 84, 85});
        if (isPilot(d))
        {
            acd();
            mark(true);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: MLHG Call.");
        }
        else if (isAgent(d))
        {
            if (hunting(cause, side.m_device[CSTA_LAST_REDIRECTING].OND))
            {
                acd();
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call delivered to MLHG agent (hunting).");
            }
            else
            {
                agent();
                mark(false);
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call delivered to MLHG agent (no hunting).");
            }
        }
        else if (normalSubscriber(setup, cause))
        {
            plain();
            mark(false);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call delivered to normal subscriber.");
        }
        break;
    }
    case CSTA_EVENT_ESTABLISHED: {
        secureMediaTest();
        const sCstaDeviceInfo d = classified(element, cause, {10, 11, 12, 17, 28, 31});
        map() |= CC_PRIORITYCALL;
        map() |= CC_SENSITIVECALL;
        emergencyTest();
        if (side.m_flags & CSTA_MLHG_CALL)
        {
            acd();
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: MLHG call.");
        }
        else if (isAgent(d))
        {
            if (hunting(cause, side.m_device[CSTA_LAST_REDIRECTING].OND))
            {
                acd();
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call established to MLHG agent (hunting).");
            }
            else
            {
                agent();
                mark(false);
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call established to MLHG agent (no hunting).");
            }
        }
        else if (normalSubscriber(setup, cause))
        {
            plain();
            mark(false);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call established to normal subscriber.");
        }
        break;
    }
    case CSTA_EVENT_CONNECTIONCLEARED:
        secureConferenceTest();
        break;
    case CSTA_EVENT_NETWORKREACHED:
        if (cause == 0)
            emergencyTest();
        break;
    case CSTA_EVENT_DIVERTED: {
        const sCstaDeviceInfo& d = side.m_device[CSTA_NEW_DESTINATION];
        if (isPilot(d))
        {
            acd();
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Diverted to subscriber that is MLHG pilot.");
        }
        else if (isAgent(d))
        {
            const bool huntingNow = cause == CSTA_CAUSE_DISTRIBUTED || cause == CSTA_CAUSE_NETWORKCONGESTION ||
                                    (cause == CSTA_CAUSE_UNKNOWN_OVERFLOW && !isPilot(side.m_device[CSTA_B_PARTY].OND)) ||
                                    (side.m_flags & CSTA_MLHG_CALL);
            if (huntingNow)
            {
                acd();
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call diverted to MLHG agent (hunting).");
            }
            else
            {
                agent();
                mark(false);
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call diverted to MLHG agent (no hunting).");
            }
        }
        else if (normalSubscriber(setup, cause))
        {
            plain();
            mark(false);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call diverted to a normal subscriber.");
        }
        break;
    }
    case CSTA_EVENT_RETRIEVED:
    case CSTA_EVENT_CALLINFORMATION:
        secureMediaTest();
        break;
    case CSTA_EVENT_TRANSFERRED: {
        map() |= CC_PRIORITYCALL;
        map() |= CC_SENSITIVECALL;
        int32_t deviceId = 0;
        if (element)
            element->getDeviceId(deviceId);
        const bool classify =
            (!(side.m_flags & CSTA_SECOND_CALL) && deviceId == CSTA_DEVICE_D2) || cause == CSTA_CAUSE_SINGLE_STEP_TRANSFER;
        if (!classify)
            break;
        sCstaDeviceInfo d;
        d.init();
        if (element)
            element->getTransferedToDevice(d);
        if (isPilot(d))
        {
            acd();
            mark(true);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Transferred to subscriber that is MLHG pilot.");
        }
        else if (isAgent(d))
        {
            agent();
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call transferred to MLHG agent (cannot be hunting).");
        }
        else
        {
            if (setup && !IsDirectCall(setup))
                map() &= ~CC_DIRECTAGENT;
            map() &= ~CC_ACDCALL;
            mark(false);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Call transferred to normal subscriber.");
        }
        break;
    }
    case CSTA_EVENT_CONFERENCED:
        secureConferenceTest();
        map() |= CC_PRIORITYCALL;
        map() |= CC_SENSITIVECALL;
        plain();
        mark(false);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: Conferenced events only, default characteristics are set.");
        break;
    case CSTA_EVENT_QUEUED:
        if (!(side.m_flags2 & CSTA2_CALL_PARK) && (side.m_flags2 & CSTA2_GATEWAY_REROUTE))
            acd();
        break;
    default:
        break;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCallCharacteristics: callCharacteristics=%x.", static_cast<unsigned>(map()));
}
