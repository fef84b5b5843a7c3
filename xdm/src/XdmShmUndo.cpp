// The shared-table changes of a command, taken back with its transaction.
#include "XdmShmUndo.h"

#include "XdmServerTrace.h"

namespace XDM
{
// Keeps a journal of shared-table changes so that a command or a whole group can be taken back.
// Between beginCommand and endCommand, a change that succeeds in the base modifier adds a step to
// m_entries. m_commandFirst marks where the current command's steps start, and undoing runs from
// the newest step back to a mark.
void cXdmShmUndo::beginCommand()
{
    // A command marked again before it ended keeps its first mark.
    if (!m_recording)
        m_commandFirst = m_entries.size();
    m_recording = true;
}

// A kept command inside an open group leaves its steps for endGroup to decide on. If the first
// command recorded 2 steps and the second recorded 3 and is refused, only those 3 are undone; a
// later endGroup(false) takes back the first 2.
void cXdmShmUndo::endCommand(bool kept, bool groupOpen)
{
    m_recording = false;
    if (!kept)
        undoFrom(m_commandFirst);
    else if (!groupOpen)
        m_entries.clear();
    // Moving the mark to the end keeps a repeated endCommand(false) from undoing earlier commands
    // of the group.
    m_commandFirst = m_entries.size();
}

void cXdmShmUndo::endGroup(bool kept)
{
    if (!kept)
        undoFrom(0);
    m_entries.clear();
    m_commandFirst = 0;
}

bool cXdmShmUndo::createAssocEp(int assocEpId)
{
    if (!ShmAssocEpTblModifier::createAssocEp(assocEpId))
        return false;
    // Recorded only after the change succeeded, so that undo never reverses something that did not
    // happen.
    if (m_recording)
        m_entries.push_back(sUndoStep{ASSOC_CREATED, assocEpId, 0, 0, {}, {}});
    return true;
}

bool cXdmShmUndo::removeAssocEp(int assocEpId)
{
    // The entry's pairs are read first: taking the removal back gives them again.
    std::vector<ShmAssocContacts> pairs;
    const bool listed = m_recording && ShmAssocEpTblModifier::getAssocEpList(assocEpId, pairs);
    if (!ShmAssocEpTblModifier::removeAssocEp(assocEpId))
        return false;
    if (listed)
        m_entries.push_back(sUndoStep{ASSOC_REMOVED, assocEpId, 0, 0, std::move(pairs), {}});
    return true;
}

bool cXdmShmUndo::addEpContact(int assocEpId, int endpointId, int contactId)
{
    if (!ShmAssocEpTblModifier::addEpContact(assocEpId, endpointId, contactId))
        return false;
    if (m_recording)
        m_entries.push_back(sUndoStep{PAIR_ADDED, assocEpId, endpointId, contactId, {}, {}});
    return true;
}

bool cXdmShmUndo::removeEpContact(int assocEpId, int endpointId, int contactId)
{
    if (!ShmAssocEpTblModifier::removeEpContact(assocEpId, endpointId, contactId))
        return false;
    if (m_recording)
        m_entries.push_back(sUndoStep{PAIR_REMOVED, assocEpId, endpointId, contactId, {}, {}});
    return true;
}

bool cXdmShmUndo::createEpEncrypt(const ShmEpEncrypt& record)
{
    if (!ShmEpEncryptTblModifier::createEpEncrypt(record))
        return false;
    if (m_recording)
        m_entries.push_back(sUndoStep{ENCRYPT_CREATED, record.m_endpointId, 0, 0, {}, {}});
    return true;
}

bool cXdmShmUndo::removeEpEncrypt(int endpointId)
{
    // The entry's key is read first: taking the removal back gives it again.
    ShmEpEncrypt before;
    const bool read = m_recording && ShmEpEncryptTblModifier::getEpEncrypt(endpointId, before);
    if (!ShmEpEncryptTblModifier::removeEpEncrypt(ShmEpEncrypt(endpointId, 0, 0, nullptr)))
        return false;
    if (read)
        m_entries.push_back(sUndoStep{ENCRYPT_REMOVED, endpointId, 0, 0, {}, std::move(before)});
    return true;
}

void cXdmShmUndo::undoFrom(std::size_t first)
{
    while (m_entries.size() > first)
    {
        // The step is popped after undo because undo works on a reference into the vector.
        undo(m_entries.back());
        m_entries.pop_back();
    }
}

// Calls the base modifiers by qualified name, which bypasses the recording methods above, so no
// step is added while the journal is being unwound.
void cXdmShmUndo::undo(const sUndoStep& entry)
{
    bool undone = true;
    switch (entry.m_kind)
    {
    case ASSOC_CREATED:
        undone = ShmAssocEpTblModifier::removeAssocEp(entry.m_id);
        break;
    case ASSOC_REMOVED:
        // The entry must exist before its pairs can be added; if creating it or adding a pair
        // fails, the remaining pairs are skipped. A list read as c3, c2, c1 is added as c1, c2,
        // c3.
        undone = ShmAssocEpTblModifier::createAssocEp(entry.m_id);
        // Added oldest first, so that the list reads newest first again.
        for (auto it = entry.m_pairs.rbegin(); undone && it != entry.m_pairs.rend(); ++it)
            undone = ShmAssocEpTblModifier::addEpContact(entry.m_id, it->m_endpointId, it->m_contactId);
        break;
    case PAIR_ADDED:
        undone = ShmAssocEpTblModifier::removeEpContact(entry.m_id, entry.m_endpointId, entry.m_contactId);
        break;
    case PAIR_REMOVED:
        undone = ShmAssocEpTblModifier::addEpContact(entry.m_id, entry.m_endpointId, entry.m_contactId);
        break;
    case ENCRYPT_CREATED:
        undone = ShmEpEncryptTblModifier::removeEpEncrypt(ShmEpEncrypt(entry.m_id, 0, 0, nullptr));
        break;
    case ENCRYPT_REMOVED:
        undone = ShmEpEncryptTblModifier::createEpEncrypt(entry.m_encrypt);
        break;
    }
    // A failure is only traced: undoFrom still drops this step and goes on with the older ones.
    if (!undone)
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> A shared-table change of a command not kept could not be undone "
                         "(kind %d, id %d)", "cXdmShmUndo::undo", __LINE__, static_cast<int>(entry.m_kind),
                         entry.m_id);
}
} // namespace XDM
