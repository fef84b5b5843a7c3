// The provisioning message catalogue: 1299 numbered texts (0..1298) that
// the trace and the acknowledgements use as printf formats, loaded from the
// file "QuvXdm.cat" in the catalogue directory.
//
// Catalogue directory: the configuration key "Quv/Xdm/CatalogDirectory";
// without it "<install root>/share/xdm", the install root being $VYT_HOME
// or else the directory above the running program's bin directory.
#pragma once

#include "AucCatalogServer.h"

#include <cstdint>
#include <string>

// Catalogue numbers the provisioning code names.
enum XdmCatalogEnum : int16_t
{
    XDM_CAT_SUCCESS = 0,
    XDM_CAT_FAILURE = 2,
    XDM_CAT_BAD_RECORD_SIZE = 4,
    XDM_CAT_NOT_FOUND = 1026,
    XDM_CAT_TEXT = 1193,  // "%s": a text of the caller's
    XDM_CAT_LAST = 1298,
};

namespace XDM
{
constexpr int XdmCatalogEntries = 1299;
constexpr const char* XdmCatalogFile = "QuvXdm.cat";

// The process-wide catalogue (empty until loaded).
extern AucCatalogServer XdmCatalogList;

// The catalogue directory by the rule above.
std::string xdmCatalogDirectory();
// Loads the catalogue from that directory: false when the file cannot be read.
bool xdmLoadCatalog();
// Catalogue text `number` given no arguments, each conversion shown as "?"
// ("%%" as "%"): a number known only at run time may name an entry whose text
// takes arguments the caller does not have. Empty outside the catalogue.
std::string xdmCatalogPlain(int number);
} // namespace XDM
