// Call pickup across the network: the group indication invokes built from
// an information request and read back from a FACILITY into one, their
// answers, and the codecs' refusals.
#include "LnqtmPickup.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "LnqtmFacility.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pickuptest
{
using Bytes = std::vector<uint8_t>;
using Fields = std::vector<ASN1::BEREncoded>;

using qsigtest::hex;
ASN1::BEREncoded seq(Fields f) { return ASN1::BEREncoded::make(0x30, f); }
ASN1::BEREncoded group(const Bytes& index, const std::string& number)
{
    return seq({ASN1::BEREncoded::make(0x02, index), ASN1::OctetString(number, 0x80)});
}
ASN1::BEREncoded party(const std::string& digits) { return seq({qsigtest::presentedNumber(digits)}); }

LNQTM::sQsigPick ringing()
{
    LNQTM::sQsigPick p{};
    LNQTM::initCallPickUp(p);
    p.m_pickType = LNQTM::sQsigPick::GROUP_INDICATION_ON;
    std::strcpy(p.m_srcPickGrp.m_grpNumber, "61");
    p.m_srcPickGrp.m_grpIndex = 1;
    std::strcpy(p.m_destPickGrp.m_grpNumber, "62");
    p.m_destPickGrp.m_grpIndex = 2;
    p.m_partyToRetrieveDisplayInfo.m_numberPresent = 1;
    p.m_partyToRetrieveDisplayInfo.m_numInfo = qsigtest::numInfo("2001");
    p.m_callIndex.globalCallIDSequence = 7;
    p.m_callIndex.threadIDSequence = 9;
    std::strcpy(p.m_callIndex.globalCIdCreatingAreaId, "1-2-3");
    std::strcpy(p.m_callIndex.threadIdCreatingAreaId, "1-2-3");
    return p;
}

struct sConnection
{
    sConnection()
    {
        facade.setCallState(SMFacade::Active);
        facade.setCRV(0x8001);
        facade.setInterworking();
        const LNQTM::sQsigGroupIndData data{};
        facade.setData(LNQTM::FACADE_DATA_GROUP_INDICATION, &data, sizeof data);
    }
    cTestFacade facade;
};

// A group indication on goes out from an information request and comes in
// on the other node as one, the whole record (groups, parties, the ringing
// call's identity with its area ids) intact; the answer closes it.
TEST(LnqtmPickup, GroupIndicationOnBothWays)
{
    sConnection a;
    auto req = std::make_unique<cUceInfoRequest>();
    req->m_InfoType = REQ_NWCPU;
    req->m_data.m_nwCpu.m_spickSet = 1;
    req->m_data.m_nwCpu.m_pickData.m_pickType = 2;
    LNQTM::setPickOf(*req, ringing());
    Bytes sent;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(req.get()), sent, &a.facade));
    // groups 1/"61" and 2/"62", party 2001, the ringing call in the IOC
    // form (thread 9, global 7, areas 1-2-3) and the set bit with 0.
    EXPECT_EQ(hex(sent), "08 02 80 01 62 1C 6E 9F AA 06 80 01 00 82 01 00 8B 01 02 A1 60 02 02 10 01 06 08 2B 0C 02 "
                         "88 53 02 01 19 30 50 30 07 02 01 01 80 02 36 31 30 07 02 01 02 80 02 36 32 30 0D A0 0B A1 09 "
                         "0A 01 04 12 04 32 30 30 31 30 2D 30 22 80 01 30 02 01 09 80 01 30 02 01 07 A0 09 80 01 03 81 "
                         "01 02 82 01 01 A1 09 80 01 03 81 01 02 82 01 01 30 07 03 02 07 80 02 01 00");
    EXPECT_TRUE(a.facade.hasGrpIndOnInvoke(0x1001));

    sConnection b;
    sent[2] ^= 0x80;
    auto got = std::make_unique<cUceInfoRequest>();
    LNQTM::cSIPQ_NumberFields fields;
    LNQTM::process_facility(Q931::ITU_Message(sent), reinterpret_cast<cUceBaseMsg*>(got.get()), &fields, &b.facade);
    const LNQTM::sQsigPick pick = LNQTM::pickOf(*got);
    EXPECT_EQ(pick.m_pickType, LNQTM::sQsigPick::GROUP_INDICATION_ON);
    EXPECT_STREQ(pick.m_srcPickGrp.m_grpNumber, "61");
    EXPECT_EQ(pick.m_destPickGrp.m_grpIndex, 2u);
    EXPECT_EQ(std::string(pick.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.getDn()), "2001");
    EXPECT_EQ(pick.m_callIndex.globalCallIDSequence, 7);
    EXPECT_EQ(pick.m_callIndex.threadIDSequence, 9);
    EXPECT_STREQ(pick.m_callIndex.threadIdCreatingAreaId, "1-2-3");
    EXPECT_EQ(got->m_data.m_nwCpu.m_spickSet, 1);
    EXPECT_EQ(got->m_data.m_nwCpu.m_pickData.m_pickType, 2);
    EXPECT_EQ(fields.getCount(), 1);
    EXPECT_TRUE(b.facade.hasGrpIndOnReceived(0x1001));

    struct sCase
    {
        int32_t code;
        const char* component;
    };
    const sCase answers[] = {
        {0, "A2 13 02 02 10 01 30 0D 06 08 2B 0C 02 88 53 02 01 19 02 01 00"},
        {4, "A3 08 02 02 10 01 02 02 03 F0"},
        {2, "A3 0F 02 02 10 01 06 09 2B 0C 02 88 53 02 01 CE 18"},
    };
    for (const sCase& c : answers)
    {
        if (!b.facade.hasGrpIndOnReceived(0x1001))
            b.facade.setGrpIndOnHasReceived(0x1001);
        auto rsp = std::make_unique<cUceInfoResponse>();
        rsp->m_data.m_nwCpu.m_spickSet = 1;
        rsp->m_data.m_nwCpu.m_pickData.m_pickType = 2;
        rsp->m_data.m_nwCpu.m_groupIndErrorCode = c.code;
        Bytes answer;
        const bool built = LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(rsp.get()), answer, &b.facade);
        ASSERT_TRUE(built) << c.code;
        EXPECT_NE(hex(answer).find(c.component), std::string::npos) << c.code << ": " << hex(answer);
        EXPECT_FALSE(b.facade.hasGrpIndOnReceived(0x1001)) << c.code;
    }
}

