// A received SETUP's service requests that cannot be served as sent: a
// message-waiting, call-completion or path-replacement invoke of an odd
// form is traced and left, the SETUP still reaches the call engine (marked
// call-independent when its bearer says so), and what is read is kept for
// the answers.
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the test sources are built together.
namespace setupreception
{
using Bytes = qsigtest::Bytes;
using Fields = std::vector<ASN1::BEREncoded>;

using sDecoded = qsigtest::sDecodedSetup;

// A call-independent SETUP (no bearer, no B-channel) to 2001 with the
// elements given.
Bytes ciscSetup(const std::vector<Q931::ITU_IE>& elements)
{
    Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
    const Bytes bearer = {0xA8, 0x80};
    const Bytes channel = {0xAC};
    m.AddIE(0x04, static_cast<uint8_t>(bearer.size()), bearer.data());
    m.AddIE(Q931::IE_CHANNEL_ID, static_cast<uint8_t>(channel.size()), channel.data());
    for (const Q931::ITU_IE& ie : elements)
        m.AddIE(ie);
    const Bytes called = {0xC1, '2', '0', '0', '1'};
    m.AddIE(Q931::IE_CALLED_NUMBER, static_cast<uint8_t>(called.size()), called.data());
    return m.octets();
}

std::unique_ptr<sDecoded> decode(const Bytes& qsig) { return qsigtest::decodeSetup(qsig); }

Q931::ITU_IE mwiInvoke(int operation, const ASN1::BEREncoded& argument)
{
    return qsigtest::facility(12, ASN1::Integer(operation), argument);
}

ASN1::BEREncoded sequence(const Fields& fields) { return ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields); }

const ASN1::BEREncoded kService = ASN1::Integer(1, ASN1::TAG_ENUMERATED);

bool markedUnrecognised(const sDecoded& d)
{
    return d.setup->m_callIndependentSignalling == 1 && (d.setup->m_existingMsgParametersExt & 0x4000) != 0 &&
           d.setup->m_sipqIndicator == 2 && (d.setup->m_existingMsgParametersExt2 & 0x400) != 0 &&
           d.facade.traced("LNQTM-SETUP[CISC]-Unrecognized but marked");
}

