// The INFO handler of a call: INFO and CANCEL requests relayed between the
// two legs through call-engine FACILITY messages, and their answers.

#include "sipInfoHandler.h"

#include "UceFacility.h"
#include "VytCom.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnChecks.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipHash.h"
#include "sipMsg.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipStateTable.h"
#include "sipTimerTxData.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace
{
constexpr int32_t kFacilityInfoType = 7;
constexpr int32_t kFacilityFlashHookType = 5;
constexpr int32_t kSipSignallingManager = 1;
// The longest destination host a response builder takes.
constexpr std::size_t kMaxResponseHost = 128;

bool startsWithNoCase(const char* text, std::size_t length, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return length >= n && strncasecmp(text, prefix, n) == 0;
}

// The name of a header line: its characters up to the first blank, tab or
// colon.
std::string lineName(const char* text, std::size_t length)
{
    std::size_t n = 0;
    while (n < length && text[n] != ' ' && text[n] != '\t' && text[n] != ':' && text[n] != '\r' &&
           text[n] != '\n' && text[n] != '\0')
        ++n;
    return std::string(text, n);
}

bool nameIs(const std::string& name, const char* a, const char* b)
{
    return strcasecmp(name.c_str(), a) == 0 || (b != nullptr && strcasecmp(name.c_str(), b) == 0);
}

// The text of a received record, bounded by its length.
std::string recordText(const sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0)
        return std::string();
    return std::string(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength));
}

// The header part of a message text (start line included), up to and
// including the empty line.
std::string headPart(const std::string& text)
{
    const std::size_t end = text.find("\r\n\r\n");
    return end == std::string::npos ? text : text.substr(0, end + 4);
}

// The Content-Type line of a header text without its line end, or empty.
std::string contentTypeLine(const std::string& head)
{
    std::size_t at = head.find('\n');
    while (at != std::string::npos && at + 1 < head.size())
    {
        const char* line = head.c_str() + at + 1;
        const std::size_t rest = head.size() - at - 1;
        const std::string name = lineName(line, rest);
        if (nameIs(name, "Content-Type", "c"))
        {
            std::string out;
            cSipInfoTx::appendHeader(out, line, rest);
            while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
                out.pop_back();
            return out;
        }
        at = head.find('\n', at + 1);
    }
    return std::string();
}

// The type and subtype of a Content-Type line, as written.
void mediaTypeOf(const std::string& line, std::string& type, std::string& subtype)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    std::size_t at = line.find_first_not_of(" \t", colon + 1);
    const std::size_t slash = line.find('/', at == std::string::npos ? line.size() : at);
    if (at == std::string::npos || slash == std::string::npos)
        return;
    type = line.substr(at, line.find_last_not_of(" \t", slash - 1) + 1 - at);
    at = line.find_first_not_of(" \t", slash + 1);
    if (at == std::string::npos)
        return;
    const std::size_t end = line.find_first_of(" \t;", at);
    subtype = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The start line and header lines of a received message as they travel to
// the other leg: no body, the Content-Length of the rebuilt body, no
// Content-Type without one.
std::string relayedHeaders(sip_msg_struct_t* rec, const std::string& body)
{
    cSipBuffer filtered(5000);
    filterMimeFromSipMsg(filtered, rec);
    std::string headers(filtered.c_str(), filtered.length);
    findAndReplaceHdr(headers, "Content-Length", "Content-Length: " + std::to_string(body.size()) + "\r\n");
    return headers;
}

// The method a message is about: a request's own, a response's CSeq method.
std::string methodOf(const sip_msg_struct_t* rec)
{
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr)
        return std::string();
    if (sip->isResponse())
    {
        sip->parseCseq();
        cSipParserInfo* pi = sip->getParserInfo();
        return pi != nullptr && pi->cseq.present ? pi->cseq.method : std::string();
    }
    const std::string text = recordText(rec);
    const std::size_t blank = text.find(' ');
    return blank == std::string::npos ? std::string() : text.substr(0, blank);
}

// The CSeq number of a message, -1 without one.
int32_t cseqOf(cSip* sip)
{
    if (sip == nullptr)
        return -1;
    sip->parseCseq();
    cSipParserInfo* pi = sip->getParserInfo();
    return pi != nullptr && pi->cseq.present ? pi->cseq.number : -1;
}

sip_msg_struct_t* recordOf(const cSipEvent& event)
{
    return sipNetworkRecordOf(event);
}

cSipTransactionBase* transactionOf(const cSipEvent& event)
{
    if (event.m_transaction != nullptr)
        return event.m_transaction;
    const auto* data = static_cast<const sSipEventData*>(event.m_data);
    return data != nullptr ? dynamic_cast<cSipTransactionBase*>(data->m_transaction) : nullptr;
}

