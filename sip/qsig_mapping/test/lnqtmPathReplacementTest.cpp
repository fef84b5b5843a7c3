// Path replacement: pathReplacePropose both ways through multi-way call
// information, its refusals both ways and the invite.
#include "LnqtmPathReplacement.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "LnqtmFacility.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "RoseDispatch.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pathreplacementtest
{
using Bytes = std::vector<uint8_t>;
using Fields = std::vector<ASN1::BEREncoded>;
using qsigtest::numInfo;
using qsigtest::publicNumber;

// Tag 0x30 is a universal constructed SEQUENCE, so the fields become the argument's elements in
// list order: identity first, then rerouting number.
ASN1::BEREncoded seq(Fields f) { return ASN1::BEREncoded::make(0x30, f); }
// The content is the plain digits; the NumericString tag is what sets this apart from the octet
// strings that the receive test expects to be refused.
ASN1::BEREncoded numeric(const std::string& s) { return ASN1::OctetString(s, ASN1::TAG_NUMERIC_STRING); }

// One node's side of a call: its facade, the message exchanged with its engine and the list of
// numbers found. The context holds raw pointers to all three, so it has to stay declared after
// msg, whose pointer its initialiser reads, and a fixture must not be moved once built.
struct sFixture
{
    cTestFacade facade;
    std::unique_ptr<cUceMultiWayCallInfo> msg = std::make_unique<cUceMultiWayCallInfo>();
    LNQTM::cSIPQ_NumberFields fields;
    LNQTM::sFacilityHandlerContext context{reinterpret_cast<cUceBaseMsg*>(msg.get()), &facade, &fields};
    // Fetches the record afresh at each call, so an expectation sees what the handler has just
    // stored; changing the returned value does not alter the message.
    sMwciPathReplacement pr() const { return LNQTM::getPathReplacement(msg->m_info); }
};

// Feeds the invoke handler directly, without a FACILITY around it. A bad identity, a missing
// message and a missing number are separate refusals, told apart by their traces.
TEST(LnqtmPathReplacement, ProposeReceived)
{
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded identity;
        const char* stored;  // null: refused
    };
    // Three rows carry the same digits 1234 and differ in their tag alone: only the NumericString
    // is accepted. Too many digits are no reason to refuse: 123456 is cut to 1234.
    const sCase cases[] = {
        {"four digits", numeric("1234"), "1234"},
        {"six digits keep four", numeric("123456"), "1234"},
        {"[0]-tagged", ASN1::OctetString("1234", 0x80), nullptr},
        {"octet string", ASN1::OctetString("1234"), nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sFixture f;
        f.facade.setPrPrimaryLeg(true);
        // A marker value: finding 7 again after a refusal proves that the handler left the message
        // type alone and did not merely fail to fill in the record.
        f.msg->m_info.m_multiWayCallInfoType = 7;
        // 21 is the invoke id; an accepted proposal must leave it in the facade, because a later
        // reject has to quote it.
        LNQTM::handle_prPropose_inv(LNQTM::QsigOperation(4), 21, 0, seq({c.identity, publicNumber("4711")}),
                                    &f.context);
        if (c.stored == nullptr)
        {
            EXPECT_TRUE(f.facade.traced("callIdentity missing"));
            EXPECT_EQ(f.msg->m_info.m_multiWayCallInfoType, 7);
            EXPECT_FALSE(hasParam(f.msg->m_info, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY));
            continue;
        }
        EXPECT_EQ(f.msg->m_info.m_multiWayCallInfoType, UCE_MWCI_PATH_REPLACEMENT_PROPOSE);
        EXPECT_STREQ(f.pr().m_callIdentity, c.stored);
        EXPECT_EQ(std::string(f.pr().m_reroutingNumber.m_number.getDn()), "4711");
        EXPECT_EQ(f.pr().m_primaryLeg, 1);
        EXPECT_TRUE(hasParam(f.msg->m_info, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY));
        EXPECT_EQ(f.facade.getPrInvokeId(), 21);
        // Only the rerouting number is collected as a number field; the call identity is digits
        // too, but must not be listed.
        ASSERT_EQ(f.fields.getCount(), 1);
        EXPECT_EQ(f.fields.getField(0)->m_position, 1);
    }

    // Not a multi-way message: only the number is recorded.
    cTestFacade facade;
    LNQTM::cSIPQ_NumberFields fields;
    LNQTM::sFacilityHandlerContext noMsg{nullptr, &facade, &fields};
    LNQTM::handle_prPropose_inv(LNQTM::QsigOperation(4), 21, 0, seq({numeric("12"), publicNumber("4711")}), &noMsg);
    EXPECT_EQ(fields.getCount(), 1);
    // Now both the message and the number list are null, so the handler has nowhere to put
    // anything and has to return without touching either pointer.
    noMsg.m_fields = nullptr;
    LNQTM::handle_prPropose_inv(LNQTM::QsigOperation(4), 21, 0, seq({numeric("12"), publicNumber("4711")}), &noMsg);
    EXPECT_TRUE(facade.traced("no valid UCE message, ignoring"));

    sFixture bad;
    // The message is valid here, but the argument ends after the identity. That counts as a format
    // error of the whole argument, not as a missing identity.
    LNQTM::handle_prPropose_inv(LNQTM::QsigOperation(4), 21, 0, seq({numeric("12")}), &bad.context);
    EXPECT_TRUE(bad.facade.traced("prPropose.inv - invalid format"));
}

// Follows the proposing side: the adder encodes the engine's record and notes the proposal in the
// facade, then the return error and reject handlers turn the far end's answer into a result for
// the engine.
TEST(LnqtmPathReplacement, ProposeSentAndRefused)
{
    sFixture f;
    sMwciPathReplacement pr{};
    std::strcpy(pr.m_callIdentity, "4321");
    pr.m_reroutingNumber = numInfo("5005");
    // The adder reads its values from the message's information, so the record must be stored
    // first. No message type is needed when the adder is called directly; generate_facility does
    // need one.
    LNQTM::setPathReplacement(f.msg->m_info, pr);
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_prPropose_inv(&f.facade, f.msg->m_info, m);
    const Q932::FacilityIE ie(m.IE(0));
    const auto component = ie.operation(0);
    // The cast gives null for any other kind of component, hence the assertion before its use. The
    // pointer is borrowed from component, which must stay in scope as long as invoke is used.
    const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke->argument().Subfield(0).octets(), numeric("4321").octets());
    // State, invoke id and identity are kept in the facade because the answer arrives in a later
    // message that does not repeat the identity.
    EXPECT_EQ(f.facade.getPrState(), SMFacade::PrProposeSent);
    EXPECT_EQ(f.facade.getPrInvokeId(), invoke->id());
    EXPECT_STREQ(f.facade.getPrCallIdentity(), "4321");

    // The far end refuses with a return error: the stored data come back.
    struct sCase
    {
        ASN1::BEREncoded error;
        int32_t uce;
    };
    // Error values are mapped, not passed through: 1001 becomes 7 and 10 becomes 8. An error that
    // is a sequence instead of an integer still gives a result, 9, the same as 1007.
    const sCase cases[] = {{ASN1::Integer(1001), 7}, {ASN1::Integer(1007), 9}, {ASN1::Integer(10), 8},
                           {seq({ASN1::Integer(3)}), 9}};
    for (const sCase& c : cases)
    {
        sFixture rx;
        // Puts the facade in the state a sent proposal leaves behind. The return error holds just
        // an id and an error, so the identity and number expected below can come from nowhere
        // else.
        rx.facade.setPrCallIdentity("4321");
        rx.facade.setRedirectionAddress(numInfo("5005"));
        rx.facade.setPrInvokeId(3);
        rx.facade.setPrState(SMFacade::PrProposeSent);
        LNQTM::handle_prPropose_re(Q932::RoseRetError(3, c.error), &rx.context);
        EXPECT_EQ(rx.msg->m_info.m_multiWayCallInfoType, UCE_MWCI_PATH_REPLACEMENT_ERROR);
        EXPECT_EQ(rx.pr().m_resultKind, sMwciPathReplacement::RESULT_ERROR);
        EXPECT_EQ(rx.pr().m_errorOrType, c.uce);
        EXPECT_STREQ(rx.pr().m_callIdentity, "4321");
        EXPECT_EQ(std::string(rx.pr().m_reroutingNumber.m_number.getDn()), "5005");
        EXPECT_TRUE(hasParam(rx.msg->m_info, UCE_MSGPARAM_EXT2_PR_RESULT));
        // The refusal ends the proposal: state and invoke id are both cleared, so neither lingers
        // into a later one.
        EXPECT_EQ(rx.facade.getPrState(), SMFacade::PrNone);
        EXPECT_FALSE(rx.facade.hasPrInvokeId());
    }

    struct sReject
    {
        Q932::RoseReject::RejectProblems kind;
        int32_t type;
    };
    // Only the first element names sReject, and that fixes the list's type; the bare braces after
    // it rely on it. The kind becomes the type number, while problem 2 is handed on unchanged.
    for (const sReject& c : {sReject{Q932::RoseReject::GENERAL_PROBLEM, 0}, {Q932::RoseReject::INVOKE_PROBLEM, 1},
                             {Q932::RoseReject::RETURN_ERROR_PROBLEM, 3}})
    {
        sFixture rx;
        LNQTM::handle_prPropose_rej(Q932::RoseReject(3, c.kind, 2), &rx.context);
        EXPECT_EQ(rx.pr().m_resultKind, sMwciPathReplacement::RESULT_REJECT);
        EXPECT_EQ(rx.pr().m_errorOrType, c.type);
        EXPECT_EQ(rx.pr().m_problem, 2);
    }
}

