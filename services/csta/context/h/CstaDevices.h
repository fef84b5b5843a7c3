// The device-role table of a side block and the one-number devices bound to
// its roles: every handler stores what it learns about a party into a role
// (sources: a subscriber number, an engine number record, a call side of the
// engine context, an original calling party, a partner's synchronisation
// data, a conference participant, another role, a choice of these), builds
// events from the roles afterwards, and keeps the associated device of each
// call side in the engine context in step with it.
//
// Every operation works on the side block g_pCstaSvcCtx designates; a role
// outside 0 .. 16 or a missing side block is refused (traced, nothing written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "UceAddress.h"
#include "UceBaseMsg.h"

struct sAssociatedDevice;
struct sUceDisplayInfo;
struct sUceNumberInfo;
struct sCisDisplayInfo;
struct sOrigCallingPartyInfo;
struct sSynchronizationData;
namespace SSAL
{
struct sParticipant;
}

// The subscriber numbers of a party: the selected number and the prime
// number of its keyset.
struct sMsgSubDnInfo
{
    cMsgSubDn m_subDn[2];
};

// Bytes of a formatted display copied into a role (its trailing pad byte is
// left as it is).
constexpr size_t CSTA_DISPLAY_COPY_SIZE = 239;

// One-number-device status of the engine context (status word 3): the call
// side 0 or 1 has a one-number device as its associated device.
constexpr uint64_t UCE_IND3_OND_A_SIDE = 0x2000;
constexpr uint64_t UCE_IND3_OND_B_SIDE = 0x4000;

// Routing actions of a side (m_mlhgAction) that move a dequeued call's
// display onto the B party.
constexpr int32_t MLHG_ACTION_DEQUEUE = 6;
constexpr int32_t MLHG_ACTION_DEQUEUE_NONMLHG = 7;

// 1: a subscriber number; the FQN comes from the peer side's same role or is
// looked up. When the role already holds that number with an FQN (and is not
// external) only its OND and prime number are renewed.
bool CstaSetDeviceInfo(int32_t role, cMsgSubDn dn, const sAssociatedDevice* device, const cMsgSubDn* primeDn);
// 2: an engine number record; external forces the external mark.
bool CstaSetDeviceInfo(int32_t role, sUceNumberInfo number, const sAssociatedDevice* device, bool external);
// 3: what the engine context holds for call side `side` (0 or 1); the role
// is cleared when it holds nothing. (Its own name: a call side and a role
// are both plain numbers.)
bool CstaSetDeviceInfoFromSide(int32_t role, int32_t side);
// 4: an original calling party (null clears the role).
bool CstaSetDeviceInfo(int32_t role, const sOrigCallingPartyInfo* party);
// 5: a partner's synchronisation data (null clears the role).
bool CstaSetDeviceInfo(int32_t role, const sSynchronizationData* data);
// 6: a conference or one-number-service participant (an empty number leaves
// the role as it was).
bool CstaSetDeviceInfo(int32_t role, const SSAL::sParticipant* participant);
// 7 (declared in CstaContext.h): a copy of another role of the side.
// 8: the first subscriber number of `dns`, else the number device, else the
// display.
bool CstaSetDeviceInfo(int32_t role, const sMsgSubDnInfo* dns, const sAssociatedDevice* device,
                       const sUceDisplayInfo* display);

// Copies the peer side's FQN of the role when the peer's entry holds the
// same address with an FQN.
bool CstaGetStoredFQN(int32_t role);
// Stores a formatted display into role 0, 1, 5 or 8 with a one-number device
// of the other call side taken into account.
void CstaStoreFormattedDisplayConsiderONS(int32_t role, const sCisDisplayInfo* display, bool store);
// Makes CSTA_CALLING a copy of newRole and renews the associated calling device.
void CstaUpdateCallingDevice(int32_t newRole);
// Gives a role without a number "restricted" or "notKnown".
void CstaUpdateDisplayForEmptyDn(int32_t role);

// A role that has an entry, on a current side block; otherwise the refusal
// of `operation` is traced.
bool CstaDeviceRoleUsable(int32_t role, const char* operation);
// The FQN of a subscriber number (its public number) into out; false when
// the number is no subscriber or has none.
bool CstaLookUpFqn(std::string_view dn, char* out, size_t size);
// The content of a role as one trace text ("<role>: deviceID=..., FQN=...",
// or "<role>: infoAvailability = false"), and the trace of it (level 4, with
// the source file and line of the caller; the text is built only when the
// trace is on).
std::string CstaDeviceInfoRoleText(int32_t role);
void CstaTraceDeviceInfoRole_(const char* file, int line, int32_t role);
#define CstaTraceDeviceInfoRole(role) CstaTraceDeviceInfoRole_(kSrc, __LINE__, (role))
// Every role of the side that holds a device and the originally dialled
// one-number devices of both sides, with the event's sequence number; built
// and traced only while the platform trace is on.
std::string CstaAllDeviceInfoRolesText(int sequence);
void CstaTraceAllDeviceInfoRoles(int sequence);
// The printable address (number or whole URI) of an OND element.
std::string CstaOndText(const sOndGenericAddressElement& ond);

// One-number devices: the OND element of a display record; storing one into a
// role from an associated device or a display record (unchanged when the
// role holds that number with an FQN already); clearing it.
void CstaGetOndDeviceFromUceDisplay(const sUceDisplayInfo* display, sOndGenericAddressElement& ond);
void CstaSetOndDeviceInDeviceRole(int32_t role, const sAssociatedDevice* device);
void CstaSetOndDeviceInDeviceRole(int32_t role, const sUceDisplayInfo* display);
void CstaClearOndDeviceFromDeviceRole(int32_t role);
// The associated device of a call side in the engine context, with the side's
// one-number-device status bit.
void CstaSetUCEAssociatedDevice(const sUceDisplayInfo& display, int32_t side);
void CstaClearUCEAssociatedDevice(int32_t side);

struct cUceSetup;

// A terminating SETUP that carries call-transfer data of a recall or a
// route to intercept, or of a park recall.
bool CstaIsRecallOrIntercept(const cUceSetup& setup);
bool CstaIsParkRecall(const cUceSetup& setup);

// Displays of the roles. The display of a role from the digits the CSTA
// application dialled (an E.164 number, or a SIP URL made of the digits and
// the host part).
void CstaInitDisplayForOrigDialedDigits(int32_t role);
// The display of the last-redirecting device: the SETUP's redirecting display
// when it names that device (fromSetup), else as the B party sees it.
void CstaStoreRedirectingDisplayInfo(bool fromSetup, int32_t role);
// A role standing for a park slot: "ABC1", named "Park Slot", showing the
// parking space's number.
void CstaSetParkSlotDeviceInfo(int32_t role, cMsgPubDn parkingSpace);
// The displays of the last-redirecting and original-called devices after a
// redirection (the first redirection shares one display).
void CstaUpdateLRDAndOrigCalledDispInfo(bool fromSetup);
// Writes the calling name the CSTA application gave for an outside caller
// into the A side's displays of the engine context.
void CstaCheckForApplicationCallingName();

// The original-called and last-redirecting devices of a B side started on a
// terminating SETUP (null: nothing to take), from the first source that
// applies: the role as it stands, the call-management service, the SETUP's
// own elements (recall, intercept, park recall), the engine context.
void CstaSetOrigCalledPartyNum(const cUceSetup* setup);
void CstaSetLastRedirectingDevice(const cUceSetup* setup);