// The FACILITY of a record, copied out into an aligned message of its own
// when it fits; null when the record holds no FACILITY.
std::unique_ptr<cUceFacility> facilityOf(const sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(cUceFacility::kFixedLength))
        return nullptr;
    auto fac = std::make_unique<cUceFacility>();
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(rec->m_msgLength), sizeof(cUceFacility));
    std::memcpy(static_cast<void*>(fac.get()), rec->pMsg, n);
    if (fac->m_messageId != UCE_MSGTYPE_FACILITY)
        return nullptr;
    // Protocol data past what arrived is not read.
    if (fac->m_pduLength > n - cUceFacility::kFixedLength)
        fac->m_pduLength = static_cast<uint32_t>(n - cUceFacility::kFixedLength);
    return fac;
}

// The value of a protocol-data item of the FACILITY as text, empty when the
// item is missing or the area is not sound.
std::string pduText(const cUceFacility& fac, cUcePduInfo::ePduDataType type)
{
    if (fac.m_pduLength == 0 || !fac.m_pduInfo.isControlHdrValid(fac.m_pduLength))
        return std::string();
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (fac.m_pduInfo.getPduItem(type, &data, &length) != PDU_OK || data == nullptr)
        return std::string();
    std::string text(reinterpret_cast<const char*>(data), length);
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}
} // namespace

// ---- exchange records ---------------------------------------------------------------

std::size_t cSipInfoTx::appendHeader(std::string& out, const char* text, std::size_t length)
{
    const std::size_t n = skipHeader(text, length);
    out.append(text, n);
    return n;
}

std::size_t cSipInfoTx::skipHeader(const char* text, std::size_t length)
{
    const int n = ::skipHeader(text, static_cast<int>(std::min<std::size_t>(length, 0x7FFFFFFF)));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void cSipInfoTx::saveHeaders(const char* text, std::size_t length)
{
    if (text == nullptr)
        return;
    std::size_t at = 0;
    while (at < length && text[at] != '\0')
    {
        const char* line = text + at;
        const std::size_t rest = length - at;
        if (startsWithNoCase(line, rest, "\r\n"))
            break;
        const std::string name = lineName(line, rest);
        std::string* slot = nullptr;
        if (nameIs(name, "T", "To"))
            slot = &m_to;
        else if (nameIs(name, "F", "From"))
            slot = &m_from;
        else if (nameIs(name, "i", "Call-Id"))
            slot = &m_callId;
        else if (nameIs(name, "CSeq", nullptr))
            slot = &m_cseqHdr;
        std::size_t used = 0;
        if (slot != nullptr)
        {
            slot->clear();
            used = appendHeader(*slot, line, rest);
        }
        else if (nameIs(name, "v", "Via"))
            used = appendHeader(m_via, line, rest);
        else
            used = skipHeader(line, rest);
        if (used == 0)
            break;
        at += used;
    }
}

bool cSipInfoTx::setTimer(int seconds, cSipContext* ctx)
{
    (void)ctx;
    if (m_timerSet)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "cSipInfoTx Timer is already set. Stop it and start it again");
        clearTimer();
    }
    // An exchange is not supervised: a forwarded request whose answer never
    // comes keeps its record until the call ends (the handler frees it).
    SIP_TRACE(SIP_TRC_DETAIL, "Setting cSipInfoTx timer to expire in %d sec", seconds);
    return true;
}

void cSipInfoTx::clearTimer()
{
    if (m_timerSet)
        sipVytTmCancelFastTimer(SIP_TIMER_INFO_TXN_APPL, m_timerId);
    m_timerSet = false;
}

// ---- the handler ---------------------------------------------------------------------

cSipInfoHandler::cSipInfoHandler(cSipContext* ctx) : m_ctx(ctx) {}

cSipInfoHandler::~cSipInfoHandler()
{
    while (cSipInfoTx* record = m_tx_list.removeFront())
    {
        record->clearTimer();
        delete record;
    }
}

cSipInfoHandler* cSipInfoHandler::of(cSipContext* ctx)
{
    if (ctx == nullptr)
        return nullptr;
    if (ctx->m_infoHandler == nullptr)
        ctx->m_infoHandler = static_cast<cSipEventHandler*>(new cSipInfoHandler(ctx));
    return static_cast<cSipInfoHandler*>(static_cast<cSipEventHandler*>(ctx->m_infoHandler));
}

void sipInfoHandlerDelete(cSipContext* ctx)
{
    if (ctx == nullptr || ctx->m_infoHandler == nullptr)
        return;
    delete static_cast<cSipEventHandler*>(ctx->m_infoHandler);
    ctx->m_infoHandler = nullptr;
}

