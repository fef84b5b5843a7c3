// The shared-table changes of a command, taken back with its transaction.
#include "XdmShmUndo.h"

#include "XdmServerTrace.h"

namespace XDM
{
void cXdmShmUndo::beginCommand()
{
    // A command marked again before it ended keeps its first mark.
    if (!m_recording)
        m_commandFirst = m_entries.size();
    m_recording = true;
}

void cXdmShmUndo::endCommand(bool kept, bool groupOpen)
{
    m_recording = false;
    if (!kept)
        undoFrom(m_commandFirst);
    else if (!groupOpen)
        m_entries.clear();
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
    if (m_recording)
        m_entries.push_back(sUndoStep{ASSOC_CREATED, assocEpId, 0, 0, {}, {}, {}, {}});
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
        m_entries.push_back(sUndoStep{ASSOC_REMOVED, assocEpId, 0, 0, std::move(pairs), {}, {}, {}});
    return true;
}

bool cXdmShmUndo::addEpContact(int assocEpId, int endpointId, int contactId)
{
    if (!ShmAssocEpTblModifier::addEpContact(assocEpId, endpointId, contactId))
        return false;
    if (m_recording)
        m_entries.push_back(sUndoStep{PAIR_ADDED, assocEpId, endpointId, contactId, {}, {}, {}, {}});
    return true;
}

bool cXdmShmUndo::removeEpContact(int assocEpId, int endpointId, int contactId)
{
    if (!ShmAssocEpTblModifier::removeEpContact(assocEpId, endpointId, contactId))
        return false;
    if (m_recording)
        m_entries.push_back(sUndoStep{PAIR_REMOVED, assocEpId, endpointId, contactId, {}, {}, {}, {}});
    return true;
}

bool cXdmShmUndo::createEpEncrypt(const ShmEpEncrypt& record)
{
    if (!ShmEpEncryptTblModifier::createEpEncrypt(record))
        return false;
    if (m_recording)
        m_entries.push_back(sUndoStep{ENCRYPT_CREATED, record.m_endpointId, 0, 0, {}, {}, {}, {}});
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
        m_entries.push_back(sUndoStep{ENCRYPT_REMOVED, endpointId, 0, 0, {}, std::move(before), {}, {}});
    return true;
}

bool cXdmShmUndo::addContact(const ShmContact& contact)
{
    if (!ShmContactTblModifier::add(contact))
        return false;
    if (m_recording)
    {
        sUndoStep step{CONTACT_ADDED, contact.m_contactId, contact.m_endpointId, contact.m_contactId, {}, {}, {}, {}};
        m_entries.push_back(std::move(step));
    }
    return true;
}

namespace
{
// A contact of the table as it is now (the table keeps its times; the
// endpoint is the caller's): false when it is not there.
bool contactNow(int contactId, int endpointId, ShmContact& contact)
{
    contact.m_contactId = contactId;
    contact.m_endpointId = endpointId;
    contact.m_timeToLive = ShmContactTblModifier::getTimeToLive(contactId);
    contact.m_expirationTime = ShmContactTblModifier::getExpirationTime(contactId);
    return contact.m_timeToLive != 0 || contact.m_expirationTime != 0;
}
} // namespace

bool cXdmShmUndo::modifyContact(int contactId, const ShmContact& contact)
{
    if (!m_recording)
        return ShmContactTblModifier::modify(contactId, contact);
    // The values before the change read with it, in one table call.
    ShmContact before;
    if (!ShmContactTblModifier::modify(contactId, contact, before))
        return false;
    before.m_contactId = contactId;
    before.m_endpointId = contact.m_endpointId;
    if (before.m_timeToLive != 0 || before.m_expirationTime != 0)
    {
        sUndoStep step{CONTACT_CHANGED, contactId, contact.m_endpointId, contactId, {}, {}, before, {}};
        m_entries.push_back(std::move(step));
    }
    return true;
}

bool cXdmShmUndo::removeContact(int contactId, int endpointId)
{
    ShmContact before;
    const bool read = m_recording && contactNow(contactId, endpointId, before);
    if (!ShmContactTblModifier::remove(contactId))
        return false;
    if (read)
    {
        sUndoStep step{CONTACT_REMOVED, contactId, endpointId, contactId, {}, {}, before, {}};
        m_entries.push_back(std::move(step));
    }
    return true;
}

bool cXdmShmUndo::addTokenDigest(const ShmAccessToken& token)
{
    if (!ShmAccessTokenTblModifier::addDigest(token))
        return false;
    if (m_recording)
    {
        sUndoStep step{TOKEN_ADDED, token.m_owner, 0, 0, {}, {}, {}, {token}};
        m_entries.push_back(std::move(step));
    }
    return true;
}

bool cXdmShmUndo::removeTokenDigest(const ShmAccessToken& token)
{
    if (!ShmAccessTokenTblModifier::removeDigest(token))
        return false;
    if (m_recording)
    {
        sUndoStep step{TOKEN_REMOVED, token.m_owner, 0, 0, {}, {}, {}, {token}};
        m_entries.push_back(std::move(step));
    }
    return true;
}

bool cXdmShmUndo::removeAllTokens()
{
    // Every token is read first (oldest first): taking the removal back
    // adds them again in that order.
    std::vector<ShmAccessToken> tokens;
    if (m_recording)
    {
        ShmAccessToken token;
        for (bool more = ShmAccessTokenTblModifier::getFirst(token); more;
             more = ShmAccessTokenTblModifier::getNext(token))
            tokens.push_back(token);
    }
    if (!ShmAccessTokenTblModifier::removeAll())
        return false;
    if (m_recording && !tokens.empty())
    {
        sUndoStep step{TOKEN_REMOVED, 0, 0, 0, {}, {}, {}, std::move(tokens)};
        m_entries.push_back(std::move(step));
    }
    return true;
}

void cXdmShmUndo::undoFrom(std::size_t first)
{
    while (m_entries.size() > first)
    {
        undo(m_entries.back());
        m_entries.pop_back();
    }
}

void cXdmShmUndo::undo(const sUndoStep& entry)
{
    bool undone = true;
    switch (entry.m_kind)
    {
    case ASSOC_CREATED:
        undone = ShmAssocEpTblModifier::removeAssocEp(entry.m_id);
        break;
    case ASSOC_REMOVED:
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
    case CONTACT_ADDED:
        undone = ShmContactTblModifier::remove(entry.m_contactId);
        break;
    case CONTACT_CHANGED:
        undone = ShmContactTblModifier::modify(entry.m_contactId, entry.m_contact);
        break;
    case CONTACT_REMOVED:
        undone = ShmContactTblModifier::add(entry.m_contact);
        break;
    case TOKEN_ADDED:
        for (const ShmAccessToken& token : entry.m_tokens)
            undone = ShmAccessTokenTblModifier::removeDigest(token) && undone;
        break;
    case TOKEN_REMOVED:
        for (const ShmAccessToken& token : entry.m_tokens)
            undone = ShmAccessTokenTblModifier::addDigest(token) && undone;
        break;
    }
    if (!undone)
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> A shared-table change of a command not kept could not be undone "
                         "(kind %d, id %d)", "cXdmShmUndo::undo", __LINE__, static_cast<int>(entry.m_kind),
                         entry.m_id);
}
} // namespace XDM
