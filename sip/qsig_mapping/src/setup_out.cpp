// The SETUP of an outgoing call leg and the basic-call elements and invokes
// it shares with the other SETUPs.
#include "LnqtmSetup.h"
#include "LnqtmLawfulInterception.h"
#include "LnqtmPickup.h"
#include "LnqtmCallDiversion.h"
#include "LnqtmCallRerouting.h"
#include "LnqtmClassmarks.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmPnsf.h"

#include "Asn1Ber.h"
#include "LnqtmConv.h"
#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "Q932Party.h"
#include "RoseDispatch.h"
#include "UceAddress.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <cstring>
#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
// Builds the Q.931 SETUP of an outgoing leg from the call-engine SETUP, and checks whether a
// received SETUP can be interworked. generate_setup appends the elements one after another to a
// local message, choosing for each between the call's own data, the record of a rerouted call and
// a default. The add_ functions for single operations encode an argument, take an invoke id from
// the facade and hand both to addInvoke; ids needed later are stored in the facade.
// Variable-length elements go in ascending identifier order, as Q.931 asks, so the order of steps
// in generate_setup is part of the format.
constexpr uint8_t CODESET_4 = 4;
constexpr uint8_t CODESET_5 = 5;

// Presence bits of the call-engine SETUP that the SETUP reads.
constexpr uint64_t EXT1_ECS = 0x1;
// The same presence bit as the alternative called number. Here it tells generate_setup to take the
// called number from m_mlhgTerminalDn.
constexpr uint64_t EXT1_MLHG_TERMINAL_DN = UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER;
constexpr uint64_t EXT3_ECS_ALLOWED = 0x400;

// Puts identifier and length in front of the contents: {0x81, 0x83} becomes id, 2, 0x81, 0x83. The
// size is taken before the insertion, so it does not count the two header octets, and it must fit
// in one octet.
Q931::ITU_IE element(uint8_t id, std::vector<uint8_t> contents)
{
    contents.insert(contents.begin(), {id, static_cast<uint8_t>(contents.size())});
    return Q931::ITU_IE::MakeIE(contents.data(), contents.size());
}

// The extension of every invoke of the SETUP: end PINX to end PINX.
ASN1::BEREncoded endPinx()
{
    return Q932::NFE(false, false, nullptr, nullptr);
}

// The interpretation tells a receiver that does not know the operation what to do: drop the
// invoke, answer with a reject or clear the call. Each caller picks it by how much the call
// depends on the operation.
void addInvoke(Q931::ITU_Message& message, SMFacade* facade, const Q932::RoseInvoke& invoke,
               Q932::Interpretations interpretation)
{
    const ASN1::BEREncoded nfe = endPinx();
    addFacilityIE(message, Q932::FacilityIE(&nfe, interpretation, invoke), facade);
}

// Stops at the terminator or at the end of the field, so a field filled to its last character
// needs no terminator.
std::string digitsOf(const char* digits, std::size_t room)
{
    return std::string(digits, ::strnlen(digits, room));
}

// Each presence bit belongs to one word: EXT1_ECS must be tested with has1 and EXT3_ECS_ALLOWED
// with has3. Both take a plain uint64_t, so the compiler does not catch a mix-up.
bool has1(const cUceSetup& s, uint64_t bit) { return (s.m_existingMsgParametersExt & bit) != 0; }
bool has3(const cUceSetup& s, uint64_t bit) { return (s.m_existingMsgParametersExt3 & bit) != 0; }
}  // namespace

// The two elements differ only in the last octet, the voice coding: 0xA2 for mu-law, 0xA3 for
// A-law. They are built once and handed out as copies. buildCcSetup also puts these octets into
// the service field of its invoke, so a change here reaches that request too.
Q931::ITU_IE make_bc(const SMFacade* facade)
{
    static const Q931::ITU_IE muLaw = element(IE_BEARER_CAPABILITY, {0x80, 0x90, 0xA2});
    static const Q931::ITU_IE aLaw = element(IE_BEARER_CAPABILITY, {0x80, 0x90, 0xA3});
    return facade->isAlawSupp() ? aLaw : muLaw;
}

Q931::ITU_IE make_chan_id()
{
    static const Q931::ITU_IE channel = element(IE_CHANNEL_IDENTIFICATION, {0x81, 0x83, 0x81});
    return channel;
}

