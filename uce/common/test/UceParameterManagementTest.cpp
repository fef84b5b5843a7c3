// Parameter registry: the engine's 72 keys with their indexes and defaults,
// configured values, repeated registration, reads of the wrong type, the
// exact "VytTrue" rule, change notices and the change registration itself.
#include "UceCtxTimerData.h"
#include "UceGlobals.h"
#include "UceParameterManagement.h"
#include "VytCfg.h"
#include "VytPaths.h"
#include "UceTestNodeDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// Each test gets its own node directory, a written configuration and the logical name "uce1", and
// then builds its own registry. The configuration has to be in place first, because the registry
// takes the configured values while it is constructed.
class UceParameterManagementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One line per way a value can turn out: a readable number, the exact true text, the same
        // text with a trailing blank, another letter case, and text that is no number for an
        // integer key.
        writeConfig("Quv/Main/LongCallTime = 48\n"
                    "Quv/Main/MlppEnable = VytTrue\n"
                    "Quv/Main/DNDAnnAlways = VytTrue \n"
                    "Quv/Main/UseSendOnlyForMOH = vyttrue\n"
                    "Quv/Main/AccAckType = not a number\n");
        // The name is a process-wide pointer, so the old one is kept and put back in TearDown;
        // otherwise a test that sets it to null would change the tests after it.
        m_savedName = my_logical_name;
        my_logical_name = "uce1";
    }
    void TearDown() override { my_logical_name = m_savedName; }
    void writeConfig(const std::string& text) { m_node.config(text); }

    cUceTestNodeDir m_node{"uceparm_"};
    const char* m_savedName = nullptr;
};
} // namespace

