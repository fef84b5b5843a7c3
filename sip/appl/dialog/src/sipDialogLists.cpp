// A dialog's process-local lists: its transactions, the requests it sent
// (kept until their final response, for a resend with credentials) and the
// send record that applications hand to the dialog.
#include "sipDialogBase.h"

#include "sipDialogMsg.h"
#include "sipViaParts.h"

#include "headerFields.h"
#include "sipCmnTxUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipDialogKeptRequest.h"
#include "sipDialogRetrans.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Fills and copies the send records that requests and answers are made from, and manages the lists
// in a dialog's heap block: transactions, kept requests and retransmission blocks. Adding creates
// the heap block on demand, while finding and removing work only with one that exists. Ownership
// differs by list: kept requests belong to their list and are deleted on removal, whereas
// transactions and retransmission blocks are merely unlinked. A final response ends the life of
// the kept request with the same branch, unless it is a 401 or 407. Searches return pointers to
// entries that stay in their list.
constexpr int32_t LAST_MSG_MAX = 5;
} // namespace

// ---- cMidDialogSendMsgData --------------------------------------------------------

// The body buffer is made by the first body set: most records a call sends
// (provisional answers, ACK, BYE and their answers) carry none.
cMidDialogSendMsgData::cMidDialogSendMsgData() = default;

// Copies a whole record; null gives an empty one. The default constructor runs first, so setBody()
// starts from a record without a buffer. A field added to the record has to be copied here too,
// and in cSipKeptRequest's make() and restore() if it must survive a resend.
cMidDialogSendMsgData::cMidDialogSendMsgData(const cMidDialogSendMsgData* other) : cMidDialogSendMsgData()
{
    if (other == nullptr)
        return;
    m_host = other->m_host;
    m_port = other->m_port;
    m_transport = other->m_transport;
    m_branch = other->m_branch;
    m_methodOrCode = other->m_methodOrCode;
    m_cseqMethod = other->m_cseqMethod;
    m_headers = other->m_headers;
    // The body is copied into a buffer of this record's own: each destructor frees its buffer, so
    // sharing the pointer would free it twice.
    setBody(other->m_body.m_text, other->m_body.m_length);
    m_traceId = other->m_traceId;
    m_traceIdSet = other->m_traceIdSet;
    m_detailedTrace = other->m_detailedTrace;
    m_useGivenDest = other->m_useGivenDest;
    m_altContact = other->m_altContact;
    m_epId = other->m_epId;
    m_contactFeatureTags = other->m_contactFeatureTags;
    m_isNotify = other->m_isNotify;
    m_requestUri = other->m_requestUri;
    m_ruriUser = other->m_ruriUser;
    m_ruriHost = other->m_ruriHost;
    m_ruriPort = other->m_ruriPort;
    m_ruriParsed = other->m_ruriParsed;
}

cMidDialogSendMsgData::~cMidDialogSendMsgData()
{
    spiBlockFree(m_body.m_text);
}

// Replaces the body with a copy of the given bytes and ends it with a NUL that the length does not
// count. The text need not be NUL-terminated itself, and the caller keeps its ownership.
void cMidDialogSendMsgData::setBody(const char* text, uint64_t length)
{
    // Emptying keeps the buffer and its capacity, so a later body that fits needs no new block.
    if (text == nullptr || length == 0)
    {
        m_body.m_length = 0;
        if (m_body.m_text != nullptr)
            m_body.m_text[0] = '\0';
        return;
    }
    if (length + 1 > m_body.m_capacity)
    {
        // Doubling spares a row of growing bodies a new block each time. A first body of 100 bytes
        // finds capacity 0 and gets 111; a following one of 150 needs 151 and gets 222.
        uint64_t capacity = m_body.m_capacity * 2;
        if (capacity < length + 1)
            capacity = length + 11;
        // A pooled block: two records of nearly every call carry a body (the
        // INVITE and its 200 OK), and the block returns to the pool with the
        // record. The old text is replaced whole, so nothing is carried over.
        auto* grown = static_cast<char*>(spiBlockAlloc(capacity));
        if (grown == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:message body of %llu bytes cannot be kept",
                      static_cast<unsigned long long>(length));
            return;
        }
        // The text may be a part of the old buffer: copied before it goes.
        std::memcpy(grown, text, length);
        spiBlockFree(m_body.m_text);
        m_body.m_text = grown;
        m_body.m_capacity = capacity;
    }
    else
    {
        // The text may lie inside this same buffer, where memcpy would not allow the overlap.
        std::memmove(m_body.m_text, text, length);
    }
    m_body.m_text[length] = '\0';
    m_body.m_length = length;
}

