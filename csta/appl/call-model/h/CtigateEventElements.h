// The call-event elements the call model sends to applications (ECMA-323):
// a connection (call id and device), device identifiers, the local
// connection state, the cause and the services permitted of a connection
// state.
#pragma once

#include "CstaXml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class cCtigateEvent;
struct sCstaDeviceInfo;

// True for the call events of call control (ECMA-269), the ones that carry
// the services permitted, media classes and call characteristics of their
// connection.
bool CtigateIsCallControlEvent(const char* name);
// The call characteristics of bits 0x1-0x1000 by bit number, and their
// count.
constexpr unsigned CTIGATE_CALL_CHARACTERISTICS = 13;
const char* CtigateCallCharacteristicName(unsigned bit);

// True for an event the call engine sent, with its message at hand.
bool CtigateFromEngine(const cCtigateEvent& event);
// String element `id` of the engine's message, up to its first NUL; empty
// when the event is not the engine's or the element is absent.
std::string CtigateEngineText(const cCtigateEvent& event, int32_t id);

// path/deviceIdentifier with an associated device's text (path/notKnown for
// "notKnown"; nothing for an empty text), with its typeOfNumber attribute
// when one is given.
void CtigateSetAssociatedDevice(cElementBase& element, const char* path, const std::string& text,
                                const char* typeOfNumber = nullptr);

// Several data under one parent with one walk of its path: the node at
// path, found or made as SetData of a path below it would make it (null for
// an empty path), and a child of that local name under it, found or made
// last, with its text set as SetData sets it (up to a NUL).
pugi::xml_node CtigateNodeAt(cElementBase& element, std::string_view path);
bool CtigateSetChild(pugi::xml_node parent, const char* local, std::string_view text);

// A new event element of that name (ECMA-323 edition 4 namespace); null for
// a name not in the tag set.
std::unique_ptr<cElementBase> CtigateNewEventElement(const char* name);
// connection/callID and connection/deviceID.
void CtigateSetConnection(cElementBase& element, const std::string& connection, const char* callId,
                          const std::string& deviceId);
// path/deviceIdentifier with the device's identifier as outgoing XML shows
// it (empty devices are written "notKnown").
void CtigateSetDevice(cElementBase& element, const std::string& path, const cCtigateEvent& event,
                      const sCstaDeviceInfo& device);
// The marks a handler puts on a device it has written: with the UID of the
// device's call (with-UID), the key flag of its key id, and the keyset
// appearance marks of the device writer.
struct sCtigateDeviceMarks
{
    bool withUid = false;
    bool keyFlag = false;
    bool lineKeySuppressed = false;
    bool appearance = false;
    bool allAppearances = false;
};
// Adds the marks of the device as attributes of the device element at the
// full path (written before): its key id (unless the line key is
// suppressed), its UID with with-UID, its appearance marks.
void CtigateMarkDevice(cElementBase& element, const std::string& path, const cCtigateEvent& event,
                       const sCstaDeviceInfo& device, const sCtigateDeviceMarks& marks);
// lastRedirectionDevice: the event's last redirecting device with its key
// mark, or notRequired when the call was not redirected.
void CtigateSetLastRedirection(cElementBase& element, const cCtigateEvent& event);
// The device identifier text of a device record.
std::string CtigateDeviceText(const cCtigateEvent& event, const sCstaDeviceInfo& device);
// The same with the device's display name before it ("name" <number>) when
// its display data give one the event may show.
std::string CtigateShownDeviceText(const cCtigateEvent& event, const sCstaDeviceInfo& device);
// path/deviceIdentifier with that text.
void CtigateSetShownDevice(cElementBase& element, const std::string& path, const cCtigateEvent& event,
                           const sCstaDeviceInfo& device);
// The device identifier text of a number (its international form).
std::string CtigateNumberText(const char* number);
// localConnectionInfo and cause.
void CtigateSetStateAndCause(cElementBase& element, int connectionState, int cause);
// The services permitted on a context's connection in a state (-1: its
// own), as service element ids; with store also kept in the context.
std::vector<unsigned> CtigateServicesOfContext(const char* cstaCtxId, int connectionState, bool store);
