// The call-transfer service's records: a blind-transfer request is read only
// within the bytes given and refused for what it lacks; the second call's
// SETUP names the first call and D1's side; the completion it sends is the
// only one it takes for its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <memory>
#include <vector>

#include "CtSvc.h"

namespace
{
using namespace CTSVC;

// Gives the bytes as a vector so that a test can pass a shorter length than the buffer holds. With
// a null destination the address stays all zero, and without cstaMark the flags stay 0, so each
// refusal can be provoked by leaving one thing out.
std::vector<uint8_t> request(int32_t type, const char* destination, bool cstaMark = true)
{
    // The zero fill matters: the flag below is ORed in, and whatever a caller leaves unset has to
    // read as 0 rather than as leftover bytes.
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

// Each refused row differs from an acceptable request in one respect, so the expected code names
// the reason for the refusal. Transfer types 1 and 4 are accepted while 0 and 5 are refused, which
// pins both ends of the accepted range.
TEST(CtSvcRecords, BlindTransferRequestsAreReadWithinTheirSizeAndRefusedForWhatTheyLack)
{
    const size_t whole = sizeof(sUceMWCInfo);
    // Counts the request as starting at the first byte of m_mwciSpeData. One byte less than this
    // end must already be refused.
    const size_t requestEnd = offsetof(sUceMWCInfo, m_mwciSpeData) + sizeof(sMwciBlindTransferReq);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> info;
        // The length told to the reader, not the size of info. The vector always holds the whole
        // structure, so a short row shows that the reader goes by len and not by what happens to
        // lie behind it.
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
    // Still marked, typed and addressed like the accepted rows, so the changed kind alone can
    // cause the refusal.
    std::vector<uint8_t> other = request(1, "5552200");
    reinterpret_cast<sUceMWCInfo*>(other.data())->m_multiWayCallInfoType = UCE_MWCI_CT_COMPLETE_PRIMARY;
    sCtSvcRequest out;
    EXPECT_EQ(readBlindTransfer(other.data(), other.size(), out), CTSVC_NOT_A_REQUEST);
    // A null pointer is refused as too short even though the length claims a whole structure, so
    // the length alone does not make the reader touch the bytes.
    EXPECT_EQ(readBlindTransfer(nullptr, whole, out), CTSVC_TOO_SHORT);
    // A destination element without a terminating byte is read as at most 128 characters.
    std::vector<uint8_t> unterminated = request(1, "5552200");
    auto& dest = reinterpret_cast<sUceMWCInfo*>(unterminated.data())->m_mwciSpeData.m_blindTransferReq.m_destination;
    // The address type is set by hand so that the reader takes the URL element, which the next
    // line fills to its last byte with no zero left in it.
    dest.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
    std::memset(&dest.m_url, 'x', sizeof dest.m_url);
    ASSERT_EQ(readBlindTransfer(unterminated.data(), unterminated.size(), out), CTSVC_OK);
    // A strlen below the array size means the terminating zero lies inside m_destination, so the
    // reader has to cut the text and end it itself.
    EXPECT_LT(std::strlen(out.m_destination), sizeof out.m_destination);
}

// A phone's request carries no CSTA mark and no transfer type: it is read
// as a single step to its destination; a CSTA request is not a phone's, and
// a phone's names no hand-over device even where its bytes hold one.
TEST(CtSvcRecords, APhonesBlindTransferIsASingleStepToItsDestination)
{
    const size_t whole = sizeof(sUceMWCInfo);
    // The rows for a phone pass transfer type 0, which the CSTA reader refuses as unknown. The
    // marked row is otherwise a complete request, so the mark alone turns it away here, the
    // reverse of the CSTA reader's rule.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> info;
        size_t len;
        eCtSvcRefusal expected;
    } cases[] = {
        {"a number", request(0, "2003", false), whole, CTSVC_OK},
        {"a URI", request(0, "2003@127.0.0.1", false), whole, CTSVC_OK},
        {"with the CSTA mark", request(1, "2003", true), whole, CTSVC_NOT_A_REQUEST},
        {"no destination", request(0, nullptr, false), whole, CTSVC_NO_DESTINATION},
        {"cut in the request", request(0, "2003", false), offsetof(sUceMWCInfo, m_mwciSpeData) + 8, CTSVC_TOO_SHORT},
    };
    for (const Case& c : cases)
    {
        sCtSvcRequest out;
        EXPECT_EQ(readPhoneBlindTransfer(c.info.data(), c.len, out), c.expected) << c.what;
        // The output is looked at only after an accepted read; what a refused read leaves in it is
        // not part of the contract tested here.
        if (c.expected == CTSVC_OK)
        {
            // The bytes held type 0, so the 1 has to come from the reader and not from the
            // request.
            EXPECT_EQ(out.m_transferType, 1) << c.what;
            EXPECT_TRUE(out.m_transferredToOnd.isNull()) << c.what;
        }
    }
    std::vector<uint8_t> withDevice = request(0, "2003", false);
    auto& bt = reinterpret_cast<sUceMWCInfo*>(withDevice.data())->m_mwciSpeData.m_blindTransferReq;
    // Writes a device straight into the request, so that the null m_transferredToOnd below proves
    // that the reader drops it, not merely that there was none to copy.
    std::snprintf(bt.m_transferredToOnd.m_address, sizeof bt.m_transferredToOnd.m_address, "%s", "5553001");
    sCtSvcRequest out;
    ASSERT_EQ(readPhoneBlindTransfer(withDevice.data(), withDevice.size(), out), CTSVC_OK);
    EXPECT_TRUE(out.m_transferredToOnd.isNull());
    EXPECT_STREQ(out.m_destination, "2003");
}

// The failure of a phone's transfer goes to D1's side of the first call
// with the target's cause; only an unmarked failure is read as one.
TEST(CtSvcRecords, APhonesTransferFailureCarriesTheTargetsCause)
{
    // Different first bytes let sameName tell the two calls apart: a builder that swapped
    // destination and source would fail the checks below.
    sCommonContextId first{}, second{};
    first.contextName[0] = 0x11;
    second.contextName[0] = 0x22;
    static cUceMultiWayCallInfo failed;
    buildPhoneFailure(failed, first, 1, "ucebk1", second, 17, 0);
    EXPECT_TRUE(failed.m_destContext.sameName(first));
    EXPECT_TRUE(failed.m_sourceContext.sameName(second));
    EXPECT_EQ(failed.m_callSide, 1);
    EXPECT_EQ(failed.m_info.m_multiWayCallInfoType, UCE_MWCI_CALL_TRANSFER_FAIL);
    // Points into the message itself, so the later changes to failed.m_info are seen by the reader
    // without building the message again.
    const auto* info = reinterpret_cast<const uint8_t*>(&failed.m_info);
    // Both start at -1 because one expected value is 0: a reader that returned true without
    // writing code would otherwise go unnoticed.
    int32_t cause = -1, code = -1;
    ASSERT_TRUE(readPhoneFailure(info, sizeof(sUceMWCInfo), cause, code));
    EXPECT_EQ(cause, 17);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(readPhoneFailure(info, offsetof(sUceMWCInfo, m_mwciSpeData) + 4, cause, code)) << "cut short";
    failed.m_info.m_mwciFlags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
    EXPECT_FALSE(readPhoneFailure(info, sizeof(sUceMWCInfo), cause, code)) << "a CSTA request's";
    // The CSTA mark is cleared again before the kind is changed, so the last refusal can come only
    // from the kind.
    failed.m_info.m_mwciFlags = 0;
    failed.m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_DENIED;
    EXPECT_FALSE(readPhoneFailure(info, sizeof(sUceMWCInfo), cause, code)) << "another kind";
}

// Four codes have a cause of their own, for example 486 gives 17. Both 500 and 0 give 0, so a
// caller cannot tell from the result whether the code had no cause or there was no code at all.
TEST(CtSvcRecords, ATargetsSipRefusalStandsForItsReleaseCause)
{
    // Only the first element spells out std::pair. The list type is deduced from it and the bare
    // braces convert to it, so without it the loop would not compile.
    for (const auto& [code, cause] : {std::pair{486, 17}, {480, 18}, {603, 21}, {404, 1}, {500, 0}, {0, 0}})
        EXPECT_EQ(causeOfSipAnswer(code), cause) << code;
}

// Follows the whole path: the request bytes are read into req, req and the record of the first
// call become a SETUP, and firstCallOf gets the first call back out of that SETUP.
TEST(CtSvcRecords, TheSecondCallsSetupComesFromD2AndNamesTheFirstCall)
{
    std::vector<uint8_t> info = request(4, "5553001");
    auto& bt = reinterpret_cast<sUceMWCInfo*>(info.data())->m_mwciSpeData.m_blindTransferReq;
    std::snprintf(bt.m_transferredToOnd.m_address, sizeof bt.m_transferredToOnd.m_address, "%s", "5553001");
    sCtSvcRequest req;
    ASSERT_EQ(readBlindTransfer(info.data(), info.size(), req), CTSVC_OK);
    // The first call gets 0x11 and D2's leg 0xA1, so the checks can tell which of the two contexts
    // ended up in which place of the SETUP.
    sCtSvcFirstCall first{};
    first.m_context.contextName[0] = 0x11;
    first.m_context.contextType = 90;
    first.m_transferringSide = 1;
    first.m_d2LegContext.contextName[0] = 0xA1;
    std::snprintf(first.m_d2Alias, sizeof first.m_d2Alias, "%s", "uagate11");
    std::snprintf(first.m_d1Alias, sizeof first.m_d1Alias, "%s", "uagate12");
    first.m_d2Number.set("5552100");
    first.m_d1Number.set("5552201");
    static cUceSetup setup;
    buildSecondCallSetup(req, first, setup);
    EXPECT_EQ(setup.m_messageId, UCE_MSGTYPE_SETUP);
    EXPECT_EQ(setup.m_sourceContext.contextName[0], 0xA1) << "as if from D2's leg";
    // The SETUP's own call side is 0 although the transferring side of the first call is 1. That
    // side travels separately and comes back through firstCallOf.
    EXPECT_EQ(setup.m_callSide, 0);
    // Room for 128 characters and the terminating zero.
    char text[129] = {};
    setup.m_callingParty.m_address.get(text, sizeof text);
    EXPECT_STREQ(text, "5552100");
    setup.m_calledParty.get(text, sizeof text);
    EXPECT_STREQ(text, "5553001");
    EXPECT_EQ(setup.m_bt.m_transferSubKind, 4);
    EXPECT_STREQ(setup.m_bt.m_targetOnd.m_address, "5553001");
    // The SETUP also asks for this service to be started in the second call, by its own id.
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
    // Assigning a fresh object puts the static one back to its default state on every run. Such a
    // SETUP names no first call, so firstCallOf has to return false.
    plain = cUceSetup();
    EXPECT_FALSE(firstCallOf(plain, named, side));
}

// Covers two messages to the first call: the completion, which is recognised by its contents, and
// the transfer information, which has to carry D1's side in its data because its call side field
// is used for the service id.
TEST(CtSvcRecords, OnlyItsOwnCompletionIsTakenAndTheInformationNamesD1sSide)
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
    // Only this field changes, and bytes still points at the same message. A completion therefore
    // counts as the service's own only while isLocalTransfer is set.
    done.m_info.m_mwciSpeData.m_ctComplete.isLocalTransfer = 0;
    EXPECT_FALSE(isOwnCompletion(bytes, sizeof done.m_info)) << "a transfer of the signalling side";
    static cCstaInformation info;
    sCtSvcTransferInfo data{};
    data.m_action = CTSVC_BLIND_TRANSFER_SETUP;
    data.m_partnerContext = second;
    buildTransferInfo(info, first, 0, "callcored1", data);
    EXPECT_EQ(info.m_callSide, kServiceId) << "taken by the service in the first call";
    sCstaInfoData got{};
    ASSERT_TRUE(info.getCstaInfoData(got));
    EXPECT_EQ(got.m_CstaInfoType, CSTAINFO_TYPE_CALL_TRANSFER);
    EXPECT_EQ(got.m_side, 0);
    sCtSvcTransferInfo back{};
    // The record travels as raw bytes and is copied out, which needs no particular alignment of
    // m_data. sCtSvcTransferInfo must therefore stay trivially copyable and fit into m_data.
    std::memcpy(&back, got.m_data, sizeof back);
    EXPECT_EQ(back.m_action, CTSVC_BLIND_TRANSFER_SETUP);
    EXPECT_TRUE(back.m_partnerContext.sameName(second));
    // Builds into the same object again, so the second build has to replace the data of the first;
    // otherwise the side read back would still be 0.
    buildTransferInfo(info, first, 1, "callcored1", data);
    ASSERT_TRUE(info.getCstaInfoData(got));
    EXPECT_EQ(got.m_side, 1);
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
    // The reverse of the check above: a completion of the same call and side must not pass as a
    // time-out.
    EXPECT_FALSE(isOwnTimeOut(reinterpret_cast<const uint8_t*>(&done.m_info), sizeof done.m_info));
    // A time-out of the signalling side (a transfer the phone asked for) is
    // the call's own.
    timedOut.m_info.m_mwciSpeData.m_ctComplete = sMwciCtComplete{};
    // The kind is still UCE_MWCI_CT_TIME_OUT, so the refusal rests on the reset completion data
    // alone.
    EXPECT_FALSE(isOwnTimeOut(bytes, sizeof timedOut.m_info));
}

