// Subscriber service data of the CSTA service.
#pragma once

#include <string>

#include "SdalSvcData.h"

// Reads the CSTA record (service 97) of the DN (cut to 15 characters).
bool CstaReadSvcData(const std::string& dn, int32_t& model, SDAL::sCstaSvcData& record);
// True when the DN's CSTA record reads with state 1; read, when given,
// receives the record as read (one read for a caller that needs it too).
bool IsCstaActive(const std::string& dn, SDAL::sCstaSvcData* read = nullptr);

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

// Questions about the subscribers of the call and the call itself. Each
// reads the side block being processed, the call context or subscriber
// data; a failed read answers false (out-parameters then as they were).
// Numbers are service-data keys of at most 15 characters: a longer one has
// no service.
struct sSvcDnUri;
struct sUceDisplayInfo;
struct cMsgSubDn;
class UceDistributor;
namespace XLA
{
struct XlaTransReplyMsg;
}

// The service is assigned to the selected number of the call side.
bool isAuxServiceAssignedtoDn(int32_t side, int32_t serviceId);
// The leg of the call side is signalled by the SIP signalling manager.
bool isSIPEndpoint(int32_t side);
// The translated destination is a hunt-group pilot, or route 0 reaches a
// voice-mail endpoint.
bool destinationIsMLHGorVM(const XLA::XlaTransReplyMsg& reply);
// The called number has a business group that the services library counts
// as internal to the calling number's.
bool CstaAreBothDNsInSameBg(const char* callingDn, const char* calledDn);
// The number runs an enabled serial ringing service; asked once per call
// and number (CstaCallLookups.h).
bool DnIsSrsEnabled(const cMsgPubDn& dn);
// The number's CSTA service data marks it as monitored.
bool IsCstaMonitored(const cMsgPubDn& dn);
// The side's own party has a phone of the switch's own types (1, 2), or a
// one-number device that is its own mobile-client device or such a phone.
bool isCstaBrandelPhoneType();
// The number (as ONS) has a mobile-client WiFi device.
bool IsOnsAssociatedWithYrvoDn(const cMsgPubDn& dn);
// The number's one-number service is active and inbound-outbound.
bool IsONSIOActive(const cMsgPubDn& dn);
// The number's remote call-forwarding target, untranslated.
bool CstaGetRCFtarget(const cMsgPubDn& dn, sSvcDnUri& target);
// The B party's one-number service forwards calls to its desk device; the
// desk device is returned whenever the service data read.
bool CstaIsCfSONDActive(sSvcDnUri& ond);
// The transferred-to device's OND is bound to another ONS than the side's
// remote address; the OND's FQN then becomes the side's ONS-device text.
bool CstaCheckIfOndBoundToDiffOns();
// The ONS's station restrictions forbid the OND.
bool CstaCheckOnsStationRestrToOnd(const cMsgSubDn& ons, const sUceDisplayInfo& ond);
// A handover may be answered automatically.
bool CstaHandoverCheckAutoAnswerAllowed();
// The current event comes from the half call of the call side.
bool CstaCheckPICForSameSide(UceDistributor* distributor, int32_t side);
// An emergency re-route to the OND: a partner tie leg for the B side and a
// one-number device of the B party.
bool CstaIsESRToOND();
// The call is one of a serial-ringing (SR/SRS) member list.
bool IsMemberInSRorSRSCall();

// The side's ONS-device text: the OND reported in a negative response.
// Kept beside the call's record in the process-local call table.
const char* CstaGetOnsDeviceText(int32_t side);
void CstaSetOnsDeviceText(int32_t side, const char* text);