int cSipInfoHandler::handleInfoMsg(sip_msg_struct_t* rec, cSipContext* ctx)
{
    if (rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:%s(%d):***ERROR***: NO pSipMsgStruct", "handleInfoMsg", __LINE__);
        return 1;
    }
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:%s(%d):***ERROR***: NO CTX",
                  "handleInfoMsg", __LINE__);
        return 1;
    }
    cSipInfoHandler* handler = of(ctx);
    cSip* sip = rec->pSipObject;
    cSipTransactionBase* tx = nullptr;
    if (sip != nullptr && methodOf(rec) == "INFO")
    {
        std::string key;
        getTxId(sip, key);
        int rc = -1;
        tx = pSipTimerTxData != nullptr ? pSipTimerTxData->findTransactionByKey(key.c_str(), &rc) : nullptr;
        if (!sip->isResponse() && tx == nullptr)
        {
            tx = cSipTransactionBase::getNewTransaction(key, "INFO");
            if (tx == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:%s(%d):***ERROR***: Cannot allocate a new cSipTransactionBase", "handleInfoMsg", __LINE__);
                send503Response(rec, nullptr);
                return 1;
            }
            tx->m_connHdl = rec->m_connHdl;
            tx->m_transportType = rec->m_transport;
            tx->m_txType = SIP_TX_NONINV_SERVER;
            tx->m_parent.Set(handler);
        }
        else if (sip->isResponse() && tx == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "%s(%d):***ERROR*** No transaction found for INFO response", "handleInfoMsg", __LINE__);
            return 1;
        }
    }
    // The exchange works on the application's active dialog; without one
    // the dialog the record came on (the call's application dialog) serves.
    const cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr || appl->getActiveDialog() == nullptr)
        SIP_TRACE(SIP_TRC_INFO, "ActiveDialog not set in application. Get fr message structure");
    sSipEventData data;
    data.m_msg = rec;
    data.m_handler = handler;
    generateAndProcessEvent(tx, sip != nullptr ? getEventId(sip) : cSipEvent::eRequest, &data);
    return 0;
}

int cSipInfoHandler::handleUceFacilityMsg(sip_msg_struct_t* rec, cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:%s(%d):***ERROR***: NO CTX",
                  "handleUceFacilityMsg", __LINE__);
        return 1;
    }
    generateAndProcessEvent(of(ctx), kFacilityEvent, rec);
    return 0;
}

bool cSipInfoHandler::isInfoHdlUceFac(const cUceFacility* facility)
{
    return facility != nullptr && facility->m_notificationIndicator >= kInfoRequest &&
           facility->m_notificationIndicator <= kBareResponse;
}

bool cSipInfoHandler::isInfoHdlTransaction(cSip* msg) const
{
    const int32_t cseq = cseqOf(msg);
    if (cseq < 0)
        return false;
    for (const cSipInfoTx* r = m_tx_list.front(); r != nullptr; r = r->m_next)
        if (r->m_cseq == cseq)
            return true;
    return false;
}

bool cSipInfoHandler::isDialogEarly() const
{
    if (m_ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "%s(%d): NO Context", "isDialogEarly",
                  __LINE__);
        return false;
    }
    const int32_t state = m_ctx->getCallState();
    return state == eProceeding || state == eCallProceeding;
}

bool cSipInfoHandler::isDialogConfirmed() const
{
    if (m_ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "%s(%d): NO Context",
                  "isDialogConfirmed", __LINE__);
        return false;
    }
    const int32_t state = m_ctx->getCallState();
    return state == eSuccess || state == eCompleted || state == eMediaModify || state == eWaitForMediaCnfr ||
           state == eCallTransfer;
}

bool cSipInfoHandler::isPartnerUagate() const
{
    return m_ctx != nullptr && m_ctx->m_farEndSmType == kSipSignallingManager;
}

cSipDialogBase* cSipInfoHandler::getDialog() const
{
    return m_ctx != nullptr ? m_ctx->getApplicationDialog() : nullptr;
}

int32_t cSipInfoHandler::getTransportType() const
{
    if (cSipDialogBase* dialog = getDialog())
        return dialog->m_transportType;
    SIP_TRACE(SIP_TRC_ERROR, "LVL1:no dialog: transport unknown");
    return 3;
}

int cSipInfoHandler::process_event(cSipEvent& event)
{
    const int32_t id = event.m_eventId;
    if (id == cSipEvent::eRequest)
    {
        const std::string method = methodOf(recordOf(event));
        if (method == "INFO")
            return process_info(event);
        if (method == "CANCEL")
            return process_cancel(event);
        return 0;
    }
    if (id >= cSipEvent::e1XXResponse && id <= cSipEvent::e6XXResponse)
    {
        const std::string method = methodOf(recordOf(event));
        if (method == "INFO")
            return process_info_response(event);
        if (method == "CANCEL")
            return process_cancel_response(event);
        return 0;
    }
    if (id == kFacilityEvent)
        return process_facility(event);
    return 0;
}

