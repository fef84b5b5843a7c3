// Tunnelled SIP data in call-engine messages.
#include "sipUceMsgUtils.h"

#include "OpLog.h"
#include "TtudMessages.h"
#include "UceMsgParam.h"
#include "cSdpNegotiator.h"
#include "sipBaseCallpAppl.h"
#include "sipDialogBase.h"
#include "sipSdp.h"
#include "sipUceMsg.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipMessage.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipTrace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
// The limit is inclusive: a statistics value of 2047 bytes is added, while one of 2048 is left out
// whole rather than cut.
constexpr uint32_t kMaxRtpStatsLength = 2047;
// Caps how many entries of the parsed unknown-header table are read. It counts positions in the
// table, not headers that pass a filter, so an eleventh entry is ignored even if none of the first
// ten was wanted.
constexpr int kMaxUnknownHeaders = 10;

// The order in which the SETUP nests its registered areas.
const std::vector<std::string>& headerTokens()
{
    // The list is split once, on the first call, and later calls share it. Initialisation of a
    // local static is thread-safe, and the list is const afterwards, so no lock is needed.
    static const std::vector<std::string> tokens = [] {
        std::vector<std::string> out;
        const std::string text = "SIP_RESOURCE_PRIORITY_HEADER,SIP_SPAM_SCORE_HEADER,SIP_SPAM_PARAMS_HEADER,"
                                 "SIP_RURI_GRUU_HEADER,SIP_CONTACT_GRUU_HEADER,SIP_CALL_INFO_HEADER,"
                                 "SIP_CALL_HISTORY_HEADER";
        std::size_t start = 0;
        // The last token has no comma, so its end becomes the text size and the next start is size
        // + 1, which ends the loop.
        while (start <= text.size())
        {
            std::size_t end = text.find(',', start);
            if (end == std::string::npos)
                end = text.size();
            out.emplace_back(text, start, end - start);
            start = end + 1;
        }
        return out;
    }();
    return tokens;
}

// A token that is not in the list gets the list size, 7, and so sorts behind the listed ones.
std::size_t tokenPosition(const std::string& token)
{
    const auto& tokens = headerTokens();
    return static_cast<std::size_t>(std::find(tokens.begin(), tokens.end(), token) - tokens.begin());
}

// Returns 1 so that a caller can log the missing pointer and leave with a failure code in one
// statement.
int nullPointer(const char* what)
{
    SIP_TRACE(SIP_TRC_ERROR, "Null pointer found for: %s", what);
    OpLogReport("uagate", __LINE__, 29, 3, 0x2307D0, "Null pointer found for: %s", what);
    return 1;
}

int addItem(cUcePduInfo& pdu, const void* data, std::size_t length, uint16_t type, uint32_t& runLength)
{
    // The check has to come before the 16-bit cast below: a length of 65546 would otherwise be cut
    // to 10 and a fragment added as if it were the whole item.
    if (length > cUcePduInfo::kCapacity)
        return PDU_NO_SPACE;
    return pdu.addData(data, static_cast<uint16_t>(length), static_cast<cUcePduInfo::ePduDataType>(type), runLength);
}
}  // namespace

// Orders keys by their place in headerTokens(), not alphabetically. Two tokens missing from that
// list compare as equivalent, so a container with unique keys would treat them as the same key; a
// new token must be added to the list first.
bool cmpStringByPosInVector::operator()(const std::string& a, const std::string& b) const
{
    return tokenPosition(a) < tokenPosition(b);
}

// Each thread has its own register, so entries must be read on the thread that inserted them. They
// stay until the map is cleared, even across calls.
tPduInfoMap& pduInfoMap()
{
    thread_local tPduInfoMap map;
    return map;
}

// Only the address is stored, so the data must outlive the entry. What it points to depends on the
// caller: registerText passes a std::string, sipAddPduTransparentHdrInfo a whole cUcePduInfo, and
// a reader has to cast back accordingly.
void pduInfoMapInsert(const std::string& token, uint32_t type, const void* data)
{
    pduInfoMap().emplace(token, pduTypeStruct_t{type, data});
}

