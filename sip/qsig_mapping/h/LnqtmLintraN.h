// The proprietary Lintra-N facility (operation NQ 0): one invoke whose
// argument SEQUENCE { [0] ENUMERATED 1 (sent as a notification) OPTIONAL,
// [1] OCTET STRING number and cause elements OPTIONAL, [2] OCTET STRING
// PNSF, classmark and name elements OPTIONAL } carries Q.931-style
// elements; its cause element; and the inter-office call identity.
#pragma once

#include "Asn1Ber.h"
#include "LnqtmClassmarks.h"
#include "LnqtmNumberFields.h"
#include "Q931Elements.h"
#include "Q931Message.h"
#include "SMFacade.h"

#include "UceBaseMsg.h"
#include "UceDisplay.h"
#include "UceRecords.h"

#include <cstdint>
#include <vector>

namespace LNQTM
{
// Which numbers and names a decoding may write into the display record.
enum eLintraNSelector : int
{
    LINTRA_N_CONNECTED_NUMBER = 0x01,    // element 0x0C
    LINTRA_N_REDIRECTING_NUMBER = 0x02,  // 0x74
    LINTRA_N_REDIRECTION_NUMBER = 0x04,  // 0x76
    LINTRA_N_CONNECTED_NAME = 0x08,      // 0x7C
    LINTRA_N_REDIRECTING_NAME = 0x10,    // 0x63
    LINTRA_N_NAME_61 = 0x20,             // 0x61
};
// What a decoding found.
enum eLintraNFound : int
{
    LINTRA_N_FOUND_CLASSMARKS = 0x1,
    LINTRA_N_FOUND_PNSF = 0x2,
    LINTRA_N_FOUND_CAUSE = 0x4,
};

// Adds the facility (a new invoke, end-PINX extension, unrecognised
// invokes discarded) when a list is not empty; segmented when needed.
void add_lintra_n(const std::vector<uint8_t>* ieList, const std::vector<uint8_t>* contentList, SMFacade* facade,
                  Q931::ITU_Message& message, bool notification);
// Decodes the argument into the outputs given (null: those elements are
// stepped over): true when anything was written. found takes
// eLintraNFound bits. Malformed elements throw (std::logic_error).
bool decode_lintraN(const ASN1::BEREncoded& argument, SMFacade* facade, bool& notification,
                    cSIPQ_NumberFields* fields, int selector, sCisDisplayInfo* display, int& found,
                    ClassmarkData* classmarks, PNSF_IE* pnsf, Q931::CauseIE* cause);
// What a received Lintra-N facility brought, decoded with the numbers and
// names the selector allows into the display (an ALERTING or CONNECT takes
// only the connected number, a PROGRESS or a clearing message also the
// connected name) and the numbers recorded in the active number fields.
struct sLintraNParts
{
    sLintraNParts();
    Q931::CauseIE m_cause;  // 08 02 80 FF until one came
    PNSF_IE m_pnsf;
    ClassmarkData m_classmarks;  // 0x18, 0x03, 0x00 until they came
    sCisDisplayInfo m_display;
    int m_found = 0;  // eLintraNFound
};
// An ALERTING or CONNECT reads no cause from the facility (withCause
// false): a cause element is stepped over, so a facility carrying nothing
// else counts as not decoded.
bool decodeLintraNParts(const ASN1::BEREncoded& argument, SMFacade* facade, int selector, sLintraNParts& parts,
                        bool withCause = true);

// The service the call engine starts for an intercom call.
constexpr int32_t SERVICE_INTERCOM = 247;
// The Lintra-N facility of a received SETUP (only an engine SETUP is
// filled): its classmarks replace the SETUP's (the SETUP's external mark is
// kept, an internal indication does not clear it; an external indication
// sets it), marked received; a PNSF
// request is answered by the first end-to-end message (intrusion and
// emergency intrusion rejected, forced release acknowledged) or makes the
// call an intercom call (service SERVICE_INTERCOM). An argument that cannot
// be decoded, malformed elements included, leaves the SETUP as it was.
void handle_lintra_n(const ASN1::BEREncoded& argument, cUceBaseMsg* msg, SMFacade* facade,
                     cSIPQ_NumberFields* fields);

// A privately coded cause value (coding standard 3) goes to the facade.
void get_lintraN_cause(const Q931::CauseIE& cause, SMFacade* facade);
// Appends the cause element of a value 1-126 (coding ITU-T, the location)
// or 128 (E0 81); false, nothing appended, for any other value.
bool add_lintraN_cause(std::vector<uint8_t>& list, uint8_t cause, Q931::Locations location);
// Adds the IOC element of the call identity to the message.
void add_iocApdu(const sGIDData* gid, const sTIDData* tid, Q931::ITU_Message& message, SMFacade* facade);
}  // namespace LNQTM