// ---- records and FACILITY messages -----------------------------------------------------

cSipInfoTx* cSipInfoHandler::newRecord(bool fromEngine, int32_t index, cSipTransactionBase* tx)
{
    auto* record = new cSipInfoTx();
    record->m_fromEngine = fromEngine;
    record->m_index = index;
    record->m_pTx = tx;
    m_tx_list.addBack(record);
    return record;
}

cSipInfoTx* cSipInfoHandler::findByCSeq(int32_t cseq, bool cancelOnly) const
{
    if (cseq < 0)
        return nullptr;
    for (cSipInfoTx* r = m_tx_list.front(); r != nullptr; r = r->m_next)
        if (r->m_fromEngine && r->m_cseq == cseq && (!cancelOnly || r->m_isCancel))
            return r;
    return nullptr;
}

int cSipInfoHandler::sendFacility(int32_t notification, int32_t index, const std::string& headers,
                                  const std::string& contentType, const std::string& body, const std::string& raw)
{
    if (m_ctx == nullptr)
        return 1;
    auto fac = std::make_unique<cUceFacility>();
    fac->m_existingMsgParameters = 1;
    fac->m_smType = kSipSignallingManager;
    fac->m_notificationIndicator = notification;
    fac->m_index = index;
    fac->m_facilityCallInfoType = kFacilityInfoType;
    fac->m_pduInfo.init(fac->m_pduLength, cUcePduInfo::kControlValue);
    const struct
    {
        cUcePduInfo::ePduDataType type;
        const std::string& text;
    } items[] = {
        {cUcePduInfo::PDU_SIP_INFO_TEXT, headers},
        {cUcePduInfo::eTLV_SipContentType, contentType},
        {cUcePduInfo::eTLV_SipMimeBody, body},
        {cUcePduInfo::PDU_SIP_CANCEL_DATA, raw},
    };
    for (const auto& item : items)
    {
        if (item.text.empty())
            continue;
        if (item.text.size() > 0xFFFF ||
            fac->m_pduInfo.addData(item.text.data(), static_cast<uint16_t>(item.text.size()), item.type,
                                   fac->m_pduLength) != PDU_OK)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:item %d of %zu bytes does not fit the FACILITY", static_cast<int>(item.type), item.text.size());
            return 1;
        }
    }
    return m_ctx->sipSendUceMsg(UCE_MSGTYPE_FACILITY, fac.get(), static_cast<int>(fac->sendLength()), 0, nullptr,
                                nullptr)
               ? 1
               : 0;
}

// ---- the SIP side ---------------------------------------------------------------------

int cSipInfoHandler::process_info(cSipEvent& event)
{
    cSipTransactionBase* tx = transactionOf(event);
    sip_msg_struct_t* rec = recordOf(event);
    if (tx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL transaction");
        return 1;
    }
    cSip* sip = rec->pSipObject;
    const bool early = isDialogEarly();
    const bool confirmed = isDialogConfirmed();
    if (!early && !confirmed)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "%s(%d): INFO Not Acceptable - isDialogEarly = %s, isDialogConfirmed = %s, "
                  "otherSideInfoSupport = %s", "process_info", __LINE__, early ? "true" : "false",
                  confirmed ? "true" : "false", m_otherSideInfoSupport ? "true" : "false");
        tx->removeParent(false);
        sendResponse(405, tx, nullptr);
        return 0;
    }
    if (!isPartnerUagate())
    {
        SIP_TRACE(SIP_TRC_INFO, "%s(%d): partner is ISUP",
                  "process_info", __LINE__);
        tx->removeParent(false);
        // The type is compared as written, the subtype without regard to case.
        std::string type;
        std::string subtype;
        mediaTypeOf(contentTypeLine(headPart(recordText(rec))), type, subtype);
        if (type == "application" && strcasecmp(subtype.c_str(), "isup") == 0)
        {
            sendResponse(sipMethodInfo(m_ctx, rec) != 0 ? 400 : 200, tx, nullptr);
            return 0;
        }
        SIP_TRACE(SIP_TRC_INFO, "%s(%d): Content Type NOT 'application/isup'", "process_info", __LINE__);
        sendResponse(415, tx, nullptr);
        return 0;
    }
    const std::string text = recordText(rec);
    const std::string head = headPart(text);
    // The body is what the Content-Length counts: octets past the empty line
    // of a request that says 0 (a datagram's spare CRLF) are no body. A
    // request without the header has what follows its empty line.
    sip->parseContentLength();
    const cSipParserInfo* parsed = sip->getParserInfo();
    const bool hasBody = parsed != nullptr && parsed->contentLength.present ? parsed->contentLength.value > 0
                                                                            : text.size() > head.size();
    if (!hasBody && !sip->subjectExists())
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO message has no body, and no Subject hdr. NOT sending it to other side.");
        tx->removeParent(false);
        sendResponse(200, tx, nullptr);
        return 0;
    }
    cSipInfoTx* record = newRecord(false, ++m_lastIndex, tx);
    const std::string body = build_transparent_body(sip);
    const std::string headers = relayedHeaders(rec, body);
    record->saveHeaders(headers.c_str(), headers.size());
    record->m_cseq = std::max<int32_t>(cseqOf(sip), 0);
    return forward(record, kInfoRequest, headers, contentTypeLine(head), body, std::string());
}

