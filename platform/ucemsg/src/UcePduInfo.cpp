// The tunnelled-data area: control header and item list, every access bounded.
#include "UcePduInfo.h"
#include "UceWireBytes.h"

#include <cstring>

namespace {

using ucewire::rd16;
using ucewire::wr16;

// Walks a bare item list. Calls visit(offset, type, flags, valueOffset,
// valueLength) for each item until it returns true. Returns false when the
// list is damaged (an item header or value crosses the end).
template <class tVisit>
bool walk(const uint8_t* list, uint32_t length, tVisit visit)
{
    // pos never passes length, so the unsigned subtractions below cannot wrap. An empty list skips
    // the loop and counts as sound.
    uint32_t pos = 0;
    while (pos < length)
    {
        if (length - pos < cUcePduInfo::kItemHeaderSize)
            return false;
        const uint16_t type = rd16(list + pos);
        const uint8_t flags = list[pos + 2];
        const uint32_t valueLength = rd16(list + pos + 4);
        const uint32_t valueOffset = pos + cUcePduInfo::kItemHeaderSize;
        // Compared with the bytes left and not as a sum: with 10 bytes left after the item header,
        // a value length of 10 fits and 11 marks the list as damaged.
        if (valueLength > length - valueOffset)
            return false;
        // Stopping here leaves later items unchecked, so true after a match does not vouch for the
        // rest of the list.
        if (visit(pos, type, flags, valueOffset, valueLength))
            return true;
        // Even an empty value moves pos on by the item header, so the loop ends.
        pos = valueOffset + valueLength;
    }
    return true;
}

// The control value and version of a control header.
bool headerSound(const uint8_t* area)
{
    return rd16(area) == cUcePduInfo::kControlValue && area[2] == cUcePduInfo::kVersion;
}

} // namespace

// Lays out the control header: bytes 0-1 control value, 2 version, 3 zero, 4-5 total length
// including this header, 6-7 item count.
int cUcePduInfo::writeEmpty(uint16_t control)
{
    wr16(m_data, control);
    m_data[2] = kVersion;
    m_data[3] = 0;
    setLength(kHeaderSize);
    setCount(0);
    return PDU_OK;
}

// Must run before items are added, since addPduItem refuses an area without a valid header. A
// wrong control value leaves both the area and lengthField untouched.
int cUcePduInfo::init(uint32_t& lengthField, uint16_t control)
{
    if (control != kControlValue)
        return PDU_BAD_ARGUMENT;
    writeEmpty(control);
    lengthField = kHeaderSize;
    return PDU_OK;
}


bool cUcePduInfo::isControlHdrValid(uint32_t available) const
{
    // The stored length is held against the smaller of the received bytes and the area's capacity.
    if (available > kCapacity)
        available = kCapacity;
    if (available < kHeaderSize)
        return false;
    if (!headerSound(m_data))
        return false;
    const uint32_t total = rd16(m_data + 4);
    return total >= kHeaderSize && total <= available;
}

// 0 can only mean an invalid header, because a valid total is at least kHeaderSize. Other methods
// use it as their validity test.
uint32_t cUcePduInfo::length() const
{
    return isControlHdrValid() ? rd16(m_data + 4) : 0;
}

uint32_t cUcePduInfo::itemCount() const
{
    return isControlHdrValid() ? rd16(m_data + 6) : 0;
}

void cUcePduInfo::setLength(uint32_t total)
{
    wr16(m_data + 4, total);
}

void cUcePduInfo::setCount(uint32_t count)
{
    wr16(m_data + 6, count);
}

// Returns the offset of the first item of the type from the start of the area. Items begin after
// the control header, so 0 is free to mean not found, which also covers an invalid header and
// damage met before a match.
uint32_t cUcePduInfo::findItem(uint16_t type) const
{
    const uint32_t total = length();
    if (total == 0)
        return 0;
    uint32_t found = 0;
    walk(m_data + kHeaderSize, total - kHeaderSize,
         [&](uint32_t pos, uint16_t t, uint8_t, uint32_t, uint32_t) {
             if (t != type)
                 return false;
             found = kHeaderSize + pos;
             return true;
         });
    return found;
}

// Appends without looking for an item of the same type. After adding a type twice, look-ups still
// find the older one; updateOrAddTLV replaces it instead.
int cUcePduInfo::addPduItem(uint16_t type, const void* data, uint32_t valueLength, uint8_t flags)
{
    if (valueLength > 0 && data == nullptr)
        return PDU_BAD_ARGUMENT;
    const uint32_t total = length();
    if (total == 0)
        return PDU_INVALID;
    // The first test keeps the sum from wrapping: a valueLength of 0xFFFFFFFF would otherwise add
    // up to less than the space really needed and pass.
    if (valueLength > kCapacity || total + kItemHeaderSize + valueLength > kCapacity)
        return PDU_NO_SPACE;
    uint8_t* item = m_data + total;
    wr16(item, type);
    item[2] = flags;
    item[3] = 0;
    wr16(item + 4, valueLength);
    if (valueLength)
        std::memmove(item + kItemHeaderSize, data, valueLength);
    setLength(total + kItemHeaderSize + valueLength);
    setCount(itemCount() + 1);
    return PDU_OK;
}

