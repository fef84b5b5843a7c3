// Header editing of message buffers, header lists moved into object lists,
// and the message builders.
#include "sipBuild.h"

#include "nbase.h"
#include "spiPool.h"
#include "sipObjectText.h"
#include "sipToken.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace
{
constexpr uint64_t kNameParm = offsetof(sipm_header_entry, name);
constexpr uint64_t kValueParm = offsetof(sipm_header_entry, value);
constexpr uint64_t kMethodParm = SIPM_CTRL_BASE + offsetof(sip_ctrl_block, method);
constexpr uint64_t kReasonParm = SIPM_CTRL_BASE + offsetof(sip_ctrl_block, reason);
// Control-block fields a response takes over from the request it answers;
// the engine copies them without reading them.
constexpr uint64_t kRequestByte = 642;
constexpr uint64_t kProvisionalWord = 688;

bool validPosition(const sip_ips* b, uint64_t position)
{
    return b != nullptr && position >= SIPM_CTRL_BASE && position + sizeof(sipm_list_head) <= b->ctrl_size;
}

void linkAfter(sip_ips* b, uint64_t position, uint64_t entry)
{
    auto* pos = sipm_at<sipm_list_head>(b, position);
    auto* e = sipm_at<sipm_header_entry>(b, entry);
    e->prev = position;
    e->next = pos->next;
    sipm_at<sipm_list_head>(b, pos->next)->prev = entry;
    pos->next = entry;
}

void linkBefore(sip_ips* b, uint64_t position, uint64_t entry)
{
    linkAfter(b, sipm_at<sipm_list_head>(b, position)->prev, entry);
}

void unlink(sip_ips* b, uint64_t entry)
{
    auto* e = sipm_at<sipm_header_entry>(b, entry);
    sipm_at<sipm_list_head>(b, e->prev)->next = e->next;
    sipm_at<sipm_list_head>(b, e->next)->prev = e->prev;
    std::memset(e, 0, sizeof(*e));
}

// A new entry named by a token or by a text; linked only once complete.
int addEntry(sip_ips** buf, uint64_t position, uint64_t token, const char* name, uint64_t length,
             bool before, uint64_t* out, void* ctx)
{
    *out = 0;
    if (!validPosition(*buf, position))
        return SIP_RC_NO_CONTROL;
    const uint64_t at = sipm_header_alloc(buf, ctx);
    if (at == 0)
        return SIP_RC_NO_CONTROL;
    if (name == nullptr)
    {
        auto* e = sipm_at<sipm_header_entry>(*buf, at);
        e->name.token = token;
        e->name.length = sip_token_encoding_len(0, token, ctx);
    }
    else if (sipm_parm_copy_text_in(buf, at + kNameParm, name, length, ctx) != length)
    {
        return SIP_RC_NOT_STORED;
    }
    if (before)
        linkBefore(*buf, position, at);
    else
        linkAfter(*buf, position, at);
    *out = at;
    return SIP_RC_OK;
}

void freeBuffer(sip_ips** buf, void* ctx)
{
    if (*buf != nullptr)
    {
        nbb_unlink_buffer(*buf);
        nbb_free_buffer(*buf, ctx);
        *buf = nullptr;
    }
}

// Gets or reuses the buffer and initialises it as an empty message.
int startMessage(sip_ips** buf, uint64_t type, void* ctx)
{
    if (*buf == nullptr)
    {
        *buf = nbb_get_buffer(SIPB_BUFFER_SIZE, SIPB_BUFFER_SIZE, SIPB_BUFFER_FLAGS, ctx);
        if (*buf == nullptr)
            return SIP_RC_NO_ROOM;
    }
    else if ((*buf)->ctrl_size < SIPB_BUFFER_SIZE && !nbb_grow_buffer(buf, SIPB_BUFFER_SIZE, 0, ctx))
    {
        freeBuffer(buf, ctx);
        return SIP_RC_NO_ROOM;
    }
    (*buf)->data_start = 0;
    (*buf)->data_len = 0;
    sipm_initialize_request(*buf, ctx);
    (*buf)->type = type;
    return SIP_RC_OK;
}

// Copies the words of the information that the kind of message keeps.
void copyInfo(sip_ips* b, const sip_trn_inf& info, const int* words, int count)
{
    sip_ctrl_block* cb = sipm_ctrl(b);
    for (int i = 0; i < count; ++i)
        cb->trn_inf[words[i]] = info.word[words[i]];
}

sip_trn_inf infoOf(const sip_trn_inf* info)
{
    sip_trn_inf saved{};
    if (info != nullptr)
        saved = *info;  // saved first: it may lie in the buffer being reused
    return saved;
}

sip_trn_inf infoOfRequest(const sip_ips* request)
{
    sip_trn_inf saved{};
    if (request != nullptr)
        std::memcpy(saved.word, sipm_ctrl(request)->trn_inf, sizeof(saved.word));
    return saved;
}

const int kAckWords[] = {0, 1, 2, 3, 4, 5, 6, 7};
const int kPrackWords[] = {0, 1, 2, 3, 4, 5, 7};
const int kCancelWords[] = {0, 1, 2, 4, 5, 6};  // CANCEL and responses

int methodMessage(uint64_t token, uint64_t type, const sip_trn_inf& info, const int* words, int count,
                  sip_ips** buf, void* ctx)
{
    const int rc = startMessage(buf, type, ctx);
    if (rc != SIP_RC_OK)
        return rc;
    auto* method = sipm_at<sipm_offset_parm>(*buf, kMethodParm);
    method->token = token;
    method->length = sip_token_encoding_len(0, token, ctx);
    copyInfo(*buf, info, words, count);
    return SIP_RC_OK;
}
} // namespace

