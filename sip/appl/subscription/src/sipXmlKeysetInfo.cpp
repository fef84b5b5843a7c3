// The keyset-info body reader: lexical steps over a cursor that counts
// lines and positions, and one grammar step per element, each writing the
// error text of the check that failed.
#include "sipXmlKeysetInfo.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Longest text a scratch buffer holds. The buffers are declared one larger for the terminator; the
// readers go on consuming characters past this length but no longer store them, so the cursor
// stays in step with the body.
constexpr int kWorkMax = 255;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Takes one character: a newline starts a line, other white space leaves
// the position.
void takeChar(sSipXmlCursor& c)
{
    const char ch = *c.m_text;
    ++c.m_text;
    // Lowered with no floor: a negative count is how the steps tell that they ran past the end of
    // the content.
    --c.m_remaining;
    if (ch == '\n')
    {
        ++c.m_line;
        // The next visible character then becomes position 1. Spaces, tabs and carriage returns
        // never count, so a reported position is not a plain column.
        c.m_position = 0;
    }
    else if (!isBlank(ch))
        ++c.m_position;
}

// A keyword at the cursor, compared over its own length.
bool at(const sSipXmlCursor& c, const char* keyword)
{
    // The compare ends at a NUL and does not look at m_remaining, so the text has to be
    // NUL-terminated whatever length was given.
    return c.m_text != nullptr && std::strncmp(c.m_text, keyword, std::strlen(keyword)) == 0;
}

// Expects the keyword to be at the cursor already. The line is left alone and each character
// counts as a position, so a keyword must hold no white space.
void takeKeyword(sSipXmlCursor& c, const char* keyword)
{
    const int n = static_cast<int>(std::strlen(keyword));
    c.m_text += n;
    c.m_remaining -= n;
    c.m_position += n;
}

// Takes the keyword when it is at the cursor.
bool take(sSipXmlCursor& c, const char* keyword)
{
    if (!at(c, keyword))
        return false;
    takeKeyword(c, keyword);
    return true;
}

// Copies what fits and always terminates. The size is that of the whole buffer and must be at
// least 1: with size 8 and length 20, 7 characters are copied and the NUL goes to index 7. A zero
// or negative length gives an empty string.
void copyCut(char* out, int size, const char* text, int length)
{
    const int n = length < size - 1 ? length : size - 1;
    if (n > 0)
        std::memcpy(out, text, static_cast<std::size_t>(n));
    out[n > 0 ? n : 0] = '\0';
}

void copyText(char* out, int size, const char* text)
{
    copyCut(out, size, text, static_cast<int>(std::strlen(text)));
}

// The error text of check n at the cursor's line and position.
int fail(char* error, const sSipXmlCursor& c, int n, const char* format)
{
    // The format must take three ints in this order: check number, line, position. The error
    // buffer must hold ERROR_MAX + 1 bytes. The fixed result 1 lets a step fail and return in one
    // statement.
    std::snprintf(error, cSipXmlKeysetInfo::ERROR_MAX + 1, format, n, c.m_line, c.m_position);
    return 1;
}

// Like fail, for formats that also quote the rejected value: a %s stands between the check number
// and the line.
int failWith(char* error, const sSipXmlCursor& c, int n, const char* format, const char* value)
{
    // Composed at a size that fits a full 255-character value plus the message, then cut to the
    // length of the error buffer.
    char text[2 * kWorkMax] = {};
    std::snprintf(text, sizeof text, format, n, value, c.m_line, c.m_position);
    copyText(error, cSipXmlKeysetInfo::ERROR_MAX + 1, text);
    return 1;
}

// One row of a keyword table. Values start at 1 because valueOf returns 0 for no match.
struct sKeyword
{
    const char* text;
    int32_t value;
};

// The first keyword the text begins with, in the table's order; 0 none.
template <std::size_t N>
int32_t valueOf(const sKeyword (&table)[N], const char* text)
{
    // Only the keyword's length is compared, so trailing text is accepted: "activexyz" still gives
    // the value of "active". Empty text matches nothing and gives 0.
    for (const sKeyword& k : table)
        if (std::strncmp(text, k.text, std::strlen(k.text)) == 0)
            return k.value;
    return 0;
}