int cSipInfoHandler::forward(cSipInfoTx* record, int32_t notification, const std::string& headers,
                             const std::string& contentType, const std::string& body, const std::string& raw)
{
    const int rc = sendFacility(notification, record->m_index, headers, contentType, body, raw);
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to send Facility message to UCE");
        cSipTransactionBase* tx = record->m_pTx;
        clearTransaction(tx, record);
        sendResponse(500, tx, nullptr);
        return rc;
    }
    record->setTimer(cSipInfoTx::kSupervisionSeconds, m_ctx);
    return 0;
}

int cSipInfoHandler::process_cancel(cSipEvent& event)
{
    cSipTransactionBase* tx = transactionOf(event);
    sip_msg_struct_t* rec = recordOf(event);
    if (tx == nullptr || rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to find cSipTx in event.");
        return 1;
    }
    cSipInfoTx* record = newRecord(false, ++m_lastIndex, tx);
    const std::string raw = recordText(rec);
    record->saveHeaders(raw.c_str(), raw.size());
    return forward(record, kCancelRequest, std::string(), std::string(), std::string(), raw);
}

int cSipInfoHandler::process_info_response(cSipEvent& event)
{
    sip_msg_struct_t* rec = recordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    cSipInfoTx* record = findByCSeq(cseqOf(sip), false);
    if (record == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to find cSipInfoTx");
        return 1;
    }
    if (record->m_state == 2)
    {
        clearTransaction(nullptr, record);
        SIP_TRACE(SIP_TRC_INFO, "INFO-FLASH-HOOK: response event %d is received. no action required.", event.m_eventId);
        return 0;
    }
    const std::string body = build_transparent_body(sip);
    const std::string headers = relayedHeaders(rec, body);
    const int rc = sendFacility(kInfoResponse, record->m_index, headers,
                                contentTypeLine(headPart(recordText(rec))), body, std::string());
    clearTransaction(nullptr, record);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Unable to send Facility message to UCE");
    return rc;
}

int cSipInfoHandler::process_cancel_response(cSipEvent& event)
{
    sip_msg_struct_t* rec = recordOf(event);
    cSipInfoTx* record = findByCSeq(cseqOf(rec != nullptr ? rec->pSipObject : nullptr), true);
    if (record == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to find cSipInfoTx associated with the tx");
        return 1;
    }
    const int rc = sendFacility(kCancelResponse, record->m_index, std::string(), std::string(), std::string(),
                                recordText(rec));
    clearTransaction(nullptr, record);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Unable to send Facility message to UCE");
    return rc;
}

std::string cSipInfoHandler::build_transparent_body(cSip* msg)
{
    std::string out;
    if (msg == nullptr)
        return out;
    msg->parseContentType();
    msg->parseContentLength();
    cSipParserInfo* pi = msg->getParserInfo();
    if (pi == nullptr)
        return out;
    if (pi->contentLength.present && pi->contentLength.value < 1)
    {
        msg->setTransparentBody(out);
        return out;
    }
    std::string delimiter;
    getBoundaryFrIncomingMsg(msg, delimiter);
    if (!delimiter.empty())
        SIP_TRACE(SIP_TRC_DETAIL, "multipart bodu with Boundary %s",
                  delimiter.c_str());
    for (int i = 0; i < msg->getNumBodies(); ++i)
    {
        const sBody_spi* part = msg->getBody(i);
        if (part == nullptr)
            continue;
        if (delimiter.empty())
        {
            out += part->text;
            continue;
        }
        out += delimiter + "\r\n" + part->partHeaders + "\r\n" + part->text + "\r\n";
    }
    if (!delimiter.empty())
        out += delimiter + "--\r\n";
    // The rebuilt body stays with the message: it is what a call-engine
    // message built from it carries as the transit body.
    msg->setTransparentBody(out);
    return out;
}

