// The plug-in as callcored loads it: libctiplug.so from a service directory
// registers the three CSTA models with the service host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "UceFSModel.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"

TEST(CstaPluginLoad, ServiceDirectoryRegistersTheModels)
{
    cUceTestEngine engine("uce1");
    const std::string dir = vyttest::makeTempDirForProcess("ctiplug.") + "/";
    std::filesystem::copy_file(CTIPLUG_PLUGIN, dir + "libctiplug.so");
    UceFSModel host(dir.c_str());
    for (int id : {97, 119, 120})
    {
        UceAbstractModel* model = nullptr;
        ASSERT_EQ(host.get_service_instance(id, model), 0) << id;
        EXPECT_EQ(model->get_model_prio(), 365) << id;
    }
    UceAbstractModel* model = nullptr;
    ASSERT_EQ(host.get_service_instance(119, model), 0);
    EXPECT_STREQ(static_cast<UceSvcModel*>(model)->get_service_name(), "CSTA-A");
}
