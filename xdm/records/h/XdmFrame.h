// Tag-length-value frames of the registration path.
//
// A frame is an int32 total length (its own 4 bytes included) followed by
// items: u8 tag, int32 value length, the value. Integers are little-endian;
// fixed-width fields travel at their full width. A list is a count item
// followed directly by that many nested frames; an optional record is a
// presence item (value 1) followed by its nested frame; a variable-length
// body is one item of the body's length.
//
// Writer: an item goes in only when its size is strictly less than the space
// left; one that does not fit is left out and later, smaller items may still
// go in. The frame is closed all the same (peers rely on that), but the
// writer remembers that something was left out so that `encode` can say so.
//
// Reader: refuses (and the record stays as it was) a frame whose total is
// below 4 or runs past the readable bytes, an item whose header or value
// runs past the frame, a negative length, a known tag whose value is not
// exactly its field's width, a list count outside the list's capacity, a
// nested frame that fails, and a body above XDM_FRAME_MAX_BODY bytes. Items
// with tags outside the record's range are skipped by their length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The item writer: one item at cursor when it fits (size < space); its
// size, or 0 (nothing written, cursor and space unchanged).
namespace XdmConverter
{
int encode(unsigned char*& cursor, int& space, uint8_t tag, int length, const void* value);
}

// Largest variable-length body a reader takes (the request buffer's size).
constexpr int XDM_FRAME_MAX_BODY = 6144;

class cXdmFrameWriter
{
public:
    // Opens a frame at buffer: fails (nothing is written) for a null buffer,
    // no space, or no space left after the total (whose 4 bytes are then
    // still taken from the space counter).
    cXdmFrameWriter(unsigned char* buffer, int& space);

    bool isOpen() const { return m_open; }
    void item(uint8_t tag, const void* value, int length);
    // A fixed-width field (number, flag or character array) at its width.
    template <class V>
    void field(uint8_t tag, const V& value)
    {
        static_assert(std::is_trivially_copyable_v<V>);
        item(tag, &value, static_cast<int>(sizeof(V)));
    }
    // A variable-length body: written only when present with a positive length.
    void body(uint8_t tag, const unsigned char* value, int length);
    // A nested frame at the cursor; one that cannot be written adds nothing.
    template <class R>
    void nested(const R& record)
    {
        if (!m_open)
            return;
        bool whole = true;
        const int n = record.encode(m_cursor, m_space, whole);
        m_cursor += n;
        if (n == 0 || !whole)
            m_complete = false;
    }
    // Stores the total length: the total, or 0 when the frame never opened.
    int close(bool& complete);

private:
    unsigned char* m_buffer;
    unsigned char* m_cursor;
    int& m_space;
    bool m_open = false;
    bool m_complete = true;
};

// Where the record decoders report what they refuse or skip: the process's
// trace, set by the provisioning runtime when it is loaded (a process
// without it traces nothing). level: 1 errors .. 5 details.
using tXdmRecordTrace = void (*)(int level, const char* text);
void xdmSetRecordTrace(tXdmRecordTrace trace);
void xdmRecordTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One item of a frame.
struct sXdmItem
{
    uint8_t tag;
    const unsigned char* value;
    int32_t length;
};

class cXdmFrameReader
{
public:
    // remaining: the readable bytes at buffer.
    cXdmFrameReader(const unsigned char* buffer, int remaining, uint8_t firstTag, uint8_t lastTag);

    // The next item whose tag is in range; false at the end of the frame or
    // once the frame failed.
    bool next(sXdmItem& item);
    void fail() { m_failed = true; }
    // From now on every item whose tag is out of range is traced as it is
    // skipped.
    void traceSkippedTags() { m_traceSkipped = true; }
    bool failed() const { return m_failed; }

    // Takes a fixed-width value: false (the frame fails) unless the value is
    // exactly the field's width. Texts are terminated in their last byte.
    template <class V>
        requires std::is_arithmetic_v<V>
    bool take(const sXdmItem& item, V& field)
    {
        if (item.length != static_cast<int32_t>(sizeof(V)))
            return failWith();
        if constexpr (std::is_same_v<V, bool>)
            field = item.value[0] != 0;
        else
            std::memcpy(&field, item.value, sizeof(V));
        return true;
    }
    template <std::size_t N>
    bool take(const sXdmItem& item, char (&text)[N])
    {
        if (item.length != static_cast<int32_t>(N))
            return failWith();
        std::memcpy(text, item.value, N);
        text[N - 1] = '\0';
        return true;
    }
    template <std::size_t N>
    bool take(const sXdmItem& item, unsigned char (&bytes)[N])
    {
        if (item.length != static_cast<int32_t>(N))
            return failWith();
        std::memcpy(bytes, item.value, N);
        return true;
    }
    // A count or presence item: an int32 within [low, high].
    bool takeCount(const sXdmItem& item, int32_t low, int32_t high, int32_t& count);
    // A body of at most XDM_FRAME_MAX_BODY bytes.
    bool checkBody(const sXdmItem& item);
    // Decodes a nested frame at the current position into record; the frame
    // fails when the nested one does.
    template <class R>
    bool nested(R& record)
    {
        if (m_failed)
            return false;
        int readable = m_total - m_at;
        const int n = record.decode(m_buffer + m_at, readable);
        if (n == 0)
            return failWith();
        m_at += n;
        return true;
    }
    // The bytes consumed, taken from remaining; 0 (remaining unchanged) when
    // the frame failed.
    int finish(int& remaining) const;
    // Readable bytes of the whole buffer after the current position.
    int readableAfter() const { return m_remaining - m_at; }

private:
    bool failWith()
    {
        m_failed = true;
        return false;
    }

    const unsigned char* m_buffer;
    int m_total = 0;
    int m_at = 0;
    int m_remaining;
    uint8_t m_first;
    uint8_t m_last;
    bool m_failed = false;
    bool m_traceSkipped = false;
};
