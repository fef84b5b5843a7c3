// provregd: the registrar process. Its handler registers the REGISTER
// requests the dispatchers forward to "XdmRegGroup" (see XdmHandlerReg.h);
// the exit statuses are those of the common entry (XdmMain.h).
#include "XdmHandlerReg.h"
#include "XdmMain.h"
#include "XlaEpInfo.h"

int main(int argc, char** argv)
{
    // Every endpoint kept ahead of its first look-up: each REGISTER looks
    // its endpoint up inside the registrar's write group, which answers an
    // endpoint it has not changed from the kept rows.
    XLA::xlaKeepEveryEndpoint();
    XDM::XdmHandlerReg handler;
    return XDM::xdmRunProcess(
        handler, argc, argv, [](XDM::XdmHandlerBase& h) { return h.terminate(); }, false);
}
