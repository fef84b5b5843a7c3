// Small routines of the call engine's common code: switch language checks,
// the translation origin record of a call, the SETUP's tunnelled data into a
// RELEASE, the switch-wide resource-management test, and names of small
// enumerations for traces. All run on the engine's thread on the current call.
#pragma once

#include "UceAddress.h"
#include "UceEnums.h"
#include "UceMediaInfo.h"
#include "XlaCallTypes.h"

#include <cstdint>
#include <string>

class cUceRWCallContext;
struct cUceRelease;

bool validLangId(int id);
// 1 to 255 characters, only digits and commas, at most 20 commas.
bool validLangList(std::string text);
// Fills the array (20 entries) from the list; a 0 entry ends it when fewer
// than 20 ids were stored. A 21st number is dropped. Always true.
bool convertSupportedLangList(std::string text, uint32_t* array);
bool supportedLang(uint32_t id);
void displayUceLangParm();

// The call's bearer capability for the translation (2 video, 0 audio, -1
// unknown): from side 0's SDP while this process holds the call's local part.
int32_t uceCallBearerCap(cUceRWCallContext* ctx);
int getOrigInfo(XLA::XlaOrigInfo& info, void* unused, cUceRWCallContext* ctx, const char* text);
int updateOrigInfo(XLA::XlaOrigInfo& info, void* unused, cUceRWCallContext* ctx, int32_t leg);
void copySetupPduToRelease(cUceRelease* release);
bool uceCheckRmEnabledSwitchwide();
int getLocation();

const char* mediaPurposeToStr(int purpose);
const char* mediaActionToStr(int action);
const char* mediaReqIndToStr(int ind);
const char* mediaConfIndToStr(int ind);
const char* numberingPlanToStr(int plan);
const char* noaToStr(int noa);
const char* addressTypeToStr(int type);
const char* IPAddressTypeToStr(int type);
const char* E164AddressTypeToStr(int type);
