// Placeholders of the contract's SQL (?N, ?) written as PostgreSQL's ($N).
#include "DalBackend.h"

namespace DAL
{
namespace
{
constexpr long kMaxPlaceholder = 32766;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
} // namespace

bool dalPgPlaceholders(const char* sql, std::string& out)
{
    out.clear();
    if (sql == nullptr)
        return false;
    long highest = 0;  // a bare ? takes the number after the highest so far
    const char* p = sql;
    while (*p != '\0')
    {
        const char c = *p;
        if (c == '\'' || c == '"')
        {
            // A quote runs to its closing mark; a doubled mark stays inside
            // (it closes and opens again).
            const char* end = p + 1;
            while (*end != '\0' && *end != c)
                ++end;
            if (*end == '\0')
                return false;
            out.append(p, static_cast<std::size_t>(end - p + 1));
            p = end + 1;
            continue;
        }
        if (c == '-' && p[1] == '-')
        {
            const char* end = p;
            while (*end != '\0' && *end != '\n')
                ++end;
            out.append(p, static_cast<std::size_t>(end - p));
            p = end;
            continue;
        }
        if (c == '/' && p[1] == '*')
        {
            const char* end = p + 2;
            while (*end != '\0' && !(end[0] == '*' && end[1] == '/'))
                ++end;
            if (*end == '\0')
                return false;
            out.append(p, static_cast<std::size_t>(end + 2 - p));
            p = end + 2;
            continue;
        }
        if (c == ':' && p[1] == ':')
        {
            out.append("::");  // a cast, not a name
            p += 2;
            continue;
        }
        if ((c == ':' || c == '@') && isNameStart(p[1]))
            return false;
        if (c == '$')
            return false;  // a named placeholder, or text quoted in dollars
        if (c != '?')
        {
            out.push_back(c);
            ++p;
            continue;
        }
        ++p;
        long number = 0;
        if (isDigit(*p))
        {
            while (isDigit(*p))
            {
                number = number * 10 + (*p - '0');
                if (number > kMaxPlaceholder)
                    return false;
                ++p;
            }
            if (number == 0)
                return false;
        }
        else
        {
            number = highest + 1;
            if (number > kMaxPlaceholder)
                return false;
        }
        if (number > highest)
            highest = number;
        out.push_back('$');
        out.append(std::to_string(number));
    }
    return true;
}
} // namespace DAL
