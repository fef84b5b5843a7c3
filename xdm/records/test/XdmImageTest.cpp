// Image form of every record class built so far: the size at compile time,
// the exact-length rule (±1 and null refused, the record unchanged), a zero
// type slot and zero gaps in a written image, the field offsets of the
// records peers read, and the base records' values. Frames are in
// XdmFrameTest.
#include "XdmAccessToken.h"
#include "XdmDestination.h"
#include "XdmClassService.h"
#include "XdmCodeProcess.h"
#include "XdmDnCode.h"
#include "XdmEnum.h"
#include "XdmDomainCode.h"
#include "XdmPaCode.h"
#include "XdmLocationCode.h"
#include "XdmOfficeCode.h"
#include "XdmOriginDestination.h"
#include "XdmPeriodSchedule.h"
#include "XdmSchedule.h"
#include "XdmHomeDn.h"
#include "XdmInterceptCommands.h"
#include "XdmEndpointContact.h"
#include "XdmRegisterContact.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

// The size of the object is its image size: the layout is the image.
static_assert(sizeof(XdmEndpointContact_t) == 1016);
static_assert(sizeof(XdmRegisterContact_t) == 520);
static_assert(sizeof(XdmRegisterContactRequest_t) == 2168);
static_assert(sizeof(XdmRegisterContactAck_t) == 320);
static_assert(sizeof(XdmAccessTokenId_t) == 120);  // its image is a whole token's
static_assert(sizeof(XdmAccessToken_t) == 168);
static_assert(sizeof(XdmRemoveAccessToken_t) == 120);
static_assert(sizeof(XdmQueryAccessToken_t) == 144);
static_assert(sizeof(XdmAccessTokenRef_t) == 16);
static_assert(sizeof(XdmAccessTokenAck_t) == 448);