TEST(LnqtmSetupReception, MessageWaitingRequestsOfACallIndependentSetup)
{
    struct sCase
    {
        const char* what;
        Q931::ITU_IE invoke;
        int32_t operation;  // 0: nothing handed over
        const char* trace;
    };
    const sCase cases[] = {
        {"interrogation: handed over with its served user only",
         mwiInvoke(LNQTM::QSIG_OP_MWI_INTERROGATE, sequence({qsigtest::publicNumber("2001"), kService})), 3,
         "LNQTM: mwiInterrogate operation is not supported."},
        {"interrogation with one element",
         mwiInvoke(LNQTM::QSIG_OP_MWI_INTERROGATE, sequence({qsigtest::publicNumber("2001")})), 0,
         "LNQTM: mwiInterrogate operation incorrectly formatted."},
        {"interrogation without argument", mwiInvoke(LNQTM::QSIG_OP_MWI_INTERROGATE, ASN1::BEREncoded()), 0,
         "Failed to process MWI INTERROGATE"},
        {"activation with one element",
         mwiInvoke(LNQTM::QSIG_OP_MWI_ACTIVATE, sequence({qsigtest::publicNumber("2001")})), 0,
         "LNQTM: mwiActivate operation incorrectly formatted."},
        {"activation whose service is no enumeration",
         mwiInvoke(LNQTM::QSIG_OP_MWI_ACTIVATE, sequence({qsigtest::publicNumber("2001"), ASN1::Integer(1)})), 0,
         "mwiActivate mwiService error."},
        {"deactivation whose served user cannot be read",
         mwiInvoke(LNQTM::QSIG_OP_MWI_DEACTIVATE, sequence({ASN1::Integer(7), kService})), 0,
         "mwiDeactivate servedUserNr error."},
        {"activation whose originating number cannot be read",
         mwiInvoke(LNQTM::QSIG_OP_MWI_ACTIVATE,
                   sequence({qsigtest::publicNumber("2001"), kService,
                             ASN1::BEREncoded::make(0xA4, Fields{ASN1::Integer(7)})})),
         0, "mwiActivate originatingNr error."},
        {"activation with an originating number",
         mwiInvoke(LNQTM::QSIG_OP_MWI_ACTIVATE,
                   sequence({qsigtest::publicNumber("2001"), kService,
                             ASN1::BEREncoded::make(0xA4, Fields{qsigtest::publicNumber("3001")})})),
         1, "LNQTM: mwiActivate originatingNr = 3001"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto d = decode(ciscSetup({c.invoke}));
        ASSERT_TRUE(d->result);
        EXPECT_TRUE(d->facade.traced(c.trace));
        // The message-waiting manager gets the request; the call engine
        // gets the connection marked as one it does not serve itself.
        EXPECT_TRUE(markedUnrecognised(*d));
        EXPECT_STREQ(d->setup->m_calledParty.m_e164.m_digits, "2001");
        EXPECT_EQ(d->facade.numRejectedOperations(), 0);
        ASSERT_EQ(d->facade.checkData(LNQTM::FACADE_DATA_MWI), c.operation != 0);
        if (c.operation == 0)
            continue;
        LNQTM::sQsigMwiData mwi{};
        d->facade.getData(&mwi);
        EXPECT_EQ(mwi.m_mwiOperation, c.operation);
        EXPECT_EQ(d->facade.getCcInvoke(), 12);
        EXPECT_FALSE(d->facade.hasMwiInvoke());
        if (c.operation == 3)
        {
            EXPECT_STREQ(mwi.servedUserNr.m_digits, "2001");
            EXPECT_EQ(mwi.mwiService, 0);
            EXPECT_EQ(mwi.nbOfMessages, 0);
        }
        else
        {
            EXPECT_STREQ(mwi.originatingNr.m_digits, "3001");
            EXPECT_EQ(mwi.nbOfMessages, LNQTM::sQsigMwiData::NB_OF_MESSAGES_UNKNOWN);
        }
    }
}

// The answer to a received message-waiting request goes to the invoke it
// answers: the result (or the reject of an interrogation) in the RELEASE
// carries the id the gateway's SETUP gave the invoke.
TEST(LnqtmSetupReception, MessageWaitingAnswerCarriesTheReceivedInvokeId)
{
    struct sCase
    {
        const char* what;
        int operation;
        ASN1::BEREncoded argument;
        int componentTag;
    };
    const ASN1::BEREncoded full = sequence({qsigtest::publicNumber("2001"), kService});
    const sCase cases[] = {
        {"activation", LNQTM::QSIG_OP_MWI_ACTIVATE, full, Q932::RETURN_RESULT_tag},
        {"deactivation", LNQTM::QSIG_OP_MWI_DEACTIVATE, full, Q932::RETURN_RESULT_tag},
        {"interrogation", LNQTM::QSIG_OP_MWI_INTERROGATE, full, Q932::REJECT_tag},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto d = decode(ciscSetup({mwiInvoke(c.operation, c.argument)}));
        ASSERT_TRUE(d->result);
        ASSERT_TRUE(d->facade.checkData(LNQTM::FACADE_DATA_MWI));
        d->facade.setCallState(SMFacade::Present);
        // The CALL PROCEEDING the SETUP is owed goes first, then the answer.
        cUceInfoRequest req;
        req.m_InfoType = RE_CCS_SIPQ;
        std::vector<uint8_t> out;
        for (int i = 0; i < 2 && (out.empty() || Q931::ITU_Message(out).Type() != Q931::RELEASE); ++i)
        {
            out.clear();
            ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&req), out, &d->facade));
        }
        const Q931::ITU_Message m(out);
        ASSERT_EQ(m.Type(), Q931::RELEASE);
        ASSERT_EQ(m.NumIEs(), 2);
        const auto component = Q932::FacilityIE(m.IE(1)).operation(0);
        EXPECT_EQ(component->identifier(), c.componentTag);
        EXPECT_EQ(component->id(), 12);
    }
}

