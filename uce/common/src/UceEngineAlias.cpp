// The node's call-engine aliases, compared exactly.
#include "UceEngineAlias.h"

#include <cstring>
#include <string_view>

#include "UceGlobals.h"

bool uceIsOwnEngineAlias(const char* alias, std::size_t size)
{
    if (alias == nullptr || size == 0) return false;
    const std::string_view text(alias, ::strnlen(alias, size < 16 ? size : 16));
    if (text.empty()) return false;
    static constexpr std::string_view kEngines[] = {"uce1",   "uce2",   "uce3",   "uce4",
                                                    "ucebk1", "ucebk2", "ucebk3", "ucebk4"};
    for (const std::string_view engine : kEngines)
        if (text == engine) return true;
    const std::string_view own(My_alias_with_backup, ::strnlen(My_alias_with_backup, sizeof My_alias_with_backup));
    if (!own.empty() && text == own) return true;
    return my_logical_name != nullptr && text == my_logical_name;
}
