// The SETUP of an outgoing call leg from the call-engine SETUP: golden
// octets of the basic-call elements, the invokes the SETUP asks for, and the
// receiving side's decoder reading it back.
#include "Lnqtm.h"
#include "LnqtmCallRerouting.h"
#include "LnqtmLawfulInterception.h"
#include "LnqtmNumbers.h"
#include "LnqtmSetup.h"
#include "LnqtmTransit.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Q931Message.h"
#include "Q932Facility.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The two numbers get different natures of address on purpose of the golden octets: subscriber
// gives 0xC1 in the called number (0x80 last octet, type 4, plan 1), national gives 0x21 in the
// calling number (type 2, plan 1, another octet follows).
std::unique_ptr<cUceSetup> engineSetup(const char* called = "3001", const char* calling = "2001")
{
    auto s = std::make_unique<cUceSetup>();
    s->m_calledParty.setE164Address(called, UCE_NP_ISDN, UCE_NOA_SUBSCRIBER);
    // A field counts only when its parameter bit is set, so each address is followed by its
    // setParam.
    setParam(*s, UCE_MSGPARAM_CALLED_PARTY);
    s->m_callingParty.m_address.setE164Address(calling, UCE_NP_ISDN, UCE_NOA_NATIONAL);
    setParam(*s, UCE_MSGPARAM_CALLING_PARTY);
    return s;
}

// The elements of a built message, each as its octets.
std::vector<Bytes> elementsOf(const Bytes& qsig)
{
    // The octets are decoded again and split by the message class, so a shift such as 0x94 comes
    // back as an element of one octet.
    const Q931::ITU_Message m(qsig);
    std::vector<Bytes> out;
    for (int i = 0; i < m.NumIEs(); ++i)
        out.push_back(m.IE(i).octets());
    return out;
}

// The operations invoked in the Facility elements, in order: "Q<n>" for a
// QSIG value, "NQ<n>" for a proprietary one.
std::vector<std::string> invokesOf(const Bytes& qsig)
{
    const Q931::ITU_Message m(qsig);
    std::vector<std::string> out;
    for (int i = 0; i < m.NumIEs(); ++i)
    {
        if (m.IE(i).Id() != 0x1C)
            continue;
        const Q932::FacilityIE facility(m.IE(i));
        for (int c = 0; c < facility.numComponents(); ++c)
        {
            const auto component = facility.operation(c);
            // A component that is no invoke gives a null pointer and is passed over. The pointer
            // is valid only as long as component lives.
            const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
            if (invoke == nullptr)
                continue;
            const ASN1::BEREncoded op = invoke->operation();
            // The last contents octet is enough to tell the operations used here apart; it is not
            // the full value of a longer one. The operation must have at least one contents octet,
            // or the index would wrap.
            const uint8_t last = op.contents()[op.Length() - 1];
            // Identifier 0x02 is an ASN.1 INTEGER, a QSIG operation; anything else is labelled
            // proprietary. An INTEGER 31 becomes "Q31".
            out.push_back((op.identifier() == 0x02 ? "Q" : "NQ") + std::to_string(last));
        }
    }
    return out;
}

// A failed build is only recorded, since a function returning a value cannot use ASSERT. Callers
// therefore check the number of elements before they index into the result.
Bytes build(cTestFacade& facade, const cUceSetup& setup)
{
    Bytes qsig;
    EXPECT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&setup), qsig, &facade));
    return qsig;
}

TEST(LnqtmSetupOut, BasicCallElementsInOrder)
{
    struct sCase
    {
        const char* name;
        bool alaw;
        bool interworking;
        uint8_t law;
    };
    // The law shows in the last bearer octet: 0xA2 for mu-law, 0xA3 for A-law. The interworking
    // state decides about the progress element and leaves the rest alone.
    const sCase cases[] = {
        {"mu-law, interworked", false, true, 0xA2},
        {"A-law, interworked", true, true, 0xA3},
        {"mu-law, tandem", false, false, 0xA2},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        facade.m_alaw = c.alaw;
        // A new test facade counts as interworking, so only the tandem case has to change it.
        if (!c.interworking)
            facade.clearInterworking();
        const auto setup = engineSetup();
        // The message starts with type 0 and call reference 0, so the 0x05 checked below was
        // written by generate_setup, while the reference stays zero because this call bypasses
        // outgoingQSIG.
        Q931::ITU_Message m(0x08, 0, 0);
        ASSERT_EQ(LNQTM::generate_setup(&facade, reinterpret_cast<const cUceBaseMsg*>(setup.get()), m), 1);
        const Bytes qsig = m.octets();
        EXPECT_EQ(Bytes(qsig.begin(), qsig.begin() + 5), (Bytes{0x08, 0x02, 0x00, 0x00, 0x05}));
        const std::vector<Bytes> ies = elementsOf(qsig);
        // Sending complete, bearer capability and channel identification come first; the order is
        // part of what is checked.
        std::vector<Bytes> expected = {{0xA1}, {0x04, 0x03, 0x80, 0x90, c.law}, {0x18, 0x03, 0x81, 0x83, 0x81}};
        // Without this check the iterators and indexes below could run past a message that came
        // out too short.
        ASSERT_GE(ies.size(), 5u);
        EXPECT_EQ(std::vector<Bytes>(ies.begin(), ies.begin() + 3), expected);
        EXPECT_EQ(ies[3][0], 0x1C) << "the callingName facility";
        EXPECT_EQ(ies[4][0], 0x1C) << "the Lintra-N facility with the classmarks";
        EXPECT_EQ(invokesOf(qsig), (std::vector<std::string>{"Q0", "NQ0"}));
        // After the two facilities come an optional progress indicator, the calling number, the
        // called number, the shift to codeset 4 and the element that belongs to that codeset.
        std::vector<Bytes> tail;
        if (c.interworking)
            tail.push_back({0x1E, 0x02, 0x81, 0x83});
        tail.push_back({0x6C, 0x06, 0x21, 0x80, '2', '0', '0', '1'});
        tail.push_back({0x70, 0x05, 0xC1, '3', '0', '0', '1'});
        tail.push_back({0x94});
        tail.push_back({0x31, 0x01, 0x80});
        // The exact count rules out an extra element and keeps the comparison of the two ranges
        // within bounds.
        ASSERT_EQ(ies.size(), 5 + tail.size());
        EXPECT_EQ(std::vector<Bytes>(ies.begin() + 5, ies.end()), tail);
    }
}

