// Keeping and rebuilding an INVITE server transaction's answer data (see
// sipTxAnswerData.h).
#include "sipTransactionBase.h"
#include "sipMsgIds.h"
#include "sipTxAnswerData.h"

#include <cstring>
#include <string>

namespace
{
// Packs what is needed to answer an INVITE into a flat record and builds a server transaction from
// such a record again. keepAnswerData() writes From, To and the Vias one after another into a
// single text, with their lengths beside it, and restoreInviteServer() must read them back in the
// same order. Both use this helper, which copies a string with its terminator or, if it does not
// fit, leaves the target untouched and returns false.
bool copyFits(char* to, std::size_t size, const char* from)
{
    const std::size_t n = std::strlen(from);
    if (n >= size)
        return false;
    std::memcpy(to, from, n + 1);
    return true;
}
} // namespace

// Returns false if anything does not fit. The record may then be partly filled, but its branch is
// still empty from clear(), so it does not count as kept.
bool cSipTransactionBase::keepAnswerData(sSipTxAnswerData& out) const
{
    out.clear();
    // A request with more Vias than the list holds keeps them in one text
    // apart: such a request is not kept.
    if (m_txType != SIP_TX_INV_SERVER || m_branch[0] == '\0' || m_count <= 0 || m_count > sSipTxAnswerData::MAX_VIAS ||
        !m_allVias.empty())
        return false;
    std::size_t used = 0;
    const auto append = [&](std::string_view part, uint16_t& length) {
        // Subtracting used from the limit cannot wrap, as used never exceeds it. With texts of 40,
        // 50, 60 and 70 bytes the parts start at 0, 40, 90 and 150; no terminators are stored.
        if (part.size() > sSipTxAnswerData::TEXT_MAX - used)
            return false;
        std::memcpy(out.text + used, part.data(), part.size());
        used += part.size();
        length = static_cast<uint16_t>(part.size());
        return true;
    };
    if (!append(m_from, out.fromLength) || !append(m_to, out.toLength))
        return false;
    for (int i = 0; i < m_count; ++i)
        if (!append(m_vias[i].m_text, out.viaLength[i]))
            return false;
    if (!copyFits(out.cseq, sizeof out.cseq, m_cseq) || !copyFits(out.targetHost, sizeof out.targetHost, m_targetHost))
        return false;
    out.viaCount = static_cast<uint8_t>(m_count);
    out.targetPort = m_targetPort;
    out.transportType = m_transportType;
    out.connHdl = m_connHdl;
    // Last: the branch marks the record as kept.
    return copyFits(out.branch, sizeof out.branch, m_branch);
}

// The result is a newly filed transaction in the proceeding state with an id and creation time of
// its own, so its age counts from the restoring. groupId has no effect, since a branch is passed.
cSipTransactionBase* cSipTransactionBase::restoreInviteServer(const char* callId, const sSipTxAnswerData& in,
                                                              int groupId)
{
    if (!in.kept() || in.viaCount == 0 || in.viaCount > sSipTxAnswerData::MAX_VIAS)
        return nullptr;
    // The lengths are checked before anything is created: a bad record must not make the copies
    // below read past the text, and there is nothing to undo yet.
    std::size_t total = static_cast<std::size_t>(in.fromLength) + in.toLength;
    for (int i = 0; i < in.viaCount; ++i)
        total += in.viaLength[i];
    if (total > sSipTxAnswerData::TEXT_MAX)
        return nullptr;
    cSipTransactionBase* tx = getNewTransaction(callId, in.branch, "INVITE", groupId);
    if (tx == nullptr)
        return nullptr;
    tx->m_txType = SIP_TX_INV_SERVER;
    tx->m_state = SIP_TX_PROCEEDING;
    const char* cursor = in.text;
    tx->m_from.assign(cursor, in.fromLength);
    cursor += in.fromLength;
    tx->m_to.assign(cursor, in.toLength);
    cursor += in.toLength;
    tx->m_vias.assign(in.viaCount);
    for (int i = 0; i < in.viaCount; ++i)
    {
        tx->m_vias[i].m_text.assign(cursor, in.viaLength[i]);
        cursor += in.viaLength[i];
    }
    tx->m_count = in.viaCount;
    copyFits(tx->m_cseq, sizeof tx->m_cseq, in.cseq);
    copyFits(tx->m_targetHost, sizeof tx->m_targetHost, in.targetHost);
    copyFits(tx->m_topViaHost, sizeof tx->m_topViaHost, in.targetHost);
    tx->m_targetPort = in.targetPort;
    tx->m_topViaPort = in.targetPort;
    tx->m_transportType = in.transportType;
    tx->m_connHdl = in.connHdl;
    tx->m_msgId = SIP_MSG_INVITE;
    return tx;
}