std::string sipUnknownHeaderText(cSip* msg)
{
    std::string out;
    cSipParserInfo* pi = msg != nullptr ? msg->getParserInfo() : nullptr;
    if (pi == nullptr || pi->msgBuf == nullptr)
        return out;
    // A negative count marks headers that have not been parsed yet, so parsing happens on first
    // need; zero means parsed and none found.
    if (pi->unknownHdr.count < 0)
        msg->parseUnknownHdr();
    for (int i = 0; i < pi->unknownHdr.count && i < kMaxUnknownHeaders; ++i)
    {
        // Entries are located relative to the message buffer, and their texts are taken by length
        // because they are slices of that buffer, not separate strings.
        const auto* e = sipm_at<sipm_header_entry>(pi->msgBuf, pi->unknownHdr.entries[i]);
        out.append(sipm_parm_text(pi->msgBuf, &e->name), e->name.length)
            .append(": ")
            .append(sipm_parm_text(pi->msgBuf, &e->value), e->value.length)
            .append("\r\n");
    }
    return out;
}

// The terminating NUL is part of the item, so "abc" takes 4 bytes and an empty text still takes
// one.
int sipAddPduText(cUcePduInfo& pdu, uint32_t& runLength, const std::string& text, uint16_t type)
{
    return addItem(pdu, text.c_str(), text.size() + 1, type, runLength);
}

// A failed add is only traced, never returned: the message being built goes on without these
// headers. The failure argument selects the wording of the trace and nothing else.
void sipAddPduUnknownHeaders(cUcePduInfo& pdu, uint32_t& runLength, cSip* msg, bool traced, uint32_t traceId,
                             eUnknownHeaderFailureTrace failure)
{
    const std::string unknown = sipUnknownHeaderText(msg);
    if (unknown.empty())
        return;
    const int len = static_cast<int>(unknown.size() + 1);
    const int rc = sipAddPduText(pdu, runLength, unknown, cUcePduInfo::PDU_HEADER_TRANSPARENCY);
    if (rc == PDU_OK)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: Copying unknown headers into PDU, len=%d", len);
    else if (failure == eUnknownHeaderFailureTrace::ePlain)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "ERROR: cannot add unknown headers to PDU data, len=%d, error=%d",
                       len, rc);
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ERROR: cannot add unknown headers to PDU data, len=%d, error=%d",
                       len, rc);
}

// Turns the PDU code into a bool, true for success, where the other adders return an int code. The
// length is stored as 16 bits, so callers must keep it within 0 to 65535.
bool addDatatoPdu(cUcePduInfo& pdu, const char* data, int length, uint16_t type, uint32_t& runLength)
{
    const cSipEntryExitLines step("sipUceMsgUtils", "addDatatoPdu", __LINE__);
    const int rc = pdu.addData(data, static_cast<uint16_t>(length), static_cast<cUcePduInfo::ePduDataType>(type),
                               runLength);
    if (rc != PDU_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could not add ePduDataType (%d) into Local PDU object retval=%d", type, rc);
        return false;
    }
    SIP_TRACE(SIP_TRC_INFO, "Addition of  ePduDataType (%d) was success=%d", type, 1);
    return true;
}

