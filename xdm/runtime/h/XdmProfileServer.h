// XDM::XdmProfileServer: the provisioning code's writer of one thing in the
// subscriber-profile data: the registration state of a subscriber's
// endpoint. The translation server owns one and calls it whenever a
// contact's registration state changes.
//
// States: 0 none (constructed, cleared, or terminated without an attach),
// 1 attached, 2 detached, 6 failed.
#pragma once

#include "AucServer.h"
#include "XdmCatalog.h"

#include <cstdint>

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
    // synchronisation. Always 0; the write's own result is traced.
    XdmCatalogEnum updateRegistrationState(int32_t subscriberIndex, int32_t primaryEndpointIndex,
                                           int32_t contactAttributes, bool registered, bool atStartUp,
                                           bool fromSynchronisation, bool contactRegistered,
                                           int32_t applicationType);

private:
    int32_t m_state = STATE_NONE;
};
} // namespace XDM