const sKeyword kKiStates[] = {{"unconfirmed", 1}, {"active", 2}, {"holding", 3}};
// The order matters: "manual-hold-timeout" has to precede "manual-hold", which is its beginning.
// The other way round, a timeout would be read as 3 instead of 5.
const sKeyword kKiEvents[] = {{"unknown", 1},         {"consultation", 2}, {"manual-hold-timeout", 5},
                              {"manual-hold", 3},     {"retrieve", 4},     {"answer", 6},
                              {"call-forwarded", 7},  {"release", 8},      {"reserve", 9}};
const sKeyword kKiTypes[] = {{"normal", 1}, {"conference", 2}};
const sKeyword kDirections[] = {{"initiator", 1}, {"recipient", 2}};
const sKeyword kStateEvents[] = {{"1xx-notag", 1}, {"1xx-tag", 2},  {"2xx", 3},   {"cancelled", 4},
                                 {"rejected", 5},  {"hungup", 6},   {"error", 7}, {"timeout", 8}};
} // namespace

// ---- lexical steps --------------------------------------------------------------

void whiteSpace_r(sSipXmlCursor& c)
{
    while (c.m_text != nullptr && isBlank(*c.m_text))
        takeChar(c);
}

// Reads an element name, with the cursor just after its "<". The first colon splits it and the
// prefix keeps that colon: "dlg:state" gives prefix "dlg:", name "state" and qualified 9. Returns
// false for an empty name or when the count runs out.
bool element_r(sSipXmlCursor& c, char* prefix, int prefixSize, char* name, int nameSize, int& qualified)
{
    char work[kWorkMax + 1] = {};
    int length = 0;
    int localAt = 0;
    bool prefixed = false;
    prefix[0] = '\0';
    name[0] = '\0';
    qualified = 0;
    while (c.m_text != nullptr && *c.m_text != '\0' && *c.m_text != ' ' && *c.m_text != '\t' && *c.m_text != '>')
    {
        if (*c.m_text == ':' && !prefixed)
        {
            prefixed = true;
            if (length < kWorkMax)
                work[length++] = ':';
            // The local name starts after the colon. A second colon is not a separator and stays
            // in the name.
            localAt = length;
            copyCut(prefix, prefixSize, work, length);
            takeChar(c);
        }
        else
        {
            if (length < kWorkMax)
                work[length++] = *c.m_text;
            takeChar(c);
        }
        // Leaves with the name still empty and qualified still 0, though a prefix may already be
        // written.
        if (c.m_remaining < 0)
            return false;
    }
    qualified = length;
    copyCut(name, nameSize, work + localAt, length - localAt);
    // An unprefixed name has its ">" consumed here, while a prefixed one leaves it for the caller.
    // That is why callers treat a following ">" as optional.
    if (!prefixed && c.m_text != nullptr && *c.m_text == '>')
        takeChar(c);
    return name[0] != '\0';
}

// Reads a double-quoted string without the quotes. If no quote is at the cursor, the result is
// empty and the cursor does not move; no error is raised, so a caller that needs a value must
// check it. Entities such as "&lt;" are copied as written.
void xmlString_r(sSipXmlCursor& c, char* out, int size)
{
    out[0] = '\0';
    if (c.m_text == nullptr || *c.m_text != '"')
        return;
    takeChar(c);
    char work[kWorkMax + 1] = {};
    int length = 0;
    while (c.m_remaining > 0 && *c.m_text != '\0' && *c.m_text != '"')
    {
        if (length < kWorkMax)
            work[length++] = *c.m_text;
        takeChar(c);
    }
    // A string ended by the count or by the NUL has no closing quote to take and is still
    // returned.
    if (*c.m_text == '"')
        takeChar(c);
    copyCut(out, size, work, length);
}

// Measures the run of letters and digits first, then moves the cursor. When the run is longer than
// the remaining count, the text pointer stays and the count goes negative, which callers test as
// end of content: with 3 remaining and "abcde", the count becomes -2.
void alphanumS_r(sSipXmlCursor& c, char* out, int size)
{
    int n = 0;
    // The cast is needed because isalnum is undefined for negative char values other than EOF.
    while (c.m_text != nullptr && std::isalnum(static_cast<unsigned char>(c.m_text[n])) != 0)
        ++n;
    copyCut(out, size, c.m_text != nullptr ? c.m_text : "", n);
    c.m_position += n;
    // Has to be worked out before the subtraction, which changes the count it compares.
    const bool covered = c.m_remaining >= n;
    c.m_remaining -= n;
    if (covered)
        c.m_text += n;
}

