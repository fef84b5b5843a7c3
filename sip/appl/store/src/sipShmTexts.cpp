// The trace words of the store's keyed kinds.
#include "sipShmTexts.h"

#include "sipTrace.h"

namespace
{
constexpr unsigned kErr = SIP_TRC_ERROR;
constexpr unsigned kInf = SIP_TRC_INFO;
constexpr unsigned kMem = SIP_TRC_MEM_MGT;

// The kinds whose allocation writes its own failure line.
constexpr sSipShmText kOwnAllocFailure{"", kErr, SHM_TEXT_FN};

const sSipShmTexts kCallAppl = [] {
    sSipShmTexts t;
    t.allocFail = {"(%s) Failed to remove Node from sipcall appl list", kErr, SHM_TEXT_FN};
    t.insertNoIndex = {"(%s) returned cDynShmPtr::NULL", kErr, SHM_TEXT_FN};
    return t;
}();

const sSipShmTexts kNniAppl = [] {
    sSipShmTexts t;
    t.allocFail = {"(%s) Failed to remove Node from nnicall appl list", kErr, SHM_TEXT_FN};
    t.insertNull = {"(%s) pSipNNIAppl key NULL", kErr, SHM_TEXT_FN};
    t.insertNoIndex = {"(%s) returned cDynShmPtr::NULL", kErr, SHM_TEXT_FN};
    t.findUsing = {"(%s) Key (%s) is being used.", kInf, SHM_TEXT_FN_KEY};
    t.indexFound = {"(%s) Idx (%d) is found.", kMem, SHM_TEXT_FN_INDEX};
    t.indexMissing = {"(%s) Idx (%d) is NOT found.", kMem, SHM_TEXT_FN_INDEX};
    return t;
}();

const sSipShmTexts kQsigAppl = [] {
    sSipShmTexts t;
    t.allocFail = kOwnAllocFailure;
    t.indexFound = {"(%s) Idx (%d) is found", kMem, SHM_TEXT_FN_INDEX};
    t.indexMissing = {"(%s)  Idx (%d) is NOT found", kMem, SHM_TEXT_FN_INDEX};
    return t;
}();

const sSipShmTexts kCpuGroup = [] {
    sSipShmTexts t;
    t.allocFail = kOwnAllocFailure;
    t.findNull = {"(%s) CPU Key passed is set to NULL ", kErr, SHM_TEXT_FN};
    t.findUsing = {"", kMem, SHM_TEXT_FN};
    t.findFound = {"(%s) Found CPU Group with key (%s)", kMem, SHM_TEXT_FN_KEY};
    t.findMissing = {"(%s) Failed to find [%s] in m_cpugrp_table hash table ", kMem, SHM_TEXT_FN_KEY};
    t.findNoAddr = t.findMissing;
    t.indexFound = {"(%s) Idx (%d) is found", kMem, SHM_TEXT_FN_INDEX};
    t.indexMissing = {"(%s) Idx (%d) is NOT found", kMem, SHM_TEXT_FN_INDEX};
    t.freeNull = {"(%s) CPU Key passed is set to NULL ", kErr, SHM_TEXT_FN};
    t.freeMissing = {"(%s) Failed to delete the hash entry in m_cpugrp_table for key[%s]", kErr, SHM_TEXT_FN_KEY};
    t.freeDone = {"(%s) Deallocated  CpuGroup: index [%d] address [%p] Key: %s", kMem, SHM_TEXT_FN_INDEX_PTR_KEY};
    return t;
}();

const sSipShmTexts kLineApp = [] {
    sSipShmTexts t;
    t.allocFail = kOwnAllocFailure;
    t.findNull = {"(%s) CallId passed is set to NULL ", kErr, SHM_TEXT_FN};
    t.findUsing = {"", kMem, SHM_TEXT_FN};
    t.findFound = {"(%s) Found with key = %s", kMem, SHM_TEXT_FN_KEY};
    t.findMissing = {"(%s) Failed to find [%s] in m_lineapp_table hash table ", kMem, SHM_TEXT_FN_KEY};
    t.findNoAddr = t.findMissing;
    t.indexFound = {"(%s) found [%d] = 0x%p", kMem, SHM_TEXT_FN_INDEX_PTR};
    t.indexMissing = {"(%s) [%d] is not found", kMem, SHM_TEXT_FN_INDEX};
    return t;
}();

const sSipShmTexts kKeyset = [] {
    sSipShmTexts t;
    t.allocFail = kOwnAllocFailure;
    t.findNull = {"(%s) KeysetLineCall key is NULL", kErr, SHM_TEXT_FN};
    t.findUsing = {"", kMem, SHM_TEXT_FN};
    t.findFound = {"(%s) KLC found with key = %s", kMem, SHM_TEXT_FN_KEY};
    t.findMissing = {"(%s) Failed to find [%s] in m_keysetlinecall_table hash table ", kMem, SHM_TEXT_FN_KEY};
    t.findNoAddr = t.findMissing;
    t.indexFound = {"(%s) found [%d] = 0x%p", kMem, SHM_TEXT_FN_INDEX_PTR};
    t.indexMissing = {"", kMem, SHM_TEXT_FN};
    t.freeNull = {"(%s) key is NULL", kErr, SHM_TEXT_FN};
    t.freeMissing = {"(%s) No keyset entry for index [%s]", kErr, SHM_TEXT_FN_KEY};
    t.freeDone = {"(%s) Deallocated KLC: index [%d] address [%p] Key: [%s]", kMem, SHM_TEXT_FN_INDEX_PTR_KEY};
    return t;
}();

const sSipShmTexts kToggle = [] {
    sSipShmTexts t;
    t.allocFail = kOwnAllocFailure;
    t.findUsing = {"", kMem, SHM_TEXT_FN};
    t.findFound = {"(%s) ToggleApp found with key = %s", kMem, SHM_TEXT_FN_KEY};
    t.findMissing = {"(%s) INFO: Failed to find [%s] in m_toggle_table hash table ", kMem, SHM_TEXT_FN_KEY};
    t.findNoAddr = t.findMissing;
    t.indexFound = {"(%s) idx [%d] found", kMem, SHM_TEXT_FN_INDEX};
    t.indexMissing = {"(%s) idx [%d] NOT found", kMem, SHM_TEXT_FN_INDEX};
    t.freeNull = {"(%s) ToggleApp key is NULL", kErr, SHM_TEXT_FN};
    t.freeMissing = {"(%s) Failed to delete the has entry in m_toggle_table for key[%s]", kErr, SHM_TEXT_FN_KEY};
    t.freeDone = {"(%s) Deallocated ToggleApp:  index [%d] address [%p] Key: [%s]", kMem, SHM_TEXT_FN_INDEX_PTR_KEY};
    return t;
}();

const sSipShmTexts kLConf = [] {
    sSipShmTexts t;
    t.allocFail = kOwnAllocFailure;
    t.findNull = {"LConf-ERROR: LConf Key passed as NULL ", kErr, SHM_TEXT_FN};
    t.findUsing = {"", kMem, SHM_TEXT_FN};
    // The operation's name is the words' first part.
    t.findFound = {"%s: Found [%s] in m_lConf_table hash table ", kMem, SHM_TEXT_FN_KEY};
    t.findMissing = {"INFO: Failed to find [%s] in m_lConf_table hash table ", kMem, SHM_TEXT_KEY};
    t.findNoAddr = t.findMissing;
    t.indexFound = {"%s: Found find [%d]", kMem, SHM_TEXT_FN_INDEX};
    t.indexMissing = {"%s: Failed to find [%d]", kMem, SHM_TEXT_FN_INDEX};
    t.freeNull = {"LConfApp key is NULL", kErr, SHM_TEXT_FN};
    t.freeMissing = {"Failed to delete the has entry in m_lConf_table for key[%s]", kErr, SHM_TEXT_KEY};
    t.freeDone = {"Deallocated LConfApp: index [%d] address [%p] Key: [%s]", kMem, SHM_TEXT_INDEX_PTR_KEY};
    return t;
}();

const sSipShmTexts kSubscribeNotify = [] {
    sSipShmTexts t;
    t.allocFail = kOwnAllocFailure;
    t.findUsing = {"", kMem, SHM_TEXT_FN};
    t.findFound = {"(%s) SubscribeNotifyAppl found [0x%p] with key %s", kMem, SHM_TEXT_FN_PTR_KEY};
    t.findMissing = {"(%s) INFO: Failed to find [%s] in m_subscribenotify_table hash table ", kMem, SHM_TEXT_FN_KEY};
    t.findNoAddr = t.findMissing;
    t.indexFound = {"(%s) idx [%d] found", kMem, SHM_TEXT_FN_INDEX};
    t.indexMissing = {"(%s) idx [%d] NOT found", kMem, SHM_TEXT_FN_INDEX};
    t.freeNull = {"(%s) SubscribeNotifyAppl key is NULL", kErr, SHM_TEXT_FN};
    t.freeMissing = {"(%s) Failed to delete the has entry in m_subscribenotify_table for key[%s]", kErr,
                     SHM_TEXT_FN_KEY};
    t.freeDone = {"(%s) Deallocated SubscribeNotifyAppl:  index [%d] address [%p] Key: [%s]", kMem,
                  SHM_TEXT_FN_INDEX_PTR_KEY};
    return t;
}();

const sSipShmTexts kCCScan = [] {
    sSipShmTexts t;
    t.allocFail = kOwnAllocFailure;
    t.findUsing = {"", kMem, SHM_TEXT_FN};
    t.findFound = {"(%s) found CCScan with key [%s] ", kMem, SHM_TEXT_FN_KEY};
    t.findNoAddr = {"(%s) Key is not found in m_CCScan_table hash table: %s", kErr, SHM_TEXT_FN_KEY};
    t.indexFound = {"(%s) found CCScan with idx [%d] ", kMem, SHM_TEXT_FN_INDEX};
    t.indexMissing = {"(%s) idx [%d] NOT found", kMem, SHM_TEXT_FN_INDEX};
    t.freeMissing = {"(%s) Failed to delete CCScan from hash table. Key = %s", kErr, SHM_TEXT_FN_KEY};
    t.freeDone = {"(%s) Deallocated CCScan: address [%p] Key: %s ", kMem, SHM_TEXT_FN_PTR_KEY};
    return t;
}();
const sSipShmTexts kDialog = [] {
    sSipShmTexts t;
    t.allocFail = kOwnAllocFailure;
    t.insertDone = {"(%s) Hash table insert for Dialog: index [%d] address [%p] Key: %s, hash table count = %d ", kMem,
                    SHM_TEXT_FN_INDEX_PTR_KEY_COUNT};
    t.indexFound = {"%s: Found find [%d]", kMem, SHM_TEXT_FN_INDEX};
    t.indexMissing = {"%s: Failed to find [%d]", kMem, SHM_TEXT_FN_INDEX};
    t.freeNull = {"(%s) Dialog Key passed is set to NULL ", kErr, SHM_TEXT_FN};
    t.freeMissing = {"(%s) Failed to delete the has entry in m_dialog_table for key[%s]", kErr, SHM_TEXT_FN_KEY};
    t.freeDone = {"(%s) Deallocated Dialog: index [%d] address [%p] Key: %s ", kInf, SHM_TEXT_FN_INDEX_PTR_KEY};
    return t;
}();
} // namespace

