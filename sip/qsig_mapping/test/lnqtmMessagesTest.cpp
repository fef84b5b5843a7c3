// STATUS, NOTIFY, the classification of received messages, the ROSE
// dispatch tables and APDU segmentation, through a test facade.
#include "LnqtmConv.h"
#include "LnqtmMapping.h"
#include "Q931Elements.h"
#include "RoseDispatch.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "UceFacility.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The elements go in as listed, so a case also fixes their order, such as a cause ahead of a call
// state.
Q931::ITU_Message statusOf(const std::vector<Q931::ITU_IE>& ies)
{
    Q931::ITU_Message m(0x08, 0x8001, Q931::STATUS);
    for (const Q931::ITU_IE& ie : ies)
        m.AddIE(ie);
    return m;
}

TEST(LnqtmStatus, CompatibilityOfReportedStates)
{
    // Local state, every reported state it accepts.
    const std::vector<std::pair<int, std::vector<uint8_t>>> table = {
        {0, {0}}, {1, {6}}, {3, {9}}, {4, {7}}, {6, {1}}, {7, {1, 3, 4}}, {10, {10}}, {11, {11, 12}}, {19, {}}, {5, {}},
    };
    for (const auto& [local, accepted] : table)
        for (uint8_t reported = 0; reported < 64; ++reported)
        {
            const bool fits = std::find(accepted.begin(), accepted.end(), reported) != accepted.end();
            EXPECT_EQ(LNQTM::compatible_state(reported, local), fits) << local << " " << int(reported);
        }
}

TEST(LnqtmStatus, ReceivedStatusClearsOrIsTraced)
{
    struct sCase
    {
        const char* name;
        std::vector<Q931::ITU_IE> ies;
        SMFacade::CallStates local;
        // 1 when the STATUS clears the call, 0 when it is merely noted. In this table 1 goes with
        // a release cause and 0 with none.
        int result;
        uint8_t release;
        const char* trace;
    };
    const uint8_t type5[] = {0x05};
    // The trace lists these diagnostics in decimal: 0x1C is 28 and 0x27 is 39.
    const uint8_t ies[] = {0x1C, 0x27};
    // The cause is judged apart from the state. Causes 97 and 100 are traced and the call stays,
    // cause 99 clears with itself as release cause although state 10 fits Active, and a state that
    // does not fit clears with 101.
    const sCase cases[] = {
        {"cause 97 then a fitting state", {Q931::CauseIE(Q931::LOC_USER, 97, type5, 1), Q931::CallStateIE(10)},
         SMFacade::Active, 0, 0, "Received STATUS, invalid message type 5"},
        {"cause 100 lists its elements", {Q931::CauseIE(Q931::LOC_USER, 100, ies, 2)}, SMFacade::Active, 0, 0,
         "Received STATUS, IE Problem (100), 28, 39"},
        {"cause 99 clears even in a fitting state", {Q931::CauseIE(Q931::LOC_USER, 99), Q931::CallStateIE(10)},
         SMFacade::Active, 1, 99, "Received STATUS cause 99 causes the call to be cleared"},
        {"a fitting state", {Q931::CallStateIE(7)}, SMFacade::Delivered, 0, 0, nullptr},
        {"a state that does not fit", {Q931::CallStateIE(10)}, SMFacade::Delivered, 1, 101,
         "Received STATUS call state 10 is not compatible with call state 4, clearing call"},
        {"any state in Release", {Q931::CallStateIE(19)}, SMFacade::Release, 1, 101, nullptr},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        // The local state has to be set before the call, as the reported state is compared with
        // it.
        facade.setCallState(c.local);
        EXPECT_EQ(LNQTM::process_status(statusOf(c.ies), &facade), c.result) << c.name;
        EXPECT_EQ(facade.m_data.m_releaseCause, c.release) << c.name;
        if (c.trace != nullptr)
        {
            EXPECT_TRUE(facade.traced(c.trace)) << c.name;
        }
    }
}

TEST(LnqtmStatus, BuiltStatusSignalsTheState)
{
    struct sCase
    {
        SMFacade::CallStates state;
        // The state value expected in the last octet; Release and the unnamed state 9 are both
        // signalled as 0.
        uint8_t signalled;
    };
    for (const sCase c : {sCase{SMFacade::Active, 10}, sCase{SMFacade::Release, 0},
                          sCase{static_cast<SMFacade::CallStates>(9), 0}, sCase{SMFacade::Received, 7}})
    {
        cTestFacade facade;
        facade.setCRV(0x8001);
        facade.setCallState(c.state);
        // The message starts with call reference 0 and type 0; both must be filled in by
        // generate_status, the reference from the facade.
        Q931::ITU_Message m(0x08, 0, 0);
        const uint8_t diagnostic = 0x05;
        LNQTM::generate_status(&facade, 97, 1, &diagnostic, m);
        // Behind the header and type 0x7D come the cause element, where 0xE1 is 0x80 with 97 and
        // 0x05 is the diagnostic, and the call state element 14 01 with the signalled value.
        EXPECT_EQ(m.octets(), (Bytes{0x08, 0x02, 0x80, 0x01, 0x7D, 0x08, 0x03, 0x81, 0xE1, 0x05, 0x14, 0x01,
                                     c.signalled}));
    }
}

Bytes notify(uint8_t description)
{
    Q931::ITU_Message m(0x08, 0x8001, Q931::NOTIFY);
    // The top bit marks the last octet of the description, so 121 is sent as 0xF9.
    const uint8_t octet = static_cast<uint8_t>(0x80 | description);
    m.AddIE(Q931::IE_NOTIFICATION, 1, &octet);
    // A display element does not belong in a NOTIFY here. It gives the receiving side something to
    // report and ignore, type 0x28 being the 40 in the expected line.
    const uint8_t display[] = {'x'};
    m.AddIE(0x28, 1, display);
    return m.octets();
}

TEST(LnqtmNotify, RemoteHoldAndRetrievalIntoTheFacility)
{
    struct sCase
    {
        uint8_t description;
        int indicator;
        int infoType;
    };
    // Descriptions 121 and 122 become a FACILITY for the call engine. Description 0 stands for one
    // without effect, which leaves the item type and the indicator at 0.
    for (const sCase c : {sCase{121, 121, 6}, sCase{122, 122, 6}, sCase{0, 0, 0}})
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        std::vector<LNQTM::sQSIGUceItem> items;
        // Classification comes first because its item tells which call-engine message is needed;
        // the decoding below is then handed a matching FACILITY object.
        LNQTM::uceMessageTypeOf(notify(c.description), &facade, items);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].m_uceType, c.infoType != 0 ? UCE_MSGTYPE_FACILITY : 0);
        EXPECT_EQ(items[0].m_operation, c.infoType != 0 ? SMFacade::RoseRemoteHoldRetrieve : 0);
        cUceFacility facility;
        EXPECT_TRUE(LNQTM::incomingQSIG(notify(c.description), reinterpret_cast<cUceBaseMsg*>(&facility), &facade,
                                        true));
        EXPECT_EQ(facility.m_notificationIndicator, c.indicator);
        EXPECT_EQ(facility.m_facilityCallInfoType, c.infoType);
        EXPECT_TRUE(facade.traced("RX NOTIFY: Unexpeced IE, Type=40, Size=1, Ignored"));
    }
    // Without a FACILITY to fill nothing is written and nothing traced.
    cTestFacade facade;
    // The call still succeeds without a target message, so the return value does not tell whether
    // a notification was delivered.
    EXPECT_TRUE(LNQTM::incomingQSIG(notify(121), nullptr, &facade, true));
    EXPECT_FALSE(facade.traced("NotificationIE::"));
    // Built: the description with its last octet marked.
    Q931::ITU_Message m(0x08, 0, 0);
    LNQTM::generate_notification(&facade, 121, m);
    // The element id 0x27, length 1 and 121 with the top bit set, the same form the receiving
    // helper builds.
    EXPECT_EQ(m.IE(0).octets(), (Bytes{0x27, 0x01, 0xF9}));
}