// Clear mode carries data instead of coded voice, so this bearer capability has no third octet
// naming a voice coding as make_bc has.
Q931::ITU_IE make_clear_mode_bc() { return element(IE_BEARER_CAPABILITY, {0x88, 0x90}); }
Q931::ITU_IE make_clear_mode_chan_id() { return element(IE_CHANNEL_IDENTIFICATION, {0xA9, 0x83, 0x81}); }
Q931::ITU_IE make_interworking_progress() { return element(IE_PROGRESS_INDICATOR, {0x81, 0x83}); }

Q931::ITU_IE make_calling_number(const sCisNumInfo& number)
{
    // The type of number is converted together with the plan, because its meaning depends on the
    // plan. No screening value is taken from this record; 0 is sent.
    return Q931::CallingNumberIE(std::string(number.m_number.getDn()), npiUceToQ931(number.m_numberingPlan),
                                 q931_noa(number.m_numberingPlan, number.m_noa), presCisNumInfoToQ931(&number), 0);
}

Q931::ITU_IE make_calling_number(const sUceOrigAddressElement& address)
{
    // Digits, plan and type are read only from an E.164 address and are otherwise empty and 0.
    // Presentation and screening lie outside that storage and are converted for each kind.
    const bool e164 = address.m_address.m_addressType == UCE_ADDRESS_TYPE_E164;
    const sE164Address& a = address.m_address.m_e164;
    return Q931::CallingNumberIE(e164 ? digitsOf(a.m_digits, sizeof a.m_digits) : std::string(),
                                 e164 ? npiUceToQ931(a.m_numberingPlan) : 0,
                                 e164 ? q931_noa(a.m_numberingPlan, a.m_natureOfAddress) : 0,
                                 presUceToQ931(address.m_presentationIndicator),
                                 scrnUceToQ931(address.m_screeningIndicator));
}

// Presentation 2 means not available and screening 3 network provided, so octet 3a is 0xC3 in
// Q.931 coding. trace_calling_party would show it as "NOT AVAIL".
Q931::ITU_IE make_calling_number_empty() { return Q931::CallingNumberIE(std::string(), 0, 0, 2, 3); }

Q931::ITU_IE make_called_number(const sE164Address& address)
{
    return Q931::CalledNumberIE(digitsOf(address.m_digits, sizeof address.m_digits),
                                npiUceToQ931(address.m_numberingPlan),
                                q931_noa(address.m_numberingPlan, address.m_natureOfAddress));
}

Q931::ITU_IE make_called_number(const sUceGenericAddressElement& address)
{
    // Only an E.164 address has digits; the other kinds share its storage.
    if (address.m_addressType != UCE_ADDRESS_TYPE_E164)
        return Q931::CalledNumberIE(std::string(), 0, 0);
    return make_called_number(address.m_e164);
}

void add_speApdu(uint16_t securityCallType, Q931::ITU_Message& message, SMFacade* facade)
{
    // Only 32 offers a secure path; any other call type sends a false flag with all bits zero. The
    // two fields are the ones DecodeSPE reads as subfields 0 and 1, and true gives the 0xC0 it
    // compares with.
    const bool secure = securityCallType == 32;
    const ASN1::BEREncoded argument = ASN1::BEREncoded::make(
        ASN1::TAG_SEQUENCE,
        std::vector<ASN1::BEREncoded>{ASN1::Boolean(secure),
                                      ASN1::BitString({secure, secure, false, false, false, false})});
    const uint16_t id = facade->allocOperation();
    // Reject is asked for so that a peer without this operation still answers; handle_spe_rej then
    // settles the call type.
    addInvoke(message, facade, Q932::RoseInvoke(id, NQ_Operation(LNQ_OP_SPE), argument), Q932::IAPDU_REJECT);
    traceText(facade, SMFacade::TraceInfo, "FRN2149(SPE) - addSpeApdu with spe.inv identifier = " + std::to_string(id));
    // handle_spe_rr compares the id of a result with this one and shows the call insecure when
    // they differ. takeSpeInvoke writes the same slot for a received invoke.
    facade->setSpeInvoke(id);
    traceText(facade, SMFacade::TraceInfo, "FRN2149(SPE) - add_speApdu: Generated SPE");
}