// Reads a URI up to "<", a space, a tab or the NUL; ">" does not stop it. Quotes are dropped, and
// escaped angle brackets are dropped too but set nameAddr. The flag is never cleared here, so the
// caller must initialise it. For example, "&lt;sip:a@b&gt;" gives "sip:a@b" with nameAddr true.
bool xmlAnyUri_r(sSipXmlCursor& c, char* out, int size, bool& nameAddr)
{
    char work[kWorkMax + 1] = {};
    int length = 0;
    while (c.m_text != nullptr && *c.m_text != '\0' && *c.m_text != '<' && *c.m_text != ' ' && *c.m_text != '\t' &&
           c.m_remaining >= 0)
    {
        if (*c.m_text == '"')
        {
            takeChar(c);
            continue;
        }
        // The entities must be tried before the plain copy below, which would otherwise store
        // their "&" as part of the URI.
        if (take(c, "&lt;") || take(c, "&gt;"))
        {
            nameAddr = true;
            continue;
        }
        if (take(c, "&dquot;"))
        {
            if (length < kWorkMax)
                work[length++] = '"';
            continue;
        }
        if (length < kWorkMax)
            work[length++] = *c.m_text;
        takeChar(c);
    }
    copyCut(out, size, work, length);
    return length > 0;
}

// ---- grammar steps --------------------------------------------------------------

int cSipXmlVersion::xmlDecodeXmlVersion_r(sSipXmlCursor& c, char* error)
{
    whiteSpace_r(c);
    if (!take(c, "<?"))
        return fail(error, c, 283, "xml[%d]: missing xml line %d position %d");
    char word[kWorkMax + 1];
    alphanumS_r(c, word, sizeof word);
    // Compared over three characters only, so a longer word beginning with "xml" passes as well.
    if (std::strncmp(word, "xml", 3) != 0)
        return fail(error, c, 277, "xml[%d]: missing xml keyword 'xml' line %d position %d");
    whiteSpace_r(c);
    if (!take(c, "version="))
        return fail(error, c, 271, "xml[%d]: missing xml keyword 'version' line %d position %d");
    xmlString_r(c, m_version, sizeof m_version);
    whiteSpace_r(c);
    // A missing end mark is no error at this point; whatever stands there instead meets the check
    // for "<" in decodeXml_r.
    take(c, "?>");
    return 0;
}

// Takes a single name="value" pair and does not check the name. Since alphanumS_r stops at a
// colon, a name such as "xmlns:dlg" is read in two halves and joined again.
int cSipXmlNS::xmlDecodeXmlns_r(sSipXmlCursor& c, char* error)
{
    whiteSpace_r(c);
    char first[kWorkMax + 1];
    alphanumS_r(c, first, sizeof first);
    if (c.m_remaining < 0)
        return fail(error, c, 1109, "xml[%d]: end of content. line %d position %d");
    char qualified[kWorkMax + 1];
    copyText(qualified, sizeof qualified, first);
    if (take(c, ":"))
    {
        char second[kWorkMax + 1];
        alphanumS_r(c, second, sizeof second);
        if (c.m_remaining < 0)
            return fail(error, c, 1109, "xml[%d]: end of content. line %d position %d");
        const std::string both = std::string(first) + ":" + second;
        copyText(qualified, sizeof qualified, both.c_str());
    }
    // Once the table is full, the last entry is overwritten and the count stays at MAX_ENTRIES, so
    // the index never leaves the array.
    const int i = m_count < MAX_ENTRIES ? m_count : MAX_ENTRIES - 1;
    copyText(m_name[i], sizeof m_name[i], qualified);
    if (take(c, "="))
        xmlString_r(c, m_value[i], sizeof m_value[i]);
    if (m_count < MAX_ENTRIES)
        ++m_count;
    return 0;
}

