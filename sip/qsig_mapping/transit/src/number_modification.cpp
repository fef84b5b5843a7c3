// The number-field list of transit number modification and its place in
// the call-engine message.
#include "LnqtmNumberFields.h"

#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"

#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{
// One pointer per thread, so calls handled in parallel on different threads do not see each
// other's list. It does not own the list; cActiveNumberFields sets and restores it.
thread_local cSIPQ_NumberFields* g_activeFields = nullptr;

void traceLine(SMFacade* facade, SMFacade::TraceSeverity severity, int line, const std::string& text)
{
    sourceTrace(facade, severity, "number_modification", line, text);
}

// Gives the addresses of the flags, length and PDU area inside a message of type tMsg. These
// members belong to the concrete message types, so the base pointer has to be cast to the right
// one first. Constness follows tBase, which lets one template serve both getUceMsgPDU overloads.
template <class tMsg, class tBase, class tFlags, class tLength, class tPdu>
void areaOf(tBase* msg, tFlags** flags1, tFlags** flags2, tLength** length, tPdu** pdu)
{
    using tTarget = std::conditional_t<std::is_const_v<tBase>, const tMsg, tMsg>;
    // Valid only when tMsg is the real type of the message, which areaByType settles from the
    // message id before it calls this.
    tTarget* m = reinterpret_cast<tTarget*>(msg);
    *flags1 = &m->m_existingMsgParameters;
    *flags2 = &m->m_existingMsgParametersExt2;
    *length = &m->m_pduLength;
    *pdu = &m->m_pduInfo;
}

template <class tBase, class tFlags, class tLength, class tPdu>
int areaByType(tBase* msg, tFlags** flags1, tFlags** flags2, tLength** length, tPdu** pdu)
{
    // On -1, for a null message or a type not listed, the output pointers are left as they were,
    // so callers must test the result before using them.
    if (msg == nullptr)
        return -1;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_SETUP: areaOf<cUceSetup>(msg, flags1, flags2, length, pdu); return 0;
    case UCE_MSGTYPE_ADDRCOMPL: areaOf<cUceAddrCompl>(msg, flags1, flags2, length, pdu); return 0;
    case UCE_MSGTYPE_ANSWER: areaOf<cUceAnswer>(msg, flags1, flags2, length, pdu); return 0;
    case UCE_MSGTYPE_PROGRESS: areaOf<cUceProgress>(msg, flags1, flags2, length, pdu); return 0;
    case UCE_MSGTYPE_FACILITY: areaOf<cUceFacility>(msg, flags1, flags2, length, pdu); return 0;
    case UCE_MSGTYPE_MEDIAINFO: areaOf<cUceMediaInfo>(msg, flags1, flags2, length, pdu); return 0;
    case UCE_MSGTYPE_RELEASE: areaOf<cUceRelease>(msg, flags1, flags2, length, pdu); return 0;
    default: return -1;
    }
}
}  // namespace

// Text for the trace output; an unknown kind gives "INVALID" and not null, so the result can be
// joined to a string directly.
const char* OPERATION_TYPE_STR(uint8_t kind)
{
    switch (kind)
    {
    case NUMBER_FIELD_QSIG_IE: return "QSIG_IE";
    case NUMBER_FIELD_LINTRA_N_IE: return "LINTRA_N_IE";
    case NUMBER_FIELD_QSIG_OPERATION: return "QSIG_OPERATION";
    case NUMBER_FIELD_NQ_OPERATION: return "NQ_OPERATION";
    default: return "INVALID";
    }
}

int getUceMsgPDU(cUceBaseMsg* msg, uint64_t** flags1, uint64_t** flags2, uint32_t** pduLength, cUcePduInfo** pdu)
{
    return areaByType(msg, flags1, flags2, pduLength, pdu);
}

int getUceMsgPDU(const cUceBaseMsg* msg, const uint64_t** flags1, const uint64_t** flags2,
                 const uint32_t** pduLength, const cUcePduInfo** pdu)
{
    return areaByType(msg, flags1, flags2, pduLength, pdu);
}