// Maps a status code to the send event of its class: 183 gives eSend1XX, 200 eSend2XX and 486
// eSend4XX. The ends are open, so whatever is below 200 counts as 1XX and whatever is 600 or more
// as 6XX.
int32_t sipSendEventOfCode(int code)
{
    return code < 200   ? cSipEvent::eSend1XX
           : code < 300 ? cSipEvent::eSend2XX
           : code < 400 ? cSipEvent::eSend3XX
           : code < 500 ? cSipEvent::eSend4XX
           : code < 600 ? cSipEvent::eSend5XX
                        : cSipEvent::eSend6XX;
}

// Answers a request within its dialog: the destination and branch come from the request's top Via,
// and the class of the code picks the event that drives the dialog. A null dialog means nothing is
// sent.
void sipAnswerInDialog(cSipDialogBase* dialog, cSip* request, const char* code, const char* method,
                       const std::string& headers, int32_t traceId, bool traced)
{
    if (dialog == nullptr)
        return;
    cMidDialogSendMsgData data;
    // This call resets the address fields and sets the code, so it comes before the other fields
    // are filled in.
    data.setViaInfoAndAddDefContentLenHdr(request, code);
    data.m_cseqMethod = method != nullptr ? method : "";
    data.m_headers = headers;
    data.m_traceId = traceId;
    data.m_detailedTrace = traced;
    generateAndProcessEvent(dialog, sipSendEventOfCode(std::atoi(code != nullptr ? code : "")), &data, nullptr);
}

// Points the record at the sender of a request, as the top Via names it, and stores the code to
// answer with. Despite the name, no header is added here.
void cMidDialogSendMsgData::setViaInfoAndAddDefContentLenHdr(cSip* request, const char* code)
{
    // Cleared first, so that a null request or one without a top Via does not leave the address of
    // an earlier use in the record.
    m_branch.clear();
    m_host.clear();
    m_port = 0;
    m_transport = 3;
    m_methodOrCode = code != nullptr ? code : "";
    if (request == nullptr)
        return;
    const sipdlg::sTopVia via = sipdlg::topVia(*request);
    if (via.present)
    {
        m_branch = via.branch;
        m_host = via.host;
        m_transport = enumTransportType(via.transport.c_str());
        // A Via without a port gives 0, which is replaced by the default port of its transport.
        m_port = static_cast<uint16_t>(via.port != 0 ? via.port : sipparts::defaultPortOf(via.transport));
    }
    SIP_TRACE(SIP_TRC_DETAIL, "INFO(%d): [%s:%d] port=%d, transportType=%d", m_traceId, m_host.c_str(), m_port, m_port,
              m_transport);
}

void cMidDialogSendMsgData::parseRequestLn()
{
    const std::string& uri = m_requestUri;
    const std::size_t at = uri.find('@');
    if (uri.empty() || at == std::string::npos)
        return;
    // The host ends at a port, a parameter or a space, whichever comes first; with none of them it
    // runs to the end of the URI.
    const std::size_t hostEnd = uri.find_first_of(":; ", at + 1);
    m_ruriHost = uri.substr(at + 1, hostEnd == std::string::npos ? std::string::npos : hostEnd - at - 1);
    int port = 0;
    const std::size_t colon = uri.rfind(':');
    // In sip:bob@host the last colon is the one after the scheme, before the @, and so it begins
    // no port.
    if (colon != std::string::npos && colon > at)
    {
        const std::size_t end = uri.find(';', colon);
        const std::string digits = uri.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
        // With at most five digits atoi cannot overflow. Text that is not a number leaves the port
        // at 0, and the default below applies.
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 5)
            port = std::atoi(digits.c_str());
    }
    if (port == 0)
    {
        const std::string tail = uri.substr(at);
        // Without a usable port, signs of TLS in the URI decide: sip:bob@host;transport=tls and
        // sips:bob@host get 5061, sip:bob@host gets 5060.
        const bool tls = tail.find(":5061") != std::string::npos || uri.find("sips:") != std::string::npos ||
                         tail.find("transport=tls") != std::string::npos;
        port = tls ? 5061 : 5060;
    }
    m_ruriPort = port;
    const std::size_t first = uri.find(':');
    if (first != std::string::npos && first < at)
        m_ruriUser = uri.substr(first + 1, at - first - 1);
    // Here uri is a reference to m_requestUri, so this assignment changes it too. The parts that
    // need the full text must be cut out before this step.
    m_requestUri = uri.substr(0, hostEnd == std::string::npos ? uri.size() : hostEnd);
    m_ruriParsed = true;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, m_detailedTrace, static_cast<uint32_t>(m_traceId),
                   "parsed uri: user=%s, host=%s, port=%s[%d], uri=%s", m_ruriUser.c_str(), m_ruriHost.c_str(),
                   std::to_string(port).c_str(), port, m_requestUri.c_str());
}