// ---- bare objects and lists of objects -------------------------------------------------
void sipp_list_init(sipp_link* list)
{
    list->next = list;
    list->prev = list;
    list->owner = nullptr;
}

void sipp_list_append(sipp_link* list, sipp_object* obj)
{
    obj->link.owner = obj;
    obj->link.prev = list->prev;
    obj->link.next = list;
    list->prev->next = &obj->link;
    list->prev = &obj->link;
}

void sipp_list_prepend(sipp_link* list, sipp_object* obj)
{
    obj->link.owner = obj;
    obj->link.next = list->next;
    obj->link.prev = list;
    list->next->prev = &obj->link;
    list->next = &obj->link;
}

int sipp_base_create(sipp_object** out, void*)
{
    *out = static_cast<sipp_object*>(spiBlockAlloc(sizeof(sipp_object)));
    if (*out == nullptr)
        return SIP_RC_NO_MEMORY;
    std::memset(*out, 0, sizeof(sipp_object));
    (*out)->link.next = &(*out)->link;
    (*out)->link.prev = &(*out)->link;
    (*out)->link.owner = *out;
    return SIP_RC_OK;
}

void sipp_base_destroy(sipp_object* obj, void*)
{
    if (obj == nullptr)
        return;
    if (obj->capacity != 0)
        spiBlockFree(const_cast<char*>(obj->text));
    if (obj->link.next != nullptr && obj->link.next != &obj->link)
    {
        obj->link.prev->next = obj->link.next;
        obj->link.next->prev = obj->link.prev;
    }
    spiBlockFree(obj);
}

void sipp_list_destroy(sipp_link* list, void* ctx)
{
    if (list == nullptr || list->next == nullptr)
        return;
    while (list->next != list)
        sipp_base_destroy(static_cast<sipp_object*>(list->next->owner), ctx);
}

void sipp_obj_list_destroy(sipp_link* list, int type, void* ctx)
{
    if (list == nullptr || list->next == nullptr)
        return;
    while (list->next != list)
    {
        sipp_link* l = list->next;
        l->prev->next = l->next;
        l->next->prev = l->prev;
        sipp_obj_destroy(l->owner, type, ctx);
    }
}

void sipp_list_move(sipp_link* dst, sipp_link* src, void*)
{
    if (dst == nullptr || src == nullptr || src->next == nullptr || src->next == src || dst == src)
        return;
    sipp_link* first = src->next;
    sipp_link* last = src->prev;
    first->prev = dst->prev;
    dst->prev->next = first;
    last->next = dst;
    dst->prev = last;
    src->next = src;
    src->prev = src;
}

int sipp_obj_list_parse_text(const char* text, uint64_t length, sipp_link* list, int type, void* ctx)
{
    if (list == nullptr || sipp_obj_size(type) == 0)
        return SIP_RC_SYNTAX;
    sipp_link added;
    sipp_list_init(&added);
    uint64_t cursor = 0;
    do
    {
        void* obj = nullptr;
        const int rc = sipp_obj_parse_next_text(text, length, &cursor, type, &obj, ctx);
        if (rc == SIP_RC_NO_ELEMENT)
            break;
        if (rc != SIP_RC_OK)
        {
            sipp_obj_list_destroy(&added, type, ctx);
            return rc;
        }
        sipp_list_append(&added, static_cast<sipp_object*>(obj));
    } while (cursor != 0);
    sipp_list_move(list, &added, ctx);
    return SIP_RC_OK;
}

