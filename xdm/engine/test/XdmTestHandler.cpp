// A provisioning process for tests: the handler base with the models of the
// model factory, run as a provisioning process's main runs it. When its loop ends it
// writes "<loop result>" to the file named by XDM_TEST_HANDLER_RESULT.
// Its translation server starts after the base, as a provisioning server's
// does: with "-cache create" it creates the translation data and the shared
// provisioning tables; the handler's terminate detaches them.
#include "XdmCatalog.h"
#include "XdmHandlerBase.h"
#include "XdmModelFactory.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{
class cTestHandler : public XDM::XdmHandlerBase
{
public:
    bool initialize() override
    {
        if (!XdmHandlerBase::initialize())
            return false;
        return m_translationServer.initialize();
    }
    XdmCatalogEnum createModel(XDM::XdmModel*& model, int32_t category) override
    {
        return XDM::XdmModelInstance::create(model, category);
    }
};
} // namespace

int main(int argc, char** argv)
{
    cTestHandler handler;
    XDM::xdmLoadCatalog();
    std::signal(SIGSEGV, XDM::XdmSignalHandler);
    std::signal(SIGBUS, XDM::XdmSignalHandler);
    if (!handler.processArguments(argc, argv))
        return 3;
    handler.initializeTrace();
    handler.setServerControl(XDM::XDM_SERVER_CONTROL_FULL);
    if (!handler.initialize())
        return 4;
    handler.getPlatform().notifyReady();
    const int result = handler.monitorQueue();
    if (const char* file = std::getenv("XDM_TEST_HANDLER_RESULT"))
        if (FILE* f = std::fopen(file, "w"))
        {
            std::fprintf(f, "%d\n", result);
            std::fclose(f);
        }
    handler.terminate();
    return 0;
}