// Builds a nested item: the Reason lines go into a local PDU first, and its bytes then become the
// payload of one item in the caller's PDU. If the inner step fails, the caller's PDU is left
// untouched.
int sipAddPduReasonHdrInfo(cUcePduInfo* pdu, uint32_t& runLength, cSip* msg)
{
    const cSipEntryExitLines step("sipUceMsgUtils", "sipAddPduReasonHdrInfo", __LINE__);
    if (pdu == nullptr)
        return nullPointer("PDU");
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return nullPointer("parsed SIP object");
    // A message without a Reason header is no failure; callers treat only a nonzero result as one.
    if (!msg->reasonExists())
        return 0;
    const sReason_list_spi& list = msg->getParserInfo()->reasonHdr;
    std::string lines;
    // At most five Reason headers are carried, and the rest are dropped without a trace.
    const int count = std::min(list.count, 5);
    for (int i = 0; i < count; ++i)
        if (list.items[i] != nullptr)
            lines += "Reason: " + list.items[i]->rawValue + "\r\n";
    cUcePduInfo local;
    local.init();
    uint32_t localLength = 0;
    // These lines go without a terminating NUL, unlike the items added through sipAddPduText, so a
    // reader has to rely on the item length.
    int rc = addItem(local, lines.data(), lines.size(), cUcePduInfo::eTLV_T_Sip_ReasonHdr, localLength);
    if (rc != PDU_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could not add eTLV_T_Sip_ReasonHdr into Local PDU object retval=%d", rc);
        return rc;
    }
    // localLength, advanced by the inner add, is the size of the nested area, so only the used
    // part of the local buffer is passed on.
    rc = addItem(*pdu, local.m_data, localLength, cUcePduInfo::eTLV_N_Sip_REASON, runLength);
    if (rc != PDU_OK)
        SIP_TRACE(SIP_TRC_ERROR, "Could not add eTLV_N_Sip_REASON into Outer PDU object retval=%d", rc);
    return rc;
}

int sipAddPduQoSCdrsHdrInfo(cUcePduInfo* pdu, uint32_t& runLength, cSip* msg)
{
    const cSipEntryExitLines step("sipUceMsgUtils", "sipAddPduQoSCdrsHdrInfo", __LINE__);
    if (pdu == nullptr)
        return nullPointer("PDU");
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return nullPointer("parsed SIP object");
    if (!msg->xBrandelRTPstatsListExists())
        return 0;
    const std::string& value = msg->getxBrandelRTPstatsList();
    // Starting from 1 makes an oversized value, for which no add is tried, end in the same error
    // trace and nonzero result as a failed add.
    int rc = 1;
    if (value.size() <= kMaxRtpStatsLength)
        rc = addItem(*pdu, value.data(), value.size(), cUcePduInfo::eTLV_QoS_CDR_Hdr, runLength);
    if (rc != PDU_OK)
        SIP_TRACE(SIP_TRC_ERROR, "Could not add eTLV_QoS_CDR_Hdr into Local PDU object retval=%d", rc);
    return rc;
}

// Keeps in largest the longest index text met so far, so a caller can pass the same string for
// header after header. Nothing changes when the value has no index parameter.
void findLargestIndexFromHistroyInfoHeader(std::string& largest, const std::string& value)
{
    const cSipEntryExitLines step("sipUceMsgUtils", "findLargestIndexFromHistroyInfoHeader", __LINE__);
    if (value.empty())
        return;
    const std::size_t index = value.find("index");
    if (index == std::string::npos)
        return;
    const std::size_t eq = value.find('=', index);
    if (eq == std::string::npos)
        return;
    // The index normally ends at a semicolon or comma; blanks and line ends are tried only when
    // neither follows. In "index=1.1.2;rc=1" the text between '=' and ';' is "1.1.2".
    std::size_t end = value.find_first_of(";,", eq + 1);
    if (end == std::string::npos)
        end = value.find_first_of(" \r\n", eq + 1);
    if (end == std::string::npos)
        return;
    const std::size_t length = end - (eq + 1);
    // The comparison is by number of characters, not by value: "1.1.2" (5) replaces "1.1" (3),
    // while "1.2" does not replace "1.1" because a tie keeps the earlier one.
    if (length > largest.size())
        largest.assign(value, eq + 1, length);
}

