// Producing messages: editing the header list of a message buffer, moving
// all headers of a kind into lists of objects, and the builders that start a
// request, CANCEL, ACK, PRACK or response in a fresh buffer. Every function
// takes a pointer to the buffer pointer where the buffer may grow (and so
// move), and the thread's kit context last.
#pragma once

#include "sipMessage.h"
#include "sipObject.h"

#include <cstdint>

// Type words of built messages.
constexpr uint64_t SIPB_TYPE_REQUEST = 0x38820003;
constexpr uint64_t SIPB_TYPE_RESPONSE = 0x38820004;
constexpr uint64_t SIPB_TYPE_CANCEL = 0x38820005;
constexpr uint64_t SIPB_TYPE_ACK = 0x38820006;
constexpr uint64_t SIPB_TYPE_PRACK = 0x38820008;

// Control and data sizes and kit flags of a builder's buffer.
constexpr uint64_t SIPB_BUFFER_SIZE = 960;
constexpr uint32_t SIPB_BUFFER_FLAGS = 0x2000600;

// Transaction information: eight words the engine copies without reading.
struct sip_trn_inf
{
    uint64_t word[8];
};

// ---- bare objects and lists of objects -------------------------------------------------
// A zeroed 64-byte object header (text only); 15 without memory.
int sipp_base_create(sipp_object** out, void* ctx);
// Frees the object's owned text, unlinks it and frees it.
void sipp_base_destroy(sipp_object* obj, void* ctx);
// Frees every bare object of a list.
void sipp_list_destroy(sipp_link* list, void* ctx);
// Terminates and frees every object of a list of objects of a type.
void sipp_obj_list_destroy(sipp_link* list, int type, void* ctx);
void sipp_list_init(sipp_link* list);
void sipp_list_append(sipp_link* list, sipp_object* obj);
void sipp_list_prepend(sipp_link* list, sipp_object* obj);
// Moves every object of src to the tail of dst.
void sipp_list_move(sipp_link* dst, sipp_link* src, void* ctx);
// Every comma-separated element of a text as a new object of the type at
// the tail of the list; on failure the objects added by this call are freed.
int sipp_obj_list_parse_text(const char* text, uint64_t length, sipp_link* list, int type, void* ctx);
// A zeroed extension-parameter entry; 15 without memory.
int sipp_header_create(sipp_hdr** out, void* ctx);
// Makes the object own a text buffer of at least length bytes.
int sipp_base_alloc_mem(sipp_object* obj, uint64_t length, void* ctx);

// ---- header editing ----------------------------------------------------------------------
int sipm_header_add_before(sip_ips** buf, uint64_t position, uint64_t token, uint64_t* out, void* ctx);
int sipm_header_add_after(sip_ips** buf, uint64_t position, uint64_t token, uint64_t* out, void* ctx);
int sipm_text_header_add_before(sip_ips** buf, uint64_t position, const char* name, uint64_t length,
                                uint64_t* out, void* ctx);
int sipm_text_header_add_after(sip_ips** buf, uint64_t position, const char* name, uint64_t length,
                               uint64_t* out, void* ctx);
// Appends a header with the value at the end of the header list.
int sipm_header_insert_parm(sip_ips** buf, uint64_t token, const sipp_parm* value, void* ctx);
// Inserts a header with the value text at the front of the header list.
int sipm_header_insert_text(sip_ips** buf, uint64_t token, const char* text, uint64_t length, void* ctx);
int sipm_header_insert_integer(sip_ips** buf, uint64_t token, uint64_t number, void* ctx);
// Unlinks every header of the token (its space is not reused).
int sipm_header_remove_all(sip_ips* buf, uint64_t token, void* ctx);
// One header per object of the list, its value the object's text; at the
// front in list order (reverse 0) or each at the very front (reverse set).
// On failure every header of the token is removed.
int sipm_header_insert_list(sip_ips** buf, uint64_t token, const sipp_link* list, int reverse, void* ctx);
// Every header of the token after start becomes a bare object with a copy
// of the value text, linked into the list (at its head when front is set).
int sipm_header_copy_list_out(const sip_ips* buf, uint64_t start, uint64_t token, sipp_link* list, int front,
                              void* ctx);
// Every comma-separated element of every such header becomes an object of
// the type.
int sipm_header_parse_list_out(const sip_ips* buf, uint64_t start, uint64_t token, int type, sipp_link* list,
                               int front, void* ctx);

// ---- builders: 0, or 2 (no buffer, no room); a failure frees the buffer and
// sets the caller's pointer to null ---------------------------------------------------------
int sipb_request(const sipp_parm* method, uint64_t sizeHint, sip_ips** buf, void* ctx);
int sipb_gen_sig(uint64_t sizeHint, sip_ips** buf, uint64_t methodToken, void* ctx);
int sipb_cancel(uint64_t sizeHint, sip_ips** buf, void* ctx);
int sipb_cancel_trn_inf(const sip_trn_inf* info, uint64_t sizeHint, sip_ips** buf, void* ctx);
int sipb_ack_trn_inf(const sip_trn_inf* info, uint64_t sizeHint, sip_ips** buf, void* ctx);
int sipb_ack(const sip_ips* request, uint64_t sizeHint, sip_ips** buf, void* ctx);
int sipb_prack_trn_inf(const sip_trn_inf* info, uint64_t sizeHint, sip_ips** buf, void* ctx);
int sipb_prack(const sip_ips* request, uint64_t sizeHint, sip_ips** buf, void* ctx);
int sipb_response_trn_inf(uint16_t status, const char* reason, uint64_t length, const sip_trn_inf* info,
                          uint64_t sizeHint, sip_ips** buf, void* ctx);
int sipb_response(uint16_t status, const char* reason, uint64_t length, const sip_ips* request,
                  uint64_t sizeHint, sip_ips** buf, void* ctx);