// A group indication off carries the call index in every case.
TEST(LnqtmPickup, GroupIndicationOffCarriesTheCallIndex)
{
    sConnection a;
    LNQTM::sQsigPick off = ringing();
    off.m_pickType = LNQTM::sQsigPick::GROUP_INDICATION_OFF;
    off.m_callIndex.globalCallIDSequence = 0;
    off.m_callIndex.threadIDSequence = 5;
    Q931::ITU_Message m(0x08, 0x8001, Q931::FACILITY);
    ASSERT_TRUE(LNQTM::generate_GrpIndOff_Inv(&a.facade, off, m));
    EXPECT_TRUE(a.facade.traced("GrpIndOff: gblCallId is ZERO"));

    sConnection b;
    auto got = std::make_unique<cUceInfoRequest>();
    LNQTM::process_facility(m, reinterpret_cast<cUceBaseMsg*>(got.get()), nullptr, &b.facade);
    const LNQTM::sQsigPick pick = LNQTM::pickOf(*got);
    EXPECT_EQ(pick.m_pickType, LNQTM::sQsigPick::GROUP_INDICATION_OFF);
    EXPECT_EQ(pick.m_callIndex.threadIDSequence, 5);
    EXPECT_STREQ(pick.m_destPickGrp.m_grpNumber, "62");
    EXPECT_TRUE(b.facade.hasGrpIndOffReceived(0x1001));
}

