// Cause conversion in both directions: the built-in tables, the operator's
// reason table, Reason headers and the context settings that steer them.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipConvertCause.h"
#include "sipControl.h"
#include "sipBaseCallpAppl.h"
#include "sipPrecedenceSettings.h"
#include "sipReasonTbl.h"
#include "sipTrace.h"
#include "uceTestMsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <memory>
#include <sstream>
#include <string>

namespace
{
std::unique_ptr<cSip> response(int code, const std::string& extra)
{
    static const bool init = [] {
        wibSpiInit();
        return true;
    }();
    (void)init;
    std::string t = "SIP/2.0 " + std::to_string(code) +
                    " Whatever\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK1\r\n"
                    "From: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>;tag=tt\r\nCall-ID: c1\r\n"
                    "CSeq: 1 INVITE\r\n" +
                    extra + "Content-Length: 0\r\n\r\n";
    auto s = std::make_unique<cSip>();
    s->parse(t.data(), static_cast<int>(t.size()));
    return s;
}

class ConvertCauseTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        sipSetReasonTable({});
        sipControl.m_responseCodeForCauseValue18 = 408;
    }
    static void addReason(uint32_t id, int32_t type, int32_t prim, int32_t sec)
    {
        cSipReason r;
        r.reasonType = type;
        r.primCauseId = prim;
        r.secCauseId = sec;
        tSipReasonTable table = *sipReasonTable();
        table[id] = r;
        sipSetReasonTable(std::move(table));
    }
    cSipContext m_ctx;
};
}  // namespace

TEST_F(ConvertCauseTest, CauseToSipBuiltInAndInternal)
{
    struct
    {
        int cause;
        int code;
    } const cases[] = {
        {1, 404}, {17, 486}, {18, 408}, {21, 403}, {28, 484}, {34, 408}, {0, 500},    {16, 487},
        {99, 500}, {102, 504}, {127, 500}, {382, 580}, {482, 482}, {483, 403}, {200, 500}, {-5, 500},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertToSipCause(&m_ctx, static_cast<eUceCauseValue>(c.cause)), c.code) << c.cause;
}

TEST_F(ConvertCauseTest, CauseToSipReasonTable)
{
    addReason(34, 2, 0, 486);
    addReason(17, 2, 0, 0);
    addReason(19, 2, 0, 603);
    addReason(483, 2, 0, 486);
    // 34 always answers 408; an entry without a secondary code keeps the
    // built-in answer; internal causes never consult the table.
    EXPECT_EQ(ConvertToSipCause(&m_ctx, static_cast<eUceCauseValue>(34)), 408);
    EXPECT_EQ(ConvertToSipCause(&m_ctx, static_cast<eUceCauseValue>(17)), 486);
    EXPECT_EQ(ConvertToSipCause(&m_ctx, static_cast<eUceCauseValue>(19)), 603);
    EXPECT_EQ(ConvertToSipCause(&m_ctx, static_cast<eUceCauseValue>(483)), 403);
    // The endpoint that sends no Reason takes the built-in table only.
    m_ctx.m_bits.m_xlaEpAttrNotSendReason = 1;
    EXPECT_EQ(ConvertToSipCause(&m_ctx, static_cast<eUceCauseValue>(19)), 480);
}

TEST_F(ConvertCauseTest, CauseEighteenOnNetworkPickupLeg)
{
    sipControl.m_responseCodeForCauseValue18 = 480;
    m_ctx.setApplKind(SIP_APPL_QSIG);
    m_ctx.setUaType(UA_CLIENT);
    EXPECT_EQ(ConvertToSipCause(&m_ctx, static_cast<eUceCauseValue>(18)), 480);
    m_ctx.setUaType(UA_SERVER);
    EXPECT_EQ(ConvertToSipCause(&m_ctx, static_cast<eUceCauseValue>(18)), 408);
}