void cSipInfoHandler::sendResponse(int code, cSipTransactionBase* tx, const char* extra)
{
    if (tx == nullptr)
        return;
    std::string text;
    if (m_ctx != nullptr)
        text = std::string("Call-ID: ") + m_ctx->getCallId() + "\r\n";
    if (extra != nullptr)
        text += extra;
    auto* msg = new cSipMsg();
    if (tx->sendResponse(code, msg, text.c_str(), nullptr, 0) != 0)
    {
        delete msg;
        return;
    }
    const int32_t id = code >= 100 && code <= 699 ? cSipEvent::eSend1XX + code / 100 - 1 : cSipEvent::eUnk;
    generateAndProcessEvent(tx, id, msg);
}

void cSipInfoHandler::clearTransaction(cSipTransactionBase* tx, cSipInfoTx* record)
{
    SIP_TRACE(SIP_TRC_DETAIL, "Removing pInfoTx=%p, pTx=%p",
              static_cast<void*>(record), static_cast<void*>(tx));
    if (tx != nullptr)
    {
        tx->removeParent(true);
        removeTxFromInfoHdl(tx);
    }
    if (record == nullptr)
        return;
    m_tx_list.removeIfPresent(record);
    record->clearTimer();
    if (record->m_pTx != nullptr)
        record->m_pTx->removeParent(false);
    delete record;
}

void cSipInfoHandler::removeTxFromInfoHdl(cSipTransactionBase* tx)
{
    for (cSipInfoTx* r = m_tx_list.front(); r != nullptr; r = r->m_next)
        if (r->m_pTx == tx)
            r->m_pTx = nullptr;
}

// ---- the call-engine side ---------------------------------------------------------------

int cSipInfoHandler::process_facility(cSipEvent& event)
{
    const auto* rec = static_cast<const sip_msg_struct_t*>(event.m_data);
    if (rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Expected sip_msg_struct_t not received");
        return 1;
    }
    std::unique_ptr<cUceFacility> fac = facilityOf(rec);
    if (fac == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Expected cUceFacility not received");
        return 1;
    }
    if (fac->m_facilityCallInfoType == kFacilityFlashHookType)
        return process_facility_request_flashhook(fac.get(), rec);
    switch (fac->m_notificationIndicator)
    {
    case kInfoRequest: return process_facility_request(fac.get(), rec, "INFO");
    case kInfoResponse: return process_facility_response(fac.get(), "INFO");
    case kCancelRequest: return process_facility_request(fac.get(), rec, "CANCEL");
    case kCancelResponse: return process_facility_response(fac.get(), "CANCEL");
    case kBareResponse: return process_facility_response(fac.get(), nullptr);
    default:
        SIP_TRACE(SIP_TRC_ERROR, "%s(%d): Invalid Notification Indicator(%d) in Facility msg", "process_facility", __LINE__, fac->m_notificationIndicator);
        return 1;
    }
}

void cSipInfoHandler::sendEngineRequest(cUceFacility* facility, const sip_msg_struct_t* rec, const char* method,
                                        cSipDialogBase* dialog)
{
    cMidDialogSendMsgData data;
    data.m_methodOrCode = method;
    cSipBaseCallpAppl* appl = m_ctx != nullptr ? m_ctx->getSipAppl() : nullptr;
    if (appl != nullptr)
    {
        // The copy holds at most a whole FACILITY: its length says no more.
        const auto length = static_cast<int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(rec->m_msgLength), sizeof(cUceFacility)));
        VytComMsg_t platform{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, length, facility};
        cSipCtxApplRequest req;
        req.m_ctx = m_ctx;
        req.m_dialog = dialog;
        req.m_method = method;
        req.m_uceMsg = &platform;
        cSipEvent event;
        event.m_eventId = cSipEvent::eSendRequest;
        event.m_data = &req;
        std::string text;
        appl->sipBuildMethod(event, text, data, dialog, nullptr);
        if (data.m_headers.empty())
            data.m_headers = text;
        data.m_methodOrCode = method;
    }
    else
    {
        // The request still goes, so that its answer reaches the other leg.
        SIP_TRACE(SIP_TRC_INFO, "no call application: the %s carries the dialog's lines only", method);
    }
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data);
}