// Refused arguments: the group indication off is always rejected, the on
// only on an interworking call.
TEST(LnqtmPickup, BadInvokesInAFacility)
{
    const ASN1::BEREncoded bad = seq({group({0x01, 0x00, 0x00}, "61"), group({0x02}, "62"), party("2001")});
    for (bool interworking : {true, false})
    {
        for (uint32_t op : {25u, 26u})
        {
            sConnection b;
            if (!interworking)
                b.facade.clearInterworking();
            auto got = std::make_unique<cUceInfoRequest>();
            const Bytes qsig = [&] {
                Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
                m.AddIE(qsigtest::facility(3, qsigtest::proprietaryOperation(op), bad));
                return m.octets();
            }();
            LNQTM::process_facility(Q931::ITU_Message(qsig), reinterpret_cast<cUceBaseMsg*>(got.get()), nullptr,
                                    &b.facade);
            const bool rejected = op == 26 || interworking;
            EXPECT_EQ(b.facade.numRejectedOperations(), rejected ? 1 : 0) << op << " " << interworking;
            EXPECT_EQ(got->m_data.m_nwCpu.m_spickSet, 0) << op;
        }
    }
}

// A party to retrieve whose name cannot be read is a codec fault, not a
// refused argument: the FACILITY's dispatcher traces it for the operation,
// no reject goes back and nothing reaches the request.
TEST(LnqtmPickup, UnreadablePartyNameInAFacility)
{
    const ASN1::BEREncoded name = ASN1::BEREncoded::make(0xA0, Bytes{0xA1, 0x00});
    const ASN1::BEREncoded argument =
        seq({group({0x01}, "61"), group({0x02}, "62"), seq({qsigtest::presentedNumber("2001"), name})});
    sConnection b;
    auto got = std::make_unique<cUceInfoRequest>();
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    m.AddIE(qsigtest::facility(3, qsigtest::proprietaryOperation(25), argument));
    LNQTM::process_facility(Q931::ITU_Message(m.octets()), reinterpret_cast<cUceBaseMsg*>(got.get()), nullptr,
                            &b.facade);
    EXPECT_TRUE(b.facade.traced("Failed to process "));
    EXPECT_FALSE(b.facade.traced("LNQTM: GrpIndOn operation decoding failure."));
    EXPECT_EQ(b.facade.numRejectedOperations(), 0);
    EXPECT_EQ(got->m_data.m_nwCpu.m_spickSet, 0);
    EXPECT_FALSE(b.facade.hasGrpIndOnReceived(3));
}

TEST(LnqtmPickup, PickupGroupCodec)
{
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded element;
        bool decodes;
        const char* trace;
    };
    const sCase cases[] = {
        {"index 65535", group({0x00, 0xFF, 0xFF}, "61"), true, ""},
        {"index 65536", group({0x01, 0x00, 0x00}, "61"), false, "grpIndex value is out of range."},
        {"index 7 in five octets", group({0x00, 0x00, 0x00, 0x00, 0x07}, "61"), true, ""},
        {"index 2^32 in five octets", group({0x01, 0x00, 0x00, 0x00, 0x00}, "61"), false,
         "grpIndex value is out of range."},
        {"index under a context tag",
         seq({ASN1::BEREncoded::make(0x80, Bytes{0x01}), ASN1::OctetString(std::string("61"), 0x80)}), false,
         "Invalid Format in grpIndex."},
        {"one element", seq({ASN1::Integer(1)}), false, "decode_pickGrp(): Invalid Format."},
        {"no number", seq({ASN1::Integer(1), ASN1::Integer(1)}), false, "Cannot decode the grpNumber."},
    };
    for (const sCase& c : cases)
    {
        cTestFacade f;
        LNQTM::sPickGrp g{};
        EXPECT_EQ(LNQTM::decode_pickGrp(c.element, g, &f), c.decodes) << c.what;
        if (*c.trace != '\0')
        {
            EXPECT_TRUE(f.traced(c.trace)) << c.what;
        }
    }
    for (uint32_t index : {0u, 65535u})
    {
        cTestFacade f;
        LNQTM::sPickGrp g{};
        std::strcpy(g.m_grpNumber, "61");
        g.m_grpIndex = index;
        ASN1::Constructed out(ASN1::CLASS_UNIVERSAL, 16);
        EXPECT_FALSE(LNQTM::encode_pickGrp(&f, g, out)) << index;
        EXPECT_EQ(out.numSubfields(), 0u) << index;
    }
}