// Null when the event carries no message, so callers have to check the result.
cSip* sSipEventData::getSipMsg() const
{
    return m_msg != nullptr ? m_msg->pSipObject : nullptr;
}

// The buffer must hold 12 bytes. The largest 32-bit value, 4294967295, takes 11 with its NUL.
char* ultoa(unsigned int value, char* buffer)
{
    std::snprintf(buffer, 12, "%u", value);
    return buffer;
}

char* ltoa(int value, char* buffer)
{
    // The longest value, -2147483648, fills all 12 bytes with its NUL.
    std::snprintf(buffer, 12, "%d", value);
    return buffer;
}

// ---- transaction list ---------------------------------------------------------------

void cSipDialogBase::addTransaction(cSipTransactionBase* tx)
{
    const cSipEntryExitLines lines("sipDialogLists", "addTransaction", __LINE__);
    SIP_TRACE(SIP_TRC_DLG, "TX_LIST(%d):: Adding TX %p", sipGetSelfThreadIdx(), static_cast<void*>(tx));
    // The lists live in a heap block that is made when first needed. If it cannot be made, the
    // transaction stays out of the list and the dialog's searches will not find it.
    cSipDialogHeapBlock* b = getOrMakeHeapBlock();
    if (b == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to new cSipDialogHeapBlock");
        return;
    }
    b->m_tx_list.addBack(tx);
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Adding Tx (%p) to Dialog's (%p) m_tx_list (%p)", static_cast<void*>(tx),
              static_cast<void*>(this), static_cast<void*>(&b->m_tx_list));
}

// Takes the transaction out of the dialog's list without deleting it. One that is not listed is
// tolerated, and a dialog without a heap block has nothing to remove.
void cSipDialogBase::removeTransaction(cSipTransactionBase* tx)
{
    const cSipEntryExitLines lines("sipDialogLists", "removeTransaction", __LINE__);
    SIP_TRACE(SIP_TRC_DLG, "TX_LIST(%d):: Removing TX %p", sipGetSelfThreadIdx(), static_cast<void*>(tx));
    cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
    {
        SIP_TRACE(SIP_TRC_DLG, "Couldn't remove Tx (%p) From Dialog's (%p) m_tx_list NULL heap", static_cast<void*>(tx),
                  static_cast<void*>(this));
        return;
    }
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Removing Tx (%p) From Dialog's (%p) m_tx_list (%p)", static_cast<void*>(tx),
              static_cast<void*>(this), static_cast<void*>(&b->m_tx_list));
    b->m_tx_list.removeIfPresent(tx);
}

// The event-handler way to remove a transaction: the child arrives as its base class and has to be
// cast before it can be unlinked. It is not deleted here.
void cSipDialogBase::removeChild(cSipEventHandler* child)
{
    const cSipEntryExitLines lines("sipDialogLists", "removeChild", __LINE__);
    // Handler type 0 is the one treated as a transaction; a child of another type is reported and
    // left alone.
    if (child == nullptr || child->handlerType() != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipDialogBase::removeChild(): Anonymous type %d",
                  child != nullptr ? child->handlerType() : -1);
        return;
    }
    auto* tx = dynamic_cast<cSipTransactionBase*>(child);
    if (tx == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "cSipDialogBase::removeChild(%d): Bad pointer", __LINE__);
    cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipDialogBase::removeChild(%d): NULL heap block", __LINE__);
        return;
    }
    b->m_tx_list.removeIfPresent(tx);
}

