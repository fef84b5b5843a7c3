// provisiond: the provisioning server of a node.
#include "XdmHandlerProv.h"
#include "XdmMain.h"

int main(int argc, char** argv)
{
    XDM::XdmHandlerProv handler;
    return XDM::xdmRunProcess(
        handler, argc, argv, [](XDM::XdmHandlerBase& h) { return static_cast<XDM::XdmHandlerProv&>(h).terminate(); },
        true);
}