// What a received NOTIFY traces, and at which severity: a notification
// without effect is still named, a shift or a display element is unexpected,
// a description without its last octet is skipped.
TEST(LnqtmNotify, TracesOfTheReceivedElements)
{
    struct sCase
    {
        std::vector<uint8_t> elements;  // the octets after the message type
        const char* info;               // expected information line, or null
        const char* error;              // expected error line, or null
    };
    // 0x96 has its top bit set and is therefore a single octet, reported as type 150 with size 0.
    // In the last case 0x79 is 121 without the end mark, which must produce neither an information
    // line nor an error.
    const sCase cases[] = {
        {{0x27, 0x01, 0x80}, "NotificationIE:: 0", nullptr},
        {{0x27, 0x01, 0xFA}, "NotificationIE:: remoteRetrieve: 122", nullptr},
        {{0x27, 0x01, 0x80, 0x96}, "NotificationIE:: 0", "RX NOTIFY: Unexpeced IE, Type=150, Size=0, Ignored"},
        {{0x28, 0x02, 'a', 'b'}, nullptr, "RX NOTIFY: Unexpeced IE, Type=40, Size=2, Ignored"},
        {{0x27, 0x01, 0x79}, nullptr, nullptr},
    };
    for (const sCase& c : cases)
    {
        // Header by hand: protocol discriminator, two octets of call reference 0x8001, message
        // type. Raw octets are needed because some cases are malformed on purpose.
        std::vector<uint8_t> octets = {0x08, 0x02, 0x80, 0x01, Q931::NOTIFY};
        octets.insert(octets.end(), c.elements.begin(), c.elements.end());
        const Q931::ITU_Message message(octets);
        cTestFacade facade;
        cUceFacility facility;
        // The 5 is a value that none of the cases carries, so an indicator left alone can be told
        // from one reset to 0.
        facility.m_notificationIndicator = 5;
        EXPECT_EQ(LNQTM::process_notification(message, reinterpret_cast<cUceBaseMsg*>(&facility), &facade), 0);
        // The facade keeps errors among its traces too, so the information lines are what remains
        // after taking out the texts found in the error list.
        std::vector<std::string> infos;
        for (const std::string& t : facade.m_traces)
            if (std::find(facade.m_errors.begin(), facade.m_errors.end(), t) == facade.m_errors.end())
                infos.push_back(t);
        // The lists are compared whole. An additional line fails the case just as a missing one
        // does, and a null expectation means an empty list.
        EXPECT_EQ(infos, c.info != nullptr ? std::vector<std::string>{c.info} : std::vector<std::string>{});
        EXPECT_EQ(facade.m_errors, c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        // Only the case with 122 in its line changes the facility; the others must leave the 5.
        const bool retrieval = c.info != nullptr && std::string(c.info).find("122") != std::string::npos;
        EXPECT_EQ(facility.m_notificationIndicator, retrieval ? 122 : 5);
    }
}

TEST(LnqtmClassify, ItemsByTypeAndState)
{
    using S = SMFacade;
    struct sCase
    {
        uint8_t type;
        S::CallStates state;
        // The call-engine type and the validity are separate results: ALERTING in Delivered still
        // maps to the address-complete type while being reported as invalid.
        int32_t uceType;
        bool invalid;
    };
    // Type 0 does not by itself mean a fault. CALL PROCEEDING in Initiated and RELEASE in
    // Disconnect are valid but carry nothing to the call engine, whereas the unknown type 0x33
    // gives 0 and the invalid line.
    const sCase cases[] = {
        {Q931::ALERTING, S::Initiated, UCE_MSGTYPE_ADDRCOMPL, false},
        {Q931::ALERTING, S::Present, UCE_MSGTYPE_ADDRCOMPL, false},
        {Q931::ALERTING, S::Delivered, UCE_MSGTYPE_ADDRCOMPL, true},
        {Q931::CALL_PROCEEDING, S::Initiated, 0, false},
        {Q931::CALL_PROCEEDING, S::Active, 0, true},
        {Q931::PROGRESS, S::Proceeding, UCE_MSGTYPE_PROGRESS, false},
        {Q931::PROGRESS, S::Active, UCE_MSGTYPE_PROGRESS, true},
        {Q931::SETUP, S::NullState, UCE_MSGTYPE_SETUP, false},
        {Q931::SETUP, S::Present, UCE_MSGTYPE_SETUP, true},
        {Q931::CONNECT, S::Delivered, UCE_MSGTYPE_ANSWER, false},
        {Q931::CONNECT_ACKNOWLEDGE, S::Active, 0, false},
        {Q931::DISCONNECT, S::Active, UCE_MSGTYPE_RELEASE, false},
        {Q931::RELEASE, S::Active, UCE_MSGTYPE_RELEASE, false},
        {Q931::RELEASE, S::Disconnect, 0, false},
        {Q931::RELEASE_COMPLETE, S::Release, UCE_MSGTYPE_RELEASE, false},
        {0x33, S::Active, 0, true},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setCallState(c.state);
        std::vector<LNQTM::sQSIGUceItem> items;
        // A bare header without elements is enough, as these message types are judged by type and
        // state.
        const Q931::ITU_Message m(0x08, 0x8001, c.type);
        LNQTM::uceMessageTypeOf(m.octets(), &facade, items);
        ASSERT_EQ(items.size(), 1u) << int(c.type);
        EXPECT_EQ(items[0].m_uceType, c.uceType) << int(c.type) << " in " << int(c.state);
        // The item carries the complete message, so the QSIG content is kept even where the type
        // is 0.
        EXPECT_EQ(items[0].m_qsig, m.octets());
        EXPECT_EQ(facade.traced("qtunnel::*** Invalid Message for Call State! ***"), c.invalid)
            << int(c.type) << " in " << int(c.state);
        EXPECT_EQ(facade.getCallState(), c.state) << "the state does not move";
    }
    // A second clearing after the engine heard a RELEASE is suppressed; a
    // RELEASE of a message-waiting connection reaches no engine call.
    cTestFacade released;
    released.setCallState(S::Active);
    // This mark makes the difference: DISCONNECT in Active is mapped to a release in the table
    // above, but to 0 once the engine has been released.
    released.setUceReleased();
    std::vector<LNQTM::sQSIGUceItem> items;
    LNQTM::uceMessageTypeOf(Q931::ITU_Message(0x08, 1, Q931::DISCONNECT).octets(), &released, items);
    EXPECT_EQ(items.back().m_uceType, 0);
    EXPECT_TRUE(released.traced("Suppressing multiple UceRelease"));
    cTestFacade mwi;
    mwi.setCallState(S::Active);
    // The record is a single octet, far less than real message-waiting data; its presence is what
    // this case relies on.
    const uint8_t record = 1;
    mwi.setData(LNQTM::FACADE_DATA_MWI, &record, 1);
    LNQTM::uceMessageTypeOf(Q931::ITU_Message(0x08, 1, Q931::RELEASE).octets(), &mwi, items);
    // The same vector served the previous call, so the latest item is taken from the end rather
    // than from a fixed index.
    EXPECT_EQ(items.back().m_uceType, 0);
    EXPECT_TRUE(mwi.traced("RELEASE-->NULL(uce)"));
}

// A FACILITY of the given invokes and results, each in an element.
Bytes facilityMessage(const std::vector<Q931::ITU_IE>& ies)
{
    // The elements keep the order of the list, which matters to the cases that combine several of
    // them.
    Q931::ITU_Message m(0x08, 0x8001, Q931::FACILITY);
    for (const Q931::ITU_IE& ie : ies)
        m.AddIE(ie);
    return m.octets();
}

// The result carries an invoke id and no operation. The receiver can tell what it answers only by
// comparing the id with one noted earlier in the facade, as setSpeInvoke and setCcInvoke do in
// these tests.
Q931::ITU_IE returnResult(uint16_t id)
{
    return Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT,
                            Q932::RoseRetResult(ASN1::BEREncoded::make(
                                Q932::RETURN_RESULT_tag, std::vector<ASN1::BEREncoded>{ASN1::Integer(id)})));
}

