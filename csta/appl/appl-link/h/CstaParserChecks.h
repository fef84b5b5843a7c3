// The parser stage's checks of a parsed request: its devices (key ids of
// keyset line keys, one-number devices, shared bridged appearances, the
// device forms of enterprise-gateway applications) and, for a request on a
// connection, the call context it addresses.
//
// A device of a request carries its key id and one-number device as the
// attributes "keyId" and "ond" of its element. Each request names up to
// three devices: its main device, a target device and a secondary device
// (table in the source). Each check returns the error text the request is
// refused with, or "" when it passes.
#pragma once

#include "CstaMessage.h"

#include <cstdint>
#include <string>

// Device checks and conversions of every request that names devices.
const char* CstaParserCheckDevices(tsMessageWrapper& w, cElementBase& e);
// The call context of a request on a connection: written into the wrapper
// and the stage message when found. requestDevice is the service id of the
// device of the request's connection ("" for a request without one), the
// device a refusal names.
const char* CstaParserFindCallContext(cMessage& message, tsMessageWrapper& w, cElementBase& e,
                                      std::string& requestDevice);
// A ClearConnection on a device without CSTA service: the context of the
// first member of the call's conference that has one.
bool CstaParserNonCstaMemberOfClear(const std::string& sid, const unsigned char* rcid, char (&ctxId)[17]);
// A ChangeConnectionInformation on a device without CSTA service: a context
// made for the conference member that stands for the device (by service id,
// the line of its key id, the UID of the request's device).
bool CstaParserNonCstaMemberOfChange(const std::string& sid, const std::string& dKey, const std::string& uid,
                                     bool sba, const unsigned char* rcid, char (&ctxId)[17]);
// A routeing request of an enterprise-gateway application: its selected
// route without the application's endpoint id.
void CstaParserConvertRouteSelect(const tsMessageWrapper& w, cElementBase& e);
// The incoming-message trace: the frame from its invoke id on.
void CstaTraceIncomingMessage(int32_t connHandle, const char* text, int32_t length);
