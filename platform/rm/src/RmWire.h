// The byte writer and reader of the message library: fixed texts, counts
// and SDP images checked against the buffer (see the layout in RmMsg.h).
#pragma once

#include "RmMsg.h"
#include "cSdpNegotiator.h"

#include <cstring>
#include <string>
#include <vector>

namespace rmwire
{
class cRmWriter
{
public:
    void put(const void* v, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(v);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
    void i32(int32_t v) { put(&v, 4); }
    void i64(int64_t v) { put(&v, 8); }
    void u8(uint8_t v) { put(&v, 1); }
    void id(const uRmId& v) { put(&v, 24); }
    void callId(const sRmCallId& v)
    {
        put(v.m_name, 16);
        i32(v.m_type);
    }
    // A text into a field of `width` bytes, NUL-padded; false (the writer
    // fails) when it does not fit with its NUL.
    void text(const std::string& v, std::size_t width)
    {
        if (v.size() >= width || v.find('\0') != std::string::npos)
        {
            m_ok = false;
            return;
        }
        put(v.data(), v.size());
        m_bytes.insert(m_bytes.end(), width - v.size(), 0);
    }
    void sdp(const cSdpNegotiator& s) { put(&s, sizeof s); }
    void fail() { m_ok = false; }
    bool ok() const { return m_ok; }
    std::vector<unsigned char>& bytes() { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
    bool m_ok = true;
};

class cRmReader
{
public:
    cRmReader(const void* in, int size) : m_p(static_cast<const unsigned char*>(in)), m_size(in == nullptr ? 0 : size) {}
    bool get(void* v, int n)
    {
        if (m_p == nullptr || n < 0 || m_size < 0 || m_at + n > m_size)
            return false;
        std::memcpy(v, m_p + m_at, static_cast<std::size_t>(n));
        m_at += n;
        return true;
    }
    bool i32(int32_t& v) { return get(&v, 4); }
    bool i64(int64_t& v) { return get(&v, 8); }
    bool u8(uint8_t& v) { return get(&v, 1); }
    bool id(uRmId& v) { return get(&v, 24); }
    // A context id; the name is cut to 15 characters.
    bool callId(sRmCallId& v)
    {
        if (!get(v.m_name, 16) || !i32(v.m_type))
            return false;
        v.m_name[15] = '\0';
        return true;
    }
    // A fixed text field: refused when it holds no NUL.
    bool text(std::string& v, int width)
    {
        if (m_p == nullptr || width <= 0 || m_at + width > m_size)
            return false;
        const auto* start = reinterpret_cast<const char*>(m_p + m_at);
        const void* nul = std::memchr(start, '\0', static_cast<std::size_t>(width));
        if (nul == nullptr)
            return false;
        v.assign(start, static_cast<const char*>(nul));
        m_at += width;
        return true;
    }
    // A 0/1 word.
    bool flag(bool& v)
    {
        int32_t w = 0;
        if (!i32(w) || (w != 0 && w != 1))
            return false;
        v = w == 1;
        return true;
    }
    // A count within 0..max.
    bool count(int32_t& v, int32_t max) { return i32(v) && v >= 0 && v <= max; }
    // An SDP image: its stored text must be terminated within the text
    // area, a compressed text no longer than the area.
    bool sdp(cSdpNegotiator& s)
    {
        if (!get(&s, static_cast<int>(sizeof s)))
            return false;
        const sSdpParsedData& d = s.getParsedData();
        if (d.compressedSize > SDP_NEGOTIATOR_TEXT_AREA)
            return false;
        if (d.compressedSize == 0)
        {
            const auto* text = reinterpret_cast<const unsigned char*>(&s) + sizeof(sSdpParsedData);
            if (std::memchr(text, '\0', SDP_NEGOTIATOR_TEXT_AREA) == nullptr)
                return false;
        }
        return true;
    }
    bool atEnd() const { return m_at == m_size; }
    int at() const { return m_at; }

private:
    const unsigned char* m_p;
    int m_size;
    int m_at = 0;
};

inline void writePreemption(cRmWriter& w, const sRmPreemptionList& p)
{
    if (p.m_calls.size() > static_cast<std::size_t>(RM_MAX_PREEMPTIONS))
    {
        w.fail();
        return;
    }
    w.i64(p.m_preemptingReservation);
    w.i32(static_cast<int32_t>(p.m_calls.size()));
    for (const sRmPreemptedCall& c : p.m_calls)
    {
        w.callId(c.m_callId);
        w.i64(c.m_sourceId);
        w.i32(c.m_precedence);
        w.i32(c.m_callState);
    }
}

inline bool readPreemption(cRmReader& r, sRmPreemptionList& p)
{
    int32_t n = 0;
    if (!r.i64(p.m_preemptingReservation) || !r.count(n, RM_MAX_PREEMPTIONS))
        return false;
    p.m_calls.clear();
    for (int32_t i = 0; i < n; ++i)
    {
        sRmPreemptedCall c;
        if (!r.callId(c.m_callId) || !r.i64(c.m_sourceId) || !r.i32(c.m_precedence) || !r.i32(c.m_callState))
            return false;
        p.m_calls.push_back(c);
    }
    return true;
}
} // namespace rmwire
