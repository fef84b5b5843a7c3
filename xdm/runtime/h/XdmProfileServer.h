// XDM::XdmProfileServer: the provisioning code's writer of one thing in the
// subscriber-profile data: the registration state of a subscriber's
// endpoint. The translation server owns one and calls it whenever a
// contact's registration state changes.
//
// Inside a command group the writes wait (holdWrites) and go together, in
// their order, in one transaction of the node database once the group's
// data is kept (releaseWrites(true)): one commit a group, not one a
// registration. A group that is not kept drops them, as its registrations
// are not kept either. Outside a group each write goes at once.
//
// States: 0 none (constructed, cleared, or terminated without an attach),
// 1 attached, 2 detached, 6 failed.
#pragma once

#include "AucServer.h"
#include "XdmCatalog.h"

#include <cstdint>
#include <vector>

namespace XDM
{
class XdmProfileServer : public AucServer
{
public:
    static constexpr int32_t STATE_NONE = 0;
    static constexpr int32_t STATE_ATTACHED = 1;
    static constexpr int32_t STATE_DETACHED = 2;
    static constexpr int32_t STATE_FAILED = 6;

    XdmProfileServer() = default;
    ~XdmProfileServer() override = default;

    void clear() override;
    // Attaches to the subscriber-profile data; a failure goes to the
    // operator log and leaves the state failed.
    bool initialize() override;
    // Detaches when attached; true without a call when it never attached.
    bool terminate() override;
    bool print() override { return true; }
    int32_t getState() const { return m_state; }

    // Writes the registration state of the subscriber's primary endpoint:
    // state flags 1 when registered, 0x40 at start-up, and the contact
    // attributes; update mask 2, plus 0x1000000000000000 from a
    // synchronisation. Always 0: the write's own result is not looked at.
    XdmCatalogEnum updateRegistrationState(int32_t subscriberIndex, int32_t primaryEndpointIndex,
                                           int32_t contactAttributes, bool registered, bool atStartUp,
                                           bool fromSynchronisation, bool contactRegistered,
                                           int32_t applicationType);
    void holdWrites();
    // Ends the holding: with keep the held writes are made (in one
    // transaction, or one by one when none can be begun), without they
    // are dropped. The number of writes made.
    int releaseWrites(bool keep);
    bool holdingWrites() const { return m_holding; }

private:
    struct sHeldState
    {
        int32_t m_subscriberIndex;
        int32_t m_primaryEndpointIndex;
        int32_t m_stateFlags;
        uint64_t m_updateMask;
        bool m_contactRegistered;
        int32_t m_applicationType;
    };
    static void write(const sHeldState& state);

    int32_t m_state = STATE_NONE;
    bool m_holding = false;
    std::vector<sHeldState> m_held;
};
} // namespace XDM