// Splits a quoted value into display name and URI. The value "&dquot;Ann&dquot; &lt;sip:1@h&gt;"
// gives display "Ann", URI "sip:1@h" and m_nameAddr true. Every path returns 0, so an absent URI
// is not reported.
int cSipXmlNameAddr::xmlDecodeNameAddr_r(sSipXmlCursor& c, char* error)
{
    (void)error;
    m_present = true;
    char value[kWorkMax + 1];
    xmlString_r(c, value, sizeof value);
    const char* rest = value;
    char display[kWorkMax + 1] = {};
    if (std::strncmp(rest, "&dquot;", 7) == 0)
    {
        // Seven is the length of "&dquot;", skipped once before the display name and once after
        // it.
        rest += 7;
        const char* end = std::strstr(rest, "&dquot;");
        // With no closing "&dquot;", all the remaining text becomes the display name and nothing
        // is left for the URI in this string.
        const int n = end != nullptr ? static_cast<int>(end - rest) : static_cast<int>(std::strlen(rest));
        copyCut(display, sizeof display, rest, n);
        rest += n;
        if (end != nullptr)
            rest += 7;
    }
    while (isBlank(*rest))
        ++rest;
    // Literal angle brackets, unlike escaped ones, are kept in the URI, and m_nameAddr is not set
    // on this path.
    if (*rest == '<' || *rest == '>')
    {
        // The rest is the URI as written; the display name goes.
        copyCut(m_uri, sizeof m_uri, rest, static_cast<int>(std::strlen(rest)));
        m_display[0] = '\0';
        return 0;
    }
    copyCut(m_display, sizeof m_display, display, static_cast<int>(std::strlen(display)));
    if (*rest != '\0')
    {
        // The outer cursor is already past the string, so its remainder is parsed through a cursor
        // of its own. The outer line and position are not affected.
        sSipXmlCursor inner;
        inner.m_text = rest;
        inner.m_remaining = static_cast<int>(std::strlen(rest));
        xmlAnyUri_r(inner, m_uri, sizeof m_uri, m_nameAddr);
    }
    else
        xmlAnyUri_r(c, m_uri, sizeof m_uri, m_nameAddr);
    if (m_display[0] != '\0')
        m_nameAddr = true;
    return 0;
}

// Expects the children in fixed order: ki-state and ki-event are required, ki-assertedIdentity is
// optional. The first failed check ends the step, and fields read before it keep their values.
int cSipXmlKeysetInfoData::xmlDecodeKeysetInfoData_r(sSipXmlCursor& c, char* error)
{
    char value[kWorkMax + 1];
    whiteSpace_r(c);
    if (!take(c, "<ki-data>"))
        return fail(error, c, 794, "xml[%d]: ki-info: '<ki-data' missing line %d position %d");
    whiteSpace_r(c);
    if (!take(c, "<ki-state>"))
        return fail(error, c, 625, "xml[%d]: ki-data: 'ki-state' missing line %d position %d");
    whiteSpace_r(c);
    // The content has to stand in double quotes: bare text leaves the value empty, which matches
    // no keyword and fails with check 608. No white space is skipped before the closing tag, so it
    // must follow the quote directly.
    xmlString_r(c, value, sizeof value);
    if ((m_kiState = valueOf(kKiStates, value)) == 0)
        return failWith(error, c, 608, "xml[%d]: ki-data: 'ki-state' %s invalid line %d position %d", value);
    if (!take(c, "</ki-state>"))
        return fail(error, c, 618, "xml[%d]: ki-data: '</ki-state>' missing line %d position %d");
    whiteSpace_r(c);
    if (!take(c, "<ki-event>"))
        return fail(error, c, 689, "xml[%d]: ki-data: 'ki-event' missing line %d position %d");
    xmlString_r(c, value, sizeof value);
    if ((m_kiEvent = valueOf(kKiEvents, value)) == 0)
        return failWith(error, c, 672, "xml[%d]: ki-data: 'ki-event' %s invalid line %d position %d", value);
    if (!take(c, "</ki-event>"))
        return fail(error, c, 682, "xml[%d]: ki-data: '</ki-event>' missing line %d position %d");
    whiteSpace_r(c);
    if (take(c, "<ki-assertedIdentity>"))
    {
        whiteSpace_r(c);
        // Matched without its ">" because a display attribute may follow.
        if (take(c, "<ki-identity"))
        {
            // The ">" has to be gone before the URI is read, since xmlAnyUri_r would store it as
            // the first character.
            if (!take(c, ">"))
            {
                whiteSpace_r(c);
                if (!take(c, "display="))
                    return fail(error, c, 723, "xml[%d]: ki-data: 'display=' missing line %d position %d");
                xmlString_r(c, m_identityDisplay, sizeof m_identityDisplay);
                if (!take(c, ">"))
                    return fail(error, c, 715, "xml[%d]: ki-data: '>' missing line %d position %d");
            }
            // Needed only for the call; the flag is not kept. The result of the call is not
            // checked either, so an empty identity is accepted.
            bool nameAddr = false;
            xmlAnyUri_r(c, m_identityUri, sizeof m_identityUri, nameAddr);
            whiteSpace_r(c);
            if (!take(c, "</ki-identity>"))
                return fail(error, c, 740, "xml[%d]: ki-data: '</ki-identity>' missing line %d position %d");
        }
        whiteSpace_r(c);
        if (take(c, "<ki-type>"))
        {
            xmlString_r(c, value, sizeof value);
            if ((m_kiType = valueOf(kKiTypes, value)) == 0)
                return failWith(error, c, 763, "xml[%d]: ki-data: 'ki-type' %s invalid line %d position %d", value);
            if (!take(c, "</ki-type>"))
                return fail(error, c, 773, "xml[%d]: ki-data: '</ki-type>' missing line %d position %d");
        }
        whiteSpace_r(c);
        if (!take(c, "</ki-assertedIdentity>"))
            return fail(error, c, 786, "xml[%d]: ki-data: '</ki-assertedIdentity>' missing line %d position %d");
    }
    whiteSpace_r(c);
    if (!take(c, "</ki-data>"))
        return fail(error, c, 806, "xml[%d]: ki-data: '</ki-data>' missing line %d position %d");
    return 0;
}