// The message centre is read only as a party number ([1]); its integer form
// is not supported and leaves the centre out.
TEST(LnqtmSetupReception, MessageCentreOnlyAsAPartyNumber)
{
    const auto integer = decode(ciscSetup({mwiInvoke(
        LNQTM::QSIG_OP_MWI_ACTIVATE, sequence({qsigtest::publicNumber("2001"), kService, ASN1::Integer(5000, 0x80)}))}));
    LNQTM::sQsigMwiData mwi{};
    ASSERT_TRUE(integer->facade.checkData(LNQTM::FACADE_DATA_MWI));
    integer->facade.getData(&mwi);
    EXPECT_EQ(mwi.m_msgCentrePresent, 0);
    EXPECT_STREQ(mwi.msgCentreId.m_digits, "");

    const auto unreadable = decode(ciscSetup({mwiInvoke(
        LNQTM::QSIG_OP_MWI_DEACTIVATE,
        sequence({qsigtest::publicNumber("2001"), kService, ASN1::BEREncoded::make(0xA1, Fields{ASN1::Integer(1)})}))}));
    ASSERT_TRUE(unreadable->facade.checkData(LNQTM::FACADE_DATA_MWI));
    unreadable->facade.getData(&mwi);
    EXPECT_EQ(mwi.m_mwiOperation, 2);
    EXPECT_EQ(mwi.m_msgCentrePresent, 0);
    EXPECT_TRUE(unreadable->facade.traced("LNQTM::msgCentreId (Party Number)--invalid encoding"));
}

