// Subscriber and device look-ups of the SIP libraries: the public DN of a
// subscriber, the database key of a message's sender, the endpoint's VIP
// state and media-security setting texts, health-check endpoints, and the
// kind of device behind a message.
#pragma once

#include "XlaEpInfo.h"

#include <string>

class cSip;
struct aliasList;

// ---- endpoint data -------------------------------------------------------
// Requester name of the endpoint-data queries.
constexpr const char* SIP_XLA_REQUESTER = "uagate11";

// 0 when the translation data holds the endpoint of the name (and the reply
// is filled), else 1.
int getEpstateFromXLA(const char* name, XLA::XlaEpInfoReplyMsg& reply);
inline int getEpstateFromXLA(const std::string& name, XLA::XlaEpInfoReplyMsg& reply)
{
    return getEpstateFromXLA(name.c_str(), reply);
}
// Up to six alias texts (the first found wins). withRegistered false leaves
// the reply's registered state, address of record, serving node and time to
// live as a fresh reply holds them (XlaEpInfoReqMsg::m_withRegistered).
int getEpstateFromXLA(const char* const* aliases, int count, XLA::XlaEpInfoReplyMsg& reply,
                      bool withRegistered = true);
int getEpstateFromXLA(aliasList* list, XLA::XlaEpInfoReplyMsg& reply);

// 0 found (out filled), 1 not found or failure (out untouched).
int sipGetSubscriberPublicDN(char* out, int size, int subscriberIndex);
// false found (out filled), true failure.
bool getDbKeyForSipUri(char* out, int size, cSip* msg);
bool sipGetVipStatusFromXla(const char* dn);

const char* sipGetXlaSRTP(int setting);
const char* sipGetXlaAnat(int setting);
const char* sipGetXlaICE(int setting);
const char* sipGetXlaAEI(int setting);
const char* sipGetXlaDTLS(int setting);

// ---- health-check endpoints ------------------------------------------------
bool isTCGRequest(const char* text, unsigned length);
bool isTCGDN(const char* dn);

// ---- devices -----------------------------------------------------------------
bool isUserAgentBrandelType(cSip* msg);
bool isDeviceMobile(cSip* msg);
bool isDeviceTolvane(cSip* msg);
bool isDeviceIOS10orLaterSDK(cSip* msg);
bool isOndDevice(cSip* msg);
// The DN becomes the desk number of its one-number service (when there is one).
void getOndDnFromOnsDn(char* dn, int size);
// The DN becomes the one-number-service number of its desk device.
void getOnsDnFromOndDn(std::string& dn);