int sipp_header_create(sipp_hdr** out, void*)
{
    *out = static_cast<sipp_hdr*>(spiBlockAlloc(sizeof(sipp_hdr)));
    if (*out == nullptr)
        return SIP_RC_NO_MEMORY;
    std::memset(*out, 0, sizeof(sipp_hdr));
    return SIP_RC_OK;
}

int sipp_base_alloc_mem(sipp_object* obj, uint64_t length, void*)
{
    if (obj->capacity >= length && obj->capacity != 0)
        return SIP_RC_OK;
    auto* p = static_cast<char*>(spiBlockAlloc(length == 0 ? 1 : length));
    if (p == nullptr)
        return SIP_RC_NO_MEMORY;
    if (obj->capacity != 0)
        spiBlockFree(const_cast<char*>(obj->text));
    obj->text = p;
    obj->length = 0;
    obj->capacity = length == 0 ? 1 : length;
    return SIP_RC_OK;
}

// ---- header editing ----------------------------------------------------------------------
int sipm_header_add_before(sip_ips** buf, uint64_t position, uint64_t token, uint64_t* out, void* ctx)
{
    return addEntry(buf, position, token, nullptr, 0, true, out, ctx);
}

int sipm_header_add_after(sip_ips** buf, uint64_t position, uint64_t token, uint64_t* out, void* ctx)
{
    return addEntry(buf, position, token, nullptr, 0, false, out, ctx);
}

int sipm_text_header_add_before(sip_ips** buf, uint64_t position, const char* name, uint64_t length,
                                uint64_t* out, void* ctx)
{
    return addEntry(buf, position, 0, name != nullptr ? name : "", name != nullptr ? length : 0, true, out, ctx);
}

int sipm_text_header_add_after(sip_ips** buf, uint64_t position, const char* name, uint64_t length,
                               uint64_t* out, void* ctx)
{
    return addEntry(buf, position, 0, name != nullptr ? name : "", name != nullptr ? length : 0, false, out, ctx);
}

int sipm_header_insert_parm(sip_ips** buf, uint64_t token, const sipp_parm* value, void* ctx)
{
    if (*buf == nullptr || value == nullptr)
        return SIP_RC_NO_CONTROL;
    const uint64_t at = sipm_header_alloc(buf, ctx);
    if (at == 0)
        return SIP_RC_NO_CONTROL;
    auto* e = sipm_at<sipm_header_entry>(*buf, at);
    e->name.token = token;
    e->name.length = sip_token_encoding_len(0, token, ctx);
    if (sipm_parm_copy_in(buf, at + kValueParm, value, ctx) != SIP_RC_OK)
        return SIP_RC_NOT_STORED;
    linkBefore(*buf, SIPM_HEADERS_OFFSET, at);
    return SIP_RC_OK;
}

int sipm_header_insert_text(sip_ips** buf, uint64_t token, const char* text, uint64_t length, void* ctx)
{
    if (*buf == nullptr)
        return SIP_RC_NO_CONTROL;
    uint64_t at = 0;
    const int rc = sipm_header_add_after(buf, SIPM_HEADERS_OFFSET, token, &at, ctx);
    if (rc != SIP_RC_OK)
        return rc;
    if (sipm_parm_copy_text_in(buf, at + kValueParm, text, text != nullptr ? length : 0, ctx) !=
        (text != nullptr ? length : 0))
    {
        unlink(*buf, at);
        return SIP_RC_NOT_STORED;
    }
    return SIP_RC_OK;
}

int sipm_header_insert_integer(sip_ips** buf, uint64_t token, uint64_t number, void* ctx)
{
    sipp_int obj;
    sipp_obj_init(&obj, SIPP_INTEGER, ctx);
    obj.number = number;
    int rc = sipp_obj_refresh_text(&obj, SIPP_INTEGER, ctx);
    if (rc == SIP_RC_OK)
        rc = sipm_header_insert_text(buf, token, obj.hdr.text, obj.hdr.length, ctx);
    sipp_obj_term(&obj, SIPP_INTEGER, ctx);
    return rc;
}

