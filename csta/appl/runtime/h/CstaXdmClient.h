// The process's provisioning client (the in-process client of the
// provisioning data), initialised on first use. Main thread only.
#pragma once

class XdmClient;

// The client, or null (traced) when it cannot be initialised; a later call
// tries again.
XdmClient* GetCSTA_XDMClient();
// Terminates the client; the next GetCSTA_XDMClient starts it again (the
// node data it works on changed, as between tests).
void CstaReleaseXdmClient();
