// The classmarks and private facilities of a SETUP's Lintra-N facility:
// received into the engine SETUP (classmark word, callback possibility,
// do-not-forward, intercom service, PNSF answers owed) and built into an
// outgoing SETUP from the engine SETUP and the facade.
#include "LnqtmClassmarks.h"
#include "LnqtmLintraN.h"
#include "LnqtmPnsf.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "Q931Elements.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the test sources are built together.
namespace setupmarks
{
using Bytes = std::vector<uint8_t>;
using qsigtest::hex;

// The classmarks element of a record, with extra bits set in its octet
// groups 3 and 7 (index, mask) as a peer may send them.
struct sExtra
{
    // The index counts contents octets only; the helper adds 2 for the element's identifier and
    // length, so index 0 is octet 2 of the element and index 17 is octet 19.
    std::size_t m_at;  // contents index: group 3 from 0, group 7 from 17
    uint8_t m_bits;
};
// The extras are ORed onto what the encoder produced, so a case can set further bits this way but
// cannot clear one the encoder set. An index has to lie within the encoded contents.
Bytes classmarksElement(uint8_t a, uint8_t b, uint8_t c, std::initializer_list<sExtra> extra = {})
{
    Bytes e = LNQTM::ClassmarkData(a, b, c).encode_classmarks(nullptr).octets();
    for (const sExtra& x : extra)
        e[2 + x.m_at] |= x.m_bits;
    return e;
}
constexpr std::size_t kGroup7 = 17;

Bytes pnsfElement(uint8_t code, const Bytes& qualifier)
{
    return PNSF_IE(code, qualifier, false).octets();
}

// A gateway's SETUP whose Lintra-N facility carries the private elements
// given, decoded into a fresh engine SETUP; the SETUP's classmark word may
// hold marks before.
struct sReceived
{
    // Facade and SETUP are kept together because a decoded facility leaves results in both: marks
    // and service request in the SETUP, origin, intercom state and owed answers in the facade.
    cTestFacade facade;
    std::unique_ptr<cUceSetup> setup = std::make_unique<cUceSetup>();
    bool accepted = false;
};
// The outcome is handed back instead of asserted here, since gtest's ASSERT macros need a function
// returning void; the tests check accepted themselves.
std::unique_ptr<sReceived> receive(const Bytes& contents, uint32_t before = 0)
{
    auto r = std::make_unique<sReceived>();
    // The earlier marks have to be in the word before decoding, so that a test can tell a bit
    // cleared by the received classmarks from one that was never set.
    r->setup->m_classMarks.classmarks = before;
    const Q931::ITU_IE lintraN =
        qsigtest::facility(7, qsigtest::proprietaryOperation(LNQTM::LNQ_OP_LINTRA_N),
                           qsigtest::lintraNArgument({}, contents), Q932::IAPDU_DISCARD);
    r->accepted = LNQTM::incomingQSIG(qsigtest::setup({lintraN}), reinterpret_cast<cUceBaseMsg*>(r->setup.get()),
                                      &r->facade, true);
    return r;
}

TEST(LnqtmSetupClassmarks, ReceivedClassmarksBecomeTheSetupsMarks)
{
    // The external, transfer, path replacement and do-not-forward marks are left out: they belong
    // to the first octet, which the case using this value sends as 0x18.
    const uint32_t everyMark = UCE_CLASSMARK_MUREL_CALL | UCE_CLASSMARK_DND_NOT_ALLOWED |
                               UCE_CLASSMARK_CALL_PICKUP_NOT_ALLOWED | UCE_CLASSMARK_HOLD_NOT_ALLOWED |
                               UCE_CLASSMARK_CAN_INVOKE_INTRUSION | UCE_CLASSMARK_CAN_INVOKE_EM_INTRUSION |
                               UCE_CLASSMARK_CAN_INVOKE_FR | UCE_CLASSMARK_FR_PROTECTION |
                               UCE_CLASSMARK_EMERGENCY_CALL | UCE_CLASSMARK_CONSULTATION_CALL;
    struct sCase
    {
        const char* what;
        Bytes element;
        uint32_t before;
        uint32_t marks;
        int32_t callbackPossible;
        bool doNotForward;
    };
    // In the first octet 0x10 and 0x08 are permissions, 0x80 and 0x02 are marks. So 0x18 allows
    // transfer and path replacement, while 0x83 lacks both permissions and yields the two "not"
    // marks beside external and do-not-forward. In the second octet 0x01 is the callback: 0x03
    // gives 1, 0x02 gives 0.
    const sCase cases[] = {
        {"the defaults keep only an external mark",
         classmarksElement(0x18, 0x03, 0x00),
         UCE_CLASSMARK_EXTERNAL_CALL | UCE_CLASSMARK_HOLD_NOT_ALLOWED,
         UCE_CLASSMARK_EXTERNAL_CALL,
         1,
         false},
        {"external, no transfer, no path replacement, do not forward",
         classmarksElement(0x83, 0x03, 0x00),
         0,
         UCE_CLASSMARK_EXTERNAL_CALL | UCE_CT_NOT_ALLOWED | UCE_PR_NOT_POSSIBLE | UCE_CLASSMARK_DO_NOT_FWD,
         1,
         true},
        {"no callback possible", classmarksElement(0x18, 0x02, 0x00), 0, 0, 0, false},
        {"every mark of the second and third octets",
         classmarksElement(0x18, 0x03 | 0x20 | 0x40, 0x20,
                           {{0, 0x08}, {1, 0x20}, {6, 0x01 | 0x04}, {kGroup7 + 1, 0x02}, {kGroup7 + 6, 0x10}}),
         UCE_CT_NOT_ALLOWED,
         everyMark,
         1,
         false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes element = c.element;
        // This octet is assigned and not ORed because its whole value names the kind of call. It
        // is octet 2 + 17 = 19 of the element, and only the last case expects the mark.
        if (c.marks & UCE_CLASSMARK_CONSULTATION_CALL)
            element[2 + kGroup7] = 0x01;  // the first octet of group 7 names a consultation call
        const auto r = receive(element, c.before);
        ASSERT_TRUE(r->accepted);
        // Comparing the whole word also proves the clearing: the first case starts with the
        // external and hold marks and must end with external alone, and the last must lose
        // UCE_CT_NOT_ALLOWED because 0x18 allows the transfer.
        EXPECT_EQ(r->setup->m_classMarks.classmarks, c.marks) << std::hex << r->setup->m_classMarks.classmarks;
        EXPECT_TRUE(hasParam(*r->setup, UCE_MSGPARAM_EXT2_CLASS_MARK));
        EXPECT_TRUE(hasParam(*r->setup, UCE_MSGPARAM_EXT3_LINTRA_CLASSMARKS_RECEIVED));
        EXPECT_EQ(r->setup->m_ccCallbackPossible, c.callbackPossible);
        EXPECT_EQ(r->setup->m_bDoNotForward, c.doNotForward ? 1 : 0);
        // The parameter has to be absent, not merely the value zero, when forwarding is allowed.
        EXPECT_EQ(hasParam(*r->setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD), c.doNotForward);
        // Every element carries its origin (octet 6): the facade learns it.
        EXPECT_TRUE(r->facade.isIntExteClassmark_received());
    }
}

TEST(LnqtmSetupClassmarks, PrivateFacilitiesOfTheSetup)
{
    struct sCase
    {
        const char* what;
        Bytes pnsf;
        Bytes answer;  // what the first message with a Lintra-N facility owes
        bool intercom;
        bool service;
        int32_t intercomMode;
    };
    // An answer repeats the code in its fourth octet: 14 comes back as 0x0E, 74 as 0x4A, 75 as
    // 0x4B. The third octet tells the outcome, 0xFF for a rejection and 0x80 for the
    // acknowledgement. Intercom and unknown codes owe nothing, so their answer stays empty.
    const sCase cases[] = {
        {"intrusion rejected", pnsfElement(14, {0x00}), {0x01, 0x03, 0xFF, 0x0E, 0x80}, false, false, 0},
        {"emergency intrusion rejected", pnsfElement(74, {0x00}), {0x01, 0x03, 0xFF, 0x4A, 0x80}, false, false, 0},
        {"forced release acknowledged", pnsfElement(75, {0x00}), {0x01, 0x03, 0x80, 0x4B, 0x80}, false, false, 0},
        {"two-way intercom", pnsfElement(81, {0x00, 0x01, 0x00}), {}, true, true, 1},
        {"one-way intercom", pnsfElement(81, {0x00, 0x01}), {}, true, true, 0},
        {"intercom request without its kind", pnsfElement(81, {0x00}), {}, true, false, 0},
        {"another code", pnsfElement(1, {0x00}), {}, false, false, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets its own facade, because an owed answer is held there until it is fetched
        // and would otherwise show up in a later case.
        const auto r = receive(c.pnsf);
        ASSERT_TRUE(r->accepted);
        Bytes answer;
        LNQTM::sendAnyPendingPNSFResponse(answer, &r->facade);
        EXPECT_EQ(answer, c.answer) << hex(answer);
        // Code 81 alone makes the call an intercom call, but the service is requested only if the
        // qualifier has a second octet: {0x00} gives intercom true and service false.
        EXPECT_EQ(r->facade.isIntercomCall(), c.intercom);
        EXPECT_EQ(r->setup->m_svcInitRequest.m_startService, c.service ? 1 : 0);
        EXPECT_EQ(r->setup->m_svcInitRequest.m_startServiceId, c.service ? LNQTM::SERVICE_INTERCOM : 0);
        EXPECT_EQ(hasParam(*r->setup, UCE_MSGPARAM_EXT3_INTERCOM), c.service);
        // Mode 1 needs the third qualifier octet: {0x00, 0x01, 0x00} gives 1, {0x00, 0x01} gives
        // 0.
        EXPECT_EQ(r->setup->m_intercomMode, c.intercomMode);
        // No classmarks came: the SETUP's marks are untouched.
        EXPECT_FALSE(hasParam(*r->setup, UCE_MSGPARAM_EXT2_CLASS_MARK));
        EXPECT_FALSE(hasParam(*r->setup, UCE_MSGPARAM_EXT3_LINTRA_CLASSMARKS_RECEIVED));
    }
}

TEST(LnqtmSetupClassmarks, AFacilityThatCannotBeReadLeavesTheSetupAsItWas)
{
    // Read in full, these octets would set four marks and do-not-forward, so a decoder that
    // applied the part it could read would be noticed below.
    Bytes cut = classmarksElement(0x83, 0x03, 0x00);
    cut.resize(10);  // the element announces more than follows
    const auto r = receive(cut, UCE_CLASSMARK_HOLD_NOT_ALLOWED);
    EXPECT_TRUE(r->accepted) << "the SETUP itself is good";
    EXPECT_TRUE(r->facade.traced("RX-SETUP: Lintra-N IE decoding failure"));
    // The hold mark survives only because nothing was applied; a readable element without that
    // mark clears it.
    EXPECT_EQ(r->setup->m_classMarks.classmarks, UCE_CLASSMARK_HOLD_NOT_ALLOWED);
    EXPECT_FALSE(hasParam(*r->setup, UCE_MSGPARAM_EXT2_CLASS_MARK));
    EXPECT_EQ(r->setup->m_bDoNotForward, 0);

    // Handed another engine message, the handler writes nothing.
    cTestFacade facade;
    // The object really is a cUceSetup and only its message id differs, so the test depends on the
    // id check alone and a handler that did write would still write into valid storage.
    cUceSetup notSetup{};
    notSetup.m_messageId = UCE_MSGTYPE_SETUP + 1;
    // The handler is called directly, since the id check is what is under test and the SETUP
    // decoding around it is not.
    LNQTM::handle_lintra_n(qsigtest::lintraNArgument({}, classmarksElement(0x83, 0x03, 0x00)),
                           reinterpret_cast<cUceBaseMsg*>(&notSetup), &facade, nullptr);
    EXPECT_TRUE(facade.traced("RX-SETUP: Invalid Uce msg for handling of the Lintra-N IE"));
    EXPECT_EQ(notSetup.m_classMarks.classmarks, 0u);
}

// The private elements of the Lintra-N facility of a built SETUP.
Bytes lintraNContentsOf(const Bytes& qsig)
{
    const Q931::ITU_Message m(qsig);
    for (int i = 0; i < m.NumIEs(); ++i)
    {
        if (m.IE(i).Id() != Q931::IE_FACILITY)
            continue;
        const Q932::FacilityIE facility(m.IE(i));
        for (int k = 0; k < facility.numComponents(); ++k)
        {
            // The component has to outlive the invoke pointer, which only points into it.
            const auto component = facility.operation(k);
            const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
            if (invoke == nullptr || !(invoke->operation() == qsigtest::proprietaryOperation(LNQTM::LNQ_OP_LINTRA_N)))
                continue;
            // The private elements sit in the argument's field with identifier 0x82, a
            // context-specific primitive tag 2. Its contents are returned without identifier and
            // length, ready to compare with encoded elements.
            const ASN1::BEREncoded argument = invoke->argument();
            for (std::size_t f = 0; f < argument.numSubfields(); ++f)
                if (argument.Subfield(f).identifier() == 0x82)
                    return argument.Subfield(f).contentOctets();
        }
    }
    // An empty result means that no Lintra-N invoke with such a field was found, which is how the
    // truncation check recognises a missing facility.
    return {};
}

TEST(LnqtmSetupClassmarks, OutgoingSetupCarriesItsClassmarks)
{
    struct sCase
    {
        const char* what;
        void (*prepare)(cUceSetup&, cTestFacade&);
        uint8_t a, b, c;
    };
    // The octets differ from the default 0x19, 0x03, 0x00 by what each case asks: external adds
    // 0x02, a callback call 0x04 and do-not-forward 0x80 to the first; refusing reverse charge
    // takes 0x02 from the second, refusing the callback takes 0x01; an intercom call adds 0x08 to
    // the third.
    const sCase cases[] = {
        // The facade allows reverse charging unless told otherwise.
        {"nothing asked: internal, callback possible", [](cUceSetup&, cTestFacade&) {}, 0x19, 0x03, 0x00},
        {"reverse charge and intercom from the facade",
         [](cUceSetup&, cTestFacade& f) {
             f.setReverseChargeAllowed(false);
             f.setIntercomCall(true);
         },
         0x19, 0x01, 0x08},
        {"the external mark counts without the word marked filled",
         [](cUceSetup& s, cTestFacade&) { s.m_classMarks.classmarks = UCE_CLASSMARK_EXTERNAL_CALL; }, 0x1B, 0x03,
         0x00},
        {"marks of the call",
         [](cUceSetup& s, cTestFacade&) {
             // Forbidding transfer and path replacement takes 0x18 from the first octet, 0x19 to
             // 0x01. The other four marks add 0x60 to the second and 0x60 to the third octet.
             s.m_classMarks.classmarks = UCE_CT_NOT_ALLOWED | UCE_PR_NOT_POSSIBLE |
                                         UCE_CLASSMARK_CALL_PICKUP_NOT_ALLOWED | UCE_CLASSMARK_HOLD_NOT_ALLOWED |
                                         UCE_CLASSMARK_EMERGENCY_CALL | UCE_CLASSMARK_FR_PROTECTION;
             setParam(s, UCE_MSGPARAM_EXT2_CLASS_MARK);
         },
         0x01, 0x63, 0x60},
        {"a callback call", [](cUceSetup& s, cTestFacade&) { s.m_ccRingout = 1; }, 0x1D, 0x03, 0x00},
        {"a Lintra-N peer said no callback",
         [](cUceSetup& s, cTestFacade&) {
             // The callback value counts only with this parameter: the default case has none and
             // still sends the callback as possible.
             setParam(s, UCE_MSGPARAM_EXT3_LINTRA_CLASSMARKS_RECEIVED);
             s.m_ccCallbackPossible = 0;
         },
         0x19, 0x02, 0x00},
        {"a Lintra-N peer allowed the callback",
         [](cUceSetup& s, cTestFacade&) {
             setParam(s, UCE_MSGPARAM_EXT3_LINTRA_CLASSMARKS_RECEIVED);
             s.m_ccCallbackPossible = 1;
         },
         0x19, 0x03, 0x00},
        {"do not forward",
         [](cUceSetup& s, cTestFacade&) {
             setParam(s, UCE_MSGPARAM_EXT2_DO_NOT_FWD);
             s.m_bDoNotForward = 1;
         },
         0x99, 0x03, 0x00},
        {"do not forward without its mark",
         [](cUceSetup& s, cTestFacade&) { s.m_bDoNotForward = 1; }, 0x19, 0x03, 0x00},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        auto setup = qsigtest::engineSetupTo("3001");
        c.prepare(*setup, facade);
        Bytes qsig;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(setup.get()), qsig, &facade));
        // The contents must equal the classmarks element exactly, so an intercom flag held by the
        // facade alone adds its bit but no request element in front.
        EXPECT_EQ(hex(lintraNContentsOf(qsig)),
                  hex(LNQTM::ClassmarkData(c.a, c.b, c.c).encode_classmarks(nullptr).octets()));
    }
}

TEST(LnqtmSetupClassmarks, IntercomRequestGoesBeforeTheClassmarks)
{
    cTestFacade facade;
    auto setup = qsigtest::engineSetupTo("3001");
    setParam(*setup, UCE_MSGPARAM_EXT3_INTERCOM);
    // Type 1 goes out with the three-octet qualifier that the receiving test reads as two-way
    // intercom.
    setup->m_intercomRequest.m_intercomType = 1;
    Bytes qsig;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(setup.get()), qsig, &facade));
    // Building has a side effect here: the request in the SETUP turns the facade's call into an
    // intercom call, and that gives the classmarks their 0x08 in the third octet.
    EXPECT_TRUE(facade.isIntercomCall());
    Bytes expected = pnsfElement(81, {0x00, 0x01, 0x00});
    const Bytes marks = LNQTM::ClassmarkData(0x19, 0x03, 0x08).encode_classmarks(nullptr).octets();
    expected.insert(expected.end(), marks.begin(), marks.end());
    EXPECT_EQ(hex(lintraNContentsOf(qsig)), hex(expected));

    // A body truncated for its endpoint has no Lintra-N facility.
    cTestFacade truncating;
    // The same SETUP is built again with another facade, so the missing facility can only come
    // from the truncation setting. The build itself still succeeds.
    truncating.setTruncateMIME(true);
    Bytes truncated;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(setup.get()), truncated, &truncating));
    EXPECT_TRUE(lintraNContentsOf(truncated).empty()) << hex(truncated);
}