TEST_F(UceParameterManagementTest, EngineKeysTakeIndexesOneTo72WithDefaultsOrConfiguredValues)
{
    cUceParameterManagement reg;
    struct sCase
    {
        const char* key;
        uint32_t index;
    };
    // The samples include both ends of the range, 1 and 72, so an engine key inserted, removed or
    // moved shows up as a shifted index. Other tests here address entries by bare numbers such as
    // 14 and 26 and depend on the same order.
    const sCase cases[] = {{"Quv/Service/UseBglExtensionOnCFToVoiceMail", 1},
                           {"Quv/Main/ContextAuditTimer", 14},
                           {"Quv/Main/LongCallTime", 17},
                           {"Quv/Main/EmergencyMode", 67},
                           {"Quv/Service/E911/HeldLocationDereferenceMethod", 72}};
    for (const sCase& c : cases)
    {
        // No case expects 99, so a look-up that returns true without setting the index fails the
        // comparison.
        uint32_t index = 99;
        EXPECT_TRUE(reg.isParameterStringExisting(c.key, index)) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
    // The variable is shared by the four reads without a reset. Their expected values, 30, 48, 1
    // and -1, all differ, so a read that leaves it alone would show the previous result.
    int32_t v = 0;
    EXPECT_TRUE(reg.getParameterIntegerValue("Quv/Main/ContextAuditTimer", v));
    EXPECT_EQ(v, 30);   // not configured: the default
    EXPECT_TRUE(reg.getParameterIntegerValue("Quv/Main/LongCallTime", v));
    EXPECT_EQ(v, 48);   // configured
    EXPECT_TRUE(reg.getParameterIntegerValue("Quv/Main/AccAckType", v));
    EXPECT_EQ(v, 1);    // unreadable: the default
    // Here -1 is a valid default and no sign of failure; only the return value tells whether the
    // read succeeded.
    EXPECT_TRUE(reg.getParameterIntegerValue("Quv/Service/BgSILM/SilmToneIntervals", v));
    EXPECT_EQ(v, -1);
    std::string s;
    EXPECT_TRUE(reg.getParameterStringValue("NcsAddress/1/FQDN", s));
    EXPECT_EQ(s, "VytFalse");
    EXPECT_TRUE(reg.getParameterStringValue("Quv/Service/E911/HeldLocationDereferenceMethod", s));
    EXPECT_EQ(s, "GET");

    // Plug-in keys follow.
    cRegisterParameter p;
    // The 72 engine keys are registered by the constructor, so the first key added afterwards gets
    // 72 + 1 = 73.
    p.m_parameterString = "Quv/Service/Test/Key";
    p.m_type = UCE_PARM_INTEGER;
    p.m_defaultIntegerValue = 5;
    EXPECT_EQ(reg.registerParameterString(p), 73u);
}

TEST_F(UceParameterManagementTest, SecondRegistrationReturnsTheFirstIndexAndChangesNothing)
{
    cUceParameterManagement reg;
    cRegisterParameter p;
    // The key is already held at 14 as an integer. The second registration differs in type and
    // default, so if it took effect the integer read below would no longer give 30 and the string
    // read would succeed.
    p.m_parameterString = "Quv/Main/ContextAuditTimer";
    p.m_type = UCE_PARM_STRING;
    p.m_defaultStringValue = "x";
    EXPECT_EQ(reg.registerParameterString(p), 14u);
    int32_t v = 0;
    EXPECT_TRUE(reg.getParameterIntegerValue("Quv/Main/ContextAuditTimer", v));
    EXPECT_EQ(v, 30);
    std::string s = "untouched";
    EXPECT_FALSE(reg.getParameterStringValue("Quv/Main/ContextAuditTimer", s));
    EXPECT_EQ(s, "untouched");
    // A refused read must leave the caller's variable as it was, so callers can preset a fallback.
    v = 7;
    EXPECT_FALSE(reg.getParameterIntegerValue("Quv/Not/Registered", v));
    EXPECT_EQ(v, 7);
}

TEST_F(UceParameterManagementTest, OnlyTheExactTextVytTrueIsTrue)
{
    cUceParameterManagement reg;
    struct sCase
    {
        const char* key;
        bool expected;
    };
    // The return value is the truth of the setting, not the success of the read: an unregistered
    // key and a stored "VytFalse" both give false.
    const sCase cases[] = {
        {"Quv/Main/MlppEnable", true},                          // "VytTrue"
        {"Quv/Main/EmergencyRinging", true},                    // default "VytTrue"
        {"Quv/Main/UseSendOnlyForMOH", false},                  // other letter case
        {"Quv/Main/SwedishLangCodeIsSwe", false},               // "VytFalse"
        {"Quv/Main/send491ForMediaRequestBeforeAnswer", false}, // empty
        {"Quv/Main/LongCallTime", false},                       // integer-typed
        {"Quv/Not/Registered", false},
    };
    for (const sCase& c : cases)
    {
        // Starting from the opposite of the expected answer proves that the output is written in
        // each case, also for an unregistered or integer-typed key.
        bool out = !c.expected;
        EXPECT_EQ(reg.getParameterStringValueAsBool(c.key, out), c.expected) << c.key;
        EXPECT_EQ(out, c.expected) << c.key;
    }
    // The configuration file drops blanks around values, so "VytTrue " is true
    // there; a stored text with a trailing blank is not.
    reg.setParameterStringValue(26, "VytTrue ");
    // Index 26 belongs to DNDAnnAlways, so the text just stored by number is what the read by key
    // meets. The output starts as true to show that it is cleared.
    bool out = true;
    EXPECT_FALSE(reg.getParameterStringValueAsBool("Quv/Main/DNDAnnAlways", out));
    EXPECT_FALSE(out);
}

TEST_F(UceParameterManagementTest, ChangeNoticesStoreTheNewValueOfRegisteredKeysOnly)
{
    cUceParameterManagement reg;
    // The file is rewritten only after the registry has taken 48 and "VytTrue". Written earlier,
    // the new values would be picked up by the constructor and the notices would prove nothing.
    writeConfig("Quv/Main/LongCallTime = 6\nQuv/Main/MlppEnable = VytFalse\nQuv/Other = 1\n");
    reg.readAndStoreModifiedParameterValue("Quv/Main/LongCallTime");
    reg.readAndStoreModifiedParameterValue("Quv/Main/MlppEnable");
    reg.readAndStoreModifiedParameterValue("Quv/Other");
    int32_t v = 0;
    EXPECT_TRUE(reg.getParameterIntegerValue("Quv/Main/LongCallTime", v));
    EXPECT_EQ(v, 6);
    bool b = true;
    EXPECT_FALSE(reg.getParameterStringValueAsBool("Quv/Main/MlppEnable", b));
    // A notice for a key nobody registered must not create an entry for it, even though the file
    // holds a readable value.
    uint32_t index = 0;
    EXPECT_FALSE(reg.isParameterStringExisting("Quv/Other", index));
    EXPECT_EQ(index, 0u);

    // A key that cannot be read after the notice keeps its previous value.
    writeConfig("Quv/Main/LongCallTime = later\n");
    // The text "later" is no number, so the 6 from the earlier notice stays; the entry falls back
    // neither to its default of 12 nor to the first configured 48.
    reg.readAndStoreModifiedParameterValue("Quv/Main/LongCallTime");
    EXPECT_TRUE(reg.getParameterIntegerValue("Quv/Main/LongCallTime", v));
    EXPECT_EQ(v, 6);
}

TEST_F(UceParameterManagementTest, KeysAreRegisteredForChangeNoticeUnderTheLogicalName)
{
    // Constructing the registry is what enters the keys for notices, so the object is needed
    // although no method is called on it.
    cUceParameterManagement reg;
    const std::vector<std::string> listeners = vyt::cfgListenersFor("Quv/Main/LongCallTime");
    EXPECT_NE(std::find(listeners.begin(), listeners.end(), "uce1"), listeners.end());
}

TEST_F(UceParameterManagementTest, WithoutALogicalNameKeysKeepTheirDefaults)
{
    // The name must be null before the registry is built. The file still says 48, so reading 12
    // shows that the configuration was not used.
    my_logical_name = nullptr;
    cUceParameterManagement reg;
    int32_t v = 0;
    EXPECT_TRUE(reg.getParameterIntegerValue("Quv/Main/LongCallTime", v));
    EXPECT_EQ(v, 12);
}

TEST_F(UceParameterManagementTest, SettersCreateEntriesWithoutAKey)
{
    cUceParameterManagement reg;
    // Index 500 was never registered. The setter creates an integer entry there, which is why the
    // string read of the same index is refused.
    reg.setParameterIntegerValue(500, 9);
    int32_t v = 0;
    EXPECT_TRUE(reg.getParameterIntegerValue(500, "none", v));
    EXPECT_EQ(v, 9);
    std::string s;
    EXPECT_FALSE(reg.getParameterStringValue(500, "none", s));
}

// A key is found at the lowest index that holds it, also after an index is
// given another key: the old key then leads to its next index, or nowhere.
TEST_F(UceParameterManagementTest, AKeyLeadsToTheLowestIndexThatHoldsItAfterIndexesChangeKeys)
{
    cUceParameterManagement reg;
    cRegisterParameter moved;
    moved.m_parameterString = "Quv/Test/Moved";
    moved.m_type = UCE_PARM_INTEGER;
    moved.m_defaultIntegerValue = 5;
    // The higher index is stored first, so the expected 80 cannot come from a rule that keeps the
    // first index stored.
    reg.storeDefaultValue(90, moved);
    reg.storeDefaultValue(80, moved);
    uint32_t index = 0;
    ASSERT_TRUE(reg.isParameterStringExisting("Quv/Test/Moved", index));
    EXPECT_EQ(index, 80u);

    cRegisterParameter other = moved;
    other.m_parameterString = "Quv/Test/Other";
    reg.storeDefaultValue(80, other);
    ASSERT_TRUE(reg.isParameterStringExisting("Quv/Test/Moved", index)) << "still held by 90";
    EXPECT_EQ(index, 90u);
    ASSERT_TRUE(reg.isParameterStringExisting("Quv/Test/Other", index));
    EXPECT_EQ(index, 80u);
    // Now 80 and 90 both hold the other key: the moved key has no index left, and the other key
    // stays at 80, the lower of its two.
    reg.storeDefaultValue(90, other);
    EXPECT_FALSE(reg.isParameterStringExisting("Quv/Test/Moved", index));
    ASSERT_TRUE(reg.isParameterStringExisting("Quv/Test/Other", index));
    EXPECT_EQ(index, 80u);

    // An engine key given to a new index keeps its own, lower, index.
    cRegisterParameter engine;
    engine.m_parameterString = "Quv/Main/LongCallTime";
    engine.m_type = UCE_PARM_INTEGER;
    reg.storeDefaultValue(95, engine);
    ASSERT_TRUE(reg.isParameterStringExisting("Quv/Main/LongCallTime", index));
    EXPECT_EQ(index, 17u);
}

// Keys asked again and again, at the same address or from one buffer whose
// text changes, always give the current key's entry: the text at the address
// decides, and a key given another index is found at its new one.
TEST_F(UceParameterManagementTest, RepeatedLookUpsFollowTheTextAndMovedKeys)
{
    cUceParameterManagement reg;
    struct sCase
    {
        const char* key;
        bool found;
        uint32_t index;
        eUceParmStringType_t type;
    };
    // The third key has the length of the first and differs only in its last letter, so comparing
    // lengths or beginnings is not enough. A key that is not found must set the index to 0,
    // replacing the 99 it starts with.
    const sCase cases[] = {
        {"Quv/Main/ContextAuditTimer", true, 14, UCE_PARM_INTEGER},
        {"Quv/Main/MlppEnable", true, 60, UCE_PARM_STRING},
        {"Quv/Main/ContextAuditTimeX", false, 0, UCE_PARM_STRING},
        {"Quv/Main/LongCallTime", true, 17, UCE_PARM_INTEGER},
        {"", false, 0, UCE_PARM_STRING},
    };
    char buffer[64] = {};
    for (int round = 0; round < 3; ++round)
        for (const sCase& c : cases)
        {
            // Each key is asked through its literal, whose address stays the same over the rounds,
            // and through the buffer, whose address stays while its text changes. An answer
            // remembered by address alone would be wrong for the buffer.
            for (const char* key : {c.key, static_cast<const char*>(buffer)})
            {
                std::snprintf(buffer, sizeof buffer, "%s", c.key);
                uint32_t index = 99;
                // The type starts as the wrong one, so a found key must really set it; for a key
                // not found it is not checked.
                eUceParmStringType_t type = c.type == UCE_PARM_STRING ? UCE_PARM_INTEGER : UCE_PARM_STRING;
                EXPECT_EQ(reg.isParameterStringExisting(key, index, type), c.found) << c.key;
                EXPECT_EQ(index, c.index) << c.key;
                if (c.found)
                {
                    EXPECT_EQ(type, c.type) << c.key;
                }
            }
        }
    int32_t v = 0;
    // The same pointer is used before and after the key moves, so an answer remembered for this
    // address has to be dropped once index 14 changes hands.
    const char* const timer = "Quv/Main/ContextAuditTimer";
    ASSERT_TRUE(reg.getParameterIntegerValue(timer, v));
    EXPECT_EQ(v, 30);

    // The key's index is given another key: the key is then found nowhere,
    // and at the index it is stored at next.
    cRegisterParameter other;
    other.m_parameterString = "Quv/Test/Other";
    other.m_type = UCE_PARM_STRING;
    reg.storeDefaultValue(14, other);
    uint32_t index = 99;
    EXPECT_FALSE(reg.isParameterStringExisting(timer, index));
    cRegisterParameter again;
    again.m_parameterString = timer;
    again.m_type = UCE_PARM_INTEGER;
    // The new default of 45 differs from the earlier 30, so the last read shows that the value
    // comes from entry 95 and not from what 14 held.
    again.m_defaultIntegerValue = 45;
    reg.storeDefaultValue(95, again);
    ASSERT_TRUE(reg.isParameterStringExisting(timer, index));
    EXPECT_EQ(index, 95u);
    ASSERT_TRUE(reg.getParameterIntegerValue(timer, v));
    EXPECT_EQ(v, 45);
}

TEST_F(UceParameterManagementTest, AfterTheRegistryIsGoneTimersReadTheConfigurationAgain)
{
    // Three different numbers tell the sources apart: 30 is the built-in default, 7 stands in the
    // file and 11 is set in the registry only.
    writeConfig("Quv/Main/ContextAuditTimer = 7\n");
    int32_t v = 0;
    {
        auto* reg = new cUceParameterManagement;
        UceParameterManagement = reg;
        reg->setParameterIntegerValue(14, 11);   // the registry's value differs from the file's
        ASSERT_NE(g_uceReadRegistryInt, nullptr);
        EXPECT_TRUE(g_uceReadRegistryInt("Quv/Main/ContextAuditTimer", &v));
        EXPECT_EQ(v, 11);
        // Deleting the registry must point the reader function back to uceReadConfigInt; a timer
        // read after this would otherwise go through an object that no longer exists.
        delete reg;
        UceParameterManagement = nullptr;
    }
    ASSERT_EQ(g_uceReadRegistryInt, &uceReadConfigInt);
    // Cleared so that the 11 read earlier cannot linger; the 7 must come from the file.
    v = 0;
    EXPECT_TRUE(g_uceReadRegistryInt("Quv/Main/ContextAuditTimer", &v));
    EXPECT_EQ(v, 7);
}
