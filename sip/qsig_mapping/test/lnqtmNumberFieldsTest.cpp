// The number-field list of transit number modification: what it records,
// its image in the call-engine message both ways, and the numbers a
// received message leaves in it.
#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"
#include "RoseDispatch.h"

#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceRelease.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The defaults describe a number that is recorded: ISDN plan, presentation allowed, available.
// Each test case changes only the property it is about.
sCisNumInfo number(const char* digits, int32_t plan = UCE_NP_ISDN, uint8_t priv = 0, uint8_t outOfArea = 0)
{
    return qsigtest::numInfo(digits, plan, priv, outOfArea);
}

// The value of item type in the message's tunnelled-data area, empty when absent.
Bytes itemOf(const cUceBaseMsg* msg, uint16_t type)
{
    const uint64_t* f1 = nullptr;
    const uint64_t* f2 = nullptr;
    const uint32_t* length = nullptr;
    const cUcePduInfo* pdu = nullptr;
    // A message without a tunnelled-data area gives a non-zero result, and one whose area has not
    // been filled has length 0. Both count as "no item", so the area is not searched in either
    // case.
    if (LNQTM::getUceMsgPDU(msg, &f1, &f2, &length, &pdu) != 0 || *length == 0)
        return {};
    const uint8_t* value = nullptr;
    uint32_t size = 0;
    if (pdu->getPduItem(type, &value, &size) != 0)
        return {};
    // Copied out because value points into the message, which a caller may change or release
    // afterwards.
    return Bytes(value, value + size);
}

TEST(LnqtmNumberFields, WhatIsRecorded)
{
    struct sCase
    {
        const char* what;
        sCisNumInfo n;
        bool recorded;
    };
    // A number is kept if its plan is ISDN, unknown or private. A restricted number is kept as
    // well: its digits are known, only their display is barred. One marked not available or one
    // without digits is refused, as it gives nothing to modify.
    const sCase cases[] = {
        {"ISDN", number("2002"), true},
        {"unknown plan", number("2002", UCE_NP_UNKNOWN), true},
        {"private", number("2002", UCE_NP_PRIVATE), true},
        {"restricted", number("2002", UCE_NP_ISDN, 1), true},
        {"plan 2", number("2002", 2), false},
        {"plan 3", number("2002", 3), false},
        {"plan 4", number("2002", 4), false},
        {"not available", number("2002", UCE_NP_ISDN, 0, 1), false},
        {"empty", number(""), false},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        LNQTM::cSIPQ_NumberFields list;
        // The return value, the count and the trace have to agree: a refused number returns false,
        // leaves the count at 0 and is not traced as added.
        EXPECT_EQ(list.addField(LNQTM::NUMBER_FIELD_QSIG_IE, 0x4C, 0, "QSIG Connected Number", c.n, &facade),
                  c.recorded)
            << c.what;
        EXPECT_EQ(list.getCount(), c.recorded ? 1 : 0) << c.what;
        EXPECT_EQ(facade.traced("ParsedNumber added: QSIG Connected Number, index=0: NumInfo("), c.recorded)
            << c.what;
    }
    // The first eight are kept in order; a ninth is refused.
    cTestFacade facade;
    LNQTM::cSIPQ_NumberFields list;
    // The digits are 100 plus the index, so the last one kept is 107 at index 7, and the call with
    // 108 returns false. The refusal must not disturb the eight records already held.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(list.addField(LNQTM::NUMBER_FIELD_QSIG_OPERATION, 19, static_cast<uint8_t>(i), "n",
                                number(std::to_string(100 + i).c_str()), &facade),
                  i < 8);
    // Stops here on a wrong count, because the next line uses the pointer for index 7 without a
    // check.
    ASSERT_EQ(list.getCount(), 8);
    EXPECT_EQ(std::string(list.getField(7)->m_number.m_number.getDn()), "107");
    // An index equal to the count or below zero gives a null pointer, so a caller can test the
    // result instead of the range.
    EXPECT_EQ(list.getField(8), nullptr);
    EXPECT_EQ(list.getField(-1), nullptr);
    EXPECT_TRUE(facade.traced("ParsedNumber added: n, index=3: NumInfo(priv=N,outOfArea=N,NOA=Subs(1),"
                              "numberingPlan=ISDN(1),Num='103')"));
    EXPECT_STREQ(LNQTM::OPERATION_TYPE_STR(4), "NQ_OPERATION");
    // A value without a name gives a fixed text and not a null pointer, which keeps it usable in a
    // trace.
    EXPECT_STREQ(LNQTM::OPERATION_TYPE_STR(9), "INVALID");
}

