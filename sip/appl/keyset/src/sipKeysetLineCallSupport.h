// Helpers the keyset line call's source files share: the line lock held for
// the length of one hook, and two readers every hook uses.
#pragma once

#include "UceBaseMsg.h"
#include "XlaContactAddr.h"
#include "sipDialogBase.h"
#include "sipShm.h"
#include "sipUceMsg.h"

#include <cstdint>
#include <string>

struct sip_msg_struct_t;

namespace keysetline
{
// Whether the device the Contact names sent the request: the transport
// source is that host and, over UDP, that port (a device answers and sends
// from the port it registers; over TCP and TLS the connection's own port is
// not the device's). The Contact and User-Agent are the sender's own words:
// only the source ties a request to a device, so that no one acts in
// another device's name.
bool sentByContactDevice(const sip_msg_struct_t& rec, const std::string& contactHost, uint16_t contactPort);

// The line lock for the length of one hook (the work goes on without it
// when it cannot be taken).
class cLineLock
{
public:
    cLineLock() : m_locked(!cSipShmData::lockLineApp()) {}
    ~cLineLock()
    {
        if (m_locked)
            cSipShmData::unlockLineApp();
    }
    cLineLock(const cLineLock&) = delete;
    cLineLock& operator=(const cLineLock&) = delete;

private:
    bool m_locked;
};

// The address type of the dialog's remote target (IPv4 without a dialog).
inline XLA::ContactAddrType addrTypeOf(const cSipDialogBase* dialog)
{
    return dialog != nullptr ? static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType)
                             : XLA::CONTACT_ADDR_IPV4;
}

// The engine message an event carries, if any.
inline const cUceBaseMsg* engineMsgOf(const void* platform)
{
    return platform != nullptr ? sipUceMsgOf(platform, sizeof(cUceBaseMsg)) : nullptr;
}
} // namespace keysetline