// The elements after the basic service are told by their tag number alone,
// whatever their class: an element numbered 4 is the originating number, 3
// the number of messages and 1 the message centre, and one that does not
// decode as such is traced as that element; a time stamp is passed over.
TEST(LnqtmSetupReception, MessageWaitingElementsAreToldByTheirTagNumber)
{
    struct sCase
    {
        const char* what;
        int operation;
        ASN1::BEREncoded element;
        bool handedOver;
        int32_t nbOfMessages;
        const char* trace;  // null: none to look for
    };
    const int32_t unknown = LNQTM::sQsigMwiData::NB_OF_MESSAGES_UNKNOWN;
    const sCase cases[] = {
        {"activation with a universal element numbered 4", LNQTM::QSIG_OP_MWI_ACTIVATE, ASN1::OctetString("3001"),
         false, 0, "mwiActivate originatingNr error."},
        {"activation with a universal element numbered 3", LNQTM::QSIG_OP_MWI_ACTIVATE, ASN1::Integer(7, 0x03), true,
         7, "LNQTM: mwiActivate nbOfMessages = 7"},
        {"deactivation with a universal element numbered 1", LNQTM::QSIG_OP_MWI_DEACTIVATE, ASN1::Boolean(true), true,
         0, "LNQTM::msgCentreId (Party Number)--invalid encoding"},
        {"activation with a time stamp", LNQTM::QSIG_OP_MWI_ACTIVATE, ASN1::OctetString("20270103113000Z", 0x18),
         true, unknown, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto d =
            decode(ciscSetup({mwiInvoke(c.operation, sequence({qsigtest::publicNumber("2001"), kService, c.element}))}));
        ASSERT_TRUE(d->result);
        if (c.trace != nullptr)
            EXPECT_TRUE(d->facade.traced(c.trace));
        EXPECT_TRUE(markedUnrecognised(*d));
        const bool handedOver = d->facade.checkData(LNQTM::FACADE_DATA_MWI);
        EXPECT_EQ(handedOver, c.handedOver);
        if (!handedOver || !c.handedOver)
            continue;
        LNQTM::sQsigMwiData mwi{};
        d->facade.getData(&mwi);
        EXPECT_STREQ(mwi.servedUserNr.m_digits, "2001");
        EXPECT_EQ(mwi.nbOfMessages, c.nbOfMessages);
        EXPECT_EQ(mwi.m_msgCentrePresent, 0);
        EXPECT_STREQ(mwi.originatingNr.m_digits, "");
    }
}

// The numbers of a message-waiting request are read by the party-number
// decoder: a private number keeps its nature of address, an overlong one is
// cut to 31 digits with a trace, a malformed one is traced as such.
TEST(LnqtmSetupReception, MessageWaitingNumbersReadAsPartyNumbers)
{
    const auto privateNumber = [](const std::string& digits) {
        return ASN1::BEREncoded::make(0xA5, Fields{ASN1::Integer(4, ASN1::TAG_ENUMERATED),
                                                   ASN1::OctetString(digits, ASN1::TAG_NUMERIC_STRING)});
    };
    const std::string longDigits(33, '7');
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded argument;
        bool handedOver;
        const char* servedUser;
        int32_t plan;
        int32_t nature;
        const char* centre;  // null: no centre
        const char* trace;
    };
    const sCase cases[] = {
        {"private served user and centre",
         sequence({privateNumber("2001"), kService, ASN1::BEREncoded::make(0xA1, Fields{privateNumber("5000")})}), true,
         "2001", UCE_NP_PRIVATE, UCE_NOA_SUBSCRIBER, "5000", "LNQTM::msgCentreId (Party Number): 5000"},
        {"overlong served user", sequence({qsigtest::publicNumber(longDigits), kService}), true,
         "7777777777777777777777777777777", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER, nullptr, "ERROR: Too many IE digits ("},
        {"malformed served user", sequence({ASN1::Integer(7), kService}), false, "", 0, 0, nullptr,
         "Improperly formatted PartyNumber field"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto d = decode(ciscSetup({mwiInvoke(LNQTM::QSIG_OP_MWI_ACTIVATE, c.argument)}));
        ASSERT_TRUE(d->result);
        EXPECT_TRUE(d->facade.traced(c.trace));
        ASSERT_EQ(d->facade.checkData(LNQTM::FACADE_DATA_MWI), c.handedOver);
        if (!c.handedOver)
        {
            EXPECT_TRUE(d->facade.traced("mwiActivate servedUserNr error."));
            continue;
        }
        LNQTM::sQsigMwiData mwi{};
        d->facade.getData(&mwi);
        EXPECT_STREQ(mwi.servedUserNr.m_digits, c.servedUser);
        EXPECT_EQ(mwi.servedUserNr.m_numberingPlan, c.plan);
        EXPECT_EQ(mwi.servedUserNr.m_natureOfAddress, c.nature);
        EXPECT_EQ(mwi.m_msgCentrePresent, c.centre != nullptr ? 1 : 0);
        if (c.centre != nullptr)
        {
            EXPECT_STREQ(mwi.msgCentreId.m_digits, c.centre);
            EXPECT_EQ(mwi.msgCentreId.m_numberingPlan, UCE_NP_PRIVATE);
            EXPECT_EQ(mwi.msgCentreId.m_natureOfAddress, UCE_NOA_SUBSCRIBER);
        }
    }
}

// A completion request without its basic service is no call-completion
// connection: nothing is kept for it and the connection is passed on
// marked as unrecognised.
TEST(LnqtmSetupReception, CompletionRequestWithoutItsServiceIsLeft)
{
    for (const int op : {LNQTM::QSIG_OP_CCBS_REQUEST, LNQTM::QSIG_OP_CCNR_REQUEST})
    {
        SCOPED_TRACE(op);
        const auto d = decode(ciscSetup({qsigtest::facility(
            9, ASN1::Integer(op),
            sequence({ASN1::BEREncoded::make(0xA0, Fields{qsigtest::publicNumber("3001")}),
                      qsigtest::publicNumber("2001")}))}));
        ASSERT_TRUE(d->result);
        EXPECT_TRUE(d->facade.traced("Missing fields in CcRequestArg"));
        EXPECT_EQ(d->facade.getCcInvoke(), 0);
        EXPECT_EQ(d->facade.getCcnrInvoke(), 0);
        EXPECT_FALSE(d->facade.checkData(LNQTM::FACADE_DATA_CALL_COMPLETION));
        EXPECT_EQ(d->setup->m_existingMsgParametersExt2 & 0x300020, 0u);
        EXPECT_TRUE(markedUnrecognised(*d));
    }
    // With its service it is one.
    const auto whole = decode(ciscSetup({qsigtest::ccRequest(9, true, false)}));
    EXPECT_EQ(whole->facade.getCcInvoke(), 9);
    EXPECT_FALSE(whole->facade.traced("LNQTM-SETUP[CISC]-Unrecognized but marked"));
}

// The path replacement's invoke is kept: the CONNECT's result answers it.
TEST(LnqtmSetupReception, PathReplacementKeepsItsInvoke)
{
    const auto d = decode(qsigtest::setup({qsigtest::prSetup(6, "A12")}));
    EXPECT_EQ(d->facade.getPrInvokeId(), 6);
    EXPECT_TRUE(d->facade.traced("RX SETUP: prSetup-callIdentity 'A12'"));

    const auto constructed = decode(qsigtest::setup({qsigtest::facility(
        6, ASN1::Integer(LNQTM::QSIG_OP_PATH_REPLACE_SETUP),
        sequence({sequence({ASN1::Integer(1)}), qsigtest::publicNumber("2001")}))}));
    ASSERT_TRUE(constructed->result);
    EXPECT_TRUE(constructed->facade.traced("RX SETUP: prSetup.Inv-callIdentity is not a Primitive field"));
    EXPECT_FALSE(hasParam(*constructed->setup, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY));
    EXPECT_FALSE(constructed->facade.hasPrInvokeId());
    EXPECT_EQ(constructed->setup->m_svcInitRequest.m_startService, 0);

    // Without an argument there is no call identity to replace: the
    // dispatch refuses the invoke before its handler runs.
    const auto bare = decode(qsigtest::setup(
        {qsigtest::facility(6, ASN1::Integer(LNQTM::QSIG_OP_PATH_REPLACE_SETUP), ASN1::BEREncoded())}));
    ASSERT_TRUE(bare->result);
    EXPECT_TRUE(bare->facade.traced("Failed to process PR SETUP: ASN1::BEREncoded: Request for absent subfield"));
    EXPECT_FALSE(bare->facade.traced("RX SETUP: prSetup.Inv-decoding error: "));
    EXPECT_FALSE(hasParam(*bare->setup, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY));
    EXPECT_FALSE(bare->facade.hasPrInvokeId());
    EXPECT_EQ(bare->setup->m_svcInitRequest.m_startService, 0);

    // An argument that is no sequence cannot be read: an informational
    // line with the codec's text, nothing kept, and the call goes on.
    const auto primitive = decode(qsigtest::setup({qsigtest::facility(
        6, ASN1::Integer(LNQTM::QSIG_OP_PATH_REPLACE_SETUP), ASN1::OctetString("A12", ASN1::TAG_NUMERIC_STRING))}));
    ASSERT_TRUE(primitive->result);
    EXPECT_TRUE(primitive->facade.traced("RX SETUP: prSetup.Inv-decoding error: "));
    for (const std::string& line : primitive->facade.m_errors)
        EXPECT_EQ(line.find("prSetup.Inv-decoding error"), std::string::npos) << line;
    EXPECT_FALSE(hasParam(*primitive->setup, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY));
    EXPECT_FALSE(primitive->facade.hasPrInvokeId());
    EXPECT_STREQ(primitive->setup->m_calledParty.m_e164.m_digits, "2001");
}
}  // namespace setupreception
