// The answers ctigate keeps from one look-up to the next while it handles
// a message (CstaCache.h): before each message every cache drops what the
// data stamp no longer backs, or everything where nothing is kept from
// message to message (the tests' default), so that a message sees the
// data as it is when it begins.
#pragma once

#include "CstaCache.h"
#include "CstaServiceRecords.h"
#include "CstaServicesPermittedFacts.h"
#include "CstaSubscriberEntries.h"

// Every message cache, after the data stamp was taken (the main loop's
// CstaDataStamp::refresh); a test calls it where a new message would begin.
inline void CstaResetMessageCaches()
{
    CstaCacheDeviceFqn::get_instance().reset();
    CstaCacheServiceId::get_instance().reset();
    CstaCacheDeviceContacts::get_instance().reset();
    CstaCacheSpDeviceFacts::get_instance().reset();
    CstaCacheServiceRecords::get_instance().reset();
    CstaCacheBgAccess::get_instance().reset();
    CstaCacheSubscriberEntries::get_instance().reset();
    // Their generation is the stamp's, taken just before.
    CstaCacheCstaAppData::get_instance().resetAt(CstaDataStamp::current().node);
    CstaCacheSubscriberFlags::get_instance().resetAt(CstaDataStamp::current().node);
}
