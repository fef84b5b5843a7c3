// The dispatch of the ROSE components of a received Facility element to the
// handlers of a message mapper, and the segmentation of components too long
// for one element (the proprietary operation APDU segment).
//
// Each message mapper owns two static tables and hands them with every
// Facility element to processFacilityIE:
// - an invoke table: rows {operation value, handler}, ended by a row whose
//   value is the NULL element and whose handler is null. A row matches an
//   invoke whose operation value has the same tag number, length and
//   contents (class and form are not compared). Rows are added in place
//   (addInvokeRow) by the service mappings when they are loaded.
// - a result table: rows {operation kind, result, error, reject handler},
//   ended by kind 0; the kind of an answer is the facade's
//   invokeIdToOperation of its invoke id.
// An invoke no row takes is answered as the element's interpretation says
// (reject, clear the call, discard), in interworking mode only.
#pragma once

#include "Asn1Ber.h"
#include "Lnqtm.h"
#include "Q932Facility.h"
#include "SMFacade.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Q931
{
class ITU_Message;
}

namespace LNQTM
{
// Invoke handler: the matched row's operation value, the invoke id, the
// linked id (0 none), the argument, the mapper's context (an invoke without
// an argument reaches no handler). Errors are thrown as std::logic_error.
using tInvokeHandler = void (*)(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                                const ASN1::BEREncoded& argument, void* context);
using tResultHandler = void (*)(const Q932::RoseRetResult& result, void* context);
using tErrorHandler = void (*)(const Q932::RoseRetError& error, void* context);
using tRejectHandler = void (*)(const Q932::RoseReject& reject, void* context);

struct RoseOperationEntry
{
    ASN1::BEREncoded m_operation;  // NULL ends the table
    tInvokeHandler m_handler;
};

struct RoseResultEntry
{
    SMFacade::eRoseOperation m_kind;  // 0 ends the table
    tResultHandler m_result;
    tErrorHandler m_error;
    tRejectHandler m_reject;

    // Calls the handler of the component's kind; "NULL handler for
    // ReturnResult (RR)" and the like when the row has none.
    void execute(const Q932::RoseAPDU& component, void* context) const;
};

// An invoke table of room rows (the last stays the end row).
class cInvokeTable
{
public:
    explicit cInvokeTable(std::size_t room);
    // Puts a row in front of the end row; false when the table is full.
    bool addInvokeRow(const ASN1::BEREncoded& operation, tInvokeHandler handler);
    const RoseOperationEntry* rows() const { return m_rows.data(); }

private:
    std::vector<RoseOperationEntry> m_rows;
    std::size_t m_used = 0;
};

// The proprietary operation n (OBJECT IDENTIFIER NQ_PREFIX.n) and a QSIG
// local operation value (INTEGER n).
ASN1::BEREncoded NQ_Operation(unsigned int number);
ASN1::BEREncoded QsigOperation(int number);
// The operation values the library sends and recognises received operations
// by (BER equality): a QSIG operation as the INTEGER of its local value, a
// proprietary one as NQ_Operation of its number (the two NQ forms differ
// only in the type of their argument).
ASN1::BEREncoded encodeQsigRoseOperationValue(eQsigOperations operation);
ASN1::BEREncoded encodeNqRoseOperationValue(eLNQOperations operation);
ASN1::BEREncoded encodeNqRoseExtOperationValue(unsigned int operation);
// The lawful-interception operation value (OBJECT IDENTIFIER LI_HI3_OID).
ASN1::BEREncoded LI_Operation();

// Reassembly record of a segmented component; one per received message.
struct sSegmentedAPDUField
{
    // At most this many segment octets are collected.
    static constexpr std::size_t MAX_PAYLOAD = 4096;

    int32_t m_remaining = 0;  // segments still expected; 0 none in progress
    uint16_t m_originalId = 0;
    uint32_t m_interpretation = Q932::IAPDU_REJECT;
    uint16_t m_firstInvokeId = 0;
    bool m_complete = false;  // the last segment came
    std::vector<uint8_t> m_payload;
    bool m_hasExtension = false;
    ASN1::BEREncoded m_extension;
};
void initSegmentedAPDUField(sSegmentedAPDUField& field);
// A segment invoke in the element's first component: 0 the component is
// complete, 1 more segments are expected, 2 error (the record abandons the
// reassembly). A first segment that announces no following one is whole.
int handle_apduSegmentation(const Q932::FacilityIE& element, sSegmentedAPDUField& field, SMFacade* facade);
// The reassembled component; "Orig APDU Rose Invalid" when the payload is
// no component.
std::unique_ptr<Q932::RoseAPDU> getAssembledOperation(const sSegmentedAPDUField& field, SMFacade* facade = nullptr);

// Adds the element to the message. An element of 252 contents octets or
// more is sent as segment invokes of 191 component octets each, every one
// in a Facility element of its own; each of its components is segmented
// on its own (none is dropped). The first segment keeps the component's
// invoke id and the element's interpretation, the others take a random id
// and discard.
void addFacilityIE(Q931::ITU_Message& message, const Q932::FacilityIE& element, SMFacade* facade);
constexpr std::size_t SEGMENT_SIZE = 191;
constexpr std::size_t LARGEST_UNSEGMENTED = 251;

// Dispatches every component of the element; false when one failed (the
// walk goes on with the next one).
bool processFacilityIE(const Q932::FacilityIE& element, const RoseOperationEntry* invokes, SMFacade* facade,
                       void* context, sSegmentedAPDUField& segments, const RoseResultEntry* results);
// One component: true only when a handler ran to completion.
bool proc_apdu(const Q932::RoseAPDU& component, unsigned int interpretation, const RoseOperationEntry* invokes,
               SMFacade* facade, void* context, const RoseResultEntry* results);
// An invoke no handler took, by the interpretation (interworking only).
void followIAPDUforResponse(unsigned int interpretation, uint16_t invokeId, SMFacade* facade);
}  // namespace LNQTM
