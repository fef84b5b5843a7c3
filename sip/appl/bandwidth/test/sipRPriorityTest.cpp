// Resource-Priority of received requests read into the call's precedence
// record against the configured domains and values, the precedence headers
// built from the call and from engine messages, and the precedence records
// of engine messages read back.
#include "OpRtt.h"
#include "RmRequests.h"
#include "RmReserveRequest.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipPrecedenceSettings.h"
#include "sipRPriority.h"
#include "sipTrace.h"
#include "VytTestDirs.h"
#include "uceTestMsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{
template <typename tMsg>
const cUceBaseMsg* asBase(const tMsg* msg)
{
    return reinterpret_cast<const cUceBaseMsg*>(msg);
}

void setRecord(cRPriority& rp, const char* network, const char* precedence, char priority)
{
    rp = cRPriority{};
    std::strcpy(rp.m_networkDomain, network);
    std::strcpy(rp.m_precedenceDomain, precedence);
    rp.m_priority = priority;
}

std::string record(const cRPriority& rp)
{
    return std::string(rp.m_networkDomain) + "-" + rp.m_precedenceDomain + "." +
           (rp.m_priority != '\0' ? std::string(1, rp.m_priority) : std::string());
}
} // namespace

// The reader by the call's application: a line's network domain must be the
// own one compared over the received length (a leading part passes), a
// trunk's must hold an accepted one; the precedence domain is told by its
// first character and the priority must hold an accepted value. Failing
// entries give the defaults, or a refusal when the request requires
// resource-priority.
TEST(RPriorityReader, ReadsTheRequestIntoTheCallsRecord)
{
    const siptest::cPrecedenceSettings settings({"0", "2", "4", "6", "8", "9"}, {"uc", "ets"});
    struct sCase
    {
        const char* name;
        int32_t kind;
        const char* headers;  // Resource-Priority and Require lines
        bool reject;
        const char* stored;  // the record afterwards ("" untouched)
    } const cases[] = {
        {"own domain", SIP_APPL_BASIC_CALL, "Resource-Priority: uc-000000.4\r\n", false, "uc-000000.4"},
        {"a leading part of the own domain matches", SIP_APPL_BASIC_CALL, "Resource-Priority: u-000000.6\r\n",
         false, "u-000000.6"},
        {"... also when required", SIP_APPL_BASIC_CALL,
         "Resource-Priority: u-000000.6\r\nRequire: resource-priority\r\n", false, "u-000000.6"},
        {"another domain of the same first letter, required: refused", SIP_APPL_BASIC_CALL,
         "Resource-Priority: ux-000000.6\r\nRequire: resource-priority\r\n", true, ""},
        {"a longer domain is another domain", SIP_APPL_BASIC_CALL, "Resource-Priority: ucx-000000.6\r\n", false,
         "uc-000000.0"},
        {"precedence domain of the same first character", SIP_APPL_BASIC_CALL, "Resource-Priority: uc-0XYZ.6\r\n",
         false, "uc-0XYZ.6"},
        {"precedence domain of another first character", SIP_APPL_BASIC_CALL, "Resource-Priority: uc-1xyz.6\r\n",
         false, "uc-000000.6"},
        {"empty precedence domain", SIP_APPL_BASIC_CALL, "Resource-Priority: uc-.6\r\n", false, "uc-.6"},
        {"a priority holding an accepted one", SIP_APPL_BASIC_CALL, "Resource-Priority: uc-000000.46\r\n", false,
         "uc-000000.4"},
        {"unaccepted priority, required, line: refused", SIP_APPL_BASIC_CALL,
         "Resource-Priority: uc-000000.5\r\nRequire: resource-priority\r\n", true, ""},
        {"unaccepted priority, required, trunk: default", SIP_APPL_TRUNK,
         "Resource-Priority: uc-000000.5\r\nRequire: resource-priority\r\n", false, "uc-000000.0"},
        {"trunk: accepted domain, lower-cased", SIP_APPL_TRUNK, "Resource-Priority: ETS-000000.2\r\n", false,
         "ets-000000.2"},
        {"trunk: a domain holding an accepted one", SIP_APPL_TRUNK, "Resource-Priority: XUC-000000.2\r\n", false,
         "xuc-000000.2"},
        {"trunk: a domain holding none", SIP_APPL_TRUNK, "Resource-Priority: u-000000.2\r\n", false,
         "uc-000000.0"},
        {"two matching entries: first domain, defaults", SIP_APPL_TRUNK,
         "Resource-Priority: ets-000000.8, uc-000000.6\r\n", false, "ets-000000.0"},
        {"an invalid entry before a valid one", SIP_APPL_BASIC_CALL,
         "Resource-Priority: xx-000000.8, uc-000000.6\r\n", false, "uc-000000.6"},
        {"no dash: ignored", SIP_APPL_BASIC_CALL, "Resource-Priority: dsn.flash\r\n", false, ""},
        {"no dash, required: refused", SIP_APPL_BASIC_CALL,
         "Resource-Priority: dsn.flash\r\nRequire: resource-priority\r\n", true, ""},
        {"a keyset line call's domain never matches", SIP_APPL_KEYSET_LINE, "Resource-Priority: uc-000000.6\r\n",
         false, "uc-000000.0"},
        {"no header: defaults", SIP_APPL_BASIC_CALL, "", false, "uc-000000.0"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto invite = uceRequest("INVITE", c.headers);
        auto ctx = std::make_unique<cSipContext>();
        ctx->m_applType = c.kind;
        std::string priority, network, precedence;
        EXPECT_EQ(cSipRPriority::extractResourcePriorityHeader(invite.get(), ctx.get(), priority, network,
                                                               precedence, true),
                  c.reject);
        EXPECT_EQ(ctx->m_rPriority.m_networkDomain[0] == '\0' ? std::string() : record(ctx->m_rPriority), c.stored);
    }
}

// A re-INVITE without Resource-Priority keeps the call's values; a read
// without the update flag gives the values and stores nothing; without
// configured priority values an empty priority never overwrites the call's.
TEST(RPriorityReader, KeepsTheRecordWhereItMust)
{
    {
        const siptest::cPrecedenceSettings settings;
        auto ctx = std::make_unique<cSipContext>();
        setRecord(ctx->m_rPriority, "uc", "000000", '6');
        ctx->m_state = 0x1800;
        std::string priority, network, precedence;
        EXPECT_FALSE(cSipRPriority::extractResourcePriorityHeader(uceRequest("INVITE", "").get(), ctx.get(),
                                                                  priority, network, precedence, true));
        EXPECT_EQ(record(ctx->m_rPriority), "uc-000000.6");

        ctx->m_state = 0;
        ctx->m_applType = SIP_APPL_BASIC_CALL;
        ctx->m_rPriority = cRPriority{};
        auto transfer = uceRequest("REFER", "Resource-Priority: uc-000000.8\r\n");
        EXPECT_FALSE(cSipRPriority::extractResourcePriorityHeader(transfer.get(), ctx.get(), priority, network,
                                                                  precedence, false));
        EXPECT_EQ(network + "-" + precedence + "." + priority, "uc-000000.8");
        EXPECT_EQ(ctx->m_rPriority.m_networkDomain[0], '\0');
    }
    const siptest::cPrecedenceSettings noValues{std::list<std::string>{}};
    auto ctx = std::make_unique<cSipContext>();
    setRecord(ctx->m_rPriority, "uc", "000000", '4');
    std::string priority, network, precedence;
    EXPECT_FALSE(cSipRPriority::extractResourcePriorityHeader(uceRequest("INVITE", "").get(), ctx.get(), priority,
                                                              network, precedence, true));
    EXPECT_EQ(record(ctx->m_rPriority), "uc-000000.4");
}

// Precedence above routine only as far as the endpoint's class allows:
// a higher value is capped at the highest level the class's maximum
// allows; a class without a maximum gets routine.
TEST(RPriorityReader, ReceivedPrecedenceIsCappedByTheEndpointClass)
{
    const siptest::cPrecedenceSettings settings;
    struct sCase
    {
        const char* name;
        const char* value;
        int32_t kind;
        int maxLine;
        int maxTrunk;
        char priority;
    } const cases[] = {
        {"line allowed flash, asks flash", "uc-000000.6", SIP_APPL_BASIC_CALL, 6, 0, '6'},
        {"line allowed flash, asks more", "uc-000000.9", SIP_APPL_BASIC_CALL, 6, 0, '6'},
        {"line allowed flash, asks less", "uc-000000.2", SIP_APPL_BASIC_CALL, 6, 0, '2'},
        {"line allowed up to 5, asks flash", "uc-000000.6", SIP_APPL_BASIC_CALL, 5, 0, '4'},
        {"line by default", "uc-000000.6", SIP_APPL_BASIC_CALL, 0, 9, '0'},
        {"trunk allowed all", "uc-000000.9", SIP_APPL_TRUNK, 0, 9, '9'},
        {"trunk by default", "uc-000000.4", SIP_APPL_TRUNK, 9, 0, '0'},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.m_precedenceMaxLine = c.maxLine;
        sipCmnControl.m_precedenceMaxTrunk = c.maxTrunk;
        auto invite = uceRequest("INVITE", std::string("Resource-Priority: ") + c.value + "\r\n");
        auto ctx = std::make_unique<cSipContext>();
        ctx->m_applType = c.kind;
        std::string priority, network, precedence;
        EXPECT_FALSE(cSipRPriority::extractResourcePriorityHeader(invite.get(), ctx.get(), priority, network,
                                                                  precedence, true));
        EXPECT_EQ(ctx->m_rPriority.m_priority, c.priority);
        EXPECT_STREQ(ctx->m_rPriority.m_networkDomain, "uc");
    }
}

TEST(RPriorityConversion, CharactersAndLevels)
{
    const struct
    {
        char priority;
        int32_t level;
    } toLevel[] = {{'0', 0}, {'1', 0}, {'2', 2}, {'3', 0}, {'4', 4}, {'5', 0},
                   {'6', 6}, {'7', 0}, {'8', 8}, {'9', 9}, {'a', 0}, {'\0', 0}};
    for (const auto& c : toLevel)
        EXPECT_EQ(cSipRPriority::convertRPrioToUCEPrio(c.priority), c.level) << c.priority;
    const struct
    {
        int32_t level;
        char priority;
    } toPriority[] = {{0, '0'}, {1, '0'}, {2, '2'}, {3, '0'}, {4, '4'}, {6, '6'}, {8, '8'}, {9, '9'}, {10, '0'}, {-1, '0'}};
    for (const auto& c : toPriority)
        EXPECT_EQ(cSipRPriority::convertUCEPrioToRPrio(c.level), c.priority) << c.level;
}

// The headers of a request: the engine message's record before the call's;
// a routine record adds nothing unless this system is an AS-SIP appliance;
// an AS-SIP call adds Require; with emergency call pre-emption on the
// network domain "invalid" (or a leading part of it) sends no precedence.
TEST(RPriorityHeaders, RequestHeadersFromTheMessageOrTheCall)
{
    const siptest::cPrecedenceSettings settings;
    const bool appliance = sipCmnControl.getAsSipAppliance();
    struct sCase
    {
        const char* name;
        const char* method;
        int32_t recordLevel;  // -1: the SETUP carries no record
        int32_t uaType;
        bool asSipAppliance;
        const char* callDomain;
        bool ecp;
        const char* expected;
    } const cases[] = {
        {"record of the message", "INVITE", 6, 0, false, "uc", false, "Resource-Priority: uc-000000.6\r\n"},
        {"routine record: nothing", "INVITE", 0, 0, false, "uc", false, ""},
        {"routine record on an appliance", "INVITE", 0, 0, true, "uc", false, "Resource-Priority: uc-000000.0\r\n"},
        {"no record: the call's", "UPDATE", -1, 0, false, "uc", false, "Resource-Priority: uc-000000.4\r\n"},
        {"AS-SIP call: Require", "INVITE", 8, 3, false, "uc", false,
         "Resource-Priority: uc-000000.8\r\nRequire: resource-priority\r\n"},
        {"not for BYE", "BYE", 6, 0, false, "uc", false, ""},
        {"invalid domain under emergency pre-emption", "UPDATE", -1, 0, false, "inv", true, ""},
        {"invalid domain without it", "UPDATE", -1, 0, false, "inv", false, "Resource-Priority: inv-000000.4\r\n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.setAsSipAppliance(c.asSipAppliance);
        sipCmnControl.m_ecpFeature = c.ecp;
        auto ctx = std::make_unique<cSipContext>();
        setRecord(ctx->m_rPriority, c.callDomain, "000000", '4');
        ctx->m_rPriority.m_uaType = c.uaType;
        auto setup = std::make_unique<cUceSetup>();
        if (c.recordLevel >= 0)
        {
            std::strcpy(setup->m_precedenceData.m_networkDomain, "uc");
            setup->m_precedenceData.m_precedenceLevel = c.recordLevel;
            setup->m_existingMsgParameters |= UCE_MSGPARAM_PRECEDENCE;
        }
        std::string headers;
        cSipRPriority::buildPrecedenceAndPreemptionRequestHeaders(headers, c.method, asBase(setup.get()), ctx.get());
        EXPECT_EQ(headers, c.expected);
    }
    sipCmnControl.setAsSipAppliance(appliance);
}

// A response to INVITE from an ANSWER: the accepted priorities before the
// Resource-Priority of its record; a routine record, or without one a
// routine call, adds nothing.
TEST(RPriorityHeaders, ResponseHeadersFromTheAnswer)
{
    const siptest::cPrecedenceSettings settings;
    auto ctx = std::make_unique<cSipContext>();
    setRecord(ctx->m_rPriority, "uc", "000000", '0');
    auto answer = std::make_unique<cUceAnswer>();
    std::string headers;
    cSipRPriority::buildPrecedenceAndPreemptionResponseHeaders(headers, "INVITE", 200, asBase(answer.get()), ctx.get());
    EXPECT_EQ(headers, "");

    std::strcpy(answer->m_precedenceData.m_networkDomain, "uc");
    answer->m_precedenceData.m_precedenceLevel = 8;
    answer->m_existingMsgParameters |= UCE_MSGPARAM_PRECEDENCE;
    // The accepted entries in their order, each in its own network domain.
    siptest::setAccepted(answer->m_acceptedPriorities, {{"uc", '8'}, {"dsn", '6'}, {"uc", '0'}});
    cSipRPriority::buildPrecedenceAndPreemptionResponseHeaders(headers, "INVITE", 200, asBase(answer.get()), ctx.get());
    EXPECT_EQ(headers, "Accept-Resource-Priority: uc-000000.8, dsn-000000.6, uc-000000.0\r\n"
                       "Resource-Priority: uc-000000.8\r\n");
}

// Accept-Resource-Priority from configuration: an AS-SIP call every
// accepted domain with every value, in configured order; any other the own
// domain. The option tag only for a line's or trunk's call with precedence
// data that is not AS-SIP.
TEST(RPriorityHeaders, ConfiguredAcceptedPrioritiesAndTheOptionTag)
{
    const siptest::cPrecedenceSettings settings({"0", "2"}, {"a", "b"});
    auto ctx = std::make_unique<cSipContext>();
    ctx->m_applType = SIP_APPL_BASIC_CALL;
    setRecord(ctx->m_rPriority, "uc", "000000", '2');
    ctx->m_rPriority.m_uaType = 3;
    std::string text;
    cSipRPriority::buildAcceptResourcePriorityHeaderFromConf(text, ctx.get());
    EXPECT_EQ(text, "Accept-Resource-Priority: a-000000.0, a-000000.2, b-000000.0, b-000000.2\r\n");
    std::string tags = "timer";
    cSipRPriority::addResourcePriorityTag(tags, ctx.get());
    EXPECT_EQ(tags, "timer") << "AS-SIP";

    ctx->m_rPriority.m_uaType = 2;
    text.clear();
    cSipRPriority::buildAcceptResourcePriorityHeaderFromConf(text, ctx.get());
    EXPECT_EQ(text, "Accept-Resource-Priority: uc-000000.0, uc-000000.2\r\n");
    cSipRPriority::addResourcePriorityTag(tags, ctx.get());
    EXPECT_EQ(tags, "timer, resource-priority");

    ctx->m_applType = SIP_APPL_KEYSET_LINE;
    tags.clear();
    cSipRPriority::addResourcePriorityTag(tags, ctx.get());
    EXPECT_EQ(tags, "");
}

// A change of the accepted domains and values (the main thread reads them
// again) while a call's thread builds its Accept-Resource-Priority from
// them: the call sees the lists whole, before or after the change, never
// emptied or half refilled.
TEST(RPriorityHeaders, ACallReadsTheAcceptedListsWholeWhileAChangeRereadsThem)
{
    const std::string path = "/tmp/sipRPriority." + std::to_string(::getpid()) + ".cfg";
    std::ofstream(path) << "Quv/Sip/AcceptedRPriorityValues = 0,2\n"
                        << "Quv/Sip/AcceptedPrecedencePreemptionNetworkDomain = a,b\n";
    const char* before = std::getenv("VYT_CFG_FILE");
    const std::string savedPath = before != nullptr ? before : "";
    ::setenv("VYT_CFG_FILE", path.c_str(), 1);
    const siptest::cPrecedenceSettings settings({"0", "2"}, {"a", "b"});
    auto ctx = std::make_unique<cSipContext>();
    ctx->m_applType = SIP_APPL_BASIC_CALL;
    setRecord(ctx->m_rPriority, "uc", "000000", '2');
    ctx->m_rPriority.m_uaType = 3;
    const std::string whole = "Accept-Resource-Priority: a-000000.0, a-000000.2, b-000000.0, b-000000.2\r\n";

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::string wrong;
    std::thread call([&] {
        while (!done.load() || reads.load() == 0)
        {
            std::string text;
            cSipRPriority::buildAcceptResourcePriorityHeaderFromConf(text, ctx.get());
            if (text != whole && wrong.empty())
                wrong = text;
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 400; ++i)
    {
        EXPECT_EQ(sipControl.sipReReadconfigFromVyt("Quv/Sip/AcceptedRPriorityValues"), 0);
        EXPECT_EQ(sipControl.sipReReadconfigFromVyt("Quv/Sip/AcceptedPrecedencePreemptionNetworkDomain"), 0);
    }
    done.store(true);
    call.join();
    EXPECT_EQ(wrong, "") << "a read of the lists while they changed";
    EXPECT_GT(reads.load(), 0);

    std::remove(path.c_str());
    if (savedPath.empty())
        ::unsetenv("VYT_CFG_FILE");
    else
        ::setenv("VYT_CFG_FILE", savedPath.c_str(), 1);
}

// The engine's SETUP: its record's domain and level with the configured
// precedence domain; without one the defaults. A multi-way call
// information of a changed priority asks for an UPDATE only on a call with
// a UA type.
TEST(RPriorityEngine, SetupAndMultiWayCallInformationIntoTheRecord)
{
    const siptest::cPrecedenceSettings settings({"2", "0"}, {"uc"}, "own", "123");
    cRPriority rp{};
    rp.m_uaType = 2;
    auto setup = std::make_unique<cUceSetup>();
    cSipRPriority::extractResourcePriorityFromUCESetup(&rp, *setup);
    EXPECT_EQ(record(rp), "own-123.2");
    EXPECT_EQ(rp.m_uaType, 2);
    std::strcpy(setup->m_precedenceData.m_networkDomain, "far");
    std::strcpy(setup->m_precedenceData.m_precedenceDomain, "999");
    setup->m_precedenceData.m_precedenceLevel = 9;
    setup->m_existingMsgParameters |= UCE_MSGPARAM_PRECEDENCE;
    cSipRPriority::extractResourcePriorityFromUCESetup(&rp, *setup);
    EXPECT_EQ(record(rp), "far-123.9");

    auto ctx = std::make_unique<cSipContext>();
    setRecord(ctx->m_rPriority, "uc", "000000", '6');
    auto info = std::make_unique<cUceMultiWayCallInfo>();
    info->m_info.m_multiWayCallInfoType = UCE_MWCI_PL_UPDATE_INFO_DATA;
    std::strcpy(info->m_info.m_precedenceData.m_networkDomain, "uc");
    info->m_info.m_precedenceData.m_precedenceLevel = 6;
    info->m_info.m_existingMsgParameters |= UCE_MSGPARAM_PRECEDENCE;
    EXPECT_FALSE(cSipRPriority::updateResourcePriorityFromUCEMWCI(ctx.get(), *info)) << "same level";
    info->m_info.m_precedenceData.m_precedenceLevel = 8;
    EXPECT_FALSE(cSipRPriority::updateResourcePriorityFromUCEMWCI(ctx.get(), *info)) << "no UA type";
    EXPECT_EQ(ctx->m_rPriority.m_priority, '8');
    ctx->m_rPriority.m_uaType = 1;
    info->m_info.m_precedenceData.m_precedenceLevel = 4;
    EXPECT_TRUE(cSipRPriority::updateResourcePriorityFromUCEMWCI(ctx.get(), *info));
    EXPECT_EQ(record(ctx->m_rPriority), "uc-123.4");
    // A multi-way call information of these kinds always holds the record:
    // its network domain, not a presence bit, tells that it is filled.
    info->m_info.m_existingMsgParameters &= ~UCE_MSGPARAM_PRECEDENCE;
    info->m_info.m_precedenceData.m_precedenceLevel = 2;
    EXPECT_TRUE(cSipRPriority::updateResourcePriorityFromUCEMWCI(ctx.get(), *info));
    EXPECT_EQ(record(ctx->m_rPriority), "uc-123.2");
    info->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    EXPECT_NE(cSipRPriority::getPnPDataFromUCEMessage(reinterpret_cast<const cUceBaseMsg*>(info.get())), nullptr);
    info->m_info.m_precedenceData.m_networkDomain[0] = '\0';
    EXPECT_FALSE(cSipRPriority::updateResourcePriorityFromUCEMWCI(ctx.get(), *info)) << "an empty record";
}

// The release reason goes into a multi-way call information of the media
// request kind only: the type-specific area of any other kind is its own
// and stays as it was.
TEST(RPriorityEngine, AReleaseReasonGoesIntoAMediaRequestOnly)
{
    for (const int32_t kind : {static_cast<int32_t>(UCE_MWCI_MEDIA_INFO_REQ), static_cast<int32_t>(UCE_MWCI_DISPLAY_UPDATE)})
    {
        SCOPED_TRACE(kind);
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = kind;
        std::memset(mwci->m_info.m_mwciSpeData.m_raw, 0x5A, sizeof mwci->m_info.m_mwciSpeData.m_raw);
        cSipRPriority::addReasontoUCEMessage(nullptr, *mwci, 1);
        const sMwciMediaRequestData& media = mwci->m_info.m_mwciSpeData.m_mediaRequest;
        if (kind == UCE_MWCI_MEDIA_INFO_REQ)
        {
            EXPECT_EQ(media.m_releaseReason, cSipRPriority::kInsufficientBandwidth);
        }
        else
        {
            for (const uint8_t b : mwci->m_info.m_mwciSpeData.m_raw)
                ASSERT_EQ(b, 0x5A);
        }
    }
}

// A multi-way call information whose precedence record is empty changes
// nothing and says nothing; only a kind without a record says that none is
// present. A RELEASE without its release reason adds no Warning and says
// so. A media request's reason without a text leaves the text it holds.
TEST(RPriorityEngine, EmptyRecordsAndAbsentReasonsInTheirLines)
{
    const siptest::cPrecedenceSettings settings({"2", "0"}, {"uc"}, "own", "123");
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprprio-empty-").c_str(), 1);
    OpRttReopen();
    cRPriority rp{};
    setRecord(rp, "uc", "000000", '6');
    auto info = std::make_unique<cUceMultiWayCallInfo>();
    info->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    EXPECT_FALSE(cSipRPriority::extractResourcePriorityFromUCEMWCI(&rp, *info));
    OpRttSetFacilityMask(sipTraceId(), 0);
    std::string trace = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_EQ(trace.find("Resource Priority not present in UCE MWCI"), std::string::npos) << trace;
    EXPECT_EQ(record(rp), "uc-000000.6");
    info->m_info.m_multiWayCallInfoType = 5;
    std::strcpy(info->m_info.m_precedenceData.m_networkDomain, "far");
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    EXPECT_FALSE(cSipRPriority::extractResourcePriorityFromUCEMWCI(&rp, *info));
    OpRttSetFacilityMask(sipTraceId(), 0);
    trace = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_NE(trace.find("] Resource Priority not present in UCE MWCI\n"), std::string::npos) << trace;
    EXPECT_EQ(record(rp), "uc-000000.6");

    auto rel = std::make_unique<cUceRelease>();
    rel->m_internalReleaseReason = UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION;
    std::string headers;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    EXPECT_FALSE(cSipRPriority::addWarningHeaderForPnP(headers, "BYE", reinterpret_cast<const cUceBaseMsg*>(rel.get())));
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(headers, "");
    trace = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_NE(trace.find("] Added Warning header for PnP ? 0\n"), std::string::npos) << trace;

    auto mwci = std::make_unique<cUceMultiWayCallInfo>();
    mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    sMwciMediaRequestData& media = mwci->m_info.m_mwciSpeData.m_mediaRequest;
    std::strcpy(media.m_reasonText, "x-site=east");
    cSipRPriority::addReasontoUCEMessage(nullptr, *mwci, 7);
    EXPECT_EQ(media.m_releaseReason, UCE_RELEASE_REASON_NETWORK_PREEMPTION);
    EXPECT_STREQ(media.m_reasonText, "x-site=east");
}

// Each message a release reason is written into says so in the trace, by
// the message type (a media request and any other multi-way kind alike).
TEST(RPriorityEngine, TheReleaseReasonIsTracedByTheMessageItGoesInto)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprprio-reason-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    auto rel = std::make_unique<cUceRelease>();
    cSipRPriority::addReasontoUCEMessage(nullptr, *rel, 7);
    auto acm = std::make_unique<cUceAddrCompl>();
    cSipRPriority::addReasontoUCEMessage(nullptr, *acm, 1);
    auto mwci = std::make_unique<cUceMultiWayCallInfo>();
    mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
    cSipRPriority::addReasontoUCEMessage(nullptr, *mwci, 8);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    for (const char* line : {"] Adding Release Reason to UCE_MSGTYPE_RELEASE\n",
                             "] Adding Release Reason to UCE_MSGTYPE_ADDRCOMPL\n",
                             "] Adding Release Reason to UCE_MSGTYPE_MWC_INFO\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
    EXPECT_EQ(rel->m_internalReleaseReason, UCE_RELEASE_REASON_NETWORK_PREEMPTION);
}

// A transfer's REFER gives its Resource-Priority to the engine message as
// the record's three parts, writing no line of its own; a value without
// precedence domain says it is invalid.
TEST(RPriorityEngine, ARequestsResourcePriorityIntoTheRecord)
{
    const siptest::cPrecedenceSettings settings({"0", "2", "4", "6", "8", "9"}, {"uc"});
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprprio-refer-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    auto refer = uceRequest("REFER", "Resource-Priority: uc-000000.6\r\n");
    auto ctx = std::make_unique<cSipContext>();
    ctx->m_applType = SIP_APPL_BASIC_CALL;
    sPnPData pnp{};
    ASSERT_TRUE(cSipRPriority::extractResourcePriorityToUce(*refer, ctx.get(), pnp));
    auto bare = uceRequest("REFER", "Resource-Priority: uc-.6\r\n");
    sPnPData untouched{};
    std::strcpy(untouched.m_networkDomain, "kept");
    EXPECT_FALSE(cSipRPriority::extractResourcePriorityToUce(*bare, ctx.get(), untouched));
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_STREQ(pnp.m_networkDomain, "uc");
    EXPECT_STREQ(pnp.m_precedenceDomain, "000000");
    EXPECT_EQ(pnp.m_precedenceLevel, 6);
    EXPECT_STREQ(untouched.m_networkDomain, "kept");
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_EQ(trace.find("as precedence level"), std::string::npos) << trace;
    EXPECT_NE(trace.find("] Resource Priority data invalid\n"), std::string::npos) << trace;
}

// The release reason of a received BYE is read in its steps' lines: the
// far end's unmapped "preemption" cause with its other parameters, then
// each Warning code in order up to the 370 that gives insufficient
// bandwidth.
TEST(RPriorityEngine, TheReleaseReasonOfAByeIsReadInItsStepsLines)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprprio-reason-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    auto bye = uceRequest("BYE", "Reason: preemption;cause=2;x-site=west\r\n"
                                 "Warning: 399 gw.example \"Other\"\r\n"
                                 "Warning: 370 gw.example \"Insufficient Bandwidth\"\r\n");
    auto rel = std::make_unique<cUceRelease>(false);
    cSipRPriority::addReasontoUCEMessage(bye.get(), *rel, 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(rel->m_internalReleaseReason, cSipRPriority::kInsufficientBandwidth);
    EXPECT_STREQ(rel->m_reasonText, "x-site=west");
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    const char* const steps[] = {"] otherParams in Reason header=x-site=west\n",
                                 "] isPnPreason=0, ReasonCode=2, ReasonText=\n", "] Reading Warning code=399\n",
                                 "] Reading Warning code=370\n", "] Adding Release Reason to UCE_MSGTYPE_RELEASE\n"};
    std::size_t at = 0;
    for (const char* step : steps)
    {
        const std::size_t found = trace.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << trace;
        at = found;
    }
}

// The flags the call's precedence gives the manager: pre-emption allowed
// and the further flag set, in a reserve and in an update request, as the
// manager decodes them from the wire.
TEST(RPriorityBandwidth, ReserveAndUpdateRequestsCarryTheFlagsOnTheWire)
{
    auto ctx = std::make_unique<cSipContext>();
    setRecord(ctx->m_rPriority, "uc", "000000", '6');
    ctx->m_rPriority.m_uaType = 3;

    cReserveResourceRequest reserve;
    reserve.m_leg = eRmIncoming;
    cSipRPriority::reserveRmMLPPData(reserve, ctx.get(), nullptr);
    const std::vector<unsigned char> reserveBytes = encodeRmRequest(reserve);
    ASSERT_FALSE(reserveBytes.empty());
    cReserveResourceRequest gotReserve;
    ASSERT_TRUE(decodeRmRequest(reserveBytes.data(), static_cast<int>(reserveBytes.size()), gotReserve));
    ASSERT_TRUE(gotReserve.m_precedencePresent);
    EXPECT_TRUE(gotReserve.m_precedence.m_furtherFlag);
    EXPECT_FALSE(gotReserve.m_precedence.m_preemptionNotAllowed);
    EXPECT_EQ(gotReserve.m_precedence.m_preemptingId, 0);

    for (const bool precedenceOnly : {false, true})
    {
        SCOPED_TRACE(precedenceOnly ? "precedence-only update" : "update with SDP kind");
        cUpdateResourceRequest update;
        update.m_leg = eRmIncoming;
        update.m_sdpType = eRmSdpAnswer;
        cSipRPriority::updateRmMLPPData(update, ctx.get(), precedenceOnly);
        const std::vector<unsigned char> updateBytes = encodeRmRequest(update);
        ASSERT_FALSE(updateBytes.empty());
        cUpdateResourceRequest gotUpdate;
        ASSERT_TRUE(decodeRmRequest(updateBytes.data(), static_cast<int>(updateBytes.size()), gotUpdate));
        ASSERT_TRUE(gotUpdate.m_precedencePresent);
        EXPECT_TRUE(gotUpdate.m_precedence.m_furtherFlag);
        EXPECT_FALSE(gotUpdate.m_precedence.m_preemptionNotAllowed);
        EXPECT_EQ(gotUpdate.m_precedence.m_precedence, cSipRPriority::convertRPrioToUCEPrio('6'));
        EXPECT_EQ(gotUpdate.m_sdpType, precedenceOnly ? eRmSdpUndefined : eRmSdpAnswer);
    }
}

// The direction a reserve request gives the manager, by the class of the
// leg's endpoint and by the side of the SIP call it is: a subscriber's
// leg (AEI or PEI line) says none on either side; a trunk's leg, or a leg
// of no subscriber class, says incoming when it received the INVITE and
// outgoing otherwise (an outgoing leg, or one without a dialog yet).
TEST(RPriorityBandwidth, ReserveRequestDirectionByEndpointClassAndSide)
{
    enum eSide
    {
        kNoDialog,
        kServer,
        kClient
    };
    struct sCase
    {
        const char* name;
        int32_t uaType;
        eSide side;
        int32_t direction;
    } const cases[] = {
        {"AEI subscriber, incoming leg", 1, kServer, 0},
        {"AEI subscriber, outgoing leg", 1, kClient, 0},
        {"PEI subscriber, incoming leg", 2, kServer, 0},
        {"PEI subscriber, outgoing leg", 2, kClient, 0},
        {"PEI subscriber, no dialog yet", 2, kNoDialog, 0},
        {"AS-SIP trunk, incoming leg", 3, kServer, 1},
        {"AS-SIP trunk, outgoing leg", 3, kClient, 2},
        {"no subscriber class, incoming leg", 0, kServer, 1},
        {"no subscriber class, no dialog yet", 0, kNoDialog, 2},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto ctx = std::make_unique<cSipContext>();
        setRecord(ctx->m_rPriority, "uc", "000000", '6');
        ctx->m_rPriority.m_uaType = c.uaType;
        auto dialog = std::make_unique<cSipDialogBase>();
        dialog->setFlag(DLG_IS_SERVER, c.side == kServer);
        if (c.side != kNoDialog)
            ctx->setApplicationDialog(dialog.get());
        cReserveResourceRequest request;
        cSipRPriority::reserveRmMLPPData(request, ctx.get(), nullptr);
        ctx->setApplicationDialog(nullptr);
        ASSERT_TRUE(request.m_precedencePresent);
        EXPECT_EQ(request.m_precedence.m_callDirection, c.direction);
        EXPECT_EQ(request.m_precedence.m_precedence, cSipRPriority::convertRPrioToUCEPrio('6'));
    }
}
