// The servicesPermitted part of call-control events: the five service groups
// with the permitted services (by tag id) set to "true", and the vendor
// extension's list of extended services.
#pragma once

#include "CstaXml.h"

#include <vector>

// The five groups under servicesPermitted (made when missing, in order),
// then each listed service of a group (62-87 call control, 88-92 and 578
// call associated, 93-94 media attachment, 95-103 routeing, 104-118 voice
// unit) set to "true". Ids of no group, or without an element in the tag
// set, are skipped.
void CstaAddServicesPermitted(cElementBase& event, const std::vector<unsigned>& services);
// The vendor extension's extended services-permitted list (made even when
// empty), with each listed extended service (2433, 2434) once.
void CstaAddExtendedServicesPermitted(cElementBase& event, const std::vector<unsigned>& services);
// Both, for a call-control event; the extended list left out while a
// cExtendedListUnwanted of the event lives and the event has no extensions
// element yet.
void CstaAddServicesPermittedParam(cElementBase& event, const std::vector<unsigned>& services);

// Held by a sender that knows none of an element's receivers takes the
// extended services-permitted list: every send would strip the list again,
// and with it the extensions element made for it. An element without
// extensions is then written without both, which leaves it as the strip
// would have; one with extensions gets the list as ever. For the calling
// thread, one element at a time (an inner one replaces an outer one until
// it ends).
class cExtendedListUnwanted
{
public:
    explicit cExtendedListUnwanted(const cElementBase& element);
    ~cExtendedListUnwanted();
    cExtendedListUnwanted(const cExtendedListUnwanted&) = delete;
    cExtendedListUnwanted& operator=(const cExtendedListUnwanted&) = delete;

private:
    const cElementBase* m_outer;
};

// The vendor-extension private node of an element (extensions / privateData
// / private), made when missing, with the vendor namespace declared on it.
pugi::xml_node CstaVendorPrivateNode(cElementBase& element);
