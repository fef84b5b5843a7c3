// DN code, DN code query, remove, reference and code index records.
#include "XdmDnCode.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>
#include <initializer_list>

// Fills DN code, query, remove and code index records, renumbers the codes of the first three, and
// prints DN codes and code indexes as XML. Values come in through set, and the converters then
// overwrite the codes in place. Nothing records which numbering is current, so a second conversion
// in the same direction shifts codes again, and write prints whichever numbers the fields hold.
// The DN code and its query share two conversion templates. Clearing starts from setUnassigned and
// then empties several names and zeroes m_flags, so that order must stay.
void XdmDnCode_t::clear()
{
    setUnassigned();
    std::memset(m_npa, 0, sizeof(m_npa));
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    std::memset(m_officeCode, 0, sizeof(m_officeCode));
    std::memset(m_codeIndexName, 0, sizeof(m_codeIndexName));
    std::memset(m_newCodeIndexName, 0, sizeof(m_newCodeIndexName));
    m_flags = 0;
    XdmBase_t::clear();
}

// Presets the fields for a DN code with nothing assigned. The two code index names and the base
// class are left alone, so this is no substitute for clear() on a reused record.
void XdmDnCode_t::setUnassigned()
{
    m_id = 0;
    std::memset(m_dn, 0, sizeof(m_dn));
    m_range = 1;
    // -2 passes through both nature-of-address conversions unchanged, and the traffic type's -2
    // does the same. The destination type's -1 does not: GuiDestinationType turns it into 1, and
    // XlaDestinationType turns that back into -1.
    m_natureOfAddress = -2;
    std::memset(m_countryCode, 0, sizeof(m_countryCode));
    xdmUnassignedText(m_npa);
    m_raId = 0;
    m_raGroup = -2;
    std::memset(m_raName, 0, sizeof(m_raName));
    m_cosId = 0;
    m_cosNumber = -2;
    std::memset(m_cosName, 0, sizeof(m_cosName));
    m_destinationId = 0;
    xdmUnassignedText(m_destinationName);
    m_destinationType = -1;
    m_officeCodeId = 0;
    xdmUnassignedText(m_officeCode);
    m_trafficType = -2;
    m_flags = -1;
    m_numberPlanId = 0;
    std::memset(m_numberPlanName, 0, sizeof(m_numberPlanName));
    std::memset(m_newCode, 0, sizeof(m_newCode));
}

bool XdmDnCode_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    // Offsets and widths are those of the row and not of this class: the text at 0 is 16 wide, so
    // the id follows at 16. The fields are read at fixed places, so a row must reach through the
    // 36-wide text that starts at 116.
    xdmRowText(m_dn, row, 0, 16);
    m_id = xdmRowInt(row, 16);
    m_range = xdmRowInt(row, 20);
    // Row numbers are read as int and cut to 16 bits where the field is an int16, so a value such
    // as 65538 would be stored as 2.
    m_natureOfAddress = static_cast<int16_t>(xdmRowInt(row, 40));
    xdmRowText(m_npa, row, 44, 16);
    m_raGroup = xdmRowInt(row, 60);
    m_cosNumber = xdmRowInt(row, 64);
    m_destinationId = xdmRowInt(row, 68);
    m_destinationType = static_cast<int16_t>(xdmRowInt(row, 72));
    m_trafficType = static_cast<int16_t>(xdmRowInt(row, 76));
    m_flags = static_cast<int16_t>(xdmRowInt(row, 80));
    m_officeCodeId = xdmRowInt(row, 92);
    m_numberPlanId = xdmRowInt(row, 96);
    xdmRowText(m_countryCode, row, 100, 16);
    xdmRowText(m_newCode, row, 116, 36);
    // The row supplies m_raGroup and m_cosNumber but not the matching ids or names. They are
    // zeroed so that a reused record does not pair old names with new numbers.
    m_raId = m_cosId = 0;
    // The loop sees plain char pointers, so sizeof cannot supply the array size. If one of these
    // arrays changes, the 16 here or the 68 below has to be changed by hand.
    for (char* name : {m_raName, m_cosName, m_officeCode})
        std::memset(name, 0, 16);
    for (char* name : {m_destinationName, m_numberPlanName, m_codeIndexName, m_newCodeIndexName})
        std::memset(name, 0, 68);
    // The base class is not called on this path, so the context keeps its earlier value.
    return true;
}

