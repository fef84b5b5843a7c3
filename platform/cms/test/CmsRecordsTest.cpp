// The call-management service's records.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Cms.h"
#include "UceCsta.h"
#include "UceDisplay.h"
#include "UceEnums.h"

namespace
{
using namespace CMS;

// The tests here feed hand-built binary records to the service's functions: relayOf sorts an
// information kind, secondCallOfSetupReport and endsTransfer read a call-transfer report, and
// buildRelay packs an information for another call once namesParty can tell whether party data is
// worth adding. Reports come from transferReport, whose partner field takes a context made by this
// helper, so both agree on the byte positions the readers expect. Built relays are unpacked again
// with encapUtility and compared byte for byte. The tests share no state; each one makes its own
// records.
sCommonContextId context(uint8_t first)
{
    sCommonContextId c{};
    c.contextName[0] = first;
    // Contexts built here are alike except in byte 0, so comparing two of them turns on the
    // argument alone: 0xC1 against 0xC2 must come out as different names.
    c.contextName[5] = 0x42;
    c.contextType = 90;
    return c;
}

// A call-transfer report as the call-transfer service writes it: kind,
// side, then action, cause, reason and the partner context.
std::vector<uint8_t> transferReport(int32_t kind, int32_t action, const sCommonContextId& partner)
{
    // Zero filling leaves the fields no caller sets (side at byte 4, cause at 12, reason at 16) at
    // 0. The kind lies at 0, the action at 8 and the partner at 20, and memcpy writes them without
    // relying on alignment.
    std::vector<uint8_t> data(64, 0);
    std::memcpy(data.data(), &kind, 4);
    std::memcpy(data.data() + 8, &action, 4);
    std::memcpy(data.data() + 20, &partner, sizeof partner);
    return data;
}
}  // namespace

// What the CSTA sides raise for the service goes to the transfer's other
// call; what the call's services tell a side of a second call goes to the
// first call; the call-transfer service's own reports (it tells both calls
// itself), silent monitoring, the sides' requests and unknown kinds are not
// relayed.
TEST(CmsRecords, EachKindHasItsRelay)
{
    for (int32_t kind : std::initializer_list<int32_t>{CSTAINFO_TYPE_REQUEST_PENDING, CSTAINFO_TYPE_TPCC_RESPONSE,
                                                     CSTAINFO_TYPE_CC_IN_DELIVERED})
    {
        EXPECT_EQ(relayOf(kind), CMS_RELAY_TO_OTHER_CALL) << "kind " << kind;
    }
    for (int32_t kind : std::initializer_list<int32_t>{
             CSTAINFO_TYPE_MLHG, CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED, CSTAINFO_TYPE_ONS,
             CSTAINFO_TYPE_CPU_SUCCESS, CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED, CSTAINFO_TYPE_PARK_OK,
             CSTAINFO_TYPE_PARK_FAILED, CSTAINFO_TYPE_CRS})
    {
        EXPECT_EQ(relayOf(kind), CMS_RELAY_SECOND_TO_FIRST) << "kind " << kind;
    }
    // The last three values, 0, -1 and 77, show that a number without a relay of its own ends up
    // as ignored and does not fall into one of the two relay directions.
    for (int32_t kind : std::initializer_list<int32_t>{CSTAINFO_TYPE_CALL_TRANSFER, CSTAINFO_TYPE_SILENT_MONITOR,
                                                     CSTAINFO_TYPE_ONS_REQUEST, CSTAINFO_TYPE_CHMS, 0, -1, 77})
    {
        EXPECT_EQ(relayOf(kind), CMS_RELAY_IGNORED) << "kind " << kind;
    }
}

TEST(CmsRecords, TheSecondCallComesOnlyFromASetUpReportThatNamesIt)
{
    const sCommonContextId second = context(0xC2);
    // A missing partner is tried in two forms, a value-initialised context and one marked with
    // setNull, and neither may be taken for a second call.
    sCommonContextId nullCtx{};
    nullCtx.setNull();
    struct sCase
    {
        const char* what;
        std::vector<uint8_t> data;
        // The length is kept apart from the vector's size so that the last case can announce fewer
        // bytes than the buffer holds. It stops at 20 + the context's size - 1, one byte short of
        // the partner's end, and so fixes the smallest length that is accepted.
        size_t len;
        bool found;
    };
    // Kind call transfer with action 2 is the one combination that yields a second call. The cases
    // after the first each change one thing: the action, the kind, the partner or the length.
    const std::vector<uint8_t> setUp = transferReport(CSTAINFO_TYPE_CALL_TRANSFER, 2, second);
    const std::vector<sCase> cases = {
        {"set-up report", setUp, setUp.size(), true},
        {"failure report", transferReport(CSTAINFO_TYPE_CALL_TRANSFER, 3, second), 64, false},
        {"another kind", transferReport(CSTAINFO_TYPE_REQUEST_PENDING, 2, second), 64, false},
        {"no partner", transferReport(CSTAINFO_TYPE_CALL_TRANSFER, 2, sCommonContextId{}), 64, false},
        {"null partner", transferReport(CSTAINFO_TYPE_CALL_TRANSFER, 2, nullCtx), 64, false},
        {"cut before the partner's end", setUp, 20 + sizeof(sCommonContextId) - 1, false},
    };
    for (const auto& c : cases)
    {
        // The output starts with a name no report contains, so a refused report that still wrote
        // to it would show up in the check of byte 0 below.
        sCommonContextId out = context(0x01);
        EXPECT_EQ(secondCallOfSetupReport(c.data.data(), c.len, out), c.found) << c.what;
        if (c.found)
        {
            EXPECT_TRUE(out.sameName(second)) << c.what;
        }
        else
        {
            EXPECT_EQ(out.contextName[0], 0x01) << c.what << ": left as it was";
        }
    }
    sCommonContextId out{};
    // Null data must be refused even though the length of 64 claims a complete report.
    EXPECT_FALSE(secondCallOfSetupReport(nullptr, 64, out));
}