cSIPQ_NumberFields::cSIPQ_NumberFields()
{
    // The whole array is cleared as raw memory because writeInPDU later copies the list into the
    // PDU octet by octet, so unused members should hold zeros.
    std::memset(static_cast<void*>(m_fields), 0, sizeof m_fields);
    m_fields[0].m_number.m_numberingPlan = UCE_NP_PRIVATE;
}

// Appends one number, or returns false and leaves the list unchanged. Refused are a full list, an
// out-of-area number, a numbering plan other than unknown, ISDN or private, and a number without
// digits. The other two overloads convert their address and end here, so these rules hold for them
// too.
bool cSIPQ_NumberFields::addField(uint8_t kind, uint16_t value, uint8_t position, const char* name,
                                  const sCisNumInfo& number, SMFacade* facade)
{
    if (m_count < 0 || m_count >= MAX_FIELDS || number.m_outOfArea != 0)
        return false;
    if (number.m_numberingPlan != UCE_NP_UNKNOWN && number.m_numberingPlan != UCE_NP_ISDN &&
        number.m_numberingPlan != UCE_NP_PRIVATE)
        return false;
    if (number.m_number.getDn().empty())
        return false;
    // The count goes up only after all checks have passed, so the records below m_count are always
    // complete ones.
    sNumberField& f = m_fields[m_count++];
    f.m_kind = kind;
    f.m_position = position;
    f.m_value = value;
    f.m_number = number;
    if (facade != nullptr)
        facade->Trace(SMFacade::TraceInfo, ("ParsedNumber added: " + std::string(name != nullptr ? name : "") +
                                            ", index=" + std::to_string(position) + ": " + recordText(number))
                                               .c_str());
    return true;
}

bool cSIPQ_NumberFields::addField(uint8_t kind, uint16_t value, uint8_t position, const char* name,
                                  const sUceGenericAddressElement& number, SMFacade* facade)
{
    sCisNumInfo n{};
    initCisNumInfo(n);
    // Takes at most 31 digits, so a digit field filled without a terminating zero is not read
    // beyond that.
    n.m_number.setDn(std::string_view(number.m_e164.m_digits, strnlen(number.m_e164.m_digits, 31)));
    n.m_noa = number.m_e164.m_natureOfAddress;
    n.m_numberingPlan = number.m_e164.m_numberingPlan;
    return addField(kind, value, position, name, n, facade);
}

bool cSIPQ_NumberFields::addField(uint8_t kind, uint16_t value, uint8_t position, const char* name,
                                  const sUceOrigAddressElement& number, SMFacade* facade)
{
    sCisNumInfo n{};
    initCisNumInfo(n);
    // Conversion is left to the shared helper, and the converted record must still pass the checks
    // of the main overload.
    convertUCENumber(number, n);
    return addField(kind, value, position, name, n, facade);
}

// Null for an index outside the records in use. The pointer leads into this list, so it is valid
// as long as the list is, and its content changes if the list is overwritten, as by readFromPDU.
const sNumberField* cSIPQ_NumberFields::getField(int index) const
{
    return index >= 0 && index < m_count && index < MAX_FIELDS ? &m_fields[index] : nullptr;
}

void cSIPQ_NumberFields::trace(SMFacade* facade) const
{
    if (facade == nullptr)
        return;
    std::string text = "cSIPQ_NumberFields with " + std::to_string(m_count) + " fields:\n";
    for (int i = 0; i < m_count && i < MAX_FIELDS; ++i)
    {
        const sNumberField& f = m_fields[i];
        text += std::string("type=") + OPERATION_TYPE_STR(f.m_kind) + " value=" + std::to_string(f.m_value) +
                " subFieldIndex=" + std::to_string(f.m_position) + " " + recordText(f.m_number) + "\n";
    }
    facade->Trace(SMFacade::TraceInfo, text.c_str());
}

