// The provisioning configuration over a real store file: defaults, bounds,
// flag rules, single-key updates, change registration, the selector-based
// get and the configuration record.
#include "VytCfg.h"
#include "VytTestDirs.h"
#include "XdmConfiguration.h"
#include "XdmConfigurationRecord.h"
#include "XdmDigitPair.h"
#include "XdmTracing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using XDM::XdmConfiguration;

namespace
{
// Fixture that gives each test its own store file and run directory, found through two environment
// variables. SetUp sets these before the test body runs, so they are in place when a configuration
// reads. A test writes store lines with store() and then calls read() or update(); until then a
// configuration keeps the values it last took in.
class XdmConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("xdmcfg_");
        m_file = m_dir + "/config";
        setenv("VYT_CFG_FILE", m_file.c_str(), 1);
        setenv("VYT_RUN_DIR", (m_dir + "/run").c_str(), 1);
        // The store file exists from the start, so a test that writes nothing reads an empty store
        // and not a missing one.
        store("");
    }
    void TearDown() override
    {
        // Environment variables belong to the whole process; left set, they would lead later tests
        // in the same program to this test's directory.
        unsetenv("VYT_CFG_FILE");
        unsetenv("VYT_RUN_DIR");
    }
    // Truncates the file, so each call replaces the whole store and keys from an earlier call are
    // gone. The stream closes on return, which puts the lines on disk before the next read.
    void store(const std::string& lines)
    {
        std::ofstream f(m_file, std::ios::trunc);
        f << lines;
    }
    std::string m_dir;
    std::string m_file;
};
} // namespace

TEST_F(XdmConfigurationTest, DefaultsFromAnEmptyStore)
{
    XdmConfiguration c;
    // An empty store is not a failure: read() answers true and the getters below give their
    // defaults.
    ASSERT_TRUE(c.read());
    EXPECT_STREQ(c.getAlias(), "Xdm");
    EXPECT_STREQ(c.getPath(), "/tmp");
    EXPECT_EQ(c.getBreadth(), 1);
    EXPECT_EQ(c.getHomeDnCommandLimit(), 10000);
    EXPECT_EQ(c.getFirstRegisterExpireInterval(), 600);
    EXPECT_EQ(c.getMaxAssocEpNumberInChain(), 3);
    EXPECT_FALSE(c.getProcessRestartFlag());
    EXPECT_TRUE(c.getMatchAndRemoveBasedOnCallId());
    EXPECT_FALSE(c.getDAEnabled());
    // -1 is neither expected bound, so the checks also prove that the getter wrote both outputs.
    int32_t minimum = -1;
    int32_t maximum = -1;
    AucString set(68);
    c.getDnCodeDigits(minimum, maximum, set);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 0);
    // Unary minus on an AucString gives its C text. The allowed characters are there even though
    // both length bounds default to 0.
    EXPECT_STREQ(-set, "0123456789");
    c.getOfficeCountryCodeFirst(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 9);
}

