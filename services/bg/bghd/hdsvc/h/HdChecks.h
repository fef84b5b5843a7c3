// The per-number facts the hot-desking call model decides on, read afresh
// from the service data: a number's hot-desking record (remote: service
// 156, home: 155) and whether the home number has a service that wins over
// re-targeting. Every read failure answers false.
#pragma once

#include <string>

#include "SdalHotDesk.h"

bool isRemoteDn(const std::string& number, SDAL::sHdrSvcData& record);
bool isHomeDn(const std::string& number, SDAL::sHdhSvcData& record);
// CFD (210) assigned and active.
bool isHomeDnCFDAssigned(const std::string& number);
// SRS (104) applies to a call for the home number.
bool isHomeDnSRSAssigned(const std::string& number);
// The forwarding service (84, 12 or 13; any other id is false) assigned and active.
bool HDchkIfFwdSvcSetForDn(int serviceId, const std::string& number);
// Call forwarding variable (12) assigned and active.
bool isHomeDnCFAssigned(const std::string& number);