// The join result and group option read back what their encoders wrote.
TEST(LnqtmPickup, JoinCodecsRoundTrip)
{
    cTestFacade f;
    LNQTM::sQsigPick p = ringing();
    p.m_partyToRetrieveFromDisplayInfo.m_numberPresent = 1;
    p.m_partyToRetrieveFromDisplayInfo.m_numInfo = qsigtest::numInfo("2002");
    ASN1::Constructed result(ASN1::CLASS_UNIVERSAL, 16);
    ASSERT_TRUE(LNQTM::encode_cPickJoinRes(&f, p, result));
    LNQTM::sQsigPick back{};
    ASSERT_TRUE(LNQTM::decode_cPickJoinRes(result, back, &f));
    EXPECT_EQ(std::string(back.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.getDn()), "2001");
    EXPECT_EQ(std::string(back.m_partyToRetrieveFromDisplayInfo.m_numInfo.m_number.getDn()), "2002");

    ASN1::Constructed option(ASN1::CLASS_UNIVERSAL, 16);
    ASSERT_TRUE(LNQTM::encode_cPickJoinGroupOption(&f, p, option));
    LNQTM::sQsigPick groups{};
    ASSERT_TRUE(LNQTM::decode_cPickJoinGroupOption(option, groups, &f));
    EXPECT_STREQ(groups.m_srcPickGrp.m_grpNumber, "61");
    EXPECT_EQ(groups.m_callIndex.globalCallIDSequence, 7);

    const sUceOrigAddressElement calling = LNQTM::setSrcGrpAddrAsCallingNum(p.m_srcPickGrp);
    EXPECT_STREQ(calling.m_address.m_e164.m_digits, "61");
    EXPECT_EQ(calling.m_screeningIndicator, 1);
}
}  // namespace pickuptest

