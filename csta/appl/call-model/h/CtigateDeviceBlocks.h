// Where each request names its devices: the main device, the target device
// and the secondary device (paths of their elements in the request; ""
// none). Each of them may carry a key id and a one-number device as
// attributes. The parser stage checks and converts them, the call model
// reads the one-number devices from them.
#pragma once

class cElementBase;

struct sCtigateDeviceBlocks
{
    const char* request;
    const char* main;
    const char* target;
    const char* secondary;
};

// The device blocks of the request (none for a request without any). A
// call-back request's main device is its originator in the spelling the
// request uses.
const sCtigateDeviceBlocks* CtigateDeviceBlocksOf(const cElementBase& e);
