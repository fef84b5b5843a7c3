// The model base's checks of names, ids, codes, digit counts and query
// controls, and the text that identifies an object.
#include "XdmDigitPair.h"
#include "XdmModel.h"
#include "XdmServerTrace.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace XDM
{
namespace
{
// Besides letters and digits; no single quote, no comma.
constexpr const char* kNameSpecialCharacters = "\\-./:;@^_`%~!#$&*()+={}|\"<>?[] ";

const char* yesNo(bool on) { return on ? "true" : "false"; }
} // namespace

bool XdmModel::validateName(const AucString& name, int allowDefault)
{
    const char* text = -name;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> name=%s, allowDefault=%s", "XdmModel::validateName", __LINE__, text,
                     yesNo(allowDefault == XDM_ALLOW_DEFAULT));
    if (*text == '\0')
        return allowDefault == XDM_ALLOW_DEFAULT;
    for (int i = 0; text[i] != '\0'; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x80 && std::isalnum(c) != 0) || std::strchr(kNameSpecialCharacters, c) != nullptr)
            continue;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %s has an invalid character [%c] at position %d",
                         "XdmModel::validateName", __LINE__, text, text[i], i);
        return false;
    }
    return true;
}

bool XdmModel::validateId(int32_t id, int allowDefault)
{
    const bool ok = id >= 1 || allowDefault == XDM_ALLOW_DEFAULT;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> input id=%d, allowDefault=%s is %s", "XdmModel::validateId", __LINE__,
                     id, yesNo(allowDefault == XDM_ALLOW_DEFAULT), ok ? "valid" : "invalid");
    return ok;
}

bool XdmModel::validateIdOrName(int32_t id, const AucString& name, int allowDefault)
{
    return validateId(id, allowDefault) || validateName(name, allowDefault);
}

bool XdmModel::validateCode(const char* code, int32_t length, const XdmDigitPair& rule, int allowDefault)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString set(XdmDigitPair::CHARACTER_SET_CAPACITY);
    rule.get(minimum, maximum, set);
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> code=%s, min=%d, max=%d, set=%s, allowDefault=%s",
                     "XdmModel::validateCode", __LINE__, code != nullptr ? code : "", minimum, maximum, -set,
                     yesNo(allowDefault == XDM_ALLOW_DEFAULT));
    if (code == nullptr || length <= 0)
        return rule.inRange(length) || allowDefault == XDM_ALLOW_DEFAULT;
    if (std::strcmp(code, "_") == 0)
        return allowDefault == XDM_ALLOW_DEFAULT;
    return rule.inRange(length) && rule.valid(code);
}

bool XdmModel::validateCode(const AucString& code, const XdmDigitPair& rule, int allowDefault)
{
    return validateCode(-code, code.length(), rule, allowDefault);
}

bool XdmModel::validateDigits(int16_t count, int allowDefault)
{
    if (allowDefault == XDM_NO_DEFAULT)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> digits = %d: > %d and <= %d", "XdmModel::validateDigits", __LINE__,
                         count, -1, 15);
        return count > -1 && count <= 15;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> digits = %d: >= %d and <= %d", "XdmModel::validateDigits", __LINE__,
                     count, -1, 15);
    return count >= -1 && count <= 15;
}

bool XdmModel::validateQuery(int32_t queryType, int allowDefault)
{
    if (queryType < 0)
        return allowDefault == XDM_ALLOW_DEFAULT;
    return queryType <= 4;
}

bool XdmModel::validateSortType(int16_t sortType, int allowDefault)
{
    return (sortType >= 0 && sortType <= 3) || (sortType == -1 && allowDefault == XDM_ALLOW_DEFAULT);
}

bool XdmModel::validateSortDirection(int16_t sortDirection, int allowDefault)
{
    return (sortDirection >= 0 && sortDirection <= 1) || (sortDirection == -1 && allowDefault == XDM_ALLOW_DEFAULT);
}

XdmCatalogEnum XdmModel::identify(AucString& out, int32_t id, const AucString& name)
{
    out.clear(false);
    char text[96];
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (id >= 1 && name.length() > 0)
        std::snprintf(text, sizeof(text), "%s(%d)", -name, id);
    else if (id >= 1)
        std::snprintf(text, sizeof(text), "%d", id);
    else if (name.length() > 0)
        std::snprintf(text, sizeof(text), "%s", -name);
    else
    {
        std::snprintf(text, sizeof(text), "NoObject");
        result = XDM_CAT_NOT_FOUND;
    }
    out = text;
    return result;
}
} // namespace XDM