// Many neighbouring parameters have the same type, raId and raGroup for example, so two swapped
// arguments still compile. Check calls against this order one by one.
bool XdmDnCode_t::set(int32_t id, const char* dn, int32_t range, int16_t natureOfAddress, const char* countryCode,
                      const char* npa, int32_t raId, int32_t raGroup, const char* raName, int32_t cosId,
                      int32_t cosNumber, const char* cosName, int32_t destinationId, const char* destinationName,
                      int16_t destinationType, int32_t officeCodeId, const char* officeCode, int16_t trafficType,
                      int16_t flags, int32_t numberPlanId, const char* numberPlanName, const char* codeIndexName,
                      const char* newCodeIndexName, const char* newCode, int32_t context)
{
    m_id = id;
    // The texts go through xdmKeepOrCopy, so the treatment of a null argument is decided there,
    // while each number is overwritten.
    xdmKeepOrCopy(m_dn, dn);
    m_range = range;
    m_natureOfAddress = natureOfAddress;
    xdmKeepOrCopy(m_countryCode, countryCode);
    xdmKeepOrCopy(m_npa, npa);
    m_raId = raId;
    m_raGroup = raGroup;
    xdmKeepOrCopy(m_raName, raName);
    m_cosId = cosId;
    m_cosNumber = cosNumber;
    xdmKeepOrCopy(m_cosName, cosName);
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    m_officeCodeId = officeCodeId;
    xdmKeepOrCopy(m_officeCode, officeCode);
    m_trafficType = trafficType;
    m_flags = flags;
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    xdmKeepOrCopy(m_codeIndexName, codeIndexName);
    xdmKeepOrCopy(m_newCodeIndexName, newCodeIndexName);
    xdmKeepOrCopy(m_newCode, newCode);
    return XdmBase_t::set(context);
}

// Copies by passing the fields one by one, the context included. A new field must be added to the
// long form and to this list, or a copy made here leaves it out.
bool XdmDnCode_t::set(const XdmDnCode_t& o)
{
    return set(o.m_id, o.m_dn, o.m_range, o.m_natureOfAddress, o.m_countryCode, o.m_npa, o.m_raId, o.m_raGroup,
               o.m_raName, o.m_cosId, o.m_cosNumber, o.m_cosName, o.m_destinationId, o.m_destinationName,
               o.m_destinationType, o.m_officeCodeId, o.m_officeCode, o.m_trafficType, o.m_flags, o.m_numberPlanId,
               o.m_numberPlanName, o.m_codeIndexName, o.m_newCodeIndexName, o.m_newCode, o.m_context);
}

void XdmDnCode_t::setDn(const char* text) { xdmCopyText(m_dn, text); }
// out must have room for sizeof(m_dn) bytes, because the whole array is copied however short the
// text is. The last byte is set to NUL, so the result is ended even when m_dn is full. A null out
// is ignored.
void XdmDnCode_t::getDn(char* out) const
{
    if (out == nullptr)
        return;
    std::memcpy(out, m_dn, sizeof(m_dn));
    out[sizeof(m_dn) - 1] = '\0';
}
// Changes the name alone; m_destinationId and m_destinationType keep their values. The name
// setters below likewise leave the matching ids and numbers alone, so a caller who switches to
// another object has to update those too.
void XdmDnCode_t::setDestination(const char* text) { xdmCopyText(m_destinationName, text); }
void XdmDnCode_t::setOfficeCode(const char* text) { xdmCopyText(m_officeCode, text); }
void XdmDnCode_t::setRateArea(const char* text) { xdmCopyText(m_raName, text); }
void XdmDnCode_t::setClassService(const char* text) { xdmCopyText(m_cosName, text); }
void XdmDnCode_t::setNumberPlan(const char* text) { xdmCopyText(m_numberPlanName, text); }
void XdmDnCode_t::setCodeIndexName(const char* text) { xdmCopyText(m_codeIndexName, text); }
void XdmDnCode_t::setNewCode(const char* text) { xdmCopyText(m_newCode, text); }

