// Syntax objects as values: moving, text generation (the inverse of
// parsing) and comparison.
#pragma once

#include "sipObject.h"

#include <cstdint>

// Moves an object to another place in memory; the moved object keeps the
// source's text buffer and extension entries, so the source must not be
// terminated afterwards.
int sipp_obj_move(void* dst, void* src, int type, void* ctx);

// Length of the text that generation writes for the object (0: nothing to
// write). The generated text is written exactly, so the length is exact.
uint64_t sipp_obj_calc_length(const void* obj, int type, void* ctx);
// Writes the object's text into dst (at least sipp_obj_calc_length bytes)
// and returns its length; afterwards the object's fields refer into dst and
// whatever text the object owned is freed.
uint64_t sipp_obj_move_text(void* obj, int type, char* dst, void* ctx);
// Regenerates the object's text into a buffer the object owns: 7 when
// there is nothing to generate, 15 without memory.
int sipp_obj_refresh_text(void* obj, int type, void* ctx);
// Hands the object's text (and its ownership) to a value, then terminates
// and re-initialises the object.
int sipp_obj_move_to_parm(void* obj, int type, sipp_parm* value, void* ctx);

// Repairs an object whose bytes were just copied from src: dst's list link
// is expected empty already. Extension entries move from src's list heads
// to dst's in order, host and embedded headers point to their new places
// (recursively), and src gives up ownership of every buffer.
int sipp_obj_move_fixup(void* dst, void* src, int type, void* ctx);
// Repairs a deep copy whose bytes were just copied from src and whose text
// (dst->text, src->length bytes) is a copy of src's: values referring into
// src's text are moved by the distance between the texts, separately owned
// values get their own buffers and every extension list is rebuilt with new
// entries, recursing into hosts and embedded objects. 15 when an allocation
// fails (dst then holds what was repaired so far and must be terminated).
int sipp_obj_copy_fixup(void* dst, const void* src, int type, void* ctx);

// Table-driven text generation. A field description, a syntax element, a
// syntax table and a parameter table describe how an object's fields are
// laid out in text; the functions below walk them.
enum eSippFieldKind : uint64_t
{
    SIPP_FIELD_VALUE = 0,     // sipp_parm
    SIPP_FIELD_NUM64 = 1,
    SIPP_FIELD_NUM16 = 2,
    SIPP_FIELD_NUM8 = 3,
    SIPP_FIELD_FLAG = 4,      // uint32_t
    SIPP_FIELD_HOST = 5,      // sipp_host
    SIPP_FIELD_LIST = 6,      // sipp_link of sipp_hdr entries
    SIPP_FIELD_OBJECT = 7,
    SIPP_FIELD_DATE = 8,      // sipp_date
    SIPP_FIELD_HANDLE = 9,    // uint64_t
};

struct sipp_field_desc
{
    uint64_t kind;     // eSippFieldKind (low byte)
    uint64_t offset;   // of the field in the object
    uint64_t dflt;     // default: token number for values (303 = none), number otherwise
    uint64_t extra;    // kind 7: object type; kind 0: comparison mode
};
static_assert(sizeof(sipp_field_desc) == 32);

enum eSippElementKind : uint8_t
{
    SIPP_EL_COMPOUND = 0,   // A object type, B byte offset of the embedded object, C nested table
    SIPP_EL_TOKEN = 1,
    SIPP_EL_HEX = 2,
    SIPP_EL_DECIMAL = 3,
    SIPP_EL_NUM16 = 4,
    SIPP_EL_NUM8 = 5,
    SIPP_EL_QUOTED = 6,
    SIPP_EL_COMMENT = 7,
    SIPP_EL_HOST = 8,
    SIPP_EL_SPECIAL = 9,    // B the one token expected
    SIPP_EL_CHAR = 10,      // A the character; C a 32-bit flag or none
    SIPP_EL_COMPLEX = 11,   // A 0 nested table, 1 parameter list, 2 flag with optional value
    SIPP_EL_DATE = 12,
    SIPP_EL_HANDLE = 13,
    SIPP_EL_COUNTED = 14,   // C a 32-bit flag; the 64-bit number follows 8 bytes later
    SIPP_EL_CATCH_ALL = 255,
};