int sipm_header_remove_all(sip_ips* buf, uint64_t token, void* ctx)
{
    if (buf == nullptr)
        return SIP_RC_OK;
    uint64_t e = sipm_header_find(buf, SIPM_HEADERS_OFFSET, token, ctx);
    while (e != 0)
    {
        const uint64_t prev = sipm_at<sipm_header_entry>(buf, e)->prev;
        unlink(buf, e);
        e = sipm_header_find(buf, prev, token, ctx);
    }
    return SIP_RC_OK;
}

int sipm_header_insert_list(sip_ips** buf, uint64_t token, const sipp_link* list, int reverse, void* ctx)
{
    if (*buf == nullptr || list == nullptr || list->next == nullptr)
        return SIP_RC_NO_CONTROL;
    uint64_t position = SIPM_HEADERS_OFFSET;
    for (const sipp_link* l = list->next; l != list; l = l->next)
    {
        const auto* obj = static_cast<const sipp_object*>(l->owner);
        uint64_t at = 0;
        int rc = sipm_header_add_after(buf, reverse ? SIPM_HEADERS_OFFSET : position, token, &at, ctx);
        if (rc == SIP_RC_OK &&
            sipm_parm_copy_text_in(buf, at + kValueParm, obj->text, obj->length, ctx) != obj->length)
            rc = SIP_RC_NOT_STORED;
        if (rc != SIP_RC_OK)
        {
            sipm_header_remove_all(*buf, token, ctx);
            return rc;
        }
        position = at;
    }
    return SIP_RC_OK;
}

int sipm_header_copy_list_out(const sip_ips* buf, uint64_t start, uint64_t token, sipp_link* list, int front,
                              void* ctx)
{
    if (buf == nullptr || list == nullptr)
        return SIP_RC_SYNTAX;
    for (uint64_t e = sipm_header_find(buf, start, token, ctx); e != 0; e = sipm_header_find(buf, e, token, ctx))
    {
        const auto* v = &sipm_at<sipm_header_entry>(buf, e)->value;
        sipp_object* obj = nullptr;
        int rc = sipp_base_create(&obj, ctx);
        if (rc == SIP_RC_OK)
        {
            const char* text = v->token != 0 ? sip_token_encoding(0, v->token, ctx) : sipm_parm_text(buf, v);
            rc = sipp_base_copy_text_in(obj, text, v->length, ctx);
            if (rc != SIP_RC_OK)
                sipp_base_destroy(obj, ctx);
        }
        if (rc != SIP_RC_OK)
        {
            sipp_list_destroy(list, ctx);
            return rc;
        }
        if (front)
            sipp_list_prepend(list, obj);
        else
            sipp_list_append(list, obj);
    }
    return SIP_RC_OK;
}

int sipm_header_parse_list_out(const sip_ips* buf, uint64_t start, uint64_t token, int type, sipp_link* list,
                               int front, void* ctx)
{
    if (buf == nullptr || list == nullptr || sipp_obj_size(type) == 0)
        return SIP_RC_SYNTAX;
    for (uint64_t e = sipm_header_find(buf, start, token, ctx); e != 0; e = sipm_header_find(buf, e, token, ctx))
    {
        uint64_t cursor = 0;
        do
        {
            void* obj = nullptr;
            const int rc = sipp_obj_parse_next(buf, sipm_value_parm(e), &cursor, type, &obj, ctx);
            if (rc == SIP_RC_NO_ELEMENT)
                break;
            if (rc != SIP_RC_OK)
            {
                sipp_obj_list_destroy(list, type, ctx);
                return rc;
            }
            if (front)
                sipp_list_prepend(list, static_cast<sipp_object*>(obj));
            else
                sipp_list_append(list, static_cast<sipp_object*>(obj));
        } while (cursor != 0);
    }
    return SIP_RC_OK;
}

// ---- builders ---------------------------------------------------------------------------------
int sipb_request(const sipp_parm* method, uint64_t, sip_ips** buf, void* ctx)
{
    if (method == nullptr)
        return SIP_RC_SYNTAX;
    const sipp_parm saved = *method;
    const int rc = startMessage(buf, SIPB_TYPE_REQUEST, ctx);
    if (rc != SIP_RC_OK)
        return rc;
    if (sipm_parm_copy_in(buf, kMethodParm, &saved, ctx) != SIP_RC_OK)
    {
        freeBuffer(buf, ctx);
        return SIP_RC_NO_ROOM;
    }
    return SIP_RC_OK;
}

int sipb_gen_sig(uint64_t sizeHint, sip_ips** buf, uint64_t methodToken, void* ctx)
{
    sipp_parm method{};
    sipp_parm_set_token(&method, methodToken, ctx);
    return sipb_request(&method, sizeHint, buf, ctx);
}

