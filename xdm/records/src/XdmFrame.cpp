// The tag-length-value frame: item writer, frame writer and reader.
#include "XdmFrame.h"

#include "XdmWire.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using xdmwire::get32;
using xdmwire::put32;

namespace
{
std::atomic<tXdmRecordTrace> g_recordTrace{nullptr};
} // namespace

void xdmSetRecordTrace(tXdmRecordTrace trace)
{
    g_recordTrace.store(trace, std::memory_order_release);
}

void xdmRecordTrace(int level, const char* format, ...)
{
    const tXdmRecordTrace trace = g_recordTrace.load(std::memory_order_acquire);
    if (trace == nullptr)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    trace(level, text);
}

int XdmConverter::encode(unsigned char*& cursor, int& space, uint8_t tag, int length, const void* value)
{
    if (cursor == nullptr || length < 0 || (length > 0 && value == nullptr))
        return 0;
    const int64_t size = static_cast<int64_t>(length) + 5;
    if (size >= space)
        return 0;
    cursor[0] = tag;
    put32(cursor + 1, length);
    if (length > 0)
        std::memcpy(cursor + 5, value, static_cast<std::size_t>(length));
    cursor += size;
    space -= static_cast<int>(size);
    return static_cast<int>(size);
}

cXdmFrameWriter::cXdmFrameWriter(unsigned char* buffer, int& space)
    : m_buffer(buffer), m_cursor(buffer), m_space(space)
{
    if (buffer == nullptr || space < 1)
        return;
    // The total's 4 bytes are taken from the space even when nothing else
    // fits: an enclosing writer sees that no space is left.
    m_space -= 4;
    if (m_space < 1)
        return;
    m_cursor = buffer + 4;
    m_open = true;
}

void cXdmFrameWriter::item(uint8_t tag, const void* value, int length)
{
    if (!m_open)
        return;
    if (XdmConverter::encode(m_cursor, m_space, tag, length, value) == 0)
        m_complete = false;
}

void cXdmFrameWriter::body(uint8_t tag, const unsigned char* value, int length)
{
    if (value != nullptr && length > 0)
        item(tag, value, length);
}

int cXdmFrameWriter::close(bool& complete)
{
    complete = m_open && m_complete;
    if (!m_open)
        return 0;
    const int total = static_cast<int>(m_cursor - m_buffer);
    put32(m_buffer, total);
    return total;
}

cXdmFrameReader::cXdmFrameReader(const unsigned char* buffer, int remaining, uint8_t firstTag, uint8_t lastTag)
    : m_buffer(buffer), m_remaining(remaining), m_first(firstTag), m_last(lastTag)
{
    // Four readable bytes or less: not even an empty frame with something
    // behind it can be read.
    if (buffer == nullptr || remaining <= 4)
    {
        m_failed = true;
        return;
    }
    m_total = get32(buffer);
    if (m_total < 4 || m_total > remaining)
    {
        m_failed = true;
        return;
    }
    m_at = 4;
}

bool cXdmFrameReader::next(sXdmItem& item)
{
    while (!m_failed && m_at < m_total)
    {
        if (m_total - m_at < 5)
            return failWith();
        const uint8_t tag = m_buffer[m_at];
        const int32_t length = get32(m_buffer + m_at + 1);
        if (length < 0 || static_cast<int64_t>(length) > static_cast<int64_t>(m_total - m_at - 5))
            return failWith();
        const unsigned char* value = m_buffer + m_at + 5;
        m_at += 5 + length;
        if (tag < m_first || tag > m_last)
        {
            if (m_traceSkipped)
                xdmRecordTrace(3, "Warning: Invalid TAG (%d) is ignored.", tag);
            continue;
        }
        item = {tag, value, length};
        return true;
    }
    return false;
}

bool cXdmFrameReader::takeCount(const sXdmItem& item, int32_t low, int32_t high, int32_t& count)
{
    int32_t v = 0;
    if (!take(item, v))
        return false;
    if (v < low || v > high)
        return failWith();
    count = v;
    return true;
}

bool cXdmFrameReader::checkBody(const sXdmItem& item)
{
    if (item.length > XDM_FRAME_MAX_BODY)
        return failWith();
    return true;
}

int cXdmFrameReader::finish(int& remaining) const
{
    if (m_failed)
        return 0;
    remaining -= m_at;
    return m_at;
}
