// The call's engine context kept with its reservations (IrmModel.h).
#include "IrmModel.h"

#include <cstring>

namespace IRMI
{
namespace
{
// Stores the engine context of a call, its type and name, with the call's reservation.
// takeCallContext() fills a record in memory only, while keepCallContext() reads the stored record
// and writes it back only when the context differs. The comparison covers the whole name field,
// bytes after the text included.
bool sameContext(const NdmReservationDataIf& record, const sRmCallId& context)
{
    return record.m_ctxType == context.m_type && std::memcmp(record.m_ctxName, context.m_name, sizeof record.m_ctxName) == 0;
}
} // namespace

void IrmModel::takeCallContext(NdmReservationDataIf& record, const sRmCallId& context)
{
    // Type 0 stands for no context: a context already held is not replaced, and an absent one is
    // not copied.
    if (record.m_ctxType != 0 || context.m_type == 0)
        return;
    std::memcpy(record.m_ctxName, context.m_name, sizeof record.m_ctxName);
    record.m_ctxType = context.m_type;
}

int IrmModel::keepCallContext(NdmClient& client, int64_t reservation)
{
    // Having nothing to write counts as 0, so a nonzero result comes only from
    // modifyReservationData().
    if (m_reqCallId.m_type == 0)
        return 0;
    NdmReservationDataIf stored;
    stored.m_id = reservation;
    // Only the call that made the reservation names its context.
    if (client.getReservationData(stored) != NDM_SUCCESS || stored.m_callIdentity != m_callIdentity ||
        sameContext(stored, m_reqCallId))
        return 0;
    std::memcpy(stored.m_ctxName, m_reqCallId.m_name, sizeof stored.m_ctxName);
    stored.m_ctxType = m_reqCallId.m_type;
    const int rc = client.modifyReservationData(NDM_UPD_CONTEXT, stored);
    IrmPlatform::trace(AUC_LOW, "keepCallContext(): ResId(0x%llx) takes the call's engine context (%d) %.16s: %d",
                       static_cast<unsigned long long>(reservation), static_cast<int>(stored.m_ctxType),
                       stored.m_ctxName, rc);
    return rc;
}
} // namespace IRMI
