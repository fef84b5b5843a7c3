// The process's provisioning client.
#include "CstaXdmClient.h"

#include "CstaTrace.h"
#include "XdmClient.h"

namespace
{
bool gXdmClientReady = false;
} // namespace

XdmClient* GetCSTA_XDMClient()
{
    XdmClient& client = XdmClient::processClient();
    if (gXdmClientReady)
        return &client;
    if (!client.initialize())
    {
        // What the failed start set up is released, so that the next try
        // starts clean (a start forgets what an earlier one left).
        client.terminate();
        client.clear(true);
        CSTA_ERR("GetXMLClient() failed to initialize");
        return nullptr;
    }
    gXdmClientReady = true;
    return &client;
}

void CstaReleaseXdmClient()
{
    if (!gXdmClientReady)
        return;
    XdmClient& client = XdmClient::processClient();
    client.terminate();
    client.clear(true);
    gXdmClientReady = false;
}
