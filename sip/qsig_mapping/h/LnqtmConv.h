// Conversions of the supplementary-service mapping: operation values to
// their kinds and trace names.
#pragma once

#include "Asn1Ber.h"
#include "SMFacade.h"

#include "UceDisplay.h"
#include "UceRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace LNQTM
{
// The kind of a received operation value (identifier, length and contents
// compared as encoded), 0 when it has none.
SMFacade::eRoseOperation translateOperation(const ASN1::BEREncoded& operation);
// Trace names of a kind and of an operation value ("UNKNOWN OPERATION").
const char* operationToStr(SMFacade::eRoseOperation kind);
const char* operationToStr(const ASN1::BEREncoded& operation);
// "inv", "rr", "re", "rej", "(unknown rose tag)".
const char* roseTagToStr(uint8_t tag);

// The alternatives of the QSIG Name argument (context tag numbers).
enum eSipqNamePresentationType : uint8_t
{
    NAME_ALLOWED_SIMPLE = 0,
    NAME_ALLOWED_EXTENDED = 1,
    NAME_RESTRICTED_SIMPLE = 2,
    NAME_RESTRICTED_EXTENDED = 3,
    NAME_NOT_AVAILABLE = 4,
    NAME_RESTRICTED_NULL = 7,
};

// The display character sets names may be converted to, with their QSIG
// character-set codes ("LINTRA-TS" shares 0 with "UNKNOWN").
struct sIsoCharacterSet
{
    char m_name[11];
    uint8_t m_code;
};
extern const sIsoCharacterSet isoCharacterSet[8];
// A set of the table (its code stored), else false with the code 1.
bool isValidDisplayCharSet(const char* name, uint8_t& code);
// "ISO8859-1, ISO8859-2, ..., LINTRA-TS": the sets a setting may name.
std::string acceptedDisplayCharSets();
// A UTF-8 name in the configured display character set (traced); the
// text unchanged when it does not convert.
std::string toDisplayCharSet(const char* utf8, SMFacade* facade);
// Converts length input octets (terminator included) from the source to
// the target set (iconv names, or "LINTRA-TS" on one side) into at most size
// output octets; the output, or null when it cannot be converted or does
// not fit. From "LINTRA-TS" the text is converted without its terminator
// (the caller's zeroed output ends it), so it may fill all size octets.
char* convert_characterCode(const char* target, const char* source, const char* input, std::size_t length,
                            char* output, std::size_t size);
// The Name argument of a UTF-8 name (at most 60 octets) in the display
// set: nameNotAvailable when it cannot be converted or its converted form
// is longer than 60 octets. Always true.
bool generate_Name(eSipqNamePresentationType type, const char* name, ASN1::BEREncoded& field, SMFacade* facade);
bool generate_NameIdentification(const sCisDisplayInfo& display, ASN1::BEREncoded& field, SMFacade* facade);
// False (nothing built) for an available but empty name.
bool generate_NameIdentification(const sGenericName& name, ASN1::BEREncoded& field, SMFacade* facade);
// The name text and its presentation; a nameSequence gives its inner name.
void parse_NameIdentificationType(const ASN1::BEREncoded& element, std::string& name, bool& present, bool& restricted,
                                  bool& notAvailable);
// A received name (at most 60 octets) converted from the display set to
// UTF-8 and cut to 60 octets without splitting a character; kept as
// received when it cannot be converted.
std::string receivedDisplayName(const std::string& raw, SMFacade* facade);
// The name into the record, converted to UTF-8 (kept as received when it
// cannot be). Always true.
bool parse_NameIdentification(const ASN1::BEREncoded& element, sCisDisplayInfo& display, SMFacade* facade);
// A name operation's argument (calledName, connectedName) into a scratch
// display: false when there is none or it cannot be read.
bool parseNameArgument(const ASN1::BEREncoded& argument, sCisDisplayInfo& scratch, SMFacade* facade);
bool parse_NameIdentification(const ASN1::BEREncoded& element, sGenericName& name, SMFacade* facade);
// PartyData ::= SEQUENCE { presented number, [0] { name } OPTIONAL } into a
// cleared display record: false with a trace when the number or the name
// element cannot be read (that part is left cleared, not present).
bool decode_partyData(const ASN1::BEREncoded& element, sCisDisplayInfo& display, SMFacade* facade);
}  // namespace LNQTM