TEST(CmsRecords, FailureAndDenialEndTheTransfer)
{
    const sCommonContextId second = context(0xC2);
    // Action 3 is the failure report of the test above; 5 is the denial. Both end the transfer
    // although the report still names a partner.
    for (int32_t action : {3, 5})
    {
        const auto report = transferReport(CSTAINFO_TYPE_CALL_TRANSFER, action, second);
        EXPECT_TRUE(endsTransfer(report.data(), report.size())) << "action " << action;
    }
    // Action 2, the set-up report, must leave the transfer running, and so must 0.
    for (int32_t action : {0, 2})
    {
        const auto report = transferReport(CSTAINFO_TYPE_CALL_TRANSFER, action, second);
        EXPECT_FALSE(endsTransfer(report.data(), report.size())) << "action " << action;
    }
    // Action 3 counts only inside a call-transfer report; the same number under another kind says
    // nothing about the transfer.
    const auto other = transferReport(CSTAINFO_TYPE_REQUEST_PENDING, 3, second);
    EXPECT_FALSE(endsTransfer(other.data(), other.size()));
    EXPECT_FALSE(endsTransfer(other.data(), 11));
}

// The relay is read back the way the connected states read it: one event
// item whose id is the CSTA information's and whose data is the information
// whole, in a message for model 231 of the target call.
TEST(CmsRecords, TheRelayCarriesTheInformationWholeToTheOtherCall)
{
    auto info = std::make_unique<sCstaInfoData>();
    // Zeroing the whole record, padding included, gives each byte a known value, which the memcmp
    // over the full size further down needs.
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_CstaInfoType = CSTAINFO_TYPE_REQUEST_PENDING;
    info->m_side = 1;
    const int32_t begin = 1;
    const int32_t request = 77;
    // The information's data opens with two 4-byte words, the begin mark at 0 and the request at
    // 4. The request is read back at its place near the end of the test.
    std::memcpy(info->m_data, &begin, 4);
    std::memcpy(info->m_data + 4, &request, 4);
    info->m_data[sizeof info->m_data - 1] = 0x5A;  // the last byte arrives too
    const sCommonContextId target = context(0xC1);
    const sCommonContextId source = context(0xC2);
    auto msg = std::make_unique<cUceCmsInfo>();
    ASSERT_TRUE(buildRelay(*msg, target, source, "callcored_1", 1, EvUCECstaInfo,
                           reinterpret_cast<const uint8_t*>(info.get()), sizeof *info));
    EXPECT_EQ(msg->m_messageId, UCE_MSGTYPE_CMS_INFO);
    EXPECT_EQ(msg->m_callSide, 231);
    EXPECT_TRUE(msg->m_destContext.sameName(target));
    EXPECT_TRUE(msg->m_sourceContextId.sameName(source));
    EXPECT_TRUE(msg->m_sourceContext.isNull()) << "no sender context a gone call could release";
    EXPECT_EQ(msg->m_indication, CMS_IND_CSTA_INFO);
    EXPECT_EQ(msg->activeSide, 1);
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, msg->m_items, &length));
    // These two are ASSERTs because the code after them reads through the pointer for the full
    // length; going on with a null or short item would read invalid memory.
    ASSERT_NE(item, nullptr);
    // The item is the 4-byte event id followed directly by the information, with no gap, which is
    // why the comparison below starts at item + 4.
    ASSERT_EQ(length, sizeof(int32_t) + sizeof *info);
    int32_t id = 0;
    std::memcpy(&id, item, 4);
    EXPECT_EQ(id, EvUCECstaInfo);
    EXPECT_EQ(std::memcmp(item + 4, info.get(), sizeof *info), 0);
    int32_t readRequest = 0;
    // The first 4 skips the event id. The 12 is the request's place in the information: 8 bytes
    // before m_data plus the 4-byte begin mark, so the request sits at byte 16 of the item.
    std::memcpy(&readRequest, item + 4 + 12, 4);
    EXPECT_EQ(readRequest, request) << "the request where the connected states read it";
}