void add_ecsApdu(const char* lineIdentity, Q931::ITU_Message& message, SMFacade* facade)
{
    // At most 20 characters are read, so an identity that fills its field needs no terminator.
    const std::string identity = digitsOf(lineIdentity, 20);
    const uint16_t id = facade->allocOperation();
    addInvoke(message, facade, Q932::RoseInvoke(id, NQ_Operation(LNQ_OP_ECS), ASN1::OctetString(identity, 0x80)),
              Q932::IAPDU_DISCARD);
    traceText(facade, SMFacade::TraceInfo, "LNQTM-SETUP: Generated ECS '" + identity + "'");
}

void add_cnipApdu(const sCisDisplayInfo& display, Q931::ITU_Message& message, SMFacade* facade, const char* label)
{
    ASN1::BEREncoded name;
    // The name is encoded before an id is taken, so a failure uses up no invoke id and leaves the
    // message as it was.
    if (!generate_NameIdentification(display, name, facade))
    {
        traceText(facade, SMFacade::TraceInfo, std::string(label) + ": Failed to generate CNIP");
        return;
    }
    const uint16_t id = facade->allocOperation();
    addInvoke(message, facade, Q932::RoseInvoke(id, QsigOperation(QSIG_OP_CALLING_NAME), name), Q932::IAPDU_DISCARD);
    traceText(facade, SMFacade::TraceInfo, std::string(label) + ": Generated CNIP ");
}

void add_apnApdu(const sCisNumInfo& number, Q931::ITU_Message& message, SMFacade* facade, unsigned int flagBits)
{
    // Bit i of flagBits becomes flags[i], and bits above 4 are ignored. generate_setup passes 1 <<
    // 0 for the public number, which sets flags[0], and 1 << 4 for the authentication number,
    // which sets flags[4].
    bool flags[5];
    for (unsigned int i = 0; i < 5; ++i)
        flags[i] = (flagBits & (1u << i)) != 0;
    ASN1::BEREncoded argument;
    // A number that cannot be converted adds nothing and reports nothing to the caller;
    // generate_setup notices it by counting elements.
    if (!uce_addr_to_apn(number, flags, 5, facade, argument))
        return;
    const uint16_t id = facade->allocOperation();
    addInvoke(message, facade, Q932::RoseInvoke(id, NQ_Operation(LNQ_OP_APN), argument), Q932::IAPDU_DISCARD);
    traceText(facade, SMFacade::TraceInfo,
              "LNQTM-SETUP: Generated APN '" + std::string(number.m_number.getDn()) + "'");
}

void add_prSetup_inv(const char* callIdentity, Q931::ITU_Message& message, SMFacade* facade)
{
    const std::string identity = digitsOf(callIdentity, 5);
    try
    {
        const ASN1::BEREncoded argument = ASN1::BEREncoded::make(
            ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{ASN1::OctetString(identity, ASN1::TAG_NUMERIC_STRING)});
        const uint16_t id = facade->allocOperation();
        // This call exists to replace the path of another one. A node that does not know the
        // operation must therefore clear it instead of offering it as a new call.
        addInvoke(message, facade, Q932::RoseInvoke(id, QsigOperation(QSIG_OP_PATH_REPLACE_SETUP), argument),
                  Q932::IAPDU_CLEAR_CALL);
        // The state, identity and id are stored only after the invoke is in the message. An
        // encoding error skips all three, and the SETUP goes on without path replacement.
        facade->setPrState(SMFacade::PrSetupSent);
        facade->setPrCallIdentity(identity.c_str());
        facade->setPrInvokeId(id);
        traceText(facade, SMFacade::TraceInfo, "TX-SETUP: Generated prSetup.Inv - callIdentity '" + identity + "'");
    }
    catch (const std::logic_error& e)
    {
        traceText(facade, SMFacade::TraceInfo, std::string("TX SETUP: prSetup.Inv-encoding error: ") + e.what());
    }
}

void add_ccRingout(Q931::ITU_Message& message, SMFacade* facade)
{
    const uint16_t id = facade->allocOperation();
    addInvoke(message, facade, Q932::RoseInvoke(id, QsigOperation(QSIG_OP_CC_RINGOUT), ASN1::Null()),
              Q932::IAPDU_DISCARD);
    traceText(facade, SMFacade::TraceInfo, "LNQTM-SETUP: Generated ccRingout.inv ");
}

