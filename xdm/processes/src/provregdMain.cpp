// provregd: the registrar process. Its handler registers the REGISTER
// requests the dispatchers forward to "XdmRegGroup" (see XdmHandlerReg.h);
// the exit statuses are those of the common entry (XdmMain.h).
#include "XdmHandlerReg.h"
#include "XdmMain.h"

int main(int argc, char** argv)
{
    XDM::XdmHandlerReg handler;
    return XDM::xdmRunProcess(
        handler, argc, argv, [](XDM::XdmHandlerBase& h) { return h.terminate(); }, false);
}