TEST(LnqtmNumberFields, WrittenIntoTheMessageArea)
{
    cTestFacade facade;
    LNQTM::cSIPQ_NumberFields list;
    auto release = std::make_unique<cUceRelease>();
    // An empty list is never written.
    EXPECT_EQ(list.writeInPDU(&facade, reinterpret_cast<cUceBaseMsg*>(release.get())), -1);
    EXPECT_EQ(release->m_existingMsgParameters & LNQTM::UCE_PARSED_NUMBERS_ADDED, 0u);
    EXPECT_TRUE(itemOf(reinterpret_cast<cUceBaseMsg*>(release.get()), cUcePduInfo::PDU_PARSED_NUMBER_LIST).empty());

    // The three records share kind, value and position and differ only in their digits. The list
    // does not merge such records; all three are counted below.
    for (const char* d : {"2002", "3003", "4004"})
        list.addField(LNQTM::NUMBER_FIELD_QSIG_OPERATION, 19, 1, "callRerouting", number(d), &facade);
    // Each message type with a tunnelled-data area takes it; others do not.
    auto setup = std::make_unique<cUceSetup>();
    auto answer = std::make_unique<cUceAnswer>();
    auto facility = std::make_unique<cUceFacility>();
    cUceBaseMsg* areas[] = {reinterpret_cast<cUceBaseMsg*>(setup.get()), reinterpret_cast<cUceBaseMsg*>(answer.get()),
                            reinterpret_cast<cUceBaseMsg*>(facility.get()),
                            reinterpret_cast<cUceBaseMsg*>(release.get())};
    for (cUceBaseMsg* m : areas)
    {
        ASSERT_EQ(list.writeInPDU(&facade, m), 0) << m->m_messageId;
        const Bytes image = itemOf(m, cUcePduInfo::PDU_PARSED_NUMBER_LIST);
        // The image has a head of 4 octets, whose first is the count, and 48 octets for each
        // record: 4 + 3 * 48 = 148. Only the records in use are written, not the room for all
        // eight.
        ASSERT_EQ(image.size(), 148u) << m->m_messageId;
        EXPECT_EQ(image[0], 3);
        // Record 1: kind, position, value (little-endian), then the number record.
        EXPECT_EQ((Bytes{image[4 + 48], image[5 + 48], image[6 + 48], image[7 + 48]}), (Bytes{3, 1, 19, 0}));
        // Record 1 starts at 4 + 48 = 52. Its own head takes 4 octets and the digits start 2
        // octets into the number, which makes 58. They are read as a C string, so a zero has to
        // follow them.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[4 + 48 + 4 + 2])), "3003");
        const uint64_t* f1 = nullptr;
        const uint64_t* f2 = nullptr;
        const uint32_t* length = nullptr;
        const cUcePduInfo* pdu = nullptr;
        LNQTM::getUceMsgPDU(m, &f1, &f2, &length, &pdu);
        // The flag word is reached through getUceMsgPDU because each message type keeps it in its
        // own structure. It tells the receiver that the item is there.
        EXPECT_NE(*f1 & LNQTM::UCE_PARSED_NUMBERS_ADDED, 0u);
    }
    // Just a base object, without any area behind it. The type has to be judged by m_messageId
    // alone, before anything beyond the base is read.
    cUceBaseMsg setupAck;
    setupAck.m_messageId = UCE_MSGTYPE_SETUPACK;
    EXPECT_EQ(list.writeInPDU(&facade, &setupAck), -1);
    EXPECT_EQ(list.writeInPDU(&facade, nullptr), -1);

    // No room: the length stays as it was and the flag clear.
    auto full = std::make_unique<cUceFacility>();
    // Leaves at most 100 octets free, while the list alone needs 148.
    const std::vector<uint8_t> filler(cUcePduInfo::kCapacity - 100, 0x55);
    // init has to come before addData, as it sets up the area and the length that addData then
    // carries on from.
    full->m_pduInfo.init(full->m_pduLength, cUcePduInfo::kControlValue);
    ASSERT_EQ(full->m_pduInfo.addData(filler.data(), static_cast<uint16_t>(filler.size()),
                                      cUcePduInfo::PDU_QSIG_DATA, full->m_pduLength),
              0);
    const uint32_t before = full->m_pduLength;
    EXPECT_EQ(list.writeInPDU(&facade, reinterpret_cast<cUceBaseMsg*>(full.get())), -1);
    // A failed write must leave the message as it was: a length that had grown would announce data
    // that is not there.
    EXPECT_EQ(full->m_pduLength, before);
    EXPECT_EQ(full->m_existingMsgParameters & LNQTM::UCE_PARSED_NUMBERS_ADDED, 0u);
    EXPECT_TRUE(facade.traced("[ERROR: number_modification_"));
}

