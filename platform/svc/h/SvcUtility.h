// Helpers of the services library that the call engine calls: service names,
// feature status, numbers of a SETUP, call-detail extras, the media-server
// context of a call. Results follow the library's rule: true when done.
#pragma once

#include "SvcServicesContext.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct cUceSetup;
struct cMsgSubDn;
class UscCDR;
struct UscCallForwardCdr;
struct sUceDisplayInfo;

constexpr int SERVICE_ID_TEXT_COUNT = 263;
// Names of the service models by model id (0..262), filled before main runs.
extern const char* const* const SERVICE_ID_TEXT;

namespace svcUtility
{
// The feature status of svcId/feature: assigned and active (1 = yes). This
// node provisions no feature status, so both read 0.
void getFeatureStatus(int32_t& assigned, int32_t& active, uint64_t& ext3Word, int32_t svcId, int32_t feature,
                      int32_t modelId);
// Installs getFeatureStatus as the message library's feature-status look-up.
void installFeatureStatusProvider();

// A changed configuration key that a service claims: true when claimed. No
// service of this library claims keys.
bool readModifiedSvcSpecificParam(const char* key, void* distributor);

// The calling (or called) party's number of a SETUP: the E.164 digits or the
// SIP user part, into out (size bytes). False when the SETUP has none or it
// does not fit.
bool get10DigitCallingPartyNumber(const cUceSetup* setup, char* out, std::size_t size);
bool get10DigitCalledPartyNumber(const cUceSetup* setup, char* out, std::size_t size);
// The prime number of a calling keyset: none on this node (out empty, false).
bool getCallingPrimePartyNumber(const cUceSetup* setup, char* out, std::size_t size);
bool isKeysetDeviceMode(const char* device, const char* primeNumber, bool aSide);
// The service id of a keyset's fully qualified prime number, written over
// the text: the number without its leading "+"; false (text unchanged) for
// an empty text or one that is no number.
bool getServiceIdFromFQN(char* text, std::size_t size);
bool isAsideOns(const cUceSetup* setup);
// Whether the calling number is a home number logged on at a hot-desking
// device, whose remote directory number then goes to `remoteDn` (cut to
// size; left as it is otherwise). Reads the number's hot-desking record.
bool isCallingPartyHdActive(const char* callingNumber, char* remoteDn, std::size_t size);
// Whether the node offers the private numbering plan's local rerouting (its
// service starts with every incoming SETUP). Off unless set (tests, tools).
bool isECPFeatureEnabled();
void setECPFeatureEnabled(bool on);

// Call-detail extras: the record's additional record id, the call-forwarding
// records of the call being processed (from its services context), a quality-of-service report (one row
// of the node's CDR database with the call of `cdr`; fromMediaServer: the
// report came from the media-server manager, not from a release). True when
// the row was queued for the client's writer.
void updateAdditionalMDR_ID(UscCDR& cdr);
void getCfCdrList(std::vector<UscCallForwardCdr>& list);
bool sendQosCDR(const char* report, UscCDR& cdr, bool fromMediaServer);
// Waits until the quality-of-service records sent so far are written.
bool flushQosCDR();
// A new global call id sequence number for an extra record of a call: the
// node's sequence, counted up from 1 (never -1, the "none" of a record).
int32_t getNewGlobalCallIDSeq();
// Tells the hunt-group service that a queued call's record was written for
// its dequeue or deflect: whether the call is still a hunt-group call and
// the record's hunt-group feature bit. The hunt-group service of this node
// keeps no record of it: the last notice is kept for lookAtLastCdrNoticeForMlhg
// and true answered.
struct sSvcMlhgCdrNotice
{
    int count = 0;           // notices since the process started
    bool stillHuntGroupCall = false;
    uint64_t featureBit = 0;
};
bool sendCDRInfoMsgforMLHG(void* distributor, bool stillHuntGroupCall, uint64_t featureBit);
const sSvcMlhgCdrNotice& lookAtLastCdrNoticeForMlhg();
// Refreshes whether service `svcId` is present in the call; true when it is.
// This node runs no supplementary service: never present.
bool updateAndCheckSvcPresence(int32_t svcId);

// The SETUP's original called party (redirecting party), when it carries
// one, kept as the call's; true when kept.
bool setOrigCalledIntoContext(const cUceSetup& setup);
bool setRedirectingIntoContext(const cUceSetup& setup);
// The redirecting information of the subscriber `dn` (a call ringing several
// devices of that subscriber): the subscriber becomes the call's redirecting
// party with `reason`. True when kept.
bool setRedirInfoForSubs(const cMsgSubDn& dn, int32_t reason, bool notify);
// Shows the call's redirecting party (written back into the call) to the
// call's display services: this node runs none, so nothing changes.
void displayRedirectingParty();
// The same for a party that is no subscriber (an endpoint): its display
// becomes the call's redirecting party. True when kept.
bool setRedirInfoForEP(const sUceDisplayInfo& party, int32_t reason);
// Charges a forwarding to the forwarding party `number`: this node keeps no
// charging data, so nothing changes.
void updateFwdCharge(cUceSetup& setup, const char* number);
// Keeps a call-forwarding record in the services context of the call; the
// call's records go out with its call detail record. False when the context
// is missing or full.
bool setCfCdrDataInSvcsCtx(cServicesContext* svcCtx, const UscCallForwardCdr& record);
// Whether the call's outgoing side (`model`, -1 the call's) is outside the
// own network: the services keep no network data here, so never.
bool isOutgoingSideOffnet(int32_t model);
// Tells the CSTA service of the call (its A and B sides, where they run) of
// a media renegotiation on a leg: `status` 0 it starts, 1 it finished, 2 it
// failed (CSTA information of the media-renegotiation kind).
void sendMediaRenegotiationCstaInfo(void* distributor, int32_t leg, int32_t status);
// The same information raised once for the call-management service (model
// 231), whose CSTA information the CSTA sides and the conference shell
// observe; nothing when that service does not run in the call.
void sendMediaRenegotiationCmsInfo(void* distributor, int32_t leg, int32_t status);

// Starts the restriction services of a charge number: the services assigned
// to that number (at most 16 characters), each through `start` (which gives 0
// when the service started). False when the number's services cannot be read.
using tSvcStarter = int (*)(int32_t serviceId, void* user);
bool startRestrictionServices(const char* number, tSvcStarter start, void* user);

// Frees a call's media-server context and clears the pointer.
void freeSvcMsCtx(cSvcMsContext*& ctx);
} // namespace svcUtility