TEST(LnqtmSetupOut, SentThroughTheTunnelAndReadBack)
{
    cTestFacade sender;
    const auto setup = engineSetup("3001", "2001");
    const Bytes qsig = build(sender, *setup);
    // A new call reference of this leg, the call initiated, 100 Trying owed.
    EXPECT_EQ(sender.getCRV(), 0x0123);
    EXPECT_EQ(Bytes(qsig.begin(), qsig.begin() + 5), (Bytes{0x08, 0x02, 0x01, 0x23, 0x05}));
    EXPECT_EQ(sender.getCallState(), SMFacade::Initiated);
    EXPECT_TRUE(sender.isTimer100Trying());
    EXPECT_TRUE(sender.isCallingPinx());

    cTestFacade receiver;
    auto got = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(got.get()), &receiver, true));
    // The receiver holds the same reference with the flag bit 0x8000 set, 0x0123 to 0x8123,
    // because the other side allocated it.
    EXPECT_EQ(receiver.getCRV(), 0x8123);
    EXPECT_STREQ(got->m_calledParty.m_e164.m_digits, "3001");
    EXPECT_EQ(got->m_calledParty.m_e164.m_natureOfAddress, UCE_NOA_SUBSCRIBER);
    EXPECT_STREQ(got->m_callingParty.m_address.m_e164.m_digits, "2001");
    EXPECT_EQ(got->m_callingParty.m_address.m_e164.m_natureOfAddress, UCE_NOA_NATIONAL);
    EXPECT_FALSE(receiver.hasClearCall());
}

TEST(LnqtmSetupOut, NumbersBySourcePriority)
{
    struct sCase
    {
        const char* name;
        bool ond;
        bool mlhg;
        bool calling;
        bool display;
        Bytes called;
        Bytes callingIe;
    };
    // The first number octet tells the source: 0x21 is national from the calling party, 0x11
    // international from the display. The empty number has no digits, and its 0xC3 says that the
    // number is not available.
    const Bytes fromParty = {0x6C, 0x06, 0x21, 0x80, '2', '0', '0', '1'};
    const Bytes empty = {0x6C, 0x02, 0x00, 0xC3};
    const Bytes fromDisplay = {0x6C, 0x04, 0x11, 0x80, '7', '7'};
    // The called number follows the same idea: 0xC1 subscriber is the called party, 0x81 unknown
    // the hunt-group terminal, 0xA1 national the on-demand address. The third case fills all
    // three, so it proves the precedence and not just the use.
    const sCase cases[] = {
        {"called party", false, false, true, false, {0x70, 0x05, 0xC1, '3', '0', '0', '1'}, fromParty},
        {"hunt-group terminal", false, true, true, false, {0x70, 0x03, 0x81, '5', '5'}, fromParty},
        {"on-demand address wins", true, true, true, false, {0x70, 0x03, 0xA1, '6', '6'}, fromParty},
        {"no calling number", false, false, false, false, {0x70, 0x05, 0xC1, '3', '0', '0', '1'}, empty},
        {"display number wins", false, false, true, true, {0x70, 0x05, 0xC1, '3', '0', '0', '1'}, fromDisplay},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        auto setup = engineSetup();
        if (c.ond)
        {
            setup->m_calledOndAddress.setE164Address("66", UCE_NP_ISDN, UCE_NOA_NATIONAL);
            setParam(*setup, UCE_MSGPARAM_CALLED_OND_ADDRESS);
        }
        if (c.mlhg)
        {
            // Three octets are copied for two digits, so the terminating null goes along.
            std::memcpy(setup->m_mlhgTerminalDn.m_digits, "55", 3);
            setup->m_mlhgTerminalDn.m_numberingPlan = UCE_NP_ISDN;
            setup->m_mlhgTerminalDn.m_natureOfAddress = UCE_NOA_UNKNOWN;
            setParam(*setup, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER);
        }
        // Only the parameter bit is cleared and the digits 2001 stay in the structure; the empty
        // element thus proves that the bit is obeyed.
        if (!c.calling)
            setup->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_CALLING_PARTY);
        if (c.display)
        {
            setup->m_displayInfo.m_numberPresent = 1;
            setup->m_displayInfo.m_numInfo.m_number.setDn("77");
            setup->m_displayInfo.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
            setup->m_displayInfo.m_numInfo.m_noa = UCE_NOA_INTERNATIONAL;
            setup->m_displayInfo.m_namePresent = 1;
            std::memcpy(setup->m_displayInfo.m_nameInfo.m_name, "Ann", 4);
            setParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        }
        const Bytes qsig = build(facade, *setup);
        const std::vector<Bytes> ies = elementsOf(qsig);
        ASSERT_GE(ies.size(), 4u);
        // Numbers are located from the end, because the count of facilities in front can vary
        // while the last four elements are calling number, called number, codeset shift and
        // transit counter.
        EXPECT_EQ(ies[ies.size() - 4], c.callingIe);
        EXPECT_EQ(ies[ies.size() - 3], c.called);
        // The empty number is a last resort: a display number would also prevent it, hence both
        // conditions.
        EXPECT_EQ(facade.traced("LNQTM-TX SETUP:Added empty calling party number IE"), !c.calling && !c.display);
    }
}

