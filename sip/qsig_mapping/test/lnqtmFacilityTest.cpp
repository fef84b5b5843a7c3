// FACILITY through the library's entry points: a received FACILITY into
// the call-engine message its operations ask for, and the FACILITY (or
// NOTIFY) built from a call-engine message, as octets on the wire.
#include "LnqtmFacility.h"
#include "qsigLibraryLines.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "LnqtmCallRerouting.h"
#include "LnqtmClassmarks.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmPnsf.h"
#include "LnqtmSecurePath.h"
#include "UceAddrCompl.h"
#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace facilitytest
{
using Bytes = std::vector<uint8_t>;
using qsigtest::facility;
using qsigtest::proprietaryOperation;

using qsigtest::hex;
Bytes octets(const std::string& text)
{
    Bytes b;
    for (std::size_t i = 0; i + 1 < text.size();)
    {
        if (text[i] == ' ')
        {
            ++i;
            continue;
        }
        b.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return b;
}

// A FACILITY of call reference 1 with the elements given.
Bytes facilityMessage(const std::vector<Q931::ITU_IE>& elements)
{
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    for (const Q931::ITU_IE& ie : elements)
        m.AddIE(ie);
    return m.octets();
}

struct sCall
{
    explicit sCall(bool interworking = true)
    {
        facade.setCallState(SMFacade::Active);
        facade.setCRV(0x8001);
        if (interworking)
            facade.setInterworking();
        else
            facade.clearInterworking();
    }
    Bytes send(const cUceBaseMsg* msg)
    {
        Bytes qsig;
        if (!LNQTM::outgoingQSIG(msg, qsig, &facade))
            qsig.clear();
        return qsig;
    }
    cTestFacade facade;
};

// What the call engine hands the coder, as built in a test.
template <class tMsg> const cUceBaseMsg* base(const std::unique_ptr<tMsg>& m)
{
    return reinterpret_cast<const cUceBaseMsg*>(m.get());
}

// The peer's message as this side receives it (call reference flag flipped).
Bytes peerView(Bytes qsig)
{
    if (qsig.size() > 2)
        qsig[2] ^= 0x80;
    return qsig;
}

// Received into the message given; true when the entry point passes it on.
template <class tMsg> bool receive(sCall& call, const Bytes& qsig, tMsg& msg)
{
    return LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(&msg), &call.facade, true);
}

std::unique_ptr<cUceMultiWayCallInfo> nameUpdate(const char* name)
{
    auto m = std::make_unique<cUceMultiWayCallInfo>();
    m->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
    setParam(m->m_info, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    m->m_info.m_displayInfo.m_namePresent = 1;
    std::strncpy(m->m_info.m_displayInfo.m_nameInfo.m_name, name, 60);
    LNQTM::setCallingNameMark(m->m_info, true);
    return m;
}

// A callingName taken from the display update of one call goes out as the
// callingName invoke and comes back on the other call as the same display
// update, in the configured set (ISO 8859-2 is set 3).
TEST(LnqtmFacility, CallingNameBothWays)
{
    sCall a;
    a.facade.m_charSet = "ISO8859-2";
    const Bytes sent = a.send(base(nameUpdate("Anna Berg")));
    EXPECT_EQ(hex(sent), "08 02 80 01 62 1C 25 9F AA 06 80 01 00 82 01 00 8B 01 00 A1 17 02 02 10 01 02 01 00 A1 0E "
                         "04 09 41 6E 6E 61 20 42 65 72 67 02 01 03");

    sCall b;
    std::vector<LNQTM::sQSIGUceItem> items;
    LNQTM::uceMessageTypeOf(peerView(sent), &b.facade, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].m_uceType, UCE_MSGTYPE_MWC_INFO);
    auto got = std::make_unique<cUceMultiWayCallInfo>();
    EXPECT_TRUE(receive(b, peerView(sent), *got));
    const sUceMWCInfo& body = got->m_info;
    EXPECT_EQ(body.m_multiWayCallInfoType, UCE_MWCI_DISPLAY_UPDATE);
    EXPECT_TRUE(hasParam(body, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_EQ(std::string(body.m_displayInfo.m_nameInfo.m_name), "Anna Berg");
    EXPECT_EQ(body.m_displayInfo.m_numberPresent, 0);
    EXPECT_TRUE(LNQTM::callingNameMark(body));
    EXPECT_TRUE(b.facade.getCallingNameReceived());

    // A second callingName on the call is not taken again.
    auto again = std::make_unique<cUceMultiWayCallInfo>();
    receive(b, peerView(sent), *again);
    EXPECT_EQ(again->m_info.m_multiWayCallInfoType, 0);
}

// The call level of a multi-way call information, in the field the engine
// fills from an ANSWER (m_callImpactLevel, bit 38), crosses the tunnel as
// the impact-level operation and comes back in that same field.
TEST(LnqtmFacility, ImpactLevelOfAMultiWayCallInformationBothWays)
{
    sCall a;
    a.facade.setImpactLevelEndpointAttr(true);
    auto update = nameUpdate("Anna Berg");
    update->m_info.m_callImpactLevel = 4;
    setParam(update->m_info, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
    const Bytes sent = a.send(base(update));
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(a.facade.traced("addImpactLevelInv: Generated ImpactLevel Inv"));

    sCall b;
    b.facade.setImpactLevelEndpointAttr(true);
    auto got = std::make_unique<cUceMultiWayCallInfo>();
    EXPECT_TRUE(receive(b, peerView(sent), *got));
    EXPECT_TRUE(b.facade.traced("ImpactLevel received: CallLevel=4"));
    EXPECT_TRUE(hasParam(got->m_info, UCE_MSGPARAM_CALL_IMPACT_LEVEL));
    EXPECT_EQ(got->m_info.m_callImpactLevel, 4);
}

// Names the display update does not take: one blank, not available, empty.
TEST(LnqtmFacility, CallingNamesLeftOut)
{
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded name;
    };
    const sCase cases[] = {
        {"one blank", ASN1::OctetString(std::string(" "), 0x80)},
        {"not available", ASN1::BEREncoded::make(0x84, Bytes{})},
        {"restricted without text", ASN1::BEREncoded::make(0x83, Bytes{})},
    };
    for (const sCase& c : cases)
    {
        sCall b;
        auto got = std::make_unique<cUceMultiWayCallInfo>();
        receive(b, facilityMessage({facility(7, ASN1::Integer(0), c.name, Q932::IAPDU_DISCARD)}), *got);
        EXPECT_EQ(got->m_info.m_multiWayCallInfoType, 0) << c.what;
        EXPECT_FALSE(hasParam(got->m_info, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER)) << c.what;
        EXPECT_FALSE(b.facade.getCallingNameReceived()) << c.what;
    }
}

// Remote hold on an interworking call: the engine's Facility becomes a
// NOTIFY of description 121 once; the peer's NOTIFY-less FACILITY with the
// same indicator comes back as a Facility of type 6.
TEST(LnqtmFacility, RemoteHoldAsNotifyOnceAndBack)
{
    sCall a;
    auto hold = std::make_unique<cUceFacility>();
    hold->m_facilityCallInfoType = LNQTM::FACILITY_TYPE_NOTIFICATION;
    hold->m_notificationIndicator = 121;
    EXPECT_EQ(hex(a.send(base(hold))), "08 02 80 01 6E 27 01 F9");
    EXPECT_TRUE(a.facade.getsentRemoteHold());
    EXPECT_TRUE(a.send(base(hold)).empty());

    auto retrieve = std::make_unique<cUceFacility>();
    retrieve->m_facilityCallInfoType = LNQTM::FACILITY_TYPE_NOTIFICATION;
    retrieve->m_notificationIndicator = 122;
    EXPECT_EQ(hex(a.send(base(retrieve))), "08 02 80 01 6E 27 01 FA");
    EXPECT_FALSE(a.facade.getsentRemoteHold());

    struct sCase
    {
        const char* octets;
        int32_t indicator;
    };
    const sCase cases[] = {{"08 02 00 01 62 27 01 F9", 121}, {"08 02 00 01 62 27 01 FA", 122}, {"08 02 00 01 62 27 01 85", 0}};
    for (const sCase& c : cases)
    {
        sCall b;
        cUceFacility got;
        receive(b, octets(c.octets), got);
        EXPECT_EQ(got.m_facilityCallInfoType, LNQTM::FACILITY_TYPE_NOTIFICATION) << c.octets;
        EXPECT_EQ(got.m_notificationIndicator, c.indicator) << c.octets;
    }
    // A Notification indicator without a description is no message: a
    // STATUS follows.
    sCall bad;
    cUceFacility got;
    receive(bad, octets("08 02 00 01 62 27 00"), got);
    uint8_t type = 0;
    EXPECT_EQ(bad.facade.getInvalidMessageCause(type), 97);
}

// Call completion: the engine's kinds to invokes and the invokes back into
// an information request, a Facility or multi-way call information.
TEST(LnqtmFacility, CallCompletionBothWays)
{
    struct sOut
    {
        int32_t kind;
        int operation;  // -1: nothing sent
    };
    // Kinds 1 to 3 (cancel) end the connection: the coder sends a RELEASE
    // for them; the FACILITY generator alone turns them into ccCancel.
    const sOut out[] = {{0, 33}, {4, 33}, {5, 32}, {6, 29}, {7, -1}};
    for (const sOut& c : out)
    {
        sCall a;
        const int32_t cc = 1;
        a.facade.setData(LNQTM::FACADE_DATA_CALL_COMPLETION, &cc, sizeof cc);
        auto req = std::make_unique<cUceInfoRequest>();
        req->m_InfoType = RE_CCS_SIPQ;
        req->m_data.m_ccsSipq.m_operType = c.kind;
        const Bytes sent = a.send(base(req));
        if (c.operation < 0)
        {
            EXPECT_TRUE(sent.empty()) << c.kind;
            continue;
        }
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      "08 02 80 01 62 1C 17 9F AA 06 80 01 00 82 01 00 8B 01 00 A1 09 02 02 10 01 02 01 %02X 05 00",
                      c.operation);
        EXPECT_EQ(hex(sent), expected) << c.kind;
    }
    for (int32_t kind : {1, 2, 3})
    {
        sCall a;
        const int32_t cc = 1;
        a.facade.setData(LNQTM::FACADE_DATA_CALL_COMPLETION, &cc, sizeof cc);
        auto req = std::make_unique<cUceInfoRequest>();
        req->m_InfoType = RE_CCS_SIPQ;
        req->m_data.m_ccsSipq.m_operType = kind;
        Q931::ITU_Message m(0x08, 0x8001, Q931::FACILITY);
        ASSERT_TRUE(LNQTM::generate_facility(&a.facade, base(req), m)) << kind;
        EXPECT_EQ(hex(m.octets()),
                  "08 02 80 01 62 1C 17 9F AA 06 80 01 00 82 01 00 8B 01 00 A1 09 02 02 10 01 02 01 1C 05 00");
    }

    struct sIn
    {
        int operation;
        int32_t kind;
        int32_t notification;
    };
    const sIn in[] = {{28, 10, 74}, {29, 6, 2}, {32, 5, 0}, {33, 4, 1}};
    for (const sIn& c : in)
    {
        const Bytes qsig = facilityMessage({facility(9, ASN1::Integer(c.operation), ASN1::BEREncoded::make(0x05, Bytes{}))});
        sCall b;
        auto req = std::make_unique<cUceInfoRequest>();
        receive(b, qsig, *req);
        EXPECT_EQ(req->m_data.m_ccsSipq.m_operType, c.kind) << c.operation;
        cUceFacility fac;
        receive(b, qsig, fac);
        EXPECT_TRUE(hasParam(fac, UCE_MSGPARAM_NOTIFICATION_INDICATOR)) << c.operation;
        EXPECT_EQ(fac.m_notificationIndicator, c.notification) << c.operation;
        auto mwc = std::make_unique<cUceMultiWayCallInfo>();
        receive(b, qsig, *mwc);
        EXPECT_EQ(mwc->m_info.m_multiWayCallInfoType, UCE_MWCI_CC_OPERATION) << c.operation;
        EXPECT_TRUE(hasParam(mwc->m_info, UCE_MSGPARAM_EXT3_PATH_RESERVATION)) << c.operation;
        EXPECT_EQ(b.facade.vuVIExecPossibleReceived(), c.operation == 29) << c.operation;
    }
}

// APD: far-end tones go out with the address-complete message when the
// call has media, and the bit comes back into a Progress.
TEST(LnqtmFacility, FarEndTonesBothWays)
{
    sCall a;
    a.facade.setCallState(SMFacade::Received);
    a.facade.setGenerated_Divleg1();
    auto acm = std::make_unique<cUceAddrCompl>();
    acm->m_farEndRingBack = 1;
    const Bytes sent = a.send(base(acm));
    // divertingLegInformation3 (the diversion is owed it), then APD.
    const std::string apd = "1C 23 9F AA 06 80 01 00 82 01 00 8B 01 00 A1 15 02 02 10 02 06 08 2B 0C 02 88 53 02 01 06 "
                            "03 05 00 00 00 02 00";
    EXPECT_NE(hex(sent).find(apd), std::string::npos) << hex(sent);

    struct sCase
    {
        const char* what;
        Bytes bits;  // the BIT STRING's contents
        int farEnd;  // -1: untouched (7)
    };
    const sCase cases[] = {
        {"bit 22 set", {0x00, 0x00, 0x00, 0x02, 0x00}, 1},
        {"bit 22 clear", {0x00, 0x00, 0x00, 0x00, 0x00}, 0},
        {"exactly 23 bits", {0x01, 0x00, 0x00, 0x02}, 1},
        {"22 bits", {0x02, 0x00, 0x00, 0x02}, -1},
        {"three octets", {0x00, 0x00, 0x00}, -1},
    };
    for (const sCase& c : cases)
    {
        sCall b;
        auto p = std::make_unique<cUceProgress>();
        p->m_farEndRingBack = 7;
        receive(b, facilityMessage({facility(3, proprietaryOperation(6), ASN1::BEREncoded::make(0x03, c.bits))}), *p);
        EXPECT_EQ(p->m_farEndRingBack, c.farEnd < 0 ? 7 : c.farEnd) << c.what;
    }
}

// callRerouting: the engine's record (type 37) to the invoke; the invoke
// into type 37 with service 193 and the invoke id kept for the answer; the
// answer from the engine (39) with that id; cfnrDivertedLegFailed into 40.
TEST(LnqtmFacility, CallReroutingBothWays)
{
    sCall a;
    auto inv = std::make_unique<cUceMultiWayCallInfo>();
    inv->m_info.m_multiWayCallInfoType = UCE_MWCI_SIPQ_CALLREROUTE_INV;
    sNqCallReroute r;
    LNQTM::initCallReroute(r);
    r.m_reRoutingReason = 1;
    r.m_calledAddress.m_present = 1;
    r.m_calledAddress.m_address.setE164Address("4001", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER);
    r.m_diversionCounter = 1;
    r.m_flags |= sNqCallReroute::PSS1_INFORMATION;
    r.m_pss1Information.m_length = 3;
    r.m_pss1Information.m_data[0] = 0x04;
    r.m_pss1Information.m_data[1] = 0x01;
    r.m_pss1Information.m_data[2] = 0x80;
    r.lastReroutingNr.m_address.setE164Address("2002", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER);
    r.m_subscriptionOption = 2;
    r.m_callingNumber.m_address.setE164Address("3001", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER);
    std::memcpy(inv->m_info.m_mwciSpeData.m_raw, &r, sizeof r);
    const Bytes sent = a.send(base(inv));
    EXPECT_EQ(hex(sent), "08 02 80 01 62 1C 53 9F AA 06 80 01 00 82 01 00 8B 01 00 A1 45 02 02 10 01 02 01 13 30 3C "
                         "0A 01 01 30 0B A1 09 0A 01 04 12 04 34 30 30 31 02 01 01 40 03 04 01 80 A1 0D A0 0B A1 09 "
                         "0A 01 04 12 04 32 30 30 32 82 01 02 A4 10 A0 0E A1 09 0A 01 04 12 04 33 30 30 31 0A 01 00");

    sCall b;
    auto got = std::make_unique<cUceMultiWayCallInfo>();
    receive(b, peerView(sent), *got);
    EXPECT_EQ(got->m_info.m_multiWayCallInfoType, UCE_MWCI_SIPQ_CALLREROUTE_INV);
    EXPECT_EQ(got->m_svcInitRequest.m_startService, 1);
    EXPECT_EQ(got->m_svcInitRequest.m_startServiceId, LNQTM::SERVICE_CALL_REROUTING);
    sNqCallReroute back;
    std::memcpy(&back, got->m_info.m_mwciSpeData.m_raw, sizeof back);
    EXPECT_EQ(std::string(back.m_calledAddress.m_address.m_e164.m_digits), "4001");
    EXPECT_EQ(back.m_reRoutingReason, 1u);
    EXPECT_EQ(back.m_pss1Information.m_length, 3u);
    EXPECT_EQ(b.facade.getCallRerouteInvokeId(), 0x1001);

    auto rr = std::make_unique<cUceMultiWayCallInfo>();
    rr->m_info.m_multiWayCallInfoType = UCE_MWCI_SIPQ_CALLREROUTE_RR;
    const Bytes answer = b.send(base(rr));
    EXPECT_NE(hex(answer).find("A2 0B 02 02 10 01 30 05 02 01 13 05 00"), std::string::npos) << hex(answer);

    // The result reaches the side that asked (type 39).
    auto result = std::make_unique<cUceMultiWayCallInfo>();
    receive(a, peerView(answer), *result);
    EXPECT_EQ(result->m_info.m_multiWayCallInfoType, UCE_MWCI_SIPQ_CALLREROUTE_RR);

    // cfnrDivertedLegFailed resets the stored id, with or without a message
    // of the right kind.
    b.facade.setCallRerouteInvokeId(0x1001);
    const Bytes failed = facilityMessage({facility(5, ASN1::Integer(23), ASN1::BEREncoded::make(0x05, Bytes{}))});
    cUceFacility notMwc;
    receive(b, failed, notMwc);
    EXPECT_EQ(b.facade.getCallRerouteInvokeId(), 0);
    b.facade.setCallRerouteInvokeId(0x1001);
    auto dlf = std::make_unique<cUceMultiWayCallInfo>();
    receive(b, failed, *dlf);
    EXPECT_EQ(dlf->m_info.m_multiWayCallInfoType, UCE_MWCI_SIPQ_DIVLEGFAILED);
    sNqDivLegFailed f;
    std::memcpy(&f, dlf->m_info.m_mwciSpeData.m_raw, sizeof f);
    EXPECT_EQ(f.m_reason, 1008u);
    EXPECT_EQ(b.facade.getCallRerouteInvokeId(), 0);
}

// A FACILITY aimed at no message of its kind: the invoke is dispatched
// (no reject, it is known) but nothing is stored.
TEST(LnqtmFacility, OperationsWithoutAMessageWriteNothing)
{
    sCall b;
    sNqCallReroute r;
    LNQTM::initCallReroute(r);
    auto release = std::make_unique<cUceRelease>();
    const Bytes qsig = facilityMessage({facility(
        11, ASN1::Integer(19),
        ASN1::BEREncoded::make(0x30, std::vector<ASN1::BEREncoded>{ASN1::Integer(1, ASN1::TAG_ENUMERATED)}))});
    receive(b, qsig, *release);
    EXPECT_EQ(b.facade.getCallRerouteInvokeId(), 0);
    EXPECT_EQ(b.facade.numRejectedOperations(), 0);
}

// Unknown operations on an interworking call are answered as their element
// asks; a malformed argument of a known one stops only that operation.
TEST(LnqtmFacility, UnknownAndMalformedOperations)
{
    sCall b;
    auto mwc = std::make_unique<cUceMultiWayCallInfo>();
    EXPECT_TRUE(LNQTM::process_facility(
        Q931::ITU_Message(facilityMessage({facility(0x21, ASN1::Integer(99), ASN1::BEREncoded::make(0x05, Bytes{}))})),
        reinterpret_cast<cUceBaseMsg*>(mwc.get()), nullptr, &b.facade));
    EXPECT_EQ(hex(b.send(nullptr)), "08 02 80 01 62 1C 14 9F AA 06 80 01 00 82 01 00 8B 01 00 A4 06 02 01 21 81 01 01");

    sCall c;
    auto clear = std::make_unique<cUceMultiWayCallInfo>();
    receive(c, facilityMessage({facility(0x22, ASN1::Integer(99), ASN1::BEREncoded::make(0x05, Bytes{}),
                                         Q932::IAPDU_CLEAR_CALL)}),
            *clear);
    EXPECT_TRUE(c.facade.hasClearCall());

    // ctComplete with a broken argument, then a good callingName: the name
    // is still taken.
    sCall d;
    auto both = std::make_unique<cUceMultiWayCallInfo>();
    receive(d, facilityMessage({facility(1, ASN1::Integer(12), ASN1::BEREncoded::make(0x30, Bytes{0x0A, 0x05})),
                                qsigtest::nameInvoke(2, 0, "Eva")}),
            *both);
    EXPECT_EQ(both->m_info.m_multiWayCallInfoType, UCE_MWCI_DISPLAY_UPDATE);
    EXPECT_EQ(std::string(both->m_info.m_displayInfo.m_nameInfo.m_name), "Eva");
}

// A secure-path result for the stored invoke sets the call type from its
// flag; one for another invoke, or with none stored, cannot vouch for the
// path: the call is shown insecure. Either way the exchange ends (no invoke
// stays stored) and the SIP side is told a result came.
TEST(LnqtmFacility, SecurePathResultSetsTheCallTypeOnlyForTheStoredInvoke)
{
    struct sRow
    {
        const char* m_name;
        bool m_stored;
        uint16_t m_resultId;
        uint16_t m_typeBefore;
        uint16_t m_typeAfter;
    };
    const sRow rows[] = {
        {"the stored invoke's result", true, 0x40, 64, 32},
        {"another invoke's result", true, 0x41, 32, 64},
        {"a result with no invoke stored", false, 0x40, 32, 64},
    };
    const ASN1::BEREncoded value =
        ASN1::BEREncoded::make(0x30, std::vector<ASN1::BEREncoded>{ASN1::Boolean(true)});
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        sCall b;
        if (row.m_stored)
            b.facade.setSpeInvoke(0x40);
        b.facade.setXBrandelCallType(row.m_typeBefore);
        auto mwc = std::make_unique<cUceMultiWayCallInfo>();
        const LNQTM::sFacilityHandlerContext context{reinterpret_cast<cUceBaseMsg*>(mwc.get()), &b.facade, nullptr};
        LNQTM::handle_spe_rr(Q932::RoseRetResult(row.m_resultId, proprietaryOperation(110), value),
                             const_cast<LNQTM::sFacilityHandlerContext*>(&context));
        EXPECT_EQ(b.facade.getXBrandelCallType(), row.m_typeAfter);
        EXPECT_FALSE(b.facade.hasSpeInvoke());
        EXPECT_TRUE(b.facade.isReceived_SpeRr());
    }
}

// A transfer completed in one element and another operation in a second:
// the engine is asked to start the transfer service all the same.
TEST(LnqtmFacility, TransferAsksForTheServiceWhateverFollows)
{
    const ASN1::BEREncoded screened = ASN1::BEREncoded::make(
        0xA0, std::vector<ASN1::BEREncoded>{qsigtest::publicNumber("2002"), ASN1::Integer(3, ASN1::TAG_ENUMERATED)});
    const ASN1::BEREncoded complete =
        ASN1::BEREncoded::make(0x30, std::vector<ASN1::BEREncoded>{ASN1::Integer(0, ASN1::TAG_ENUMERATED), screened});
    sCall b(false);
    auto got = std::make_unique<cUceMultiWayCallInfo>();
    receive(b, facilityMessage({facility(1, ASN1::Integer(12), complete, Q932::IAPDU_DISCARD),
                                facility(2, proprietaryOperation(116), ASN1::BEREncoded::make(0x05, Bytes{}),
                                         Q932::IAPDU_DISCARD)}),
            *got);
    EXPECT_EQ(got->m_info.m_multiWayCallInfoType, UCE_MWCI_CT_COMPLETE_PRIMARY);
    EXPECT_EQ(got->m_svcInitRequest.m_startService, 1);
    EXPECT_EQ(got->m_svcInitRequest.m_startServiceId, LNQTM::SERVICE_TRANSFER_OR_PATH_REPLACEMENT);
}

// Media information on a held call: remote hold once, then the display
// with remote retrieval.
TEST(LnqtmFacility, MediaInformationHoldAndRetrieve)
{
    sCall a;
    a.facade.m_held = true;
    auto hold = std::make_unique<cUceMediaInfo>();
    hold->m_holdIndication = 1;
    EXPECT_EQ(hex(a.send(base(hold))), "08 02 80 01 6E 27 01 F9");
    EXPECT_TRUE(a.send(base(hold)).empty());

    auto back = std::make_unique<cUceMediaInfo>();
    setParam(*back, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    back->m_displayInfo.m_namePresent = 1;
    std::strcpy(back->m_displayInfo.m_nameInfo.m_name, "Eva");
    const std::string sent = hex(a.send(base(back)));
    // The Lintra-N facility with the connected name 7C 04 80 "Eva", then
    // remote retrieval.
    EXPECT_NE(sent.find("7C 04 80 45 76 61"), std::string::npos) << sent;
    EXPECT_EQ(sent.substr(sent.size() - 8), "27 01 FA") << sent;
    EXPECT_FALSE(a.facade.getsentRemoteHold());
    EXPECT_TRUE(a.facade.isRemoteRetrieveSent());
}

// The answer to a received group indication off, by the engine's code.
TEST(LnqtmFacility, GroupIndicationOffAnswers)
{
    struct sCase
    {
        int32_t code;
        const char* component;
    };
    const sCase cases[] = {
        {0, "A2 12 02 01 07 30 0D 06 08 2B 0C 02 88 53 02 01 1A 02 01 00"},
        {4, "A3 07 02 01 07 02 02 03 F0"},
        {2, "A3 0E 02 01 07 06 09 2B 0C 02 88 53 02 01 CE 18"},
        {9, "A3 07 02 01 07 02 02 03 F0"},
    };
    for (const sCase& c : cases)
    {
        sCall a;
        const LNQTM::sQsigGroupIndData data{};
        a.facade.setData(LNQTM::FACADE_DATA_GROUP_INDICATION, &data, sizeof data);
        a.facade.setGrpIndOffHasReceived(7);
        auto rsp = std::make_unique<cUceInfoResponse>();
        rsp->m_data.m_nwCpu.m_spickSet = 1;
        rsp->m_data.m_nwCpu.m_pickData.m_pickType = 3;
        rsp->m_data.m_nwCpu.m_groupIndErrorCode = c.code;
        const std::string sent = hex(a.send(base(rsp)));
        EXPECT_NE(sent.find(c.component), std::string::npos) << c.code << ": " << sent;
        EXPECT_FALSE(a.facade.hasGrpIndOffReceived(7)) << c.code;
        EXPECT_TRUE(a.send(base(rsp)).empty()) << c.code;
    }
}

// Any other engine message gives no FACILITY.
TEST(LnqtmFacility, OtherMessagesGiveNothing)
{
    sCall a;
    auto release = std::make_unique<cUceRelease>();
    Q931::ITU_Message m(0x08, 0x8001, Q931::FACILITY);
    EXPECT_FALSE(LNQTM::generate_facility(&a.facade, base(release), m));
    EXPECT_EQ(m.NumIEs(), 0);
    EXPECT_TRUE(a.facade.traced("TX FACILITY: Unexpected UCE message 13 received, no message generated"));
}
// divertingLegInformation1 from an engine Progress: the calling PINX's
// side reads it into the redirecting party of its Progress; another side
// keeps the decoded record as tunnelled data for the engine.
TEST(LnqtmFacility, DivertingLegInformation1BothWays)
{
    sCall a;
    auto p = std::make_unique<cUceProgress>();
    setParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER);
    setParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION);
    p->m_redirectingParty.m_numberPresent = 1;
    p->m_redirectingParty.m_numInfo = qsigtest::numInfo("2002");
    p->m_redirectingReason = UCE_REDIRECT_REASON_BUSY;
    p->m_notificationSubscriptionOption = UCE_NOTIFICATION_SUBSCRIPTION_WITH_DIVERTED_TO_NR;
    p->m_eventType = UCE_CALL_FORWARDED;
    const Bytes sent = a.send(base(p));
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(a.facade.isGenerated_Divleg1());

    for (bool callingPinx : {true, false})
    {
        SCOPED_TRACE(callingPinx ? "calling PINX" : "other side");
        sCall b;
        if (callingPinx)
        {
            // The side that sent the call's SETUP through the tunnel is the
            // calling PINX; the tunnel marks it so.
            auto setup = std::make_unique<cUceSetup>();
            setup->m_calledParty.setE164Address("3001", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER);
            setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
            ASSERT_FALSE(b.send(base(setup)).empty());
            ASSERT_TRUE(b.facade.isCallingPinx());
            b.facade.setCRV(0x8001);
        }
        b.facade.setCallState(SMFacade::Delivered);
        auto got = std::make_unique<cUceProgress>();
        receive(b, peerView(sent), *got);
        EXPECT_TRUE(b.facade.traced("LNQTM-RX FACILITY: Exit handle_divertingLegInfo1"));
        if (callingPinx)
        {
            EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER));
            EXPECT_EQ(std::string(got->m_redirectingParty.m_numInfo.m_number.getDn()), "2002");
            EXPECT_EQ(got->m_redirectingReason, UCE_REDIRECT_REASON_BUSY);
            EXPECT_EQ(got->m_notificationSubscriptionOption, UCE_NOTIFICATION_SUBSCRIPTION_WITH_DIVERTED_TO_NR);
            EXPECT_EQ(got->m_eventType, UCE_CALL_FORWARDED);
        }
        else
        {
            EXPECT_NE(got->m_pduLength, 0u);
            EXPECT_TRUE(got->m_pduInfo.hasDataType(cUcePduInfo::PDU_DIVERTING_LEG_INFO_1));
        }
    }
}