// Returns 0 on success, 1 when a check fails, and 3 when only the code is out of range. The prefix
// is the one of the enclosing dialog, colon included, and is used to match the closing tag.
int cSipXmlDialogState::xmlDecodeState_r(sSipXmlCursor& c, char* error, const char* prefix)
{
    whiteSpace_r(c);
    if (!take(c, "<"))
        return fail(error, c, 567, "xml[%d]: '</' missing for state line %d position %d");
    char elementPrefix[cSipXmlDialog::PREFIX_MAX + 1];
    char name[kWorkMax + 1];
    int qualified = 0;
    if (!element_r(c, elementPrefix, sizeof elementPrefix, name, sizeof name, qualified) ||
        std::strcmp(name, "state") != 0)
        return fail(error, c, 561, "xml[%d]: 'state' missing line %d position %d");
    // Set before the attributes and the value are read, so it remains true if one of them fails
    // later.
    m_present = true;
    char value[kWorkMax + 1];
    if (*c.m_text == ' ')
    {
        whiteSpace_r(c);
        xmlString_r(c, value, sizeof value);
        whiteSpace_r(c);
        if (take(c, "event="))
        {
            xmlString_r(c, value, sizeof value);
            // An unknown event is not an error; m_event just keeps its earlier value.
            if (const int32_t e = valueOf(kStateEvents, value); e != 0)
                m_event = e;
        }
    }
    char closing[kWorkMax + 1];
    // With prefix "dlg:" the closing tag must read "</dlg:state>". The prefix of the opening tag
    // is not compared with it.
    const std::string closingText = std::string(prefix != nullptr ? prefix : "") + "state";
    copyText(closing, sizeof closing, closingText.c_str());
    whiteSpace_r(c);
    // Reached when no code follows. The event is looked for before the code and not again after
    // it, so the attributes are only both read in that order.
    if (take(c, ">"))
    {
        whiteSpace_r(c);
        alphanumS_r(c, m_value, sizeof m_value);
        if (c.m_remaining < 0)
            return fail(error, c, 473, "xml[%d]: end of content. line %d position %d");
        if (!take(c, "</"))
            return fail(error, c, 467, "xml[%d]: state missing '</' line %d position %d");
        if (!take(c, closing))
            return fail(error, c, 461, "xml[%d]: state/event line %d position %d");
        if (!take(c, ">"))
            return fail(error, c, 455, "xml[%d]: missing '>' for state line %d position %d");
        return 0;
    }
    int result = 0;
    whiteSpace_r(c);
    if (take(c, "code="))
    {
        whiteSpace_r(c);
        xmlString_r(c, value, sizeof value);
        // Text without leading digits gives 0, which the range check below rejects. SIP status
        // codes run from 100 to 699.
        m_code = std::atoi(value);
        if (m_code < 100 || m_code > 699)
        {
            std::snprintf(error, cSipXmlKeysetInfo::ERROR_MAX + 1,
                          "xml[%d]: dialog: 'code' %d invalid line %d position %d", 493, m_code, c.m_line,
                          c.m_position);
            // Does not return yet: the error text is set, but the state's value is still read. A
            // later failing check replaces both the text and the result.
            result = 3;
        }
    }
    // Without a ">" the step ends with the result so far and m_value is left untouched.
    if (!take(c, ">"))
        return result;
    whiteSpace_r(c);
    alphanumS_r(c, m_value, sizeof m_value);
    if (c.m_remaining < 0)
        return fail(error, c, 553, "xml[%d]: end of content. %d position %d");
    if (!take(c, "</"))
        return fail(error, c, 547, "xml[%d]: '</' not found line %d position %d");
    if (!take(c, closing))
        return fail(error, c, 541, "xml[%d]: state/event not found line %d position %d");
    if (!take(c, ">"))
        return fail(error, c, 535, "xml[%d]: missing '>' for state line %d position %d");
    return result;
}