// A rerouted call's SETUP carries the bearer, progress, compatibility and
// category elements of its first leg, unless the call was diverted again
// after the rerouting record was made.
TEST(LnqtmSetupOut, ReroutedCallKeepsItsFirstLegsElements)
{
    const Bytes bearer = {0x04, 0x03, 0x80, 0x90, 0xA3};
    const Bytes progress = {0x1E, 0x02, 0x82, 0x88};
    const Bytes lowLayer = {0x7C, 0x02, 0x88, 0x90};
    const Bytes highLayer = {0x7D, 0x02, 0x91, 0x81};
    const Bytes category = {0x32, 0x01, 0x81};
    struct sCase
    {
        const char* name;
        uint32_t recordCounter;
        int redirectCounter;  // negative: no redirecting data
        bool pss1;
        bool used;
    };
    // The record is used when there is no redirecting data or when its counter matches the call's,
    // 2 and 2. A record of 1 against a counter of 2 was made before the latest diversion and is
    // ignored. Without the PSS1 flag there is nothing to take over.
    const sCase cases[] = {
        {"record without redirecting data", 1, -1, true, true},
        {"record as recent as the diversion", 2, 2, true, true},
        {"stale record", 1, 2, true, false},
        {"record without PSS1 information", 1, -1, false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        // With mu-law the SETUP's own bearer ends in 0xA2 while the record's ends in 0xA3, so the
        // bearer alone shows which source was used.
        facade.m_alaw = false;
        auto setup = engineSetup();
        sNqCallReroute record;
        // The record is initialised before single fields are set, because it is copied into the
        // SETUP as raw memory with its full size.
        LNQTM::initCallReroute(record);
        record.m_diversionCounter = c.recordCounter;
        if (c.pss1)
        {
            record.m_flags |= sNqCallReroute::PSS1_INFORMATION;
            Bytes all;
            // The elements are laid end to end, 5 + 4 + 4 + 4 + 3 = 20 octets. The category is
            // stored without a codeset shift; the 0x95 in front of it in the built message is
            // added by the builder.
            for (const Bytes* ie : {&bearer, &progress, &lowLayer, &highLayer, &category})
                all.insert(all.end(), ie->begin(), ie->end());
            std::memcpy(record.m_pss1Information.m_data, all.data(), all.size());
            record.m_pss1Information.m_length = static_cast<uint32_t>(all.size());
        }
        // The PDU area has to be initialised before data is added; both calls keep its length in
        // m_pduLength.
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        ASSERT_EQ(setup->m_pduInfo.addData(&record, static_cast<uint16_t>(sizeof record), cUcePduInfo::PDU_CALL_REROUTE,
                                           setup->m_pduLength),
                  0);
        if (c.redirectCounter >= 0)
        {
            // The counter is read only if the parameter announces the redirecting data, so cases
            // with a negative value set neither.
            setParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO);
            setup->m_redirectingInfo.redirectCounter = c.redirectCounter;
        }
        const std::vector<Bytes> ies = elementsOf(build(facade, *setup));
        ASSERT_GE(ies.size(), 3u);
        EXPECT_EQ(ies[1], c.used ? bearer : (Bytes{0x04, 0x03, 0x80, 0x90, 0xA2}));
        // The lambda answers the index of an element, or the number of elements if it is absent,
        // which is why absence is compared with end.
        const auto at = [&](const Bytes& ie) { return std::find(ies.begin(), ies.end(), ie) - ies.begin(); };
        // The numbers are looked up by identifier and not by position, since the used and the
        // unused record lead to messages of different length.
        const auto calling = std::find_if(ies.begin(), ies.end(), [](const Bytes& ie) { return ie[0] == 0x6C; }) - ies.begin();
        const auto called = std::find_if(ies.begin(), ies.end(), [](const Bytes& ie) { return ie[0] == 0x70; }) - ies.begin();
        const auto end = static_cast<std::ptrdiff_t>(ies.size());
        // The called number must exist, because the comparison further down starts at the element
        // after it.
        ASSERT_LT(called, end);
        if (!c.used)
        {
            // The SETUP's own: the interworking progress, no compatibility.
            EXPECT_EQ(ies[static_cast<std::size_t>(calling - 1)], (Bytes{0x1E, 0x02, 0x81, 0x83}));
            EXPECT_EQ(at(lowLayer), end);
            EXPECT_EQ(at(category), end);
            continue;
        }
        EXPECT_TRUE(facade.traced("is8kReroute = true"));
        // The first leg's progress takes the very place the SETUP's own would have, directly
        // before the calling number, and the next check makes sure it replaces that one.
        EXPECT_EQ(at(progress), calling - 1);
        EXPECT_EQ(at(Bytes{0x1E, 0x02, 0x81, 0x83}), end);
        // After the numbers: the compatibility, then the category in
        // codeset 5, then the transit counter in codeset 4.
        EXPECT_EQ(std::vector<Bytes>(ies.begin() + called + 1, ies.end()),
                  (std::vector<Bytes>{lowLayer, highLayer, {0x95}, category, {0x94}, {0x31, 0x01, 0x80}}));
    }
}