const sSipShmTexts* sipShmTextsOf(t_dynShmEnum type)
{
    switch (type)
    {
    case DYN_SHM_CALL_APPL: return &kCallAppl;
    case DYN_SHM_NNI_APPL: return &kNniAppl;
    case DYN_SHM_QSIG_APPL: return &kQsigAppl;
    case DYN_SHM_CPU_GROUP: return &kCpuGroup;
    case DYN_SHM_LINE_APP: return &kLineApp;
    case DYN_SHM_KEYSET: return &kKeyset;
    case DYN_SHM_TOGGLE_APP: return &kToggle;
    case DYN_SHM_LCONF: return &kLConf;
    case DYN_SHM_SUBSCRIBE_NOTIFY_APPL: return &kSubscribeNotify;
    case DYN_SHM_CC_SCAN: return &kCCScan;
    case DYN_SHM_DIALOG_BASE: return &kDialog;
    default: return nullptr;
    }
}

bool sipShmSay(const sSipShmTexts* texts, sSipShmText sSipShmTexts::*slot, const char* fn, int index,
               const void* ptr, const char* key, int count)
{
    if (texts == nullptr || (texts->*slot).format == nullptr)
        return false;
    const sSipShmText& t = texts->*slot;
    if (*t.format == '\0' || !sipTraceOn(t.level))
        return true;
    key = key != nullptr ? key : "";
    // The kind's own words: the format is one of the table above.
    switch (t.args)
    {
    case SHM_TEXT_FN: SIP_TRACE(t.level, t.format, fn); break;
    case SHM_TEXT_FN_KEY: SIP_TRACE(t.level, t.format, fn, key); break;
    case SHM_TEXT_KEY: SIP_TRACE(t.level, t.format, key); break;
    case SHM_TEXT_FN_PTR_KEY: SIP_TRACE(t.level, t.format, fn, ptr, key); break;
    case SHM_TEXT_FN_INDEX: SIP_TRACE(t.level, t.format, fn, index); break;
    case SHM_TEXT_FN_INDEX_PTR: SIP_TRACE(t.level, t.format, fn, index, ptr); break;
    case SHM_TEXT_FN_INDEX_PTR_KEY: SIP_TRACE(t.level, t.format, fn, index, ptr, key); break;
    case SHM_TEXT_INDEX_PTR_KEY: SIP_TRACE(t.level, t.format, index, ptr, key); break;
    case SHM_TEXT_FN_INDEX_PTR_KEY_COUNT: SIP_TRACE(t.level, t.format, fn, index, ptr, key, count); break;
    }
    return true;
}