namespace
{
// The conversions the DN code and its query share: unassigned names
// emptied, a LINE destination's name dropped, then the codes.
template <class T>
void dnGuiCodes(T& r)
{
    // GuiDefaultName clears the entire buffer on a match, so it needs the size of the array and
    // not the length of the text.
    GuiDefaultName(r.m_destinationName, static_cast<int16_t>(sizeof(r.m_destinationName)));
    GuiDefaultName(r.m_cosName, static_cast<int16_t>(sizeof(r.m_cosName)));
    GuiDefaultName(r.m_raName, static_cast<int16_t>(sizeof(r.m_raName)));
    // Compares the code as it came in, so it must stay above the conversion of the type.
    // Afterwards the number is shifted, 8 to 10 for example, and the test would see another code.
    if (r.m_destinationType == XdmDnCode_t::LINE_GUI)
        std::memset(r.m_destinationName, 0, sizeof(r.m_destinationName));
    r.m_natureOfAddress = static_cast<int16_t>(GuiNatureOfAddress(r.m_natureOfAddress));
    r.m_destinationType = static_cast<int16_t>(GuiDestinationType(r.m_destinationType));
}

template <class T>
void dnXlaCodes(T& r)
{
    // This test also reads the code before its conversion, which is why it has its own constant,
    // LINE_XLA. Names emptied by dnGuiCodes are not filled again in this direction.
    if (r.m_destinationType == XdmDnCode_t::LINE_XLA)
        std::memset(r.m_destinationName, 0, sizeof(r.m_destinationName));
    r.m_natureOfAddress = static_cast<int16_t>(XlaNatureOfAddress(r.m_natureOfAddress));
    r.m_destinationType = static_cast<int16_t>(XlaDestinationType(r.m_destinationType));
}
} // namespace

void XdmDnCode_t::guiConvert()
{
    dnGuiCodes(*this);
    // Kept out of the shared template because the query has no traffic type. -1 becomes 0, and
    // xlaConvert turns 0 back into -1.
    m_trafficType = static_cast<int16_t>(GuiTrafficType(m_trafficType));
}

void XdmDnCode_t::xlaConvert()
{
    dnXlaCodes(*this);
    m_trafficType = static_cast<int16_t>(XlaTrafficType(m_trafficType));
}

bool XdmDnCode_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "DnCode", 1);
    // The comma operator runs its parts from left to right, so xmlLine always comes before the
    // value it belongs to.
    xmlLine(f, 2), xmlWrite(f, "id", m_id);
    xmlLine(f, 2), xmlWrite(f, "npa", m_npa);
    // Attribute names do not always follow the fields: "c" carries m_dn, and further down "raG"
    // carries m_raGroup while "raGId" carries m_raId.
    xmlLine(f, 2), xmlWrite(f, "c", m_dn);
    xmlLine(f, 2), xmlWrite(f, "ciName", m_codeIndexName);
    xmlLine(f, 2), xmlWrite(f, "npId", m_numberPlanId);
    xmlLine(f, 2), xmlWrite(f, "npName", m_numberPlanName);
    // Codes are printed as numbers in their current numbering, so the same DN code gives different
    // output before and after a conversion.
    xmlLine(f, 2), xmlWrite(f, "noa", m_natureOfAddress);
    xmlLine(f, 2), xmlWrite(f, "cc", m_countryCode);
    xmlLine(f, 2), xmlWrite(f, "rng", m_range);
    xmlLine(f, 2), xmlWrite(f, "ra", m_raName);
    xmlLine(f, 2), xmlWrite(f, "raG", m_raGroup);
    xmlLine(f, 2), xmlWrite(f, "raGId", m_raId);
    xmlLine(f, 2), xmlWrite(f, "cos", m_cosName);
    xmlLine(f, 2), xmlWrite(f, "cosNum", m_cosNumber);
    xmlLine(f, 2), xmlWrite(f, "cosId", m_cosId);
    xmlLine(f, 2), xmlWrite(f, "dT", m_destinationType);
    xmlLine(f, 2), xmlWrite(f, "dI", m_destinationId);
    xmlLine(f, 2), xmlWrite(f, "d", m_destinationName);
    xmlLine(f, 2), xmlWrite(f, "ocId", m_officeCodeId);
    xmlLine(f, 2), xmlWrite(f, "oc", m_officeCode);
    xmlLine(f, 2), xmlWrite(f, "trf", m_trafficType);
    xmlLine(f, 2), xmlWrite(f, "flg", m_flags);
    xmlLine(f, 2), xmlWrite(f, "newCode", m_newCode);
    xmlLine(f, -1);
    xmlEnd(f, "DnCode", 1);
    return true;
}

