// The kept CallInformation elements of the devices' other connections.
#include "CtigateKeptCallInformation.h"

#include <array>
#include <cstring>

namespace
{
// What an element was made from, as fixed-size copies compared whole.
struct sKey
{
    char ctxId[sizeof cCstaCallContext::m_cstaCtxId];
    char dn[sizeof cCstaCallContext::m_deviceDN];
    char ons[sizeof cCstaCallContext::m_onsDevice];
    char keyId[sizeof cCstaCallContext::m_keyId];
    unsigned char reportedCallId[sizeof cCstaCallContext::m_reportedCallId];
    char number[64];
    bool notKnown;
    bool extendedListUnwanted;
};

void copyText(char* to, std::size_t size, const char* from)
{
    std::memset(to, 0, size);
    if (from != nullptr)
        std::memcpy(to, from, ::strnlen(from, size - 1));
}

sKey keyOf(const cCtigateKeptCallInformation::sFacts& f)
{
    sKey k;
    std::memset(&k, 0, sizeof k);
    copyText(k.ctxId, sizeof k.ctxId, f.ctx->m_cstaCtxId);
    copyText(k.dn, sizeof k.dn, f.ctx->m_deviceDN);
    copyText(k.ons, sizeof k.ons, f.ctx->m_onsDevice);
    copyText(k.keyId, sizeof k.keyId, f.ctx->m_keyId);
    std::memcpy(k.reportedCallId, f.ctx->m_reportedCallId, sizeof k.reportedCallId);
    copyText(k.number, sizeof k.number, f.number);
    k.notKnown = f.notKnown;
    k.extendedListUnwanted = f.extendedListUnwanted;
    return k;
}

struct sSlot
{
    bool used = false;
    sKey key{};
    std::vector<unsigned> services;
    cCtigateKeptCallInformation::sKeptElement entry;
};

struct sStore
{
    std::array<sSlot, cCtigateKeptCallInformation::kEntries> slots;
    std::size_t next = 0;  // the slot a new connection takes (the oldest taken)
};

// One store per thread: the updates run on the main thread, and a thread
// that sends them otherwise keeps its own.
sStore& store()
{
    static thread_local sStore s;
    return s;
}

void reset(sSlot& s)
{
    s.entry.element.reset();
    s.entry.texts.clear();
}
} // namespace

cCtigateKeptCallInformation::sKeptElement* cCtigateKeptCallInformation::entryFor(const sFacts& facts)
{
    if (facts.ctx == nullptr || facts.services == nullptr)
        return nullptr;
    sStore& st = store();
    const sKey key = keyOf(facts);
    // A connection's elements for other facts stay kept too: its services
    // go back and forth as the device's other calls change.
    for (sSlot& s : st.slots)
        if (s.used && std::memcmp(&s.key, &key, sizeof key) == 0 && s.services == *facts.services)
            return s.entry.sending ? nullptr : &s.entry;
    // Facts not kept yet take the oldest slot not being sent.
    for (std::size_t tried = 0; tried < st.slots.size(); ++tried)
    {
        sSlot& s = st.slots[st.next];
        st.next = (st.next + 1) % st.slots.size();
        if (s.entry.sending)
            continue;
        reset(s);
        s.used = true;
        s.key = key;
        s.services = *facts.services;
        return &s.entry;
    }
    return nullptr;
}

void cCtigateKeptCallInformation::forget()
{
    for (sSlot& s : store().slots)
        if (!s.entry.sending)
        {
            reset(s);
            s.used = false;
        }
}