// The opposite direction: this node received the proposal and its engine turns it down, so the
// stored invoke id has to go out in the reject.
TEST(LnqtmPathReplacement, EngineRejectsAReceivedProposal)
{
    sFixture f;
    f.facade.setPrInvokeId(17);
    sMwciPathReplacement pr{};
    pr.m_resultKind = sMwciPathReplacement::RESULT_REJECT;
    pr.m_errorOrType = 3;
    pr.m_problem = 1;
    LNQTM::setPathReplacement(f.msg->m_info, pr);
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    // Type 3 and problem 1 from the record become the component's problem choice and problem, and
    // id 17 comes from the facade.
    LNQTM::add_prPropose_rej(&f.facade, f.msg->m_info, m);
    {
        const Q932::FacilityIE ie(m.IE(0));
        const auto component = ie.operation(0);
        const auto* rej = dynamic_cast<const Q932::RoseReject*>(component.get());
        ASSERT_NE(rej, nullptr);
        EXPECT_EQ(rej->id(), 17);
        EXPECT_EQ(rej->problem_choice(), 3u);
        EXPECT_EQ(rej->problem(), 1);
    }
    EXPECT_FALSE(f.facade.hasPrInvokeId());
    Q931::ITU_Message again(0x08, 0x0001, Q931::FACILITY);
    // The first reject used up the stored id. A second one is still built, but with id 0.
    LNQTM::add_prPropose_rej(&f.facade, f.msg->m_info, again);
    const Q932::FacilityIE ie(again.IE(0));
    EXPECT_EQ(ie.operation(0)->id(), 0);
}