// ---- query ---------------------------------------------------------------------------------

void XdmQueryDnCode_t::clear()
{
    // The presets match those of an unassigned DN code, with 0 for ids, -1 for the destination
    // type and -2 for the other codes, but the names are empty.
    m_id = m_destinationId = 0;
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    m_destinationType = -1;
    std::memset(m_wildcard, 0, sizeof(m_wildcard));
    m_natureOfAddress = -2;
    m_raId = m_cosId = m_numberPlanId = 0;
    m_raGroup = m_cosNumber = -2;
    std::memset(m_raName, 0, sizeof(m_raName));
    std::memset(m_cosName, 0, sizeof(m_cosName));
    std::memset(m_numberPlanName, 0, sizeof(m_numberPlanName));
    std::memset(m_codeIndexName, 0, sizeof(m_codeIndexName));
    XdmBaseQuery_t::clear();
}

bool XdmQueryDnCode_t::set(int16_t queryType, const char* fileName, int32_t id, int32_t destinationId,
                           const char* destinationName, int16_t destinationType, const char* wildcard,
                           int16_t natureOfAddress, int32_t raId, int32_t raGroup, const char* raName, int32_t cosId,
                           int32_t cosNumber, const char* cosName, int32_t numberPlanId, const char* numberPlanName,
                           const char* codeIndexName, int16_t sortType, int16_t sortDirection, int32_t startIndex,
                           int32_t blockNumber, int32_t blockSize, int32_t context)
{
    m_id = id;
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    xdmKeepOrCopy(m_wildcard, wildcard);
    m_natureOfAddress = natureOfAddress;
    m_raId = raId;
    m_raGroup = raGroup;
    xdmKeepOrCopy(m_raName, raName);
    m_cosId = cosId;
    m_cosNumber = cosNumber;
    xdmKeepOrCopy(m_cosName, cosName);
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    xdmKeepOrCopy(m_codeIndexName, codeIndexName);
    // Sorting and block values are not checked here; they go to the base class together with the
    // query type and file name.
    return XdmBaseQuery_t::set(queryType, fileName, sortType, sortDirection, startIndex, blockNumber, blockSize,
                               context);
}

bool XdmQueryDnCode_t::set(int16_t queryType, int32_t id, int32_t destinationId, const char* destinationName,
                           int16_t destinationType, const char* wildcard, int16_t natureOfAddress, int32_t raId,
                           int32_t raGroup, const char* raName, int32_t cosId, int32_t cosNumber, const char* cosName,
                           int32_t numberPlanId, const char* numberPlanName, const char* codeIndexName,
                           int16_t sortType, int16_t sortDirection, int32_t startIndex, int32_t blockNumber,
                           int32_t blockSize, int32_t context)
{
    // The form without a file name passes nullptr in its place, so XdmBaseQuery_t::set decides
    // what becomes of an earlier file name.
    return set(queryType, nullptr, id, destinationId, destinationName, destinationType, wildcard, natureOfAddress,
               raId, raGroup, raName, cosId, cosNumber, cosName, numberPlanId, numberPlanName, codeIndexName,
               sortType, sortDirection, startIndex, blockNumber, blockSize, context);
}

bool XdmQueryDnCode_t::set(const XdmQueryDnCode_t& o)
{
    return set(o.m_queryType, o.m_fileName, o.m_id, o.m_destinationId, o.m_destinationName, o.m_destinationType,
               o.m_wildcard, o.m_natureOfAddress, o.m_raId, o.m_raGroup, o.m_raName, o.m_cosId, o.m_cosNumber,
               o.m_cosName, o.m_numberPlanId, o.m_numberPlanName, o.m_codeIndexName, o.m_sortType,
               o.m_sortDirection, o.m_startIndex, o.m_blockNumber, o.m_blockSize, o.m_context);
}

