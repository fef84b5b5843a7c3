// The numbers of a QSIG message leaving a tandem call rewritten from the
// engine's modified number list: the records are applied strictly in list
// order, each to the element it names by container kind, value and
// position; every other octet is carried over.
#pragma once

#include "Asn1Ber.h"
#include "LnqtmNumberFields.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "SMFacade.h"

#include <cstdint>

namespace LNQTM
{
// An element rewriter: replaces the element from the number record.
using tNumberRewriter = bool (*)(ASN1::BEREncoded& element, const sCisNumInfo& number);

struct sNumberFieldModificationEntry
{
    bool m_unwrap;        // work on element 0 of a context wrapper, wrap again
    int m_position;       // element index served; -1 any, never used up
    const char* m_name;
    tNumberRewriter m_rewriter;
};

bool modify_partyNumber(ASN1::BEREncoded& element, const sCisNumInfo& number);
bool modify_presentationNumberUnscreened(ASN1::BEREncoded& element, const sCisNumInfo& number);
// The screening indicator of the element being replaced is kept.
bool modify_presentationNumberScreened(ASN1::BEREncoded& element, const sCisNumInfo& number);
// As the screened number; the subaddress stays.
bool modify_presentationAddressScreened(ASN1::BEREncoded& element, const sCisNumInfo& number);
// Element 0 (a presented number) rewritten unscreened, the rest copied.
bool modifyNumber_partyData(ASN1::BEREncoded& element, const sCisNumInfo& number);
// Element 0 (a PartyNumber) replaced, the subaddress copied.
bool modify_address(ASN1::BEREncoded& element, const sCisNumInfo& number);

// True when a number was replaced and the message rebuilt; the message is
// left as received on any fault (traced).
bool modifyQSIGNumberFields(SMFacade* facade, Q931::ITU_Message& message, const cSIPQ_NumberFields& fields);
// The first component of one Facility element; index is the next record.
bool modifyNumbers_facilityIE(SMFacade* facade, Q932::FacilityIE& element, const cSIPQ_NumberFields& fields,
                              int& index);
// The table-driven rewrite of one argument or result.
bool modifyNumberFields(const ASN1::BEREncoded& operation, uint8_t tag, ASN1::BEREncoded& argument, uint8_t kind,
                        uint16_t value, const sNumberFieldModificationEntry* table, int entries,
                        const cSIPQ_NumberFields& fields, int& index, SMFacade* facade);
bool modifyNumbers_callRerouting(ASN1::BEREncoded& argument, const cSIPQ_NumberFields& fields, int& index,
                                 SMFacade* facade);
bool modifyNumbers_mwiActivate(ASN1::BEREncoded& argument, const cSIPQ_NumberFields& fields, int& index,
                               SMFacade* facade);
bool modifyNumbers_lintraN(ASN1::BEREncoded& argument, const cSIPQ_NumberFields& fields, int& index,
                           SMFacade* facade);
// A number element rebuilt from the record (kind 1 message level, 2 in the
// Lintra-N facility); the screening and a redirection reason are kept.
bool modifyNumbers_numberIE(SMFacade* facade, Q931::ITU_IE& ie, uint8_t kind, const cSIPQ_NumberFields& fields,
                            int& index);
}  // namespace LNQTM