// A divertingLegInformation1 that asks for no notification, received in an
// interworking call into the engine's Progress: the Progress is not passed
// on, which the library says in a line of its own. Any other option passes
// it on without that line.
TEST(LnqtmFacility, ADivLeg1WithoutNotificationKeepsTheProgressBack)
{
    struct sCase
    {
        int32_t option;
        bool passedOn;
    };
    const sCase cases[] = {{UCE_NOTIFICATION_SUBSCRIPTION_NO_NOTIFICATION, false},
                           {UCE_NOTIFICATION_SUBSCRIPTION_WITH_DIVERTED_TO_NR, true}};
    const std::string line =
        "] FACILITY contained divLeg1 with subscriptionOption=noNotification: returning false in order to suppress "
        "UCE_PROGRESS";
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.option);
        sCall a;
        auto p = std::make_unique<cUceProgress>();
        setParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER);
        setParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION);
        p->m_redirectingParty.m_numberPresent = 1;
        p->m_redirectingParty.m_numInfo = qsigtest::numInfo("2002");
        p->m_redirectingReason = UCE_REDIRECT_REASON_BUSY;
        p->m_notificationSubscriptionOption = c.option;
        p->m_eventType = UCE_CALL_FORWARDED;
        const Bytes sent = a.send(base(p));
        ASSERT_FALSE(sent.empty());

        sCall b;
        b.facade.setCallState(SMFacade::Delivered);
        auto got = std::make_unique<cUceProgress>();
        const cLibraryLines lines;
        EXPECT_EQ(receive(b, peerView(sent), *got), c.passedOn);
        const std::vector<std::string> found = lines.with("FACILITY contained divLeg1");
        ASSERT_EQ(found.size(), c.passedOn ? 0u : 1u);
        for (const std::string& t : found)
        {
            EXPECT_EQ(t.rfind("[INFO: qtunnel_", 0), 0u) << t;
            EXPECT_EQ(t.substr(t.find(']')), line) << t;
        }
        // The platform's line only, not the facade's.
        EXPECT_FALSE(b.facade.traced("FACILITY contained divLeg1"));
    }
}