// The adders' Facility IEs: a proposal asks the far end to reject it when
// the operation is unknown there, a refusal asks it to discard; both are
// traced at the information level with the call engine's values, as the
// far end's refusals are.
TEST(LnqtmPathReplacement, AddersInterpretationAndTraces)
{
    sFixture f;
    sMwciPathReplacement pr{};
    std::strcpy(pr.m_callIdentity, "4321");
    pr.m_reroutingNumber = numInfo("5005");
    LNQTM::setPathReplacement(f.msg->m_info, pr);
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_prPropose_inv(&f.facade, f.msg->m_info, m);
    ASSERT_EQ(m.NumIEs(), 1);
    EXPECT_EQ(Q932::FacilityIE(m.IE(0)).interpretation(), Q932::IAPDU_REJECT);
    // Number and identity share one trace entry, split by a newline inside it, which is why the
    // count is one and the second part is searched for with its leading newline.
    ASSERT_EQ(f.facade.m_traces.size(), 1u);
    const std::string& tx = f.facade.m_traces[0];
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(tx.rfind("TX FACILITY: prPropose.Inv-reroutingNumber ", 0), 0u) << tx;
    EXPECT_NE(tx.find("5005"), std::string::npos) << tx;
    EXPECT_NE(tx.find("\nTX FACILITY: prPropose.Inv-callIdentity '4321'"), std::string::npos) << tx;
    EXPECT_TRUE(f.facade.m_errors.empty());

    sFixture r;
    r.facade.setPrInvokeId(17);
    sMwciPathReplacement refusal{};
    refusal.m_resultKind = sMwciPathReplacement::RESULT_REJECT;
    refusal.m_errorOrType = 2;
    refusal.m_problem = 4;
    LNQTM::setPathReplacement(r.msg->m_info, refusal);
    Q931::ITU_Message rej(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_prPropose_rej(&r.facade, r.msg->m_info, rej);
    ASSERT_EQ(rej.NumIEs(), 1);
    EXPECT_EQ(Q932::FacilityIE(rej.IE(0)).interpretation(), Q932::IAPDU_DISCARD);
    EXPECT_EQ(r.facade.m_traces, (std::vector<std::string>{"TX FACILITY: prPropose.REJ-problem '4' type=2"}));
    EXPECT_TRUE(r.facade.m_errors.empty());

    // The far end's refusals, traced with the identity this side proposed.
    sFixture re;
    re.facade.setPrCallIdentity("4321");
    re.facade.setPrPrimaryLeg(true);
    // 1005 is traced as its mapped value, 5. The primary leg flag in the trace comes from the
    // facade: 1 here, and 0 for the reject below, where it is not set.
    LNQTM::handle_prPropose_re(Q932::RoseRetError(3, ASN1::Integer(1005)), &re.context);
    EXPECT_TRUE(re.facade.traced("RX FACILITY: prPropose.RE-callIdentity '4321' error=5, primary leg=1"));
    sFixture rj;
    rj.facade.setPrCallIdentity("4321");
    LNQTM::handle_prPropose_rej(Q932::RoseReject(3, Q932::RoseReject::RETURN_RESULT_PROBLEM, 1), &rj.context);
    EXPECT_TRUE(
        rj.facade.traced("RX FACILITY: prPropose.REJ-callIdentity '4321' problem type=2 problem=1, primary leg=0"));
    EXPECT_TRUE(re.facade.m_errors.empty());
    EXPECT_TRUE(rj.facade.m_errors.empty());
}

// A proposal ordered by one node's call engine reaches the other node's
// engine through both FACILITY mappings; that engine's refusal comes back
// to the first one with the identity and number it proposed.
TEST(LnqtmPathReplacement, ProposeAndRefusalBetweenTwoNodes)
{
    sFixture a;
    a.facade.setCallState(SMFacade::Active);
    a.facade.setCRV(0x8001);
    // generate_facility is given the whole message, so unlike the direct adder calls this one
    // needs the type that says a proposal is to be sent.
    a.msg->m_info.m_multiWayCallInfoType = UCE_MWCI_PATH_REPLACEMENT_PROPOSE;
    sMwciPathReplacement proposed{};
    std::strcpy(proposed.m_callIdentity, "4321");
    proposed.m_reroutingNumber = numInfo("5005");
    LNQTM::setPathReplacement(a.msg->m_info, proposed);
    Q931::ITU_Message out(0x08, 0x8001, Q931::FACILITY);
    ASSERT_TRUE(LNQTM::generate_facility(&a.facade, reinterpret_cast<const cUceBaseMsg*>(a.msg.get()), out));
    const uint16_t id = a.facade.getPrInvokeId();
    ASSERT_NE(id, 0);

    sFixture b;
    b.facade.setCallState(SMFacade::Active);
    b.facade.setCRV(0x0001);
    Bytes wire = out.octets();
    // Octet 2 is the first octet of the call reference, and its top bit tells which side allocated
    // the reference. Flipping it turns 80 01 into 00 01, the form B's facade was given; each
    // crossing needs this.
    wire[2] ^= 0x80;
    LNQTM::process_facility(Q931::ITU_Message(wire), reinterpret_cast<cUceBaseMsg*>(b.msg.get()), &b.fields, &b.facade);
    EXPECT_EQ(b.msg->m_info.m_multiWayCallInfoType, UCE_MWCI_PATH_REPLACEMENT_PROPOSE);
    EXPECT_STREQ(b.pr().m_callIdentity, "4321");
    EXPECT_EQ(std::string(b.pr().m_reroutingNumber.m_number.getDn()), "5005");
    EXPECT_EQ(b.facade.getPrInvokeId(), id);
    ASSERT_EQ(b.fields.getCount(), 1);
    EXPECT_EQ(b.fields.getField(0)->m_position, 1);

    // B's engine refuses with a reject (return error problem 1).
    auto refusal = std::make_unique<cUceMultiWayCallInfo>();
    // The refusal needs its own type and the result parameter as well as the record, since it too
    // goes through generate_facility.
    refusal->m_info.m_multiWayCallInfoType = UCE_MWCI_PATH_REPLACEMENT_ERROR;
    setParam(refusal->m_info, UCE_MSGPARAM_EXT2_PR_RESULT);
    sMwciPathReplacement refused{};
    refused.m_resultKind = sMwciPathReplacement::RESULT_REJECT;
    refused.m_errorOrType = 3;
    refused.m_problem = 1;
    LNQTM::setPathReplacement(refusal->m_info, refused);
    Q931::ITU_Message back(0x08, 0x0001, Q931::FACILITY);
    ASSERT_TRUE(LNQTM::generate_facility(&b.facade, reinterpret_cast<const cUceBaseMsg*>(refusal.get()), back));
    EXPECT_FALSE(b.facade.hasPrInvokeId());

    // A fresh message, so nothing A's engine proposed is in it beforehand: the result comes from
    // the wire, the identity and number from A's facade.
    auto got = std::make_unique<cUceMultiWayCallInfo>();
    Bytes answer = back.octets();
    answer[2] ^= 0x80;
    LNQTM::process_facility(Q931::ITU_Message(answer), reinterpret_cast<cUceBaseMsg*>(got.get()), nullptr, &a.facade);
    const sMwciPathReplacement result = LNQTM::getPathReplacement(got->m_info);
    EXPECT_EQ(got->m_info.m_multiWayCallInfoType, UCE_MWCI_PATH_REPLACEMENT_ERROR);
    EXPECT_EQ(result.m_resultKind, sMwciPathReplacement::RESULT_REJECT);
    EXPECT_EQ(result.m_errorOrType, 3);
    EXPECT_EQ(result.m_problem, 1);
    EXPECT_STREQ(result.m_callIdentity, "4321");
    EXPECT_EQ(std::string(result.m_reroutingNumber.m_number.getDn()), "5005");
    EXPECT_EQ(a.facade.getPrState(), SMFacade::PrNone);
    EXPECT_FALSE(a.facade.hasPrInvokeId());
}

// An invite produces no path replacement by itself: the handler marks the message as an invite and
// asks the engine to start service 194.
TEST(LnqtmPathReplacement, InviteAsksForTheService)
{
    sFixture f;
    LNQTM::handle_prInvite_inv(LNQTM::QsigOperation(86), 1, 0, seq({ASN1::Integer(5)}), &f.context);
    EXPECT_EQ(f.msg->m_info.m_multiWayCallInfoType, UCE_MWCI_PATH_REPLACEMENT_INVITE);
    EXPECT_EQ(f.msg->m_svcInitRequest.m_startService, 1);
    EXPECT_EQ(f.msg->m_svcInitRequest.m_startServiceId, 194);
}
}  // namespace pathreplacementtest
