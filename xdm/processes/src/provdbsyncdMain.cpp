// provdbsyncd: the contact-database process of a node.
#include "XdmHandlerDbReg.h"
#include "XdmMain.h"

int main(int argc, char** argv)
{
    XDM::XdmHandlerDbReg handler;
    return XDM::xdmRunProcess(
        handler, argc, argv, [](XDM::XdmHandlerBase& h) { return h.XdmHandlerBase::terminate(); }, false);
}