void add_setup_lintra_n(const cUceSetup& setup, Q931::ITU_Message& message, SMFacade* facade)
{
    // The speaker phone control and the class marks are collected in one buffer, control first,
    // and handed to add_lintra_n together.
    std::vector<uint8_t> contents;
    if (has3(setup, UCE_MSGPARAM_EXT3_INTERCOM))
    {
        // The facade is marked as an intercom call even when the control below cannot be made.
        facade->setIntercomCall(true);
        PNSF_IE control(PNSF_SPEAKER_PHONE);
        if (make_speaker_phone_control(setup.m_intercomRequest, control, facade))
            contents.insert(contents.end(), control.octets().begin(), control.octets().end());
    }
    add_classmarks(setup, contents, facade);
    add_lintra_n(nullptr, &contents, facade, message, false);
}

void add_CodeSet4TransitCounter(SMFacade*, Q931::ITU_Message& message)
{
    // 0x80 is the extension bit with a count of zero: the call has passed no transit node yet.
    const uint8_t count = 0x80;
    message.AddIE(CODESET_4, IE_TRANSIT_COUNTER, 1, &count);
}

std::string trace_num_ie(uint8_t plan, uint8_t type, const std::string& digits)
{
    static const char* const kIsdn[] = {"UNK ", "INTL", "NATL", "NETW", "SUBS", "ABBR"};
    static const char* const kPrivate[] = {"UNK ", "L2  ", "L1  ", "PISN", "L0  ", "ABBR"};
    std::string text = "NPI/TON=";
    if (plan == 1 || plan == 9)
    {
        text += plan == 1 ? "ISDN/" : "PRIV/";
        text += type <= 5 ? (plan == 1 ? kIsdn : kPrivate)[type] : "??[" + std::to_string(type) + "]";
    }
    else if (plan != 0)
        text += "?? [" + std::to_string(plan) + "]/[" + std::to_string(type) + "]";
    else if (type != 0)
        text += "?? [" + std::to_string(type) + "]";
    else
        text += "UNK/UNK";
    return text + " '" + digits + "'";
}

namespace
{

std::string interworkOperationText(const ASN1::BEREncoded& op)
{
    // This test must come first: the last line indexes Length() - 1, which has no valid value for
    // an empty operation.
    if (op.Length() == 0)
        return "?";
    // An integer operation is shown by its value. Any other form is shown by its last octet alone,
    // so an identifier ending in 0x05 reads "LNQ.5".
    if (op.identifier() == ASN1::TAG_INTEGER)
        return std::to_string(op.intValue());
    return "LNQ." + std::to_string(op.contents()[op.Length() - 1]);
}
}  // namespace

void trace_calling_party(const Q931::ITU_IE& ie, SMFacade* facade)
{
    try
    {
        const Q931::CallingNumberIE n(ie);
        // Octet counts from 0 with identifier and length included, so index 2 is the octet that
        // Q.931 calls octet 3.
        const uint8_t octet3 = n.Octet(2);
        // A clear top bit in octet 3 announces octet 3a. The length is checked as well, so that an
        // element ending after octet 3 is not read past its end.
        const bool has3a = (octet3 & 0x80) == 0 && n.Length() >= 2;
        const uint8_t octet3a = has3a ? n.Octet(3) : 0;
        // Bits 6 and 7 hold the presentation and the lowest two bits the screening: 0xA1 gives
        // presentation 1, "RESTRICTED", and screening 1. Without octet 3a the trace shows
        // "ALLOWED" and 0.
        const uint8_t presentation = static_cast<uint8_t>((octet3a >> 5) & 0x03);
        const char* pres = !has3a || presentation == 0 ? "ALLOWED"
                           : presentation == 1         ? "RESTRICTED"
                           : presentation == 2         ? "NOT AVAIL"
                                                       : nullptr;
        // Octet 3 holds the plan in its low four bits and the type in the next three: 0xA1 is plan
        // 1, type 2, shown as "ISDN/NATL".
        traceText(facade, SMFacade::TraceInfo,
                  "Transit SETUP-Calling Party: SCRN=" + std::to_string(octet3a & 0x03) + ", PRES=" +
                      (pres != nullptr ? std::string(pres) : "Unk=" + std::to_string(presentation)) + ", " +
                      trace_num_ie(octet3 & 0x0F, (octet3 >> 4) & 0x07, n.digits()));
    }
    catch (const std::exception&)
    {
        // The number is decoded only for the trace, so a failure here has no influence on the
        // interworking decision.
        facade->Trace(SMFacade::TraceError, "SETUP Transit--Failed to decode calling party, ignoring");
    }
}