TEST(LnqtmClassify, FacilityByItsOperations)
{
    const Q931::ITU_IE transfer = qsigtest::facility(7, LNQTM::QsigOperation(12), ASN1::Null());
    const Q931::ITU_IE spe = qsigtest::facility(8, LNQTM::NQ_Operation(LNQTM::LNQ_OP_SPE), ASN1::Null());
    const Q931::ITU_IE name = qsigtest::facility(9, LNQTM::QsigOperation(0), ASN1::Null());
    // Interworking: the kinds decide.
    struct sCase
    {
        const char* name;
        std::vector<Q931::ITU_IE> ies;
        // One entry for each expected item, so the list length also says whether the message is
        // split.
        std::vector<int32_t> types;
    };
    // A calling name next to another operation is separated from it: transfer with name gives two
    // items, while the name alone gives one. An unknown operation still yields an item, with type
    // 0.
    const sCase cases[] = {
        {"call transfer", {transfer}, {UCE_MSGTYPE_MWC_INFO}},
        {"secure path", {spe}, {UCE_MSGTYPE_FACILITY}},
        {"calling name only", {name}, {UCE_MSGTYPE_MWC_INFO}},
        {"transfer and name: the name apart", {transfer, name}, {UCE_MSGTYPE_MWC_INFO, UCE_MSGTYPE_MWC_INFO}},
        {"nothing known", {qsigtest::facility(10, LNQTM::QsigOperation(99), ASN1::Null())}, {0}},
    };
    for (const sCase& c : cases)
    {
        // A new facade works in interworking mode; the tandem cases have to switch it off with
        // clearInterworking.
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        std::vector<LNQTM::sQSIGUceItem> items;
        LNQTM::uceMessageTypeOf(facilityMessage(c.ies), &facade, items);
        ASSERT_EQ(items.size(), c.types.size()) << c.name;
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].m_uceType, c.types[i]) << c.name << " " << i;
    }
    // Tandem: an SPE result travels on its own.
    cTestFacade tandem;
    tandem.clearInterworking();
    // The id must match the one in the result below. Otherwise 4100 would be just an unknown
    // result and there would be no reason to split.
    tandem.setSpeInvoke(4100);
    std::vector<LNQTM::sQSIGUceItem> items;
    LNQTM::uceMessageTypeOf(facilityMessage({transfer, returnResult(4100)}), &tandem, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].m_uceType, UCE_MSGTYPE_FACILITY);
    // Two elements went in and each item holds one, so the split neither drops nor doubles an
    // element.
    EXPECT_EQ(Q931::ITU_Message(items[0].m_qsig).NumIEs(), 1);
    EXPECT_EQ(items[1].m_uceType, UCE_MSGTYPE_MWC_INFO);
    EXPECT_EQ(Q931::ITU_Message(items[1].m_qsig).NumIEs(), 1);
    // Emptied so that the size check counts the items of the next call alone.
    items.clear();
    LNQTM::uceMessageTypeOf(facilityMessage({returnResult(4100)}), &tandem, items);
    // A result with nothing beside it needs no split, and its single item takes the other type
    // than the first item above.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].m_uceType, UCE_MSGTYPE_MWC_INFO);
}

// A Facility element that ends after its network facility extension and
// interpretation has no first component: classifying the FACILITY fails on
// it and the message goes on as an invalid one with no call-engine type,
// in either mode and whatever elements come before it.
TEST(LnqtmClassify, AFacilityElementWithoutComponentIsACodecError)
{
    // Length 0x0C covers the protocol octet 9F, the eight octets of the extension AA and the three
    // of the interpretation 8B: 1 + 8 + 3 = 12. The element is well formed and simply ends there.
    const Q931::ITU_IE empty =
        qsigtest::raw({0x1C, 0x0C, 0x9F, 0xAA, 0x06, 0x80, 0x01, 0x00, 0x82, 0x01, 0x00, 0x8B, 0x01, 0x00});
    // Precondition of the test: the element has to parse with zero components, or the cases below
    // would fail for another reason.
    ASSERT_EQ(Q932::FacilityIE(empty).numComponents(), 0);
    const Q931::ITU_IE transfer = qsigtest::facility(7, LNQTM::QsigOperation(12), ASN1::Null());
    struct sCase
    {
        const char* name;
        bool interworking;
        std::vector<Q931::ITU_IE> ies;
    };
    // The third case puts a good transfer in front. The outcome must be the same as for the empty
    // element alone, so no item from the transfer may survive.
    const sCase cases[] = {
        {"tandem, the element alone", false, {empty}},
        {"interworking, the element alone", true, {empty}},
        {"interworking, after a call transfer", true, {transfer, empty}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        if (!c.interworking)
            facade.clearInterworking();
        const Bytes qsig = facilityMessage(c.ies);
        std::vector<LNQTM::sQSIGUceItem> items;
        LNQTM::uceMessageTypeOf(qsig, &facade, items);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].m_uceType, 0);
        EXPECT_EQ(items[0].m_operation, 0);
        // The item holds the message unchanged, including the element that could not be
        // classified.
        EXPECT_EQ(items[0].m_qsig, qsig);
        // Both lines are expected: the codec error is traced as an exception and the message is
        // then reported as invalid.
        EXPECT_TRUE(facade.traced("qtunnel--Exception! Insufficient Data"));
        EXPECT_TRUE(facade.traced("qtunnel::*** Invalid Message for Call State! ***"));
    }
}

