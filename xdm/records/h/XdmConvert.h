// Code conversions of the provisioning records: management values (what
// clients and scripts send) to translation-table values (what call
// processing reads) and back, and the code texts.
//
// In the translation numbering -3, -2 and -1 mark ignored, not used and
// unassigned; real codes start at 0. An int16 code is read as an unsigned
// 16-bit number and the result is stored back into the int16 field, so the
// arithmetic is modulo 65536 read as signed. Nothing fails: every value has
// a result, and a text function answers "" (or its fallback) outside its
// range, never null.
#pragma once

#include <cstdint>

int XlaEndpointType(const int16_t& m);
int GuiEndpointType(const int16_t& x);
int32_t XlaEndpointAttributes(int32_t m);
int32_t GuiEndpointAttributes(int32_t x);
int XlaAliasType(const int16_t& m);
int GuiAliasType(const int16_t& x);
int XlaDestinationType(const int16_t& m);
int GuiDestinationType(const int16_t& x);
int XlaDestinationService(const int16_t& m);
int GuiDestinationService(const int16_t& x);
int XlaRouteObjectType(const int16_t& m);
int GuiRouteObjectType(const int16_t& x);
int XlaPrefixType(const int16_t& m);
int GuiPrefixType(const int16_t& x);
int XlaInterceptType(const int16_t& m);
int GuiInterceptType(const int16_t& x);
int XlaTreatmentType(const int16_t& m);
int GuiTreatmentType(const int16_t& x);
int XlaAccountAuth(const int16_t& m);
int GuiAccountAuth(const int16_t& x);
int XlaEndpointTransport(const int16_t& m);
int GuiEndpointTransport(const int16_t& x);
int XlaTrafficType(const int16_t& m);
int GuiTrafficType(const int16_t& x);
int XlaNatureOfAddress(const int16_t& m);
int GuiNatureOfAddress(const int16_t& x);
int XlaModifyType(const int16_t& m);
int GuiModifyType(const int16_t& x);
int XlaSignaling(const int16_t& m);
int GuiSignaling(const int16_t& x);
int XlaBearer(const int16_t& m);
int GuiBearer(const int16_t& x);
int XlaDestinationAttributes(const int16_t& m);
int GuiDestinationAttributes(const int16_t& x);
int XlaRouteListAttributes(const int16_t& m);
int GuiRouteListAttributes(const int16_t& x);
int XlaDay(const int32_t& m);
int GuiDay(const int16_t& x);
int XlaAttribute(const int16_t& m);
int GuiAttribute(const int16_t& x);
int XlaCommandActivate(const int16_t& m);
int GuiCommandActivate(const int16_t& x);
int XlaDnFilter(const int16_t& m);
int GuiDnFilter(const int16_t& x);
int32_t XlaOutDigitPulsing(const int32_t& m);
int32_t GuiOutDigitPulsing(const int32_t& x);
int XlaCacSignaling(const int16_t& m);
int XlaEndpointSrtpType(const int16_t& m);

// Empties (size zero bytes) a name that is a beginning of "_Unassigned"
// (compared over at most 12 bytes, its NUL included): "", "_" and
// "_Unassigned" are unassigned marks, "_Unassigned1" is a name.
void GuiDefaultName(char* name, const int16_t& size);

// The code text tables the Str functions read, each holding its family's
// texts in order from the lowest valid value (the value of a text is the
// lowest valid value plus its index). StrEndpointType answers "H323_ALL"
// for 98 besides its table; the failover and resource-management tables end
// with the text of every other value; the media-type table is indexed by
// bits 3-5 of the value.
extern const char* const XdmEndpointTypeList[7];             // -3 to 3
extern const char* const XdmAliasTypeList[44];               // -3 to 40
extern const char* const XdmDestinationTypeList[37];         // -3 to 33
extern const char* const XdmDestinationServiceList[12];      // -3 to 8
extern const char* const XdmRouteObjectTypeList[11];         // -3 to 7
extern const char* const XdmPrefixTypeList[32];              // -3 to 28
extern const char* const XdmInterceptTypeList[8];            // -1 to 6
extern const char* const XdmTreatmentTypeList[6];            // -3 to 2
extern const char* const XdmEndpointStateList[4];            // 0 to 3
extern const char* const XdmAuthGrantedList[5];              // 0 to 4
extern const char* const XdmRrqStateList[3];                 // 0 to 2
extern const char* const XdmRrqTypeList[4];                  // 0 to 3
extern const char* const XdmAccountAuthList[8];              // -3 to 4
extern const char* const XdmEndpointServerFailoverList[3];   // 0, 1, any other
extern const char* const XdmEndpointKeysetUseList[4];        // 0 to 3
extern const char* const XdmEndpointResourceMgmtList[3];     // -1, 0, any other
extern const char* const XdmEndpointContactMediaTypeList[8]; // bits 3-5: 0 to 7
extern const char* const XdmNatureOfAddressList[34];         // -3 to 30
extern const char* const XdmSignalingTypeList[11];           // -3 to 7
extern const char* const XdmBearerCapabilityList[8];         // -3 to 4
extern const char* const XdmRouteListAttributesList[33];     // -1 to 31
extern const char* const XdmDestinationAttributesList[5];    // -1 to 3
extern const char* const XdmDayScheduleList[10];             // -3 to 6
extern const char* const XdmAnnounceAttributeList[3];        // -1 to 1
extern const char* const XdmCommandActivateList[3];          // -1 to 1
extern const char* const XdmDnFilterList[12];                // -3 to 8
extern const char* const XdmCacSignalingList[6];             // -3 to 2
extern const char* const XdmSipReasonType[5];                // 0 to 4
extern const char* const XdmEndpointSrtpTypeList[4];         // -1 to 2
extern const char* const XdmEndpointNNITypeList[6];          // -2 to 3

const char* StrEndpointType(const int16_t& v);
const char* StrAliasType(const int16_t& v);
const char* StrDestinationType(const int16_t& v);
const char* StrDestinationService(const int16_t& v);
const char* StrRouteObjectType(const int16_t& v);
const char* StrPrefixType(const int16_t& v);
const char* StrInterceptType(const int16_t& v);
const char* StrTreatmentType(const int16_t& v);
const char* StrEndpointState(const int16_t& v);
const char* StrAuthGranted(const int16_t& v);
const char* StrRrqState(const int16_t& v);
const char* StrRrqType(const int16_t& v);
const char* StrAccountAuth(const int16_t& v);
const char* StrEndpointTransport(int16_t v);
const char* StrEndpointServerFailover(const int16_t& v);
const char* StrEndpointKeysetUse(const int16_t& v);
const char* StrEndpointResourceMgmt(const int16_t& v);
const char* StrEndpointContactMediaType(const int16_t& v);
const char* StrNatureOfAddress(const int16_t& v);
const char* StrSignaling(const int16_t& v);
const char* StrBearer(const int16_t& v);
const char* StrRouteListAttributes(const int16_t& v);
const char* StrDestinationAttributes(const int16_t& v);
const char* StrDay(const int16_t& v);
const char* StrAttribute(const int16_t& v);
const char* StrCommandActivate(const int16_t& v);
const char* StrDnFilter(const int16_t& v);
const char* StrCacSignaling(const int16_t& v);
const char* StrSipReasonType(int32_t v);
const char* StrEndpointSrtpType(const int16_t& v);
const char* StrEndpointNNIType(const int16_t& v);
