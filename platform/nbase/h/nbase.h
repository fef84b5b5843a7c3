// N-BASE portability kit: the least of it that the SIP message parser uses.
//
// Memory with a tag, buffers made of a control area and a separate data area,
// per-thread contexts and IPv4/IPv6 text conversion. Every call takes the
// calling thread's context as its last argument; the context is only used for
// bookkeeping (failure counter, allocation counts), so a null context is
// accepted everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

// Size of the per-thread global data block that callers allocate (zeroed)
// and hand to nbb_init_thread_global_data.
constexpr std::size_t NBB_THREAD_GLOBAL_DATA_SIZE = 12120;

// Per-thread kit state kept at the start of the caller's block.
struct nbb_thread_global_data
{
    uint64_t magic;            // NBB_THREAD_MAGIC once initialised
    uint64_t nbb_os_failures;  // allocations that failed on this context
    int64_t allocations;       // live allocations made through this context
    int64_t buffers;           // live buffers made through this context
};
static_assert(sizeof(nbb_thread_global_data) <= NBB_THREAD_GLOBAL_DATA_SIZE);

constexpr uint64_t NBB_THREAD_MAGIC = 0x4e42415345435458ull;

using NBB_CXT_T = void*;

// Starts the kit once per process; 1 on success (the kit's own convention),
// 0 on failure.
int nbs_initialize();

// Initialises a zeroed per-thread block.
void nbb_init_thread_global_data(void* block);

// Makes the block the calling thread's context (first argument reserved, 0).
void nbb_set_context(int reserved, void* block);

// The calling thread's context set by nbb_set_context, or null.
NBB_CXT_T nbb_get_context();

// Failure counter of a context (null context: a process-wide counter).
uint64_t& nbb_os_failures(NBB_CXT_T ctx);

// Tagged memory. Returns null on failure (and counts the failure).
void* nbb_mm_alloc(std::size_t size, uint32_t tag, NBB_CXT_T ctx);
void* nbb_mm_realloc(void* p, std::size_t size, uint32_t tag, NBB_CXT_T ctx);
void nbb_mm_free(void* p, uint32_t tag, NBB_CXT_T ctx);

// Memory tags used by the parser engine.
constexpr uint32_t NBB_TAG_SIPP_TEXT = 0x5350540a;
constexpr uint32_t NBB_TAG_SIPP_OBJECT = 0x5350500b;
constexpr uint32_t NBB_TAG_SIPP_HDR = 0x5350480c;
constexpr uint32_t NBB_TAG_SIPM_TEMP = 0x53504d0d;

// Kit buffer header: the start of every buffer's control area. The SIP
// control block follows it at NBB_BUFFER_HEADER_SIZE.
struct nbb_buffer
{
    nbb_buffer* next;      // queue link
    nbb_buffer* prev;
    void* owner;
    uint64_t type;         // type word, set by the owner of the buffer
    uint64_t ctrl_size;    // bytes of the control area, header included
    uint64_t data_size;    // bytes of the data area
    uint8_t* data;         // the data area (separately allocated)
    uint64_t data_start;   // offset of the first text byte in the data area
    uint64_t data_len;     // number of text bytes
    uint8_t last_seg;      // 1 = this buffer ends a stream segment
    uint8_t format;        // 1 = full (168-byte) header format
    uint8_t pad[6];
    uint64_t reserved[9];
    uint64_t ctrl_capacity; // bytes allocated for the control area (>= ctrl_size)
    uint64_t data_capacity; // bytes allocated for the data area (>= data_size)
};
constexpr std::size_t NBB_BUFFER_HEADER_SIZE = 168;
constexpr std::size_t NBB_BUFFER_BASE_HEADER_SIZE = 152;
static_assert(sizeof(nbb_buffer) == NBB_BUFFER_HEADER_SIZE);

// Allocation flags accepted by nbb_get_buffer (informational here).
constexpr uint32_t NBB_BUF_FLAGS_DEFAULT = 0x2000100;
// Only the buffer header is cleared; the rest of the control area is left as
// allocated (for owners that clear each piece of it they carve).
constexpr uint32_t NBB_BUF_FLAGS_UNCLEARED = 0x1;

// A buffer whose control area holds ctrl_size bytes (at least the header)
// and whose data area holds data_size bytes. Null on failure.
nbb_buffer* nbb_get_buffer(std::size_t ctrl_size, std::size_t data_size, uint32_t flags,
                           NBB_CXT_T ctx);

// Grows a buffer to at least the given sizes (0 keeps a size). The control
// area may move: *buf is updated. Text and control contents are kept.
// Returns true on success; on failure the buffer is unchanged.
bool nbb_grow_buffer(nbb_buffer** buf, std::size_t ctrl_size, std::size_t data_size,
                     NBB_CXT_T ctx);

void nbb_free_buffer(nbb_buffer* buf, NBB_CXT_T ctx);

// Unlinks a buffer from the queue it is in (no-op when it is in none).
void nbb_unlink_buffer(nbb_buffer* buf);

// Address text conversion. Each reads an address at the start of text (at
// most len characters), writes it in network order and returns the number of
// characters consumed, 0 when no address starts there.
std::size_t nbb_ipv4_from_text(const char* text, std::size_t len, uint8_t out[4]);
std::size_t nbb_ipv6_from_text(const char* text, std::size_t len, uint8_t out[16]);