// Collects the passing headers in the caller's local PDU and registers its address for the SETUP,
// so local must stay alive until the register has been read. The running length is not touched
// here; historyIndex is updated along the way.
void sipAddPduTransparentHdrInfo(cUcePduInfo& local, uint32_t& runLength, cSip* msg, std::string& historyIndex)
{
    const cSipEntryExitLines step("sipUceMsgUtils", "sipAddPduTransparentHdrInfo", __LINE__);
    (void)runLength;
    // Holding the shared pointer keeps this configuration alive and the same for the whole call,
    // even if it is replaced meanwhile.
    const std::shared_ptr<const cParmTransparentHdrs> configured = sipControl.transparentHeaders();
    const bool esrp = sipCmnControl.isESRPmodeEnabled();
    if ((configured->count() == 0 && !esrp) || msg == nullptr || msg->getParserInfo() == nullptr)
        return;
    cSipParserInfo* pi = msg->getParserInfo();
    if (pi->msgBuf == nullptr)
        return;
    if (pi->unknownHdr.count < 0)
        msg->parseUnknownHdr();
    std::string lines;
    const int count = std::min(pi->unknownHdr.count, kMaxUnknownHeaders);
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = sipm_at<sipm_header_entry>(pi->msgBuf, pi->unknownHdr.entries[i]);
        const std::string_view name(sipm_parm_text(pi->msgBuf, &entry->name), entry->name.length);
        const std::string_view value(sipm_parm_text(pi->msgBuf, &entry->value), entry->value.length);
        const bool history = name == "History-Info";
        // History-Info passes in ESRP mode even when it is not configured. The name is copied into
        // a string because match needs a terminated text and the view is only a slice of the
        // buffer.
        if (!configured->match(std::string(name).c_str()) && !(esrp && history))
            continue;
        if (history)
            findLargestIndexFromHistroyInfoHeader(historyIndex, std::string(value));
        lines.append(name).append(": ").append(value).append("\r\n");
    }
    // This header has its own parse step, which must run before its present flag is tested below.
    if (configured->match("X-VUVI-CofId"))
        msg->parseXISCCCofId();
    if (configured->match("X-VUVI-CofId") && pi->xVuviCofId.present != 0)
        lines.append("X-VUVI-CofId: ").append(pi->xVuviCofId.text).append("\r\n");
    // With nothing to pass, local is neither initialised nor registered, so the caller must not
    // read it as a valid PDU.
    if (lines.empty())
        return;
    local.init();
    uint32_t localLength = 0;
    const int rc = addItem(local, lines.data(), lines.size(), cUcePduInfo::eTLV_T_SIP_XISCCCOFID, localLength);
    if (rc != PDU_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could not add eTLV_T_SIP_XISCCCOFID into Local PDU object retval=%d", rc);
        return;
    }
    // The area is registered under the history token whichever configured headers it holds, which
    // fixes its place as the last one in the nesting order.
    pduInfoMapInsert("SIP_CALL_HISTORY_HEADER", cUcePduInfo::eTLV_T_SIP_XISCCCOFID, &local);
}

