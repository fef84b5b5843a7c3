// The plug-in's entry, its start-up settings and the address initialisers
// every source of the plug-in uses.
#pragma once

#include <cstdint>

#include "CstaContainers.h"
#include "UceAddress.h"

class UceFSModel;

extern "C" void InitUCEService(UceFSModel* host);

// The plug-in's field-type registry for received marshalled messages.
extern BArray gFieldTypes;
// Delay of the offered state of a one-number-service call (2000..20000 ms).
extern int32_t g_cstaDelayAtONSOfferedState;
// The offered-state delay as the configuration gives it (2000-20000 ms).
int32_t CstaReadDelayAtOnsOfferedState();
extern bool g_YRVOVirtualDeskPhoneOption;
extern bool g_cstaONSBypassCfDnd;

// URI format 4 (the plain default); nothing else is touched.
inline void initE164Address(sE164Address& address) { address.m_uriFormat = 4; }
// An E.164 originating address element.
inline void initE164AddressOrig(sUceOrigAddressElement& element)
{
    initE164Address(element.m_address.m_e164);
    element.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
}
// An E.164 destination: leading byte 0, entry 0 E.164.
inline void initE164AddressDest(sGenericDestAddress& dest)
{
    dest.m_present = 0;
    initE164Address(dest.m_address.m_e164);
    dest.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
}