// The audio-only warning of a media information goes out as SIP header
// transport and comes back into the other call's media information.
TEST(LnqtmFacility, AudioOnlyBothWays)
{
    sCall a;
    auto m = std::make_unique<cUceMediaInfo>();
    setParam(*m, UCE_MSGPARAM_EXT2_BITWISEDATA);
    m->m_mediaFlags = UCE_MEDIA_FLAG_AUDIO_ONLY;
    const Bytes sent = a.send(base(m));
    ASSERT_FALSE(sent.empty());

    sCall b;
    auto got = std::make_unique<cUceMediaInfo>();
    receive(b, peerView(sent), *got);
    EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_EXT2_BITWISEDATA));
    EXPECT_NE(got->m_mediaFlags & UCE_MEDIA_FLAG_AUDIO_ONLY, 0);
}
// An intrusion announced in the Lintra-N facility: the engine's invoke
// goes out as a PNSF with the notification mark and comes back as the
// same intrusion, asking for the intrusion service; the facility's names
// are then not taken.
TEST(LnqtmFacility, IntrusionBothWays)
{
    sCall a;
    auto inv = std::make_unique<cUceMultiWayCallInfo>();
    inv->m_info.m_multiWayCallInfoType = UCE_MWCI_INTRUSION_INVOKE;
    inv->m_info.m_mwciSpeData.m_intrusion.m_intrusionKind = 1;
    inv->m_info.m_mwciSpeData.m_intrusion.m_valid = 1;
    const Bytes sent = a.send(base(inv));
    ASSERT_FALSE(sent.empty());

    sCall b;
    auto got = std::make_unique<cUceMultiWayCallInfo>();
    receive(b, peerView(sent), *got);
    EXPECT_EQ(got->m_info.m_multiWayCallInfoType, UCE_MWCI_INTRUSION_INVOKE);
    EXPECT_EQ(got->m_info.m_mwciSpeData.m_intrusion.m_intrusionKind, 1);
    EXPECT_EQ(got->m_info.m_mwciSpeData.m_intrusion.m_valid, 1);
    EXPECT_EQ(got->m_svcInitRequest.m_startService, 1);
    EXPECT_EQ(got->m_svcInitRequest.m_startServiceId, LNQTM::SERVICE_INTRUSION);
    EXPECT_TRUE(b.facade.traced("RX-FACILITY: Lintra-N Names/Numbers ignored because MWCI type is already set"));

    // Without the intrusion the connected name of the facility makes a
    // display update.
    sCall c;
    const Bytes name{0x7C, 0x04, 0x80, 'E', 'v', 'a'};
    auto update = std::make_unique<cUceMultiWayCallInfo>();
    receive(c, facilityMessage({facility(4, qsigtest::proprietaryOperation(0), qsigtest::lintraNArgument({}, name),
                                         Q932::IAPDU_DISCARD)}),
            *update);
    EXPECT_EQ(update->m_info.m_multiWayCallInfoType, UCE_MWCI_DISPLAY_UPDATE);
    EXPECT_EQ(std::string(update->m_info.m_displayInfo.m_nameInfo.m_name), "Eva");
}
// A Lintra-N facility whose PNSF is no intrusion request, on a multi-way
// call information that an earlier operation made an intrusion: its
// classmarks still go into the intrusion's classmarks.
TEST(LnqtmFacility, IntrusionClassmarksFromALaterPnsf)
{
    sCall b;
    Bytes contents;
    sMWCIIntrusionData answered{};
    answered.m_intrusionKind = 1;
    LNQTM::add_pnsf_intrusion_response(UCE_MWCI_INTRUSION_INVOKE_RESP, &answered, contents, &b.facade);
    sClassmarks marks{};
    marks.classmarks = UCE_CLASSMARK_HOLD_NOT_ALLOWED;
    LNQTM::add_classmarks(&b.facade, &marks, contents);
    auto got = std::make_unique<cUceMultiWayCallInfo>();
    got->m_info.m_multiWayCallInfoType = UCE_MWCI_INTRUSION_INVOKE;
    const cLibraryLines lines;
    receive(b, facilityMessage({facility(4, qsigtest::proprietaryOperation(0), qsigtest::lintraNArgument({}, contents),
                                         Q932::IAPDU_DISCARD)}),
            *got);
    EXPECT_EQ(got->m_info.m_multiWayCallInfoType, UCE_MWCI_INTRUSION_INVOKE);
    EXPECT_TRUE(hasParam(got->m_info, UCE_MSGPARAM_EXT2_CLASS_MARK));
    EXPECT_NE(got->m_info.m_classMarks.classmarks & UCE_CLASSMARK_HOLD_NOT_ALLOWED, 0u);
    EXPECT_EQ(lines.with("] UceMWCInfo(IntrusionData) classmarks: 0x").size(), 1u);
}
// The call identity travels with a Facility and with multi-way call
// information, both ways; a message of another kind gets none.
TEST(LnqtmFacility, CallIdentityBothWays)
{
    auto out = std::make_unique<cUceFacility>();
    setParam(*out, UCE_MSGPARAM_EXT2_GID_DATA);
    setParam(*out, UCE_MSGPARAM_EXT2_TID_DATA);
    out->m_gidData.globalCallIDSequence = 77;
    std::strcpy(out->m_gidData.m_node, "1-2-3");
    out->m_tidData.threadIDSequence = 78;
    std::strcpy(out->m_tidData.m_node, "1-2-4");
    sCall a;
    const Bytes sent = a.send(base(out));
    ASSERT_FALSE(sent.empty());

    sCall b;
    cUceFacility fac;
    receive(b, peerView(sent), fac);
    EXPECT_TRUE(hasParam(fac, UCE_MSGPARAM_EXT2_GID_DATA));
    EXPECT_TRUE(hasParam(fac, UCE_MSGPARAM_EXT2_TID_DATA));
    EXPECT_EQ(fac.m_gidData.globalCallIDSequence, 77);
    EXPECT_STREQ(fac.m_tidData.m_node, "1-2-4");
    auto mwc = std::make_unique<cUceMultiWayCallInfo>();
    receive(b, peerView(sent), *mwc);
    EXPECT_EQ(mwc->m_info.m_tidData.threadIDSequence, 78);
    EXPECT_TRUE(hasParam(mwc->m_info, UCE_MSGPARAM_EXT2_GID_DATA));
    auto p = std::make_unique<cUceProgress>();
    receive(b, peerView(sent), *p);
    EXPECT_TRUE(b.facade.traced("RX FACILITY: Fail to set GID and TID. Unexpected UCE message type"));
}