TEST(LnqtmConv, OperationKindsAndNames)
{
    struct sCase
    {
        ASN1::BEREncoded op;
        SMFacade::eRoseOperation kind;
        const char* name;
    };
    // Kind and name are looked up separately and need not agree. Operation 116 has a kind but no
    // name, and 28 has a name but no kind.
    const sCase cases[] = {
        {LNQTM::QsigOperation(32), SMFacade::RoseCallCompletion, "CC SUSPEND"},
        {LNQTM::QsigOperation(28), SMFacade::RoseNone, "CC CANCEL"},
        {LNQTM::QsigOperation(21), SMFacade::RoseNone, "DIV LEG INFO2"},
        {LNQTM::QsigOperation(20), SMFacade::RoseDivLeg, "DIV LEG INFO1"},
        {LNQTM::NQ_Operation(116), SMFacade::RoseImpactLevel, "UNKNOWN OPERATION"},
        {LNQTM::NQ_Operation(65), SMFacade::RoseNone, "APDU SEGMENTATION"},
        {LNQTM::NQ_Operation(110), SMFacade::RoseSpe, "SPE"},
        // A QSIG operation given as an object identifier matches nothing.
        {ASN1::BEREncoded::make(ASN1::TAG_OBJECT_IDENTIFIER, Bytes{0x20}), SMFacade::RoseNone, "UNKNOWN OPERATION"},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(LNQTM::translateOperation(c.op), c.kind) << c.name;
        EXPECT_STREQ(LNQTM::operationToStr(c.op), c.name);
    }
    EXPECT_STREQ(LNQTM::operationToStr(SMFacade::RoseImpactLevel), "UNKNOWN SMFacade::eRoseOperation");
    EXPECT_STREQ(LNQTM::roseTagToStr(0xA5), "(unknown rose tag)");
    // The identifier packs its first two numbers into 0x2B, 40 * 1 + 3 = 43. The pair 88 53 is one
    // number in base 128, 8 * 128 + 83 = 1107, and the closing 0x41 is the operation value 65.
    EXPECT_EQ(LNQTM::NQ_Operation(65).octets(), (Bytes{0x06, 0x08, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0x41}));
    EXPECT_EQ(LNQTM::LI_Operation().octets(), (Bytes{0x06, 0x07, 0x04, 0x00, 0x02, 0x02, 0x02, 0x04, 0x02}));
    // Both identifiers end in 02, so a comparison of the last number alone would take them for
    // equal.
    EXPECT_FALSE(ASN1::sameValue(LNQTM::LI_Operation(), LNQTM::NQ_Operation(2)));
}

// What the dispatch tests' handlers saw.
struct sSeen
{
    std::vector<uint16_t> invokes;
    std::vector<unsigned int> linked;
    std::vector<Bytes> arguments;
    int results = 0;
};

// The argument is stored as a copy of its octets, so it can be checked after the dispatch has
// finished.
void seeInvoke(const ASN1::BEREncoded&, uint16_t id, unsigned int linked, const ASN1::BEREncoded& arg, void* context)
{
    auto* seen = static_cast<sSeen*>(context);
    seen->invokes.push_back(id);
    seen->linked.push_back(linked);
    seen->arguments.push_back(arg.octets());
}

void failInvoke(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded&, void*)
{
    // Throws before recording anything, so a failing component leaves the seen lists empty like
    // one that never reached a handler.
    throw std::logic_error("broken argument");
}

void seeResult(const Q932::RoseRetResult&, void* context)
{
    ++static_cast<sSeen*>(context)->results;
}

// Results are found by operation kind, not by operation value. The table is passed on without a
// row count, and the row of nulls closes it.
const LNQTM::RoseResultEntry kResults[] = {
    {SMFacade::RoseCallCompletion, seeResult, nullptr, nullptr},
    {SMFacade::RoseNone, nullptr, nullptr, nullptr},
};