TEST_F(XdmConfigurationTest, BoundsAndFlagRules)
{
    // One read takes in every case at once: the first eight lines hold numbers out of range or no
    // number at all, the last five try flag spellings.
    store("Quv/Xdm/FirstRegisterExpireInterval = 100\n"
          "Quv/Main/MaxEPsInAssociationChain = 9\n"
          "Quv/Xdm/RegisterExpireInterval = abc\n"
          "Quv/Xdm/DnCode/digits/maxLen = 20\n"
          "Quv/Xdm/LocExt/total/minLen = -4\n"
          "Quv/Xdm/OfficeCode/countryCodeFirst/max = 12\n"
          "Quv/Sip/AccessTokenLifeTime = 2\n"
          "Quv/Xdm/Breadth = 99999999999\n"
          "Quv/Xdm/ProcessRestartFlag = 1\n"
          "Quv/Xdm/ProcessAuditFlag = active\n"
          "Quv/Xdm/ProcessDLS = true\n"
          "Quv/Xdm/Registrar/EnableMultiPrimary = TRUE\n"
          "Quv/Sip/AuthEnabled = yes\n");
    XdmConfiguration c;
    // A value out of range or unreadable does not fail the read; it is replaced, as the checks
    // below show.
    ASSERT_TRUE(c.read());
    // 100 lies under the lower bound and is raised to 300.
    EXPECT_EQ(c.getFirstRegisterExpireInterval(), 300);
    // 9 lies over the upper bound and is lowered to 5.
    EXPECT_EQ(c.getMaxAssocEpNumberInChain(), 5);
    // "abc" is no number; the getter answers a usable 60 and not 0.
    EXPECT_EQ(c.getRegisterExpireInterval(), 60);
    EXPECT_EQ(c.getAccessTokenLifeTime(), 5);
    // 99999999999 is past the 32-bit maximum of 2147483647. Merely cutting it to 32 bits would
    // give 1215752191, a plausible but wrong number, so the value has to stop at the maximum.
    EXPECT_EQ(c.getBreadth(), INT32_MAX);   // never wraps round
    int32_t minimum = -1;
    int32_t maximum = -1;
    AucString set(68);
    // A stored maximum of 20 comes back as 15; in the next rule a stored minimum of -4 comes back
    // as 0.
    c.getDnCodeDigits(minimum, maximum, set);
    EXPECT_EQ(maximum, 15);
    c.getLocationExtension(minimum, maximum, set);
    EXPECT_EQ(minimum, 0);
    c.getOfficeCountryCodeFirst(minimum, maximum);
    EXPECT_EQ(maximum, 9);
    // Table flags: only "VytTrue", "1" and "active" are true.
    EXPECT_TRUE(c.getProcessRestartFlag());
    EXPECT_TRUE(c.getProcessAuditFlag());
    EXPECT_FALSE(c.getProcessDLS());
    EXPECT_FALSE(c.getMultiPrimaryFlag());
    // A key the signalling side reads too follows its rule.
    EXPECT_TRUE(c.getDAEnabled());
    // Once bounded, every value is within its bounds.
    EXPECT_TRUE(c.normalize());
}

