// GetSwitchingFunctionCaps: the switching function's capabilities are the
// customer-editable XML text of the whole response in the node's etc
// directory ("switchingCaps.CSTA"), read for every request and adjusted to
// the system's settings: without services permitted in events the dynamic
// features read "none", for shared bridged appearances the slash
// representation is on.
#pragma once

#include <cstdint>
#include <string>

struct tsMessageWrapper;

class cCstaGSFC
{
public:
    explicit cCstaGSFC(const tsMessageWrapper& wrapper);
    void processIncomingMsg();

    // The file's text with the adjustments for the application of the
    // connection (false: no file).
    static bool readCapabilities(std::string& text, int32_t connHandle);

private:
    std::string m_invokeId;
    int m_connHandle;
};