TEST(LnqtmRoseDispatch, TablesTakeRowsAndMatchByTagNumber)
{
    // Capacity 4 leaves room for three rows, because one is kept for the end mark; the fourth
    // addition is refused.
    LNQTM::cInvokeTable table(4);
    EXPECT_TRUE(table.addInvokeRow(LNQTM::QsigOperation(7), seeInvoke));
    EXPECT_TRUE(table.addInvokeRow(LNQTM::QsigOperation(8), failInvoke));
    // A row without handler is accepted when added. The fault shows at dispatch, as a traced
    // failure of the component.
    EXPECT_TRUE(table.addInvokeRow(LNQTM::QsigOperation(9), nullptr));
    EXPECT_FALSE(table.addInvokeRow(LNQTM::QsigOperation(10), seeInvoke)) << "the end row stays";
    struct sCase
    {
        const char* name;
        Bytes component;
        bool handled;
        // Number of operations noted for rejection. In this table a readable invoke of an unknown
        // operation is noted, while a failure in a known row is traced and not noted.
        int rejected;
        const char* trace;
    };
    // The invokes read as tag A1, length, invoke id, operation and argument. In the first, A1 08
    // is followed by id 1 in 02 01 01, operation 7 in 02 01 07 and the Null argument 05 00.
    const sCase cases[] = {
        {"local value 7", {0xA1, 0x08, 0x02, 0x01, 0x01, 0x02, 0x01, 0x07, 0x05, 0x00}, true, 0, nullptr},
        // Values are compared by tag number: the class is not looked at.
        {"a value of another class", {0xA1, 0x08, 0x02, 0x01, 0x02, 0x82, 0x01, 0x07, 0x05, 0x00}, true, 0, nullptr},
        {"a constructed value", {0xA1, 0x0A, 0x02, 0x01, 0x02, 0x22, 0x03, 0x02, 0x01, 0x07, 0x05, 0x00}, false, 0,
         "Failed to process a ROSE component: ROSE.inv-Invalid operation"},
        {"an object identifier 7", {0xA1, 0x08, 0x02, 0x01, 0x03, 0x06, 0x01, 0x07, 0x05, 0x00}, false, 1, nullptr},
        {"a handler that fails", {0xA1, 0x08, 0x02, 0x01, 0x04, 0x02, 0x01, 0x08, 0x05, 0x00}, false, 0,
         "Failed to process UNKNOWN OPERATION: broken argument"},
        {"a row without handler", {0xA1, 0x08, 0x02, 0x01, 0x05, 0x02, 0x01, 0x09, 0x05, 0x00}, false, 0,
         "Failed to process UNKNOWN OPERATION: NULL Handler for Invoke"},
        // The argument is copied before any handler runs: an invoke that
        // carries none reaches no handler, whichever row it matches.
        {"an invoke without its argument", {0xA1, 0x06, 0x02, 0x01, 0x07, 0x02, 0x01, 0x07}, false, 0,
         "Failed to process UNKNOWN OPERATION: ASN1::BEREncoded: Request for absent subfield"},
        {"an invoke without its argument on a row without handler", {0xA1, 0x06, 0x02, 0x01, 0x08, 0x02, 0x01, 0x09},
         false, 0, "Failed to process UNKNOWN OPERATION: ASN1::BEREncoded: Request for absent subfield"},
        {"an unknown result", {0xA2, 0x03, 0x02, 0x01, 0x06}, false, 0, nullptr},
        // A linked id that cannot be read fails the component before any
        // row is looked at: no handler, and no answer by interpretation.
        {"an unreadable linked id, known operation",
         {0xA1, 0x0A, 0x02, 0x01, 0x0A, 0x80, 0x00, 0x02, 0x01, 0x07, 0x05, 0x00}, false, 0,
         "Failed to process a ROSE component: ASN.1-Invalid Data Request, Insufficient Data"},
        {"an unreadable linked id, unknown operation",
         {0xA1, 0x0A, 0x02, 0x01, 0x0B, 0x80, 0x00, 0x02, 0x01, 0x0C, 0x05, 0x00}, false, 0,
         "Failed to process a ROSE component: ASN.1-Invalid Data Request, Insufficient Data"},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        // New for each case, so the invokes counted below belong to this component.
        sSeen seen;
        LNQTM::sSegmentedAPDUField segments;
        // The length stays 0 until the component is appended. The octets 8B 01 02 give the
        // interpretation that asks for unknown invokes to be rejected.
        Bytes element{0x1C, 0x00, 0x9F, 0x8B, 0x01, 0x02};
        element.insert(element.end(), c.component.begin(), c.component.end());
        // The length excludes the id and the length octet itself: the first case has 6 + 10 = 16
        // octets and gets 14.
        element[1] = static_cast<uint8_t>(element.size() - 2);
        const Q932::FacilityIE f(Q931::ITU_IE::MakeIE(element.data(), element.size()));
        EXPECT_EQ(LNQTM::processFacilityIE(f, table.rows(), &facade, &seen, segments, kResults), c.handled)
            << c.name;
        // The recording handler runs exactly for the handled cases, so a false result also means
        // that no invoke was recorded.
        EXPECT_EQ(seen.invokes.size(), c.handled ? 1u : 0u) << c.name;
        EXPECT_EQ(facade.numRejectedOperations(), c.rejected) << c.name;
        if (c.trace != nullptr)
        {
            EXPECT_TRUE(facade.traced(c.trace)) << c.name;
        }
    }
    // A component of no ROSE kind is refused with its own line only, and
    // the walk goes on with the next component.
    {
        cTestFacade facade;
        sSeen seen;
        LNQTM::sSegmentedAPDUField segments;
        // Length 0x13 is 19: four octets of header, five of the component tagged A5 and ten of the
        // invoke with id 1.
        const Bytes element{0x1C, 0x13, 0x9F, 0x8B, 0x01, 0x02, 0xA5, 0x03, 0x02, 0x01, 0x06,
                            0xA1, 0x08, 0x02, 0x01, 0x01, 0x02, 0x01, 0x07, 0x05, 0x00};
        const Q932::FacilityIE f(Q931::ITU_IE::MakeIE(element.data(), element.size()));
        ASSERT_EQ(f.numComponents(), 2);
        // One refused component makes the whole result false, even though the invoke after it was
        // handled. A caller cannot take false to mean that nothing ran.
        EXPECT_FALSE(LNQTM::processFacilityIE(f, table.rows(), &facade, &seen, segments, kResults));
        EXPECT_EQ(seen.invokes, (std::vector<uint16_t>{1}));
        EXPECT_EQ(facade.m_traces, (std::vector<std::string>{"Invalid APDU received -- ignored!"}));
        EXPECT_EQ(facade.numRejectedOperations(), 0);
    }
    // A linked id moves the operation and argument one place on.
    cTestFacade facade;
    sSeen seen;
    LNQTM::sSegmentedAPDUField segments;
    // The octets live in a temporary that ends with this statement, so they must be consumed
    // within it. The invoke carries id 7, linked id 3 in 80 01 03, operation 7 and the Null
    // argument.
    const Q932::FacilityIE linked(Q931::ITU_IE::MakeIE(
        Bytes{0x1C, 0x11, 0x9F, 0x8B, 0x01, 0x02, 0xA1, 0x0B, 0x02, 0x01, 0x07, 0x80, 0x01, 0x03, 0x02, 0x01, 0x07,
              0x05, 0x00}
            .data(),
        19));
    EXPECT_TRUE(LNQTM::processFacilityIE(linked, table.rows(), &facade, &seen, segments, kResults));
    ASSERT_EQ(seen.linked.size(), 1u);
    EXPECT_EQ(seen.linked[0], 3u);
    // Read without regard to the linked id, the argument would have been the operation 02 01 07.
    EXPECT_EQ(seen.arguments[0], (Bytes{0x05, 0x00}));
    // A known result reaches its row.
    facade.setCcInvoke(6);
    const Q932::FacilityIE result(returnResult(6));
    EXPECT_TRUE(LNQTM::processFacilityIE(result, table.rows(), &facade, &seen, segments, kResults));
    EXPECT_EQ(seen.results, 1);
}

TEST(LnqtmRoseDispatch, UnknownInvokesByInterpretation)
{
    struct sCase
    {
        Q932::Interpretations interpretation;
        bool interworking;
        // A release already requested, here with cause 17, which the clearing must not replace.
        bool pendingRelease;
        int rejected;
        bool clearCall;
        uint8_t release;
    };
    // The reject and the clear-call interpretation both note the id, and clear-call also asks for
    // release with cause 63 unless one is pending. Discard does nothing, and outside interworking
    // an unknown invoke is left alone.
    const sCase cases[] = {
        {Q932::IAPDU_REJECT, true, false, 1, false, 0},   {Q932::IAPDU_CLEAR_CALL, true, false, 1, true, 63},
        {Q932::IAPDU_CLEAR_CALL, true, true, 1, false, 17}, {Q932::IAPDU_DISCARD, true, false, 0, false, 0},
        {Q932::IAPDU_REJECT, false, false, 0, false, 0},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        if (!c.interworking)
            facade.clearInterworking();
        // Has to precede the responses below, as they are what must find the release pending.
        if (c.pendingRelease)
            facade.sendRelease(17, 0, nullptr);
        // The same id is given twice on purpose: the count of 1 expected afterwards shows that a
        // duplicate is not added again.
        for (uint16_t id : {21, 21})
            LNQTM::followIAPDUforResponse(c.interpretation, id, &facade);
        EXPECT_EQ(facade.numRejectedOperations(), c.rejected) << int(c.interpretation);
        EXPECT_EQ(facade.hasClearCall(), c.clearCall) << int(c.interpretation);
        EXPECT_EQ(facade.m_data.m_releaseCause, c.release) << int(c.interpretation);
        // The line belongs to the reject interpretation. Clear-call also notes the id but must not
        // write this text.
        EXPECT_EQ(facade.tracedFrom("INFO", "rose_invoke",
                                    "Found an unrecognized PDU with IAPDU=Reject. Adding invokeId 21 to the Rejected "
                                    "Operations"),
                  c.interpretation == Q932::IAPDU_REJECT && c.interworking)
            << int(c.interpretation);
    }
}