// Returns true only for a QSIG call that has no QSIG application yet. A PDU that has no room for
// an item is traced but still gives false, so the result does not tell whether anything was added.
bool cSipContext::sipHandleTunneledMime(const uint8_t* mime, unsigned long size, cSip* msg, cUcePduInfo* pdu,
                                        uint32_t& runLength)
{
    const cSipEntryExitLines step("sipUceMsgUtils", "sipHandleTunneledMime", __LINE__);
    if (m_applType != SIP_APPL_QSIG)
        return false;
    const bool traced = isCallTraced();
    cSipQsigAppl* qsig = getQsigAppl();
    if (qsig == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "LVL1:sipHandleTunneledMime#: WRONG - it is QSIG, but SipQsigAppl object is not created yet!");
        return true;
    }
    // The QSIG application adapts the bytes for transit. A call the QSIG
    // side interworks past its set-up carries no QSIG of its own: the
    // mapping speaks for it.
    std::vector<uint8_t> bytes;
    // The QSIG application takes an int length, so a larger size is held at INT32_MAX instead of
    // turning negative in the conversion.
    const int length = size > static_cast<unsigned long>(INT32_MAX) ? INT32_MAX : static_cast<int>(size);
    qsig->updateQsigMime(mime, length, bytes);
    bool interworking = false;
    {
        cSipQsigFacade facade(*qsig);
        // Both conditions are needed: an interworking call still in state 0 keeps its QSIG tunnel.
        interworking = facade.isInterworking() && facade.getCallState() != 0;
    }
    if (interworking)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "sipHandleTunneledMime: Skipping QSIG tunnel for interworking");
    else if (pdu != nullptr && !bytes.empty())
    {
        const int rc = addItem(*pdu, bytes.data(), bytes.size(), cUcePduInfo::PDU_QSIG_DATA, runLength);
        if (rc != PDU_OK)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "sipHandleTunneledMime: ERROR - Cannot add QSIG to PDU data - error=%d", rc);
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "sipHandleTunneledMime: Copying QSIG bytes into PDU, len=%d",
                           static_cast<int>(bytes.size()));
    }
    // The transit body is added whether or not the QSIG bytes were skipped for interworking.
    if (pdu != nullptr && msg != nullptr)
    {
        // The transit body is the received body as it was rebuilt for
        // passing on whole, with the message's Content-Type value (one NUL
        // when it has none).
        const std::string& body = msg->getTransparentBody();
        // The content type follows only after the body was stored, so the PDU never gains a type
        // from here without its body.
        if (!body.empty() &&
            addItem(*pdu, body.data(), body.size(), cUcePduInfo::PDU_TRANSIT_BODY, runLength) == PDU_OK)
        {
            const std::string type = msg->getContentTypeValue();
            addItem(*pdu, type.c_str(), type.size() + 1, cUcePduInfo::eTLV_SipContentType, runLength);
        }
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "<<=== EXITING sipHandleTunneledMime with PDU length = %d",
                   static_cast<int>(runLength));
    return false;
}

// ---- JSON bodies of the call ----

void cSipContext::setJSONInCtxOptInfo(std::string_view json)
{
    // An empty text leaves a body stored earlier in place; it does not clear it.
    if (json.empty())
        return;
    const bool traced = isCallTraced();
    if (getOptInfo() == nullptr)
    {
        createOptInfo();
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Create New tOptInfo[0x%p]", static_cast<void*>(getOptInfo()));
    }
    tOptInfo* opt = getOptInfo();
    if (!opt->m_jsonBody.empty())
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Freeing old m_jsonBody data block from heap [0x%p]",
                       static_cast<const void*>(opt->m_jsonBody.data()));
    // Copies by length, so the view needs no terminator and its source may go away afterwards.
    opt->m_jsonBody.assign(json.data(), json.size());
}

// The pointer refers to the string kept in the optional data, so it is good only until that body
// is set again or the data is released. Null stands for both no optional data and an empty body.
const char* cSipContext::getJSONInCtxOptInfo() const
{
    const tOptInfo* opt = getOptInfo();
    return opt != nullptr && !opt->m_jsonBody.empty() ? opt->m_jsonBody.c_str() : nullptr;
}

// Looks for a dialog in a fixed order: the given one, then the application's, then the context's.
// The first one found decides alone, and without any dialog the answer is no.
bool cSipContext::dialogTakesJson(const cSipDialogBase* given) const
{
    const cSipDialogBase* dialog = given;
    if (cSipBaseCallpAppl* appl = getSipAppl(); dialog == nullptr && appl != nullptr)
        dialog = appl->getDialog();
    if (dialog == nullptr)
        dialog = getApplicationDialog();
    return dialog != nullptr && dialog->flag(DLG_MORVEL_SUPPORT);
}

