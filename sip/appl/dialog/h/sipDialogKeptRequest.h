// A request a dialog sent, kept until its final response so that a
// challenged request can go again with credentials: the fields of its send
// record, its texts packed together in one pooled block (a heap block per
// text would cost several allocations for every request a call sends).
#pragma once

#include "spiPool.h"

#include <cstdint>
#include <string_view>

class cMidDialogSendMsgData;

class cSipKeptRequest
{
public:
    // The record of what was sent, with the branch of its transaction and
    // the request URI that went out; nullptr when memory is out.
    static cSipKeptRequest* make(const cMidDialogSendMsgData& sent, std::string_view branch,
                                 std::string_view requestUri);
    ~cSipKeptRequest();
    cSipKeptRequest(const cSipKeptRequest&) = delete;
    cSipKeptRequest& operator=(const cSipKeptRequest&) = delete;
    SPI_POOLED_RECORD

    std::string_view branch() const { return text(eBranch); }
    // Fills a send record with what was sent, to send it again; its request
    // URI is the one that went out, not yet split into its parts.
    void restore(cMidDialogSendMsgData& into) const;

    cSipKeptRequest* m_prev = nullptr;
    cSipKeptRequest* m_next = nullptr;

private:
    enum eText
    {
        eHost,
        eBranch,
        eMethodOrCode,
        eCseqMethod,
        eHeaders,
        eBody,
        eAltContact,
        eFeatureTags,
        eRequestUri,
        eRuriUser,
        eRuriHost,
        eTextCount
    };
    cSipKeptRequest() = default;
    std::string_view text(eText which) const
    {
        return {m_texts + m_start[which], m_start[which + 1] - m_start[which]};
    }

    // The texts one after the other, text i from m_start[i] to m_start[i + 1].
    char* m_texts = nullptr;
    uint32_t m_start[eTextCount + 1] = {};
    uint16_t m_port = 5060;
    int32_t m_transport = 3;
    int32_t m_traceId = 0;
    int32_t m_epId = 0;
    int32_t m_ruriPort = 0;
    bool m_traceIdSet = false;
    bool m_detailedTrace = false;
    bool m_useGivenDest = false;
    bool m_isNotify = false;
};