// A component of the given encoded size (an invoke with an OCTET STRING
// argument).
Q932::RoseInvoke bigInvoke(uint16_t id, std::size_t size)
{
    // The payload that gives the wanted size is searched from above, because the BER length fields
    // grow with the content and the overhead is not constant. Where such a field gains an octet a
    // size can be skipped, hence the failure path after the loop.
    for (std::size_t data = size; data > 0; --data)
    {
        Bytes argument(data);
        // The octets count up and wrap after 255, so lost or exchanged segments change the content
        // and not just the length.
        for (std::size_t i = 0; i < data; ++i)
            argument[i] = static_cast<uint8_t>(i);
        const Q932::RoseInvoke inv(id, LNQTM::QsigOperation(51),
                                   ASN1::BEREncoded::make(ASN1::TAG_OCTET_STRING, argument));
        if (inv.Size() == size)
            return inv;
    }
    // This records a failure without leaving the function, so a valid invoke still has to be
    // returned.
    ADD_FAILURE() << "no invoke of " << size << " octets";
    return Q932::RoseInvoke(id, LNQTM::QsigOperation(51), ASN1::Null());
}

// The segment elements of the components reassembled by the dispatch.
std::vector<Bytes> reassembled(const Q931::ITU_Message& m, cTestFacade& facade)
{
    // Static because a lambda without captures can serve as a plain handler and still reach it. It
    // is emptied at the start of a call and returned by value, so a later call does not change an
    // earlier result.
    static std::vector<Bytes> seen;
    seen.clear();
    LNQTM::cInvokeTable table(2);
    table.addInvokeRow(LNQTM::QsigOperation(51),
                       [](const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void*) {
                           seen.push_back(arg.octets());
                       });
    // One record for the whole message: it carries the partly assembled component from one element
    // to the next, so it must not be created inside the loop.
    LNQTM::sSegmentedAPDUField segments;
    for (int i = 0; i < m.NumIEs(); ++i)
        LNQTM::processFacilityIE(Q932::FacilityIE(m.IE(i)), table.rows(), &facade, nullptr, segments, nullptr);
    return seen;
}

TEST(LnqtmSegments, LongComponentsSplitAndReassembled)
{
    struct sCase
    {
        std::size_t size;
        std::size_t segments;
    };
    // The sizes surround the step from two segments to three: 382 octets still fit in two and one
    // octet more needs a third.
    for (const sCase c : {sCase{400, 3}, sCase{382, 2}, sCase{383, 3}})
    {
        cTestFacade facade;
        const Q932::RoseInvoke inv = bigInvoke(4097, c.size);
        // Clear-call is chosen because it differs from the discard expected on the later segments,
        // so an interpretation copied to all of them would show.
        const Q932::FacilityIE element(nullptr, Q932::IAPDU_CLEAR_CALL, inv);
        Q931::ITU_Message m(0x08, 0x8001, Q931::FACILITY);
        LNQTM::addFacilityIE(m, element, &facade);
        ASSERT_EQ(m.NumIEs(), static_cast<int>(c.segments)) << c.size;
        for (int i = 0; i < m.NumIEs(); ++i)
        {
            const Q932::FacilityIE seg(m.IE(i));
            EXPECT_LE(seg.Length(), 251u);
            // Only the first segment keeps the sender's interpretation and invoke id. The later
            // ones are marked discard and take their id from the facade, so a receiver that does
            // not know the operation answers once.
            EXPECT_EQ(seg.interpretation(), i == 0 ? Q932::IAPDU_CLEAR_CALL : Q932::IAPDU_DISCARD);
            EXPECT_EQ(seg.operation(0)->id(), i == 0 ? 4097 : facade.m_random);
        }
        // The message goes out and comes back whole.
        const std::vector<Bytes> back = reassembled(Q931::ITU_Message(m.octets()), facade);
        ASSERT_EQ(back.size(), 1u) << c.size;
        EXPECT_EQ(back[0], inv.argument().octets());
    }
    // An element just short of the limit is added as it is.
    cTestFacade facade;
    Q931::ITU_Message m(0x08, 0x8001, Q931::FACILITY);
    // The header 9F 8B 01 xx takes four octets, so a component of 247 gives exactly 251, the
    // largest length accepted without segmentation.
    const Q932::FacilityIE small(nullptr, Q932::IAPDU_REJECT, bigInvoke(5, 251 - 4));
    EXPECT_EQ(small.Length(), 251u);
    LNQTM::addFacilityIE(m, small, &facade);
    EXPECT_EQ(m.NumIEs(), 1);
    EXPECT_EQ(m.IE(0).octets(), small.octets());
}

TEST(LnqtmSegments, EveryComponentOfALongElementIsSent)
{
    cTestFacade facade;
    // Either invoke would fit in an element alone, but 200 + 150 + 4 = 354 octets exceed the 251
    // of one. Handling just the first component would lose the second without any error.
    const Q932::RoseInvoke first = bigInvoke(11, 200);
    const Q932::RoseInvoke second = bigInvoke(12, 150);
    const Q932::FacilityIE element(nullptr, Q932::IAPDU_REJECT, std::vector<ASN1::BEREncoded>{first, second});
    Q931::ITU_Message m(0x08, 0x8001, Q931::FACILITY);
    LNQTM::addFacilityIE(m, element, &facade);
    const std::vector<Bytes> back = reassembled(Q931::ITU_Message(m.octets()), facade);
    ASSERT_EQ(back.size(), 2u);
    // The order of the components has to survive too: the first one sent is the first one handled.
    EXPECT_EQ(back[0], first.argument().octets());
    EXPECT_EQ(back[1], second.argument().octets());
}

// One segment invoke (the header's three fields and a payload).
Q932::FacilityIE segmentElement(uint16_t originalId, bool first, int following, const Bytes& data)
{
    const ASN1::BEREncoded header = ASN1::BEREncoded::make(
        0xA0, std::vector<ASN1::BEREncoded>{ASN1::Integer(originalId), ASN1::Boolean(first), ASN1::Integer(following)});
    const Q932::RoseInvoke inv(
        9, LNQTM::NQ_Operation(LNQTM::LNQ_OP_APDU_SEGMENT),
        ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE,
                               std::vector<ASN1::BEREncoded>{header, ASN1::BEREncoded::make(0x81, data)}));
    return Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, inv);
}