// Removes only the first item of the type; a second one stays and is found next.
int cUcePduInfo::deleteTLV(uint16_t type)
{
    const uint32_t at = findItem(type);
    if (at == 0)
        return length() == 0 ? PDU_INVALID : PDU_NOT_FOUND;
    const uint32_t total = length();
    const uint32_t itemLength = kItemHeaderSize + rd16(m_data + at + 4);
    // Closes the gap by moving the tail down, with memmove because the ranges can overlap. With
    // total 40 and a 10-byte item at 16, the 14 bytes from 26 move to 16 and the total becomes 30.
    std::memmove(m_data + at, m_data + at + itemLength, total - at - itemLength);
    setLength(total - itemLength);
    setCount(itemCount() - 1);
    return PDU_OK;
}

int cUcePduInfo::updateOrAddTLV(uint16_t type, uint32_t valueLength, const void* data, uint8_t flags)
{
    if (valueLength > 0 && data == nullptr)
        return PDU_BAD_ARGUMENT;
    const uint32_t total = length();
    if (total == 0)
        return PDU_INVALID;
    const uint32_t at = findItem(type);
    const uint32_t freed = at ? kItemHeaderSize + rd16(m_data + at + 4) : 0;
    // Space is worked out as if the old item were gone, and before anything is changed, so a
    // refusal leaves the old value in place. With total 100, 20 bytes freed and 30 needed, 110
    // must fit.
    if (valueLength > kCapacity || total - freed + kItemHeaderSize + valueLength > kCapacity)
        return PDU_NO_SPACE;
    // The new value may point into this area: keep a copy before moving bytes.
    uint8_t copy[kCapacity];
    if (valueLength)
        std::memcpy(copy, data, valueLength);
    // An updated item therefore moves to the end of the list and takes the new flags.
    if (at)
        deleteTLV(type);
    return addPduItem(type, copy, valueLength, flags);
}

// Hands out a pointer into the area, not a copy: adding, deleting or updating items can change the
// bytes behind it.
int cUcePduInfo::getPduItem(uint16_t type, const uint8_t** data, uint32_t* valueLength, uint8_t* flags) const
{
    if (data == nullptr || valueLength == nullptr)
        return PDU_BAD_ARGUMENT;
    const uint32_t at = findItem(type);
    if (at == 0)
        return length() == 0 ? PDU_INVALID : PDU_NOT_FOUND;
    *valueLength = rd16(m_data + at + 4);
    *data = m_data + at + kItemHeaderSize;
    if (flags)
        *flags = m_data[at + 2];
    return PDU_OK;
}

int cUcePduInfo::getPduItem(uint16_t type, const uint8_t** data, uint16_t* valueLength, uint8_t* flags) const
{
    if (valueLength == nullptr)
        return PDU_BAD_ARGUMENT;
    // The caller's length is written only on success; a null data pointer is caught by the 32-bit
    // overload.
    uint32_t length32 = 0;
    const int result = getPduItem(type, data, &length32, flags);
    if (result == PDU_OK)
        *valueLength = static_cast<uint16_t>(length32);  // item lengths are 16-bit on the wire
    return result;
}

bool cUcePduInfo::hasDataType(uint16_t type) const
{
    return findItem(type) != 0;
}

// 0 means either no such item or an item with an empty value; hasDataType tells them apart.
uint32_t cUcePduInfo::getPduItemLength(uint16_t type) const
{
    const uint32_t at = findItem(type);
    return at ? rd16(m_data + at + 4) : 0;
}

const uint8_t* cUcePduInfo::getPduItemPointer(uint16_t type) const
{
    const uint32_t at = findItem(type);
    return at ? m_data + at + kItemHeaderSize : nullptr;
}

int cUcePduInfo::readData(void* dst, uint16_t& valueLength, uint16_t type) const
{
    if (dst == nullptr)
        return PDU_BAD_ARGUMENT;
    const uint8_t* value = nullptr;
    uint32_t length32 = 0;
    const int result = getPduItem(type, &value, &length32);
    if (result != PDU_OK)
        return result;
    // valueLength is the buffer size on entry and the value's length on success. When the buffer
    // is too small it keeps its old value, so the needed size must come from getPduItemLength.
    if (length32 > valueLength)
        return PDU_NO_SPACE;
    std::memcpy(dst, value, length32);
    valueLength = static_cast<uint16_t>(length32);
    return PDU_OK;
}

