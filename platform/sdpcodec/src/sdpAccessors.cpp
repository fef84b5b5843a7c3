// Null-safe accessors over the decoded records.
#include "sdpCodec.h"

#include <cstring>
#include <new>

namespace
{
// A description is half a megabyte, and every rewrite of an SDP text decodes
// into one or more: a fresh allocation of that size is mapped, faulted in page
// by page and unmapped each time (by the allocator, and more so under the
// sanitizers, where it is the most part of a rewrite's cost). Each thread
// keeps the last few released descriptions for its next ones.
constexpr int kSpares = 4;
struct sSpareDescriptions
{
    sDescription* items[kSpares] = {};
    int count = 0;
    ~sSpareDescriptions()
    {
        for (int i = 0; i < count; ++i)
            ::operator delete(items[i]);
    }
};
thread_local sSpareDescriptions tSpares;
} // namespace

void sSdpDescriptionDeleter::operator()(sDescription* d) const
{
    if (d == nullptr)
        return;
    if (tSpares.count < kSpares)
        tSpares.items[tSpares.count++] = d;
    else
        ::operator delete(d);
}

tSdpDescriptionPtr sdp_newDescription()
{
    // Raw storage: the decoder sets every field it fills, so the 480 KB are not cleared.
    void* p = tSpares.count > 0 ? tSpares.items[--tSpares.count] : ::operator new(sizeof(sDescription), std::nothrow);
    if (p == nullptr)
        return tSdpDescriptionPtr();
    sDescription* d = static_cast<sDescription*>(p);
    d->noOfMDs = 0;
    return tSdpDescriptionPtr(d);
}

int sdp_getNoOfMDs(const sDescription* d)
{
    if (d == nullptr || d->noOfMDs < 0)
        return 0;
    return d->noOfMDs > SDP_MAX_MEDIA_DESCRIPTIONS ? SDP_MAX_MEDIA_DESCRIPTIONS : d->noOfMDs;
}

int sdp_CgetNoOfCs(const c_line* c)
{
    if (c == nullptr || c->count < 0)
        return 0;
    return c->count > SDP_MAX_C_LINES ? SDP_MAX_C_LINES : c->count;
}

const char* sdp_CgetNetworkType(const c_line* c, int i)
{
    return i >= 0 && i < sdp_CgetNoOfCs(c) ? c->entry[i].networkType : nullptr;
}

const char* sdp_CgetAddressType(const c_line* c, int i)
{
    return i >= 0 && i < sdp_CgetNoOfCs(c) ? c->entry[i].addressType : nullptr;
}

const char* sdp_CgetAddress(const c_line* c, int i)
{
    return i >= 0 && i < sdp_CgetNoOfCs(c) ? c->entry[i].address : nullptr;
}

uint32_t sdp_BgetBandwidthValue(const b_line* b)
{
    return b != nullptr && b->count > 0 ? b->entry[0].value : 0;
}

void sdp_BsetBandwidthValue(b_line* b, uint32_t value)
{
    if (b != nullptr && b->count > 0)
        b->entry[0].value = value;
}

int sdp_AgetNoOfAs(const a_line* a)
{
    if (a == nullptr || a->count < 0)
        return 0;
    return a->count > SDP_MAX_ATTRIBUTES ? SDP_MAX_ATTRIBUTES : a->count;
}

const char* sdp_AgetAttributeField(const a_line* a, int i)
{
    return i >= 0 && i < sdp_AgetNoOfAs(a) ? a->entry[i].name : nullptr;
}

const char* sdp_AgetAttributeValue(const a_line* a, int i)
{
    if (i < 0 || i >= sdp_AgetNoOfAs(a) || !a->entry[i].hasValue)
        return nullptr;
    return a->entry[i].value;
}

const sAEntry* sdp_AfindAttribute(const a_line* a, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const int n = sdp_AgetNoOfAs(a);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(a->entry[i].name, name) == 0)
            return &a->entry[i];
    return nullptr;
}

const char* sdp_MgetPort(const m_line* m)
{
    return m != nullptr ? m->port : nullptr;
}

const char* sdp_MgetTransport(const m_line* m)
{
    return m != nullptr ? m->transport : nullptr;
}

int sdp_MgetNoOfFormats(const m_line* m)
{
    if (m == nullptr || m->noOfFormats < 0)
        return 0;
    return m->noOfFormats > SDP_MAX_FORMATS ? SDP_MAX_FORMATS : m->noOfFormats;
}

const char* sdp_MgetFormat(const m_line* m, int i)
{
    return i >= 0 && i < sdp_MgetNoOfFormats(m) ? m->format[i] : nullptr;
}

const char* sdp_OgetUserName(const o_line* o) { return o != nullptr ? o->userName : nullptr; }
const char* sdp_OgetSessionId(const o_line* o) { return o != nullptr ? o->sessionId : nullptr; }
const char* sdp_OgetSessionVersion(const o_line* o) { return o != nullptr ? o->sessionVersion : nullptr; }
const char* sdp_OgetNetworkType(const o_line* o) { return o != nullptr ? o->networkType : nullptr; }
const char* sdp_OgetAddressType(const o_line* o) { return o != nullptr ? o->addressType : nullptr; }
const char* sdp_OgetAddress(const o_line* o) { return o != nullptr ? o->address : nullptr; }
