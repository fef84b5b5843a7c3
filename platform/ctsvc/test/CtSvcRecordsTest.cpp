// The call-transfer service's records: a blind-transfer request is read only
// within the bytes given and refused for what it lacks; the second call's
// SETUP names the first call and D1's side; the completion it sends is the
// only one it takes for its own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CtSvc.h"

namespace
{
using namespace CTSVC;

std::vector<uint8_t> request(int32_t type, const char* destination, bool cstaMark = true)
{
    std::vector<uint8_t> info(sizeof(sUceMWCInfo), 0);
    auto* mwci = reinterpret_cast<sUceMWCInfo*>(info.data());
    mwci->m_multiWayCallInfoType = UCE_MWCI_BLIND_TRANSFER_REQ;
    if (cstaMark)
        mwci->m_mwciFlags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
    sMwciBlindTransferReq& bt = mwci->m_mwciSpeData.m_blindTransferReq;
    bt.m_transferType = type;
    if (destination != nullptr)
        bt.m_destination.set(destination);
    return info;
}
}  // namespace

TEST(CtSvcRecords, BlindTransferRequestsAreReadWithinTheirSizeAndRefusedForWhatTheyLack)
{
    const size_t whole = sizeof(sUceMWCInfo);
    const size_t requestEnd = offsetof(sUceMWCInfo, m_mwciSpeData) + sizeof(sMwciBlindTransferReq);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> info;
        size_t len;
        eCtSvcRefusal expected;
    } cases[] = {
        {"single step", request(1, "5552200"), whole, CTSVC_OK},
        {"seamless hand-over to a URI", request(4, "alice@example.org"), whole, CTSVC_OK},
        {"no CSTA mark", request(1, "5552200", false), whole, CTSVC_NOT_A_REQUEST},
        {"cut before the mark", request(1, "5552200"), requestEnd - 1, CTSVC_TOO_SHORT},
        {"cut in the kind", request(1, "5552200"), offsetof(sUceMWCInfo, m_multiWayCallInfoType) + 2, CTSVC_TOO_SHORT},
        {"no destination", request(1, nullptr), whole, CTSVC_NO_DESTINATION},
        {"transfer type 0", request(0, "5552200"), whole, CTSVC_UNKNOWN_TYPE},
        {"transfer type 5", request(5, "5552200"), whole, CTSVC_UNKNOWN_TYPE},
    };
    for (const Case& c : cases)
    {
        sCtSvcRequest out;
        EXPECT_EQ(readBlindTransfer(c.info.data(), c.len, out), c.expected) << c.what;
    }
    std::vector<uint8_t> other = request(1, "5552200");
    reinterpret_cast<sUceMWCInfo*>(other.data())->m_multiWayCallInfoType = UCE_MWCI_CT_COMPLETE_PRIMARY;
    sCtSvcRequest out;
    EXPECT_EQ(readBlindTransfer(other.data(), other.size(), out), CTSVC_NOT_A_REQUEST);
    EXPECT_EQ(readBlindTransfer(nullptr, whole, out), CTSVC_TOO_SHORT);
    // A destination element without a terminating byte is read as at most 128 characters.
    std::vector<uint8_t> unterminated = request(1, "5552200");
    auto& dest = reinterpret_cast<sUceMWCInfo*>(unterminated.data())->m_mwciSpeData.m_blindTransferReq.m_destination;
    dest.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
    std::memset(&dest.m_url, 'x', sizeof dest.m_url);
    ASSERT_EQ(readBlindTransfer(unterminated.data(), unterminated.size(), out), CTSVC_OK);
    EXPECT_LT(std::strlen(out.m_destination), sizeof out.m_destination);
}

TEST(CtSvcRecords, TheSecondCallsSetupComesFromD2AndNamesTheFirstCall)
{
    std::vector<uint8_t> info = request(4, "5553001");
    auto& bt = reinterpret_cast<sUceMWCInfo*>(info.data())->m_mwciSpeData.m_blindTransferReq;
    std::snprintf(bt.m_transferredToOnd.m_address, sizeof bt.m_transferredToOnd.m_address, "%s", "5553001");
    sCtSvcRequest req;
    ASSERT_EQ(readBlindTransfer(info.data(), info.size(), req), CTSVC_OK);
    sCtSvcFirstCall first{};
    first.m_context.contextName[0] = 0x11;
    first.m_context.contextType = 90;
    first.m_transferringSide = 1;
    first.m_d2LegContext.contextName[0] = 0xA1;
    std::snprintf(first.m_d2Alias, sizeof first.m_d2Alias, "%s", "uagate11");
    std::snprintf(first.m_engineAlias, sizeof first.m_engineAlias, "%s", "callcored1");
    first.m_d2Number.set("5552100");
    first.m_d1Number.set("5552201");
    static cUceSetup setup;
    buildSecondCallSetup(req, first, setup);
    EXPECT_EQ(setup.m_messageId, UCE_MSGTYPE_SETUP);
    EXPECT_EQ(setup.m_sourceContext.contextName[0], 0xA1) << "as if from D2's leg";
    EXPECT_EQ(setup.m_callSide, 0);
    char text[129] = {};
    setup.m_callingParty.m_address.get(text, sizeof text);
    EXPECT_STREQ(text, "5552100");
    setup.m_calledParty.get(text, sizeof text);
    EXPECT_STREQ(text, "5553001");
    EXPECT_EQ(setup.m_bt.m_transferSubKind, 4);
    EXPECT_STREQ(setup.m_bt.m_targetOnd.m_address, "5553001");
    EXPECT_EQ(setup.m_svcInitRequest.m_startService, 1);
    EXPECT_EQ(setup.m_svcInitRequest.m_startServiceId, kServiceId);
    sCommonContextId named{};
    int32_t side = -1;
    ASSERT_TRUE(firstCallOf(setup, named, side));
    EXPECT_TRUE(named.sameName(first.m_context));
    EXPECT_EQ(side, 1);
    setup.m_bt.m_partnerCallSide = 7;
    EXPECT_FALSE(firstCallOf(setup, named, side)) << "a side that is neither A nor B";
    static cUceSetup plain;
    plain = cUceSetup();
    EXPECT_FALSE(firstCallOf(plain, named, side));
}