// Returns the first transaction with this method, which is the oldest since new ones join at the
// back. The comparison is case-sensitive. The transaction stays in the list.
cSipTransactionBase* cSipDialogBase::findTransactionByMethod(const char* method) const
{
    const cSipEntryExitLines lines("sipDialogLists", "findTransactionByMethod", __LINE__);
    SIP_TRACE(SIP_TRC_DLG, "TX_LIST(%d):: searching for TX with key %s", sipGetSelfThreadIdx(),
              method != nullptr ? method : "");
    const cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr || method == nullptr)
        return nullptr;
    cSipTransactionBase* t = b->m_tx_list.m_first;
    // The walk is bounded by the count as well as by the null link, so a broken chain cannot keep
    // it going forever.
    for (int32_t i = 0; t != nullptr && i < b->m_tx_list.m_count; ++i, t = t->m_next)
        if (std::strcmp(t->m_method, method) == 0)
            return t;
    return nullptr;
}

// Finds a transaction by its branch and, if one is given, its method. The method matters because a
// CANCEL repeats the branch of its INVITE: both can be listed at once, and with a null method the
// one added first is returned.
cSipTransactionBase* cSipDialogBase::findTransactionByBranch(const char* branch, const char* method) const
{
    const cSipEntryExitLines lines("sipDialogLists", "findTransactionByBranch", __LINE__);
    SIP_TRACE(SIP_TRC_DLG, "TX_LIST:: searching for TX with branch %s", branch != nullptr ? branch : "");
    const cSipDialogHeapBlock* b = heapBlock();
    if (b != nullptr && branch != nullptr)
    {
        cSipTransactionBase* t = b->m_tx_list.m_first;
        for (int32_t i = 0; t != nullptr && i < b->m_tx_list.m_count; ++i, t = t->m_next)
            if (std::strcmp(t->m_branch, branch) == 0 && (method == nullptr || std::strcmp(t->m_method, method) == 0))
                return t;
    }
    SIP_TRACE(SIP_TRC_DLG, "TX not found");
    return nullptr;
}

// Gives every listed transaction the same connection handle, replacing the one it stored before.
// Transactions added later are not affected and must get theirs when they are set up.
void cSipDialogBase::updateAllTransactionConnHdls(const cConnHdl& connHdl)
{
    const cSipEntryExitLines lines("sipDialogLists", "updateAllTransactionConnHdls", __LINE__);
    const cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
        return;
    cSipTransactionBase* t = b->m_tx_list.m_first;
    for (int32_t i = 0; t != nullptr && i < b->m_tx_list.m_count; ++i, t = t->m_next)
        t->m_connHdl = connHdl;
}

// ---- last-message list ---------------------------------------------------------------

void cSipDialogBase::addLastMsgList(cSipKeptRequest* entry)
{
    const cSipEntryExitLines lines("sipDialogLists", "addLastMsgList", __LINE__);
    SIP_TRACE(SIP_TRC_DLG, "m_lastMsgData_list(%d):: Adding TX %p", sipGetSelfThreadIdx(), static_cast<void*>(entry));
    // The list takes over the entry whatever the outcome: where it cannot be added it is deleted,
    // so the caller must not delete it, and must not use it without looking it up again.
    if (entry == nullptr)
        return;
    cSipDialogHeapBlock* b = getOrMakeHeapBlock();
    if (b == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "AddLastMsgList, std::bad_alloc, %s", "heap block");
        SIP_TRACE(SIP_TRC_ERROR, "Failed to new cSipDialogHeapBlock");
        delete entry;
        return;
    }
    // The list holds at most LAST_MSG_MAX requests. A sixth one pushes out the first, which is the
    // oldest, and the count is five again after the add.
    if (b->m_lastMsgData_list.m_count >= LAST_MSG_MAX)
    {
        SIP_TRACE(SIP_TRC_DLG, "We have reached the maximum number of entries at the list. ");
        SIP_TRACE(SIP_TRC_DLG, "We remove the oldest entry, we add the new one. ");
        if (removeLastMsg(b->m_lastMsgData_list.m_first) == 1)
        {
            SIP_TRACE(SIP_TRC_DLG, "We were unable to remove the oldest entry from the list we do not add the new one.");
            SIP_TRACE(SIP_TRC_DLG, "We are freeing the event from the heap.");
            delete entry;
            return;
        }
    }
    b->m_lastMsgData_list.addBack(entry);
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Adding new Event (%p) to Dialog's (%p) m_lastMsgData_list (%p)",
              static_cast<void*>(entry), static_cast<void*>(this), static_cast<void*>(&b->m_lastMsgData_list));
    SIP_TRACE(SIP_TRC_DLG, "The branch that we have added is  %.*s", static_cast<int>(entry->branch().size()),
              entry->branch().data());
}