TEST(LnqtmSetupClassmarks, MarksTravelFromSetupToSetup)
{
    // What one node sends, the next reads back.
    cTestFacade sender;
    auto sent = qsigtest::engineSetupTo("3001");
    sent->m_classMarks.classmarks = UCE_CLASSMARK_EXTERNAL_CALL | UCE_CT_NOT_ALLOWED | UCE_CLASSMARK_HOLD_NOT_ALLOWED;
    setParam(*sent, UCE_MSGPARAM_EXT2_CLASS_MARK);
    // Parameter and value are both needed; the value without its parameter is not sent.
    setParam(*sent, UCE_MSGPARAM_EXT2_DO_NOT_FWD);
    sent->m_bDoNotForward = 1;
    Bytes qsig;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(sent.get()), qsig, &sender));
    cTestFacade receiver;
    auto got = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(got.get()), &receiver, true));
    // The receiver's word gains UCE_CLASSMARK_DO_NOT_FWD although the sender's word did not hold
    // it: it was sent from the separate field and arrives in both places.
    EXPECT_EQ(got->m_classMarks.classmarks, UCE_CLASSMARK_EXTERNAL_CALL | UCE_CT_NOT_ALLOWED |
                                                UCE_CLASSMARK_HOLD_NOT_ALLOWED | UCE_CLASSMARK_DO_NOT_FWD);
    EXPECT_EQ(got->m_bDoNotForward, 1);
    EXPECT_EQ(got->m_ccCallbackPossible, 1);
}
}  // namespace setupmarks