// Returns 0 only when the body was added. Having no body gives 1 just as a failed add does, so
// callers cannot take 1 as proof of an error.
int cSipContext::populateJSONInUcePdu(cUcePduInfo* pdu, uint32_t& runLength)
{
    const bool traced = isCallTraced();
    const char* json = getJSONInCtxOptInfo();
    if (json == nullptr || pdu == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "populateJSONInUcePdu: JSON Body in Ctx is empty or PDU data is NULL");
        return 1;
    }
    // The text goes with its NUL; a body longer than the area is left out.
    const int rc = sipAddPduText(*pdu, runLength, json, cUcePduInfo::eTLV_JSON_OBJECT);
    if (rc != PDU_OK)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "populateJSONInUcePdu: failed to add the JSON body to Uce PDU. TLV Error code= %d", rc);
        return 1;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "populateJSONInUcePdu: add the JSON  body to Uce PDU");
    return 0;
}

// Gives three kinds of result: kPduNoJson with json left alone, PDU_OK once the body was read, or
// the PDU error code of a failed read.
int checkUcePduForJSON(const cUcePduInfo* pdu, std::string& json)
{
    if (pdu == nullptr || !pdu->hasDataType(cUcePduInfo::eTLV_JSON_OBJECT))
    {
        SIP_TRACE(SIP_TRC_INFO, "PDU does not have data type JSON");
        return kPduNoJson;
    }
    const int rc = pdu->readData(json, cUcePduInfo::eTLV_JSON_OBJECT);
    if (rc != PDU_OK)
        SIP_TRACE(SIP_TRC_ERROR, "checkUcePduForJSON: failed to get the JSON body from Uce PDU. TLV error code=%d", rc);
    return rc;
}

namespace
{
// Texts of the pass-through headers of the SETUP being built on this
// process thread; the register's entries point into them until the next
// build clears them.
struct sPassThroughTexts
{
    std::string callInfo, resourcePriority, spamScore, viaSpamParams, ruriGruu, contactGruu;
};
sPassThroughTexts& passThroughTexts()
{
    thread_local sPassThroughTexts texts;
    return texts;
}

// Keeps the address of text, so it must be given a member of passThroughTexts() and never a
// temporary. Empty texts are not registered, so a SETUP carries no empty area for them.
void registerText(const char* token, uint32_t type, const std::string& text)
{
    if (!text.empty())
        pduInfoMapInsert(token, type, &text);
}
}  // namespace