int sipb_cancel_trn_inf(const sip_trn_inf* info, uint64_t, sip_ips** buf, void* ctx)
{
    const sip_trn_inf saved = infoOf(info);
    return methodMessage(SIP_TOKEN_CANCEL, SIPB_TYPE_CANCEL, saved, kCancelWords, 6, buf, ctx);
}

int sipb_cancel(uint64_t sizeHint, sip_ips** buf, void* ctx)
{
    return sipb_cancel_trn_inf(nullptr, sizeHint, buf, ctx);
}

int sipb_ack_trn_inf(const sip_trn_inf* info, uint64_t, sip_ips** buf, void* ctx)
{
    const sip_trn_inf saved = infoOf(info);
    return methodMessage(SIP_TOKEN_ACK, SIPB_TYPE_ACK, saved, kAckWords, 8, buf, ctx);
}

int sipb_ack(const sip_ips* request, uint64_t, sip_ips** buf, void* ctx)
{
    const sip_trn_inf saved = infoOfRequest(request);
    return methodMessage(SIP_TOKEN_ACK, SIPB_TYPE_ACK, saved, kAckWords, 8, buf, ctx);
}

int sipb_prack_trn_inf(const sip_trn_inf* info, uint64_t, sip_ips** buf, void* ctx)
{
    const sip_trn_inf saved = infoOf(info);
    return methodMessage(SIP_TOKEN_PRACK, SIPB_TYPE_PRACK, saved, kPrackWords, 7, buf, ctx);
}

int sipb_prack(const sip_ips* request, uint64_t, sip_ips** buf, void* ctx)
{
    const sip_trn_inf saved = infoOfRequest(request);
    return methodMessage(SIP_TOKEN_PRACK, SIPB_TYPE_PRACK, saved, kPrackWords, 7, buf, ctx);
}

int sipb_response_trn_inf(uint16_t status, const char* reason, uint64_t length, const sip_trn_inf* info,
                          uint64_t, sip_ips** buf, void* ctx)
{
    const sip_trn_inf saved = infoOf(info);
    const int rc = startMessage(buf, SIPB_TYPE_RESPONSE, ctx);
    if (rc != SIP_RC_OK)
        return rc;
    sipm_initialize_response(*buf, ctx);
    (*buf)->type = SIPB_TYPE_RESPONSE;
    sipm_ctrl(*buf)->status_code = status;
    copyInfo(*buf, saved, kCancelWords, 6);
    const uint64_t n = reason != nullptr ? length : 0;
    if (sipm_parm_copy_text_in(buf, kReasonParm, reason, n, ctx) != n)
    {
        freeBuffer(buf, ctx);
        return SIP_RC_NO_ROOM;
    }
    return SIP_RC_OK;
}

int sipb_response(uint16_t status, const char* reason, uint64_t length, const sip_ips* request,
                  uint64_t sizeHint, sip_ips** buf, void* ctx)
{
    if (request == nullptr || request->ctrl_size < SIPM_FIRST_ALLOC)
        return SIP_RC_SYNTAX;
    // Everything taken from the request is saved first: the request may be
    // the very buffer that becomes the response.
    const sip_trn_inf info = infoOfRequest(request);
    const bool built = request->type == SIPB_TYPE_REQUEST;
    const uint64_t methodToken = sipm_at<sipm_offset_parm>(request, kMethodParm)->token;
    const uint8_t requestByte = *sipm_at<uint8_t>(request, kRequestByte);
    uint16_t provisional = 0;
    std::memcpy(&provisional, sipm_at<uint8_t>(request, kProvisionalWord), sizeof(provisional));
    std::string savedReason(reason != nullptr ? reason : "", reason != nullptr ? length : 0);
    const int rc = sipb_response_trn_inf(status, savedReason.data(), savedReason.size(), &info, sizeHint, buf, ctx);
    if (rc != SIP_RC_OK || !built)
        return rc;
    auto* method = sipm_at<sipm_offset_parm>(*buf, kMethodParm);
    method->token = methodToken;
    method->length = methodToken != 0 ? sip_token_encoding_len(0, methodToken, ctx) : 0;
    *sipm_at<uint8_t>(*buf, kRequestByte) = requestByte;
    if (status >= 101 && status <= 199)
        std::memcpy(sipm_at<uint8_t>(*buf, kProvisionalWord), &provisional, sizeof(provisional));
    return SIP_RC_OK;
}