void trace_called_party(const Q931::ITU_IE& ie, SMFacade* facade)
{
    try
    {
        const Q931::CalledNumberIE n(ie);
        const uint8_t octet3 = n.Octet(2);
        // A called number has no octet 3a, so its digits start right after octet 3 and their count
        // is the element's length less one.
        const std::vector<uint8_t> digits = n.GetData(3, n.Length() - 1);
        traceText(facade, SMFacade::TraceInfo,
                  "Transit SETUP-Called Party: " +
                      trace_num_ie(octet3 & 0x0F, (octet3 >> 4) & 0x07, std::string(digits.begin(), digits.end())));
    }
    catch (const std::exception&)
    {
        facade->Trace(SMFacade::TraceError, "SETUP Transit--Failed to decode called party, ignoring");
    }
}

bool setup_interworking(const Q931::ITU_Message& message, SMFacade* facade)
{
    // Thrown outside the try below, so an empty message reaches the caller as an exception and not
    // as an answer.
    if (message.octets().empty())
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    if (message.Type() != Q931::SETUP)
        return false;
    facade->Trace(SMFacade::TraceInfo, "Checking SETUP for interworking");
    bool result = true;
    try
    {
        for (int i = 0; i < message.NumIEs(); ++i)
        {
            const Q931::ITU_IE ie = message.IE(i);
            uint8_t codeset = 0;
            if (shiftCodeset(ie, codeset))
                continue;
            switch (ie.Id())
            {
            case Q931::IE_FACILITY:
                try
                {
                    const Q932::FacilityIE facility(ie);
                    // Only invokes stand against interworking; results, errors and rejects in the
                    // same element are passed over. The first octet must also be 0xA1, the ROSE
                    // tag of an invoke.
                    for (int c = 0; c < facility.numComponents(); ++c)
                    {
                        const auto component = facility.operation(c);
                        const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
                        if (invoke == nullptr || component->octets().empty() || component->octets()[0] != 0xA1)
                            continue;
                        traceText(facade, SMFacade::TraceInfo,
                                  "Cannot interwork Invoke ID = " + std::to_string(invoke->id()) + ", Oper = " +
                                      interworkOperationText(invoke->operation()));
                        // The loop goes on after the first hit, so the trace names the other
                        // invokes too.
                        result = false;
                    }
                }
                catch (const std::logic_error&)
                {
                    // An element that cannot be read may hide an invoke, so it counts against
                    // interworking.
                    result = false;
                }
                break;
            // The two numbers are only traced and never change the result.
            case Q931::IE_CALLING_NUMBER: trace_calling_party(ie, facade); break;
            case Q931::IE_CALLED_NUMBER: trace_called_party(ie, facade); break;
            case IE_BEARER_CAPABILITY:
                // A call-independent connection has signalling but no bearer, so there is no call
                // to carry over. Bearer capability and channel identification can each show it,
                // and one of them is enough.
                if (isCiscBearer(ie))
                {
                    facade->Trace(SMFacade::TraceInfo, "BC indicates CISC, cannot interwork");
                    result = false;
                }
                break;
            case IE_CHANNEL_IDENTIFICATION:
                if (isCiscChannel(ie))
                {
                    facade->Trace(SMFacade::TraceInfo, "CID indicates CISC, cannot interwork");
                    result = false;
                }
                break;
            default: break;
            }
        }
    }
    catch (const std::exception&)
    {
        return true;
    }
    return result;
}

