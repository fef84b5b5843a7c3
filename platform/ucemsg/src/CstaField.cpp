// Flat form, reading and printing of the typed CSTA fields.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "CstaField.h"

// Turns typed fields into a flat byte form and back. A field is written as its type code followed
// by its payload, and a container's payload nests further fields in the same form. Reading takes
// the code first, makes an empty field from the registry and lets it read its own payload. A
// failure at any level makes the whole read fail, and the fields made so far are deleted.
void Field::PutToFlatBuffer(VArray& out) const
{
    int32_t code = GetTypeCode();
    out.Append(&code, sizeof code);
    PutPayload(out);
}

void FieldLong::PutPayload(VArray& out) const
{
    out.Append(&Value, sizeof Value);
}

bool FieldLong::ReadPayload(sFlatCursor& cursor, const BArray&, int)
{
    return cursor.TakeInt(Value);
}

void FieldLong::Print(std::string& out) const
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", Value);
    out += text;
}

namespace
{
// Reads uint32 length and that many bytes, given as a view into the
// message; bounded by the remaining bytes and by the limit.
bool readCounted(sFlatCursor& cursor, std::string_view& out, uint32_t limit)
{
    uint32_t length = 0;
    // The length is checked against the remaining bytes before the cursor moves, so the
    // subtraction below cannot wrap.
    if (!cursor.TakeUnsigned(length) || length > limit || length > cursor.m_remaining)
        return false;
    out = std::string_view(reinterpret_cast<const char*>(cursor.m_pos), length);
    cursor.m_pos += length;
    cursor.m_remaining -= length;
    return true;
}

void putCounted(VArray& out, const void* data, size_t length)
{
    uint32_t n = static_cast<uint32_t>(length);
    out.Append(&n, sizeof n);
    out.Append(data, n);
}
}  // namespace

void FieldString::PutPayload(VArray& out) const
{
    putCounted(out, m_text.c_str(), m_text.Length());
}

bool FieldString::ReadPayload(sFlatCursor& cursor, const BArray&, int)
{
    std::string_view text;
    if (!readCounted(cursor, text, CSTA_FLAT_MAX_TEXT))
        return false;
    m_text.Set(text);
    return true;
}

void FieldString::Print(std::string& out) const
{
    out += '"';
    // Bytes from 0x80 up print as dots whether char is signed or not: signed they fail the first
    // test, unsigned the second.
    for (char c : m_text.View())
        out += (c >= 0x20 && c < 0x7F) ? c : '.';
    out += '"';
}

FieldBytes::FieldBytes(int32_t typeCode, uint32_t fixedSize, const void* data, size_t length)
    : Field(typeCode), m_fixedSize(fixedSize)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p && length)
        assign(p, length);
}

// The data must not point into this field's own block, which is freed before the copy.
void FieldBytes::assign(const uint8_t* data, size_t length)
{
    // The pool finds the free list from the size, so the length must still be the one allocated
    // with: 20 bytes belong to the 32-byte class.
    CstaPoolFree(m_data, m_length);
    // Cleared before the allocation, so that if it throws the field is empty and does not hold a
    // freed block.
    m_data = nullptr;
    m_length = 0;
    if (length == 0)
        return;
    m_data = static_cast<uint8_t*>(CstaPoolAllocate(length));
    std::memcpy(m_data, data, length);
    m_length = static_cast<uint32_t>(length);
}

void FieldBytes::PutPayload(VArray& out) const
{
    putCounted(out, m_data, m_length);
}

bool FieldBytes::ReadPayload(sFlatCursor& cursor, const BArray&, int)
{
    std::string_view bytes;
    // A fixed size of 0 means variable length, bounded only by the general text limit. Otherwise
    // the length must match exactly: the limit refuses longer data, the next test shorter.
    if (!readCounted(cursor, bytes, m_fixedSize ? m_fixedSize : CSTA_FLAT_MAX_TEXT))
        return false;
    if (m_fixedSize && bytes.size() != m_fixedSize)
        return false;
    assign(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

void FieldBytes::Print(std::string& out) const
{
    char text[40];
    std::snprintf(text, sizeof text, "<%u bytes>", m_length);
    out += text;
}

void FieldBArray::cleanup()
{
    for (uint32_t i = 0; i < m_array.Count(); ++i)
        delete m_array.ObjectAt(i);
    m_array.Clear();
}

// Writes the count, then id, type code and payload of each entry. One FieldLong takes 4 + 4 + 4 +
// 4 = 16 bytes.
void FieldBArray::PutPayload(VArray& out) const
{
    uint32_t count = m_array.Count();
    out.Append(&count, sizeof count);
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t id = m_array.IdAt(i);
        out.Append(&id, sizeof id);
        m_array.ObjectAt(i)->PutToFlatBuffer(out);
    }
}

bool FieldBArray::ReadPayload(sFlatCursor& cursor, const BArray& types, int depth)
{
    cleanup();
    uint32_t count = 0;
    // The depth limit bounds the recursion through CstaReadField, which nested containers in a
    // received message would otherwise control.
    if (depth > CSTA_FLAT_MAX_DEPTH || !cursor.TakeUnsigned(count) || count > CSTA_FLAT_MAX_FIELDS)
        return false;
    // Each entry needs at least an id, a type code and four payload bytes.
    if (static_cast<size_t>(count) * 12 > cursor.m_remaining)
        return false;
    m_array.Reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t id = 0;
        std::unique_ptr<Field> field;
        if (cursor.TakeInt(id))
            field.reset(CstaReadField(cursor, types, depth + 1));
        // A repeated id makes InsertWithId return 2, so it fails the whole container. Until the
        // insert succeeds the unique_ptr owns the field.
        if (!field || m_array.InsertWithId(field.get(), id) != 0)
        {
            cleanup();
            return false;
        }
        field.release();
    }
    return true;
}

void FieldBArray::Print(std::string& out) const
{
    char text[40];
    std::snprintf(text, sizeof text, "{%u fields}", m_array.Count());
    out += text;
}

Field* CstaReadField(sFlatCursor& cursor, const BArray& registry, int depth)
{
    int32_t code = 0;
    if (!cursor.TakeInt(code))
        return nullptr;
    std::unique_ptr<Field> field(CstaNewFieldOfType(registry, code));
    // An unknown code cannot be skipped, because the flat form carries no overall length for a
    // field; the read has to fail.
    if (!field || !field->ReadPayload(cursor, registry, depth))
        return nullptr;
    return field.release();
}
