// The module as callcored loads it: from a service directory, with the
// engine's symbols, registering its ten models and the inactivity threshold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "UceParameterManagement.h"
#include "UceSvcModel.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"

// Puts a copy of the built library alone in a fresh directory, starts a test engine on it, then
// looks up each model by id through the engine's service host and compares it with a table row.
// The parameter check comes last and uses the same running engine.
TEST(SilmPluginTest, LoadsAndRegistersTheTenModels)
{
    // The slash is added here because the library's file name is appended directly to this string.
    const std::string dir = vyttest::makeTempDirForProcess("silmplugin.") + "/";
    std::filesystem::copy_file(QUIETLISTEN_PLUGIN, dir + "libquietlisten.so");
    cUceTestEngine engine("uce1", dir, true);
    const struct
    {
        int id;
        const char* name;
        int side;
        int type;
    } rows[] = {{223, "Silmb", 0, 0},        {244, "SilmC_API_BI", 0, 0}, {226, "SILM-BI", 0, 2},
                {225, "SILM-CO", 0, 2},      {222, "SILM-OD", 0, 0},      {69, "SILMAGENT", 3, 0},
                {197, "SILM-A", 1, 0},       {198, "SILM-B", 2, 0},       {68, "SILMSUP", 0, 0},
                {224, "SILMWHISPER", 0, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Null again for each row, so a pointer from the previous row cannot pass for this one.
        UceAbstractModel* model = nullptr;
        ASSERT_EQ(engine.serviceHost().get_service_instance(row.id, model), 0);
        auto* svc = dynamic_cast<UceSvcModel*>(model);
        // The cast gives null for a null model or another class; stopping here keeps the calls
        // below from dereferencing it.
        ASSERT_NE(svc, nullptr);
        EXPECT_STREQ(svc->get_service_name(), row.name);
        EXPECT_EQ(svc->get_svc_start_side(), row.side);
        EXPECT_EQ(svc->get_service_type(), row.type);
        EXPECT_EQ(svc->get_model_prio(), 350);
    }
    int32_t minutes = 0;
    ASSERT_NE(UceParameterManagement, nullptr);
    ASSERT_TRUE(UceParameterManagement->getParameterIntegerValue("Quv/Irm/InactivityThreshold", minutes));
    EXPECT_EQ(minutes, 360);
}
