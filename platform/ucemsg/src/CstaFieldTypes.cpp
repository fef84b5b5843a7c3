// The field-type registry: one prototype per type code, from which received
// fields are made.
#include "CstaField.h"
#include "UceAddress.h"
#include "UceCstaDevice.h"

namespace
{
// The prototypes, one per type code, for the life of the process; every
// registry holds pointers to them.
struct sPrototypes
{
    FieldString string;
    FieldBArray container;
    FieldBytes bytes{CSTA_FIELD_BYTES, 0};
    FieldLong integer;
    FieldBytes device{CSTA_FIELD_DEVICE, sizeof(sCstaDeviceInfo)};
    FieldBytes crsDevice{CSTA_FIELD_CRS_DEVICE, sizeof(sCrsDeviceInfo)};
    FieldBytes callId{CSTA_FIELD_CALL_ID, sizeof(sReportedCallId)};
    FieldBytes hostPort{CSTA_FIELD_HOST_PORT, sizeof(cMsgHostAddressPort)};
    FieldCause cause;
    FieldBool boolean;
    FieldCstaEvent event;
    FieldState state;
    FieldEventInfoBitmap eventInfo;
    FieldCallCharacteristicsBitmap callCharacteristics;
    FieldFlowDirection flowDirection;
    FieldReRouteReason reRouteReason;
    FieldRouteEndReason routeEndReason;
    FieldCRSRequest crsRequest;
    FieldCSTARequest cstaRequest;
    FieldCSTAResultCategory resultCategory;
    FieldResourcePriority resourcePriority;
    FieldExtendedCauseCode extendedCause;
    FieldEventInfoBitmap2 eventInfo2;
};
}  // namespace

void SetupFieldTypes(BArray& registry)
{
    static sPrototypes p;
    Field* prototypes[] = {&p.string,   &p.container,  &p.bytes,         &p.integer,         &p.device,
                           &p.crsDevice, &p.callId,    &p.hostPort,      &p.cause,           &p.boolean,
                           &p.event,    &p.state,      &p.eventInfo,     &p.callCharacteristics, &p.flowDirection,
                           &p.crsRequest, &p.cstaRequest, &p.resultCategory, &p.resourcePriority, &p.extendedCause,
                           &p.eventInfo2, &p.reRouteReason, &p.routeEndReason};
    for (Field* prototype : prototypes)
        registry.InsertWithId(prototype, prototype->GetTypeCode());
}

namespace
{
// The library's registry and, beside it, a table of its prototypes indexed
// by type code (the codes are two short runs: 1-11 and 4097-4115), so a
// received field of the library's registry is made without a search. A code
// outside the runs is looked up in the registry.
constexpr int32_t kLowFirst = CSTA_FIELD_STRING;
constexpr int32_t kLowLast = CSTA_FIELD_HOST_PORT;
constexpr int32_t kHighFirst = CSTA_FIELD_CAUSE;
constexpr int32_t kHighLast = CSTA_FIELD_EVENT_INFO2;

struct sLibraryTypes
{
    BArray m_registry;
    const Field* m_low[kLowLast - kLowFirst + 1] = {};
    const Field* m_high[kHighLast - kHighFirst + 1] = {};

    sLibraryTypes()
    {
        SetupFieldTypes(m_registry);
        for (uint32_t i = 0; i < m_registry.Count(); ++i)
        {
            const int32_t code = m_registry.IdAt(i);
            if (code >= kLowFirst && code <= kLowLast)
                m_low[code - kLowFirst] = m_registry.ObjectAt(i);
            else if (code >= kHighFirst && code <= kHighLast)
                m_high[code - kHighFirst] = m_registry.ObjectAt(i);
        }
    }

    const Field* find(int32_t code) const
    {
        if (code >= kLowFirst && code <= kLowLast)
            return m_low[code - kLowFirst];
        if (code >= kHighFirst && code <= kHighLast)
            return m_high[code - kHighFirst];
        return m_registry.FindObject(code);
    }
};

const sLibraryTypes& libraryTypes()
{
    static const sLibraryTypes types;
    return types;
}
}  // namespace

const BArray& CstaFieldTypes()
{
    return libraryTypes().m_registry;
}

Field* CstaNewFieldOfType(const BArray& registry, int32_t typeCode)
{
    const sLibraryTypes& library = libraryTypes();
    const Field* prototype = &registry == &library.m_registry ? library.find(typeCode) : registry.FindObject(typeCode);
    return prototype ? prototype->NewEmpty() : nullptr;
}
