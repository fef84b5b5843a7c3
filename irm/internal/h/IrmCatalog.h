// bwguard's message catalogue: 317 numbered texts (0..316) loaded from the
// file "QuvIrm.cat" when the process starts. Text 115 is the return message
// of the session statistics ("%s": the process's logical name).
//
// Catalogue directory: the configuration key "Quv/Irm/CatalogDirectory";
// without it "<install root>/share/cat", the install root being $VYT_HOME
// or else the directory above the running program's bin directory. The
// build copies the file to <build>/share/cat, so programs and tests of the
// build tree (bin/) and an installed tree (<root>/bin, <root>/share/cat)
// find it without the key.
#pragma once

#include "AucCatalogServer.h"

#include <cstdint>
#include <string>

namespace IRMI
{
constexpr int IrmCatalogEntries = 317;
constexpr const char* IrmCatalogFile = "QuvIrm.cat";
// The catalogue's folder below the install root's share/.
constexpr const char* IrmCatalogDirectory = "cat";

// Catalogue numbers the manager names.
constexpr int16_t IRM_CAT_STATISTICS = 115;

// The process-wide catalogue (empty until loaded).
extern AucCatalogServer IrmCatalogList;

// The catalogue directory by the rule above.
std::string irmCatalogDirectory();
// Loads the catalogue from that directory. When the file cannot be read the
// catalogue stays as it was, an operator-log line names the file, and false
// is returned: the process goes on without its texts.
bool irmLoadCatalog();
// The number of texts the catalogue holds (entries the file gave a text).
int irmCatalogTexts();
// Text `number` of the catalogue with its "%s" filled with `value` (and
// "%%" read as "%"); other conversions are kept as written, so a text of
// the file never reads an argument it was not given.
std::string irmCatalogText(int16_t number, const char* value);
} // namespace IRMI
