// Bodies for QSIG-only endpoints: proprietary operations dropped, then
// standard ones while the body is too long; every other element in place.
#include "LnqtmTruncation.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "Q931Elements.h"
#include "UceRelease.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Q931::ITU_IE invoke(uint16_t id, const ASN1::BEREncoded& op, const ASN1::BEREncoded& arg,
                    Q932::Interpretations interpretation = Q932::IAPDU_REJECT)
{
    return Q932::FacilityIE(nullptr, interpretation, Q932::RoseInvoke(id, op, arg));
}

Bytes body(const std::vector<Q931::ITU_IE>& ies)
{
    Q931::ITU_Message m(0x08, 0x8001, Q931::FACILITY);
    for (const Q931::ITU_IE& ie : ies)
        m.AddIE(ie);
    return m.octets();
}

// The operation values left in a body, in order ("Q<n>" local, "N<n>"
// proprietary, "R" a result).
std::vector<std::string> operationsOf(const Bytes& octets)
{
    std::vector<std::string> out;
    const Q931::ITU_Message m(octets);
    for (int i = 0; i < m.NumIEs(); ++i)
    {
        if (m.IE(i).Id() != Q931::IE_FACILITY)
        {
            out.push_back("IE" + std::to_string(m.IE(i).Id()));
            continue;
        }
        const Q932::FacilityIE f(m.IE(i));
        for (int n = 0; n < f.numComponents(); ++n)
        {
            const auto c = f.operation(n);
            const auto* inv = dynamic_cast<const Q932::RoseInvoke*>(c.get());
            if (inv == nullptr)
                out.push_back("R");
            else if (inv->operation().identifier() == ASN1::TAG_INTEGER)
                out.push_back("Q" + std::to_string(inv->operation().intValue()));
            else
                out.push_back("N" + std::to_string(inv->operation().octets().back()));
        }
    }
    return out;
}

TEST(LnqtmTruncation, OperationsDroppedByPass)
{
    const ASN1::BEREncoded filler = ASN1::OctetString(std::string(150, 'x'));
    const ASN1::BEREncoded small = ASN1::Null();
    const Q931::ITU_IE name = qsigtest::nameInvoke(1, 0, "Anna");
    const Q931::ITU_IE nq = invoke(2, LNQTM::NQ_Operation(0), small);
    const Q931::ITU_IE reroute = invoke(3, ASN1::Integer(19), filler);
    const Q931::ITU_IE divLeg = invoke(4, ASN1::Integer(21), filler, Q932::IAPDU_CLEAR_CALL);
    const Q931::ITU_IE result =
        Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseRetResult(5, ASN1::Integer(0), ASN1::Null()));
    const Q931::ITU_IE cause = Q931::CauseIE(Q931::LOC_USER, 16);
    struct sCase
    {
        const char* what;
        std::vector<Q931::ITU_IE> ies;
        std::vector<std::string> left;
    };
    const sCase cases[] = {
        {"no Facility element", {cause}, {"IE8"}},
        {"a result goes in the first pass", {name, result}, {"Q0"}},
        {"proprietary invoke goes, name stays", {cause, nq, name}, {"IE8", "Q0"}},
        {"long body: callRerouting goes in the second pass", {name, reroute, invoke(6, ASN1::Integer(19), filler)},
         {"Q0"}},
        {"short body: callRerouting stays", {name, invoke(3, ASN1::Integer(19), small)}, {"Q0", "Q19"}},
        {"clear-call interpretation kept", {name, divLeg, reroute}, {"Q0", "Q21"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        Bytes b = body(c.ies);
        LNQTM::QOETalmond300 endpoint;
        endpoint.TransformMIME(b, &facade);
        EXPECT_EQ(operationsOf(b), c.left);
    }
    // A proprietary invoke takes the standard one of its element along.
    cTestFacade facade;
    Bytes b = body({Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT,
                                     std::vector<ASN1::BEREncoded>{Q932::RoseInvoke(7, LNQTM::NQ_Operation(0), small),
                                                                   Q932::RoseInvoke(8, ASN1::Integer(0), small)})});
    LNQTM::QsigOnlyEndpoint plain;
    plain.TransformMIME(b, &facade);
    EXPECT_TRUE(operationsOf(b).empty());
    EXPECT_TRUE(facade.traced("FRN3116: Lintra-NQ operation [0] is found!"));
    // A body without Facility elements is unchanged octet for octet.
    const Bytes untouched = body({cause, Q931::ProgressIE(Q931::LOC_USER, 8)});
    Bytes copy = untouched;
    plain.TransformMIME(copy, &facade);
    EXPECT_EQ(copy, untouched);
}

TEST(LnqtmTruncation, SecondPassOnlyAboveTheLimit)
{
    // A callRerouting invoke padded so that the body is exactly 260 or 261
    // octets after the first pass: only the longer body loses it.
    for (const std::size_t target : {std::size_t{260}, std::size_t{261}})
    {
        Bytes b;
        for (std::size_t pad = 100; pad < 260 && b.size() != target; ++pad)
            b = body({qsigtest::nameInvoke(1, 0, "Anna"),
                      invoke(3, ASN1::Integer(19), ASN1::OctetString(std::string(pad, 'x')))});
        ASSERT_EQ(b.size(), target);
        cTestFacade facade;
        LNQTM::QOETalmond300 endpoint;
        endpoint.TransformMIME(b, &facade);
        const std::vector<std::string> left = target == 260 ? std::vector<std::string>{"Q0", "Q19"}
                                                            : std::vector<std::string>{"Q0"};
        EXPECT_EQ(operationsOf(b), left) << target;
        EXPECT_EQ(facade.traced("FRN3116: discard or reject QSIG [19] is found! QSIG MIME will be truncated by size "),
                  target == 261);
    }
}

