// cSipCpuGroup: a call-pickup group, a pooled object of the shared-memory
// store found by its group key (business-group id, ":" and pickup-group id,
// both decimal). It keeps its members: the directory number of each and the
// pool index of the dialog of the member's pickup subscription, over which
// the member is notified of the group's calls.
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>
#include <string>

class cSipCpuGroup : public cSipShmKeyedRecord<cSipCpuGroup>
{
public:
    // Members a group holds at most.
    static constexpr int MAX_MEMBERS = 64;
    static constexpr int DN_SIZE = 16;

    struct sMember
    {
        char dn[DN_SIZE];
        // Pool index of the subscription's dialog; -1: none.
        int32_t dialogIndex;
    };

    int32_t m_bgId = 0;
    int32_t m_cpuId = 0;
    int32_t m_memberCount = 0;
    // Version of the group's dialog-information documents (one per NOTIFY).
    int32_t m_notifyVersion = 0;
    sMember m_members[MAX_MEMBERS] = {};

    // Sets the ids and empties the member list.
    void init(int32_t bgId, int32_t cpuId);
    // The member's position, or -1.
    int findMember(const char* dn) const;
    // Adds a member (its DN cut to 15 characters) or renews its dialog:
    // false when the group is full or the DN empty.
    bool addMember(const char* dn, int32_t dialogIndex);
    // Removes a member: false when it was none.
    bool removeMember(const char* dn);

    // The deletion of the DN from the group (an empty DN: the whole group):
    // every member's subscription is notified of the group's state
    // (dialog state "terminated" or "early", subscription state substate)
    // and the DN's subscription moves to newGroup (none: it is dropped).
    // 0 when every member with a dialog was notified and the move was made;
    // otherwise the number of failures.
    int sipSendNotifyForCpuDelReq(const char* state, const char* substate, const char* dn, cSipCpuGroup* newGroup);

    // The dialog-information document of a NOTIFY to the member.
    std::string notifyBody(const char* state, const char* member) const;

    // When the group last changed (seconds of the program clock): the
    // stale test of the bulk synchronisation reads it.
    int64_t m_stateTime = 0;

    // Encodes the group (key, state time, ids, notify version, and each
    // member's DN with the key of its subscription's dialog) and queues it
    // for the partner: 0, 1 when it could not be encoded.
    int bulkSync() const;
    // Its message (header and items) in buf of room bytes: the length, or
    // -1 when it does not fit.
    int encodeSync(char* buf, int room) const;
    // Applies a received message's items: the group of that key is made
    // or brought up to date, its member list replaced by the received one
    // (a member's dialog is found here by its key; none: no dialog). 0
    // applied, 1 refused (a bad item, no key, more than MAX_MEMBERS
    // members, no room in the pool, its lock not had).
    static int decodeSync(const char* items, int len, int operation);
};

// A new pickup group from the store's pool, built, given its key and ids and
// entered in the table (the caller holds the group table's lock); null when
// none is free or the key cannot be entered.
cSipCpuGroup* getNewCpuGroup(const char* key, int32_t bgId, int32_t cpuId);

class cSipEventHandler;
// The group pickup application of the pickup group (found by its key, or
// made), as the handler of a member's SUBSCRIBE dialog; null when none can
// be had.
cSipEventHandler* sipCpuGroupFor(int32_t bgId, int32_t cpuId);