TEST(LnqtmNumberFields, ModifiedListReadBack)
{
    cTestFacade facade;
    LNQTM::cSIPQ_NumberFields sent;
    sent.addField(LNQTM::NUMBER_FIELD_QSIG_IE, 0x70, 0, "called", number("5551234"), &facade);
    sent.addField(LNQTM::NUMBER_FIELD_NQ_OPERATION, 25, 2, "nq", number("77", UCE_NP_PRIVATE), &facade);
    // The list object is its own image: the head and then the records, without pointers. For two
    // records that is 4 + 2 * 48 = 100 octets, and the rest of the object is left out.
    const Bytes image(reinterpret_cast<const uint8_t*>(&sent),
                      reinterpret_cast<const uint8_t*>(&sent) + 4 + 2 * sizeof(LNQTM::sNumberField));

    // (flag set, item value) -> read.
    Bytes nine = image;
    // The first octet is the count. Nine is one more than a list can hold, so it must be refused
    // before any record is copied.
    nine[0] = 9;
    Bytes longer = image;
    // One octet more than the largest image, with a valid count of 2. The size is thus checked by
    // itself and not only against the count.
    longer.resize(LNQTM::cSIPQ_NumberFields::IMAGE_MAX + 1, 0);
    // 99 octets for a count of 2, which needs 100: the last record would be read past the end of
    // the item.
    Bytes cut(image.begin(), image.end() - 1);
    // A third record behind the two counted ones is not used.
    Bytes trailing = image;
    trailing.resize(image.size() + sizeof(LNQTM::sNumberField), 0x33);
    Bytes zero = image;
    zero[0] = 0;
    struct sCase
    {
        const char* what;
        bool flag;
        Bytes item;
        bool read;
    };
    const sCase cases[] = {
        {"the list", true, image, true},
        {"flag clear", false, image, false},
        {"count 9", true, nine, false},
        {"count 0", true, zero, false},
        {"longer than a list", true, longer, false},
        {"octets after the counted records", true, trailing, true},
        {"shorter than its count", true, cut, false},
        {"no item", true, {}, false},
    };
    for (const sCase& c : cases)
    {
        auto msg = std::make_unique<cUceFacility>();
        msg->m_pduInfo.init(msg->m_pduLength, cUcePduInfo::kControlValue);
        // The case without an item leaves the area initialised but empty while the flag is still
        // set, so the flag alone must not be relied on.
        if (!c.item.empty())
        {
            ASSERT_EQ(msg->m_pduInfo.addData(c.item.data(), static_cast<uint16_t>(c.item.size()),
                                             cUcePduInfo::PDU_MODIFIED_NUMBER_LIST, msg->m_pduLength),
                      0);
        }
        if (c.flag)
            msg->m_existingMsgParameters |= LNQTM::UCE_MODIFIED_NUMBERS_PRESENT;
        LNQTM::cSIPQ_NumberFields got;
        EXPECT_EQ(got.readFromPDU(&facade, reinterpret_cast<cUceBaseMsg*>(msg.get())), c.read ? 0 : -1) << c.what;
        // A refused image leaves the list empty, with no records taken over in part.
        EXPECT_EQ(got.getCount(), c.read ? 2 : 0) << c.what;
        if (c.read)
        {
            // The second record is checked because its place depends on the record size as well as
            // on the head.
            EXPECT_EQ(got.getField(1)->m_value, 25);
            EXPECT_EQ(got.getField(1)->m_position, 2);
            EXPECT_EQ(std::string(got.getField(1)->m_number.m_number.getDn()), "77");
        }
    }
}

