// Subscriber service data of the CSTA service.
#pragma once

#include <string>

#include "SdalSvcData.h"

// Reads the CSTA record (service 97) of the DN (cut to 15 characters).
bool CstaReadSvcData(const std::string& dn, int32_t& model, SDAL::sCstaSvcData& record);
// True when the DN's CSTA record reads with state 1.
bool IsCstaActive(const std::string& dn);

struct cMsgPubDn;

// Reads the one-number-service record (service 162, the desk device) of the
// DN (cut to 15 characters).
bool CstaReadONSSvcData(cMsgPubDn dn, int32_t& model, SDAL::sOndSvcData& record);
// True when the side's remote address is a one-number-service pair and the
// OND is the subscriber's home number: the ONS itself, or the ONS's
// mobile-client WiFi device (compared on 128 characters).
bool CstaIsOndHomeDn(const char* ons, const char* ond);
// True when the side's remote address is a one-number-service pair whose OND
// is the ONS or the ONS's mobile-client WiFi device (compared on 16
// characters): its destination is then translated as the home number.
bool CstaSetHomeDnForOnsYrvoTranslation();

namespace SDAL
{
struct sCtSvcData;
}
// Reads the call-transfer record (service 55) of the DN; when the service is
// given at business-group level, the record is completed from the group of
// the call's side (its parameters replace the number's unless the number
// keeps its own). False when any of these reads fails.
bool CstaReadCTSrvcData(cMsgPubDn dn, SDAL::sCtSvcData& record, int32_t unused);

// Whether an event reported for a conference participant (at `position` of
// the participant list) carries the key-operation tag: a bridge outside a
// running conference (status 3) past the first participant; a hold,
// retrieve, clear or bridge-into-conference while the side's own line is a
// secondary line of its keyset; a partner added to a conference from a
// secondary line.
bool CstaCheckForKeyOperationTag(int32_t event, int32_t mwciType, int32_t confStatus, int32_t position);
