// provdispd: the registration dispatcher process. Its handler takes the SIP
// processes' REGISTER requests at "XdmSipAlias" (see XdmHandlerDisp.h); the
// exit statuses are those of the common entry (XdmMain.h).
#include "XdmHandlerDisp.h"
#include "XdmMain.h"

int main(int argc, char** argv)
{
    XDM::XdmHandlerDisp handler;
    return XDM::xdmRunProcess(
        handler, argc, argv, [](XDM::XdmHandlerBase& h) { return h.terminate(); }, false);
}
