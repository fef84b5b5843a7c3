// Emergency mode: configured values 0..3 taken, others and unreadable ones
// give 0, and a change notice handled by the registry changes the mode.
#include "UceEsrpMode.h"
#include "UceGlobals.h"
#include "UceParameterManagement.h"
#include "UceTestNodeDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
// Each test gets its own node directory, and modeWith leaves the global registry it built in
// place, so a test can go on using it after the call.
class UceEsrpModeTest : public ::testing::Test
{
protected:
    // Runs before m_node is destroyed. The null pointer matters as well as the delete: the test
    // without a registry relies on finding none.
    void TearDown() override
    {
        delete UceParameterManagement;
        UceParameterManagement = nullptr;
    }
    eE911Mode modeWith(const std::string& config)
    {
        m_node.config(config);
        // The configuration is written first, so the new registry starts from it and keeps nothing
        // of the previous case; deleting a null pointer on the first call does nothing.
        delete UceParameterManagement;
        UceParameterManagement = new cUceParameterManagement();
        cUceEsrpMode mode;
        mode.readEmergencyModeVYT();
        return mode.getEmergencyMode();
    }
    cUceTestNodeDir m_node{"uceesrp_"};
};
} // namespace

TEST_F(UceEsrpModeTest, ConfiguredValuesOutsideTheModesGiveZero)
{
    struct sCase
    {
        const char* config;
        eE911Mode mode;
    };
    // 4 and -1 lie just outside the range 0..3; the empty text leaves the parameter unset.
    const sCase cases[] = {
        {"Quv/Main/EmergencyMode = 3\n", E911_MODE_PSAP},
        {"Quv/Main/EmergencyMode = 1\n", E911_MODE_ESRP_1},
        {"Quv/Main/EmergencyMode = 4\n", E911_MODE_ENTERPRISE},
        {"Quv/Main/EmergencyMode = -1\n", E911_MODE_ENTERPRISE},
        {"Quv/Main/EmergencyMode = three\n", E911_MODE_ENTERPRISE},
        {"", E911_MODE_ENTERPRISE},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(modeWith(c.config), c.mode) << c.config;
}

TEST_F(UceEsrpModeTest, ChangeNoticeChangesTheMode)
{
    EXPECT_EQ(modeWith("Quv/Main/EmergencyMode = 0\n"), E911_MODE_ENTERPRISE);
    cUceEsrpMode mode;
    mode.readEmergencyModeVYT();
    m_node.config("Quv/Main/EmergencyMode = 2\n");
    UceParameterManagement->readAndStoreModifiedParameterValue("Quv/Main/EmergencyMode");
    mode.readEmergencyModeVYT();
    EXPECT_EQ(mode.getEmergencyMode(), E911_MODE_ESRP_2);
    // The mode was 2 before this notice, so ending at 0 shows that an invalid value resets the
    // mode rather than keeping the last valid one.
    m_node.config("Quv/Main/EmergencyMode = 7\n");
    UceParameterManagement->readAndStoreModifiedParameterValue("Quv/Main/EmergencyMode");
    mode.readEmergencyModeVYT();
    EXPECT_EQ(mode.getEmergencyMode(), E911_MODE_ENTERPRISE);
}

TEST(UceEsrpModeNoRegistry, WithoutTheRegistryTheModeIsZero)
{
    cUceEsrpMode mode;
    // Starts from a non-zero mode, so the zero below can only come from the read.
    mode.setEmergencyMode(E911_MODE_PSAP);
    mode.readEmergencyModeVYT();
    EXPECT_EQ(mode.getEmergencyMode(), E911_MODE_ENTERPRISE);
}
