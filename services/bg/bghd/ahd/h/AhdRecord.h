// The call's log-on record (sAhdPcSpecificData in the services context):
// read and written back whole; and the call's services context itself.
#pragma once

#include "SvcMsUtil.h"
#include "SvcServicesContext.h"

// The call's services context: 0 with svc set, 1 the call context reports it
// not valid, 2 the call has none.
int ahdServicesContext(cServicesContext*& svc);
// False when the call has no services context.
bool ahdReadRecord(sAhdPcSpecificData& rec);
bool ahdWriteRecord(const sAhdPcSpecificData& rec);
// The home number's first 15 characters into the record.
void ahdSetHomeDn(sAhdPcSpecificData& rec, const char* dn);

// The media server's answer carried by an event 48 (digits terminated).
sSvcMsResponse ahdMsResponse(void* event);

// The phone the user sits at: the calling number, or the shared phone's
// number when the call model made a logged-on user's call a call of the
// home number. Always true (the number is changed in place).
bool ahdSharedPhone(char (&number)[XLA::XLA_DN_SIZE]);