namespace pickuptest
{
// The SETUP of the picking node's leg: a join of the ringing call, the
// picking party 2005 "Pia" in the display.
std::unique_ptr<cUceSetup> joinSetup()
{
    auto s = qsigtest::engineSetupTo("2001");
    s->m_displayInfo.m_numberPresent = 1;
    s->m_displayInfo.m_numInfo = qsigtest::numInfo("2005");
    s->m_displayInfo.m_namePresent = 1;
    std::strcpy(s->m_displayInfo.m_nameInfo.m_name, "Pia");
    setParam(*s, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    LNQTM::sQsigPick join = ringing();
    join.m_pickType = LNQTM::sQsigPick::PICK_JOIN;
    EXPECT_TRUE(LNQTM::setPickDataOf(*s, join));
    return s;
}

struct sReceived
{
    std::unique_ptr<cUceSetup> setup = std::make_unique<cUceSetup>();
    cTestFacade facade;
};

std::unique_ptr<sReceived> receive(const Bytes& qsig, bool numberModification = false)
{
    auto r = std::make_unique<sReceived>();
    r->facade.m_numberModification = numberModification;
    EXPECT_TRUE(LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(r->setup.get()), &r->facade, true));
    return r;
}

// The message without its elements of one identifier.
Bytes without(const Bytes& qsig, uint8_t id)
{
    const Q931::ITU_Message in(qsig);
    Q931::ITU_Message out(0x08, static_cast<uint16_t>(in.CRV()), in.Type());
    for (int i = 0; i < in.NumIEs(); ++i)
        if (in.IE(i).Id() != id)
            out.AddIE(in.IE(i));
    return out.octets();
}

// A call pickup join goes out in the picking leg's SETUP (interpretation
// clear call) and comes in on the ringing call's node as the SETUP's
// pickup record, the engine asked to start its call pickup service; the
// SETUP stays an ordinary call.
TEST(LnqtmPickupSetup, JoinBothWays)
{
    const auto out = joinSetup();
    cTestFacade a;
    Bytes sent;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(out.get()), sent, &a));
    EXPECT_TRUE(a.hasCPickJoinHasSent());
    ASSERT_TRUE(a.hasCPickJoinInvoke());
    // interpretation clear call, then the invoke of NQ 28
    EXPECT_NE(hex(sent).find("8B 01 01 A1"), std::string::npos) << hex(sent);
    EXPECT_NE(hex(sent).find("06 08 2B 0C 02 88 53 02 01 1C"), std::string::npos) << hex(sent);

    const auto in = receive(sent);
    LNQTM::sQsigPick pick{};
    ASSERT_TRUE(LNQTM::pickDataOf(*in->setup, pick));
    EXPECT_EQ(pick.m_pickType, LNQTM::sQsigPick::PICK_JOIN);
    // The kind is in the SETUP's fixed part too: a network-wide pickup.
    EXPECT_EQ(in->setup->m_callPickupKind, 1);
    EXPECT_STREQ(pick.m_srcPickGrp.m_grpNumber, "61");
    EXPECT_EQ(pick.m_srcPickGrp.m_grpIndex, 1u);
    EXPECT_STREQ(pick.m_destPickGrp.m_grpNumber, "62");
    EXPECT_EQ(pick.m_destPickGrp.m_grpIndex, 2u);
    EXPECT_EQ(std::string(pick.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.getDn()), "2005");
    EXPECT_EQ(pick.m_callIndex.globalCallIDSequence, 7);
    EXPECT_EQ(pick.m_callIndex.threadIDSequence, 9);
    EXPECT_STREQ(pick.m_callIndex.globalCIdCreatingAreaId, "1-2-3");
    EXPECT_EQ(in->setup->m_svcInitRequest.m_startService, 1);
    EXPECT_EQ(in->setup->m_svcInitRequest.m_startServiceId, LNQTM::SERVICE_CALL_PICKUP);
    EXPECT_TRUE(in->facade.hasCPickJoinHasReceived());
    EXPECT_EQ(in->facade.getCPickJoinInvoke(), a.getCPickJoinInvoke());
    EXPECT_EQ(in->setup->m_callIndependentSignalling, 0);
    EXPECT_FALSE(in->facade.checkData(LNQTM::FACADE_DATA_GROUP_INDICATION));
    EXPECT_STREQ(in->setup->m_callingParty.m_address.m_e164.m_digits, "2005");

    // No record, or a record of another kind: no invoke.
    for (const uint32_t kind : {0u, LNQTM::sQsigPick::GROUP_INDICATION_ON})
    {
        auto other = joinSetup();
        if (kind == 0)
            clearParam(*other, UCE_MSGPARAM_EXT3_SPICK_SET);
        else
        {
            LNQTM::sQsigPick on = ringing();
            ASSERT_TRUE(LNQTM::setPickDataOf(*other, on));
        }
        cTestFacade c;
        Bytes plain;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(other.get()), plain, &c));
        EXPECT_EQ(hex(plain).find("02 01 1C"), std::string::npos) << kind;
        EXPECT_FALSE(c.hasCPickJoinHasSent()) << kind;
    }
}

// A join whose display names no picking party cannot be encoded: the
// party encoder says why, and the SETUP goes without the join.
TEST(LnqtmPickupSetup, JoinWithoutAPickingPartyGoesWithoutTheInvoke)
{
    auto out = joinSetup();
    out->m_displayInfo.m_numberPresent = 0;
    cTestFacade a;
    Bytes sent;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(out.get()), sent, &a));
    EXPECT_EQ(hex(sent).find("02 01 1C"), std::string::npos) << hex(sent);
    EXPECT_FALSE(a.hasCPickJoinHasSent());
    EXPECT_FALSE(a.hasCPickJoinInvoke());
    EXPECT_TRUE(a.traced("encode_partyData(): partyNumber does not exist."));
    for (const std::string& line : a.m_traces)
        EXPECT_EQ(line.find("cPickJoin"), std::string::npos) << line;
    EXPECT_TRUE(a.traced("Added CodeSet4TransitCounter"));
}