// Needs the same member names as XdmDnCode_t, since the template works on the fields directly.
// Renaming one in either class breaks the build for that class.
void XdmQueryDnCode_t::guiConvert() { dnGuiCodes(*this); }
void XdmQueryDnCode_t::xlaConvert() { dnXlaCodes(*this); }

// ---- remove --------------------------------------------------------------------------------

void XdmRemoveDnCode_t::clear()
{
    m_id = m_raId = m_cosId = m_numberPlanId = 0;
    std::memset(m_dn, 0, sizeof(m_dn));
    // -2 marks the codes and numbers as not given, while the ids use 0, as in the query.
    m_natureOfAddress = -2;
    m_raGroup = m_cosNumber = -2;
    std::memset(m_raName, 0, sizeof(m_raName));
    std::memset(m_cosName, 0, sizeof(m_cosName));
    std::memset(m_numberPlanName, 0, sizeof(m_numberPlanName));
    std::memset(m_codeIndexName, 0, sizeof(m_codeIndexName));
    XdmBase_t::clear();
}

bool XdmRemoveDnCode_t::set(int32_t id, const char* dn, int16_t natureOfAddress, int32_t raId, int32_t raGroup,
                            const char* raName, int32_t cosId, int32_t cosNumber, const char* cosName,
                            int32_t numberPlanId, const char* numberPlanName, const char* codeIndexName,
                            int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_dn, dn);
    m_natureOfAddress = natureOfAddress;
    m_raId = raId;
    m_raGroup = raGroup;
    xdmKeepOrCopy(m_raName, raName);
    m_cosId = cosId;
    m_cosNumber = cosNumber;
    xdmKeepOrCopy(m_cosName, cosName);
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    xdmKeepOrCopy(m_codeIndexName, codeIndexName);
    return XdmBase_t::set(context);
}

// Goes through the long form, so a field added to this request must be added to both argument
// lists.
bool XdmRemoveDnCode_t::set(const XdmRemoveDnCode_t& o)
{
    return set(o.m_id, o.m_dn, o.m_natureOfAddress, o.m_raId, o.m_raGroup, o.m_raName, o.m_cosId, o.m_cosNumber,
               o.m_cosName, o.m_numberPlanId, o.m_numberPlanName, o.m_codeIndexName, o.m_context);
}

void XdmRemoveDnCode_t::guiConvert()
{
    // The shared template does not fit, because it also works on a destination name and type,
    // which this request does not set. The steps it needs are repeated here, so a change to the
    // nature-of-address handling in dnGuiCodes belongs here as well.
    GuiDefaultName(m_cosName, static_cast<int16_t>(sizeof(m_cosName)));
    GuiDefaultName(m_raName, static_cast<int16_t>(sizeof(m_raName)));
    m_natureOfAddress = static_cast<int16_t>(GuiNatureOfAddress(m_natureOfAddress));
}
// Only the code is converted; names emptied by guiConvert stay empty.
void XdmRemoveDnCode_t::xlaConvert() { m_natureOfAddress = static_cast<int16_t>(XlaNatureOfAddress(m_natureOfAddress)); }

// ---- reference and code index -------------------------------------------------------------

void XdmCodeIndex_t::clear()
{
    std::memset(m_name, 0, sizeof(m_name));
    m_number = 0;
    XdmBase_t::clear();
}

bool XdmCodeIndex_t::set(const char* name, int32_t number, int32_t context)
{
    // The name goes through xdmKeepOrCopy as in the other records, while the number is replaced on
    // each call.
    xdmKeepOrCopy(m_name, name);
    m_number = number;
    return XdmBase_t::set(context);
}

bool XdmCodeIndex_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    clear();
    return true;
}

bool XdmCodeIndex_t::write(FILE* f) const
{
    // The result tells only whether a stream was passed. Nothing is written for a null one.
    if (f == nullptr)
        return false;
    xmlBegin(f, "CodeIndex", 1);
    // The attribute called "id" carries m_number; the record sets no separate id.
    xmlLine(f, 2), xmlWrite(f, "name", m_name), xmlWrite(f, "id", m_number);
    xmlLine(f, -1);
    xmlEnd(f, "CodeIndex", 1);
    return true;
}