namespace
{
// Writes secondCall into the first byte of the partner context and leaves the rest zero, so
// passing 0 gives a request that names no call. The side is stored unchecked, which lets a test
// hand the reader a value such as 2.
std::vector<uint8_t> consultRequest(uint8_t secondCall, int32_t side, bool cstaMark = true)
{
    std::vector<uint8_t> info(sizeof(sUceMWCInfo), 0);
    auto* mwci = reinterpret_cast<sUceMWCInfo*>(info.data());
    mwci->m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_REQ;
    if (cstaMark)
        mwci->m_mwciFlags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
    sMwciTransferReq& req = mwci->m_mwciSpeData.m_transferReq;
    req.m_partnerContext.contextName[0] = secondCall;
    req.m_partnerCallSide = side;
    req.m_partnerAlias.set("uagate");
    return info;
}

const uint8_t* body(const cUceMultiWayCallInfo& msg)
{
    return reinterpret_cast<const uint8_t*>(&msg.m_info);
}
}  // namespace

// A consultation-transfer request is read within its size: it must name a
// consultation call and a call side of D1 there; a CSTA one carries the
// CSTA mark, a phone's (a REFER with Replaces) none, and each reader takes
// only its own.
TEST(CtSvcRecords, ConsultationTransferRequestsAreReadWithinTheirSize)
{
    const size_t whole = sizeof(sUceMWCInfo);
    const size_t requestEnd = offsetof(sUceMWCInfo, m_mwciSpeData) + sizeof(sMwciTransferReq);
    // The shortest length the CSTA reader accepts: a row cut exactly here is read, and one byte
    // less is refused as too short.
    const size_t markEnd = offsetof(sUceMWCInfo, m_mwciFlags) + 1;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> info;
        size_t len;
        eCtSvcRefusal expected;
        bool phone = false;  // read by the phone's reader
    } cases[] = {
        {"D1 on the A side of the consultation", consultRequest(0x5C, 0), whole, CTSVC_OK},
        {"D1 on its B side, cut after the mark", consultRequest(0x5C, 1), markEnd, CTSVC_OK},
        {"no CSTA mark", consultRequest(0x5C, 0, false), whole, CTSVC_NOT_A_REQUEST},
        {"cut in the request", consultRequest(0x5C, 0), requestEnd - 1, CTSVC_TOO_SHORT},
        {"cut before the mark", consultRequest(0x5C, 0), markEnd - 1, CTSVC_TOO_SHORT},
        {"no consultation call", consultRequest(0, 0), whole, CTSVC_NO_DESTINATION},
        {"the null call id", consultRequest(0xFF, 0), whole, CTSVC_NO_DESTINATION},
        {"call side 2", consultRequest(0x5C, 2), whole, CTSVC_NO_DESTINATION},
        {"a phone's, D1 on the B side", consultRequest(0x5C, 1, false), whole, CTSVC_OK, true},
        {"a CSTA request to the phone's reader", consultRequest(0x5C, 0), whole, CTSVC_NOT_A_REQUEST, true},
        {"a phone's, cut in the request", consultRequest(0x5C, 0, false), requestEnd - 1, CTSVC_TOO_SHORT, true},
        {"a phone's naming no call", consultRequest(0, 0, false), whole, CTSVC_NO_DESTINATION, true},
    };
    // Not const, because one row is patched before it is read.
    for (Case& c : cases)
    {
        // consultRequest sets only one byte of the call id, so the null id row gets its second
        // 0xFF here. Reading the byte at the start of m_partnerContext relies on contextName being
        // the first member of the context.
        if (c.info[offsetof(sUceMWCInfo, m_mwciSpeData) + offsetof(sMwciTransferReq, m_partnerContext)] == 0xFF)
            c.info[offsetof(sUceMWCInfo, m_mwciSpeData) + offsetof(sMwciTransferReq, m_partnerContext) + 1] = 0xFF;
        sCtSvcConsultRequest out;
        EXPECT_EQ(c.phone ? readPhoneConsultTransfer(c.info.data(), c.len, out)
                          : readConsultTransfer(c.info.data(), c.len, out),
                  c.expected)
            << c.what;
        if (c.expected == CTSVC_OK)
        {
            EXPECT_EQ(out.m_secondCall.contextName[0], 0x5C) << c.what;
            EXPECT_STREQ(out.m_partnerAlias, "uagate") << c.what;
        }
    }
    sCtSvcConsultRequest out;
    // The temporary vector lives until the end of the full expression, so its data stays valid
    // during the call.
    EXPECT_EQ(readConsultTransfer(request(1, "5552200").data(), whole, out), CTSVC_NOT_A_REQUEST) << "a blind transfer";
    EXPECT_EQ(readPhoneConsultTransfer(request(1, "5552200").data(), whole, out), CTSVC_NOT_A_REQUEST);
}

