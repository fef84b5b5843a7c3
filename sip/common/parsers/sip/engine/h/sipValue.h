// Values of syntax objects and the number and escape conversions shared by
// the parser engine. Every function takes the thread's kit context last.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of the parser engine.
enum eSipResult : uint16_t
{
    SIP_RC_OK = 0,
    SIP_RC_NO_ROOM = 2,        // a buffer could not be grown
    SIP_RC_HDR_TOO_LONG = 4,   // header section too long
    SIP_RC_HOST_TOO_LONG = 5,  // host name longer than 255 characters
    SIP_RC_SYNTAX = 7,
    SIP_RC_INCOMPLETE = 8,
    SIP_RC_DISCARDED = 9,      // oversized message being discarded
    SIP_RC_NOT_STORED = 13,
    SIP_RC_NO_CONTROL = 14,
    SIP_RC_NO_MEMORY = 15,
    SIP_RC_NO_ELEMENT = 24,    // no further list element
};

// A value field: text, length, capacity (nonzero when the value owns its
// buffer), origin (offset inside the object's text) and token (0 = text).
// A recognised token points at the token table's spelling, capacity 0.
struct sipp_parm
{
    const char* text;
    uint64_t length;
    uint64_t capacity;
    uint64_t origin;
    uint64_t token;
};
static_assert(sizeof(sipp_parm) == 40);

void sipp_parm_clear(sipp_parm* v, void* ctx);  // frees an owned buffer
void sipp_parm_set_token(sipp_parm* v, uint64_t token, void* ctx);
int sipp_parm_alloc_mem(sipp_parm* v, uint64_t length, void* ctx);
uint64_t sipp_parm_copy_text_in(sipp_parm* v, const char* text, uint64_t length, void* ctx);
uint64_t sipp_parm_copy_text_out(const sipp_parm* v, char* dst, uint64_t size, void* ctx);
int sipp_parm_copy(sipp_parm* dst, const sipp_parm* src, void* ctx);
uint64_t sipp_parm_move_text(sipp_parm* v, char* dst, void* ctx);
int sipp_parm_compare(const sipp_parm* a, const sipp_parm* b, void* ctx);
int sipp_case_insens_mem_cmp(const char* a, const char* b, uint64_t length, void* ctx);
int sipp_parm_check_char_set(const sipp_parm* v, int cls, void* ctx);

// Text to number: the cursor moves past the digits used.
int sipp_ascii_to_int32(const char** cursor, uint64_t available, uint64_t* out, void* ctx);
int sipp_ascii_to_int16(const char** cursor, uint64_t available, uint16_t* out, void* ctx);
int sipp_ascii_to_int8(const char** cursor, uint64_t available, uint8_t* out, void* ctx);
int sipp_hexascii_to_int32(const char** cursor, uint64_t available, uint64_t* out, void* ctx);
int sipp_hexascii_to_handle(const char** cursor, uint64_t available, uint64_t* out, void* ctx);

// Number to text: returns the number of characters written (no NUL).
uint64_t sipp_int32_to_ascii(uint64_t value, char* out, void* ctx);
uint64_t sipp_int16_to_ascii(uint16_t value, char* out, void* ctx);
uint64_t sipp_int8_to_ascii(uint8_t value, char* out, void* ctx);
uint64_t sipp_int8_to_2char_ascii(uint8_t value, char* out, void* ctx);
uint64_t sipp_int32_to_hexascii(uint64_t value, char* out, void* ctx);
uint64_t sipp_handle_to_hexascii(uint64_t value, char* out, void* ctx);
void sipp_reverse_string(char* text, uint64_t length, void* ctx);

// URI escaping of values.
int sipp_uri_copy_value_in(sipp_parm* v, const char* text, uint64_t length, void* ctx);
uint64_t sipp_string_ascii_to_text(char* dst, const char* text, uint64_t length, void* ctx);
uint64_t sipp_uri_copy_value_out(const sipp_parm* v, char* dst, uint64_t size, void* ctx);
int sipp_uri_decode(const sipp_parm* src, sipp_parm* dst, void* ctx);
