// The provisioning keyword table: the names of the model categories
// (entries 0-72, by XdmModelCategoryEnum), the command-line option names of
// the provisioning processes (73-86) and "DATA DOWNLOAD ERROR" (87). Every
// trace and reply names a category by its entry.
#pragma once

#include <cstdint>

// Model categories 0-72 (their names are XdmKeywordList's entries).
enum XdmModelCategoryEnum : int32_t
{
    XDM_MODEL_FIRST = 0,
    XDM_MODEL_LAST = 72,
    XDM_MODEL_UNDEFINED = -1,
};

namespace XDM
{
constexpr int XDM_KEYWORDS = 88;
constexpr int XDM_KEYWORD_FIRST_OPTION = 73;
extern const char* const XdmKeywordList[XDM_KEYWORDS];

// The name of a category; "" outside 0-72.
const char* xdmCategoryName(int category);
} // namespace XDM