// A join SETUP without a calling number takes the picking party's number
// and name as the caller's.
TEST(LnqtmPickupSetup, JoinWithoutCallingNumberCallsAsThePickingParty)
{
    const auto out = joinSetup();
    cTestFacade a;
    Bytes sent;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(out.get()), sent, &a));
    const auto in = receive(without(sent, Q931::IE_CALLING_NUMBER));
    EXPECT_TRUE(hasParam(*in->setup, UCE_MSGPARAM_CALLING_PARTY));
    EXPECT_STREQ(in->setup->m_callingParty.m_address.m_e164.m_digits, "2005");
    EXPECT_EQ(std::string(in->setup->m_displayInfo.m_numInfo.m_number.getDn()), "2005");
    EXPECT_TRUE(in->facade.traced("copying pickingParty number"));
}

// Group indication on and off open a call-independent connection of
// network call pickup: the record kept, the SETUP handled (not passed on
// as an unrecognised call-independent SETUP), the indication noted.
TEST(LnqtmPickupSetup, GroupIndicationsOpenAPickupConnection)
{
    for (const uint32_t kind : {LNQTM::sQsigPick::GROUP_INDICATION_ON, LNQTM::sQsigPick::GROUP_INDICATION_OFF})
    {
        SCOPED_TRACE(kind);
        cTestFacade a;
        LNQTM::sQsigPick pick = ringing();
        pick.m_pickType = kind;
        Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
        const uint8_t bearer[] = {0xA8, 0x80};
        m.AddIE(0x04, sizeof bearer, bearer);
        const uint8_t channel[] = {0xAC};
        m.AddIE(Q931::IE_CHANNEL_ID, sizeof channel, channel);
        ASSERT_TRUE(kind == LNQTM::sQsigPick::GROUP_INDICATION_ON ? LNQTM::generate_GrpIndOn_Inv(&a, pick, m)
                                                                  : LNQTM::generate_GrpIndOff_Inv(&a, pick, m));
        const auto in = receive(m.octets(), true);
        LNQTM::sQsigPick got{};
        ASSERT_TRUE(LNQTM::pickDataOf(*in->setup, got));
        EXPECT_EQ(got.m_pickType, kind);
        EXPECT_EQ(in->setup->m_callPickupKind, static_cast<int32_t>(kind));
        // The party to retrieve of a group indication on is collected for
        // number modification.
        LNQTM::cSIPQ_NumberFields collected;
        uint16_t length = sizeof collected;
        const bool listed =
            in->setup->m_pduInfo.readData(&collected, length, cUcePduInfo::PDU_PARSED_NUMBER_LIST) == PDU_OK;
        EXPECT_EQ(listed && collected.getCount() == 1, kind == LNQTM::sQsigPick::GROUP_INDICATION_ON);
        EXPECT_STREQ(got.m_srcPickGrp.m_grpNumber, "61");
        EXPECT_STREQ(got.m_destPickGrp.m_grpNumber, "62");
        EXPECT_EQ(got.m_callIndex.threadIDSequence, 9);
        EXPECT_EQ(in->setup->m_callIndependentSignalling, 1);
        EXPECT_NE(in->setup->m_existingMsgParametersExt & 0x4000, 0u);
        EXPECT_NE(in->setup->m_sipqIndicator, 2);
        EXPECT_FALSE(in->facade.traced("Unrecognized but marked"));
        EXPECT_TRUE(in->facade.checkData(LNQTM::FACADE_DATA_GROUP_INDICATION));
        if (kind == LNQTM::sQsigPick::GROUP_INDICATION_ON)
        {
            EXPECT_TRUE(in->facade.hasGrpIndOnReceived(0x1001));
            EXPECT_EQ(std::string(got.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.getDn()), "2001");
        }
        else
            EXPECT_TRUE(in->facade.hasGrpIndOffReceived(0x1001));
    }
}

