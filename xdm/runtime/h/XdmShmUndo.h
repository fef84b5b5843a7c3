// XDM::cXdmShmUndo: what a command changed in the shared associated-endpoint,
// encryption, contact and access-token tables, kept until the command's translation transaction
// ends, so that a command that is not kept takes those changes back with its
// rows. Each table call is atomic on its own; the journal makes the set of
// them follow the transaction: a command rolled back (or whose commit
// failed) undoes its own entries, newest first; a command kept inside a
// command group keeps its entries until the group ends, and a group rolled
// back undoes every command's. Outside a command nothing is recorded.
#pragma once

#include "ShmAccessTokenTbl.h"
#include "ShmAssocEpTbl.h"
#include "ShmContactTbl.h"
#include "ShmEpEncryptTbl.h"

#include <cstddef>
#include <vector>

namespace XDM
{
class cXdmShmUndo
{
public:
    // Marks where the command's entries begin; every recording call between
    // this and endCommand is the command's.
    void beginCommand();
    // kept: the command's transaction was committed (or stays in the open
    // group); false undoes the command's entries.
    void endCommand(bool kept, bool groupOpen);
    // The group ended: kept forgets every entry, false undoes them all.
    void endGroup(bool kept);
    bool recording() const { return m_recording; }

    // The table calls, each recorded when it succeeded inside a command.
    bool createAssocEp(int assocEpId);
    bool removeAssocEp(int assocEpId);
    bool addEpContact(int assocEpId, int endpointId, int contactId);
    bool removeEpContact(int assocEpId, int endpointId, int contactId);
    bool createEpEncrypt(const ShmEpEncrypt& record);
    bool removeEpEncrypt(int endpointId);
    bool addContact(const ShmContact& contact);
    bool modifyContact(int contactId, const ShmContact& contact);
    // endpointId: the contact's endpoint (the table gives back only its times).
    bool removeContact(int contactId, int endpointId);
    // Tokens as digests (the form the translation data and the table hand out).
    bool addTokenDigest(const ShmAccessToken& token);
    bool removeTokenDigest(const ShmAccessToken& token);
    bool removeAllTokens();

private:
    enum eKind
    {
        ASSOC_CREATED,
        ASSOC_REMOVED,
        PAIR_ADDED,
        PAIR_REMOVED,
        ENCRYPT_CREATED,
        ENCRYPT_REMOVED,
        CONTACT_ADDED,
        CONTACT_CHANGED,
        CONTACT_REMOVED,
        TOKEN_ADDED,
        TOKEN_REMOVED
    };
    struct sUndoStep
    {
        eKind m_kind = ASSOC_CREATED;
        int m_id = 0;  // the associated endpoint or the encrypted endpoint
        int m_endpointId = 0;
        int m_contactId = 0;
        std::vector<ShmAssocContacts> m_pairs;  // a removed entry's, newest first
        ShmEpEncrypt m_encrypt;                 // a removed encryption entry
        ShmContact m_contact;                   // a contact as it was before the change
        std::vector<ShmAccessToken> m_tokens;   // the tokens added or removed (as digests)
    };
    void undoFrom(std::size_t first);
    static void undo(const sUndoStep& entry);

    std::vector<sUndoStep> m_entries;
    std::size_t m_commandFirst = 0;
    bool m_recording = false;
};
} // namespace XDM