int cUcePduInfo::readData(std::string& text, uint16_t type) const
{
    const uint8_t* value = nullptr;
    uint32_t length32 = 0;
    const int result = getPduItem(type, &value, &length32);
    if (result != PDU_OK)
        return result;
    const char* chars = reinterpret_cast<const char*>(value);
    // The value need not be zero-terminated: the text ends at the first zero byte or at the item's
    // length. Five bytes "ab", 0, "cd" give "ab".
    text.assign(chars, ::strnlen(chars, length32));
    return PDU_OK;
}

int cUcePduInfo::addData(const void* data, uint16_t valueLength, ePduDataType type, uint32_t& runLength)
{
    const int result = addPduItem(type, data, valueLength);
    // runLength receives the new total of the whole area, header included, and is left alone on
    // failure.
    if (result == PDU_OK)
        runLength = length();
    return result;
}

int cUcePduInfo::addTLV(uint16_t type, uint8_t qualifier, uint16_t valueLength, const void* data, const void* nested,
                        uint16_t& runLength)
{
    // Nested data is not supported: any non-null pointer is refused before the area changes.
    if (nested != nullptr)
        return PDU_BAD_ARGUMENT;
    const int result = addPduItem(type, data, valueLength, qualifier);
    if (result == PDU_OK)
        runLength = static_cast<uint16_t>(length());
    return result;
}

int cUcePduInfo::mergePDU(const cUcePduInfo& other)
{
    const uint32_t total = length();
    const uint32_t otherTotal = other.length();
    if (total == 0 || otherTotal == 0)
        return PDU_INVALID;
    const uint32_t added = otherTotal - kHeaderSize;
    uint32_t addedCount = 0;
    // The other area's items are counted by walking them, so its stored count is not relied on,
    // and a damaged list is refused before any byte is copied.
    if (!isItemListValid(other.m_data + kHeaderSize, added, &addedCount))
        return PDU_INVALID;
    if (total + added > kCapacity)
        return PDU_NO_SPACE;
    // Items are appended as they are. Where both areas hold a type, look-ups keep finding this
    // area's item, which comes first.
    std::memmove(m_data + total, other.m_data + kHeaderSize, added);
    setLength(total + added);
    setCount(itemCount() + addedCount);
    return PDU_OK;
}

// Works on a bare item list without a control header. outData points into the caller's buffer, and
// the outputs are written only on a match.
int cUcePduInfo::getTLV(const uint8_t* buffer, uint32_t bufferLength, uint16_t type, uint16_t* outType,
                        uint32_t* outLength, const uint8_t** outData)
{
    if (buffer == nullptr || outLength == nullptr || outData == nullptr)
        return PDU_BAD_ARGUMENT;
    int result = PDU_NOT_FOUND;
    const bool sound = walk(buffer, bufferLength,
                            [&](uint32_t, uint16_t t, uint8_t, uint32_t valueOffset, uint32_t valueLength) {
                                if (t != type)
                                    return false;
                                if (outType)
                                    *outType = t;
                                *outLength = valueLength;
                                *outData = buffer + valueOffset;
                                result = PDU_OK;
                                return true;
                            });
    // A match counts even if later items are damaged; soundness only decides between not found and
    // invalid when there was none.
    return result == PDU_OK ? PDU_OK : (sound ? PDU_NOT_FOUND : PDU_INVALID);
}

bool cUcePduInfo::isItemListValid(const uint8_t* list, uint32_t listLength, uint32_t* count)
{
    uint32_t n = 0;
    const bool sound = walk(list, listLength, [&](uint32_t, uint16_t, uint8_t, uint32_t, uint32_t) {
        ++n;
        // Returning false makes the walk go through to the end. For a damaged list, count holds
        // the items before the damage.
        return false;
    });
    if (count)
        *count = n;
    return sound;
}

int cUcePduInfo::validateReceived(const uint8_t* area, uint32_t lengthField, uint32_t available)
{
    // Tested before the pointer, so a message without tunnelled data passes even with a null area.
    if (lengthField == 0)
        return PDU_OK;
    if (area == nullptr)
        return PDU_BAD_ARGUMENT;
    if (lengthField < kHeaderSize || lengthField > kCapacity || lengthField > available)
        return PDU_INVALID;
    if (!headerSound(area))
        return PDU_INVALID;
    // The length in the area's header must equal the message's own length field exactly; a shorter
    // one is refused too.
    if (rd16(area + 4) != lengthField)
        return PDU_INVALID;
    uint32_t count = 0;
    if (!isItemListValid(area + kHeaderSize, lengthField - kHeaderSize, &count))
        return PDU_INVALID;
    // The stored count must match the items walked: a header that says 3 over two items is
    // invalid.
    return count == rd16(area + 6) ? PDU_OK : PDU_INVALID;
}