// The dialog is optional: when no "<" follows, or the element's name does not begin with "dialog",
// the step returns 0 with m_present untouched. Once a dialog is found, its id and its state are
// required.
int cSipXmlDialog::xmlDecodeDialog_r(sSipXmlCursor& c, char* error)
{
    whiteSpace_r(c);
    if (!take(c, "<"))
        return 0;
    char prefix[PREFIX_MAX + 1];
    char name[kWorkMax + 1];
    int qualified = 0;
    if (!element_r(c, prefix, sizeof prefix, name, sizeof name, qualified) || std::strncmp(name, "dialog", 6) != 0)
        return 0;
    m_present = true;
    if (prefix[0] != '\0')
    {
        // Kept with its colon, because the state step builds its closing tag from it.
        copyText(m_prefix, sizeof m_prefix, prefix);
        copyText(m_name, sizeof m_name, "dialog");
    }
    else
        copyText(m_name, sizeof m_name, name);
    whiteSpace_r(c);
    if (!take(c, "id="))
        return fail(error, c, 870, "xml[%d]: dialog: 'id' missing line %d position %d");
    xmlString_r(c, m_id, sizeof m_id);
    whiteSpace_r(c);
    // The optional attributes, only in this order.
    if (take(c, "call-id="))
    {
        xmlString_r(c, m_callId, sizeof m_callId);
        whiteSpace_r(c);
    }
    if (take(c, "local-tag="))
    {
        xmlString_r(c, m_localTag, sizeof m_localTag);
        whiteSpace_r(c);
    }
    if (take(c, "remote-tag="))
    {
        xmlString_r(c, m_remoteTag, sizeof m_remoteTag);
        whiteSpace_r(c);
    }
    if (take(c, "direction="))
    {
        char value[kWorkMax + 1];
        xmlString_r(c, value, sizeof value);
        // Compared over the keyword's length, as every keyword of the body.
        m_direction = valueOf(kDirections, value);
        whiteSpace_r(c);
    }
    take(c, ">");
    // The children before the state, in their forms without closing tags.
    for (;;)
    {
        whiteSpace_r(c);
        // "</" has to be tested separately, as a closing tag also begins with "<" and would
        // otherwise be read as a child.
        if (c.m_remaining < 0 || !at(c, "<") || at(c, "</"))
            break;
        take(c, "<");
        char childPrefix[PREFIX_MAX + 1];
        char child[kWorkMax + 1];
        int childLength = 0;
        const bool named = element_r(c, childPrefix, sizeof childPrefix, child, sizeof child, childLength);
        if (named && std::strcmp(child, "duration") == 0)
        {
            whiteSpace_r(c);
            // Takes the ">" that element_r leaves after a prefixed name; for an unprefixed one it
            // is already gone and this does nothing.
            take(c, ">");
            char value[kWorkMax + 1];
            xmlString_r(c, value, sizeof value);
            m_duration = std::atoi(value);
        }
        else if (named && (std::strcmp(child, "local-uri") == 0 || std::strcmp(child, "remote-uri") == 0))
        {
            whiteSpace_r(c);
            take(c, ">");
            (child[0] == 'l' ? m_localUri : m_remoteUri).xmlDecodeNameAddr_r(c, error);
        }
        else
        {
            // Back onto the "<" of the element (the state among them).
            c.m_text -= childLength + 1;
            // Count and position shift by the same amount as the text, so later end checks and
            // error positions still agree with it: "dlg:state" goes back 9 + 1 = 10 characters.
            c.m_remaining += childLength + 1;
            c.m_position -= childLength + 1;
            break;
        }
        whiteSpace_r(c);
        take(c, ">");
    }
    // Folds the state's result 3 into 1, so a bad code also fails the dialog. Nothing after the
    // state is read.
    return m_state.xmlDecodeState_r(c, error, m_prefix) == 0 ? 0 : 1;
}