// Every getter traces what it answers; a flag as 0 or 1, also the flag read
// by the signalling side's rule, whose stored text is not what it answers.
TEST_F(XdmConfigurationTest, FlagGettersTraceTheirAnswerAsZeroOrOne)
{
    // "yes" is true by the signalling rule but would be false by the table rule, and its text
    // differs from "1". The trace therefore shows whether the answer or the stored text was
    // printed.
    store("Quv/Sip/AuthEnabled = yes\n"
          "Quv/Xdm/ProcessRestartFlag = active\n");
    XdmConfiguration c;
    ASSERT_TRUE(c.read());
    // The switch is static and outlasts this configuration object, so it has to be turned off
    // again before the test ends.
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    // The getters must run while stdout is captured. Their answers are kept and checked only after
    // the capture ends, so that failure messages reach the real output.
    const bool digest = c.getDAEnabled();
    const bool restart = c.getProcessRestartFlag();
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_TRUE(digest);
    EXPECT_TRUE(restart);
    EXPECT_NE(traced.find("> Quv/Sip/AuthEnabled = 1"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("Quv/Sip/AuthEnabled = yes"), std::string::npos) << traced;
    EXPECT_NE(traced.find("> Quv/Xdm/ProcessRestartFlag = 1"), std::string::npos) << traced;
}

TEST_F(XdmConfigurationTest, DirectFlagReadFollowsTheSignallingRule)
{
    struct sCase
    {
        const char* stored;
        bool value;
    };
    // "VytFalse", "NO" and "no" give false, the other texts true. "VytFalseX" shows that the whole
    // text is compared and not just its start. "0" is true here, whereas a table flag takes only
    // "VytTrue", "1" and "active" as true.
    const sCase cases[] = {{"VytFalse", false}, {"NO", false}, {"no", false}, {"VytTrue", true},
                           {"0", true},         {"VytFalseX", true}, {"active", true}};
    for (const sCase& c : cases)
    {
        store(std::string("Quv/Sip/SomeFlag = ") + c.stored + "\n");
        // Starts as the opposite of the expected answer, so a call that succeeds without writing
        // the flag is caught.
        bool value = !c.value;
        // A static call: it goes to the store without a configuration object or an earlier read(),
        // so each newly stored line is seen at once.
        ASSERT_TRUE(XdmConfiguration::readVytParameter(value, "Quv/Sip/SomeFlag"));
        EXPECT_EQ(value, c.value) << c.stored;
    }
    // A key that cannot be read: false, the flag untouched.
    bool missing = true;
    EXPECT_FALSE(XdmConfiguration::readVytParameter(missing, "Quv/Sip/NotThere"));
    EXPECT_TRUE(missing);
    store("Quv/Sip/Text = hello\n");
    AucString text(32);
    ASSERT_TRUE(XdmConfiguration::readVytParameter(text, "Quv/Sip/Text"));
    EXPECT_STREQ(-text, "hello");
    // Unlike the flag form, the text form answers true for a key that is not in the store and
    // empties the output; the "hello" of the previous call must not remain.
    ASSERT_TRUE(XdmConfiguration::readVytParameter(text, "Quv/Sip/Other"));
    EXPECT_STREQ(-text, "");
}

TEST_F(XdmConfigurationTest, UpdatesOneKeyOrAll)
{
    XdmConfiguration c;
    // Before the first full read a table key goes to the base: not one of its keys.
    EXPECT_FALSE(c.update("Quv/Xdm/Breadth"));
    ASSERT_TRUE(c.read());
    // Both keys change in the file but only Breadth is named in the next update, so Alias keeps
    // its old value until the full update further down.
    store("Quv/Xdm/Breadth = 2\nQuv/Xdm/Alias = Prov\n");
    ASSERT_TRUE(c.update("Quv/Xdm/Breadth"));
    EXPECT_EQ(c.getBreadth(), 2);
    EXPECT_STREQ(c.getAlias(), "Xdm");   // the other key not re-read
    EXPECT_FALSE(c.update("Quv/Other/Key"));
    EXPECT_TRUE(c.update("Quv/Auc/Query"));   // a leading part of a base key
    // An empty name stands for all keys; only now does the stored Alias "Prov" replace "Xdm".
    ASSERT_TRUE(c.update(""));
    EXPECT_STREQ(c.getAlias(), "Prov");
    std::list<AucString> names;
    c.getVytParameterNames(names);
    // Adding or removing a parameter changes this count, and a new name that sorts before the
    // front one changes the next check as well.
    EXPECT_EQ(names.size(), 114u);
    EXPECT_STREQ(-names.front(), "Quv/Dlp/EnumTranslationOnAllCalls");   // byte-wise order
    // The file still holds Breadth = 2, so the 1 that follows shows that clear() goes back to the
    // defaults without reading the store.
    ASSERT_TRUE(c.clear());
    EXPECT_EQ(c.getBreadth(), 1);
}

// A key changed while the process runs: the next read of its number or flag
// gives the new value (bounded again), after a one-key update, a full update
// and a clear, and the selector-based get agrees with the named getter.
TEST_F(XdmConfigurationTest, AChangedKeyIsSeenByTheNextRead)
{
    // One row is a key, two stored texts and the value expected after each. The reader is a plain
    // function pointer, which the lambdas below convert to because they capture nothing.
    struct sCase
    {
        const char* key;
        const char* first;
        const char* second;
        int32_t (*read)(const XdmConfiguration&);
        int32_t firstValue;
        int32_t secondValue;
    };
    const auto number = [](const XdmConfiguration& c) { return c.getMaximumRegistrationRenewal(); };
    const auto bounded = [](const XdmConfiguration& c) { return c.getFirstRegisterExpireInterval(); };
    const auto capped = [](const XdmConfiguration& c) { return c.getMaxAssocEpNumberInChain(); };
    // Flags are cast to int32_t so that they share the value columns with the numbers.
    const auto table = [](const XdmConfiguration& c) { return static_cast<int32_t>(c.getProcessAuditFlag()); };
    const auto multi = [](const XdmConfiguration& c) { return static_cast<int32_t>(c.getMultiPrimaryFlag()); };
    // The bounded rows prove that an update applies the bounds again: 100 is read as 300 and 9 as
    // 5, just as after a full read.
    const sCase cases[] = {
        {"Quv/Xdm/MaxRegistrationRenewal", "700", "800", number, 700, 800},
        {"Quv/Xdm/FirstRegisterExpireInterval", "400", "100", bounded, 400, 300},
        {"Quv/Main/MaxEPsInAssociationChain", "3", "9", capped, 3, 5},
        {"Quv/Xdm/ProcessAuditFlag", "VytFalse", "active", table, 0, 1},
        {"Quv/Xdm/Registrar/EnableMultiPrimary", "VytTrue", "VytFalse", multi, 1, 0},
    };
    for (const sCase& k : cases)
    {
        store("");
        XdmConfiguration c;
        ASSERT_TRUE(c.read());
        // Taken while the store is empty, so this is the default that clear() must bring back at
        // the end of the round.
        const int32_t defaultValue = k.read(c);
        store(std::string(k.key) + " = " + k.first + "\n");
        // The first value arrives by the one-key path, the second by the full update. A getter
        // that held on to an earlier number would fail at the second check.
        ASSERT_TRUE(c.update(k.key)) << k.key;
        EXPECT_EQ(k.read(c), k.firstValue) << k.key;
        store(std::string(k.key) + " = " + k.second + "\n");
        ASSERT_TRUE(c.update("")) << k.key;
        EXPECT_EQ(k.read(c), k.secondValue) << k.key;
        // The second value is still in the file here; going back to the default must not depend on
        // the store being empty.
        ASSERT_TRUE(c.clear());
        EXPECT_EQ(k.read(c), defaultValue) << k.key;
    }
    // A selector get that still answered from the first read would give 7 where the named getter
    // gives 8.
    store("Quv/Xdm/Breadth = 7\n");
    XdmConfiguration c;
    ASSERT_TRUE(c.read());
    store("Quv/Xdm/Breadth = 8\n");
    ASSERT_TRUE(c.update("Quv/Xdm/Breadth"));
    int32_t breadth = 0;
    ASSERT_TRUE(c.get(XDM::XdmCfgBreadth, breadth));
    EXPECT_EQ(breadth, 8);
    EXPECT_EQ(c.getBreadth(), 8);
}

TEST_F(XdmConfigurationTest, RegistersEveryKeyForChanges)
{
    XdmConfiguration c;
    AucString name(32);
    name = "XdmTest1";
    ASSERT_TRUE(c.registerNotify(name));
    // Registration leaves a text file named after the listener in the run directory, with one key
    // or pattern per line.
    std::ifstream f(m_dir + "/run/cfg-listeners/XdmTest1");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The newline is part of the searched text, so an entry cannot pass merely because it is the
    // leading part of a longer key.
    for (const char* key : XdmConfiguration::m_notifyList)
        EXPECT_NE(all.find(std::string(key) + "\n"), std::string::npos) << key;
    // The Quv/Xdm area as one pattern, then the twelve keys outside it.
    ASSERT_EQ(XdmConfiguration::m_notifyListCount, 13);
    // The count is held apart from the array, so both are checked; a new entry in the list must
    // change the two together.
    ASSERT_EQ(std::size(XdmConfiguration::m_notifyList), 13u);
    EXPECT_STREQ(XdmConfiguration::m_notifyList[0], "Quv/Xdm/*");
    EXPECT_STREQ(XdmConfiguration::m_notifyList[1], "Quv/Main/OwnCountryCode");
    EXPECT_STREQ(XdmConfiguration::m_notifyList[12], "Quv/Xla/ConvertIntlToGnf");
    // The trace flags are registered under the same name all the same.
    EXPECT_NE(all.find("Vyt/Trace/*\n"), std::string::npos) << all;
    // The store's own notifier hears this process for every key of the
    // table, and for its trace flags; and for none once it unregistered.
    auto heard = [](const std::string& key) {
        const std::vector<std::string> names = vyt::cfgListenersFor(key);
        return std::find(names.begin(), names.end(), "XdmTest1") != names.end();
    };
    // Ties the default table to the notify list: a key added to the table outside Quv/Xdm fails
    // here until the list names it too.
    for (const auto& [key, value] : XdmConfiguration::defaults())
        EXPECT_TRUE(heard(key)) << key;
    EXPECT_TRUE(heard("Vyt/Trace/XDM"));
    // A key neither listed nor under a pattern must stay silent, so registration is not simply for
    // everything.
    EXPECT_FALSE(heard("Quv/Sip/CentralSbcSupport"));
    ASSERT_TRUE(c.unregisterNotify(name));
    EXPECT_FALSE(heard("Quv/Xdm/Breadth"));
    EXPECT_FALSE(heard("Quv/Main/OwnCountryCode"));
    EXPECT_FALSE(heard("Vyt/Trace/XDM"));
    // A stream that could not open yields an empty text, so the check holds whether unregistering
    // empties the file or removes it.
    std::ifstream after(m_dir + "/run/cfg-listeners/XdmTest1");
    std::string left((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
    EXPECT_EQ(left.find("Vyt/Trace/*"), std::string::npos) << left;
    AucString bad(32);
    // A name with a blank in it is refused with false.
    bad = "bad name";
    EXPECT_FALSE(c.registerNotify(bad));
}

TEST_F(XdmConfigurationTest, SelectorGetAndRecord)
{
    // Longer than both the caller's buffer and the record's path field, so each way of copying it
    // out has to cut it.
    const std::string longPath(100, 'p');
    store("Quv/Xdm/Path = " + longPath + "\nQuv/Xdm/DnCode/npa/maxLen = 4\nQuv/Xdm/Alias = AVeryLongAliasName\n");
    XdmConfiguration c;
    ASSERT_TRUE(c.read());
    char path[80];
    // The fill makes an overrun visible: 67 characters and the terminator take indexes 0 to 67, so
    // index 68 must still hold 'x'.
    std::memset(path, 'x', sizeof(path));
    ASSERT_TRUE(c.get(XDM::XdmCfgPath, path));
    EXPECT_EQ(std::string(path), longPath.substr(0, 67));
    EXPECT_EQ(path[68], 'x');   // 68 bytes written, not more
    // A null destination is accepted and answers true. The cast selects the char* overload.
    EXPECT_TRUE(c.get(XDM::XdmCfgPath, static_cast<char*>(nullptr)));
    EXPECT_FALSE(c.get(XDM::XdmCfgBreadth, path));
    // Filled beforehand to show that a refused selector still resets its outputs: both bounds to 0
    // and the set to empty.
    int32_t minimum = 7;
    int32_t maximum = 7;
    AucString set(68);
    set = "x";
    EXPECT_FALSE(c.get(XDM::XdmCfgBreadth, minimum, maximum, set));
    EXPECT_EQ(minimum + maximum, 0);
    EXPECT_STREQ(-set, "");
    // Only the maximum is stored for this rule; the character set comes from the default.
    ASSERT_TRUE(c.get(XDM::XdmCfgDnCodeNpa, minimum, maximum, set));
    EXPECT_EQ(maximum, 4);
    EXPECT_STREQ(-set, "0123456789");
    int32_t value = 5;
    // Alias is text, so the number form refuses it and sets the output to 0 instead of leaving the
    // 5.
    EXPECT_FALSE(c.get(XDM::XdmCfgAlias, value));
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(c.get(XDM::XdmCfgReconnectInterval, value));
    EXPECT_EQ(value, 1);
    // The upper bound is inclusive: with the stored maximum of 4, a 4 is in range and a 5 is not.
    XDM::XdmDigitPair rule;
    ASSERT_TRUE(c.get(XDM::XdmCfgDnCodeNpa, rule));
    EXPECT_TRUE(rule.inRange(4));
    EXPECT_FALSE(rule.inRange(5));

    XdmConfiguration_t r;
    // Set before the fill, since the checks further down expect exactly these values to survive
    // it.
    r.setDefaultContactUri("sip:kept@x");
    r.setLineNpa(1, 2, "9");
    ASSERT_TRUE(c.get(r));
    EXPECT_EQ(std::string(r.m_path), longPath.substr(0, 67));
    EXPECT_STREQ(r.m_alias, "AVeryLongAliasN");   // 15 characters
    EXPECT_EQ(r.m_dnCodeNpa.m_maximum, 4);
    EXPECT_STREQ(r.m_dnCodeNpa.m_characters, "0123456789");
    EXPECT_EQ(r.m_officeExchangeFirst.m_maximum, 9);
    // This rule has bounds but no character set, so the record's characters are empty and not the
    // ten digits.
    EXPECT_STREQ(r.m_officeExchangeFirst.m_characters, "");
    EXPECT_EQ(r.m_homeDnCommandLimit, 10000);
    EXPECT_EQ(r.m_maxAssocEpNumberInChain, 3);
    EXPECT_EQ(r.m_firstRegisterExpireInterval, 600);
    // Fields the configuration does not fill keep what the record held.
    EXPECT_STREQ(r.m_defaultContactUri, "sip:kept@x");
    EXPECT_EQ(r.m_lineNpa.m_maximum, 2);
    r.clear();
    // A cleared record is not one filled with defaults: the chain limit becomes 5 where the
    // configuration's default is 3, and the command limit 0 where it is 10000.
    EXPECT_EQ(r.m_maxAssocEpNumberInChain, 5);
    EXPECT_EQ(r.m_homeDnCommandLimit, 0);
    EXPECT_STREQ(r.m_dnCodeNewDigits.m_characters, "");
    r.setDnCodeDigits(1, 2, "12");
    // The setter with two bounds takes no characters and leaves the set empty.
    r.setOfficeAreaCodeFirst(3, 4);
    EXPECT_STREQ(r.m_officeAreaCodeFirst.m_characters, "");
    // A null text is accepted and empties the field.
    r.setAlias(nullptr);
    EXPECT_STREQ(r.m_alias, "");
}

// Filling a record sets every field the configuration holds a key for to
// that key's value and leaves the others as the record had them: each field
// is first given a value no key has, then compared with the configuration's
// named getter (or with that value, for the fields no key fills).
TEST_F(XdmConfigurationTest, FillingARecordSetsEveryKeyedFieldAndOnlyThose)
{
    // Stored values that differ from the defaults, such as 2 where Breadth defaults to 1, so the
    // fill is seen to use what was read.
    store("Quv/Xdm/Breadth = 2\nQuv/Xdm/MaxDeviceContacts = 17\nQuv/Xdm/Alias = Node7\n");
    XdmConfiguration c;
    ASSERT_TRUE(c.read());
    using R = XdmConfiguration_t;
    // Pairs a record field with its getter through member pointers, so one loop can mark the
    // fields and another compare them; the text names the field in a failure message.
    struct sInt
    {
        int32_t R::*m_field;
        int32_t (XdmConfiguration::*m_getter)() const;
        const char* m_what;
    };
    // A keyed number field is marked and compared only if it has a row here, so a new one needs
    // its own.
    const sInt ints[] = {
        {&R::m_breadth, &XdmConfiguration::getBreadth, "breadth"},
        {&R::m_homeDnBoundary, &XdmConfiguration::getHomeDnBoundary, "home DN boundary"},
        {&R::m_homeDnCommandLimit, &XdmConfiguration::getHomeDnCommandLimit, "home DN command limit"},
        {&R::m_queryMaxSize, &XdmConfiguration::getQueryMaxSize, "query maximum size"},
        {&R::m_reconnectInterval, &XdmConfiguration::getReconnectInterval, "reconnect interval"},
        {&R::m_registerExpireInterval, &XdmConfiguration::getRegisterExpireInterval, "register expire interval"},
        {&R::m_firstRegisterExpireInterval, &XdmConfiguration::getFirstRegisterExpireInterval, "first expire"},
        {&R::m_registerExpireDelay, &XdmConfiguration::getRegisterExpireDelay, "register expire delay"},
        {&R::m_maximumUnregisterCount, &XdmConfiguration::getMaximumUnregisterCount, "unregister count"},
        {&R::m_maximumDeviceContacts, &XdmConfiguration::getMaximumDeviceContacts, "device contacts"},
        {&R::m_maximumKeysetContacts, &XdmConfiguration::getMaximumKeysetContacts, "keyset contacts"},
        {&R::m_maximumNonKeysetContacts, &XdmConfiguration::getMaximumNonKeysetContacts, "non-keyset contacts"},
        {&R::m_auditQueueThreshold, &XdmConfiguration::getAuditQueueThreshold, "audit queue threshold"},
        {&R::m_maximumBlock, &XdmConfiguration::getMaximumBlock, "database block"},
        {&R::m_maximumRegistrationRenewal, &XdmConfiguration::getMaximumRegistrationRenewal, "renewal"},
        {&R::m_maximumNotifyEndpoints, &XdmConfiguration::getMaximumNotifyEndpoints, "notify endpoints"},
        {&R::m_maxAssocEpNumberInChain, &XdmConfiguration::getMaxAssocEpNumberInChain, "association chain"},
    };
    struct sRule
    {
        XdmDigitPair_t R::*m_field;
        void (XdmConfiguration::*m_getter)(int32_t&, int32_t&, AucString&) const;
        const char* m_what;
    };
    const sRule rules[] = {
        {&R::m_dnCodeCountryCode, &XdmConfiguration::getDnCodeCountryCode, "DN code country code"},
        {&R::m_dnCodeNpa, &XdmConfiguration::getDnCodeNpa, "DN code NPA"},
        {&R::m_dnCodeDigits, &XdmConfiguration::getDnCodeDigits, "DN code digits"},
        {&R::m_routeDigitsToInsert, &XdmConfiguration::getRouteDigitsToInsert, "route digits"},
        {&R::m_prefixDigits, &XdmConfiguration::getPrefixDigits, "prefix digits"},
        {&R::m_officeCountryCode, &XdmConfiguration::getOfficeCountryCode, "office country code"},
        {&R::m_officeAreaCode, &XdmConfiguration::getOfficeAreaCode, "office area code"},
        {&R::m_officeDigits, &XdmConfiguration::getOfficeDigits, "office digits"},
        {&R::m_homeDnDigits, &XdmConfiguration::getHomeDnDigits, "home DN digits"},
        {&R::m_locationCode, &XdmConfiguration::getLocationCode, "location code"},
        {&R::m_locationExtension, &XdmConfiguration::getLocationExtension, "location extension"},
        {&R::m_lataDigits, &XdmConfiguration::getLataDigits, "LATA digits"},
        {&R::m_callingLocation, &XdmConfiguration::getCallingLocation, "calling location"},
        {&R::m_genDestAccessCode, &XdmConfiguration::getGenDestAccessCode, "access code"},
        {&R::m_dnCodeNewDigits, &XdmConfiguration::getDnCodeNewDigits, "DN code new digits"},
        {&R::m_codeProcessDigitsToInsert, &XdmConfiguration::getCodeProcessDigitsToInsert, "digits to insert"},
    };
    // Rules without a character set; their getters have no third output, hence a table separate
    // from the one above.
    struct sPair
    {
        XdmDigitPair_t R::*m_field;
        void (XdmConfiguration::*m_getter)(int32_t&, int32_t&) const;
        const char* m_what;
    };
    const sPair pairs[] = {
        {&R::m_officeCountryCodeFirst, &XdmConfiguration::getOfficeCountryCodeFirst, "country code first"},
        {&R::m_officeAreaCodeFirst, &XdmConfiguration::getOfficeAreaCodeFirst, "area code first"},
        {&R::m_officeExchangeFirst, &XdmConfiguration::getOfficeExchangeFirst, "exchange first"},
        {&R::m_locationCodeL0, &XdmConfiguration::getLocationCodeL0, "level 0"},
        {&R::m_locationCodeL1, &XdmConfiguration::getLocationCodeL1, "level 1"},
        {&R::m_locationCodeL2, &XdmConfiguration::getLocationCodeL2, "level 2"},
        {&R::m_locationCodeSkip, &XdmConfiguration::getLocationCodeSkip, "skip"},
        {&R::m_codeProcessDigitPosition, &XdmConfiguration::getCodeProcessDigitPosition, "digit position"},
        {&R::m_codeProcessDigitsToDelete, &XdmConfiguration::getCodeProcessDigitsToDelete, "digits to delete"},
    };
    // The mark for a field not yet filled. If the fill skipped a keyed field, the 77777 would stay
    // and differ from the getter's answer.
    constexpr int32_t kUnkeyed = 77777;
    XdmConfiguration_t r;
    for (const sInt& f : ints)
        r.*f.m_field = kUnkeyed;
    for (const sRule& f : rules)
        (r.*f.m_field).set(kUnkeyed, kUnkeyed, "z");
    // The "z" is set for these rules too, although they have no set: the fill must empty the
    // characters, not just write the bounds.
    for (const sPair& f : pairs)
        (r.*f.m_field).set(kUnkeyed, kUnkeyed, "z");
    r.setAlias("zz"), r.setPath("zz"), r.setOwnCountryCode("zz"), r.setGnfPrefixReplacement("zz");
    r.setDefaultContactUri("zz");
    r.setSwitchType(static_cast<AucSwitchTypeEnum>(5));
    r.setNumberPlanType(static_cast<AucNumberPlanTypeEnum>(6));
    // A flag has no spare value to serve as a mark, so true is used. The restart flag's default is
    // false, so it would show if the fill missed it.
    r.setProcessRestart(true), r.setTranslationOnAllCalls(true), r.setProcessAudit(true), r.setEndpointAudit(true);
    r.setMinimumSessions(kUnkeyed), r.setPbxSupport(kUnkeyed);
    r.setLineNpa(kUnkeyed, kUnkeyed, "z"), r.setLineDigits(kUnkeyed, kUnkeyed, "z");
    r.setLineTotalDigits(kUnkeyed, kUnkeyed, "z");

    ASSERT_TRUE(c.get(r));

    // Checked against literal numbers, because comparing field with getter alone would pass if
    // both held the same wrong value.
    EXPECT_EQ(r.m_breadth, 2);
    EXPECT_EQ(r.m_maximumDeviceContacts, 17);
    for (const sInt& f : ints)
        EXPECT_EQ(r.*f.m_field, (c.*f.m_getter)()) << f.m_what;
    for (const sRule& f : rules)
    {
        int32_t minimum = 0;
        int32_t maximum = 0;
        AucString set(68);
        (c.*f.m_getter)(minimum, maximum, set);
        const XdmDigitPair_t& got = r.*f.m_field;
        EXPECT_EQ(got.m_minimum, minimum) << f.m_what;
        EXPECT_EQ(got.m_maximum, maximum) << f.m_what;
        EXPECT_STREQ(got.m_characters, -set) << f.m_what;
    }
    for (const sPair& f : pairs)
    {
        int32_t minimum = 0;
        int32_t maximum = 0;
        (c.*f.m_getter)(minimum, maximum);
        const XdmDigitPair_t& got = r.*f.m_field;
        EXPECT_EQ(got.m_minimum, minimum) << f.m_what;
        EXPECT_EQ(got.m_maximum, maximum) << f.m_what;
        EXPECT_STREQ(got.m_characters, "") << f.m_what;
    }
    EXPECT_STREQ(r.m_alias, "Node7");
    EXPECT_STREQ(r.m_path, c.getPath());
    EXPECT_STREQ(r.m_ownCountryCode, c.getOwnCountryCode());
    EXPECT_STREQ(r.m_gnfPrefixReplacement, c.getGnfPrefixReplacement());
    EXPECT_EQ(r.m_switchType, c.getSwitchType());
    EXPECT_EQ(r.m_numberPlanType, c.getNumberPlanType());
    EXPECT_EQ(r.m_processRestart, c.getProcessRestartFlag());
    EXPECT_EQ(r.m_translationOnAllCalls, c.getTranslationOnAllCalls());
    // No key fills these.
    EXPECT_STREQ(r.m_defaultContactUri, "zz");
    EXPECT_TRUE(r.m_processAudit);
    EXPECT_TRUE(r.m_endpointAudit);
    EXPECT_EQ(r.m_minimumSessions, kUnkeyed);
    EXPECT_EQ(r.m_pbxSupport, kUnkeyed);
    // The three line rules have no key, so the marks set before the fill must still be there.
    for (const XdmDigitPair_t* line : {&r.m_lineNpa, &r.m_lineDigits, &r.m_lineTotalDigits})
    {
        EXPECT_EQ(line->m_maximum, kUnkeyed);
        EXPECT_STREQ(line->m_characters, "z");
    }
}
