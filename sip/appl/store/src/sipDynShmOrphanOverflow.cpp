// The start's reclaim of overflow blocks that an earlier run of this
// instance took and left named by nothing
// (cSipDynShmData::freeOverflowNobodyHolds).
#include "sipDynShmData.h"

#include "sipDialogBase.h"
#include "sipDynShmDynStr.h"
#include "sipShmKeys.h"
#include "sipShmPublish.h"
#include "sipTrace.h"

#include <vector>

int cSipDynShmData::freeOverflowNobodyHolds()
{
    const uint32_t taker = static_cast<uint32_t>(m_instanceKey) & 0xffu;
    if (taker == 0 || OvflStrPool == nullptr || OvflStrPool->readOnly() || m_dialog == nullptr ||
        !m_dialog->attached())
        return 0;
    cDynShm<cOvflStrPool>& blocks = *OvflStrPool;
    // Every dialog in use, of either instance, may name blocks: their route
    // sets and kept values are the overflow pool's only owners. A dialog
    // taken and never made names what its memory names, which keeps those
    // blocks (the dialog's own free gives them back).
    std::vector<bool> held(static_cast<std::size_t>(blocks.capacity()), false);
    cDynShm<cSipDialogBase>& dialogs = m_dialog->pool();
    for (int index = 0; index < dialogs.capacity(); ++index)
        if (dialogs.freeList().IsInUse(index))
            if (const cSipDialogBase* d = dialogs.GetClassPtr(index); d != nullptr)
                cSipDialogBase::notePooledTextBlocks(d, held);
    // A block in use that names this instance as its taker and that no
    // dialog names was left between the pool handing it out and its owner
    // naming it, or between the owner dropping it and the free. The blocks
    // the sibling took are its own (it may be filling one now).
    int freed = 0;
    for (int index = 0; index < blocks.capacity(); ++index)
    {
        if (held[static_cast<std::size_t>(index)] || !blocks.freeList().IsInUse(index))
            continue;
        const cSipShmPublishMark* mark = sipShmMarks::at(DYN_SHM_OVERFLOW, index);
        if (mark == nullptr || mark->takenBy() != taker)
            continue;
        SIP_TRACE(SIP_TRC_ERROR, "Overflow block %d taken by an earlier run and named by nothing: freed", index);
        if (blocks.Free(cDynShmPtr{index, DYN_SHM_OVERFLOW}) == 0)
            ++freed;
    }
    return freed;
}
