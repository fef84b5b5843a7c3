// Rewrites of the provisioning dialect for the node database (see DbSqlDialect.h).
#include "DbSqlDialect.h"

#include "DalBackend.h"

#include <sqlite3.h>

#include <cctype>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

const char* const gDbSequenceSchema =
    "CREATE TABLE IF NOT EXISTS DB_SEQUENCE_T(NAME TEXT PRIMARY KEY, VALUE INTEGER NOT NULL)";

namespace
{
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

// Marks the characters that lie inside a quoted text or identifier; false
// when a quote is not closed.
bool markQuoted(const std::string& s, std::vector<bool>& quoted)
{
    quoted.assign(s.size(), false);
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const char q = s[i];
        if (q != '\'' && q != '"')
            continue;
        std::size_t j = i + 1;
        for (;; ++j)
        {
            if (j >= s.size())
                return false;
            if (s[j] == q)
            {
                if (j + 1 < s.size() && s[j + 1] == q)
                {
                    ++j;   // a doubled quote stays inside
                    continue;
                }
                break;
            }
        }
        for (std::size_t k = i; k <= j; ++k)
            quoted[k] = true;
        i = j;
    }
    return true;
}

// Position of the word (case-insensitive, whole word) from `from`, outside
// quotes; npos when absent.
std::size_t findWord(const std::string& s, const std::vector<bool>& quoted, const char* word, std::size_t from)
{
    const std::size_t n = std::strlen(word);
    for (std::size_t i = from; i + n <= s.size(); ++i)
    {
        if (quoted[i] || strncasecmp(s.c_str() + i, word, n) != 0)
            continue;
        if ((i > 0 && isWordChar(s[i - 1])) || (i + n < s.size() && isWordChar(s[i + n])))
            continue;
        return i;
    }
    return std::string::npos;
}

bool removeHints(std::string& s)
{
    for (;;)
    {
        std::vector<bool> quoted;
        if (!markQuoted(s, quoted))
            return false;
        std::size_t start = std::string::npos;
        for (std::size_t i = 0; i + 3 < s.size(); ++i)
            if (!quoted[i] && s.compare(i, 4, "--(*") == 0)
            {
                start = i;
                break;
            }
        if (start == std::string::npos)
            return true;
        const std::size_t end = s.find("*)--", start + 4);
        if (end == std::string::npos)
            return false;
        s.replace(start, end + 4 - start, " ");
    }
}

std::size_t skipBlanks(const std::string& s, std::size_t i)
{
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])) != 0)
        ++i;
    return i;
}

// The start of the blanks before position i.
std::size_t backBlanks(const std::string& s, std::size_t i)
{
    while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1])) != 0)
        --i;
    return i;
}

// One "rownum <op> N" comparison turned into a limit; 0 none left, 1
// rewritten, -1 refused.
int rewriteOneRownum(std::string& s, long long& limit)
{
    std::vector<bool> quoted;
    if (!markQuoted(s, quoted))
        return -1;
    const std::size_t at = findWord(s, quoted, "rownum", 0);
    if (at == std::string::npos)
        return 0;
    std::size_t i = skipBlanks(s, at + 6);
    std::string op;
    while (i < s.size() && (s[i] == '<' || s[i] == '=' || s[i] == '>'))
        op += s[i++];
    i = skipBlanks(s, i);
    const std::size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) != 0)
        ++i;
    if (i == digits || i - digits > 9 || (i < s.size() && isWordChar(s[i])))
        return -1;
    const long long n = std::stoll(s.substr(digits, i - digits));
    long long here = 0;
    if (op == "<=")
        here = n;
    else if (op == "<")
        here = n > 0 ? n - 1 : 0;
    else if (op == "=")
        here = n == 1 ? 1 : 0;
    else
        return -1;
    limit = limit < 0 ? here : std::min(limit, here);
    std::size_t from = at;
    std::size_t to = i;
    const std::size_t before = backBlanks(s, at);
    const std::size_t afterEnd = skipBlanks(s, to);
    if (before >= 3 && strncasecmp(s.c_str() + before - 3, "and", 3) == 0 &&
        (before == 3 || !isWordChar(s[before - 4])))
        from = before - 3;   // "... and rownum <= N"
    else if (findWord(s, quoted, "and", afterEnd) == afterEnd)
        to = afterEnd + 3;   // "rownum <= N and ..."
    else if (before >= 5 && strncasecmp(s.c_str() + before - 5, "where", 5) == 0 &&
             (before == 5 || !isWordChar(s[before - 6])))
        from = before - 5;   // "where rownum <= N": the clause goes
    s.replace(from, to - from, " ");
    return 1;
}
// Whether the word (case-insensitive) starts at i and stands alone.
bool wordAt(const std::string& s, std::size_t i, const char* word)
{
    const std::size_t n = std::strlen(word);
    return i + n <= s.size() && strncasecmp(s.c_str() + i, word, n) == 0 && (i == 0 || !isWordChar(s[i - 1])) &&
           (i + n == s.size() || !isWordChar(s[i + n]));
}