TEST(LnqtmSegments, ReceivedSegmentsInOrderOnly)
{
    const Bytes whole = Q932::RoseInvoke(3, LNQTM::QsigOperation(51), ASN1::Null()).octets();
    // The cut after four octets falls inside the invoke, so neither half can be decoded alone.
    const Bytes a(whole.begin(), whole.begin() + 4);
    const Bytes b(whole.begin() + 4, whole.end());
    struct sCase
    {
        const char* name;
        std::vector<Q932::FacilityIE> segments;
        std::vector<int> results;
    };
    // Result 1 means that more segments are awaited, 0 that the component is complete and 2 that
    // the sequence is broken. The announced number must go down by one each time with the same
    // APDU id, and a segment without data, as in the first case, still counts.
    const sCase cases[] = {
        {"2, 1, 0", {segmentElement(1, true, 2, a), segmentElement(1, false, 1, {}), segmentElement(1, false, 0, b)},
         {1, 1, 0}},
        {"2 then 0", {segmentElement(1, true, 2, a), segmentElement(1, false, 0, b)}, {1, 2}},
        {"another APDU id", {segmentElement(1, true, 1, a), segmentElement(2, false, 0, b)}, {1, 2}},
        {"a first while one is in progress", {segmentElement(1, true, 1, a), segmentElement(1, true, 1, a)}, {1, 2}},
        {"a first that announces none is whole", {segmentElement(1, true, 0, whole)}, {0}},
        {"a following without a first", {segmentElement(1, false, 0, b)}, {2}},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        // A new record for each case, since an unfinished reassembly would make the next first
        // segment look like an intrusion.
        LNQTM::sSegmentedAPDUField field;
        std::vector<int> results;
        for (const Q932::FacilityIE& s : c.segments)
            results.push_back(LNQTM::handle_apduSegmentation(s, field, &facade));
        EXPECT_EQ(results, c.results) << c.name;
        // The component may be taken out only after a final 0; the broken cases have nothing whole
        // to compare.
        if (results.back() == 0)
        {
            EXPECT_EQ(LNQTM::getAssembledOperation(field)->octets(), whole) << c.name;
        }
    }
    LNQTM::sSegmentedAPDUField field;
    // A well-formed but empty SEQUENCE is no ROSE component, so valid encoding alone does not
    // satisfy the assembly.
    field.m_payload = {0x30, 0x00};
    EXPECT_THROW(LNQTM::getAssembledOperation(field), std::logic_error);
    field.m_payload.clear();
    EXPECT_THROW(LNQTM::getAssembledOperation(field), std::logic_error);
}

// A broken reassembly rejects the component by the invoke id the peer gave
// its first segment, whatever the segmentation's own APDU id.
TEST(LnqtmSegments, ABrokenReassemblyRejectsTheFirstSegmentsInvokeId)
{
    cTestFacade facade;
    facade.setCallState(SMFacade::Active);
    Q931::ITU_Message sent(0x08, 0x8001, Q931::FACILITY);
    // 400 octets give three segments, which leaves a middle one to drop.
    LNQTM::addFacilityIE(sent, Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, bigInvoke(4097, 400)), &facade);
    const Q931::ITU_Message m(sent.octets());
    ASSERT_EQ(m.NumIEs(), 3);
    ASSERT_NE(Q932::FacilityIE(m.IE(0)).operation(0)->id(), 1) << "the APDU id must differ from the invoke id";
    LNQTM::cInvokeTable table(2);
    table.addInvokeRow(LNQTM::QsigOperation(51), seeInvoke);
    LNQTM::sSegmentedAPDUField segments;
    sSeen seen;
    // The middle segment is lost: the last one breaks the reassembly.
    EXPECT_TRUE(LNQTM::processFacilityIE(Q932::FacilityIE(m.IE(0)), table.rows(), &facade, &seen, segments, nullptr));
    EXPECT_FALSE(LNQTM::processFacilityIE(Q932::FacilityIE(m.IE(2)), table.rows(), &facade, &seen, segments, nullptr));
    EXPECT_TRUE(seen.invokes.empty());
    ASSERT_EQ(facade.numRejectedOperations(), 1);
    // The rejected id is the first segment's 4097, remembered in the record, not the id of the
    // last segment that exposed the gap. The peer knows its operation by 4097.
    EXPECT_EQ(facade.getRejectedOperation(0), 4097);
    // A broken first segment of a fresh record rejects its own invoke id.
    cTestFacade fresh;
    LNQTM::sSegmentedAPDUField record;
    const Bytes whole = Q932::RoseInvoke(3, LNQTM::QsigOperation(51), ASN1::Null()).octets();
    // The data is a complete invoke with id 3, but it arrives as a following segment. The id to
    // reject is 9 from the segment invoke, not 3 or the APDU id 1.
    const Q932::FacilityIE following = segmentElement(1, false, 0, whole);
    EXPECT_FALSE(LNQTM::processFacilityIE(following, table.rows(), &fresh, &seen, record, nullptr));
    ASSERT_EQ(fresh.numRejectedOperations(), 1);
    EXPECT_EQ(fresh.getRejectedOperation(0), 9);
}

// A component of another kind in the segment handler abandons the
// reassembly without a line; the "Not valid operation" line is for an
// invoke-tagged component only.
TEST(LnqtmSegments, NonInvokeComponentAbandonsQuietly)
{
    const Bytes whole = Q932::RoseInvoke(3, LNQTM::QsigOperation(51), ASN1::Null()).octets();
    cTestFacade facade;
    LNQTM::sSegmentedAPDUField field;
    // Puts a reassembly in progress with one segment still awaited, so there is something to
    // abandon.
    ASSERT_EQ(LNQTM::handle_apduSegmentation(segmentElement(1, true, 1, Bytes(whole.begin(), whole.begin() + 4)),
                                             field, &facade),
              1);
    // Removes the lines of the first segment, so the loop at the end sees what the second call
    // wrote.
    facade.m_traces.clear();
    const Q932::FacilityIE reject(nullptr, Q932::IAPDU_REJECT, Q932::RoseRetResult(9));
    EXPECT_EQ(LNQTM::handle_apduSegmentation(reject, field, &facade), 2);
    // Zero shows that the record is reset and no longer waits for a segment.
    EXPECT_EQ(field.m_remaining, 0);
    for (const std::string& t : facade.m_traces)
        EXPECT_EQ(t.find("Not valid operation"), std::string::npos) << t;
}

