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

const BArray& CstaFieldTypes()
{
    static const BArray registry = [] {
        BArray r;
        SetupFieldTypes(r);
        return r;
    }();
    return registry;
}

Field* CstaNewFieldOfType(const BArray& registry, int32_t typeCode)
{
    const Field* prototype = registry.FindObject(typeCode);
    return prototype ? prototype->NewEmpty() : nullptr;
}
