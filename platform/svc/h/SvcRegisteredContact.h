// The contact a directory number registered from one of its devices, as the
// services library finds it for an application: the device is named by the
// endpoint id (contact uuid) the device registered with.
#pragma once

#include "UceAddress.h"

namespace svcUtility
{
// True, with the contact's host address and port, when `dn`'s endpoint has a
// registered contact whose uuid is `endpointId`; false when the number, the
// id or the contact's host is empty or unusable, or no such contact is
// registered. `application` names the asking application in the query.
bool getRegisteredContact(const cMsgSubDn& dn, const char* endpointId, const char* application,
                          cMsgHostAddressPort& contact);
}  // namespace svcUtility

namespace svcUtility
{
// The number of contacts `dn`'s endpoint has registered (0 none, also for a
// number no endpoint has); -1 when the number is empty or the registrations
// cannot be read. `application` names the asking application in the query.
int checkNumberOfRegistrations(const char* dn, const char* application);
}  // namespace svcUtility