// What may follow a table of a from clause that has no name of its own.
bool endsTheTable(const std::string& s, std::size_t i)
{
    if (i >= s.size() || s[i] == ')' || s[i] == ';' || s[i] == ',')
        return true;
    static const char* const kWords[] = {"where", "group", "order", "limit", "union", "except", "intersect", "join",
                                         "left", "right", "inner", "cross", "full", "natural", "on", "having"};
    for (const char* w : kWords)
        if (wordAt(s, i, w))
            return true;
    return false;
}

// Each subquery of a from clause without a name gets one ("select
// count(*) from (select ...)"): a server refuses a derived table without
// one, SQLite takes either. False when a parenthesis is not closed.
bool nameDerivedTables(std::string& s)
{
    int named = 0;
    for (std::size_t from = 0;;)
    {
        std::vector<bool> quoted;
        if (!markQuoted(s, quoted))
            return false;
        const std::size_t at = findWord(s, quoted, "from", from);
        if (at == std::string::npos)
            return true;
        std::size_t open = skipBlanks(s, at + 4);
        from = at + 4;
        if (open >= s.size() || s[open] != '(')
            continue;
        std::size_t close = open;
        for (int depth = 0; close < s.size(); ++close)
        {
            if (quoted[close])
                continue;
            if (s[close] == '(')
                ++depth;
            else if (s[close] == ')' && --depth == 0)
                break;
        }
        if (close >= s.size())
            return false;
        if (!endsTheTable(s, skipBlanks(s, close + 1)))
            continue;
        s.insert(close + 1, " dal_derived_" + std::to_string(++named));
    }
}
} // namespace

namespace
{
// Whether every quoted text or identifier is closed (as markQuoted finds).
bool quotesClosed(const char* s)
{
    for (const char* p = s; *p != '\0'; ++p)
    {
        const char q = *p;
        if (q != '\'' && q != '"')
            continue;
        // A doubled quote closes and opens again: the same as staying inside.
        p = std::strchr(p + 1, q);
        if (p == nullptr)
            return false;
    }
    return true;
}

// Whether "from" followed by blanks and "(" occurs anywhere, quoted or not.
bool mayHaveDerivedTable(const char* s)
{
    for (const char* p = strcasestr(s, "from"); p != nullptr; p = strcasestr(p + 4, "from"))
    {
        const char* q = p + 4;
        while (std::isspace(static_cast<unsigned char>(*q)) != 0)
            ++q;
        if (*q == '(')
            return true;
    }
    return false;
}

// A statement with no hint, rownum or subquery of a from clause anywhere
// (quoted or not), with its quotes closed, is its own rewrite: most are
// (a table's schema, a plain query), and the full rewrite's passes over a
// long text cost more than running it.
bool rewritesToItself(const char* sql)
{
    return std::strstr(sql, "--(*") == nullptr && strcasestr(sql, "rownum") == nullptr &&
           !mayHaveDerivedTable(sql) && quotesClosed(sql);
}
} // namespace

