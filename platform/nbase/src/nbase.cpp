// N-BASE portability kit: memory, buffers, thread contexts, address text.
#include "nbase.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
thread_local void* t_context = nullptr;
std::atomic<uint64_t> g_processFailures{0};
uint64_t g_nullCtxFailures = 0; // returned by reference for a null context

// Whether freed buffers are kept for later requests. False under
// AddressSanitizer: there every buffer is freed and made anew, so that a
// read through a text view after its message was freed is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kNbbBuffersReused = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kNbbBuffersReused = false;
#else
constexpr bool kNbbBuffersReused = true;
#endif
#else
constexpr bool kNbbBuffersReused = true;
#endif

// One freed buffer kept per thread, and a few more shared by all threads:
// nearly every received message takes a buffer and gives it back once
// parsed, often on another thread than the one that took it, so the next
// request is served from a kept one instead of two allocations. Only
// buffers of a usual size are kept.
constexpr std::size_t kKeptCtrlMax = 64 * 1024;
constexpr std::size_t kKeptDataMax = 64 * 1024;
struct sSpareBuffer
{
    nbb_buffer* buf = nullptr;
    ~sSpareBuffer()
    {
        if (buf != nullptr)
        {
            std::free(buf->data);
            std::free(buf);
        }
    }
};
[[gnu::tls_model("initial-exec")]] thread_local sSpareBuffer t_spare;

// The shared spares; made once and never destroyed, since threads may give
// buffers back while the process's static objects are being destroyed.
constexpr std::size_t kSharedSpares = 32;
struct sSharedSpares
{
    std::mutex lock;
    nbb_buffer* bufs[kSharedSpares] = {};
    std::size_t count = 0;
};
sSharedSpares& sharedSpares()
{
    static sSharedSpares* s = new sSharedSpares;
    return *s;
}

bool fits(const nbb_buffer* b, std::size_t ctrl_size, std::size_t data_size)
{
    return b->ctrl_capacity >= ctrl_size && b->data_capacity >= data_size;
}

nbb_buffer* takeShared(std::size_t ctrl_size, std::size_t data_size)
{
    sSharedSpares& s = sharedSpares();
    std::lock_guard<std::mutex> guard(s.lock);
    for (std::size_t i = s.count; i-- > 0;)
    {
        nbb_buffer* b = s.bufs[i];
        if (fits(b, ctrl_size, data_size))
        {
            s.bufs[i] = s.bufs[--s.count];
            return b;
        }
    }
    return nullptr;
}

bool giveShared(nbb_buffer* b)
{
    sSharedSpares& s = sharedSpares();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.count == kSharedSpares)
        return false;
    s.bufs[s.count++] = b;
    return true;
}

nbb_buffer* takeSpare(std::size_t ctrl_size, std::size_t data_size, bool uncleared)
{
    nbb_buffer* b = t_spare.buf;
    if (b != nullptr && fits(b, ctrl_size, data_size))
        t_spare.buf = nullptr;
    else
        b = takeShared(ctrl_size, data_size);
    if (b == nullptr)
        return nullptr;
    const uint64_t ctrlCap = b->ctrl_capacity;
    const uint64_t dataCap = b->data_capacity;
    uint8_t* data = b->data;
    std::memset(b, 0, uncleared ? NBB_BUFFER_HEADER_SIZE : ctrl_size);
    b->data = data;
    b->ctrl_capacity = ctrlCap;
    b->data_capacity = dataCap;
    return b;
}

nbb_thread_global_data* globals(NBB_CXT_T ctx)
{
    auto* g = static_cast<nbb_thread_global_data*>(ctx);
    return (g != nullptr && g->magic == NBB_THREAD_MAGIC) ? g : nullptr;
}

void countFailure(NBB_CXT_T ctx)
{
    if (auto* g = globals(ctx))
        ++g->nbb_os_failures;
    else
        g_processFailures.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

int nbs_initialize()
{
    return 1;
}

void nbb_init_thread_global_data(void* block)
{
    if (block == nullptr)
        return;
    auto* g = static_cast<nbb_thread_global_data*>(block);
    std::memset(g, 0, sizeof(*g));
    g->magic = NBB_THREAD_MAGIC;
}

void nbb_set_context(int, void* block)
{
    t_context = block;
}

NBB_CXT_T nbb_get_context()
{
    return t_context;
}

uint64_t& nbb_os_failures(NBB_CXT_T ctx)
{
    if (auto* g = globals(ctx))
        return g->nbb_os_failures;
    g_nullCtxFailures = g_processFailures.load();
    return g_nullCtxFailures;
}

void* nbb_mm_alloc(std::size_t size, uint32_t, NBB_CXT_T ctx)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        countFailure(ctx);
    else if (auto* g = globals(ctx))
        ++g->allocations;
    return p;
}

void* nbb_mm_realloc(void* p, std::size_t size, uint32_t tag, NBB_CXT_T ctx)
{
    if (p == nullptr)
        return nbb_mm_alloc(size, tag, ctx);
    void* q = std::realloc(p, size == 0 ? 1 : size);
    if (q == nullptr)
        countFailure(ctx);
    return q;
}

void nbb_mm_free(void* p, uint32_t, NBB_CXT_T ctx)
{
    if (p == nullptr)
        return;
    if (auto* g = globals(ctx))
        --g->allocations;
    std::free(p);
}