constexpr uint8_t SIPP_EF_MANDATORY = 0x01;
constexpr uint8_t SIPP_EF_UPPER = 0x02;
constexpr uint8_t SIPP_EF_LOWER = 0x04;
constexpr uint8_t SIPP_EF_STORE = 0x08;

constexpr uint64_t SIPP_TOKEN_NONE = 303;

struct sipp_syntax
{
    uint8_t kind;
    char sep;         // separator written before the element; 0 = none
    uint8_t flags;
    uint8_t pad[5];
    uint64_t a;
    uint64_t b;
    const void* c;    // sipp_field_desc, nested sipp_stable or sipp_ltable
};
static_assert(sizeof(sipp_syntax) == 32);

// Generation word: with SIPP_GEN_PRESENCE set, element i of the table is
// written when bit (i + (word & SIPP_GEN_BASE_MASK)) of the object's
// presence word is set; the length pass sets and clears those bits.
constexpr uint16_t SIPP_GEN_PRESENCE = 0x8000;
constexpr uint16_t SIPP_GEN_BASE_MASK = 0x000f;

struct sipp_stable
{
    uint32_t count;
    uint32_t choice;              // 1: the first element written ends the table
    const sipp_syntax* elements;
    uint16_t generation;
    uint8_t pad[6];
    const char* name;
};
static_assert(sizeof(sipp_stable) == 32);

// Presence-word mask of element index of a table; 0 when the table does not
// use presence bits or the bit lies outside the 16-bit word.
uint16_t sipp_presence_bit(const sipp_stable* table, uint32_t index);

struct sipp_lentry
{
    uint64_t token;       // SIPP_TOKEN_NONE on the catch-all
    sipp_syntax element;  // the catch-all: kind 255, C the extension list field
};
static_assert(sizeof(sipp_lentry) == 40);

struct sipp_ltable
{
    uint32_t count;
    char sep;                     // ';' parameters, ',' lists, '&' URI headers
    uint8_t pad[3];
    const sipp_lentry* entries;
    const char* name;
};
static_assert(sizeof(sipp_ltable) == 24);

// Upper bound of the text generation writes (0: nothing); sets and clears
// the presence bits of tables that use them.
uint64_t sipp_obj_calc_length_proc(void* obj, const sipp_stable* table, void* ctx);
// One element, its separator included; 0 when the field is at its default.
uint64_t sipp_element_calc_length(void* obj, const sipp_syntax* element, void* ctx);
uint64_t sipp_list_calc_length(void* obj, const sipp_ltable* table, void* ctx);
// Write the text into dst (room for the calc_length result) and return its
// length; generated value fields then refer into dst and text the object
// or those fields owned is freed.
uint64_t sipp_obj_move_text_proc(void* obj, const sipp_stable* table, char* dst, void* ctx);
uint64_t sipp_element_move_text(void* obj, const sipp_syntax* element, char* dst, void* ctx);
uint64_t sipp_list_move_text(void* obj, const sipp_ltable* table, char* dst, void* ctx);

// 0 when equal field by field, otherwise the first difference.
int sipp_obj_compare(const void* a, const void* b, int type, void* ctx);
int sipp_host_compare(const sipp_host* a, const sipp_host* b, void* ctx);
// As sipp_host_compare, but a missing port matches port 5060 (RFC 2543).
int sipp_host_compare_RFC2543(const sipp_host* a, const sipp_host* b, void* ctx);
// 1 when one host object of the list (linked through their headers) matches.
int sipp_host_list_match_RFC2543(const sipp_link* list, const sipp_host* host, void* ctx);
int sipp_addr_compare(const sipp_name_addr* a, const sipp_name_addr* b, void* ctx);
// SIP addresses (type 0): the tags when both have one, then the SIP URIs.
int sipp_addr_compare(const sipp_addr* a, const sipp_addr* b, void* ctx);
int sipp_name_addr_compare(const sipp_name_addr* a, const sipp_name_addr* b, void* ctx);
int sipp_contact_compare(const sipp_contact* a, const sipp_contact* b, void* ctx);
int sipp_via_compare(const sipp_via* a, const sipp_via* b, void* ctx);
int sipp_base_compare(const sipp_object* a, const sipp_object* b, void* ctx);