TEST(CmsRecords, DataBeyondTheItemAreaIsNotRelayed)
{
    // The payload alone is as large as the whole item area, so with the 4-byte event id in front
    // it cannot fit.
    std::vector<uint8_t> big(UCE_CMS_ITEMS_SIZE, 0x11);
    auto msg = std::make_unique<cUceCmsInfo>();
    EXPECT_FALSE(buildRelay(*msg, context(0xC1), context(0xC2), "callcored_1", 0, EvUCECstaInfo, big.data(),
                            big.size()));
    // A refused relay must not leave a partly written event item in the message.
    EXPECT_EQ(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, msg->m_items), nullptr);
    EXPECT_FALSE(buildRelay(*msg, context(0xC1), context(0xC2), "callcored_1", 0, EvUCECstaInfo, nullptr, 8));
}

// Party data is carried only when it names a party: any one of the numbers,
// the displays' number, name or URI, or an associated device is enough.
TEST(CmsRecords, PartyDataNamesAPartyByAnyOfItsParts)
{
    struct sCase
    {
        const char* what;
        // A plain function pointer suffices because the lambdas below capture nothing; one with a
        // capture would not convert to it.
        void (*fill)(sSynchronizationData&);
        bool names;
    };
    const sCase cases[] = {
        {"nothing", [](sSynchronizationData&) {}, false},
        {"selected number", [](sSynchronizationData& s) { s.selectedDn.setDn("5552200"); }, true},
        {"prime number", [](sSynchronizationData& s) { s.primeDn.setDn("5552200"); }, true},
        {"internal display's number",
         [](sSynchronizationData& s) { s.internalDisplay.m_number.m_numInfo.m_number.setDn("5552200"); }, true},
        {"internal display's name", [](sSynchronizationData& s) { std::strcpy(s.internalDisplay.m_name.m_name, "Sales"); },
         true},
        {"external display's URI", [](sSynchronizationData& s) { s.externalDisplay.m_sipUri.setUri("sip:sales@x"); },
         true},
        {"associated device", [](sSynchronizationData& s) { s.associatedDevice.m_type = 1; }, true},
        {"only marks and class marks",
         [](sSynchronizationData& s) {
             // These fields are non-zero while each naming part stays empty, so a check that
             // merely looked for any non-zero byte would give the wrong answer here.
             s.classMarks = 7;
             s.flags = SYNC_FLAG_PARTNER_EXTERNAL;
             s.smType = 3;
         },
         false},
    };
    for (const sCase& c : cases)
    {
        auto sync = std::make_unique<sSynchronizationData>();
        // Order matters: zero the record, bring displays and device to their initial state, and
        // only then let the case fill in its part, which init could otherwise wipe out.
        std::memset(static_cast<void*>(sync.get()), 0, sizeof *sync);
        sync->internalDisplay.init();
        sync->externalDisplay.init();
        sync->associatedDevice.init();
        c.fill(*sync);
        EXPECT_EQ(namesParty(*sync), c.names) << c.what;
    }
}

// A relay with party data holds it whole as item 4 beside the information
// (item 2, unchanged); a relay without holds no item 4.
TEST(CmsRecords, TheRelayCarriesThePartyDataWholeBesideTheInformation)
{
    auto info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_CstaInfoType = CSTAINFO_TYPE_MLHG;
    info->m_side = 1;
    info->m_data[sizeof info->m_data - 1] = 0x5A;
    auto sync = std::make_unique<sSynchronizationData>();
    std::memset(static_cast<void*>(sync.get()), 0, sizeof *sync);
    sync->selectedDn.setDn("5552778");
    sync->internalDisplay.m_number.m_numInfo.m_number.setDn("5552778");
    std::strcpy(sync->internalDisplay.m_name.m_name, "Agent");
    sync->associatedDevice.m_type = 3;
    // This mark differs from the 0x5A at the end of the information, so the two payloads cannot be
    // mistaken for each other at their last bytes.
    reinterpret_cast<uint8_t*>(sync.get())[sizeof *sync - 1] = 0x6B;  // the last byte arrives too
    // Both passes send the same information, which shows that adding party data leaves the event
    // item's content and length as they were.
    for (const bool withParty : {true, false})
    {
        SCOPED_TRACE(withParty ? "with party data" : "without");
        auto msg = std::make_unique<cUceCmsInfo>();
        ASSERT_TRUE(buildRelay(*msg, context(0xC1), context(0xC2), "callcored_1", 1, EvUCECstaInfo,
                               reinterpret_cast<const uint8_t*>(info.get()), sizeof *info,
                               withParty ? sync.get() : nullptr));
        uint32_t length = 0;
        const auto* event =
            static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, msg->m_items, &length));
        ASSERT_NE(event, nullptr);
        ASSERT_EQ(length, sizeof(int32_t) + sizeof *info);
        EXPECT_EQ(std::memcmp(event + 4, info.get(), sizeof *info), 0);
        // The length variable is reused here, so the event's length has to be checked before this
        // call.
        const void* party = encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_SYNC_DATA, msg->m_items, &length);
        if (!withParty)
        {
            EXPECT_EQ(party, nullptr);
            continue;
        }
        ASSERT_NE(party, nullptr);
        ASSERT_EQ(length, sizeof *sync);
        EXPECT_EQ(std::memcmp(party, sync.get(), sizeof *sync), 0);
    }
}