// Unlinks a kept request and deletes it, returning 0. The result 1 means it was not in the list or
// there is no heap block; the entry is then not deleted.
int cSipDialogBase::removeLastMsg(cSipKeptRequest* entry)
{
    const cSipEntryExitLines lines("sipDialogLists", "removeLastMsg", __LINE__);
    SIP_TRACE(SIP_TRC_DLG, "m_lastMsg_Data_List(%d):: Removing TX %p", sipGetSelfThreadIdx(), static_cast<void*>(entry));
    cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
    {
        SIP_TRACE(SIP_TRC_DLG, "Couldn't remove Tx (%p) From Dialog's (%p) m_lastMsgData_list NULL heap",
                  static_cast<void*>(entry), static_cast<void*>(this));
        return 1;
    }
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Removing Tx (%p) From Dialog's (%p) m_lastMsgData_list (%p)",
              static_cast<void*>(entry), static_cast<void*>(this), static_cast<void*>(&b->m_lastMsgData_list));
    // Unlinking comes before the delete, since the list works with the links inside the entry.
    if (b->m_lastMsgData_list.removeIfPresent(entry) == nullptr)
    {
        if (entry != nullptr)
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed to remove the event from m_lastMsgData_list, with branch %.*s",
                      static_cast<int>(entry->branch().size()), entry->branch().data());
        return 1;
    }
    delete entry;
    SIP_TRACE(SIP_TRC_DLG, "The count of branches after delete is  %d", b->m_lastMsgData_list.m_count);
    return 0;
}

// Finds the kept request sent with this branch. The list goes on owning the result, so the pointer
// is good only until the entry is removed or pushed out by newer ones.
cSipKeptRequest* cSipDialogBase::findLastMsgByBranch(std::string_view branch) const
{
    const cSipEntryExitLines lines("sipDialogLists", "findLastMsgByBranch", __LINE__);
    const cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
        return nullptr;
    SIP_TRACE(SIP_TRC_DLG, "TX_LIST:: searching for TX with branch %.*s", static_cast<int>(branch.size()),
              branch.data());
    cSipKeptRequest* e = b->m_lastMsgData_list.m_first;
    for (int32_t i = 0; e != nullptr && i < b->m_lastMsgData_list.m_count; ++i, e = e->m_next)
        if (e->branch() == branch)
            return e;
    SIP_TRACE(SIP_TRC_DLG, "TX not found");
    return nullptr;
}

// Deletes all kept requests and empties the list. Returns 1 only when there is no heap block; a
// list that is already empty gives 0.
int cSipDialogBase::removeAllEntriesFromLastMsgList()
{
    const cSipEntryExitLines lines("sipDialogLists", "removeAllEntriesFromLastMsgList", __LINE__);
    cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
    {
        SIP_TRACE(SIP_TRC_DLG, "Couldn't remove Tx  From Dialog's (%p) m_lastMsgData_list NULL heap",
                  static_cast<void*>(this));
        return 1;
    }
    cSipKeptRequest* e = b->m_lastMsgData_list.m_first;
    for (int32_t i = 0; e != nullptr && i < b->m_lastMsgData_list.m_count; ++i)
    {
        // The link is read before the delete, because it is part of the entry being freed.
        cSipKeptRequest* next = e->m_next;
        SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO(%d): Removing the event from m_lastMsgData_list from Tx[%p] with Branch %.*s",
                  sipGetSelfThreadIdx(), static_cast<void*>(e), static_cast<int>(e->branch().size()), e->branch().data());
        delete e;
        e = next;
    }
    // The entries were deleted without being unlinked, so until this reset the list still points
    // at freed memory.
    b->m_lastMsgData_list.reset("cMidDialogSendMsgData::m_lastMs");
    return 0;
}