TEST(LnqtmTunnel, PendingAnswersBeforeTheMessage)
{
    // A received SETUP is answered by CALL PROCEEDING with B-channel 1.
    cTestFacade facade;
    auto setup = std::make_unique<cUceSetup>();
    // Decoding the SETUP prepares the facade for what follows: it leaves CALL PROCEEDING owed and
    // a state in which a rejection cannot go out yet.
    LNQTM::incomingQSIG(qsigtest::setup({}, "2001", "3001"), reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade,
                        true);
    facade.AddRejectedOperation(44);
    std::vector<uint8_t> out;
    out.clear();  // output only: no QSIG carried in
    // No call-engine message is given, so the output consists of what the facade still owes the
    // peer.
    ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, out, &facade));
    const Q931::ITU_Message proceeding(out);
    EXPECT_EQ(proceeding.Type(), Q931::CALL_PROCEEDING);
    // The 0x8000 bit is the call reference flag, set in messages from the side that did not
    // originate the call.
    EXPECT_EQ(proceeding.CRV(), 0x8001u);
    // Channel identification element; the last octet is channel number 1 with the top bit set.
    EXPECT_EQ(proceeding.IE(0).octets(), (Bytes{0x18, 0x03, 0x81, 0x83, 0x81}));
    EXPECT_EQ(proceeding.NumIEs(), 1) << "the rejection waits";
    // In a state above Initiated the rejection goes in a FACILITY.
    facade.setCallState(SMFacade::Active);
    out.clear();  // output only: no QSIG carried in
    ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, out, &facade));
    const Q931::ITU_Message rejection(out);
    EXPECT_EQ(rejection.Type(), Q931::FACILITY);
    const Q932::FacilityIE f(rejection.IE(0));
    EXPECT_EQ(f.operation(0)->identifier(), Q932::REJECT_tag);
    EXPECT_EQ(f.operation(0)->id(), 44);
    // Sending takes the rejection off the queue, so a further call would not repeat it and nothing
    // remains pending.
    EXPECT_EQ(facade.numRejectedOperations(), 0);
    EXPECT_FALSE(LNQTM::pendingData(&facade));
}

TEST(LnqtmTunnel, PendingAndReleaseCompletePredicates)
{
    cTestFacade facade;
    // The same queued rejection serves the checks that follow; only the state around it changes.
    facade.AddRejectedOperation(5);
    facade.setCallState(SMFacade::Active);
    EXPECT_TRUE(LNQTM::pendingData(&facade));
    facade.setCallState(SMFacade::Received);
    // The rejection is still there but may not be sent in Received, so it does not count as
    // pending.
    EXPECT_FALSE(LNQTM::pendingData(&facade));
    facade.setCallState(SMFacade::Release);
    EXPECT_TRUE(LNQTM::relCompReady(&facade));
    // Once the disconnect is acknowledged the release complete is no longer due, while the queued
    // rejection is untouched.
    facade.disconnectAck();
    EXPECT_FALSE(LNQTM::relCompReady(&facade));
    EXPECT_TRUE(LNQTM::pendingData(&facade));
    EXPECT_EQ(LNQTM::prCRV(0x8001), "[8001]");
    // Unknown values are shown as at least four hexadecimal digits, 42 being 002A.
    EXPECT_EQ(LNQTM::qsigMessageName(42), "[002A] ");
    // A value beyond four digits is shown whole, not cut to its low 16 bits.
    EXPECT_EQ(LNQTM::qsigMessageName(0x10005), "[10005] ");
    EXPECT_EQ(LNQTM::callStateName(0xFFFFFFFFu), "[FFFFFFFF] ");
}

// The switchboard's own lines are written as they stand: a refused body
// gives the one exception line whatever the codec said, and coding without
// a call-engine message names type 0 as unhandled before "No message
// generated!" (a message-waiting connection's SETUP excepted).
TEST(LnqtmTunnel, SwitchboardLinesAsWritten)
{
    // Counts the lines equal to the whole text, so a repeated line or one with additions is
    // noticed.
    const auto lines = [](const cTestFacade& f, const std::string& text) {
        return std::count(f.m_traces.begin(), f.m_traces.end(), text);
    };
    struct sBody
    {
        const char* name;
        Bytes body;
        uint8_t recordedType;
    };
    // The first body ends within the call reference, before any message type. In the second,
    // element 0x1C announces five octets and one follows.
    const sBody bodies[] = {
        {"three octets", {0x08, 0x02, 0x80}, 0},
        {"an element cut short", {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x05, 0x9F}, 0x01},
    };
    for (const sBody& b : bodies)
    {
        cTestFacade facade;
        EXPECT_EQ(LNQTM::decodeTunnelledMessage(b.body.data(), b.body.size(), nullptr, &facade), 0) << b.name;
        EXPECT_EQ(lines(facade, "LNQTM--Exception: INSUFFICIENT_DATA "), 1) << b.name;
        // Starts at 0xFF so that the 0 expected for the first body is known to have been written.
        uint8_t type = 0xFF;
        facade.getInvalidMessageCause(type);
        EXPECT_EQ(type, b.recordedType) << b.name;
    }

    struct sCoding
    {
        const char* name;
        SMFacade::CallStates state;
        bool mwi;
        bool built;
        int unhandled;
    };
    // The message-waiting record alone does not suffice: a SETUP is built only while the
    // connection is still in the null state. Past it, the record changes nothing in the lines
    // written.
    const sCoding codings[] = {
        {"an active call", SMFacade::Active, false, false, 1},
        {"a call not yet set up", SMFacade::NullState, false, false, 1},
        {"a message-waiting connection past its SETUP", SMFacade::Active, true, false, 1},
        {"a message-waiting connection's SETUP", SMFacade::NullState, true, true, 0},
    };
    for (const sCoding& c : codings)
    {
        cTestFacade facade;
        facade.setCallState(c.state);
        if (c.mwi)
        {
            // The braces clear the structure, so the four digits copied without their terminator
            // are followed by zeros.
            LNQTM::sQsigMwiData mwi{};
            mwi.m_mwiOperation = 1;
            std::memcpy(mwi.servedUserNr.m_digits, "2001", 4);
            facade.setData(LNQTM::FACADE_DATA_MWI, &mwi, sizeof mwi);
        }
        std::vector<uint8_t> qsig;
        bool advance = true;
        EXPECT_EQ(LNQTM::createTunnelMessage(nullptr, &facade, qsig, advance), c.built) << c.name;
        EXPECT_EQ(lines(facade, "LNQTM: Received unhandled UCE message type: 0, ignored"), c.unhandled) << c.name;
        // The two outcomes exclude each other: either a message was built or this line is written
        // once.
        EXPECT_EQ(lines(facade, "LNQTM: No message generated!"), c.built ? 0 : 1) << c.name;
        if (c.built)
        {
            EXPECT_EQ(Q931::ITU_Message(qsig).Type(), Q931::SETUP) << c.name;
        }
    }
}

// The standard QSIG operations' object identifier is 1 3 12 9, exactly.
TEST(LnqtmHelpers, QsigObjectIdentifier)
{
    struct sCase
    {
        std::vector<unsigned int> components;
        bool qsig;
    };
    // The cases vary one thing at a time: a number too many, one too few, a wrong last or first
    // number. The empty list passes a count of 0, where the pointer may be null as well.
    const sCase cases[] = {
        {{1, 3, 12, 9}, true},   {{1, 3, 12, 9, 0}, false}, {{1, 3, 12}, false},
        {{1, 3, 12, 8}, false},  {{0, 3, 12, 9}, false},    {{}, false},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(LNQTM::isQsigOid(c.components.data(), static_cast<unsigned int>(c.components.size())), c.qsig)
            << c.components.size();
    }
    // The pointer is tested apart from the count: 4 is the right length, and without that test the
    // numbers would be read through null.
    EXPECT_FALSE(LNQTM::isQsigOid(nullptr, 4));
}
}  // namespace
