// The media a side's connection reports (media type, SDP connection mode,
// encryption) and the CALLINFORMATION that tells the applications of a
// change.
#pragma once

#include <cstdint>

// Takes a media update into the side block. A changed media type or
// encryption is reported with one CALLINFORMATION when `report` is set; a
// changed connection mode is taken over silently.
void CstaCheckUpdateCallMedia(uint32_t mediaType, uint8_t connectionMode, bool secure, bool report = false);
// CALLINFORMATION (CONNECTED) of the side about its own connection.
void CstaSendConnectionInformation();
// Sets or clears one call characteristic of the call.
void CstaUpdateCallCharacteristics(int32_t type, bool set);
// The side's media type; a value outside 1..63 keeps the old one.
void CstaUpdateCtxMediaType(uint32_t mediaType);
// The side's SDP connection mode.
void CstaUpdateCtxConnectionMode(uint8_t connectionMode);