TEST_F(ConvertCauseTest, SipToCauseBuiltIn)
{
    struct
    {
        int code;
        int cause;
    } const cases[] = {
        {404, 1},  {408, 102}, {480, 18}, {486, 17}, {487, 31}, {499, 31},  {503, 41},
        {580, 382}, {603, 21}, {606, 31}, {607, 31}, {700, 31}, {-1, 31},   {16, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertToIsupCause(&m_ctx, c.code, nullptr), c.cause) << c.code;
}

TEST_F(ConvertCauseTest, SipToCauseReasonTableFillsUnmappedCodesOnly)
{
    addReason(499, 1, 44, 0);  // Q.850 entry: its primary id
    addReason(498, 2, 0, 47);  // SIP entry: its secondary id
    addReason(497, 2, 0, 0);   // nothing usable
    addReason(486, 2, 0, 47);  // a mapped code keeps its table value
    addReason(700, 2, 0, 47);  // beyond the table: not consulted
    EXPECT_EQ(ConvertToIsupCause(&m_ctx, 499, nullptr), 44);
    EXPECT_EQ(ConvertToIsupCause(&m_ctx, 498, nullptr), 47);
    EXPECT_EQ(ConvertToIsupCause(&m_ctx, 497, nullptr), 31);
    EXPECT_EQ(ConvertToIsupCause(&m_ctx, 486, nullptr), 17);
    EXPECT_EQ(ConvertToIsupCause(&m_ctx, 700, nullptr), 31);

    bool found = false;
    bool tried = false;
    EXPECT_EQ(sipTryUsingReasonTable(497, found, tried), 31);
    EXPECT_TRUE(tried);
    EXPECT_FALSE(found);
}

TEST_F(ConvertCauseTest, SipToCauseFromReasonHeaderWhenEndpointPassesIt)
{
    auto two = response(486, "Reason: Q.850;cause=21\r\nReason: SIP;cause=600\r\nReason: Q.850;cause=34\r\n");
    auto bad = response(486, "Reason: Q.850;cause=200\r\n");
    EXPECT_EQ(ConvertToIsupCause(&m_ctx, 486, two.get()), 17);
    m_ctx.m_bits.m_xlaEpAttrPassReasonHdr = 1;
    EXPECT_EQ(ConvertToIsupCause(&m_ctx, 486, two.get()), 34);  // the last valid Q.850 cause
    EXPECT_EQ(ConvertToIsupCause(&m_ctx, 486, bad.get()), 17);  // out of range: ignored
    // Without a usable Reason the reason table is asked before the built-in table.
    addReason(486, 2, 0, 47);
    EXPECT_EQ(ConvertToIsupCause(&m_ctx, 486, bad.get()), 47);
}

// A Reason header whose Q.850 cause is no decimal number gives no cause:
// neither its leading digits nor a zero are taken, and the next source of
// the cause (here the built-in table) decides.
TEST_F(ConvertCauseTest, ReasonCauseTextsThatAreNoNumberAreIgnored)
{
    m_ctx.m_bits.m_xlaEpAttrPassReasonHdr = 1;
    struct
    {
        const char* reason;
        int cause;
    } const cases[] = {
        {"Reason: Q.850;cause=21\r\n", 21},
        {"Reason: Q.850;cause=21abc\r\n", 17},
        {"Reason: Q.850;cause=abc\r\n", 17},
        {"Reason: Q.850;cause=34\r\nReason: Q.850;cause=x9\r\n", 34},
    };
    for (const auto& c : cases)
    {
        auto busy = response(486, c.reason);
        EXPECT_EQ(ConvertToIsupCause(&m_ctx, 486, busy.get()), c.cause) << c.reason;
    }
}

// Cause 18 of a call with precedence is answered from the built-in table
// while MLPP is on, whatever the reason table says; the precedence comes
// from the INVITE's Resource-Priority as the application reads it. Other
// causes, routine calls and MLPP off consult the reason table.
TEST_F(ConvertCauseTest, CauseEighteenOfAPrecedenceCallTakesTheBuiltInAnswer)
{
    addReason(18, 2, 0, 486);
    addReason(19, 2, 0, 603);
    struct
    {
        const char* name;
        const char* resourcePriority;
        bool mlppAtRelease;
        int code18;
    } const cases[] = {
        {"precedence call", "Resource-Priority: uc-000000.4\r\n", true, 408},
        {"routine call", "Resource-Priority: uc-000000.0\r\n", true, 486},
        {"no Resource-Priority", "", true, 486},
        {"precedence call, MLPP off at the release", "Resource-Priority: uc-000000.4\r\n", false, 486},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const siptest::cPrecedenceSettings settings;
        cSipContext ctx;
        ctx.setApplKind(SIP_APPL_BASIC_CALL);
        cSipBaseCallpAppl appl;
        auto invite = uceRequest("INVITE", c.resourcePriority);
        ASSERT_EQ(appl.sipReadInviteResourcePriority(*invite, &ctx), 0);
        sipCmnControl.m_mllpFeature = c.mlppAtRelease;
        EXPECT_EQ(ConvertToSipCause(&ctx, static_cast<eUceCauseValue>(18)), c.code18);
        EXPECT_EQ(ConvertToSipCause(&ctx, static_cast<eUceCauseValue>(19)), 603);
    }
}

// Each valid Q.850 cause of the Reason headers is traced as the walk takes
// it; the last one is the result.
TEST_F(ConvertCauseTest, EveryValidReasonCauseIsTracedAsItIsTaken)
{
    auto two = response(486, "Reason: Q.850;cause=21\r\nReason: SIP;cause=600\r\nReason: Q.850;cause=200\r\n"
                             "Reason: Q.850;cause=34\r\n");
    m_ctx.m_bits.m_xlaEpAttrPassReasonHdr = 1;
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::size_t from = vyttest::readFile(path).size();
    EXPECT_EQ(ConvertToIsupCause(&m_ctx, 486, two.get()), 34);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string all = vyttest::readFile(path);
    const std::string lines = all.size() > from ? all.substr(from) : std::string();
    const char* const taken[] = {
        "ConvertToIsupCause Using Reason Header Q850 cause sipResponseCode=486, isupCauseValue=21\n",
        "ConvertToIsupCause Using Reason Header Q850 cause sipResponseCode=486, isupCauseValue=34\n",
    };
    const std::size_t first = lines.find(taken[0]);
    const std::size_t second = lines.find(taken[1]);
    ASSERT_NE(first, std::string::npos) << lines;
    ASSERT_NE(second, std::string::npos) << lines;
    EXPECT_LT(first, second);
    // The out-of-range cause is read but not taken.
    EXPECT_NE(lines.find("ConvertToIsupCause Using Reason Q850 causeVal=200"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("isupCauseValue=200"), std::string::npos) << lines;
}

// The process core replaces the table while process threads convert: each
// conversion sees the old table or the new one, never a table half built.
TEST_F(ConvertCauseTest, TableReplacedWhileOtherThreadsConvert)
{
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load())
            {
                const int code = ConvertToSipCause(&m_ctx, static_cast<eUceCauseValue>(17));
                if (code != 486 && code != 600)
                    ++wrong;
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        tSipReasonTable table;
        for (uint32_t id = 1; id < 40; ++id)
            table[id].secCauseId = id == 17 && (i % 2) == 0 ? 600 : 0;
        sipSetReasonTable(std::move(table));
    }
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The text forms of a reason record and of the table in force, entries in
// ascending order of their id.
TEST_F(ConvertCauseTest, ReasonTableTextForms)
{
    tSipReasonTable table;
    table[7] = cSipReason{1, 17, "busy", 486, "Busy Here"};
    table[3] = cSipReason{1, 19, "no answer", 480, "Temporarily Unavailable"};
    sipSetReasonTable(table);
    std::ostringstream one;
    one << table[7];
    EXPECT_EQ(one.str(), "type= 1 primeCauseId= 17 primeCause= busy\nsecondCauseId= 486 secondCause= Busy Here\n");
    std::ostringstream all;
    all << REASONTBL;
    EXPECT_EQ(all.str(), "SIP REASON TABLE\n"
                         "reasonId=3\ntype= 1 primeCauseId= 19 primeCause= no answer\n"
                         "secondCauseId= 480 secondCause= Temporarily Unavailable\n"
                         "reasonId=7\ntype= 1 primeCauseId= 17 primeCause= busy\n"
                         "secondCauseId= 486 secondCause= Busy Here\n");
    sipSetReasonTable({});
}
