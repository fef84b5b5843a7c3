// Message framing: one SIP message becomes a message buffer (sip_ips) whose
// control area describes the start line, every header value and the body,
// while the text stays untouched in the buffer's data area. Everything in the
// control area is an offset from the buffer's start (texts: from the data
// pointer), so the kit may grow and move a buffer at any time.
#pragma once

#include "nbase.h"
#include "sipToken.h"
#include "sipValue.h"

#include <cstddef>
#include <cstdint>

using sip_ips = nbb_buffer;

// Offset parm: a text inside the buffer (or a token of the token table).
struct sipm_offset_parm
{
    uint64_t token;     // 0 = text, else token number
    uint64_t offset;    // text offset from the data pointer
    uint64_t length;
    uint64_t capacity;  // bytes reserved at offset for rewriting, 0 = received text
};

// List head; an empty list points to itself both ways. The third word is 0
// for a head and the entry's own offset for an entry.
struct sipm_list_head
{
    uint64_t prev;
    uint64_t next;
    uint64_t self;
};

// One header value (88 bytes, carved from the control area).
struct sipm_header_entry
{
    uint64_t prev;
    uint64_t next;
    uint64_t self;
    sipm_offset_parm name;
    sipm_offset_parm value;
};
static_assert(sizeof(sipm_header_entry) == 88);

// One part of a multipart body.
struct sipm_body_part
{
    uint64_t prev;
    uint64_t next;
    uint64_t self;
    sipm_list_head headers;  // the part's header entries
    uint64_t body_start;     // text offset of the part's body
    uint64_t body_len;
    sipm_list_head nested;   // parts of a nested multipart
    uint8_t is_multipart;
    uint8_t pad[7];
};

// SIP control block; starts right after the kit header (offset 168).
struct sip_ctrl_block
{
    uint64_t trn_inf[8];          // 168
    uint8_t reserved1[56];        // 232
    uint64_t ctrl_next;           // 288
    uint16_t version_major;       // 296
    uint16_t version_minor;       // 298
    uint8_t pad1[4];
    sipm_offset_parm method;      // 304
    sipm_offset_parm request_uri; // 336
    uint16_t status_code;         // 368
    uint8_t pad2[6];
    sipm_offset_parm reason;      // 376
    sipm_list_head headers;       // 408
    uint64_t pad3;
    uint64_t body_start;          // 440
    uint64_t body_len;            // 448
    uint64_t pad4;
    sipm_list_head parts;         // 464
    sipm_offset_parm delimiter;   // 488
    uint8_t reserved2[808 - 520];
};

constexpr uint64_t SIPM_CTRL_BASE = NBB_BUFFER_HEADER_SIZE;
constexpr uint64_t SIPM_HEADERS_OFFSET = 408;
constexpr uint64_t SIPM_PARTS_OFFSET = 464;
constexpr uint64_t SIPM_FIRST_ALLOC = 808;
constexpr uint64_t SIPM_MIN_CTRL_SIZE = 664;
static_assert(sizeof(sip_ctrl_block) + SIPM_CTRL_BASE == SIPM_FIRST_ALLOC);

// Type word values of a parsed message buffer.
constexpr uint64_t SIPM_TYPE_REQUEST = 0x38810005;
constexpr uint64_t SIPM_TYPE_RESPONSE = 0x38810004;

// Default largest message (bytes); larger ones are refused with 413.
constexpr uint64_t SIPM_MAX_MESSAGE_SIZE = 0x20000;
// A header section that fails beyond this position gives result 4.
constexpr uint64_t SIPM_MAX_HEADER_SECTION = 0x8000;

struct sipm_queue_head
{
    nbb_buffer* next;
    nbb_buffer* prev;
    void* owner;
};

struct sipm_parse_struct
{
    sip_ips* msg;
    uint64_t data;
    uint64_t end;
    uint64_t pos;
    uint16_t flags;           // 2 complete message, 1 one buffer one message
    uint64_t need_ctrl_size;
    uint64_t need_data_size;
    sipm_queue_head in_queue;
    sip_ips* cur;
    uint8_t state;
    uint16_t rc;
    uint8_t last_seg;
    uint8_t post_mode;
    uint32_t eoh;
    uint64_t remaining;
    uint64_t max_size;
    uint32_t err_status;      // 400, 413, 505 or 0
    uint64_t err_class;       // 1 general, 2 unsupported version, 3 bad first line
    char err_detail[128];
    uint64_t err_detail_len;
    // Header index of the message's header list, filled while it is framed:
    // the first and the last entry of each header token (0 = none). It
    // describes the list as framed; a list edited afterwards is searched
    // with sipm_header_find. An entry of hdr_last means something only where
    // hdr_first has one (framing writes both together), so only hdr_first
    // needs clearing.
    uint32_t hdr_first[SIP_TOKEN_COUNT + 1];
    uint32_t hdr_last[SIP_TOKEN_COUNT + 1];
    // The slots of hdr_first that framing set, in the order it set them
    // (each at most once): a message has a few distinct headers, so
    // clearing the index clears these rather than all of it.
    uint16_t hdr_set[SIP_TOKEN_COUNT + 1];
    // 0 while the index is all zero, as a cleared parse struct has it: the
    // first framing then need not clear it again.
    uint8_t hdr_index_used;
    uint16_t hdr_set_count;
};

