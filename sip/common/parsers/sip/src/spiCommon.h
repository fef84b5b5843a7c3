// Internal: small helpers shared by the parse operations of cSip.
#pragma once

#include "nbase.h"
#include "sipMessage.h"
#include "sipObject.h"
#include "spiPool.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

// What a parse operation answers when the message has no parser information.
constexpr uint32_t kNoInfo = 0xFFFFFFFFu;

// The largest text buffer a reused parse state keeps: a message with a very
// long value does not pin its buffer for the messages after it.
constexpr std::size_t kSpiKeptCapacity = 2048;

// Empties a text of a reused record, keeping its buffer up to the bound.
inline void spiEmptyText(std::string& text) noexcept
{
    if (text.capacity() > kSpiKeptCapacity)
        std::string().swap(text);
    else
        text.clear();
}

// The text of a value; empty when the value is.
inline std::string parmText(const sipp_parm& p)
{
    return p.length != 0 ? std::string(p.text, p.length) : std::string();
}

// Sets out to the text of a value (empty when the value is), without a
// temporary string.
inline void setParmText(std::string& out, const sipp_parm& p)
{
    if (p.length != 0)
        out.assign(p.text, p.length);
    else
        out.clear();
}

// Appends the text of a value; nothing when the value is empty.
inline void appendParm(std::string& out, const sipp_parm& p)
{
    if (p.length != 0)
        out.append(p.text, p.length);
}

// Writes the dotted text of an IPv4 address ("192.0.2.1") and a NUL into
// out, which holds at least 16 characters; returns the text's length. The
// parser keeps an IPv4 host as its four bytes, and every URI with one is
// given its text: done here without the format machinery of snprintf.
inline int spiIpv4Text(char* out, const uint8_t* addr) noexcept
{
    char* p = out;
    for (int i = 0; i < 4; ++i)
    {
        if (i != 0)
            *p++ = '.';
        const unsigned v = addr[i];
        if (v >= 100)
            *p++ = static_cast<char>('0' + v / 100);
        if (v >= 10)
            *p++ = static_cast<char>('0' + v / 10 % 10);
        *p++ = static_cast<char>('0' + v % 10);
    }
    *p = '\0';
    return static_cast<int>(p - out);
}

// Sets out to prefix, the value of a header entry as received and suffix,
// with one allocation.
inline void spiJoinEntryValue(std::string& out, const sip_ips* buf, uint64_t entry, const char* prefix,
                              const char* suffix = "")
{
    const auto* value = &sipm_at<sipm_header_entry>(buf, entry)->value;
    const std::size_t p = std::char_traits<char>::length(prefix);
    const std::size_t s = std::char_traits<char>::length(suffix);
    out.clear();
    out.reserve(p + value->length + s);
    out.append(prefix, p).append(sipm_parm_text(buf, value), value->length).append(suffix, s);
}

// Frees a message buffer and the parse results that point into it.
inline void spiReleaseMessage(sip_ips*& buf, sipm_parse_struct& ps, void* ctx)
{
    if (buf != nullptr)
    {
        nbb_unlink_buffer(buf);
        nbb_free_buffer(buf, ctx);
        buf = nullptr;
    }
    ps.msg = nullptr;
    sipm_free_parse_struct(&ps, ctx);
}

// A Via object in memory of the thread's record pool, initialised; null
// when no memory is left. Ended by spiDeleteVia only.
inline sipp_via* spiNewVia(void* ctx)
{
    void* mem = nullptr;
    try
    {
        mem = spiPoolAlloc(sizeof(sipp_via));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    auto* via = static_cast<sipp_via*>(mem);
    sipp_obj_init(via, SIPP_VIA, ctx);
    return via;
}

inline void spiDeleteVia(sipp_via* via, void* ctx)
{
    if (via == nullptr)
        return;
    sipp_obj_term(via, SIPP_VIA, ctx);
    spiPoolFree(via, sizeof(sipp_via));
}

// Deletes every record of a collection of owned pointers and clears them.
template <typename C>
void spiDeleteAll(C& items)
{
    // Most collections of a message are empty: a pass that only reads (and
    // is done several pointers at a time) finds that out.
    std::uintptr_t any = 0;
    for (const auto* e : items)
        any |= reinterpret_cast<std::uintptr_t>(e);
    if (any == 0)
        return;
    for (auto*& e : items)
    {
        delete e;
        e = nullptr;
    }
}
