// The dispatch of received ROSE components to the mappers' handler tables,
// and the reassembly of segmented components.
#include "RoseDispatch.h"

#include "LnqtmNumberExtract.h"
#include "LnqtmNumberFields.h"

#include "Lnqtm.h"
#include "LnqtmConv.h"
#include "LnqtmTraces.h"

#include <cstdio>
#include <string>

namespace LNQTM
{
namespace
{
// The source name of the reception lines of the platform trace.
constexpr const char* kReceiveSource = "rose_invoke";
// Upper bound for the number of segments a peer may announce after the first, which limits one
// component to 65 segments.
constexpr int32_t kMaxFollowingSegments = 64;

bool isRoseTag(uint8_t tag)
{
    return tag == Q932::INVOKE_tag || tag == Q932::RETURN_RESULT_tag || tag == Q932::RETURN_ERROR_tag ||
           tag == Q932::REJECT_tag;
}

// The operation can be read only from an invoke object, hence the cast. Results, errors and
// rejects give false and go straight to the dispatch.
bool isSegmentInvoke(const Q932::RoseAPDU& component)
{
    const auto* inv = dynamic_cast<const Q932::RoseInvoke*>(&component);
    return inv != nullptr && ASN1::sameValue(inv->operation(), NQ_Operation(LNQ_OP_APDU_SEGMENT));
}
}  // namespace

// Builds the operation value as an object identifier from the NQ_PREFIX octets and the number.
// QsigOperation below gives a plain integer instead, so a table row must be made with the function
// that fits the form the peer sends.
ASN1::BEREncoded NQ_Operation(unsigned int number)
{
    return ASN1::ObjectIdentifier(std::vector<uint8_t>(std::begin(NQ_PREFIX), std::end(NQ_PREFIX)), number);
}

// The whole identifier is in the constant, so no number is added.
ASN1::BEREncoded LI_Operation()
{
    return ASN1::BEREncoded::make(ASN1::TAG_OBJECT_IDENTIFIER,
                                  std::vector<uint8_t>(std::begin(LI_HI3_OID), std::end(LI_HI3_OID)));
}

ASN1::BEREncoded QsigOperation(int number)
{
    return ASN1::Integer(number);
}

ASN1::BEREncoded encodeQsigRoseOperationValue(eQsigOperations operation)
{
    return ASN1::Integer(static_cast<int>(operation));
}

ASN1::BEREncoded encodeNqRoseOperationValue(eLNQOperations operation)
{
    return NQ_Operation(static_cast<unsigned int>(operation));
}

ASN1::BEREncoded encodeNqRoseExtOperationValue(unsigned int operation) { return NQ_Operation(operation); }

// All rows start as Null rows, and the walk in proc_apdu stops at the first of these. At least one
// row is made, so even a table of room 0 has its end mark.
cInvokeTable::cInvokeTable(std::size_t room) : m_rows(room < 1 ? 1 : room, RoseOperationEntry{ASN1::Null(), nullptr})
{
}

bool cInvokeTable::addInvokeRow(const ASN1::BEREncoded& operation, tInvokeHandler handler)
{
    // The last row stays free as the end mark: a table of room 4 takes 3 operations and refuses
    // the fourth. An empty or Null operation is refused as well, since a Null row would end the
    // walk before the rows behind it. A null handler is accepted here and fails at dispatch.
    if (m_used + 1 >= m_rows.size() || operation.empty() || operation.identifier() == ASN1::TAG_NULL)
        return false;
    m_rows[m_used++] = RoseOperationEntry{operation, handler};
    return true;
}

// Builds the typed object for the component's tag, parses it and then calls the matching handler,
// so a handler does not run on a component whose parse threw. Logic errors from here are caught
// and traced in proc_apdu.
void RoseResultEntry::execute(const Q932::RoseAPDU& component, void* context) const
{
    switch (component.identifier())
    {
    case Q932::RETURN_RESULT_tag:
    {
        // A kind may have a row and still lack one of its three handlers; the exception makes
        // proc_apdu trace this and return false.
        if (m_result == nullptr)
            throw std::logic_error("NULL handler for ReturnResult (RR)");
        const Q932::RoseRetResult rr{ASN1::Constructed(component)};
        rr.parse();
        m_result(rr, context);
        break;
    }
    case Q932::RETURN_ERROR_tag:
    {
        if (m_error == nullptr)
            throw std::logic_error("NULL handler for ReturnError (RE)");
        const Q932::RoseRetError re{ASN1::Constructed(component)};
        re.parse();
        m_error(re, context);
        break;
    }
    case Q932::REJECT_tag:
    {
        if (m_reject == nullptr)
            throw std::logic_error("NULL handler for Reject (REJ)");
        const Q932::RoseReject rej{ASN1::Constructed(component)};
        rej.parse();
        m_reject(rej, context);
        break;
    }
    default: break;
    }
}

// Returns true only when a handler was found and ran without a logic error. False covers unknown,
// passed on and failed components alike. The facade must not be null.
bool proc_apdu(const Q932::RoseAPDU& component, unsigned int interpretation, const RoseOperationEntry* invokes,
               SMFacade* facade, void* context, const RoseResultEntry* results)
{
    const uint8_t tag = component.identifier();
    const uint16_t invokeId = component.id();
    switch (tag)
    {
    case Q932::INVOKE_tag:
    {
        const auto* inv = dynamic_cast<const Q932::RoseInvoke*>(&component);
        // The linked id is read before any row is looked at: one that cannot
        // be read fails the component in the walk, answered by no handler and
        // by no interpretation.
        const unsigned int linkedId = inv != nullptr && inv->hasLinkedID() ? inv->linkedID() : 0;
        if (inv != nullptr && invokes != nullptr)
        {
            const ASN1::BEREncoded op = inv->operation();
            // The table has no length, so it must end in a Null row. The first row with the same
            // operation is the only one tried, even if its handler fails.
            for (const RoseOperationEntry* row = invokes; row->m_operation.identifier() != ASN1::TAG_NULL; ++row)
            {
                if (!ASN1::sameValue(row->m_operation, op))
                    continue;
                // Only logic errors are caught here. Other exceptions leave proc_apdu and are
                // caught for the component in processFacilityIE.
                try
                {
                    // The argument is copied first: an invoke without one
                    // fails here, before any handler is looked at.
                    const ASN1::BEREncoded argument = inv->argument();
                    if (row->m_handler == nullptr)
                        throw std::logic_error("NULL Handler for Invoke");
                    // The handler gets the operation from the table row. A linked id of 0 stands
                    // for an invoke without one.
                    row->m_handler(row->m_operation, invokeId, linkedId, argument, context);
                }
                catch (const std::logic_error& e)
                {
                    facade->Trace(SMFacade::TraceSevere,
                                  (std::string("Failed to process ") + operationToStr(op) + ": " + e.what()).c_str());
                    // A known operation that fails ends here, before followIAPDUforResponse, so
                    // the interpretation is applied only to invokes without a matching row.
                    return false;
                }
                return true;
            }
        }
        // Answered as the interpretation asks; passing through, its numbers
        // are recorded for transit.
        followIAPDUforResponse(interpretation, invokeId, facade);
        if (cSIPQ_NumberFields* fields = activeNumberFields())
            parseQSIGNumberFields_apdu(facade, tag, component, *fields);
        return false;
    }
    case Q932::RETURN_RESULT_tag:
    case Q932::RETURN_ERROR_tag:
    case Q932::REJECT_tag:
    {
        // A result carries no reliable hint of its handler, so its kind is looked up from the id
        // of the invoke it answers. Without a result table the lookup is left out and the
        // component just passes.
        const SMFacade::eRoseOperation kind = results != nullptr ? facade->invokeIdToOperation(invokeId)
                                                                 : SMFacade::RoseNone;
        // The table ends at a row of kind RoseNone. An id without a known kind skips the loop
        // altogether.
        for (const RoseResultEntry* row = results; kind != SMFacade::RoseNone && row->m_kind != SMFacade::RoseNone;
             ++row)
        {
            if (row->m_kind != kind)
                continue;
            try
            {
                row->execute(component, context);
            }
            catch (const std::logic_error& e)
            {
                facade->Trace(SMFacade::TraceSevere,
                              (std::string("Failed to process ") + roseOperationName(kind) + ": " + e.what()).c_str());
                return false;
            }
            return true;
        }
        // No table, no kind or no row of it: the component passes, its
        // numbers recorded for transit.
        if (cSIPQ_NumberFields* fields = activeNumberFields())
            parseQSIGNumberFields_apdu(facade, tag, component, *fields);
        return false;
    }
    default: facade->Trace(SMFacade::TraceSevere, "Invalid APDU received -- ignored!"); return false;
    }
}

// Handles the components of one element in order. A failure makes the result false but does not
// stop the loop, so later components still reach their handlers. The segment record belongs to the
// caller and must last from one element to the next, as a segmented component arrives in several.
bool processFacilityIE(const Q932::FacilityIE& element, const RoseOperationEntry* invokes, SMFacade* facade,
                       void* context, sSegmentedAPDUField& segments, const RoseResultEntry* results)
{
    bool ok = true;
    for (int i = 0; i < element.numComponents(); ++i)
    {
        try
        {
            // A component of no ROSE kind is refused here, as the dispatch
            // refuses any other tag: the codec makes no object of it.
            if (!isRoseTag(element.componentTag(i)))
            {
                facade->Trace(SMFacade::TraceSevere, "Invalid APDU received -- ignored!");
                ok = false;
                continue;
            }
            std::unique_ptr<Q932::RoseAPDU> component = element.operation(i);
            unsigned int interpretation = static_cast<unsigned int>(element.interpretation());
            if (isSegmentInvoke(*component))
            {
                // State 1 means that more segments are awaited: nothing is dispatched yet, and the
                // result is not made false. State 0 means that the component is whole; another
                // value means that reassembly was given up.
                const int state = handle_apduSegmentation(element, segments, facade);
                if (state == 1)
                    continue;
                if (state != 0)
                {
                    // The peer knows the component by the invoke id of its
                    // first segment, not by the segmentation's APDU id.
                    facade->AddRejectedOperation(segments.m_firstInvokeId != 0 ? segments.m_firstInvokeId
                                                                               : component->id());
                    ok = false;
                    continue;
                }
                // The rebuilt component takes the place of the segment invoke and goes through the
                // normal dispatch. Its interpretation is that of the first segment, since
                // addSegments marks the later ones as discard.
                component = getAssembledOperation(segments, facade);
                interpretation = segments.m_interpretation;
            }
            if (!proc_apdu(*component, interpretation, invokes, facade, context, results))
                ok = false;
        }
        catch (const std::exception& e)
        {
            // The try block lies inside the loop, so an exception costs only the component that
            // raised it.
            facade->Trace(SMFacade::TraceError, (std::string("Failed to process a ROSE component: ") + e.what()).c_str());
            ok = false;
        }
    }
    return ok;
}

void initSegmentedAPDUField(sSegmentedAPDUField& field)
{
    field = sSegmentedAPDUField{};
}

// Adds one segment to the record. Returns 1 while more are to come, 0 when the payload is complete
// and 2 when the segment does not fit or cannot be read. A nonzero m_remaining marks a reassembly
// in progress.
int handle_apduSegmentation(const Q932::FacilityIE& element, sSegmentedAPDUField& field, SMFacade* facade)
{
    try
    {
        const std::unique_ptr<Q932::RoseAPDU> component = element.operation(0);
        const auto* inv = dynamic_cast<const Q932::RoseInvoke*>(component.get());
        if (inv == nullptr)
        {
            // Only an invoke-tagged component that does not read as one is
            // traced, and it leaves the record as it was; any other kind
            // abandons the reassembly quietly.
            if (component->identifier() != Q932::INVOKE_tag)
            {
                field.m_remaining = 0;
                return 2;
            }
            sourceTrace(facade, SMFacade::TraceError, kReceiveSource, __LINE__, "handle_apduSegmentation: Not valid operation");
            return 2;
        }
        if (!ASN1::sameValue(ASN1::Primitive(inv->operation()), NQ_Operation(LNQ_OP_APDU_SEGMENT)) ||
            !inv->hasArgument())
            throw std::logic_error("ROSE.inv-Invalid operation");
        const ASN1::Constructed argument(inv->argument());
        const ASN1::Constructed header(argument.Subfield(0));
        if (header.tagNumber() != 0 || header.tagClass() != ASN1::CLASS_CONTEXT)
            throw std::logic_error("incorrect segmentedAPDU header");
        const ASN1::BEREncoded id = header.Subfield(0);
        const ASN1::BEREncoded first = header.Subfield(1);
        const ASN1::BEREncoded following = header.Subfield(2);
        // The boolean must have exactly one octet, because that octet is read below without a
        // further test.
        if (id.identifier() != ASN1::TAG_INTEGER || first.identifier() != ASN1::TAG_BOOLEAN ||
            first.Length() != 1 || following.identifier() != ASN1::TAG_INTEGER)
            throw std::logic_error("incorrect segmentedAPDU header");
        // Only the low 16 bits are kept, so an id of 0x12345 is compared as 0x2345 in all
        // segments.
        const uint16_t originalId = static_cast<uint16_t>(id.intValue() & 0xFFFF);
        const int64_t followingSegments = following.intValue();
        // The range is tested on the 64-bit value, before the casts to 32 bits could change it.
        if (followingSegments < 0 || followingSegments > kMaxFollowingSegments)
            throw std::logic_error("incorrect segmentedAPDU header");
        int result = 1;
        if (first.contents()[0] != 0)
        {
            // A new first segment while others are still awaited gives up both: the old reassembly
            // ends, and the new segment is not taken either.
            if (field.m_remaining != 0)
            {
                field.m_remaining = 0;
                return 2;
            }
            // Clears what an earlier component left behind, its payload above all, before the new
            // values are stored.
            initSegmentedAPDUField(field);
            field.m_remaining = static_cast<int32_t>(followingSegments);
            field.m_originalId = originalId;
            field.m_interpretation = static_cast<uint32_t>(element.interpretation());
            // Kept because later segments have invoke ids of their own; processFacilityIE needs
            // this one to reject the component.
            field.m_firstInvokeId = inv->id();
            const ASN1::BEREncoded nfe =
                element.nfeOffset() > 0 ? ASN1::BEREncoded(element.nfe()) : ASN1::BEREncoded();
            field.m_hasExtension = !nfe.empty();
            field.m_extension = nfe;
            // A first segment that announces none to follow is the whole.
            result = followingSegments == 0 ? 0 : 1;
        }
        else
        {
            // A later segment must belong to the same component and count down by exactly one.
            // After a first segment announcing 2, the next must say 1 and the last 0; a lost,
            // repeated or swapped segment breaks the count and ends the reassembly.
            if (field.m_remaining == 0 || originalId != field.m_originalId ||
                followingSegments != field.m_remaining - 1)
            {
                field.m_remaining = 0;
                return 2;
            }
            field.m_remaining = static_cast<int32_t>(followingSegments);
            result = followingSegments == 0 ? 0 : 1;
        }
        const ASN1::BEREncoded data = argument.Subfield(1);
        // The size is tested before the octets are added, so the payload cannot grow past
        // MAX_PAYLOAD.
        if (data.tagNumber() != 1 || data.tagClass() != ASN1::CLASS_CONTEXT || data.isConstructed() ||
            field.m_payload.size() + data.Length() > sSegmentedAPDUField::MAX_PAYLOAD)
        {
            sourceTrace(facade, SMFacade::TraceError, kReceiveSource, __LINE__,
                        "handle_apduSegmentation: incorrect segmentedAPDU payload");
            // Only the counter is cleared. The first invoke id stays in the record, where the
            // caller reads it for the rejection.
            field.m_remaining = 0;
            return 2;
        }
        field.m_payload.insert(field.m_payload.end(), data.contents(), data.contents() + data.Length());
        field.m_complete = result == 0;
        sourceTrace(facade, SMFacade::TraceInfo, kReceiveSource, __LINE__,
                    "-- Found APDU Segmentation: firstSegment=" + std::to_string(first.contents()[0] != 0 ? 1 : 0) +
                        ", originalAPDUid=" + std::to_string(originalId) +
                        ", followingSegments=" + std::to_string(followingSegments));
        sourceTrace(facade, SMFacade::TraceInfo, kReceiveSource, __LINE__,
                    "***** Re-Assembly OrigAPDU: SegAPDU length=" + std::to_string(data.Length()) +
                        ", total payload size so far=" + std::to_string(field.m_payload.size()));
        return result;
    }
    catch (const std::logic_error& e)
    {
        // Reading errors in the header or argument end the reassembly as a wrong sequence does, so
        // segments that follow are refused until a new first one arrives.
        sourceTrace(facade, SMFacade::TraceError, kReceiveSource, __LINE__, std::string("handle_apduSegmentation: ") + e.what());
        field.m_remaining = 0;
        return 2;
    }
}

std::unique_ptr<Q932::RoseAPDU> getAssembledOperation(const sSegmentedAPDUField& field, SMFacade* facade)
{
    if (field.m_payload.empty())
        throw std::logic_error("Orig APDU Rose Invalid");
    const ASN1::BEREncoded whole(field.m_payload);
    // The encoded length must cover the payload exactly; missing or surplus octets mean that the
    // segments do not form one component.
    if (whole.Size() != field.m_payload.size())
        throw std::logic_error("Orig APDU Rose Invalid");
    std::unique_ptr<Q932::RoseAPDU> component;
    switch (whole.identifier())
    {
    case Q932::INVOKE_tag: component = std::make_unique<Q932::RoseInvoke>(whole); break;
    case Q932::RETURN_RESULT_tag: component = std::make_unique<Q932::RoseRetResult>(whole); break;
    case Q932::RETURN_ERROR_tag: component = std::make_unique<Q932::RoseRetError>(whole); break;
    case Q932::REJECT_tag: component = std::make_unique<Q932::RoseReject>(whole); break;
    default:
        {
            char tag[8];
            std::snprintf(tag, sizeof tag, "0x%x", static_cast<unsigned>(whole.identifier()));
            sourceTrace(facade, SMFacade::TraceError, kConvSource, __LINE__, std::string("Orig APDU Rose Invalid tag=") + tag);
        }
        throw std::logic_error("Orig APDU Rose Invalid");
    }
    // The parse runs before the component is returned. If it throws, the object is released and
    // processFacilityIE traces the failure.
    component->parse();
    return component;
}
}  // namespace LNQTM
