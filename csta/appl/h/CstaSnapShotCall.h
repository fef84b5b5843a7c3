// SnapshotCall: the endpoints of a call of a device, one entry per call
// context of the call, with the connection state, the services permitted
// and the media flow; with one or two entries also the calling and called
// devices of the requesting device's context.
#pragma once

#include <string>

struct tsMessageWrapper;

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

// The local connection state text of a connection state ("unknown" for
// none): 0 for a known state, 1 otherwise.
int mapStateEnumToString(int state, char* out, int length);
