// The status word of a service record whose data is the short stored text
// "<status>[,...]" (8 bytes read): call-back and display services.
#pragma once

#include <cstdint>

// Reads the status of service `service` of dn into status: false when the
// record cannot be read (status untouched).
bool CstaReadServiceStatus(const char* dn, int32_t service, int32_t& status);
