// The number-field list of transit number modification: the party numbers
// met in one received QSIG message, each with where it sits, carried to the
// call engine in the message's tunnelled-data area (item 38) and read back
// rewritten (item 39) on the sending side.
#pragma once

#include "SMFacade.h"

#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceDisplay.h"
#include "UcePduInfo.h"

#include <cstddef>
#include <cstdint>

namespace LNQTM
{
// Where a number sits.
enum eNumberFieldKind : uint8_t
{
    NUMBER_FIELD_QSIG_IE = 1,         // a number element of the message
    NUMBER_FIELD_LINTRA_N_IE = 2,     // a number element inside the Lintra-N facility
    NUMBER_FIELD_QSIG_OPERATION = 3,  // an element of a QSIG operation's argument
    NUMBER_FIELD_NQ_OPERATION = 4,    // an element of an NQ operation's argument or result
};
// "QSIG_IE", "LINTRA_N_IE", "QSIG_OPERATION", "NQ_OPERATION", else "INVALID".
const char* OPERATION_TYPE_STR(uint8_t kind);

// Flag bits of the first flag word: a parsed-number list was added (item
// 38); a modified-number list may be read (item 39).
constexpr uint64_t UCE_PARSED_NUMBERS_ADDED = 0x4000000ull;
constexpr uint64_t UCE_MODIFIED_NUMBERS_PRESENT = 0x8000000ull;
// Second flag word: the call is secure.
constexpr uint64_t UCE_SECURE_CALL = 0x40000ull;

// One number and its place (48 octets, the list image's record).
struct sNumberField
{
    uint8_t m_kind;      // eNumberFieldKind
    uint8_t m_position;  // index of the element inside its container; 0 for a message element
    uint16_t m_value;    // element identifier (kinds 1, 2), operation number (3, 4)
    sCisNumInfo m_number;
};
static_assert(sizeof(sNumberField) == 48);

class cSIPQ_NumberFields
{
public:
    static constexpr int MAX_FIELDS = 8;
    // The image: the count and the records in use.
    static constexpr std::size_t IMAGE_MAX = 4 + MAX_FIELDS * sizeof(sNumberField);

    cSIPQ_NumberFields();
    int getCount() const { return m_count; }
    // Appends a record (traced "ParsedNumber added: <name>, index=<n>: ...");
    // false, nothing recorded, when the list is full, the number is not
    // available or empty, or its plan is not unknown, ISDN or private.
    bool addField(uint8_t kind, uint16_t value, uint8_t position, const char* name, const sCisNumInfo& number,
                  SMFacade* facade);
    bool addField(uint8_t kind, uint16_t value, uint8_t position, const char* name,
                  const sUceGenericAddressElement& number, SMFacade* facade);
    bool addField(uint8_t kind, uint16_t value, uint8_t position, const char* name,
                  const sUceOrigAddressElement& number, SMFacade* facade);
    // The record at index, null outside the list.
    const sNumberField* getField(int index) const;
    void trace(SMFacade* facade) const;
    // Adds the list as item 38 and sets UCE_PARSED_NUMBERS_ADDED: 0; -1 for
    // an empty list, a message without a tunnelled-data area, or no room
    // (the area's length then as before).
    int writeInPDU(SMFacade* facade, cUceBaseMsg* msg) const;
    // Reads item 39 when UCE_MODIFIED_NUMBERS_PRESENT is set: 0 when a list
    // of 1 to 8 records was read (the item at most the list's room and at
    // least as long as its count says; octets after the counted records
    // are not used); else -1.
    int readFromPDU(SMFacade* facade, const cUceBaseMsg* msg);

private:
    int32_t m_count = 0;
    sNumberField m_fields[MAX_FIELDS];
};
static_assert(sizeof(cSIPQ_NumberFields) == cSIPQ_NumberFields::IMAGE_MAX);

// The flag words, the tunnelled-data length and area of a call-engine
// message: 0 for SETUP, ADDRCOMPL, ANSWER, PROGRESS, FACILITY, MEDIAINFO and
// RELEASE; -1 (outputs untouched) for a null message or any other type.
int getUceMsgPDU(cUceBaseMsg* msg, uint64_t** flags1, uint64_t** flags2, uint32_t** pduLength,
                 cUcePduInfo** pdu);
int getUceMsgPDU(const cUceBaseMsg* msg, const uint64_t** flags1, const uint64_t** flags2,
                 const uint32_t** pduLength, const cUcePduInfo** pdu);

// The list of the message being decoded, for the mappers and operation
// handlers that record the numbers they consume: null while none is being
// collected (number modification off, or an interworking call's message
// other than SETUP).
cSIPQ_NumberFields* activeNumberFields();
// Makes a list the active one for its lifetime (on the decoding thread).
class cActiveNumberFields
{
public:
    explicit cActiveNumberFields(cSIPQ_NumberFields* fields);
    ~cActiveNumberFields();
    cActiveNumberFields(const cActiveNumberFields&) = delete;
    cActiveNumberFields& operator=(const cActiveNumberFields&) = delete;

private:
    cSIPQ_NumberFields* m_previous;
};
}  // namespace LNQTM