int cSipInfoHandler::process_facility_request(cUceFacility* facility, const sip_msg_struct_t* rec,
                                              const char* method)
{
    for (const cSipInfoTx* r = m_tx_list.front(); r != nullptr; r = r->m_next)
        if (r->m_fromEngine && r->m_index == facility->m_index)
        {
            SIP_TRACE(SIP_TRC_INFO, "This transaction is already being processed - no action required");
            return 0;
        }
    cSipDialogBase* dialog = getDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to get dialog");
        send_fac_response(facility, 500);
        return 1;
    }
    cSipInfoTx* record = newRecord(true, facility->m_index, nullptr);
    sendEngineRequest(facility, rec, method, dialog);
    record->m_cseq = dialog->m_localSeqNum;
    record->m_state = 0;
    record->m_isCancel = std::strcmp(method, "CANCEL") == 0;
    SIP_TRACE(SIP_TRC_DETAIL, "cseq = %d", record->m_cseq);
    return 0;
}

int cSipInfoHandler::process_facility_request_flashhook(cUceFacility* facility, const sip_msg_struct_t* rec)
{
    if (m_ctx == nullptr || m_ctx->getApplKind() == SIP_APPL_BASIC_CALL || m_ctx->m_dlpInterface != nullptr)
        return 0;
    cSipDialogBase* dialog = getDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get dialog. UCE_FAC is ignored");
        return 1;
    }
    cSipInfoTx* record = newRecord(true, ++m_lastIndex, nullptr);
    sendEngineRequest(facility, rec, "INFO", dialog);
    record->m_state = 2;
    record->m_cseq = dialog->m_localSeqNum;
    return 0;
}

void cSipInfoHandler::send_fac_response(cUceFacility* facility, uint16_t code)
{
    if (m_ctx == nullptr)
        return;
    facility->m_notificationIndicator = kBareResponse;
    facility->m_pduLength = 0;
    facility->m_responseCode = code;
    if (m_ctx->sipSendUceMsg(UCE_MSGTYPE_FACILITY, facility, static_cast<int>(cUceFacility::kFixedLength), 0, nullptr,
                             nullptr))
        SIP_TRACE(SIP_TRC_ERROR, "Unable to send Facility message to UCE");
}

int cSipInfoHandler::process_facility_response(cUceFacility* facility, const char* method)
{
    cSipInfoTx* record = nullptr;
    for (cSipInfoTx* r = m_tx_list.front(); r != nullptr && record == nullptr; r = r->m_next)
        if (!r->m_fromEngine && r->m_index == facility->m_index)
            record = r;
    if (record == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to find InfoTx associated with facility response");
        return 1;
    }
    record->clearTimer();
    cSipTransactionBase* tx = record->m_pTx;
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Found cSipInfoTx but did not find cSipTransactionBase transaction");
        return 1;
    }
    if (method == nullptr)
    {
        const int code = static_cast<uint16_t>(facility->m_responseCode);
        SIP_TRACE(SIP_TRC_INFO, "Sending response %d", code);
        clearTransaction(tx, record);
        sendResponse(code, tx, nullptr);
        return 0;
    }
    const bool info = std::strcmp(method, "INFO") == 0;
    const std::string headers = pduText(*facility, info ? cUcePduInfo::PDU_SIP_INFO_TEXT : cUcePduInfo::PDU_SIP_CANCEL_DATA);
    const std::string contentType = info ? pduText(*facility, cUcePduInfo::eTLV_SipContentType) : std::string();
    const std::string body = info ? pduText(*facility, cUcePduInfo::eTLV_SipMimeBody) : std::string();
    if (headers.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to extract received msg from PDU");
        clearTransaction(tx, record);
        sendResponse(500, tx, nullptr);
        return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL,
              "\nheaders in pdu =\n%s\n-  has len %d\ncontentType in pdu =\n%s\n-  has len %d\nmime in "
              "pdu =\n%s\n-  has len %d", headers.c_str(), static_cast<int>(headers.size()),
              contentType.c_str(), static_cast<int>(contentType.size()), body.c_str(), static_cast<int>(body.size()));
    // The response text is written first; it goes out only over the call's
    // dialog.
    auto msg = std::make_unique<cSipMsg>();
    modify_response(headers, body, contentType, *msg, *record);
    cSipDialogBase* dialog = getDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get dialog");
        clearTransaction(tx, record);
        sendResponse(500, tx, nullptr);
        return 1;
    }
    if (!dialog->setSocketData(*msg))
        SIP_TRACE(SIP_TRC_INFO, "no destination of the dialog for the response");
    // A host the builder cannot hold (more than 128 characters) is not taken.
    if (msg->m_host.size() > kMaxResponseHost)
        msg->m_host.clear();
    // The dialog's transport (the next hop's is only a fallback for a dialog
    // that knows none), and its address type and IP versions: an IP version
    // other than IPv4 or IPv6 is refused (traced) and the default stays.
    if (dialog->m_transportType >= WIB_TT_UDP && dialog->m_transportType <= WIB_TT_TLS)
        msg->m_transportType = dialog->m_transportType;
    // The dialog's remote port, or the default port of its transport when it
    // names none.
    if (dialog->nextHopPort() == 0)
        msg->m_port = static_cast<uint16_t>(
            protocolDefaultPortInt(protocolString(static_cast<transportType_t>(msg->m_transportType))));
    dialog->setMsgAddrTypes(*msg);
    msg->setDetailsForStatistics(cSipEvent::eSend2XX, method, m_ctx != nullptr ? m_ctx->getEpId() : 0, "200");
    clearTransaction(tx, record);
    generateAndProcessEvent(tx, cSipEvent::eSend2XX, msg.release());
    return 0;
}

