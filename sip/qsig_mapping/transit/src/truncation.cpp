// Operation removal for endpoints that take only standard QSIG.
#include "LnqtmTruncation.h"

#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "Q931Message.h"

#include <algorithm>
#include <memory>
#include <string>

namespace LNQTM
{
namespace
{
using tDropTest = bool (QsigOnlyEndpoint::*)(Q932::FacilityIE&, sSegmentedAPDUField&, SMFacade*);

// The size given in the traces is that of the whole Facility element, even when a single component
// led to its removal.
std::string ieSize(const Q932::FacilityIE& element) { return std::to_string(element.octets().size()); }

// A segment invoke: true while more segments are awaited (the element is
// dropped); when the sequence completes, the element becomes the
// reassembled component and false is returned.
bool handleSegment(Q932::FacilityIE& element, sSegmentedAPDUField& segments, SMFacade* facade)
{
    if (handle_apduSegmentation(element, segments, facade) != 0)
        return true;
    const std::unique_ptr<Q932::RoseAPDU> whole = getAssembledOperation(segments);
    // The extension is held in a local because the constructor takes its address, which has to
    // stay valid during the call. A null pointer stands for no extension.
    const ASN1::BEREncoded nfe = segments.m_hasExtension ? segments.m_extension : ASN1::BEREncoded();
    element = Q932::FacilityIE(segments.m_hasExtension ? &nfe : nullptr,
                               static_cast<Q932::Interpretations>(segments.m_interpretation), *whole);
    // The reset has to wait until the element is built, since extension and interpretation are
    // read from the same state. After it, the next sequence starts empty.
    initSegmentedAPDUField(segments);
    return false;
}

bool isSegment(const Q932::RoseInvoke& invoke)
{
    return ASN1::sameValue(invoke.operation(), NQ_Operation(LNQ_OP_APDU_SEGMENT));
}

// The proprietary operation number of an operation value, -1 for none.
int64_t proprietaryNumber(const ASN1::BEREncoded& operation)
{
    // Integer operation values give -1, and so does an identifier no longer than the prefix,
    // because the number is the one octet behind the prefix.
    if (operation.identifier() != ASN1::TAG_OBJECT_IDENTIFIER || operation.Length() <= sizeof NQ_PREFIX ||
        !std::equal(std::begin(NQ_PREFIX), std::end(NQ_PREFIX), operation.contents()))
        return -1;
    return operation.contents()[sizeof NQ_PREFIX];
}

// The walk shared by both removals, with the test passed in as a member pointer. One segment state
// serves all Facility elements of the message, so a sequence can spread over several of them. The
// body is replaced after the last element, so an exception leaves it unchanged.
void rewrite(std::vector<uint8_t>& body, SMFacade* facade, QsigOnlyEndpoint& endpoint, tDropTest drop)
{
    const Q931::ITU_Message original(body);
    Q931::ITU_Message rewritten(original.octets()[0], original.CRV(), original.Type());
    sSegmentedAPDUField segments;
    initSegmentedAPDUField(segments);
    for (int i = 0; i < original.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = original.IE(i);
        if (ie.Id() != Q931::IE_FACILITY)
        {
            rewritten.AddIE(ie);
            continue;
        }
        Q932::FacilityIE element(ie);
        // The test may replace the element as well as judge it. For an operation in three
        // segments, the first two elements are dropped and the third is added holding the
        // reassembled operation, if that is to be kept.
        if (!(endpoint.*drop)(element, segments, facade))
            addFacilityIE(rewritten, element, facade);
    }
    body = rewritten.octets();
}
}  // namespace

// An operation not in the list counts as removable, so an empty list reserves nothing.
bool QsigOnlyEndpoint::IsReservedLNQOperation(int32_t operation) const
{
    return std::find(m_reservedLNQOperations.begin(), m_reservedLNQOperations.end(), operation) !=
           m_reservedLNQOperations.end();
}

bool QsigOnlyEndpoint::IsReservedQsigOperation(int32_t operation) const
{
    return std::find(m_reservedQsigOperations.begin(), m_reservedQsigOperations.end(), operation) !=
           m_reservedQsigOperations.end();
}

// One removable component condemns the whole element, because elements are dropped whole. The loop
// still runs on after a hit, so further components are traced too. Results, errors and rejects
// count as removable here, whatever operation they answer.
bool QsigOnlyEndpoint::IsRemovableLNQOperation(Q932::FacilityIE& element, sSegmentedAPDUField& segments,
                                               SMFacade* facade)
{
    bool drop = false;
    for (int n = 0; n < element.numComponents(); ++n)
    {
        std::unique_ptr<Q932::RoseAPDU> component = element.operation(n);
        const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
        if (invoke == nullptr)
        {
            facade->Trace(SMFacade::TraceInfo, ("FRN3116: Lintra-NQ Rose.RR, Rose.RE or Rose.REJ is found! QSIG MIME "
                                                "will be truncated by size " +
                                                ieSize(element))
                                                   .c_str());
            drop = true;
            continue;
        }
        // Tested before the operation number, so that a segment is judged by what it carries and
        // not by the segment operation itself.
        if (isSegment(*invoke))
        {
            if (handleSegment(element, segments, facade))
                return true;
            // The reassembled component stands in the element now.
            return IsRemovableLNQOperation(element, segments, facade);
        }
        const int64_t number = proprietaryNumber(invoke->operation());
        // Operations without the proprietary prefix give -1 and are kept by this test; standard
        // operations are left to IsRemovableQsigOperation.
        if (number >= 0 && !IsReservedLNQOperation(static_cast<int32_t>(number)))
        {
            facade->Trace(SMFacade::TraceInfo, ("FRN3116: Lintra-NQ operation [" + std::to_string(number) +
                                                "] is found!  QSIG MIME will be truncated by size " + ieSize(element))
                                                   .c_str());
            drop = true;
        }
    }
    return drop;
}

// Judges invokes with an integer operation value. Unlike in the proprietary test, results, errors
// and rejects do not cause removal.
bool QsigOnlyEndpoint::IsRemovableQsigOperation(Q932::FacilityIE& element, sSegmentedAPDUField& segments,
                                                SMFacade* facade)
{
    bool drop = false;
    for (int n = 0; n < element.numComponents(); ++n)
    {
        std::unique_ptr<Q932::RoseAPDU> component = element.operation(n);
        const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
        // Segments are put together before the interpretation is looked at, so the clear-call rule
        // below applies to the reassembled element.
        if (invoke != nullptr && isSegment(*invoke))
        {
            if (handleSegment(element, segments, facade))
                return true;
            return IsRemovableQsigOperation(element, segments, facade);
        }
        // An element whose interpretation asks for the call to be cleared is kept whatever it
        // contains. The interpretation belongs to the element, so this is settled at the first
        // component that is not a segment.
        if (element.interpretation() == Q932::IAPDU_CLEAR_CALL)
            return false;
        if (invoke == nullptr)
            continue;
        const ASN1::BEREncoded operation = invoke->operation();
        if (operation.identifier() != ASN1::TAG_INTEGER)
            continue;
        const int64_t value = operation.intValue();
        // With 0 to 3 reserved, as for QOETalmond300, an invoke of operation 3 stays and one of
        // operation 4 takes its element out.
        if (!IsReservedQsigOperation(static_cast<int32_t>(value)))
        {
            facade->Trace(SMFacade::TraceInfo, ("FRN3116: discard or reject QSIG [" + std::to_string(value) +
                                                "] is found! QSIG MIME will be truncated by size " + ieSize(element))
                                                   .c_str());
            drop = true;
        }
    }
    return drop;
}

void QsigOnlyEndpoint::RemoveLNQOperations(std::vector<uint8_t>& body, SMFacade* facade)
{
    rewrite(body, facade, *this, &QsigOnlyEndpoint::IsRemovableLNQOperation);
}

void QsigOnlyEndpoint::RemoveOperationWithDiscardIAPDU(std::vector<uint8_t>& body, SMFacade* facade)
{
    rewrite(body, facade, *this, &QsigOnlyEndpoint::IsRemovableQsigOperation);
}

// The default treatment removes proprietary operations whatever the size of the body; standard
// operations stay.
void QsigOnlyEndpoint::TransformMIME(std::vector<uint8_t>& body, SMFacade* facade)
{
    RemoveLNQOperations(body, facade);
}

QOETalmond300::QOETalmond300() { m_reservedQsigOperations = {0, 1, 2, 3}; }

void QOETalmond300::TransformMIME(std::vector<uint8_t>& body, SMFacade* facade)
{
    RemoveLNQOperations(body, facade);
    // The size is measured after the proprietary operations are gone, so standard ones are given
    // up only when that was not enough. A body exactly at the limit is left as it is, and the size
    // is not checked again after the second removal.
    if (body.size() > TALMOND300_LIMIT)
        RemoveOperationWithDiscardIAPDU(body, facade);
}
}  // namespace LNQTM
