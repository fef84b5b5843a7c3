// The plug-in module as callcored loads it: from a service directory, with
// the engine's symbols, registering the conference shell as model 17.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "UceSvcModel.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"

TEST(CshPluginTest, LoadsAndRegistersTheShell)
{
    const std::string dir = vyttest::makeTempDirForProcess("cshplugin.") + "/";
    std::filesystem::copy_file(BRIDGEHOST_PLUGIN, dir + "libbridgehost.so");
    cUceTestEngine engine("uce1", dir, true);
    UceAbstractModel* model = nullptr;
    ASSERT_EQ(engine.serviceHost().get_service_instance(17, model), 0);
    auto* shell = dynamic_cast<UceSvcModel*>(model);
    ASSERT_NE(shell, nullptr);
    EXPECT_STREQ(shell->get_service_name(), "Conf Shell");
    EXPECT_EQ(shell->get_svc_start_side(), 3);
    EXPECT_EQ(shell->get_service_type(), 0);
}
