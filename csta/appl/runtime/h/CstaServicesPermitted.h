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
// Both, for a call-control event.
void CstaAddServicesPermittedParam(cElementBase& event, const std::vector<unsigned>& services);

// The vendor-extension private node of an element (extensions / privateData
// / private), made when missing, with the vendor namespace declared on it.
pugi::xml_node CstaVendorPrivateNode(cElementBase& element);