// A flash hook takes the reverse charge away and sends the Facility's class
// marks in the Lintra-N facility; the platform lines tell the notification
// presence bit and the Facility type. Another type sends no class marks.
TEST(LnqtmFacility, FlashHookSendsTheClassMarks)
{
    struct sCase
    {
        int32_t type;
        bool notificationBit;
        const char* presence;
        bool flashHook;
    };
    const sCase cases[] = {{LNQTM::FACILITY_TYPE_FLASH_HOOK, true, "32768", true},
                           {LNQTM::FACILITY_TYPE_NOTIFICATION, false, "0", false}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        auto out = std::make_unique<cUceFacility>();
        out->m_facilityCallInfoType = c.type;
        out->m_notificationIndicator = 121;
        if (c.notificationBit)
            setParam(*out, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
        setParam(*out, UCE_MSGPARAM_EXT2_CLASS_MARK);
        out->m_classMarks.classmarks = UCE_CLASSMARK_EXTERNAL_CALL;
        sCall a;
        a.facade.setReverseChargeAllowed(true);
        const Bytes sent = a.send(base(out));
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(hex(sent).substr(hex(sent).size() - 8), "27 01 F9") << hex(sent);
        EXPECT_EQ(a.facade.getReverseChargeAllowed(), !c.flashHook);
        EXPECT_EQ(a.facade.traced("Uce_Facility type is UCE_FACILITY_TYPE_FLASHHOOK: setting reverse charge to Not "
                                  "Allowed"),
                  c.flashHook);
        EXPECT_TRUE(a.facade.tracedFrom(
            "INFO", "facility", std::string("TX the value of uce_facility.m_UceFacilityData.m_existingMsgParameters=") +
                                    c.presence));
        EXPECT_TRUE(a.facade.tracedFrom("INFO", "facility",
                                        "TX the value of facility.m_facilityCallInfoType=" + std::to_string(c.type)));
        // The peer reads the class marks back from the Lintra-N facility
        // (taken into a progress: a Facility body keeps none).
        sCall b;
        auto got = std::make_unique<cUceProgress>();
        receive(b, peerView(sent), *got);
        EXPECT_EQ(hasParam(*got, UCE_MSGPARAM_EXT2_CLASS_MARK), c.flashHook);
        if (c.flashHook)
        {
            EXPECT_NE(got->m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL, 0u);
        }
    }
}

// ccCancel and ccExecPossible with both numbers record them for transit.
TEST(LnqtmFacility, CallCompletionNumbersForTransit)
{
    const ASN1::BEREncoded full = ASN1::BEREncoded::make(
        0xA0, std::vector<ASN1::BEREncoded>{qsigtest::publicNumber("3001"), qsigtest::publicNumber("2001")});
    for (int op : {28, 29})
    {
        sCall b;
        auto req = std::make_unique<cUceInfoRequest>();
        LNQTM::cSIPQ_NumberFields fields;
        LNQTM::process_facility(Q931::ITU_Message(facilityMessage({facility(9, ASN1::Integer(op), full)})),
                                reinterpret_cast<cUceBaseMsg*>(req.get()), &fields, &b.facade);
        ASSERT_EQ(fields.getCount(), 2) << op;
        EXPECT_EQ(fields.getField(0)->m_kind, 3) << op;
        EXPECT_EQ(fields.getField(0)->m_value, op);
        EXPECT_EQ(fields.getField(1)->m_position, 1);
        EXPECT_EQ(std::string(fields.getField(1)->m_number.m_number.getDn()), "2001");
        LNQTM::cSIPQ_NumberFields none;
        const ASN1::BEREncoded one = ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{qsigtest::publicNumber("3001")});
        LNQTM::process_facility(Q931::ITU_Message(facilityMessage({facility(9, ASN1::Integer(op), one)})),
                                reinterpret_cast<cUceBaseMsg*>(req.get()), &none, &b.facade);
        EXPECT_EQ(none.getCount(), 0) << op;
        EXPECT_TRUE(b.facade.traced(op == 28 ? "ccCancel: Invalid Format" : "ccExecPossible: Invalid Format"));
    }
}
}  // namespace facilitytest
