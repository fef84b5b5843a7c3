// The user and host of a REGISTER's From and To URIs, for the address of
// record and the subscriber the parse thread found.
//
// The parse state already holds the offsets of a From or To URI it parsed;
// those offsets are what the dialog layer's reading of the URI text gives
// (the same URI parser on the same text), so a plain SIP URI takes them
// instead of a second parse. Any other text (another scheme, parameters,
// headers, brackets or blanks inside, offsets of another text) is read as
// the dialog layer reads it.
#pragma once

#include "sipDialogMsg.h"

#include <string_view>

struct sGenericUri_spi;

// The parts of uri (a From or To value's URI as the dialog layer views it),
// parsed holding the parse state's record of that header's URI. Only ok,
// user and host are filled when the parse state's offsets serve.
sipdlg::sUriPartsView sipRegisterUriParts(const sGenericUri_spi& parsed, std::string_view uri);
