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