namespace
{
template <class T>
class ImageOf : public ::testing::Test
{
};

using tRecords = ::testing::Types<XdmEndpointContact_t, XdmRegisterContact_t, XdmRegisterContactRequest_t,
                                  XdmRegisterContactAck_t, XdmAccessTokenId_t, XdmAccessToken_t,
                                  XdmRemoveAccessToken_t, XdmQueryAccessToken_t, XdmAccessTokenRef_t,
                                  XdmAccessTokenAck_t, XdmDnCode_t, XdmQueryDnCode_t, XdmRemoveDnCode_t,
                                  XdmDnCodeRef_t, XdmCodeIndex_t, XdmInterceptId_t, XdmIntercept_t,
                                  XdmTreatmentId_t, XdmTone_t, XdmAnnounce_t, XdmService_t, XdmTreatment_t,
                                  XdmInterceptRef_t, XdmTreatmentRef_t, XdmCreateIntercept_t, XdmRemoveIntercept_t,
                                  XdmPrioritizeTreatment_t, XdmBulkModifyTreatment_t, XdmBulkRemoveTreatment_t,
                                  XdmQueryIntercept_t, XdmQueryTreatment_t, XdmHomeDn_t, XdmCreateHomeDn_t,
                                  XdmModifyHomeDn_t, XdmRemoveHomeDn_t, XdmQueryHomeDn_t, XdmQueryHomeDnRange_t,
                                  XdmHomeDnRange_t, XdmHomeDnRef_t, XdmDestination_t, XdmQueryDestination_t,
                                  XdmRemoveDestination_t, XdmDestinationRef_t, XdmTimeDestination_t,
                                  XdmQueryTimeDestination_t, XdmTimeDestinationRef_t, XdmWeeklySchedule_t,
                                  XdmQueryWeeklySchedule_t, XdmWeeklyScheduleRef_t, XdmDaySchedule_t,
                                  XdmAssignDaySchedule_t, XdmModifyDaySchedule_t, XdmUnassignDaySchedule_t,
                                  XdmRemoveDaySchedule_t, XdmQueryDaySchedule_t, XdmDayScheduleRef_t,
                                  XdmPeriodSchedule_t, XdmRemovePeriodSchedule_t, XdmQueryPeriodSchedule_t,
                                  XdmPeriodScheduleRef_t, XdmOriginDestination_t, XdmQueryOriginDestination_t,
                                  XdmOriginDestinationRef_t, XdmOriginRoute_t, XdmRemoveOriginRoute_t,
                                  XdmQueryOriginRoute_t, XdmOfficeCode_t, XdmOfficeCodeId_t, XdmQueryOfficeCode_t,
                                  XdmOfficeCodeRef_t, XdmLocationCode_t, XdmRemoveLocationCode_t,
                                  XdmQueryLocationCode_t, XdmLocationCodeRef_t, XdmLocationExtension_t,
                                  XdmRemoveLocationExtension_t, XdmQueryLocationExtension_t,
                                  XdmLocationExtensionRef_t, XdmPaCode_t, XdmRemovePaCode_t, XdmQueryPaCode_t,
                                  XdmPaCodeRef_t, XdmNumberPlanPair_t, XdmDomainCodeId_t, XdmDomainCode_t,
                                  XdmQueryDomainCode_t, XdmClassService_t, XdmQueryClassService_t,
                                  XdmClassServiceRef_t, XdmClassServiceMap_t, XdmQueryClassServiceMap_t,
                                  XdmRateArea_t, XdmQueryRateArea_t, XdmRateAreaRef_t, XdmCodeOperation_t,
                                  XdmCodeProcess_t, XdmConfigureCodeProcess_t, XdmRemoveCodeProcess_t,
                                  XdmQueryCodeProcess_t, XdmCodeProcessRef_t, XdmOperatorEnumId_t,
                                  XdmOperatorEnum_t, XdmModifyOperatorEnum_t, XdmQueryOperatorEnum_t,
                                  XdmOperatorEnumRef_t, XdmEnumServerId_t, XdmEnumServer_t, XdmQueryEnumServer_t,
                                  XdmEnumServerRef_t>;
TYPED_TEST_SUITE(ImageOf, tRecords);

template <class T>
std::vector<unsigned char> imageOf(const T& r)
{
    std::vector<unsigned char> b(static_cast<std::size_t>(T::IMAGE_SIZE), 0xA5);
    if constexpr (requires { r.image(b.data(), 0); })
        EXPECT_EQ(r.image(b.data(), T::IMAGE_SIZE), T::IMAGE_SIZE);
    else
    {
        // The identifying part has no image of its own: a token's image.
        XdmAccessToken_t whole;
        whole.set(r);
        EXPECT_EQ(whole.image(b.data(), T::IMAGE_SIZE), T::IMAGE_SIZE);
    }
    return b;
}

template <class T>
std::size_t offsetIn(const T& record, const void* field)
{
    return static_cast<std::size_t>(static_cast<const unsigned char*>(field) -
                                    reinterpret_cast<const unsigned char*>(&record));
}
} // namespace

TYPED_TEST(ImageOf, ExactLengthOnlyAndTheRecordStaysOnRefusal)
{
    using T = TypeParam;
    T sent;
    sent.m_context = 0x1234;
    std::vector<unsigned char> image = imageOf(sent);
    // A receiver never reads the sender's type slot.
    std::memset(image.data(), 0x5A, 8);

    T kept;
    kept.m_context = 77;
    const int n = T::IMAGE_SIZE;
    std::vector<unsigned char> longer(image);
    longer.push_back(0);
    EXPECT_FALSE(kept.set(image.data(), n - 1));
    EXPECT_FALSE(kept.set(longer.data(), n + 1));
    EXPECT_FALSE(kept.set(static_cast<const unsigned char*>(nullptr), n));
    EXPECT_EQ(kept.m_context, 77);
    ASSERT_TRUE(kept.set(image.data(), n));
    // Reference records and the parts of a treatment always hold context 0.
    // A number plan pair keeps its holder's context.
    constexpr bool zeroContext = std::is_base_of_v<XdmBaseRef_t, T> || std::is_same_v<T, XdmTone_t> ||
                                 std::is_same_v<T, XdmAnnounce_t> || std::is_same_v<T, XdmService_t>;
    constexpr bool ownContext = std::is_same_v<T, XdmNumberPlanPair_t>;
    EXPECT_EQ(kept.m_context, (ownContext ? 77 : zeroContext ? 0 : 0x1234));
}

TYPED_TEST(ImageOf, TypeSlotAndGapsGoOutAsZero)
{
    using T = TypeParam;
    T r;
    const std::vector<unsigned char> image = imageOf(r);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(image[static_cast<std::size_t>(i)], 0) << "type slot byte " << i;
}