// What the consultation road sends is taken back only as its own: the
// second call's report names the first call and D1's side; the denial and
// the completions are told apart from the blind transfer's completion.
TEST(CtSvcRecords, TheConsultationRecordsAreTakenOnlyAsTheirOwn)
{
    sCommonContextId first{};
    first.contextName[0] = 0x11;
    sCommonContextId second{};
    second.contextName[0] = 0x22;
    auto report = std::make_unique<cUceMultiWayCallInfo>();
    // D1 is on side 0 of the second call and side 1 of the first. The values differ on purpose of
    // the check: mixing up the two sides would show in either the message's call side or the side
    // read back.
    buildSecondCallReport(*report, second, 0, "uagate11", first, 1, true);
    EXPECT_TRUE(report->m_destContext.sameName(second));
    EXPECT_EQ(report->m_callSide, 0) << "from D1's side of the second call";
    sCommonContextId named{};
    int32_t side = -1;
    ASSERT_TRUE(readSecondCallReport(body(*report), sizeof(sUceMWCInfo), named, side));
    EXPECT_TRUE(named.sameName(first));
    EXPECT_EQ(side, 1);
    EXPECT_FALSE(readSecondCallReport(body(*report), offsetof(sUceMWCInfo, m_mwciSpeData) + 8, named, side))
        << "cut short";
    // Any change of the transfer kind has to make the report foreign, although the message type
    // and the named call are still right. The next build overwrites this value.
    report->m_info.m_mwciSpeData.m_transferResult.m_transferKind = 2;
    EXPECT_FALSE(readSecondCallReport(body(*report), sizeof(sUceMWCInfo), named, side)) << "not this service's";
    // A phone's transfer is reported without the CSTA mark, and read alike.
    buildSecondCallReport(*report, second, 1, "uagate11", first, 0, false);
    // The object was built with the mark just before, so the builder has to clear the flag and not
    // merely leave it unset.
    EXPECT_EQ(report->m_info.m_mwciFlags & UCE_MWCI_FLAGS_CSTA_REQUEST, 0);
    ASSERT_TRUE(readSecondCallReport(body(*report), sizeof(sUceMWCInfo), named, side));
    EXPECT_TRUE(named.sameName(first));
    EXPECT_EQ(side, 0);

    auto denial = std::make_unique<cUceMultiWayCallInfo>();
    buildDenial(*denial, first, 1, "uagate11", second);
    EXPECT_EQ(denial->m_info.m_multiWayCallInfoType, UCE_MWCI_CALL_TRANSFER_DENIED);
    EXPECT_EQ(denial->m_info.m_mwciSpeData.m_transferResult.m_responseCode, 0);
    EXPECT_TRUE(isOwnDenial(body(*denial), sizeof(sUceMWCInfo)));
    // Cut where the data begins, so the type can be read but nothing of the result.
    EXPECT_FALSE(isOwnDenial(body(*denial), offsetof(sUceMWCInfo, m_mwciSpeData)));

    auto primary = std::make_unique<cUceMultiWayCallInfo>();
    // One completion goes to each call and names the other: the first call gets the primary one on
    // side 1, the second call the secondary one on side 0. The last argument chooses between the
    // two types.
    buildConsultCompletion(*primary, first, 1, "uagate11", second, true);
    auto secondary = std::make_unique<cUceMultiWayCallInfo>();
    buildConsultCompletion(*secondary, second, 0, "uagate11", first, false);
    EXPECT_EQ(primary->m_info.m_multiWayCallInfoType, UCE_MWCI_CT_COMPLETE_PRIMARY);
    EXPECT_EQ(secondary->m_info.m_multiWayCallInfoType, UCE_MWCI_CT_COMPLETE_SECONDARY);
    for (const auto* msg : {primary.get(), secondary.get()})
    {
        EXPECT_TRUE(isOwnConsultCompletion(body(*msg), sizeof(sUceMWCInfo)));
        EXPECT_FALSE(isOwnCompletion(body(*msg), sizeof(sUceMWCInfo))) << "not a blind transfer's";
        EXPECT_FALSE(isOwnDenial(body(*msg), sizeof(sUceMWCInfo)));
    }
    auto blind = std::make_unique<cUceMultiWayCallInfo>();
    buildCompletion(*blind, first, 1, "uagate11", second);
    EXPECT_FALSE(isOwnConsultCompletion(body(*blind), sizeof(sUceMWCInfo)));
}

