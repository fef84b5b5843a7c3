// The feature-status service stand-in "fsnlocal", its CSTA side. A forward
// request switches the DN's forwarding record of its type in the service
// data (SdalForwardSvcData.h), is answered to its sender (success, or a
// failure with the service's error code: the DN does not have that
// forwarding, a destination that is the DN itself, a store failure) and,
// when switched, announced to ctigate as a forwarding update. A
// do-not-disturb request of ctigate switches the DN's do-not-disturb record
// (service 140) and snooze record (service 143) of the service data, is
// answered to its sender (result 0, or 3 when the DN does not have the
// service) and, when switched, announced to ctigate as a change notice. A
// digits-to-translate request is answered to its sender: digits that are a
// subscriber's id translate to that subscriber's public number (its id when
// it has none), without a display name; any other digits are not
// translated.
#pragma once

#include <cstdint>

// Handles one message of platform type 0x1001636 from sender; notices go to
// noticeAlias. False when the message is not a request this service takes.
bool fsnHandleCstaMessage(const void* data, int32_t length, const char* sender, const char* noticeAlias);

// The forward request of the message (kind 1); false when it is shorter than
// a forward request.
bool fsnHandleForwardRequest(const void* data, int32_t length, const char* sender, const char* noticeAlias);

// The digits-to-translate request of the message (kind 9); false when it is
// shorter than that request.
bool fsnHandleDigitsRequest(const void* data, int32_t length, const char* sender);