TEST(RecordImage, GapsOfTheContactAndTheRequestAreZero)
{
    XdmEndpointContact_t c;
    c.setUnassigned();  // every mark -1: gaps would show as 0xFF if copied
    std::vector<unsigned char> b(1016);
    ASSERT_EQ(c.image(b.data(), 1016), 1016);
    for (int at : {314, 315, 750, 751, 894, 895, 981, 982, 983, 1005, 1010, 1015})
        EXPECT_EQ(b[static_cast<std::size_t>(at)], 0) << at;
    EXPECT_EQ(b[168], 0xFF);  // port -1

    XdmRegisterContactRequest_t req;
    const unsigned char doc[] = "<pidf/>";
    req.setPidfLo(doc, sizeof(doc));
    std::vector<unsigned char> r(2168, 0xA5);
    ASSERT_EQ(req.image(r.data(), 2168), 2168);
    for (int at = 2024; at < 2036; ++at)  // the document and its length never travel
        EXPECT_EQ(r[static_cast<std::size_t>(at)], 0) << at;
    XdmRegisterContactRequest_t back;
    ASSERT_TRUE(back.set(r.data(), 2168));
    EXPECT_EQ(back.getPidfLo(), nullptr);
    EXPECT_EQ(back.getPidfLoLength(), 0);
}

TEST(RecordImage, OffsetsOfTheRecordsPeersRead)
{
    XdmEndpointContact_t c;
    const struct
    {
        const void* field;
        std::size_t offset;
    } contact[] = {{&c.m_context, 8},
                   {&c.m_id, 12},
                   {c.m_endpointName, 20},
                   {c.m_host, 36},
                   {&c.m_port, 168},
                   {c.m_primaryAddressOfRecord, 176},
                   {&c.m_type, 312},
                   {&c.m_priority, 316},
                   {&c.m_timeToLiveRand, 328},
                   {&c.m_transportType, 336},
                   {c.m_contactUri, 338},
                   {&c.m_mediaType, 598},
                   {c.m_associatedEndpointAlias, 608},
                   {&c.m_registrationState, 748},
                   {&c.m_cSeq, 752},
                   {c.m_contactAlias, 756},
                   {&c.m_connectionPath, 888},
                   {&c.m_auxiliary, 896},
                   {c.m_contactUuid, 900},
                   {c.m_locationDomainName, 916},
                   {&c.m_uaType, 984},
                   {c.m_macAddress, 992},
                   {&c.m_forkingSupport, 1006},
                   {&c.m_srtpMode, 1008}};
    for (const auto& f : contact)
        EXPECT_EQ(offsetIn(c, f.field), f.offset);

    XdmRegisterContactRequest_t q;
    const struct
    {
        const void* field;
        std::size_t offset;
    } request[] = {{q.m_sipProcessAlias, 12},       {q.m_addressOfRecord, 32}, {q.m_callId, 168},
                   {&q.m_count, 308},               {&q.m_contacts[0], 312},   {&q.m_contacts[1], 832},
                   {&q.m_contacts[0].m_uaType, 824}, {&q.m_doNotReply, 1352},  {q.m_macAddress, 1364},
                   {q.m_userName, 1388},            {q.m_realm, 1456},         {q.m_a1, 1588},
                   {&q.m_accessToken, 1856},        {q.m_associatedEndpointAlias, 2036}};
    for (const auto& f : request)
        EXPECT_EQ(offsetIn(q, f.field), f.offset);

    XdmAccessToken_t t;
    const struct
    {
        const void* field;
        std::size_t offset;
    } token[] = {{t.m_token, 16},           {&t.m_onsEndpointId, 84}, {t.m_contactUuid, 104},
                 {&t.m_ondEndpointId, 116}, {&t.m_timestamp, 136},    {t.m_processAlias, 144},
                 {&t.m_hashedCallId, 160}};
    for (const auto& f : token)
        EXPECT_EQ(offsetIn(t, f.field), f.offset);

    XdmRegisterContactAck_t a;
    EXPECT_EQ(offsetIn(a, a.m_flags), 272U);
    EXPECT_EQ(offsetIn(a, a.m_occupancy), 276U);
    EXPECT_EQ(offsetIn(a, &a.m_replyValue), 284U);
    XdmAccessTokenAck_t ta;
    EXPECT_EQ(offsetIn(ta, &ta.m_token), 272U);
    EXPECT_EQ(offsetIn(ta, &ta.m_replyValue), 440U);
}