bool dbRewriteDialect(const char* sql, std::string& out)
{
    out.clear();
    if (sql == nullptr)
        return false;
    if (rewritesToItself(sql))
    {
        out = sql;
        return true;
    }
    std::string s = sql;
    if (!removeHints(s) || !nameDerivedTables(s))
        return false;
    long long limit = -1;
    for (;;)
    {
        const int r = rewriteOneRownum(s, limit);
        if (r < 0)
            return false;
        if (r == 0)
            break;
    }
    if (limit >= 0)
    {
        std::size_t end = s.size();
        while (end > 0 && (std::isspace(static_cast<unsigned char>(s[end - 1])) != 0 || s[end - 1] == ';'))
            --end;
        s.resize(end);
        s += " LIMIT " + std::to_string(limit);
    }
    out = std::move(s);
    return true;
}

bool dbRewriteForServer(std::string& sql)
{
    if (strcasestr(sql.c_str(), "like") == nullptr)
        return quotesClosed(sql.c_str());
    std::vector<bool> quoted;
    if (!markQuoted(sql, quoted))
        return false;
    std::string out;
    out.reserve(sql.size() + 8);
    std::size_t done = 0;
    for (std::size_t at = findWord(sql, quoted, "like", 0); at != std::string::npos;
         at = findWord(sql, quoted, "like", at + 4))
    {
        out.append(sql, done, at - done);
        out += "ilike";
        done = at + 4;
    }
    out.append(sql, done, std::string::npos);
    sql = std::move(out);
    return true;
}

bool dbHasNextval(const std::string& sql)
{
    if (strcasestr(sql.c_str(), ".NEXTVAL") == nullptr)
        return false;
    std::vector<bool> quoted;
    if (!markQuoted(sql, quoted))
        return false;
    for (std::size_t i = 0; i + 8 <= sql.size(); ++i)
        if (!quoted[i] && sql[i] == '.' && strncasecmp(sql.c_str() + i, ".NEXTVAL", 8) == 0)
            return true;
    return false;
}

namespace
{
const char* const kTakeNext = "INSERT INTO DB_SEQUENCE_T(NAME, VALUE) VALUES(?1, 1)"
                              " ON CONFLICT(NAME) DO UPDATE SET VALUE = DB_SEQUENCE_T.VALUE + 1 RETURNING VALUE";

// Takes the sequence's next value; -1 on failure.
long long takeNext(sqlite3* db, const std::string& name)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, kTakeNext, -1, &st, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize(st);
        return -1;
    }
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    long long v = -1;
    if (sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

long long takeNext(DAL::cDalConnection* db, const std::string& name)
{
    std::unique_ptr<DAL::cDalStatement> st = db->prepare(kTakeNext);
    if (st == nullptr || !st->bindText(1, name) || st->step() != DAL::eDalRow::ROW)
        return -1;
    return st->columnInt64(0);
}

// Replaces every "SEQ.NEXTVAL" with the value take(SEQ) gives.
template <typename tTake>
bool expandNextval(std::string& sql, tTake&& take)
{
    for (;;)
    {
        std::vector<bool> quoted;
        if (!markQuoted(sql, quoted))
            return false;
        std::size_t dot = std::string::npos;
        for (std::size_t i = 0; i + 8 <= sql.size(); ++i)
            if (!quoted[i] && sql[i] == '.' && strncasecmp(sql.c_str() + i, ".NEXTVAL", 8) == 0 &&
                (i + 8 == sql.size() || !isWordChar(sql[i + 8])))
            {
                dot = i;
                break;
            }
        if (dot == std::string::npos)
            return true;
        std::size_t start = dot;
        while (start > 0 && isWordChar(sql[start - 1]))
            --start;
        if (start == dot)
            return false;
        const long long v = take(sql.substr(start, dot - start));
        if (v < 1 || v > INT_MAX)
            return false;
        sql.replace(start, dot + 8 - start, std::to_string(v));
    }
}
} // namespace

bool dbExpandNextval(sqlite3* db, std::string& sql)
{
    if (db == nullptr || sqlite3_exec(db, gDbSequenceSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    return expandNextval(sql, [db](const std::string& name) { return takeNext(db, name); });
}

bool dbExpandNextval(DAL::cDalConnection* db, std::string& sql)
{
    return db != nullptr && expandNextval(sql, [db](const std::string& name) { return takeNext(db, name); });
}