TEST(CtSvcRecords, OnlyItsOwnCompletionIsTakenAndTheInformationGoesToD1sModel)
{
    sCommonContextId first{}, second{};
    first.contextName[0] = 0x11;
    second.contextName[0] = 0x22;
    static cUceMultiWayCallInfo done;
    buildCompletion(done, first, 1, "callcored1", second);
    EXPECT_EQ(done.m_callSide, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&done.m_info);
    EXPECT_TRUE(isOwnCompletion(bytes, sizeof done.m_info));
    EXPECT_FALSE(isOwnCompletion(bytes, offsetof(sUceMWCInfo, m_mwciSpeData) + 8)) << "cut short";
    done.m_info.m_mwciSpeData.m_ctComplete.isLocalTransfer = 0;
    EXPECT_FALSE(isOwnCompletion(bytes, sizeof done.m_info)) << "a transfer of the signalling side";
    static cCstaInformation info;
    sCtSvcTransferInfo data{};
    data.m_action = CTSVC_BLIND_TRANSFER_SETUP;
    data.m_partnerContext = second;
    buildTransferInfo(info, first, 0, "callcored1", data);
    EXPECT_EQ(info.m_callSide, kCstaAModel);
    sCstaInfoData got{};
    ASSERT_TRUE(info.getCstaInfoData(got));
    EXPECT_EQ(got.m_CstaInfoType, CSTAINFO_TYPE_CALL_TRANSFER);
    sCtSvcTransferInfo back{};
    std::memcpy(&back, got.m_data, sizeof back);
    EXPECT_EQ(back.m_action, CTSVC_BLIND_TRANSFER_SETUP);
    EXPECT_TRUE(back.m_partnerContext.sameName(second));
    buildTransferInfo(info, first, 1, "callcored1", data);
    EXPECT_EQ(info.m_callSide, kCstaBModel);
}

// The time-out and the completion are told apart: each is taken only as what
// it is, only from this service, and never read beyond the given size.
TEST(CtSvcRecords, ATimeOutIsTakenOnlyAsItsOwnAndNeverAsACompletion)
{
    sCommonContextId first{}, second{};
    first.contextName[0] = 0x11;
    second.contextName[0] = 0x22;
    static cUceMultiWayCallInfo timedOut;
    buildTimeOut(timedOut, first, 0, "callcored1", second);
    EXPECT_EQ(timedOut.m_callSide, 0);
    EXPECT_TRUE(timedOut.m_destContext.sameName(first));
    EXPECT_EQ(timedOut.m_info.m_multiWayCallInfoType, UCE_MWCI_CT_TIME_OUT);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&timedOut.m_info);
    EXPECT_TRUE(isOwnTimeOut(bytes, sizeof timedOut.m_info));
    EXPECT_FALSE(isOwnCompletion(bytes, sizeof timedOut.m_info)) << "a time-out completes nothing";
    EXPECT_FALSE(isOwnTimeOut(bytes, offsetof(sUceMWCInfo, m_mwciSpeData) + 8)) << "cut short";
    EXPECT_FALSE(isOwnTimeOut(nullptr, sizeof timedOut.m_info));
    static cUceMultiWayCallInfo done;
    buildCompletion(done, first, 0, "callcored1", second);
    EXPECT_FALSE(isOwnTimeOut(reinterpret_cast<const uint8_t*>(&done.m_info), sizeof done.m_info));
    // A time-out of the signalling side (a transfer the phone asked for) is
    // the call's own.
    timedOut.m_info.m_mwciSpeData.m_ctComplete = sMwciCtComplete{};
    EXPECT_FALSE(isOwnTimeOut(bytes, sizeof timedOut.m_info));
}
