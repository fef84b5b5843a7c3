// Helpers of the services library for the CSTA service.
#include "SvcCstaUtility.h"

#include <cstring>

#include <string>

#include "MlhgTbl.h"
#include "SdalSvcData.h"
#include "UceAddress.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

namespace svcUtility
{
bool isHandoverToRemoteOnd(const cUceSetup* setup)
{
    return setup != nullptr && (setup->m_existingMsgParameters & UCE_MSGPARAM_CALLED_OND_ADDRESS) != 0 &&
           !setup->m_calledOndAddress.isNull();
}

bool CheckForMLHGPilot(const char* address)
{
    return address != nullptr && *address != '\0' && MLHG::isMlhgGroup(address);
}
bool CheckForMLHGAgent(const char* address)
{
    return address != nullptr && *address != '\0' && MLHG::isMlhgMemberOfAnyGroup(address);
}

bool isSubscriberNightBellDN(const cMsgPubDn& dn)
{
    constexpr int32_t kNightBellService = 161;
    const std::string number(dn.getDn());
    return !number.empty() && SDAL::SdalSvcDataModifier::isServiceAssignedToDn(number.c_str(), kNightBellService, 0);
}

void parseCorrelatorDataFromString(char* text)
{
    if (text == nullptr)
        return;
    std::size_t length = std::strlen(text);
    std::size_t start = 0;
    while (start < length && static_cast<unsigned char>(text[start]) <= ' ')
        ++start;
    while (length > start && static_cast<unsigned char>(text[length - 1]) <= ' ')
        --length;
    std::memmove(text, text + start, length - start);
    text[length - start] = '\0';
}
}  // namespace svcUtility