// A group indication whose argument cannot be read is rejected; the
// call-independent SETUP is then an unrecognised one. A join that cannot
// be read is only traced.
TEST(LnqtmPickupSetup, UnreadablePickupInvokes)
{
    const ASN1::BEREncoded oneGroup = seq({group({0x01}, "61")});
    for (const uint32_t op : {LNQTM::LNQ_OP_GROUP_INDICATION_ON, LNQTM::LNQ_OP_GROUP_INDICATION_OFF,
                              LNQTM::LNQ_OP_CPICK_JOIN})
    {
        SCOPED_TRACE(op);
        const Bytes qsig = qsigtest::setup({qsigtest::facility(9, qsigtest::proprietaryOperation(op), oneGroup)});
        const auto in = receive(qsig);
        LNQTM::sQsigPick got{};
        EXPECT_FALSE(LNQTM::pickDataOf(*in->setup, got));
        EXPECT_FALSE(hasParam(*in->setup, UCE_MSGPARAM_EXT3_SPICK_SET));
        EXPECT_EQ(in->setup->m_callPickupKind, 0);
        EXPECT_EQ(in->setup->m_svcInitRequest.m_startService, 0);
        const bool rejected = op != LNQTM::LNQ_OP_CPICK_JOIN;
        EXPECT_EQ(in->facade.getRejectedOperation(0) == 9, rejected);
        EXPECT_FALSE(in->facade.hasCPickJoinHasReceived());
    }
}

// The record in the SETUP's tunnelled data: replaced, not added twice, its
// kind copied into the SETUP's fixed part; a full area leaves the SETUP as
// it was; a damaged item reads as none.
TEST(LnqtmPickupSetup, RecordInTheTunnelledData)
{
    cUceSetup s;
    LNQTM::sQsigPick on = ringing();
    ASSERT_TRUE(LNQTM::setPickDataOf(s, on));
    const uint32_t once = s.m_pduLength;
    on.m_pickType = LNQTM::sQsigPick::GROUP_INDICATION_OFF;
    ASSERT_TRUE(LNQTM::setPickDataOf(s, on));
    EXPECT_EQ(s.m_pduLength, once);
    LNQTM::sQsigPick got{};
    ASSERT_TRUE(LNQTM::pickDataOf(s, got));
    EXPECT_EQ(got.m_pickType, LNQTM::sQsigPick::GROUP_INDICATION_OFF);
    EXPECT_EQ(s.m_callPickupKind, static_cast<int32_t>(LNQTM::sQsigPick::GROUP_INDICATION_OFF));

    cUceSetup full;
    full.m_pduInfo.init(full.m_pduLength, cUcePduInfo::kControlValue);
    const std::vector<uint8_t> filler(cUcePduInfo::kCapacity - cUcePduInfo::kHeaderSize - 2 * cUcePduInfo::kItemHeaderSize -
                                      sizeof(LNQTM::sQsigPick) + 1);
    ASSERT_EQ(full.m_pduInfo.addData(filler.data(), static_cast<uint16_t>(filler.size()), cUcePduInfo::PDU_QSIG_DATA,
                                     full.m_pduLength),
              0);
    const uint32_t before = full.m_pduLength;
    EXPECT_FALSE(LNQTM::setPickDataOf(full, on));
    EXPECT_EQ(full.m_pduLength, before);
    EXPECT_EQ(full.m_callPickupKind, 0);
    EXPECT_FALSE(hasParam(full, UCE_MSGPARAM_EXT3_SPICK_SET));

    cUceSetup damaged;
    damaged.m_pduInfo.init(damaged.m_pduLength, cUcePduInfo::kControlValue);
    const uint8_t shortRecord[8] = {1};
    damaged.m_pduInfo.addData(shortRecord, sizeof shortRecord, cUcePduInfo::PDU_PICKUP_RECORD, damaged.m_pduLength);
    setParam(damaged, UCE_MSGPARAM_EXT3_SPICK_SET);
    EXPECT_FALSE(LNQTM::pickDataOf(damaged, got));
}
}  // namespace pickuptest