void cSipInfoHandler::modify_response(const std::string& headers, const std::string& body,
                                      const std::string& contentType, cSipMsg& out, const cSipInfoTx& record)
{
    const char* text = headers.c_str();
    const std::size_t length = headers.size();
    std::size_t at = headers.find('\n');
    at = at == std::string::npos ? length : at + 1;
    out.m_text.append(text, at);
    bool viaWritten = false;
    while (at < length && !startsWithNoCase(text + at, length - at, "\r\n"))
    {
        const char* line = text + at;
        const std::size_t rest = length - at;
        std::size_t used = replaceHeader(line, rest, out, viaWritten, record);
        if (used == 0)
        {
            used = cSipInfoTx::skipHeader(line, rest);
            if (!startsWithNoCase(line, rest, "Content-Type") && !startsWithNoCase(line, rest, "Content-Length"))
                out.m_text.append(line, used);
        }
        if (used == 0)
            break;
        at += used;
    }
    if (!body.empty() && !contentType.empty())
    {
        out.m_text.append(contentType.c_str(), contentType.size());
        out.m_text.append("\r\n", 2);
        const std::string lengthLine = "Content-Length: " + std::to_string(body.size()) + "\r\n";
        out.m_text.append(lengthLine.c_str(), lengthLine.size());
        out.addBody(body);
        return;
    }
    out.m_text.append("Content-Length: 0\r\n\r\n");
}

std::size_t cSipInfoHandler::replaceHeader(const char* line, std::size_t length, cSipMsg& out, bool& viaWritten,
                                           const cSipInfoTx& record)
{
    const int n = static_cast<int>(std::min<std::size_t>(length, 0x7FFFFFFF));
    const auto is = [&](std::initializer_list<const char*> prefixes) {
        for (const char* p : prefixes)
            if (startsWithNoCase(line, length, p))
                return true;
        return false;
    };
    const auto replace = [&](int skipped, const std::string& saved) -> std::size_t {
        if (skipped <= 0)
            return 0;
        out.m_text.append(saved.c_str(), saved.size());
        SIP_TRACE(SIP_TRC_INFO, "%s(%d): Replaced %d chars with '%s'",
                  "replaceHeader", __LINE__, skipped, saved.c_str());
        return static_cast<std::size_t>(skipped);
    };
    if (is({"From:", "From ", "From\t", "f:", "f ", "f\t"}))
        return replace(skipFromHeader(line, n), record.m_from);
    if (is({"To:", "To ", "To\t", "t:", "t ", "t\t"}))
        return replace(skipToHeader(line, n), record.m_to);
    if (is({"Call-Id:", "Call-Id ", "Call-Id\t", "i:", "i ", "i\t"}))
        return replace(skipCallIdHeader(line, n), record.m_callId);
    if (is({"CSeq:", "CSeq ", "CSeq\t"}))
    {
        char method[32] = {};
        return replace(skipCSeqHeader(line, n, method, sizeof method), record.m_cseqHdr);
    }
    if (is({"Via:", "Via ", "Via\t", "v:", "v ", "v\t"}))
    {
        const int skipped = skipViaHeader(line, n);
        if (skipped <= 0)
            return 0;
        if (!viaWritten)
        {
            viaWritten = true;
            return replace(skipped, record.m_via);
        }
        SIP_TRACE(SIP_TRC_INFO, "%s(%d): Skipped %d chars",
                  "replaceHeader", __LINE__, skipped);
        return static_cast<std::size_t>(skipped);
    }
    if (is({"Contact:", "Contact ", "Contact\t", "m:", "m ", "m\t"}))
    {
        const std::size_t skipped = cSipInfoTx::skipHeader(line, length);
        SIP_TRACE(SIP_TRC_INFO, "%s(%d): Skipped Contact hdr (%d chars)", "replaceHeader", __LINE__, static_cast<int>(skipped));
        return skipped;
    }
    SIP_TRACE(SIP_TRC_INFO, "%s(%d): nothing replaced - return 0",
              "replaceHeader", __LINE__);
    return 0;
}