nbb_buffer* nbb_get_buffer(std::size_t ctrl_size, std::size_t data_size, uint32_t flags,
                           NBB_CXT_T ctx)
{
    if (ctrl_size < NBB_BUFFER_HEADER_SIZE)
        ctrl_size = NBB_BUFFER_HEADER_SIZE;
    const bool uncleared = (flags & NBB_BUF_FLAGS_UNCLEARED) != 0;
    nbb_buffer* b = kNbbBuffersReused ? takeSpare(ctrl_size, data_size, uncleared) : nullptr;
    if (b == nullptr)
    {
        b = static_cast<nbb_buffer*>(uncleared ? std::malloc(ctrl_size) : std::calloc(1, ctrl_size));
        if (b == nullptr)
        {
            countFailure(ctx);
            return nullptr;
        }
        if (uncleared)
            std::memset(b, 0, NBB_BUFFER_HEADER_SIZE);
        const std::size_t dataAlloc = data_size == 0 ? 1 : data_size;
        b->data = static_cast<uint8_t*>(std::malloc(dataAlloc));
        if (b->data == nullptr)
        {
            std::free(b);
            countFailure(ctx);
            return nullptr;
        }
        b->ctrl_capacity = ctrl_size;
        b->data_capacity = dataAlloc;
    }
    b->ctrl_size = ctrl_size;
    b->data_size = data_size;
    b->format = 1;
    if (auto* g = globals(ctx))
        ++g->buffers;
    return b;
}

bool nbb_grow_buffer(nbb_buffer** buf, std::size_t ctrl_size, std::size_t data_size,
                     NBB_CXT_T ctx)
{
    nbb_buffer* b = *buf;
    if (data_size > b->data_size)
    {
        auto* d = static_cast<uint8_t*>(std::realloc(b->data, data_size));
        if (d == nullptr)
        {
            countFailure(ctx);
            return false;
        }
        b->data = d;
        b->data_size = data_size;
        b->data_capacity = data_size;
    }
    if (ctrl_size > b->ctrl_size)
    {
        // A buffer that sits in a queue cannot move without its neighbours
        // being told; the parser only grows detached or single buffers, and
        // the links are fixed up here for the rest.
        const std::size_t old = b->ctrl_size;
        auto* nb = static_cast<nbb_buffer*>(std::realloc(b, ctrl_size));
        if (nb == nullptr)
        {
            countFailure(ctx);
            return false;
        }
        std::memset(reinterpret_cast<uint8_t*>(nb) + old, 0, ctrl_size - old);
        nb->ctrl_size = ctrl_size;
        nb->ctrl_capacity = ctrl_size;
        if (nb->next != nullptr && nb->next != b)
            nb->next->prev = nb;
        if (nb->prev != nullptr && nb->prev != b)
            nb->prev->next = nb;
        *buf = nb;
    }
    return true;
}

void nbb_unlink_buffer(nbb_buffer* buf)
{
    if (buf == nullptr)
        return;
    if (buf->next != nullptr)
        buf->next->prev = buf->prev;
    if (buf->prev != nullptr)
        buf->prev->next = buf->next;
    buf->next = buf->prev = nullptr;
    buf->owner = nullptr;
}

void nbb_free_buffer(nbb_buffer* buf, NBB_CXT_T ctx)
{
    if (buf == nullptr)
        return;
    if (auto* g = globals(ctx))
        --g->buffers;
    if (kNbbBuffersReused && buf->ctrl_capacity <= kKeptCtrlMax && buf->data_capacity <= kKeptDataMax &&
        buf->ctrl_capacity >= NBB_BUFFER_HEADER_SIZE)
    {
        if (t_spare.buf == nullptr)
        {
            t_spare.buf = buf;
            return;
        }
        if (giveShared(buf))
            return;
    }
    std::free(buf->data);
    std::free(buf);
}

std::size_t nbb_ipv4_from_text(const char* text, std::size_t len, uint8_t out[4])
{
    // Every host of every received message comes here: the parts are read
    // digit by digit without a loop of their own (at most three digits a part).
    const char* p = text;
    const char* const end = text + len;
    const auto digit = [&] { return p != end && *p >= '0' && *p <= '9'; };
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0)
        {
            if (p == end || *p != '.')
                return 0;
            ++p;
        }
        if (!digit())
            return 0;
        unsigned value = static_cast<unsigned>(*p++ - '0');
        if (digit())
        {
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
            if (digit())
                value = value * 10 + static_cast<unsigned>(*p++ - '0');
        }
        if (value > 255)
            return 0;
        out[part] = static_cast<uint8_t>(value);
    }
    return static_cast<std::size_t>(p - text);
}

std::size_t nbb_ipv6_from_text(const char* text, std::size_t len, uint8_t out[16])
{
    // The longest address text is 45 characters (IPv4-mapped form). Take the
    // longest run of address characters and shorten it until it converts.
    constexpr std::size_t kMax = 45;
    std::size_t run = 0;
    while (run < len && run < kMax)
    {
        const char c = text[run];
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                        (c >= 'A' && c <= 'F') || c == ':' || c == '.';
        if (!ok)
            break;
        ++run;
    }
    char tmp[kMax + 1];
    for (std::size_t n = run; n >= 2; --n)
    {
        std::memcpy(tmp, text, n);
        tmp[n] = '\0';
        if (inet_pton(AF_INET6, tmp, out) == 1)
            return n;
    }
    return 0;
}
