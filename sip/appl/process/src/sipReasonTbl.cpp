// The reason table from provisioning.
#include "sipReasonTbl.h"

#include "XdmClient.h"

#include <mutex>
#include <ostream>
#include "sipConvertCause.h"
#include "sipQMessage.h"
#include "sipThreads.h"
#include "sipTrace.h"

// The rows are not stored through this object: a read hands them to sipSetReasonTable and the
// print operator gets them from sipReasonTable. What it adds here is the version text.
cSipReasonTbl REASONTBL;

// Returns 0 when the query was answered, even with no rows, and 1 when it failed. A table is
// published in both cases; after a failed query it is an empty one.
int cSipReasonTbl::sipReadReasonTbl(XdmClient& client)
{
    XdmAck_t ack;
    const bool queried = client.querySipReason(XdmQuerySipReason_t{}, ack) == 0;
    tSipReasonTable table;
    int result = 1;
    if (queried)
    {
        SIP_TRACE(SIP_TRC_INFO, "Successfully queried XDM, count=%d", static_cast<int>(ack.m_returnQualifier));
        XdmSipReason_t r;
        // The fields are read from r, which is reused for each row; p only tells when the rows
        // end.
        for (const XdmSipReason_t* p = client.getSipReason(XdmClient::OP_FIRST, &r); p != nullptr;
             p = client.getSipReason(XdmClient::OP_NEXT, &r))
        {
            cSipReason entry;
            entry.reasonType = static_cast<uint16_t>(r.m_type);
            entry.primCauseId = r.m_primaryCauseId;
            entry.primCause = r.m_primaryCause;
            entry.secCauseId = r.m_secondaryCauseId;
            entry.secCause = r.m_secondaryCause;
            table.emplace(static_cast<uint32_t>(r.m_reasonId), std::move(entry));
        }
        result = 0;
    }
    // Must come after the loop, which still steps through the reply.
    client.clearReply();
    // Readers on the process threads keep the table they started with.
    sipSetReasonTable(std::move(table));
    SIP_TRACE(SIP_TRC_INFO, "sipReadReasonTbl: retVal=%d", result);
    return result;
}

int cSipReasonTbl::sipReadReasonTbl()
{
    // Held over the query, the walk through the rows and the clearing, because all of them work on
    // the one process client.
    std::lock_guard<std::mutex> clientLock(XdmClient::lock());
    return sipReadReasonTbl(XdmClient::processClient());
}

std::string cSipReasonTbl::version() const
{
    std::lock_guard<std::mutex> lock(m_versionMutex);
    return m_version;
}

void cSipReasonTbl::setVersion(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_versionMutex);
    m_version = text;
}

bool sipQueueReasonTableUpdate(const std::string& updateTime)
{
    // The version changes only after a successful reload, so the same time arriving again before
    // that is queued once more.
    if (updateTime == REASONTBL.version() || gProcessQueue == nullptr)
        return false;
    SIP_TRACE(SIP_TRC_INFO, "Send reason table update to process queue");
    auto* rec = new sip_msg_struct_t(updateTime.data(), updateTime.size(), 0, false);
    return sipQueueRecord(gProcessQueue[0], SIPQ_CFG_CHANGE, rec, "gProcessQueue SendMsg SIPQ_CFG_CHANGE") == 0;
}

// A null record, a null text or a length of 0 or less gives an empty version; the table is read
// all the same.
void sipReloadReasonTbl(const sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "Read reason table retrieved from process queue");
    const std::string updateTime = rec != nullptr && rec->pMsg != nullptr && rec->m_msgLength > 0
                                       ? std::string(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength))
                                       : std::string();
    // A failed read keeps the old version: the next change asks again.
    if (REASONTBL.sipReadReasonTbl() == 0)
        REASONTBL.setVersion(updateTime);
    else
        SIP_TRACE(SIP_TRC_INFO, "No entries found in Reason Table");
}

std::ostream& operator<<(std::ostream& os, const cSipReasonTbl&)
{
    os << "SIP REASON TABLE" << std::endl;
    // The shared pointer keeps this table alive while it is printed, even if a reload publishes
    // another meanwhile.
    const std::shared_ptr<const tSipReasonTable> table = sipReasonTable();
    for (const auto& [id, reason] : *table)
        os << "reasonId=" << id << std::endl << reason;
    return os;
}