// Adds the list as one item to the PDU area of the message. An empty list, a message type without
// such an area, or a refused item gives -1.
int cSIPQ_NumberFields::writeInPDU(SMFacade* facade, cUceBaseMsg* msg) const
{
    if (m_count <= 0)
        return -1;
    uint64_t* flags1 = nullptr;
    uint64_t* flags2 = nullptr;
    uint32_t* length = nullptr;
    cUcePduInfo* pdu = nullptr;
    if (getUceMsgPDU(msg, &flags1, &flags2, &length, &pdu) != 0)
        return -1;
    trace(facade);
    traceLine(facade, SMFacade::TraceInfo, __LINE__, "PDU length is " + std::to_string(*length));
    // Kept so that a refused item can be undone: the length is put back and the message still
    // describes the data it had before.
    const uint32_t before = *length;
    // Only the records in use are written: 4 octets ahead of the array, then one sNumberField
    // each, so three numbers take 4 + 3 * sizeof(sNumberField). This relies on the array starting
    // at offset 4 of the class, and readFromPDU uses the same formula.
    const uint16_t bytes = static_cast<uint16_t>(4 + sizeof(sNumberField) * static_cast<std::size_t>(m_count));
    // An area without data has to be initialised before the first item; one that already holds
    // items must not be, so that they are kept.
    if (*length == 0)
        pdu->init(*length, cUcePduInfo::kControlValue);
    const int result = pdu->addData(this, bytes, cUcePduInfo::PDU_PARSED_NUMBER_LIST, *length);
    if (result != 0)
    {
        *length = before;
        traceLine(facade, SMFacade::TraceError, __LINE__,
                  "Failed to write in PDU " + std::to_string(bytes) + " bytes, pduLength=" + std::to_string(before) +
                      " result=" + std::to_string(result));
        return -1;
    }
    *flags1 |= UCE_PARSED_NUMBERS_ADDED;
    // The flag is set after a successful write, so it does not announce a list that is not there.
    traceLine(facade, SMFacade::TraceInfo, __LINE__,
              "Wrote successfully " + std::to_string(m_count) + " Parsed numbers to UCE PDU (" + std::to_string(bytes) +
                  " bytes) pduLength=" + std::to_string(*length));
    return 0;
}

// Replaces this list with the modified one from the message. The item and the flag differ from
// those writeInPDU uses, so a list just written is not read back by this.
int cSIPQ_NumberFields::readFromPDU(SMFacade* facade, const cUceBaseMsg* msg)
{
    const uint64_t* flags1 = nullptr;
    const uint64_t* flags2 = nullptr;
    const uint32_t* length = nullptr;
    const cUcePduInfo* pdu = nullptr;
    if (getUceMsgPDU(msg, &flags1, &flags2, &length, &pdu) != 0)
        return -1;
    if ((*flags1 & UCE_MODIFIED_NUMBERS_PRESENT) == 0 || *length == 0)
        return -1;
    // Read into a scratch image first: a refused item leaves this list as it was.
    // The records in use are the first count of the item (octets after them
    // are not looked at); an item too short for its count holds no list.
    cSIPQ_NumberFields image;
    // Goes in as the space available in the image and comes back as the size of the item, which
    // the checks below use. Under 4 octets there is not even a whole count.
    uint16_t room = static_cast<uint16_t>(IMAGE_MAX);
    if (pdu->readData(&image, room, cUcePduInfo::PDU_MODIFIED_NUMBER_LIST) != 0 || room < 4)
        return -1;
    // The count comes from the message, so it is checked against the array and against the octets
    // received before it is used. A count of 2 needs at least 4 + 2 * sizeof(sNumberField) octets.
    if (image.m_count < 1 || image.m_count > MAX_FIELDS ||
        room < 4 + sizeof(sNumberField) * static_cast<std::size_t>(image.m_count))
        return -1;
    *this = image;
    traceLine(facade, SMFacade::TraceInfo, __LINE__,
              "Read successfully " + std::to_string(m_count) + " Modified numbers from UCE PDU");
    trace(facade);
    return 0;
}

cSIPQ_NumberFields* activeNumberFields() { return g_activeFields; }

// Makes a list the active one of this thread for the lifetime of the object and remembers the one
// before it, so scopes can be nested. A null pointer hides the outer list for that time.
cActiveNumberFields::cActiveNumberFields(cSIPQ_NumberFields* fields) : m_previous(g_activeFields)
{
    g_activeFields = fields;
}

// Restoring the remembered pointer works when objects are destroyed in reverse order on the thread
// that created them, as local variables are.
cActiveNumberFields::~cActiveNumberFields() { g_activeFields = m_previous; }
}  // namespace LNQTM
