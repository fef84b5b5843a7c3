// Precedence updates and the revert of a previous update (IrmRequests.h).
#include "IrmRequests.h"

#include <cstdio>

namespace IRMI
{
// The record is copied whole into m_resvDataA, so handleCase works on the request's own copy. The
// kind handed to takeRequest decides later which branch of handleCase runs.
IrmReqPrecedenceUpd::IrmReqPrecedenceUpd(const std::string& requester, const NdmReservationDataIf& record,
                                         const int& kind, const uRmId& sourceId, int32_t modelId)
{
    takeRequest(requester, kind, sourceId, modelId);
    m_resvDataA = record;
}

namespace
{
// Serves the traces only. A kind that is neither of the two named ones gets the outgoing name, in
// step with the default branch of the switch in handleCase.
const char* nameOf(int kind)
{
    return kind == IRM_REQ_REVERT_PRIOR_UPD        ? "IrmReqRevertPriorUpd::handleCase"
           : kind == IRM_REQ_INCOMING_PRECEDENCE_UPD ? "IrmReqIncomingPrecedenceUpd::handleCase"
                                                     : "IrmReqOutgoingPrecedenceUpd::handleCase";
}
} // namespace

int IrmReqPrecedenceUpd::handleCase(NdmClient& client, IrmPlatform& platform)
{
    const char* name = nameOf(m_requestKind);
    IrmPlatform::trace(AUC_LOW, "==>> ENTERING %s", name);
    if (m_requestKind == IRM_REQ_REVERT_PRIOR_UPD)
        IrmPlatform::trace(AUC_LOW, "###############################   Handling case: %d   ###################################",
                           m_requestKind);
    else
        IrmPlatform::trace(AUC_LOW, "############################### Handling case: %d   ###################################",
                           m_requestKind);
    const int64_t id = m_resvDataA.m_id;
    NdmReservationDataIf stored;
    stored.m_id = id;
    // The stored record is read by id alone and must carry the call identity of this request. A
    // failed read counts as not owned as well, and the identity is then not compared. Both updates
    // below turn "not owned" into NDM_FAILURE without writing.
    const bool owned = client.getReservationData(stored) == NDM_SUCCESS && stored.m_callIdentity == m_callIdentity;
    switch (m_requestKind)
    {
    case IRM_REQ_REVERT_PRIOR_UPD:
        // Nothing was written by a failed update: nothing to undo.
        m_respCode = 0;
        m_replyCode = 0;
        IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", name);
        return sendReplyMsg(sendRevertPriorUpdReplyMsg, platform, id);
    case IRM_REQ_INCOMING_PRECEDENCE_UPD:
        m_replyCode = owned ? client.modifyReservationData(NDM_UPD_CONTEXT, m_resvDataA) : NDM_FAILURE;
        if (IrmPlatform::testTraceLevelFlag(AUC_LOW))
        {
            const unsigned char* n = reinterpret_cast<const unsigned char*>(m_resvDataA.m_ctxName);
            // Two hex digits for each byte and one closing zero, so 33 characters for a 16-byte
            // name. Each snprintf writes two digits and a zero, and the next round overwrites that
            // zero.
            char text[2 * sizeof m_resvDataA.m_ctxName + 1] = {};
            for (std::size_t i = 0; i < sizeof m_resvDataA.m_ctxName; ++i)
                std::snprintf(text + 2 * i, 3, "%02X", n[i]);
            IrmPlatform::trace(AUC_LOW,
                               "IrmReqIncomingPrecedenceUpd::handleCase(): Modified the MLPP UCE context for reservation "
                               "id: 0x%llx with new value  %s and reply code: %d",
                               static_cast<unsigned long long>(id), text, m_replyCode);
            IrmPlatform::trace(AUC_LOW,
                               "NEW UCE CTX : contextName(16 bytes hex) : %.2X %.2X %.2X %.2X %.2X %.2X %.2X %.2X %.2X "
                               "%.2X %.2X %.2X %.2X %.2X %.2X %.2X contextType(decimal) %d\n",
                               n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13],
                               n[14], n[15], static_cast<int>(m_resvDataA.m_ctxType));
        }
        // Any reply code other than 0 becomes eRmFailure, which covers both a refused owner and a
        // failed write.
        m_respCode = m_replyCode != 0 ? eRmFailure : eRmOk;
        IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", name);
        return sendReplyMsg(sendIncomingOfferUpdReplyMsg, platform, id);
    default:
    {
        // An update without precedence outside the pre-emption-not-allowed
        // state writes nothing, but is answered: its requester waits.
        int32_t update = 0;
        // A precedence goes before the call state, and only -1 means that none was given, so 0 is
        // written like any other value. Precedence 2 with state 5 writes the precedence alone, -1
        // with state 5 writes the call state, and -1 with state 3 leaves update at 0.
        if (m_resvDataA.m_precedence != -1)
            update = NDM_UPD_PRECEDENCE;
        else if (m_resvDataA.m_callState == 5)
            update = NDM_UPD_CALL_STATE;
        // Ownership is tested first: a record of another call fails even when there is nothing to
        // write, while an owned one with update 0 is answered with eRmOk.
        m_replyCode = !owned ? NDM_FAILURE : update != 0 ? client.modifyReservationData(update, m_resvDataA) : 0;
        m_respCode = m_replyCode != 0 ? eRmFailure : eRmOk;
        IrmPlatform::trace(AUC_LOW, "<<== EXITING %s", name);
        return sendReplyMsg(sendOutgoingOfferUpdReplyMsg, platform, id);
    }
    }
}
} // namespace IRMI