// Drops the kept request that a final response settles, matched by the branch of the top Via. A
// 486 frees it; a 180 does not, as more answers follow.
void cSipDialogBase::removeTransactionForFinalResponse(cSip* response, const cSipEvent& event)
{
    const cSipEntryExitLines lines("sipDialogLists", "removeTransactionForFinalResponse", __LINE__);
    // The range test relies on the event ids from e2XXResponse to e6XXResponse being in ascending
    // order with no other events between them.
    if (response == nullptr || event.m_eventId < cSipEvent::e2XXResponse || event.m_eventId > cSipEvent::e6XXResponse)
        return;
    const int code = response->getStatusCode();
    // These two ask for credentials, and the request must still be there to be sent again with
    // them.
    if (code == 401 || code == 407)
        return;
    // A view into the response, which outlives this handling.
    const std::string_view branch = sipdlg::topViaBranchView(*response);
    SIP_TRACE(SIP_TRC_DLG, "The Resp Code is  = %d, and the branch is %.*s ", code, static_cast<int>(branch.size()),
              branch.data());
    // A response without a top Via branch looks up the empty branch.
    if (cSipKeptRequest* e = findLastMsgByBranch(branch))
    {
        SIP_TRACE(SIP_TRC_DLG, "We are attempting to free the %p after final response.", static_cast<void*>(e));
        removeLastMsg(e);
    }
}

// ---- retransmission blocks --------------------------------------------------------------

cSipDialogMsgRetransData* cSipDialogBase::findRetransMsgBlockFromDialog(int32_t key, bool ackReceived) const
{
    const cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
        return nullptr;
    cSipDialogMsgRetransData* r = b->m_retrans_msg_list.m_first;
    for (int32_t i = 0; r != nullptr && i < b->m_retrans_msg_list.m_count; ++i, r = r->m_next)
    {
        if (r->m_idx != key)
            continue;
        // Blocks of both directions can carry the same key. A received ACK looks for a block that
        // is not an ACK block, a sent ACK for one that is. On a mismatch the search goes on
        // instead of ending.
        if (r->m_isAckBlock != ackReceived)
            return r;
        SIP_TRACE(SIP_TRC_DLG, ackReceived ? "DIALOG-RETRANS-INFO: ACK Rcvd, but retrans block for client side.Contine."
                                           : "DIALOG-RETRANS-INFO: ACK Sent, but retrans block for server side.Contine.");
    }
    return nullptr;
}

// Unlinks the block without freeing it, so the caller has to take care of it afterwards. Returns 0
// when it was in the list, otherwise 1.
int cSipDialogBase::removeRetransMsgBlockFromDialog(cSipDialogMsgRetransData* block)
{
    cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "DIALOG-RETRANS-ERROR: Failed to remove RetransMsgBlock from dialog.");
        return 1;
    }
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-INFO: Retrans List count %d:", b->m_retrans_msg_list.m_count);
    if (!b->m_retrans_msg_list.remove(block))
    {
        SIP_TRACE(SIP_TRC_ERROR, "DIALOG-RETRANS-ERROR: Failed to remove RetransMsgBlock from dialog.");
        return 1;
    }
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-INFO: Retrans List count %d:", b->m_retrans_msg_list.m_count);
    return 0;
}

// Takes out the first block with this key, of either direction, and hands it to the caller
// unfreed. Null means no block was removed.
cSipDialogMsgRetransData* cSipDialogBase::removeRetransMsgBlockFromDialog(int32_t key)
{
    cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
        return nullptr;
    cSipDialogMsgRetransData* r = b->m_retrans_msg_list.m_first;
    for (int32_t i = 0; r != nullptr && i < b->m_retrans_msg_list.m_count; ++i, r = r->m_next)
        if (r->m_idx == key)
            return removeRetransMsgBlockFromDialog(r) == 0 ? r : nullptr;
    return nullptr;
}

// Hands a block to the dialog, which becomes its parent. If there is no heap block to list it in,
// the block is terminated at once, since no later search through the dialog could reach it.
void cSipDialogBase::addRetransMsgBlock(cSipDialogMsgRetransData* block)
{
    cSipDialogHeapBlock* b = getOrMakeHeapBlock();
    if (b == nullptr)
    {
        block->terminate();
        return;
    }
    block->m_parent.Set(this);
    b->m_retrans_msg_list.addBack(block);
}