// A phone's transferred party is told its new call: the update names the
// call and the engine, and its flip-side indicator is the leg's new call
// side; the leg's answer is read within its size.
TEST(CtSvcRecords, TheTransferredLegIsToldItsNewCall)
{
    sCommonContextId leg{};
    leg.contextName[0] = 0x33;
    sCommonContextId call{};
    call.contextName[0] = 0x22;
    for (int32_t side : {0, 1})
    {
        auto msg = std::make_unique<cUceMultiWayCallInfo>();
        buildUpdateContext(*msg, leg, side, "uce1", call);
        EXPECT_EQ(msg->m_info.m_multiWayCallInfoType, UCE_MWCI_UPDATE_CTX_REQ);
        EXPECT_TRUE(msg->m_destContext.sameName(leg));
        EXPECT_TRUE(msg->m_sourceContext.sameName(call)) << "the answer goes to the new call";
        EXPECT_EQ(msg->m_callSide, side);
        const sMwciUpdateCtxData& update = msg->m_info.m_mwciSpeData.m_updateCtx;
        EXPECT_TRUE(update.m_engineContext.sameName(call));
        // Compared as a std::string because EXPECT_EQ on a character array and a literal would
        // compare addresses, not text.
        EXPECT_EQ(std::string(update.m_alias.aliasName), "uce1");
        EXPECT_EQ(update.m_flipSide, side);
    }
    auto answer = std::make_unique<cUceMultiWayCallInfo>();
    answer->m_info.m_multiWayCallInfoType = UCE_MWCI_UPDATE_CTX_RESP;
    bool updated = false;
    // The order matters: updated starts false, so 1 first proves that the reader sets it, and 0
    // afterwards proves that it clears it again.
    for (uint8_t result : {1, 0})
    {
        answer->m_info.m_mwciSpeData.m_updateCtx.m_result = result;
        // The return value only says that the message is a readable answer. Whether the leg did
        // update is in updated, so a negative answer still returns true.
        ASSERT_TRUE(readUpdateAnswer(body(*answer), sizeof(sUceMWCInfo), updated));
        EXPECT_EQ(updated, result != 0);
    }
    EXPECT_FALSE(readUpdateAnswer(body(*answer), offsetof(sUceMWCInfo, m_mwciSpeData) + 36, updated)) << "cut short";
    answer->m_info.m_multiWayCallInfoType = UCE_MWCI_UPDATE_CTX_REQ;
    EXPECT_FALSE(readUpdateAnswer(body(*answer), sizeof(sUceMWCInfo), updated)) << "the request itself";
}
