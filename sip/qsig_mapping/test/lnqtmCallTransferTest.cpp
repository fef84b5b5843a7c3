// Call transfer by join: ctComplete and ctActive received into a Facility
// or multi-way call information message and sent from one, with the
// classmarks of their argument extension.
#include "CtSvc.h"
#include "LnqtmCallTransfer.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "LnqtmClassmarks.h"
#include "LnqtmNumberFields.h"
#include "RoseDispatch.h"
#include "UceFacility.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace calltransfertest
{
using Bytes = std::vector<uint8_t>;
using Fields = std::vector<ASN1::BEREncoded>;
using qsigtest::numInfo;
using qsigtest::publicNumber;

// Identifier 0x30 is the BER constructed SEQUENCE. The fields go out in the order given, and that
// order matters: the checks below pick elements out of an argument by position.
ASN1::BEREncoded seq(Fields f) { return ASN1::BEREncoded::make(0x30, f); }
// For the context-specific tags used here the identifier is 0xA0 plus the tag number, so 0xA9 is
// [9], 0xAA is [10] and 0xAB is [11].
ASN1::BEREncoded tagged(uint8_t id, Fields f) { return ASN1::BEREncoded::make(id, f); }
ASN1::BEREncoded enumerated(int v) { return ASN1::Integer(v, ASN1::TAG_ENUMERATED); }
// A party number as the transfer operations carry it: [0] with the number and, behind it, an
// enumerated screening value. A test that leaves the second element out gets a number the handlers
// refuse to decode.
ASN1::BEREncoded screened(const std::string& digits) { return tagged(0xA0, {publicNumber(digits), enumerated(3)}); }
// Identifier 0x80 is a primitive [0], so the name octets stand directly in the element with no
// inner string tag. It differs from the number's 0xA0 in the constructed bit alone.
ASN1::BEREncoded simpleName(const std::string& text) { return ASN1::OctetString(text, 0x80); }
std::string digitsOf(const sCisNumInfo& n) { return std::string(n.m_number.getDn()); }

// [9] { extension id, SEQUENCE { [APPLICATION 1] classmarks element } }.
ASN1::BEREncoded classmarkExt(unsigned id, const LNQTM::ClassmarkData& marks)
{
    // The facade exists here just to satisfy encode_classmarks. The octets taken from the element
    // include its own identifier and length, so the [APPLICATION 1] wrapper holds a complete
    // classmarks element, which is what the handlers have to unwrap.
    cTestFacade f;
    const Q931::ITU_IE ie = marks.encode_classmarks(&f);
    return tagged(0xA9, {LNQTM::NQ_Operation(id), seq({ASN1::BEREncoded::make(0x41, ie.octets())})});
}

// The same with the display-only mark: a fifteenth octet of group 3 with
// bit 5 set.
ASN1::BEREncoded displayOnlyExt(unsigned id)
{
    cTestFacade f;
    // The edits below count from the start of the element: two header octets, then the content.
    // They need at least fourteen content octets, otherwise the indexes run past the end of the
    // vector.
    Bytes octets = LNQTM::ClassmarkData(0x18, 0x03, 0x00).encode_classmarks(&f).octets();
    // Clearing bit 8 of the fourteenth content octet says that the group continues. Left set, it
    // would end the group there and the octet inserted next would not be read as part of it.
    octets[2 + 13] &= 0x7F;
    // 0x90 is bit 8, which ends the group here, plus bit 5, the display-only mark.
    octets.insert(octets.begin() + 2 + 14, 0x90);
    // The length octet has to follow the insertion. With fourteen content octets before, the
    // vector now holds 17, and 17 - 2 gives a length of 15; the old value would leave the new
    // octet outside the element.
    octets[1] = static_cast<uint8_t>(octets.size() - 2);
    return tagged(0xA9, {LNQTM::NQ_Operation(id), seq({ASN1::BEREncoded::make(0x41, octets)})});
}

ASN1::BEREncoded argumentOf(const Q931::ITU_Message& m)
{
    // Reads the first element of the message as a Facility, so it suits messages whose first added
    // element is the operation.
    const Q932::FacilityIE f(m.IE(0));
    const auto component = f.operation(0);
    const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
    // A component that is not an invoke makes the cast yield null, and an empty element is
    // returned in place of a dereference. The argument leaves by value because the component ends
    // with this function.
    return invoke != nullptr ? invoke->argument() : ASN1::BEREncoded();
}

TEST(LnqtmCallTransfer, ExtensionIdentifiers)
{
    // The last arc is written in base 128 with bit 8 set on all but the final octet: 20013 = 1 *
    // 16384 + 28 * 128 + 45, which gives 0x81 0x9C 0x2D. The length 0x0A counts the ten octets
    // after it.
    EXPECT_EQ(LNQTM::NQ_Operation(20013).octets(),
              (Bytes{0x06, 0x0A, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0x81, 0x9C, 0x2D}));
    // One higher than the identifier above, so the last octet alone differs: 46 is 0x2E.
    // ctComplete uses 20013 and ctActive 20014, and a handler must not accept the other's.
    EXPECT_EQ(LNQTM::NQ_Operation(20014).octets(),
              (Bytes{0x06, 0x0A, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0x81, 0x9C, 0x2E}));
}

TEST(LnqtmCallTransfer, CtCompleteIntoFacility)
{
    struct sCase
    {
        const char* what;
        Fields tail;  // after endDesignation and redirectionNumber
        int end;
        bool interworking;
        int32_t infoType;  // -1: untouched
        int32_t status;
        const char* trace;
    };
    // A missing callStatus and an unexpected one both end as 0 but leave different traces: the
    // value 2 is stored as 0, not as 2. Interworking holds back the call-info type while status
    // and number are still taken. An unexpected endDesignation stops the decoding before either
    // field is written.
    const sCase cases[] = {
        {"alerting", {enumerated(1)}, 1, false, UCE_FACILITY_CT_COMPLETE_SECONDARY, 1, "callStatus: alerting"},
        {"no callStatus", {}, 0, false, UCE_FACILITY_CT_COMPLETE_PRIMARY, 0, "callStatus not found, using default"},
        {"callStatus 2", {enumerated(2)}, 0, false, UCE_FACILITY_CT_COMPLETE_PRIMARY, 0, "unexpected callStatus type"},
        {"interworking", {enumerated(1)}, 0, true, -1, 1, "callStatus: alerting"},
        {"end 2", {enumerated(1)}, 2, false, -1, -1, "unexpected endDesignation type"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        if (c.interworking)
            facade.setInterworking();
        else
            facade.clearInterworking();
        LNQTM::cSIPQ_NumberFields fields;
        auto msg = std::make_unique<cUceFacility>();
        // Both fields start from a value that is no valid outcome, so a case expecting -1 shows
        // that the handler left the field alone instead of happening to write a zero.
        msg->m_facilityCallInfoType = -1;
        msg->m_callStatus = -1;
        Fields f{enumerated(c.end), screened("2002"), simpleName("Eva")};
        // The name stands between the number and the tail, so a callStatus from the tail is the
        // fourth element and the handler has to step over the optional name to find it.
        f.insert(f.end(), c.tail.begin(), c.tail.end());
        LNQTM::handle_ctComplete_facility(seq(f), &facade, msg.get(), &fields);
        EXPECT_EQ(msg->m_facilityCallInfoType, c.infoType);
        EXPECT_EQ(msg->m_callStatus, c.status);
        EXPECT_TRUE(facade.traced(c.trace));
        // The end 2 case stops before the number, so address and count are checked where a status
        // was stored. The count of 1 shows that the number was also entered in the number fields
        // passed in.
        if (c.status >= 0)
        {
            EXPECT_STREQ(msg->m_partyAddress.m_address.m_e164.m_digits, "2002");
            EXPECT_EQ(fields.getCount(), 1);
        }
    }

    cTestFacade facade;
    auto msg = std::make_unique<cUceFacility>();
    // One element where two are required: the missing number is reported by a trace, as the
    // handler returns nothing the caller could test.
    LNQTM::handle_ctComplete_facility(seq({enumerated(0)}), &facade, msg.get(), nullptr);
    EXPECT_TRUE(facade.traced("missing required 'endDesignation' and/or 'redirectionNumber'"));
}

// The lines of a received ctComplete in their order: in a Facility message
// the call-info type's line comes before the end's, in a multi-way message
// the end's line follows the classification at once.
TEST(LnqtmCallTransfer, CtCompleteTracesInTheirOrder)
{
    // Gives the position of the first trace that contains the text, or -1 when there is none.
    // Parts of a line are enough, which lets the number line be matched without its digits.
    const auto indexOf = [](const cTestFacade& f, const std::string& text) {
        for (std::size_t i = 0; i < f.m_traces.size(); ++i)
            if (f.m_traces[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    };
    // No name this time, so the callStatus follows the number directly as the third element.
    const ASN1::BEREncoded argument = seq({enumerated(1), screened("2002"), enumerated(1)});

    cTestFacade facade;
    facade.clearInterworking();
    auto msg = std::make_unique<cUceFacility>();
    // The number decodes but there is no number list to enter it in; a null pointer has to be
    // accepted here.
    LNQTM::handle_ctComplete_facility(argument, &facade, msg.get(), nullptr);
    const std::vector<std::string> facilityOrder = {
        "RX FACILITY: Facility ctComplete - begin decoding parameters...",
        "] m_facilityCallInfoType set to UCE_FACILITY_CT_COMPLETE_SECONDARY (1)",
        "RX FACILITY: Facility ctComplete - endDesignationVal: Secondary (1)",
        "RX FACILITY: Facility ctComplete - redirectionNumber: ",
        "RX FACILITY: Facility ctComplete - callStatus: alerting",
    };
    for (std::size_t i = 0; i < facilityOrder.size(); ++i)
    {
        // Presence is checked before order because a missing line has index -1, which is less than
        // any real index and would satisfy the comparison below.
        EXPECT_GE(indexOf(facade, facilityOrder[i]), 0) << facilityOrder[i];
        if (i > 0)
            EXPECT_LT(indexOf(facade, facilityOrder[i - 1]), indexOf(facade, facilityOrder[i])) << facilityOrder[i];
    }

    cTestFacade mwcFacade;
    auto mwc = std::make_unique<cUceMultiWayCallInfo>();
    LNQTM::handle_ctComplete_mwc(argument, &mwcFacade, mwc.get());
    const int begin = indexOf(mwcFacade, "RX FACILITY: MWC ctComplete - begin decoding parameters...");
    // Fatal on purpose: with begin at -1 the next check would compare against index 0 and could
    // match a line that follows nothing.
    ASSERT_GE(begin, 0);
    EXPECT_EQ(indexOf(mwcFacade, "RX FACILITY: MWC ctComplete - endDesignationVal: Secondary (1)"), begin + 1);
}

TEST(LnqtmCallTransfer, CtActiveIntoFacilityThroughTheHandlerTable)
{
    cTestFacade facade;
    facade.clearInterworking();
    auto msg = std::make_unique<cUceFacility>();
    // The handler table passes the message on as a cUceBaseMsg, so its id is filled in for the
    // message to be recognised as a Facility.
    msg->m_messageId = UCE_MSGTYPE_FACILITY;
    // The context borrows the message and the facade; both stay owned by this test and must
    // outlive the call.
    LNQTM::sFacilityHandlerContext context{reinterpret_cast<cUceBaseMsg*>(msg.get()), &facade, nullptr};
    LNQTM::handle_ctActive(LNQTM::QsigOperation(11), 1, 0, seq({screened("3003")}), &context);
    EXPECT_EQ(msg->m_facilityCallInfoType, UCE_FACILITY_CT_ACTIVE_PRIMARY);
    EXPECT_STREQ(msg->m_partyAddress.m_address.m_e164.m_digits, "3003");
    // No context or message: nothing happens.
    LNQTM::handle_ctActive(LNQTM::QsigOperation(11), 1, 0, seq({screened("3003")}), nullptr);
}

// ctActive into a Facility message: the call-info type and the answered
// status are written before the argument is looked at, the type only on a
// call mapped to the engine; a number without its screening is not read.
TEST(LnqtmCallTransfer, CtActiveIntoFacility)
{
    struct sCase
    {
        const char* what;
        Fields argument;
        bool interworking;
        int32_t infoType;  // -1: untouched
        const char* digits;  // nullptr: no number
        const char* trace;
    };
    // The last two cases fail on the number, yet still expect the type and the status. The number
    // in the last one lacks the screening value that screened() adds, so nothing is stored
    // although its digits are readable.
    const sCase cases[] = {
        {"connected party with name and extension", {screened("3003"), simpleName("Bo"), classmarkExt(20014, {})},
         false, UCE_FACILITY_CT_ACTIVE_PRIMARY, "3003", "RX FACILITY: Facility ctActive - found argumentExtension"},
        {"interworking", {screened("3003")}, true, -1, "3003", "RX FACILITY: Facility ctActive - connectedAddress: "},
        {"no connectedAddress", {}, false, UCE_FACILITY_CT_ACTIVE_PRIMARY, nullptr,
         "RX FACILITY: Facility ctActive - missing required 'connectedAddress'"},
        {"number without screening", {tagged(0xA0, {publicNumber("3003")})}, false, UCE_FACILITY_CT_ACTIVE_PRIMARY,
         nullptr, "RX FACILITY: Facility ctActive - failed to decode connectedAddress"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        if (c.interworking)
            facade.setInterworking();
        else
            facade.clearInterworking();
        LNQTM::cSIPQ_NumberFields fields;
        auto msg = std::make_unique<cUceFacility>();
        msg->m_facilityCallInfoType = -1;
        // Starts at 1 so that the expected 0 must have been written by the handler, also in the
        // cases where the number fails.
        msg->m_callStatus = 1;
        LNQTM::handle_ctActive_facility(seq(c.argument), &facade, msg.get(), &fields);
        EXPECT_EQ(msg->m_facilityCallInfoType, c.infoType);
        EXPECT_EQ(msg->m_callStatus, 0);
        EXPECT_TRUE(facade.traced(c.trace));
        EXPECT_EQ(fields.getCount(), c.digits != nullptr ? 1 : 0);
        if (c.digits != nullptr)
            EXPECT_STREQ(msg->m_partyAddress.m_address.m_e164.m_digits, c.digits);
    }
}

TEST(LnqtmCallTransfer, CtCompleteIntoMultiWayCallInfo)
{
    LNQTM::ClassmarkData external(0x1B, 0x03, 0x00);
    struct sCase
    {
        const char* what;
        int end;
        Fields tail;
        int32_t type;
        bool primaryLeg;
        const char* trace;
    };
    // The type follows endDesignation, except that the display-only mark turns a secondary
    // completion into DISPLAY_UPDATE; the same extension on the primary end changes nothing. An
    // extension that is not recognised or has an unexpected tag is traced and the transfer still
    // stands. In the [10] list the unknown 20099 is passed over and 20013 behind it is used.
    const sCase cases[] = {
        {"primary with classmarks", 0, {simpleName("Eva"), enumerated(0),
                                        classmarkExt(20013, external)},
         UCE_MWCI_CT_COMPLETE_PRIMARY, true, "classmarks '0x"},
        {"secondary without extension", 1, {enumerated(1)}, UCE_MWCI_CT_COMPLETE_SECONDARY, false,
         "'argumentExtension' missing, using default classmarks"},
        {"ctActive's identifier", 0, {classmarkExt(20014, external)}, UCE_MWCI_CT_COMPLETE_PRIMARY, true,
         "handle_ext_classmarks - Extension not recognized"},
        {"display only", 1, {simpleName("Eva"), enumerated(0), displayOnlyExt(20013)},
         UCE_MWCI_DISPLAY_UPDATE, false, "Changing MWCINFO type to DISPLAY_UPDATE"},
        {"display marker on the primary end", 0,
         {simpleName("Eva"), enumerated(0), displayOnlyExt(20013)},
         UCE_MWCI_CT_COMPLETE_PRIMARY, true, "classmarks '0x"},
        {"[11]: no extension choice", 0, {tagged(0xAB, {classmarkExt(20013, external)})},
         UCE_MWCI_CT_COMPLETE_PRIMARY, true, "RX FACILTY: MWC ctComplete - Unexpected Extension choice"},
        {"[10]: the second extension applies", 0,
         {tagged(0xAA, {classmarkExt(20099, external), classmarkExt(20013, external)})}, UCE_MWCI_CT_COMPLETE_PRIMARY,
         true, "Extension not recognized"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        // The leg flag starts as the opposite of the expected value, so an unchanged flag fails
        // the case.
        facade.setPrPrimaryLeg(!c.primaryLeg);
        auto msg = std::make_unique<cUceMultiWayCallInfo>();
        // Set beforehand because the handler must reset it: a transfer reported by the peer is not
        // a local one.
        msg->m_info.m_mwciSpeData.m_ctComplete.isLocalTransfer = 1;
        Fields f{enumerated(c.end), screened("2002")};
        f.insert(f.end(), c.tail.begin(), c.tail.end());
        LNQTM::handle_ctComplete_mwc(seq(f), &facade, msg.get());
        const sUceMWCInfo& b = msg->m_info;
        EXPECT_EQ(b.m_multiWayCallInfoType, c.type);
        EXPECT_EQ(facade.isPrPrimaryLeg(), c.primaryLeg);
        EXPECT_TRUE(facade.traced(c.trace));
        EXPECT_EQ(b.m_mwciSpeData.m_ctComplete.isLocalTransfer, 0);
        EXPECT_EQ(b.m_displayInfo.m_numberPresent, 1);
        EXPECT_EQ(digitsOf(b.m_displayInfo.m_numInfo), "2002");
        // A name is always there: decoded or marked not available.
        EXPECT_EQ(b.m_displayInfo.m_namePresent, 1);
    }
}


TEST(LnqtmCallTransfer, MultiWayClassmarksAndErrors)
{
    // One facade serves the messages of this test and keeps its traces, so a trace check has to
    // use text that belongs to its own failure.
    cTestFacade facade;
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    LNQTM::handle_ctComplete_mwc(
        seq({enumerated(0), screened("2002"), classmarkExt(20013, LNQTM::ClassmarkData(0x1B, 0x03, 0x00))}), &facade,
        msg.get());
    EXPECT_TRUE(hasParam(msg->m_info, UCE_MSGPARAM_EXT2_CLASS_MARK));
    EXPECT_NE(msg->m_info.m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL, 0u);
    // The argument has no name, which must show as a name marked not available.
    EXPECT_EQ(msg->m_info.m_displayInfo.m_nameInfo.m_outOfArea, 1);

    // A classmark element shorter than its length octet: the decoding
    // error clears what the message would claim, the type stays unset.
    auto bad = std::make_unique<cUceMultiWayCallInfo>();
    // The preset type shows below that a failed decoding does not write one.
    bad->m_info.m_multiWayCallInfoType = -1;
    // The inner element claims 0x18, that is 24 content octets, and one follows.
    const ASN1::BEREncoded shortMarks = tagged(
        0xA9, {LNQTM::NQ_Operation(20013), seq({ASN1::BEREncoded::make(0x41, Bytes{0x03, 0x18, 0x80})})});
    LNQTM::handle_ctComplete_mwc(seq({enumerated(0), screened("2002"), shortMarks}), &facade, bad.get());
    EXPECT_EQ(bad->m_info.m_multiWayCallInfoType, -1);
    // The number 2002 comes before the broken extension and decodes well. Its presence flags must
    // be taken back all the same, or the engine would act on half a message.
    EXPECT_FALSE(hasParam(bad->m_info, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_EQ(bad->m_info.m_displayInfo.m_numberPresent, 0);
    EXPECT_TRUE(facade.traced("RX FACILITY: MWC ctComplete - decoding error: "));

    // ctActive: the connected party and its own identifier.
    auto active = std::make_unique<cUceMultiWayCallInfo>();
    // Reset first, since the earlier primary ctComplete on this facade may have set the flag that
    // is checked below.
    facade.setPrPrimaryLeg(false);
    LNQTM::handle_ctActive_mwc(seq({screened("3003"), simpleName("Bo"),
                                    classmarkExt(20014, LNQTM::ClassmarkData(0x1B, 0x03, 0x00))}),
                               &facade, active.get());
    EXPECT_EQ(active->m_info.m_multiWayCallInfoType, UCE_MWCI_CT_ACTIVE_PRIMARY);
    EXPECT_STREQ(active->m_info.m_displayInfo.m_nameInfo.m_name, "Bo");
    EXPECT_TRUE(hasParam(active->m_info, UCE_MSGPARAM_EXT2_CLASS_MARK));
    EXPECT_TRUE(facade.isPrPrimaryLeg());

    auto none = std::make_unique<cUceMultiWayCallInfo>();
    LNQTM::handle_ctActive_mwc(seq({}), &facade, none.get());
    EXPECT_TRUE(facade.traced("RX FACILITY: MWC ctActive - missing required 'connectedAddress'"));
}

std::unique_ptr<cUceMultiWayCallInfo> transferBody(int32_t type, int32_t status)
{
    // The engine's side of a transfer, used for ctComplete and ctActive alike. Number and name
    // count as supplied through the parameter bit and the two presence flags, so the contents
    // alone would not be enough. No class marks are set; a test that needs them adds them to the
    // result.
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    sUceMWCInfo& b = msg->m_info;
    b.m_multiWayCallInfoType = type;
    b.m_mwciSpeData.m_ctComplete.callStatus = status;
    setParam(b, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    b.m_displayInfo.m_numberPresent = 1;
    b.m_displayInfo.m_numInfo = numInfo("2002");
    b.m_displayInfo.m_namePresent = 1;
    std::strcpy(b.m_displayInfo.m_nameInfo.m_name, "Eva");
    return msg;
}

TEST(LnqtmCallTransfer, CtCompleteSentAndReadBack)
{
    // Both ends run through sending and receiving, so an error made the same way in both
    // directions would cancel out. The checks on the raw argument in between are there to catch
    // that.
    for (const int32_t type : {UCE_MWCI_CT_COMPLETE_PRIMARY, UCE_MWCI_CT_COMPLETE_SECONDARY})
    {
        SCOPED_TRACE(type);
        cTestFacade facade;
        auto out = transferBody(type, 1);
        out->m_info.m_classMarks.classmarks = UCE_CLASSMARK_EXTERNAL_CALL;
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        LNQTM::add_ctComplete(&facade, &out->m_info, m);
        const ASN1::BEREncoded arg = argumentOf(m);
        const bool primary = type == UCE_MWCI_CT_COMPLETE_PRIMARY;
        // With a name present the order is end, number, name, status, extension, at positions 0 to
        // 4.
        EXPECT_EQ(arg.Subfield(0).octets(), enumerated(primary ? 0 : 1).octets());
        EXPECT_EQ(arg.Subfield(3).octets(), enumerated(1).octets());
        EXPECT_EQ(arg.Subfield(4).identifier(), 0xA9);
        EXPECT_EQ(facade.isPrPrimaryLeg(), primary);
        // Sending ctComplete also moves the path-replacement state on, a side effect on the facade
        // that later messages of the call build on.
        EXPECT_EQ(facade.getPrState(), SMFacade::PrProposeSent);

        auto in = std::make_unique<cUceMultiWayCallInfo>();
        // A separate facade for the receiving side keeps the leg and state left by the sender from
        // helping the decoding.
        cTestFacade rx;
        LNQTM::handle_ctComplete_mwc(arg, &rx, in.get());
        EXPECT_EQ(in->m_info.m_multiWayCallInfoType, type);
        EXPECT_EQ(in->m_info.m_mwciSpeData.m_ctComplete.callStatus, 1);
        EXPECT_STREQ(in->m_info.m_displayInfo.m_nameInfo.m_name, "Eva");
        EXPECT_NE(in->m_info.m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL, 0u);
    }
}

// A consultation transfer the engine's transfer service completes goes out
// as ctComplete with the call status the service wrote: alerting while the
// consulted party still rings, answered once it has answered; a QSIG peer's
// ctComplete is read back into the same place, where the engine looks.
TEST(LnqtmCallTransfer, TheEnginesConsultationCompletionGoesOutWithItsCallStatus)
{
    for (const bool alerting : {true, false})
    {
        SCOPED_TRACE(alerting ? "alerting" : "answered");
        auto out = std::make_unique<cUceMultiWayCallInfo>();
        sCommonContextId call{};
        sCommonContextId other{};
        // Different first octets make the two contexts distinct, so the service is not given one
        // call twice.
        call.contextName[0] = 1;
        other.contextName[0] = 2;
        CTSVC::buildConsultCompletion(*out, call, 1, "callcored", other, false, alerting);
        cTestFacade facade;
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        LNQTM::add_ctComplete(&facade, &out->m_info, m);
        const ASN1::BEREncoded arg = argumentOf(m);
        // The secondary completion without a name: the status third.
        EXPECT_EQ(arg.Subfield(0).octets(), enumerated(1).octets());
        EXPECT_EQ(arg.Subfield(2).octets(), enumerated(alerting ? 1 : 0).octets());
        // The trace speaks of answered, the opposite of the flag given to the service: alerting is
        // status 1 and answered=false.
        EXPECT_TRUE(facade.traced(alerting ? "answered=false" : "answered=true"));

        auto in = std::make_unique<cUceMultiWayCallInfo>();
        cTestFacade rx;
        LNQTM::handle_ctComplete_mwc(arg, &rx, in.get());
        EXPECT_EQ(in->m_info.m_mwciSpeData.m_ctComplete.callStatus, alerting ? 1 : 0);
    }
}

TEST(LnqtmCallTransfer, InterworkingEndsWhenTheTandemTakesOver)
{
    struct sCase
    {
        uint8_t forced;
        uint8_t possible;
        int32_t status;
        int32_t partner;
        bool cleared;
    };
    // A forced tandem ends interworking even while the status is 1 and the partner type 0. A
    // tandem that is merely possible needs status 0 together with partner type 1; changing either
    // of the two keeps interworking on, as the last two rows show.
    for (const sCase& c : {sCase{1, 0, 1, 0, true}, {0, 1, 0, 1, true}, {0, 1, 1, 1, false}, {0, 1, 0, 2, false}})
    {
        cTestFacade facade;
        facade.setInterworking();
        auto out = transferBody(UCE_MWCI_CT_COMPLETE_PRIMARY, c.status);
        out->m_info.m_ctTandemForced = c.forced;
        out->m_info.m_ctTandemPossible = c.possible;
        out->m_info.m_ctPartnerType = c.partner;
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        LNQTM::add_ctComplete(&facade, &out->m_info, m);
        EXPECT_EQ(facade.isInterworking(), !c.cleared);
    }
}

TEST(LnqtmCallTransfer, CtActiveSent)
{
    cTestFacade facade;
    // The remote hold recorded on the facade is what adds the second element expected below; it
    // has to be set before the message is built.
    facade.setsentRemoteHold(true);
    auto out = transferBody(UCE_MWCI_CT_ACTIVE_PRIMARY, 0);
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_ctActive(&facade, &out->m_info, m);
    ASSERT_EQ(m.NumIEs(), 2);
    EXPECT_EQ(m.IE(1).Id(), 0x27);
    // Octet 2 is the first one after identifier and length. Bit 8 marks it as the last of its
    // kind, so 121 goes out as 0xF9.
    EXPECT_EQ(m.IE(1).Octet(2), 0x80 | 121);
    EXPECT_TRUE(facade.isPrPrimaryLeg());
    const ASN1::BEREncoded arg = argumentOf(m);
    // ctActive has neither an end nor a status, so the extension comes third, after number and
    // name.
    EXPECT_EQ(arg.Subfield(2).Subfield(0).octets(), LNQTM::NQ_Operation(20014).octets());

    auto in = std::make_unique<cUceMultiWayCallInfo>();
    LNQTM::handle_ctActive_mwc(arg, &facade, in.get());
    EXPECT_EQ(digitsOf(in->m_info.m_displayInfo.m_numInfo), "2002");
    EXPECT_STREQ(in->m_info.m_displayInfo.m_nameInfo.m_name, "Eva");
}

TEST(LnqtmCallTransfer, DefaultClassmarksOfTheExtension)
{
    // Class marks 0: internal (19), reverse charge and intercom from the
    // facade.
    cTestFacade facade;
    auto out = transferBody(UCE_MWCI_CT_ACTIVE_PRIMARY, 0);
    // Universal tag 16 is the SEQUENCE. It starts empty, so the extension added next is its
    // subfield 0, and inside that the identifier comes first and the sequence with the classmarks
    // second.
    ASN1::Constructed argument(ASN1::CLASS_UNIVERSAL, 16);
    LNQTM::add_ct_ext_classmarks(argument, LNQTM::NQ_Operation(20014), &facade, &out->m_info);
    const ASN1::BEREncoded ext = argument.Subfield(0);
    const ASN1::BEREncoded element = ext.Subfield(1).Subfield(0);
    EXPECT_EQ(element.identifier(), 0x41);
    // The second octet is 0x01, or 0x03 when reverse charge is allowed; the third is 0x08 for an
    // intercom call and otherwise 0. They are computed from the facade so that the test does not
    // depend on its defaults.
    LNQTM::ClassmarkData expected(0x19, static_cast<uint8_t>(0x01 | (facade.getReverseChargeAllowed() ? 0x02 : 0)),
                                  static_cast<uint8_t>(facade.isIntercomCall() ? 0x08 : 0));
    EXPECT_EQ(element.contentOctets(), expected.encode_classmarks(&facade).octets());
}
}  // namespace calltransfertest