TEST(LnqtmNumberFields, ReceivedMessageLeavesItsNumbers)
{
    // CONNECT with a connected number 3001 (subscriber, ISDN).
    Q931::ITU_Message connect(0x08, 0x0001, Q931::CONNECT);
    // Identifier 0x4C with 6 octets of contents: 0x41 for subscriber number and ISDN plan, 0x80
    // for octet 3a, and four digits.
    connect.AddIE(qsigtest::raw({0x4C, 0x06, 0x41, 0x80, '3', '0', '0', '1'}));
    const Bytes body = connect.octets();
    struct sCase
    {
        const char* what;
        bool modification;
        bool interworking;
        bool written;
    };
    // Both conditions are needed, each case dropping one of them: number modification switched on,
    // and a call that is not interworking.
    const sCase cases[] = {
        {"tandem with number modification", true, false, true},
        {"interworking: only a SETUP", true, true, false},
        {"number modification off", false, false, false},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.m_numberModification = c.modification;
        if (c.interworking)
            facade.setInterworking();
        else
            facade.clearInterworking();
        auto answer = std::make_unique<cUceAnswer>();
        LNQTM::decodeTunnelledMessage(body.data(), body.size(), reinterpret_cast<cUceBaseMsg*>(answer.get()),
                                      &facade);
        const Bytes item = itemOf(reinterpret_cast<cUceBaseMsg*>(answer.get()), cUcePduInfo::PDU_PARSED_NUMBER_LIST);
        // One record again: 4 + 48 octets, or no item at all.
        ASSERT_EQ(item.size(), c.written ? 52u : 0u) << c.what;
        if (c.written)
        {
            // Kind 1 is a message-level element, the position is 0, and the value 0x4C is the
            // element's identifier, low octet first. The digits follow at 4 + 4 + 2 = 10.
            EXPECT_EQ((Bytes{item[4], item[5], item[6], item[7]}), (Bytes{1, 0, 0x4C, 0}));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&item[10])), "3001");
        }
        // No list stays active after the message.
        EXPECT_EQ(LNQTM::activeNumberFields(), nullptr);
    }
}
}  // namespace

// The operation values of the operations sent and recognised: an INTEGER of
// the local value for QSIG, the proprietary prefix and the number in base
// 128 for NQ; a received value is recognised by BER equality whatever its
// identifier's class and form octets.
TEST(LnqtmNumberFields, OperationValueEncoders)
{
    EXPECT_EQ(LNQTM::encodeQsigRoseOperationValue(LNQTM::QSIG_OP_CCBS_REQUEST).octets(), (Bytes{0x02, 0x01, 0x28}));
    // A BER INTEGER is signed: 200 is 0xC8, which alone would read as -56, so a zero octet goes in
    // front.
    EXPECT_EQ(LNQTM::encodeQsigRoseOperationValue(static_cast<LNQTM::eQsigOperations>(200)).octets(),
              (Bytes{0x02, 0x02, 0x00, 0xC8}));
    // The last octet is the operation number, 65 = 0x41, in a single base-128 digit. 200 = 1 * 128
    // + 72 needs two, 0x81 0x48, the first with the continuation bit, and the length grows from 8
    // to 9.
    const Bytes segment{0x06, 0x08, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0x41};
    EXPECT_EQ(LNQTM::encodeNqRoseOperationValue(LNQTM::LNQ_OP_APDU_SEGMENT).octets(), segment);
    EXPECT_EQ(LNQTM::encodeNqRoseExtOperationValue(65).octets(), segment);
    // An operation number of two base-128 digits.
    EXPECT_EQ(LNQTM::encodeNqRoseExtOperationValue(200).octets(),
              (Bytes{0x06, 0x09, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0x81, 0x48}));

    // A value taken from received octets matches its encoder's, and only it.
    const ASN1::BEREncoded received(segment);
    EXPECT_TRUE(ASN1::sameValue(received, LNQTM::encodeNqRoseExtOperationValue(LNQTM::LNQ_OP_APDU_SEGMENT)));
    EXPECT_FALSE(ASN1::sameValue(received, LNQTM::encodeNqRoseExtOperationValue(66)));
    // An INTEGER 65 and the NQ operation 65 share the number but not the encoding, so a QSIG
    // operation cannot be taken for an NQ one.
    EXPECT_FALSE(ASN1::sameValue(ASN1::BEREncoded(Bytes{0x02, 0x01, 0x41}),
                                 LNQTM::encodeNqRoseOperationValue(LNQTM::LNQ_OP_APDU_SEGMENT)));
    EXPECT_TRUE(ASN1::sameValue(ASN1::BEREncoded(Bytes{0x02, 0x01, 0x28}),
                                LNQTM::encodeQsigRoseOperationValue(LNQTM::QSIG_OP_CCBS_REQUEST)));
}