// A rerouting record whose PSS1 information is present but empty is still
// the record the SETUP follows (or a stale one): the elements then come
// from the SETUP itself.
TEST(LnqtmSetupOut, RerouteWithEmptyPss1InformationIsStillJudged)
{
    struct sCase
    {
        const char* name;
        int redirectCounter;
        const char* line;
    };
    // The record's counter is 2 in both cases: 2 against 2 is accepted, 2 against 3 is stale, and
    // the trace names both numbers.
    const sCase cases[] = {
        {"as recent as the diversion", 2, "LNQTM-TX SETUP: is8kReroute = true "},
        {"stale", 3,
         "LNQTM-TX SETUP: PDU has CallReroute but it is stale so ignoring it:\n"
         "uce_setup.m_redirectingInfo.redirectCounter = 3\ncallReroute.m_diversionCounter = 2"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        facade.m_alaw = false;
        auto setup = engineSetup();
        sNqCallReroute record;
        LNQTM::initCallReroute(record);
        record.m_diversionCounter = 2;
        // The flag is set while the length stays 0, so the record counts as having PSS1
        // information although no element can be taken from it.
        record.m_flags |= sNqCallReroute::PSS1_INFORMATION;
        record.m_pss1Information.m_length = 0;
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        ASSERT_EQ(setup->m_pduInfo.addData(&record, static_cast<uint16_t>(sizeof record), cUcePduInfo::PDU_CALL_REROUTE,
                                           setup->m_pduLength),
                  0);
        setParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO);
        setup->m_redirectingInfo.redirectCounter = c.redirectCounter;
        const std::vector<Bytes> ies = elementsOf(build(facade, *setup));
        // The complete trace line is compared, including the trailing blank and the line breaks,
        // which a search for a part of it would not prove.
        EXPECT_TRUE(std::find(facade.m_traces.begin(), facade.m_traces.end(), c.line) != facade.m_traces.end());
        ASSERT_GE(ies.size(), 3u);
        // Both cases end with the SETUP's own mu-law bearer and interworking progress, and without
        // the shift to codeset 5, since no category was given.
        EXPECT_EQ(ies[1], (Bytes{0x04, 0x03, 0x80, 0x90, 0xA2}));
        EXPECT_NE(std::find(ies.begin(), ies.end(), Bytes{0x1E, 0x02, 0x81, 0x83}), ies.end());
        EXPECT_EQ(std::find(ies.begin(), ies.end(), Bytes{0x95}), ies.end());
    }
}