TEST(RecordImage, ImageCopiesFieldByFieldAndTerminatesTexts)
{
    XdmEndpointContact_t c;
    c.m_id = 42;
    c.m_cSeq = 9;
    c.setHost("192.0.2.1");
    std::vector<unsigned char> b(1016);
    ASSERT_EQ(c.image(b.data(), 1016), 1016);
    std::memset(b.data() + 36, 'x', 132);  // a host without its NUL
    XdmEndpointContact_t back;
    ASSERT_TRUE(back.set(b.data(), 1016));
    EXPECT_EQ(back.m_id, 42);
    EXPECT_EQ(std::strlen(back.m_host), 131U);
    EXPECT_EQ(back.m_cSeq, 0);  // the copying set keeps the receiver's CSeq
    EXPECT_EQ(c.image(b.data(), 1015), 0);
    EXPECT_EQ(c.image(nullptr, 1016), 0);
}

TEST(RecordBase, EmptyValuesAndSetters)
{
    XdmBaseQuery_t q;
    EXPECT_EQ(q.m_queryType, -1);
    EXPECT_EQ(q.m_blockSize, 0);
    EXPECT_TRUE(q.set(2, "out.xml", 5, 6, 7, 8, 9, 10));
    EXPECT_STREQ(q.m_fileName, "out.xml");
    EXPECT_EQ(q.m_sortDirection, 6);
    EXPECT_EQ(q.m_blockSize, 9);
    EXPECT_EQ(q.m_context, 10);
    EXPECT_TRUE(q.set(3, nullptr, 1));
    EXPECT_STREQ(q.m_fileName, "");
    XdmBaseQuery_t copy;
    EXPECT_FALSE(copy.set(static_cast<const XdmBaseQuery_t*>(nullptr)));
    EXPECT_TRUE(copy.set(&q));
    EXPECT_EQ(copy.m_queryType, 3);
    EXPECT_EQ(copy.m_startIndex, 7);

    XdmBaseAck_t a;
    EXPECT_TRUE(a.set(4, "refused", 1, 2));
    EXPECT_TRUE(a.set(5, nullptr, 0, 2));
    EXPECT_STREQ(a.m_returnMessage, "refused");
    EXPECT_EQ(a.m_returnCode, 5);
    XdmBasePropagate_t p;
    EXPECT_EQ(p.m_commandCategory, -1);
    EXPECT_EQ(p.m_context, 0);

    char field[8];
    EXPECT_FALSE(xdmCopyText(field, "12345678"));
    EXPECT_STREQ(field, "1234567");
    EXPECT_TRUE(xdmCopyText(field, "1234567"));
}

// The text rule, case by case: the used length of the source is copied, the
// rest of the field zeroed whatever it held, the last byte always a NUL;
// true only when the whole text fitted. A source of exactly the field's
// width without a NUL is read no further than that width.
TEST(XdmImage, TextRuleCopiesTheUsedLengthAndClearsTheRest)
{
    const char unterminated[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    const struct
    {
        const char* text;
        const char* kept;
        bool fitted;
    } cases[] = {
        {nullptr, "", true},      {"", "", true},           {"ab", "ab", true},
        {"1234567", "1234567", true}, {"12345678", "1234567", false}, {"123456789abc", "1234567", false},
        {unterminated, "abcdefg", false},
    };
    for (const auto& c : cases)
    {
        char field[8];
        std::memset(field, 'x', sizeof(field));
        EXPECT_EQ(xdmCopyText(field, c.text), c.fitted) << c.kept;
        char expected[8] = {};
        std::memcpy(expected, c.kept, std::strlen(c.kept));
        EXPECT_EQ(std::memcmp(field, expected, sizeof(field)), 0) << c.kept;
    }
    char one[1] = {'x'};
    EXPECT_FALSE(xdmCopyText(one, "a"));
    EXPECT_EQ(one[0], '\0');
    EXPECT_FALSE(xdmCopyText(nullptr, 4, "a"));
    EXPECT_FALSE(xdmCopyText(one, 0, "a"));
}
