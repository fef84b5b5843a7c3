// The questions a hot-desking log-on or log-off turns on, answered from the
// switch's subscriber, service and business-group data (read only):
// 1 yes or valid, 0 no, -1 a data read failed, -2 (isHomeSubscriberValid
// only) home and remote number in different business groups. The limits are
// those of the business group of the call's log-on record (m_bgId).
#pragma once

#include <string>

int isSubscriberProvisionedForHDH(const std::string& dn);
int isSubscriberProvisionedForHDR(const std::string& dn);
// The number may serve as a shared phone: HDR active, neither hunt group
// nor keyset, neither main nor attendant number of its business group.
int isRemoteSubscriberValid(const std::string& remoteDn);
// The home number may be logged on at the remote number: HDH active, same
// business group, no hunt-group member, matching connection type (home 0
// matches any), no session of its own.
int isHomeSubscriberValid(const std::string& homeDn, const std::string& remoteDn);
// The PIN matches the home number's PIN (compared as a salted digest; an
// empty PIN never matches).
int isPinValid(const std::string& homeDn, const std::string& pin);
// 1 when digits is a non-empty text of '0'-'9', '*' and '#'.
int checkCollectedDigits(const char* digits);

// The business group's limits: attempts (-1 when unreadable), time-outs
// (3), time-out interval in seconds (15).
int getMaxAttempts();
int getMaxTimeouts();
int getTimeoutInterval();

// Counts a log-on (12) or log-off (13) check of the business group.
void incBGTrafficCounter(int bgId, int counter, int);