constexpr uint16_t SIPM_FLAG_ONE_MESSAGE = 1;
constexpr uint16_t SIPM_FLAG_COMPLETE = 2;

inline sip_ctrl_block* sipm_ctrl(sip_ips* b)
{
    return reinterpret_cast<sip_ctrl_block*>(reinterpret_cast<uint8_t*>(b) + SIPM_CTRL_BASE);
}
inline const sip_ctrl_block* sipm_ctrl(const sip_ips* b)
{
    return reinterpret_cast<const sip_ctrl_block*>(reinterpret_cast<const uint8_t*>(b) +
                                                   SIPM_CTRL_BASE);
}
template <typename T>
inline T* sipm_at(sip_ips* b, uint64_t offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(b) + offset);
}
template <typename T>
inline const T* sipm_at(const sip_ips* b, uint64_t offset)
{
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(b) + offset);
}
// Text of an offset parm (not NUL-terminated). Every offset and length was
// checked against the data area when it was stored.
inline const char* sipm_parm_text(const sip_ips* b, const sipm_offset_parm* p)
{
    return reinterpret_cast<const char*>(b->data) + p->offset;
}

void sipm_init_parse_struct(sipm_parse_struct* ps, void* ctx);
// Makes the header index all zero again, as a cleared parse struct has it,
// writing only the slots framing set; hdr_index_used is left as it is.
void sipm_clear_header_index(sipm_parse_struct* ps);
void sipm_queue_buffer(sipm_parse_struct* ps, sip_ips* buf);
int sipm_parse_message(sipm_parse_struct* ps, void* ctx);
void sipm_free_parse_struct(sipm_parse_struct* ps, void* ctx);
void sipm_initialize_request(sip_ips* buf, void* ctx);
void sipm_initialize_response(sip_ips* buf, void* ctx);

// Header lookup: the next entry after start (a list head or an entry) with
// the token; 0 when none.
uint64_t sipm_header_find(const sip_ips* buf, uint64_t start, uint64_t token, void* ctx);
// As sipm_header_find over the message's own header list (start is its head
// or one of its entries), answered from the header index of the parse that
// framed it.
uint64_t sipm_header_find_indexed(const sipm_parse_struct* ps, const sip_ips* buf, uint64_t start,
                                  uint64_t token);
uint64_t sipm_header_find_prev(const sip_ips* buf, uint64_t start, uint64_t token, void* ctx);
uint64_t sipm_text_header_find(const sip_ips* buf, uint64_t start, const char* name,
                               uint64_t length, void* ctx);
// The entry after the given one in its list (0 at the end).
uint64_t sipm_header_next(const sip_ips* buf, uint64_t entry);
int sipm_memcmp(const char* text, uint64_t length, const sip_ips* buf, uint64_t parmOffset,
                int ignoreCase, void* ctx);

// Control and data space.
uint64_t sipm_control_alloc(sip_ips** buf, uint64_t length, void* ctx);
int64_t sipm_data_alloc(sip_ips** buf, uint64_t length, void* ctx);
uint64_t sipm_header_alloc(sip_ips** buf, void* ctx);
int sipm_parm_alloc_mem(sip_ips** buf, uint64_t parmOffset, uint64_t length, void* ctx);
uint64_t sipm_parm_copy_text_in(sip_ips** buf, uint64_t parmOffset, const char* text,
                                uint64_t length, void* ctx);
uint64_t sipm_parm_copy_text_out(const sip_ips* buf, uint64_t parmOffset, char* dst,
                                 uint64_t size, void* ctx);
int sipm_parm_copy_in(sip_ips** buf, uint64_t parmOffset, const sipp_parm* v, void* ctx);
int sipm_parm_copy_out(const sip_ips* buf, uint64_t parmOffset, sipp_parm* v, void* ctx);

// Headers-only parse of a header section at a text offset into a list
// (used for body parts); returns the result and the offset after it.
int sipm_parse_header_block(sip_ips** buf, uint64_t listOffset, uint64_t start, uint64_t end,
                            uint64_t* after, void* ctx);

// Multipart body splitting into the parts list.
int sipm_mime_parse(sip_ips** buf, const sipp_parm* boundary, void* ctx);
int64_t sipm_strstr(const sip_ips* buf, uint64_t start, const char* text, uint64_t len,
                    void* ctx);