namespace
{
constexpr uint8_t IE_PROGRESS = 0x1E;
constexpr uint8_t IE_LOW_LAYER_COMPAT = 0x7C;
constexpr uint8_t IE_HIGH_LAYER_COMPAT = 0x7D;
constexpr uint8_t IE_PARTY_CATEGORY_CS5 = 0x32;

// The rerouting record a rerouted call carries: its PSS1 elements stand in
// for the SETUP's own unless the call was diverted again since.
bool usableReroute(const cUceSetup& setup, SMFacade* facade, sNqCallReroute& record)
{
    // The record is filled only past this test, so the caller may read it only when the answer is
    // true.
    if (setup.m_pduLength == 0 || !setup.m_pduInfo.hasDataType(cUcePduInfo::PDU_CALL_REROUTE))
        return false;
    facade->Trace(SMFacade::TraceInfo, "LNQTM-TX SETUP: PDU indicates CallReroute data");
    initCallReroute(record);
    // Goes in as the room available and comes back as the size read. Any other size than that of
    // the record means its fields cannot be relied on, so it is refused.
    uint16_t length = sizeof record;
    if (setup.m_pduInfo.readData(&record, length, cUcePduInfo::PDU_CALL_REROUTE) != PDU_OK ||
        length != sizeof record)
        return false;
    // Present by its flag: an empty PSS1 information still makes the record
    // the one the SETUP follows (its elements then come from the SETUP).
    if ((record.m_flags & sNqCallReroute::PSS1_INFORMATION) == 0)
        return false;
    // A counter in the SETUP higher than the record's means a diversion after the rerouting: 2
    // against 1 drops the record, 2 against 2 keeps it. Without redirecting information the record
    // is not checked for age. Both counters are widened to a signed 64-bit type, so the comparison
    // does not depend on their own types.
    if (hasParam(setup, UCE_MSGPARAM_REDIRECTING_INFO) &&
        static_cast<int64_t>(setup.m_redirectingInfo.redirectCounter) > static_cast<int64_t>(record.m_diversionCounter))
    {
        traceText(facade, SMFacade::TraceInfo,
                  std::string("LNQTM-TX SETUP:") + " PDU has CallReroute but it is stale so ignoring it:" +
                      "\nuce_setup.m_redirectingInfo.redirectCounter = " +
                      std::to_string(setup.m_redirectingInfo.redirectCounter) +
                      "\ncallReroute.m_diversionCounter = " + std::to_string(record.m_diversionCounter));
        return false;
    }
    traceText(facade, SMFacade::TraceInfo, std::string("LNQTM-TX SETUP:") + " is8kReroute = true ");
    return true;
}

// The rerouting record's element of that identifier added whole; false
// when the record has none.
bool addRerouteIE(const sNqCallReroute& record, uint8_t id, Q931::ITU_Message& m)
{
    uint32_t length = 0;
    // The pointer is to the whole element: identifier, length, then contents. Two octets are the
    // least that can be read, and AddIE gets the length octet and the contents because it writes
    // its own header.
    const uint8_t* ie = getPSS1IEPtr(id, record.m_pss1Information, length);
    if (ie == nullptr || length < 2)
        return false;
    m.AddIE(id, ie[1], ie + 2);
    return true;
}
}  // namespace

