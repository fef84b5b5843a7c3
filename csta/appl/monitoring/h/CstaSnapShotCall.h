// SnapshotCall: the endpoints of a call of a device, one entry per call
// context of the call, with the connection state, the services permitted
// and the media flow; parties without CSTA service from what the device's
// context saved of them, keyset parties by their line appearances for
// applications with shared appearances, local conference members from the
// conference's participant list; with one or two entries also the calling
// and called devices of the requesting device's context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tsMessageWrapper;
class DeviceInSFRFormatWriter;
class cCstaCallContext;
namespace SSAL
{
struct sParticipant;
}

class cCstaSnapshotCall
{
public:
    explicit cCstaSnapshotCall(const tsMessageWrapper& wrapper);
    void processIncomingMsg();

private:
    std::string m_device;
    std::string m_callId;
    std::string m_invokeId;
    int m_connHandle;
};

// The services an entry of the context offers, as the node last told them
// (none while it sends no services permitted): the keyset rule's for a
// secondary line shown to an application without shared appearances, else
// the context's stored mask, with consultation where the application of the
// connection takes it.
void CstaSnapshotServices(const cCstaCallContext& c, bool sba, int32_t connHandle, std::vector<unsigned>& services);

// The local connection state text of a connection state ("unknown" for
// none): 0 for a known state, 1 otherwise.
int mapStateEnumToString(int state, char* out, int length);

// A new device writer (the caller owns it) for a conference member: its
// gateway's number or its own in international form, its DN, its
// one-number device, the keyset of a keyset line of this switch as key id,
// the unique id of an outside party.
DeviceInSFRFormatWriter* GetDeviceInSFRWriterFromSSAL(const SSAL::sParticipant& participant);
