// Items of partner-node messages: a signed 16-bit tag, a signed 16-bit
// length, then length bytes of value (integers little-endian in their
// field's width). A group item has length 0 and is followed by its own items
// up to an end item (tag 10000, length 0).
//
// The writer never writes past its room: an item that does not fit is not
// written and the writer stays failed. The reader checks every item against
// the bytes left and its field before it copies.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr int16_t SYNC_ITEM_END = 10000;
constexpr int SYNC_ITEM_HEADER = 4;

class cSyncItemWriter
{
public:
    cSyncItemWriter(char* cursor, int room) : m_start(cursor), m_cur(cursor), m_room(room < 0 ? 0 : room) {}

    // One item from len bytes; false (and failed from now on) when it does
    // not fit.
    bool put(int16_t tag, const void* value, int len)
    {
        if (m_failed || len < 0 || len > INT16_MAX || SYNC_ITEM_HEADER + len > m_room)
        {
            if (!m_failed)
            {
                m_failedTag = tag;
                m_failedLen = len;
                m_failedRoom = m_room;
            }
            m_failed = true;
            return false;
        }
        const int16_t l = static_cast<int16_t>(len);
        std::memcpy(m_cur, &tag, 2);
        std::memcpy(m_cur + 2, &l, 2);
        // Without a value the bytes are reserved for the caller to fill.
        if (len > 0 && value != nullptr)
            std::memcpy(m_cur + SYNC_ITEM_HEADER, value, static_cast<std::size_t>(len));
        m_cur += SYNC_ITEM_HEADER + len;
        m_room -= SYNC_ITEM_HEADER + len;
        return true;
    }
    template <typename T>
    bool obj(int16_t tag, const T& value)
    {
        return put(tag, &value, static_cast<int>(sizeof value));
    }
    // A text item: at most maxLen characters and a NUL.
    bool str(int16_t tag, const char* text, std::size_t maxLen)
    {
        const std::size_t n = strnlen(text, maxLen);
        if (m_failed || static_cast<int>(n) + 1 + SYNC_ITEM_HEADER > m_room)
            return put(tag, text, static_cast<int>(n) + 1);  // records the failure
        std::memcpy(m_cur, &tag, 2);
        const int16_t l = static_cast<int16_t>(n + 1);
        std::memcpy(m_cur + 2, &l, 2);
        std::memcpy(m_cur + SYNC_ITEM_HEADER, text, n);
        m_cur[SYNC_ITEM_HEADER + n] = '\0';
        m_cur += SYNC_ITEM_HEADER + static_cast<int>(n) + 1;
        m_room -= SYNC_ITEM_HEADER + static_cast<int>(n) + 1;
        return true;
    }
    // Lets an encoder of its own write items at the cursor: fill (cursor,
    // written, remaining) moves them by what it wrote and answers 0 when it
    // wrote all. False (and failed from now on, tag recorded) when not.
    template <typename F>
    bool external(int16_t tag, F fill)
    {
        if (m_failed)
            return false;
        char* cursor = m_cur;
        int written = 0;
        int remaining = m_room;
        const int rc = fill(cursor, written, remaining);
        if (rc != 0 || written < 0 || written > m_room || cursor != m_cur + written)
        {
            m_failedTag = tag;
            m_failedLen = m_room;
            m_failedRoom = m_room;
            m_failed = true;
            return false;
        }
        m_cur = cursor;
        m_room -= written;
        return true;
    }
    bool group(int16_t tag) { return put(tag, nullptr, 0); }
    bool end() { return put(SYNC_ITEM_END, nullptr, 0); }

    bool failed() const { return m_failed; }
    // The bytes still free for items.
    int room() const { return m_room; }
    int written() const { return static_cast<int>(m_cur - m_start); }
    char* cursor() const { return m_cur; }
    int16_t failedTag() const { return m_failedTag; }
    int failedLen() const { return m_failedLen; }
    // The bytes that were left when the first item failed.
    int failedRoom() const { return m_failedRoom; }

private:
    char* m_start;
    char* m_cur;
    int m_room;
    bool m_failed = false;
    int16_t m_failedTag = 0;
    int m_failedLen = 0;
    int m_failedRoom = 0;
};

class cSyncItemReader
{
public:
    cSyncItemReader(const char* cursor, int len) : m_start(cursor), m_cur(cursor), m_left(len < 0 ? 0 : len) {}

    // Reads the next item header; false at the end of the bytes or on a bad
    // item (negative length, value beyond the bytes left), which sets bad().
    // Tag 0 is an item of a group; at the top level the caller refuses it.
    bool next()
    {
        if (m_bad || m_left < SYNC_ITEM_HEADER)
            return false;
        std::memcpy(&m_tag, m_cur, 2);
        std::memcpy(&m_len, m_cur + 2, 2);
        if (m_len < 0 || SYNC_ITEM_HEADER + m_len > m_left)
        {
            m_bad = true;
            return false;
        }
        m_value = m_cur + SYNC_ITEM_HEADER;
        m_cur += SYNC_ITEM_HEADER + m_len;
        m_left -= SYNC_ITEM_HEADER + m_len;
        return true;
    }
    int16_t tag() const { return m_tag; }
    int len() const { return m_len; }
    const char* value() const { return m_value; }
    bool isEnd() const { return m_tag == SYNC_ITEM_END && m_len == 0; }
    // Copies the value into a field of exactly its size; false (and bad)
    // when the sizes differ.
    template <typename T>
    bool get(T& field)
    {
        if (m_len != static_cast<int>(sizeof field))
        {
            m_bad = true;
            return false;
        }
        std::memcpy(&field, m_value, sizeof field);
        return true;
    }
    // A text item into a character field: at most N-1 characters, the
    // value's NUL or its end ends it; longer texts are refused (bad).
    template <std::size_t N>
    bool text(char (&field)[N])
    {
        const std::size_t n = strnlen(m_value, static_cast<std::size_t>(m_len));
        if (n > N - 1)
        {
            m_bad = true;
            return false;
        }
        std::memcpy(field, m_value, n);
        field[n] = '\0';
        return true;
    }
    // A text item into a character field, cut to its N-1 characters: for
    // texts the record keeps at most that much of (the rest is dropped, the
    // message read on).
    template <std::size_t N>
    void textCut(char (&field)[N])
    {
        const std::size_t n = std::min(strnlen(m_value, static_cast<std::size_t>(m_len)), N - 1);
        std::memcpy(field, m_value, n);
        field[n] = '\0';
    }
    // Skips the rest of a group up to and with its end item.
    bool skipGroup()
    {
        int depth = 1;
        while (next())
        {
            if (isEnd())
            {
                if (--depth == 0)
                    return true;
            }
            else if (m_len == 0)
                ++depth;
        }
        return false;
    }
    bool bad() const { return m_bad; }
    void setBad() { m_bad = true; }
    int consumed() const { return static_cast<int>(m_cur - m_start); }
    int left() const { return m_left; }

private:
    const char* m_start;
    const char* m_cur;
    int m_left;
    bool m_bad = false;
    int16_t m_tag = 0;
    int16_t m_len = 0;
    const char* m_value = nullptr;
};