void sipAddPassThroughHeadersForNG911(cSip* msg)
{
    sPassThroughTexts& t = passThroughTexts();
    // Runs before the message check so that texts of an earlier call cannot leak into this one.
    // The assignment keeps the same objects, so addresses already registered stay valid but now
    // lead to empty strings.
    t = sPassThroughTexts{};
    if (msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Null pointer found for: %s", "parsed SIP object");
        OpLogReport("uagate", __LINE__, 29, 2, 0x2307D0, "Null pointer found for: %s", "parsed SIP object");
        return;
    }
    const eE911Mode mode = sipCmnControl.getE911mode();
    if (msg->callInfoExists())
    {
        // The emergency call and incident ids of the mode travel in their
        // own items; the other Call-Info headers pass unchanged.
        int callId = -1;
        // The -1 start value matches no list index, so in any mode other than the two below no
        // header is held back.
        int incidentId = -1;
        if (mode == E911_ESRP_1)
        {
            msg->callInfoEUCallIdExists(callId);
            msg->callInfoEUIncidentIdExists(incidentId);
        }
        else if (mode == E911_ESRP_2)
        {
            msg->callInfoUSCallIdExists(callId);
            msg->callInfoUSIncidentIdExists(incidentId);
        }
        const sCallInfoList_spi& list = msg->getParserInfo()->callInfo;
        // The list ends at its first null item or at the array limit, whichever comes first.
        for (int i = 0; i < SPI_MAX_CALL_INFO && list.items[i] != nullptr; ++i)
        {
            if (i == callId || i == incidentId)
                continue;
            // A Call-Info that refers to a body by cid passes only when that body's data has been
            // sent; one without a cid passes regardless.
            if (!msg->isCidExists(i) || msg->isCallInfoBodyDataSent(i))
                t.callInfo += "Call-Info: " + list.items[i]->rawValue + "\r\n";
        }
        registerText("SIP_CALL_INFO_HEADER", cUcePduInfo::eTLV_T_SIP_CallInfo, t.callInfo);
    }
    if (sipCmnControl.isESRPmodeEnabled())
    {
        msg->header_iter_begin();
        // There is no separate step call: the test itself moves to the next header, which is why
        // the continue below does not loop forever. Calling it again inside the body would skip a
        // header.
        while (msg->header_iter_not_done())
        {
            static constexpr char kName[] = "Resource-Priority";
            // The length, 17, is compared first because the text is not known to be terminated and
            // a longer name with the same beginning must not match. Letter case is ignored.
            if (static_cast<std::size_t>(msg->header_iter_get_nameLen()) != sizeof kName - 1 ||
                strncasecmp(msg->header_iter_get_nameTxt(), kName, sizeof kName - 1) != 0)
                continue;
            const std::string value(msg->header_iter_get_valueTxt(),
                                    static_cast<std::size_t>(msg->header_iter_get_valueLen()));
            std::size_t start = 0;
            // Splits a comma-separated value into one header line for each entry: "a.1, b.2" gives
            // "Resource-Priority: a.1" and "Resource-Priority: b.2".
            while (start < value.size())
            {
                std::size_t end = value.find(',', start);
                if (end == std::string::npos)
                    end = value.size();
                std::string one = value.substr(start, end - start);
                // For an entry of blanks only, the search finds nothing and the whole string is
                // erased; the next line then erases from position 0 of an empty string, which is
                // harmless, and the entry is skipped.
                one.erase(0, one.find_first_not_of(" \t"));
                one.erase(one.find_last_not_of(" \t") + 1);
                if (!one.empty())
                    t.resourcePriority += "Resource-Priority: " + one + "\r\n";
                start = end + 1;
            }
        }
        registerText("SIP_RESOURCE_PRIORITY_HEADER", cUcePduInfo::eTLV_T_SIP_ResourcePriority, t.resourcePriority);
    }
    if (msg->spamScoreExists())
    {
        // The header passes as it came: its whole value, not only the score
        // number the SETUP's own field takes.
        const std::string value = msg->getSpamScoreHeader();
        if (!value.empty())
            t.spamScore = "Spam-Score: " + value + "\r\n";
        registerText("SIP_SPAM_SCORE_HEADER", cUcePduInfo::eTLV_T_SIP_SpamScore, t.spamScore);
    }
    if (mode == E911_ESRP_2)
    {
        if (const std::string suspicion = msg->getTopViaNenaCallSuspicion(); !suspicion.empty())
            t.viaSpamParams = "NENA-CallSuspicion=" + suspicion;
    }
    else if (mode == E911_ESRP_1)
    {
        // The detail is carried only together with a spam value, as in "spam=x;spam-detail=y"; a
        // detail alone is ignored.
        if (const std::string spam = msg->getTopViaSpam(); !spam.empty())
        {
            t.viaSpamParams = "spam=" + spam;
            if (const std::string detail = msg->getTopViaSpamDetail(); !detail.empty())
                t.viaSpamParams += ";spam-detail=" + detail;
        }
    }
    registerText("SIP_SPAM_PARAMS_HEADER", cUcePduInfo::eTLV_T_SIP_VIA_Spam_Params, t.viaSpamParams);
    t.ruriGruu = msg->getRequestUriGruu();
    registerText("SIP_RURI_GRUU_HEADER", cUcePduInfo::eTLV_T_SIP_RURI_GRUU, t.ruriGruu);
    t.contactGruu = msg->getTopContactGruu();
    registerText("SIP_CONTACT_GRUU_HEADER", cUcePduInfo::eTLV_T_SIP_CONTACT_GRUU, t.contactGruu);
}