TEST(LnqtmTruncation, DropTracesNameTheElementSize)
{
    const Q932::FacilityIE result(nullptr, Q932::IAPDU_REJECT,
                                  Q932::RoseRetResult(5, ASN1::Integer(0), ASN1::Null()));
    const Q932::FacilityIE nq(nullptr, Q932::IAPDU_REJECT, Q932::RoseInvoke(2, LNQTM::NQ_Operation(12), ASN1::Null()));
    const Q932::FacilityIE reroute(nullptr, Q932::IAPDU_REJECT, Q932::RoseInvoke(3, ASN1::Integer(19), ASN1::Null()));
    cTestFacade facade;
    LNQTM::QsigOnlyEndpoint endpoint;
    LNQTM::sSegmentedAPDUField segments;
    LNQTM::initSegmentedAPDUField(segments);
    Q932::FacilityIE element = result;
    EXPECT_TRUE(endpoint.IsRemovableLNQOperation(element, segments, &facade));
    EXPECT_TRUE(facade.traced("FRN3116: Lintra-NQ Rose.RR, Rose.RE or Rose.REJ is found! QSIG MIME will be truncated by size " +
                              std::to_string(result.octets().size())));
    element = nq;
    EXPECT_TRUE(endpoint.IsRemovableLNQOperation(element, segments, &facade));
    EXPECT_TRUE(facade.traced("FRN3116: Lintra-NQ operation [12] is found!  QSIG MIME will be truncated by size " +
                              std::to_string(nq.octets().size())));
    // A reserved proprietary number and a reserved local value are kept.
    endpoint.m_reservedLNQOperations = {12};
    endpoint.m_reservedQsigOperations = {19};
    element = nq;
    EXPECT_FALSE(endpoint.IsRemovableLNQOperation(element, segments, &facade));
    element = reroute;
    EXPECT_FALSE(endpoint.IsRemovableQsigOperation(element, segments, &facade));
    endpoint.m_reservedQsigOperations = {0};
    element = reroute;
    EXPECT_TRUE(endpoint.IsRemovableQsigOperation(element, segments, &facade));
    EXPECT_TRUE(facade.traced("FRN3116: discard or reject QSIG [19] is found! QSIG MIME will be truncated by size " +
                              std::to_string(reroute.octets().size())));
    // A result is no standard operation to drop.
    element = result;
    EXPECT_FALSE(endpoint.IsRemovableQsigOperation(element, segments, &facade));
}

TEST(LnqtmTruncation, SegmentedOperationsReassembledOrDropped)
{
    // A proprietary invoke large enough to be segmented is dropped whole;
    // a large calling name survives both passes, re-segmented.
    for (const bool proprietary : {true, false})
    {
        cTestFacade facade;
        const ASN1::BEREncoded big = ASN1::OctetString(std::string(300, 'y'), 0x80);
        Q931::ITU_Message m(0x08, 0x8001, Q931::FACILITY);
        LNQTM::addFacilityIE(m,
                             Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT,
                                              Q932::RoseInvoke(9, proprietary ? LNQTM::NQ_Operation(117) : ASN1::Integer(0), big)),
                             &facade);
        ASSERT_GT(m.NumIEs(), 1);
        Bytes b = m.octets();
        LNQTM::QOETalmond300 endpoint;
        endpoint.TransformMIME(b, &facade);
        const Q931::ITU_Message out(b);
        if (proprietary)
        {
            EXPECT_EQ(out.NumIEs(), 0);
            continue;
        }
        EXPECT_EQ(out.NumIEs(), m.NumIEs());
        // Read back through the decoder: the name is whole.
        LNQTM::sSegmentedAPDUField segments;
        LNQTM::initSegmentedAPDUField(segments);
        int complete = 1;
        for (int i = 0; i < out.NumIEs() && complete != 0; ++i)
            complete = LNQTM::handle_apduSegmentation(Q932::FacilityIE(out.IE(i)), segments, &facade);
        EXPECT_EQ(complete, 0);
    }
}

TEST(LnqtmTruncation, OutgoingBodiesTruncatedOnlyWhenAsked)
{
    // A tandem FACILITY carrying a proprietary invoke, a callingName and a
    // callRerouting goes on cut down only when truncation is on and the
    // body is longer than 259 octets.
    const ASN1::BEREncoded filler = ASN1::OctetString(std::string(120, 'x'));
    struct sCase
    {
        bool truncate;
        bool longBody;
        std::vector<std::string> left;
    };
    const sCase cases[] = {
        {false, true, {"N117", "Q0", "Q19", "Q19"}},
        {true, true, {"Q0"}},
        {true, false, {"N117", "Q0", "Q19"}},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.clearInterworking();
        facade.setCallState(SMFacade::Active);
        facade.setTruncateMIME(c.truncate);
        std::vector<Q931::ITU_IE> ies{invoke(1, LNQTM::NQ_Operation(117), ASN1::Null()), qsigtest::nameInvoke(2, 0, "Anna"),
                                      invoke(3, ASN1::Integer(19), c.longBody ? filler : ASN1::Null())};
        if (c.longBody)
            ies.push_back(invoke(4, ASN1::Integer(19), filler));
        std::vector<uint8_t> qsig = body(ies);
        cUceRelease carrier;
        carrier.m_messageId = UCE_MSGTYPE_FACILITY;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&carrier), qsig, &facade));
        EXPECT_EQ(operationsOf(qsig), c.left) << c.truncate << c.longBody;
        EXPECT_EQ(facade.traced("FRN3116: QSIG_TRUNCATE_MIME parameter present."), c.truncate && c.longBody);
    }
}
}  // namespace
