// The registration status of subscribers' endpoints (RSS): what the
// provisioning code writes when a contact's registration state changes, and
// what call processing reads. Kept in the node database, table
//   rss_sub_status(subscriber_index, endpoint_index, state_flags,
//                  update_mask, contact_registered, application_type,
//                  PRIMARY KEY(subscriber_index, endpoint_index))
#pragma once

#include <cstdint>
#include <vector>

namespace RSS
{
// The subscriber-status record (104 bytes). Only the fields the writers
// fill are named; the rest is the library's and stays zero.
struct SubStatus
{
    char m_SubscriberID[42] = {};     // 0: the subscriber's DN, when read by it
    uint8_t m_reserved0[2] = {};
    int32_t m_reserved1 = 0;          // 44
    int64_t m_times[4] = {};          // 48, 56, 64, 72
    int32_t m_counts[3] = {};         // 80, 84, 88
    int32_t m_stateFlags = 0;         // 92: 1 registered, 0x40 at start-up, the contact attributes
    uint64_t m_updateMask = 0;        // 96: 2 registration state; 0x1000000000000000 from synchronisation
};
static_assert(sizeof(SubStatus) == 104, "subscriber-status record is 104 bytes");

// How a status read is meant (the library's update types); a read by the
// subscriber's DN takes 2.
enum RssUpdateTypeEnum : int
{
    RSS_UPDATE_TYPE_NONE = 0,
    RSS_UPDATE_TYPE_LOCAL = 1,
    RSS_UPDATE_TYPE_READ = 2,
};

class SubStatusTblModifier
{
public:
    // The status of the subscriber whose DN is in status.m_SubscriberID (its
    // primary endpoint: the lowest endpoint index stored): RSS_OK with the
    // state flags (bit 0 registered) and update mask, RSS_NO_SUCH_SUBSCRIBER
    // (no subscriber or no status kept), RSS_BAD_ARGUMENT (an empty or
    // unterminated key), RSS_DB_FAILURE.
    static int readSubStatusEntry(RssUpdateTypeEnum type, SubStatus& status);
    // Stores the status of the subscriber's primary endpoint: the state
    // flags when the mask names the registration state (2), with the
    // contact's own registration and the application type. RSS_OK,
    // RSS_BAD_ARGUMENT (a subscriber or endpoint index below 0),
    // RSS_DB_FAILURE.
    static int updateRSSRegistrationStatus(const SubStatus& status, int32_t subscriberIndex,
                                           int32_t primaryEndpointIndex, bool contactRegistered,
                                           int32_t applicationType);
    // The stored status: RSS_OK, RSS_NO_SUCH_SUBSCRIBER, RSS_BAD_ARGUMENT,
    // RSS_DB_FAILURE.
    // The call presence of a device: the connection states of its calls, by
    // medium (table rss_call_presence; the last trigger replaces what was
    // kept). A null state array counts as empty. RSS_OK, RSS_BAD_ARGUMENT
    // (an empty or over-long DN, a negative count), RSS_DB_FAILURE.
    static int presenceTriggerCTIGATE(const char* dn, int32_t audioCount, const int32_t* audioStates,
                                      int32_t messageCount, const int32_t* messageStates, int32_t videoCount,
                                      const int32_t* videoStates);
    // What the last trigger of the DN kept: RSS_OK, RSS_NO_SUCH_SUBSCRIBER
    // (none kept), RSS_BAD_ARGUMENT, RSS_DB_FAILURE.
    static int readCallPresence(const char* dn, std::vector<int32_t>& audio, std::vector<int32_t>& message,
                                std::vector<int32_t>& video);
    static int readRSSRegistrationStatus(int32_t subscriberIndex, int32_t primaryEndpointIndex, SubStatus& status,
                                         bool& contactRegistered, int32_t& applicationType);
};
} // namespace RSS