int cSipXmlKeysetInfo::xmlDecodeVersion_r(sSipXmlCursor& c)
{
    whiteSpace_r(c);
    if (!take(c, "version="))
        return fail(m_error, c, 1048, "xml[%d]: missing 'version' line %d position %d");
    char value[kWorkMax + 1];
    xmlString_r(c, value, sizeof value);
    // Text that is not a number becomes version 0 without an error.
    m_version = std::atoi(value);
    return 0;
}

int cSipXmlKeysetInfo::xmlDecodeEntityUri_r(sSipXmlCursor& c)
{
    whiteSpace_r(c);
    if (!take(c, "entity="))
        return fail(m_error, c, 1066, "xml[%d]: missing 'entity' line %d position %d");
    // Only the missing keyword can fail this step, as the name-addr step returns 0 on every path.
    return m_entity.xmlDecodeNameAddr_r(c, m_error);
}

// Runs the grammar steps in document order over one shared cursor and returns 0 or 1. m_error must
// be empty on entry: nothing here clears it, and the final result depends on it.
int cSipXmlKeysetInfo::decodeXml_r(const char* body, int length)
{
    sSipXmlCursor c;
    // A null body is read as empty text, so it fails at the first check with number 283.
    c.m_text = body != nullptr ? body : "";
    c.m_remaining = body != nullptr ? length : 0;
    // Each exit goes through this, so m_line and m_position show where decoding stopped, on
    // success as well. The cursor is captured by reference to get its final state.
    const auto done = [this, &c](int result) {
        m_line = c.m_line;
        m_position = c.m_position;
        return result;
    };
    if (m_xmlVersion.xmlDecodeXmlVersion_r(c, m_error) != 0)
        return done(1);
    whiteSpace_r(c);
    if (!take(c, "<"))
        return done(fail(m_error, c, 1102, "xml[%d]: missing '<keyset-info' line %d position %d"));
    if (!take(c, "keyset-info"))
        return done(fail(m_error, c, 1096, "xml[%d]: missing '<keyset-info' line %d position %d"));
    // Evaluated left to right and stopped at the first failure: one namespace pair, then version,
    // then entity. Attributes in another order are not accepted.
    if (m_namespaces.xmlDecodeXmlns_r(c, m_error) != 0 || xmlDecodeVersion_r(c) != 0 || xmlDecodeEntityUri_r(c) != 0)
        return done(1);
    whiteSpace_r(c);
    if (!take(c, ">"))
        return done(fail(m_error, c, 1128, "xml[%d]: missing '<keyset-info' line %d position %d"));
    whiteSpace_r(c);
    if (m_data.xmlDecodeKeysetInfoData_r(c, m_error) != 0)
        return done(1);
    whiteSpace_r(c);
    m_dialog.xmlDecodeDialog_r(c, m_error);
    // The dialog's return value is not used; its failed checks leave a text in m_error, and that
    // text decides the result.
    return done(m_error[0] != '\0' ? 1 : 0);
}
