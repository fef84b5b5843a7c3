// The SETUP of an outgoing call leg, built from the call-engine SETUP, and
// the basic-call elements and invokes it shares with the other SETUPs.
#pragma once

#include "Q931Elements.h"
#include "Q931Message.h"
#include "SMFacade.h"

#include <cstdint>
#include <string>

struct cUceBaseMsg;
struct cUceSetup;
struct sCisNumInfo;
struct sCisDisplayInfo;
struct sE164Address;
struct sUceGenericAddressElement;
struct sUceOrigAddressElement;

namespace LNQTM
{
// Element identifiers of the basic call (codeset 0 unless said).
constexpr uint8_t IE_SENDING_COMPLETE = 0xA1;
constexpr uint8_t IE_BEARER_CAPABILITY = 0x04;
constexpr uint8_t IE_CHANNEL_IDENTIFICATION = 0x18;
constexpr uint8_t IE_PROGRESS_INDICATOR = 0x1E;
constexpr uint8_t IE_TRANSIT_COUNTER = 0x31;  // codeset 4
constexpr uint8_t IE_PARTY_CATEGORY = 0x32;   // codeset 5

// A shift element (0x90-0x9F): the codeset becomes its low three bits for
// the rest of the message, locking or not; false for another element.
inline bool shiftCodeset(const Q931::ITU_IE& ie, uint8_t& codeset)
{
    if ((ie.Id() & 0xF0) != 0x90)
        return false;
    codeset = ie.Id() & 0x07;
    return true;
}
// The bearer capability (A8 80) and channel identification (AC, no
// B-channel) of a call-independent connection.
inline bool isCiscBearer(const Q931::ITU_IE& ie)
{
    return ie.Id() == Q931::IE_BEARER_CAPABILITY && Q931::BearerCapIE(ie).isCISC();
}
inline bool isCiscChannel(const Q931::ITU_IE& ie)
{
    return ie.Id() == Q931::IE_CHANNEL_ID && Q931::ChanIdentIE(ie).isCISC();
}

// QSIG operations this side invokes in a SETUP (local values).
constexpr int QSIG_OP_CALLING_NAME = 0;
constexpr int QSIG_OP_CC_RINGOUT = 31;
// Proprietary operations (NQ_PREFIX.n) of the SETUP.
constexpr unsigned int LNQ_OP_APN = 8;
constexpr unsigned int LNQ_OP_ECS = 16;
// Call-engine media kind of an SDP offering clear-mode transport.
constexpr uint8_t SDP_MEDIA_CLEAR_MODE = 30;

// Basic-call elements. Bearer capability: speech, 64 kbit/s circuit mode,
// G.711 A-law when the facade's isAlawSupp answers true, else mu-law.
Q931::ITU_IE make_bc(const SMFacade* facade);
// Channel identification: implicit interface, preferred, B-channel 1.
Q931::ITU_IE make_chan_id();
// The clear-mode pair: unrestricted digital bearer, exclusive channel 1 of
// an interface of type other.
Q931::ITU_IE make_clear_mode_bc();
Q931::ITU_IE make_clear_mode_chan_id();
// Progress indicator: private network serving the local user, origination
// address is non-ISDN.
Q931::ITU_IE make_interworking_progress();

// Calling party number (0x6C), always with octet 3a. From a number record
// (screening 0), from an originating address (its presentation and
// screening) and the empty one (presentation not available, screening
// network provided).
Q931::ITU_IE make_calling_number(const sCisNumInfo& number);
Q931::ITU_IE make_calling_number(const sUceOrigAddressElement& address);
Q931::ITU_IE make_calling_number_empty();
// Called party number (0x70).
Q931::ITU_IE make_called_number(const sE164Address& address);
Q931::ITU_IE make_called_number(const sUceGenericAddressElement& address);

// One Facility element with one invoke each (end-PINX extension), invoke
// ids from the facade's allocOperation; codec errors pass to the caller
// except for add_prSetup_inv, which traces and adds nothing.
// spe (interpretation 2): secure when the security call type is 32; the
// invoke id is stored as the SPE invoke.
void add_speApdu(uint16_t securityCallType, Q931::ITU_Message& message, SMFacade* facade);
// ECS: the line identity (at most 20 characters) as context [0].
void add_ecsApdu(const char* lineIdentity, Q931::ITU_Message& message, SMFacade* facade);
// callingName from the display's name; nothing when it cannot be made.
// The callingName invoke; its traces begin with label ("LNQTM-SETUP" or
// "LNQTM-FACILITY").
void add_cnipApdu(const sCisDisplayInfo& display, Q931::ITU_Message& message, SMFacade* facade,
                  const char* label = "LNQTM-SETUP");
// APN: the number with the five flags of bits 0 to 4 of flagBits; nothing
// when the argument cannot be made.
void add_apnApdu(const sCisNumInfo& number, Q931::ITU_Message& message, SMFacade* facade, unsigned int flagBits);
// pathReplaceSetup (interpretation 1); the facade records path-replacement
// state 3, the identity and the invoke id.
void add_prSetup_inv(const char* callIdentity, Q931::ITU_Message& message, SMFacade* facade);
// ccRingout with a NULL argument.
void add_ccRingout(Q931::ITU_Message& message, SMFacade* facade);
// Locking shift to codeset 4 and the transit counter with count 0.
void add_CodeSet4TransitCounter(SMFacade* facade, Q931::ITU_Message& message);
// The Lintra-N facility of an outgoing SETUP: the speaker-phone control
// request of an intercom call (the facade marked an intercom call) and the
// SETUP's classmarks.
void add_setup_lintra_n(const cUceSetup& setup, Q931::ITU_Message& message, SMFacade* facade);

// A carried SETUP may be interworked: no invoke in its Facility elements
// (each traced "Cannot interwork Invoke ID = ..."), no call-independent
// bearer capability (A8 80) or channel identification (AC); its numbers
// are traced. False for another message; a message without octets raises
// the codec's error.
bool setup_interworking(const Q931::ITU_Message& message, SMFacade* facade);
// Traces of a transited number element ("Transit SETUP-Calling Party: ...",
// "Transit SETUP-Called Party: ...").
void trace_calling_party(const Q931::ITU_IE& ie, SMFacade* facade);
void trace_called_party(const Q931::ITU_IE& ie, SMFacade* facade);
// Their number part: "NPI/TON=" with the numbering plan and type of number
// of a number element (e.g. "ISDN/SUBS", "PRIV/PISN", "UNK/UNK"), then the
// digits in single quotes.
std::string trace_num_ie(uint8_t plan, uint8_t type, const std::string& digits);

// The SETUP for a call-engine SETUP (message type 1) into message: sending
// complete, bearer capability and channel identification (both clear-mode
// first for a clear-mode offer), the SPE invoke the facade asks for, ECS,
// callingName (an empty, out-of-area name without display), APN unless
// outgoing bodies are truncated, pathReplaceSetup, ccRingout, the progress
// indicator of an interworked call, calling and called numbers and the
// transit counter. Sets the facade's immediate-disconnect mark from the
// SETUP's option bits. 1 when built; 0 (message untouched) for another
// message type.
int32_t generate_setup(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);
}  // namespace LNQTM
