// The user data an application's request carries (userData/string): a
// hexadecimal-binary text that the call engine forwards to the far end.
// It is the application's input, read as untrusted: only hexadecimal text
// that fits the user data record goes on.
#pragma once

#include "UceRecords.h"

class cElementBase;

enum eCtigateUserData : int
{
    CTIGATE_USERDATA_NONE = 0,     // no user data, or an empty text
    CTIGATE_USERDATA_CARRIED = 1,  // the text is in the record
    CTIGATE_USERDATA_REFUSED = 2,  // XML content, not hexadecimal, or too long: traced, reported, left out
};

// Reads the request's user data into out (cleared unless carried). The text
// goes as it came (its length, its bytes, the three presence words 1), at
// most the record's 256 bytes; anything else is left out of the request,
// which goes on without it.
eCtigateUserData CtigateReadUserData(const cElementBase* request, sApplicationData& out);