// Decides the secure-RTP bit of ext2 by the first rule that applies: own transport and SDP, then
// removed SRTP, then the call-type header. When none applies the bit keeps the value the caller
// gave, and other bits are not changed.
void cSipBaseCallpAppl::populateXBrandelCallType(uint64_t& ext2, cSip* sip, cSipContext* ctx)
{
    if (ctx == nullptr)
        ctx = getCallContext();
    if (sip == nullptr || sip->getParserInfo() == nullptr || ctx == nullptr)
        return;
    const bool traced = ctx->isCallTraced();
    const sipp_xbrandel_call_type* type = sipCallTypeOf(sip);
    const cSdp* sdp = ctx->getSdpMsg();
    const bool sdpPresent = sdp != nullptr && sdp->m_nwSideSdp.isSdpPresent();
    // The call's own transport and SDP decide.
    auto ownSecurity = [&](const char* on, const char* off) {
        const cSipDialogBase* dialog = ctx->getApplicationDialog();
        // All three conditions must hold: TLS signalling, SDP present on the network side, and
        // that SDP secure. A missing dialog or missing SDP therefore counts as insecure.
        const bool secure = dialog != nullptr && dialog->m_transportType == WIB_TT_TLS && sdpPresent &&
                            sdp->m_nwSideSdp.isSecureCall();
        if (secure)
            ext2 |= UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;
        else
            ext2 &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "%s", secure ? on : off);
        // The context remembers the outcome only on this path; the later rules change ext2 alone.
        ctx->m_bits.m_callSecurityStatus = secure ? 1 : 0;
    };
    const eSipApplKind kind = ctx->getApplKind();
    // Without SDP this rule is passed over and the later ones may still decide.
    if ((kind == SIP_APPL_NETELEM || kind == SIP_APPL_TRUNK) && ctx->m_bits.m_xlaAttrsSecure3rdParty != 0 && sdpPresent)
    {
        ownSecurity("Setting UCE_MSGPARAM_EXT2_SECURE_RTP_CALL to ST-secure ",
                    "Setting UCE_MSGPARAM_EXT2_SECURE_RTP_CALL to ST-insecure");
        return;
    }
    // Applies only when the message has no call-type header. SDP is not required here, so a call
    // without it is marked insecure instead of falling through.
    if (kind == SIP_APPL_BASIC_CALL && type == nullptr && sipControl.m_start.securityNotification3rdParty)
    {
        ownSecurity("Setting UCE_MSGPARAM_EXT2_SECURE_RTP_CALL to ST-secure ",
                    "Setting UCE_MSGPARAM_EXT2_SECURE_RTP_CALL to ST-insecure");
        return;
    }
    // SRTP was taken out of m-lines of the offer this 200 or ACK answers:
    // the media is not secure whatever the call-type header says.
    if (sipCmnControl.m_bestEffortSRTP || sipCmnControl.m_bestEffortSRTPSDES)
    {
        // A response counts only with status 200 and a request only as ACK, the two messages that
        // can carry an SDP answer.
        const bool answerMsg = sip->isResponse() ? sip->getStatusCode() == 200
                                                 : sip->getMethodToken() == SIP_TOKEN_ACK;
        const cSipDialogBase* dialog = ctx->getApplicationDialog();
        if (answerMsg && dialog != nullptr && dialog->hasMLineIndices())
        {
            // The constant is widened before it is inverted, so the upper half of the 64-bit flags
            // survives even if the constant is a 32-bit unsigned value.
            ext2 &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
            return;
        }
    }
    if (type == nullptr)
        return;
    // Secure wins if both marks are set, and with neither set the bit stays as it was.
    if (type->stSecure != 0)
        ext2 |= UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;
    else if (type->stInsecure != 0)
        ext2 &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
}