int32_t generate_setup(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message)
{
    // Must precede the cast below, which is valid only for a SETUP. Any other message returns 0
    // and leaves the output message untouched.
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
        return 0;
    const auto& setup = *reinterpret_cast<const cUceSetup*>(msg);
    if (hasParam(setup, UCE_MSGPARAM_EXT2_SIPQ_CALLER))
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-SETUP: uce_setup.m_sipqIndicator = " + std::to_string(setup.m_sipqIndicator));
    else
        traceText(facade, SMFacade::TraceInfo, "LNQTM-SETUP: sipq Parameter not present");
    // The option bits count only when their presence bit is set. The facade is then given the
    // result either way, so an earlier true does not linger.
    const bool immediate = hasParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
                           (setup.m_setupOptionBits & UCE_SETUP_BITS_IMMEDIATE_DISCONNECT) != 0;
    if (immediate)
        traceText(facade, SMFacade::TraceInfo, "LNQTM-SETUP: uce_setup.m_immediateDisconnectOnFailure = 1");
    facade->setImmediateDisconnectOnFailure(immediate);

    // The call reference is used as the facade holds it, whereas ciscSetupStart creates one when
    // it is 0.
    Q931::ITU_Message m(0x08, facade->getCRV(), Q931::SETUP);
    m.AddIE(IE_SENDING_COMPLETE, 0, nullptr);
    sNqCallReroute record;
    const bool reroute = usableReroute(setup, facade, record);
    // Clear mode comes before the rerouting record: its bearer is used even when the record holds
    // another. Otherwise the record's bearer is taken if it has one, and make_bc fills in if not.
    if (setup.m_sdpMediaKind == SDP_MEDIA_CLEAR_MODE)
    {
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX SETUP:CLEARMODE SDP found! Try to generate clearmode bearer capability");
        m.AddIE(make_clear_mode_bc());
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX SETUP:CLEARMODE SDP found! Try to generate clearmode Channel Indetification");
        m.AddIE(make_clear_mode_chan_id());
    }
    else if (!reroute || !addRerouteIE(record, IE_BEARER_CAPABILITY, m))
        m.AddIE(make_bc(facade));
    m.AddIE(make_chan_id());

    if (facade->isGenerated_SpeInv())
    {
        add_speApdu(facade->getXBrandelCallType(), m, facade);
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX SETUP:FRN2149(SPE) - SPE APDU added to outgoint Q931::SETUP");
        // The request for the invoke is used up here, so another SETUP built from this facade does
        // not offer the secure path again.
        facade->clearGenerated_SpeInv();
    }
    else
        traceText(facade, SMFacade::TraceInfo, "LNQTM-TX SETUP:FRN2149(SPE) - No SPE required");

    // Truncated bodies carry no call identity, and say nothing of it.
    if (!facade->isTruncateMIME())
    {
        // Both identifiers are needed; one alone is treated like none.
        if (hasParam(setup, UCE_MSGPARAM_EXT2_GID_DATA) && hasParam(setup, UCE_MSGPARAM_EXT2_TID_DATA))
            add_iocApdu(&setup.m_gidData, &setup.m_tidData, m, facade);
        else
            traceText(facade, SMFacade::TraceInfo, "LNQTM-TX SETUP: No GID and TID found");
    }

    // Three conditions must hold together: the presence bit, the field's own flag and the
    // permission bit in the third extension word.
    if (has1(setup, EXT1_ECS) && setup.m_ecsPresent == 1 && has3(setup, EXT3_ECS_ALLOWED))
        add_ecsApdu(setup.m_ecsLin, m, facade);

    const bool display = hasParam(setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    if (display)
        add_cnipApdu(setup.m_displayInfo, m, facade);
    else
    {
        // Without display data a name invoke is still attempted, from an empty record marked
        // present but out of area. setupDefaults marks a missing name in the same way.
        sCisDisplayInfo none;
        initCisDisplayInfo(none);
        none.m_namePresent = 1;
        none.m_nameInfo.m_outOfArea = 1;
        add_cnipApdu(none, m, facade);
    }

    if (!facade->isTruncateMIME())
    {
        // "No APN" when neither invoke went into the message.
        const int before = m.NumIEs();
        if (hasParam(setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO))
            add_apnApdu(setup.m_publicDisplayInfo.m_numInfo, m, facade, 1u << 0);
        if (facade->isAuthenticationNumberEndpointAttr(true) && hasParam(setup, UCE_MSGPARAM_EXT1_AUTH_NUMBER))
            add_apnApdu(setup.m_authenticationNumber, m, facade, 1u << 4);
        // Elements are counted because the presence bits do not tell enough: add_apnApdu may give
        // up on a number that is present.
        if (m.NumIEs() == before)
            traceText(facade, SMFacade::TraceInfo, "LNQTM-TX SETUP: SIP-Q: no APN required ");
    }

    if (hasParam(setup, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY))
        add_prSetup_inv(setup.m_prCallIdentity, m, facade);

    // Call kind 4 gets no ringout at all. Otherwise m_ccRingout is enough by itself, while
    // m_ccCall counts only with its marker bit set.
    if (setup.m_callKind != 4 &&
        (setup.m_ccRingout == 1 || (hasParam(setup, UCE_MSGPARAM_EXT2_CCS_MARKER) && setup.m_ccCall == 1)))
        add_ccRingout(m, facade);

    generate_CPickJoin_Inv(facade, setup, m);

    // The interception data has two forms with different places. The operation is added here among
    // the Facility elements, while the subaddresses wait until the number each belongs to has been
    // added.
    const bool li = liCarried(setup);
    if (li && (setup.m_existingMsgParametersExt & LI_FORM_OPERATION) != 0)
        add_UUS1Apdu(setup, m, facade);
    const bool liSubaddresses = li && (setup.m_existingMsgParametersExt & LI_FORM_SUBADDRESSES) != 0;
    if (liSubaddresses)
        traceText(facade, SMFacade::TraceInfo, "LNQTM-TX SETUP:LI MIME - SubAddress");

    // Skipping this step also skips setIntercomCall inside it, so with truncated bodies an
    // intercom call is not marked as one here.
    if (!facade->isTruncateMIME())
        add_setup_lintra_n(setup, m, facade);

    // A diverted call tells the next node where it was diverted.
    if (hasParam(setup, UCE_MSGPARAM_REDIRECTING_INFO) && setup.m_redirectingInfo.redirectCounter != 0)
    {
        traceText(facade, SMFacade::TraceInfo, "LNQTM-TX SETUP: DivLegInfo2 - Forward Switching");
        add_divertingLegInfo2(facade, setup, m);
    }
    addImpactLevelInv(msg, facade, m);

    // addRerouteIE adds the record's element while the condition is evaluated. If it succeeds, the
    // interworking test is not reached, so this step gives one progress indicator at most. A
    // record without one falls back to the interworking rule.
    if ((!reroute || !addRerouteIE(record, IE_PROGRESS, m)) && facade->isInterworking())
        m.AddIE(make_interworking_progress());

    // The display number comes before the calling party address. When both are absent an empty
    // element still goes out, so the SETUP has a calling number element in each case.
    if (display)
        m.AddIE(make_calling_number(setup.m_displayInfo.m_numInfo));
    else if (hasParam(setup, UCE_MSGPARAM_CALLING_PARTY))
        m.AddIE(make_calling_number(setup.m_callingParty));
    else
    {
        m.AddIE(make_calling_number_empty());
        traceText(facade, SMFacade::TraceInfo, "LNQTM-TX SETUP:Added empty calling party number IE");
    }
    // The called party's subaddress follows the calling party's in the
    // user-to-user information.
    int calledSubaddressAt = 0;
    // Returns the position where the called party's part starts. The second call needs it, so the
    // two calls must stay in this order around the called number.
    if (liSubaddresses)
        calledSubaddressAt = add_SubAddress(setup, 0, m, facade);
    // The first match wins: the OND address, then the terminal number, then the plain called
    // party. Only one called number element is added.
    if (hasParam(setup, UCE_MSGPARAM_CALLED_OND_ADDRESS))
    {
        traceText(facade, SMFacade::TraceInfo, "FRN3698: Called OND Address for CalledPty");
        m.AddIE(make_called_number(setup.m_calledOndAddress));
    }
    else if (has1(setup, EXT1_MLHG_TERMINAL_DN))
    {
        traceText(facade, SMFacade::TraceInfo, "MLHG TerminalDN for CalledPty");
        m.AddIE(make_called_number(setup.m_mlhgTerminalDn));
    }
    else
    {
        traceText(facade, SMFacade::TraceInfo, "LNQTM-TX SETUP:Indicates Called number");
        m.AddIE(make_called_number(setup.m_calledParty));
    }

    if (liSubaddresses)
        add_SubAddress(setup, calledSubaddressAt, m, facade);

    // A rerouted call keeps the compatibility and category of its first leg.
    if (reroute)
    {
        // The results are ignored on purpose: what the record lacks is simply left out, with no
        // default as there is for the bearer capability.
        addRerouteIE(record, IE_LOW_LAYER_COMPAT, m);
        addRerouteIE(record, IE_HIGH_LAYER_COMPAT, m);
        uint32_t length = 0;
        // addRerouteIE cannot be used here because it adds without a codeset, and the category is
        // an element of codeset 5. The same identifier in codeset 0 would mean something else to
        // the receiver.
        const uint8_t* category = getPSS1IEPtr(IE_PARTY_CATEGORY_CS5, record.m_pss1Information, length);
        if (category != nullptr && length >= 2)
            m.AddIE(CODESET_5, IE_PARTY_CATEGORY_CS5, category[1], category + 2);
    }

    add_CodeSet4TransitCounter(facade, m);
    traceText(facade, SMFacade::TraceInfo, "Added CodeSet4TransitCounter");
    // Assigned only at the end, so an exception on the way leaves the caller's message as it was.
    message = m;
    return 1;
}
}  // namespace LNQTM