// The call identity goes out unless bodies are truncated; its absence is
// traced only where it would have gone out.
TEST(LnqtmSetupOut, CallIdentityUnlessTruncated)
{
    struct sCase
    {
        const char* name;
        bool identity;
        bool truncated;
        bool invoke;
        bool noneLine;
    };
    // All four combinations are needed: truncation suppresses the invoke and the trace alike, so
    // the trace appears only where identity and truncation are both missing.
    const sCase cases[] = {
        {"identity sent", true, false, true, false},
        {"no identity", false, false, false, true},
        {"identity, truncated bodies", true, true, false, false},
        {"no identity, truncated bodies", false, true, false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        facade.setTruncateMIME(c.truncated);
        auto setup = engineSetup();
        if (c.identity)
        {
            setup->m_gidData.globalCallIDSequence = 4711;
            setup->m_tidData.threadIDSequence = 815;
            // The two identifiers have a parameter each, and this test sets both or neither.
            setParam(*setup, UCE_MSGPARAM_EXT2_GID_DATA);
            setParam(*setup, UCE_MSGPARAM_EXT2_TID_DATA);
        }
        const std::vector<std::string> invokes = invokesOf(build(facade, *setup));
        EXPECT_EQ(std::find(invokes.begin(), invokes.end(), "NQ4") != invokes.end(), c.invoke);
        EXPECT_EQ(facade.traced("LNQTM-TX SETUP: No GID and TID found"), c.noneLine);
    }
}

TEST(LnqtmSetupOut, ClearModeOfferCarriesBothChannelIdentifications)
{
    cTestFacade facade;
    auto setup = engineSetup();
    // Clear mode changes the bearer to 0x88 0x90, which has no law octet, and puts a second
    // channel identification, 0xA9 instead of 0x81 in its first contents octet, before the usual
    // one.
    setup->m_sdpMediaKind = LNQTM::SDP_MEDIA_CLEAR_MODE;
    const std::vector<Bytes> ies = elementsOf(build(facade, *setup));
    ASSERT_GE(ies.size(), 4u);
    EXPECT_EQ(std::vector<Bytes>(ies.begin(), ies.begin() + 4),
              (std::vector<Bytes>{{0xA1}, {0x04, 0x02, 0x88, 0x90}, {0x18, 0x03, 0xA9, 0x83, 0x81},
                                  {0x18, 0x03, 0x81, 0x83, 0x81}}));
}

TEST(LnqtmSetupOut, InvokesTheSetupAsksFor)
{
    struct sCase
    {
        const char* name;
        void (*prepare)(cUceSetup&, cTestFacade&);
        std::vector<std::string> invokes;
    };
    // The lists are compared whole, so they fix the order as well: secure path and line identity
    // go before the callingName, ccRingout, public number and path replacement between it and the
    // classmarks.
    const sCase cases[] = {
        {"ccRingout asked", [](cUceSetup& s, cTestFacade&) { s.m_ccRingout = 1; }, {"Q0", "Q31", "NQ0"}},
        {"ccRingout by the call-completion call",
         [](cUceSetup& s, cTestFacade&) {
             // The second way to ask for ccRingout needs the call-completion flag together with
             // its marker parameter; m_ccRingout stays 0.
             s.m_ccCall = 1;
             setParam(s, UCE_MSGPARAM_EXT2_CCS_MARKER);
         },
         {"Q0", "Q31", "NQ0"}},
        {"call kind 4 suppresses ccRingout",
         [](cUceSetup& s, cTestFacade&) {
             // The request is present here, so its absence from the result comes from the call
             // kind.
             s.m_ccRingout = 1;
             s.m_callKind = 4;
         },
         {"Q0", "NQ0"}},
        {"secure path first", [](cUceSetup&, cTestFacade& f) { f.setGenerated_SpeInv(); }, {"NQ110", "Q0", "NQ0"}},
        {"line identity of an allowed ECS",
         [](cUceSetup& s, cTestFacade&) {
             // The line identity goes out with the presence flag, the digits and both parameter
             // bits; the next case leaves out the bit 0x400 and the digits and gets no NQ16.
             s.m_ecsPresent = 1;
             std::memcpy(s.m_ecsLin, "4711", 5);
             s.m_existingMsgParametersExt |= 0x1;
             s.m_existingMsgParametersExt3 |= 0x400;
         },
         {"NQ16", "Q0", "NQ0"}},
        {"ECS not allowed",
         [](cUceSetup& s, cTestFacade&) {
             s.m_ecsPresent = 1;
             s.m_existingMsgParametersExt |= 0x1;
         },
         {"Q0", "NQ0"}},
        {"public number",
         [](cUceSetup& s, cTestFacade&) {
             // The public number needs its own presence flag, plan and parameter, and it is sent
             // beside the callingName, not instead of it.
             s.m_publicDisplayInfo.m_numberPresent = 1;
             s.m_publicDisplayInfo.m_numInfo.m_number.setDn("4930123");
             s.m_publicDisplayInfo.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
             setParam(s, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO);
         },
         {"Q0", "NQ8", "NQ0"}},
        // The Lintra-N facility (classmarks) closes every SETUP's invokes.
        {"truncated bodies keep the name only",
         [](cUceSetup& s, cTestFacade& f) {
             s.m_publicDisplayInfo.m_numInfo.m_number.setDn("4930123");
             setParam(s, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO);
             f.setTruncateMIME(true);
         },
         {"Q0"}},
        {"path replacement",
         [](cUceSetup& s, cTestFacade&) {
             // The identity is copied with its terminating null, five octets for four digits, as
             // it is later read as a string.
             std::memcpy(s.m_prCallIdentity, "1234", 5);
             setParam(s, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
         },
         {"Q0", "Q5", "NQ0"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        auto setup = engineSetup();
        c.prepare(*setup, facade);
        // Equality of the whole list also catches an invoke that nobody asked for.
        EXPECT_EQ(invokesOf(build(facade, *setup)), c.invokes);
    }
}

TEST(LnqtmSetupOut, WhatTheInvokesRecordReadsBack)
{
    cTestFacade sender;
    // The flag is a request to the builder, which clears it once the invoke is in the message, as
    // the first check after the build shows.
    sender.setGenerated_SpeInv();
    sender.setXBrandelCallType(32);
    auto setup = engineSetup();
    std::memcpy(setup->m_prCallIdentity, "1234", 5);
    setParam(*setup, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
    const Bytes qsig = build(sender, *setup);
    // SPE, callingName and pathReplaceSetup took 4097, 4098 and 4099.
    EXPECT_FALSE(sender.isGenerated_SpeInv());
    // Invoke ids are handed out in the order of building, so a change of that order would move
    // 4097 and 4099 as well.
    EXPECT_EQ(sender.getSpeInvoke(), 4097);
    // Sending the path replacement invoke moves the facade's state and stores identity and invoke
    // id there.
    EXPECT_EQ(sender.getPrState(), SMFacade::PrSetupSent);
    EXPECT_STREQ(sender.getPrCallIdentity(), "1234");
    EXPECT_EQ(sender.getPrInvokeId(), 4099);

    cTestFacade receiver;
    auto got = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(got.get()), &receiver, true));
    // The receiver's facade starts without any of this; invoke id and call type can only have come
    // through the octets.
    EXPECT_TRUE(receiver.isReceived_SpeInv());
    EXPECT_EQ(receiver.getXBrandelCallType(), 32);
    EXPECT_EQ(receiver.getSpeInvoke(), 4097);
    EXPECT_STREQ(got->m_prCallIdentity, "1234");
}

TEST(LnqtmSetupOut, ImmediateDisconnectFromTheOptionBits)
{
    for (const bool on : {true, false})
    {
        cTestFacade facade;
        // The facade starts with the opposite value, so a builder that left it alone would fail in
        // both rounds.
        facade.setImmediateDisconnectOnFailure(!on);
        auto setup = engineSetup();
        // The option bits are looked at only with their parameter present, and then a cleared bit
        // switches the setting off instead of leaving it as it was.
        setParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
        setup->m_setupOptionBits = on ? UCE_SETUP_BITS_IMMEDIATE_DISCONNECT : 0;
        build(facade, *setup);
        EXPECT_EQ(facade.isImmediateDisconnectOnFailure(), on);
    }
}

TEST(LnqtmSetupOut, OtherMessagesLeaveTheMessageAlone)
{
    cTestFacade facade;
    cUceRelease rel;
    // A message with contents of its own is used, so that any change, even of the type, would show
    // in the octets.
    Q931::ITU_Message m(0x08, 0x0042, Q931::CONNECT);
    const Bytes before = m.octets();
    EXPECT_EQ(LNQTM::generate_setup(&facade, reinterpret_cast<const cUceBaseMsg*>(&rel), m), 0);
    // A null engine message is refused like a wrong one: the answer is 0 and the message stays
    // unchanged.
    EXPECT_EQ(LNQTM::generate_setup(&facade, nullptr, m), 0);
    EXPECT_EQ(m.octets(), before);
}
}  // namespace

namespace
{
TEST(LnqtmSetupInterworking, CarriedSetupsThatCanBeInterworked)
{
    struct sCase
    {
        const char* name;
        Bytes qsig;
        bool possible;
        const char* trace;
    };
    // Bearer and channel elements are judged by their octets: 0xA8 0x80 and 0xAC mark a call
    // without a channel, while 0xA9 0x83 0x81 names a channel and passes. Invokes are refused one
    // by one, and the trace gives id 77 or 78 and the operation.
    const sCase cases[] = {
        {"basic call", qsigtest::setup({}), true, "Transit SETUP-Calling Party: SCRN=0, PRES=ALLOWED, NPI/TON=ISDN/SUBS '3001'"},
        {"call-completion invoke", qsigtest::setup({qsigtest::ccRequest(77, true, false)}), false,
         "Cannot interwork Invoke ID = 77, Oper = 40"},
        {"proprietary invoke", qsigtest::setup({qsigtest::speInvoke(78, true)}), false,
         "Cannot interwork Invoke ID = 78, Oper = LNQ.110"},
        {"call-independent bearer", qsigtest::setup({qsigtest::raw({0x04, 0x02, 0xA8, 0x80})}), false,
         "BC indicates CISC, cannot interwork"},
        {"call-independent channel", qsigtest::setup({qsigtest::raw({0x18, 0x01, 0xAC})}), false,
         "CID indicates CISC, cannot interwork"},
        {"channel of a call", qsigtest::setup({qsigtest::raw({0x18, 0x03, 0xA9, 0x83, 0x81})}), true,
         "Transit SETUP-Called Party: NPI/TON=ISDN/SUBS '2001'"},
        {"not a SETUP", Q931::ITU_Message(0x08, 0x0001, Q931::CONNECT).octets(), false, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        EXPECT_EQ(LNQTM::setup_interworking(Q931::ITU_Message(c.qsig), &facade), c.possible);
        if (c.trace != nullptr)
        {
            EXPECT_TRUE(facade.traced(c.trace));
        }

        // A forwarded engine SETUP carrying it must be interworked: one
        // that cannot is cleared with cause 63.
        if (Q931::ITU_Message(c.qsig).Type() != Q931::SETUP)
            continue;
        // A second facade is used, so its release cause cannot stem from the direct check above.
        cTestFacade leg;
        auto setup = std::make_unique<cUceSetup>();
        setParam(*setup, UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING);
        // The octets are copied because outgoingQSIG takes them by reference as input and output,
        // and the table is const.
        Bytes qsig = c.qsig;
        LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(setup.get()), qsig, &leg);
        // The direct answer and the clearing must agree: cause 0 means that the call goes on.
        EXPECT_EQ(leg.m_data.m_releaseCause, c.possible ? 0 : 63);
    }
}

TEST(LnqtmSetupInterworking, CallIndependentEngineSetupIsNeverInterworked)
{
    cTestFacade leg;
    auto setup = std::make_unique<cUceSetup>();
    setParam(*setup, UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING);
    // The carried SETUP is the basic call that passes in the test above, so the refusal comes from
    // the engine SETUP's own flag.
    setup->m_callIndependentSignalling = 1;
    Bytes qsig = qsigtest::setup({});
    EXPECT_FALSE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(setup.get()), qsig, &leg));
    EXPECT_EQ(leg.m_data.m_releaseCause, 63);
    EXPECT_TRUE(leg.traced("LVL1:EXITING outgoingQSIGInterworking required, but not possible; Clearing the call!"));
}
// The number part of a transited number's trace, for every plan and type
// of number a number element can carry.
TEST(LnqtmSetupOut, NumberPartOfTransitTraces)
{
    struct sCase
    {
        uint8_t plan, type;
        const char* text;
    };
    const sCase cases[] = {
        {1, 0, "NPI/TON=ISDN/UNK  '2001'"}, {1, 1, "NPI/TON=ISDN/INTL '2001'"}, {1, 2, "NPI/TON=ISDN/NATL '2001'"},
        {1, 3, "NPI/TON=ISDN/NETW '2001'"}, {1, 4, "NPI/TON=ISDN/SUBS '2001'"}, {1, 5, "NPI/TON=ISDN/ABBR '2001'"},
        {1, 6, "NPI/TON=ISDN/??[6] '2001'"}, {9, 0, "NPI/TON=PRIV/UNK  '2001'"}, {9, 1, "NPI/TON=PRIV/L2   '2001'"},
        {9, 2, "NPI/TON=PRIV/L1   '2001'"}, {9, 3, "NPI/TON=PRIV/PISN '2001'"}, {9, 4, "NPI/TON=PRIV/L0   '2001'"},
        {9, 5, "NPI/TON=PRIV/ABBR '2001'"}, {9, 7, "NPI/TON=PRIV/??[7] '2001'"}, {8, 2, "NPI/TON=?? [8]/[2] '2001'"},
        {0, 3, "NPI/TON=?? [3] '2001'"}, {0, 0, "NPI/TON=UNK/UNK '2001'"},
    };
    // Plan and type are cast to int for the message, since a uint8_t would be printed as a
    // character.
    for (const sCase& c : cases)
        EXPECT_EQ(LNQTM::trace_num_ie(c.plan, c.type, "2001"), c.text) << int(c.plan) << "/" << int(c.type);
}

// A called number counts as changed since reception by its digits, its
// nature of address, or (unless the received one is unknown) its plan.
TEST(LnqtmSetupOut, CalledNumberChangedSinceReception)
{
    struct sCase
    {
        const char* what;
        const char* digits;
        int32_t plan, noa;
        bool changed;
    };
    // Each changed case differs from the received number in one property only, so each comparison
    // is proven by itself. "20011" guards against comparing just the length of the received
    // digits.
    const sCase cases[] = {
        {"as received", "2001", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER, false},
        {"other digits", "2002", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER, true},
        {"a digit more", "20011", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER, true},
        {"other nature of address", "2001", UCE_NP_ISDN, UCE_NOA_NATIONAL, true},
        {"other plan", "2001", UCE_NP_PRIVATE, UCE_NOA_SUBSCRIBER, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cUceSetup setup{};
        setup.m_calledParty.setE164Address(c.digits, c.plan, c.noa);
        sUceGenericAddressElement received;
        // The received number goes through the same setter as the called party, so both are stored
        // in the same form; only its e164 part is kept in the SETUP.
        received.setE164Address("2001", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER);
        setup.m_receivedCalledNumber = received.m_e164;
        EXPECT_EQ(LNQTM::modify_called_party(setup), c.changed);
    }
    // A received number of unknown nature: its plan alone is no change.
    cUceSetup setup{};
    // The plans differ just as in the case "other plan", private against ISDN, but with an unknown
    // nature on both sides the result is false.
    setup.m_calledParty.setE164Address("2001", UCE_NP_PRIVATE, UCE_NOA_UNKNOWN);
    sUceGenericAddressElement received;
    received.setE164Address("2001", UCE_NP_ISDN, UCE_NOA_UNKNOWN);
    setup.m_receivedCalledNumber = received.m_e164;
    EXPECT_FALSE(LNQTM::modify_called_party(setup));
}

// The subaddress elements of an intercepted call are added one after the
// other by their octet positions: each call answers where the next starts.
TEST(LnqtmSetupOut, SubaddressesAddedByTheirPositions)
{
    const Bytes calling = {0x6D, 0x03, 0xA0, 0x50, 0x31};
    const Bytes called = {0x71, 0x02, 0xA0, 0x32};
    struct sCase
    {
        const char* what;
        Bytes data;
        int position;
        int answer;
        Bytes added;  // empty: nothing added, the error traced
    };
    Bytes both = calling;
    both.insert(both.end(), called.begin(), called.end());
    // The answer is the size of the element added, so the next position is the old one plus the
    // answer: 0 + 5 = 5, then 5 + 4 = 9, which is past the end and answers 0. Position 3 points at
    // 0x50, which starts no subaddress, and the shortened element announces 3 octets but holds 2.
    const sCase cases[] = {
        {"the calling party's first", both, 0, 5, calling},
        {"the called party's after it", both, 5, 4, called},
        {"past the last", both, 9, 0, {}},
        {"inside an element", both, 3, 0, {}},
        {"only one held, the second asked", calling, 5, 0, {}},
        {"an element cut short", Bytes(calling.begin(), calling.end() - 1), 0, 0, {}},
        {"an element that is no subaddress", Bytes{0x70, 0x02, 0x81, 0x31}, 0, 0, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto setup = std::make_unique<cUceSetup>();
        // The elements are read from the user-to-user field, and m_length bounds them; what lies
        // behind it in m_data does not count.
        setup->m_userToUserInfo.m_length = static_cast<uint32_t>(c.data.size());
        std::copy(c.data.begin(), c.data.end(), setup->m_userToUserInfo.m_data);
        cTestFacade facade;
        Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
        EXPECT_EQ(LNQTM::add_SubAddress(*setup, c.position, m, &facade), c.answer);
        if (c.added.empty())
        {
            // On an error the message must not hold a half-built element.
            EXPECT_EQ(m.NumIEs(), 0);
            EXPECT_TRUE(facade.traced("TX SETUP: subAddress.IE-encoding error:"));
            continue;
        }
        ASSERT_EQ(m.NumIEs(), 1);
        EXPECT_EQ(m.IE(0).octets(), c.added);
    }
}
// The SETUP's invoke builders: one Facility element each, their traces
// word for word, and what the path replacement invoke leaves in the facade.
TEST(LnqtmSetupOut, InvokeBuildersTraceWhatTheyAdd)
{
    struct sCase
    {
        const char* what;
        // The builders take their arguments in different orders and numbers, so captureless
        // lambdas bring them to one signature.
        void (*build)(Q931::ITU_Message&, SMFacade*);
        const char* trace;
    };
    const sCase cases[] = {
        {"ECS", [](Q931::ITU_Message& m, SMFacade* f) { LNQTM::add_ecsApdu("5551234", m, f); },
         "LNQTM-SETUP: Generated ECS '5551234'"},
        {"callingName",
         [](Q931::ITU_Message& m, SMFacade* f) {
             sCisDisplayInfo d;
             // The display structure is initialised first, because only the name and its presence
             // flag are filled afterwards.
             LNQTM::initCisDisplayInfo(d);
             d.m_namePresent = 1;
             std::strcpy(d.m_nameInfo.m_name, "Anna");
             LNQTM::add_cnipApdu(d, m, f);
         },
         "LNQTM-SETUP: Generated CNIP "},
        {"APN", [](Q931::ITU_Message& m, SMFacade* f) { LNQTM::add_apnApdu(qsigtest::numInfo("7001"), m, f, 1); },
         "LNQTM-SETUP: Generated APN '7001'"},
        {"pathReplaceSetup", [](Q931::ITU_Message& m, SMFacade* f) { LNQTM::add_prSetup_inv("42", m, f); },
         "TX-SETUP: Generated prSetup.Inv - callIdentity '42'"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
        c.build(m, &facade);
        // One element per builder is what lets the SETUP arrange the invokes in any order it
        // needs.
        ASSERT_EQ(m.NumIEs(), 1);
        EXPECT_EQ(m.IE(0).Id(), Q931::IE_FACILITY);
        EXPECT_TRUE(facade.traced(c.trace));
    }
    cTestFacade facade;
    Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
    LNQTM::add_prSetup_inv("42", m, &facade);
    EXPECT_EQ(facade.getPrState(), SMFacade::PrSetupSent);
    EXPECT_STREQ(facade.getPrCallIdentity(), "42");
    // The stored id must be the one encoded in the message, otherwise an answer to the invoke
    // could not be matched to it.
    EXPECT_EQ(facade.getPrInvokeId(), Q932::FacilityIE(m.IE(0)).operation(0)->id());
}
}  // namespace
