// A request a dialog sent, kept with its texts in one pooled block.
#include "sipDialogKeptRequest.h"

#include "sipDialogSendData.h"

#include <cstring>
#include <new>
#include <string>

// Packs the texts of a send record end to end into one block, with the offset at which each
// begins, and copies the plain fields beside them. make() builds such a copy and hands it to the
// caller, or returns null when it is too large or memory runs out. restore() later writes it back
// into a send record, and the destructor returns the block.
cSipKeptRequest* cSipKeptRequest::make(const cMidDialogSendMsgData& sent, std::string_view branch,
                                       std::string_view requestUri)
{
    // The position in this array is the index under which restore() reads a text back, so both
    // must keep the same order. Branch and Request-URI come from the arguments, not from the
    // record.
    const std::string_view texts[eTextCount] = {
        sent.m_host,
        branch,
        sent.m_methodOrCode,
        sent.m_cseqMethod,
        sent.m_headers,
        std::string_view(sent.m_body.m_text != nullptr ? sent.m_body.m_text : "", sent.m_body.m_length),
        sent.m_altContact,
        sent.m_contactFeatureTags,
        requestUri,
        sent.m_ruriUser,
        sent.m_ruriHost,
    };
    std::size_t total = 0;
    for (const std::string_view t : texts)
        total += t.size();
    // Offsets are 32 bits wide, so a larger total would wrap them.
    if (total > UINT32_MAX)
        return nullptr;
    auto* kept = new (std::nothrow) cSipKeptRequest();
    if (kept == nullptr)
        return nullptr;
    kept->m_texts = static_cast<char*>(spiBlockAlloc(total));
    if (kept->m_texts == nullptr)
    {
        delete kept;
        return nullptr;
    }
    uint32_t at = 0;
    for (int i = 0; i < eTextCount; ++i)
    {
        kept->m_start[i] = at;
        // An empty view may hold a null pointer, which memcpy must not get.
        if (!texts[i].empty())
            std::memcpy(kept->m_texts + at, texts[i].data(), texts[i].size());
        at += static_cast<uint32_t>(texts[i].size());
    }
    // One offset more than there are texts marks the end of the last one: texts of 8, 10 and 6
    // bytes start at 0, 8 and 18 and end at 24.
    kept->m_start[eTextCount] = at;
    kept->m_port = sent.m_port;
    kept->m_transport = sent.m_transport;
    kept->m_traceId = sent.m_traceId;
    kept->m_epId = sent.m_epId;
    kept->m_ruriPort = sent.m_ruriPort;
    kept->m_traceIdSet = sent.m_traceIdSet;
    kept->m_detailedTrace = sent.m_detailedTrace;
    kept->m_useGivenDest = sent.m_useGivenDest;
    kept->m_isNotify = sent.m_isNotify;
    return kept;
}

cSipKeptRequest::~cSipKeptRequest()
{
    spiBlockFree(m_texts);
}

void cSipKeptRequest::restore(cMidDialogSendMsgData& into) const
{
    into.m_host = text(eHost);
    into.m_port = m_port;
    into.m_transport = m_transport;
    into.m_branch = text(eBranch);
    into.m_methodOrCode = text(eMethodOrCode);
    into.m_cseqMethod = text(eCseqMethod);
    into.m_headers = text(eHeaders);
    const std::string_view body = text(eBody);
    // setBody() copies the bytes, so the record does not depend on this block afterwards.
    into.setBody(body.data(), body.size());
    into.m_traceId = m_traceId;
    into.m_traceIdSet = m_traceIdSet;
    into.m_detailedTrace = m_detailedTrace;
    into.m_useGivenDest = m_useGivenDest;
    into.m_altContact = text(eAltContact);
    into.m_epId = m_epId;
    into.m_contactFeatureTags = text(eFeatureTags);
    into.m_isNotify = m_isNotify;
    into.m_requestUri = text(eRequestUri);
    into.m_ruriUser = text(eRuriUser);
    into.m_ruriHost = text(eRuriHost);
    into.m_ruriPort = m_ruriPort;
    into.m_ruriParsed = false;
}
