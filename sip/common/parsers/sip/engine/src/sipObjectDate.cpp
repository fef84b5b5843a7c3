// The date element of RFC 1123 (as SIP's Date and Expires use it) and the
// further typed objects: dialog tag and branch, Message-ID, P-Charging-Vector,
// P-DCS-Billing-Info and P-DCS-LAES.
#include "sipObjectReaders.h"

#include <cstring>

namespace
{
// Exactly n decimal digits (n = 0: one or two) into value.
bool digits(sCursor& c, int minDigits, int maxDigits, unsigned* value)
{
    // Four digits is the longest field sippDate asks for, so v cannot overflow.
    unsigned v = 0;
    int n = 0;
    // Stopping at maxDigits leaves a surplus digit unread: with a limit of 4, "19945" gives 1994
    // and the 5 stays for the caller's next separator check to reject.
    while (n < maxDigits && c.more() && c.peek() >= '0' && c.peek() <= '9')
    {
        v = v * 10 + static_cast<unsigned>(c.peek() - '0');
        ++c.pos;
        ++n;
    }
    *value = v;
    // On false the cursor stays behind the digits it did read, so the caller has to rewind;
    // sippDate does that in its fail lambda.
    return n >= minDigits;
}

// Weekday tokens (Fri 272 ... Wed 278) as 0 Monday to 6 Sunday.
int weekdayOf(uint64_t token)
{
    // The token numbers follow the alphabetical order of the names, not the order of the week, so
    // they need mapping. The result uses the numbering of sipp_calculate_weekday, which lets
    // sippDate compare the two directly.
    switch (token)
    {
    case 273: return 0;  // Mon
    case 277: return 1;  // Tue
    case 278: return 2;  // Wed
    case 276: return 3;  // Thu
    case 272: return 4;  // Fri
    case 274: return 5;  // Sat
    case 275: return 6;  // Sun
    default: return -1;
    }
}

// Month tokens (Apr 173 ... Sep 184) as 1-12.
int monthOf(uint64_t token)
{
    // Indexed by token - 173 in alphabetical order of the month names: token 177 is entry 4, which
    // gives 1 for January. Tokens outside the range give 0, which sippDate treats as a syntax
    // error.
    static const int months[] = {4, 8, 12, 2, 1, 7, 6, 3, 5, 11, 10, 9};  // tokens 173-184
    return (token >= 173 && token <= 184) ? months[token - 173] : 0;
}

// Gregorian rule: 1996 and 2000 are leap years, 1900 is not.
bool leapYear(unsigned y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Expects a month of 1-12, because any other number would fall into the default and get 31 days.
// sippDate rejects month 0 before it calls this.
unsigned daysIn(int month, unsigned year)
{
    switch (month)
    {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return leapYear(year) ? 29 : 28;
    default: return 31;
    }
}

int hexField(sCursor& c, uint64_t* out)
{
    const char* p = c.t + c.pos;
    if (sipp_hexascii_to_int32(&p, c.left(), out, c.ctx) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    // The converter moves p past the digits it used, and the cursor follows only after success, so
    // a failed read leaves c.pos where it was.
    c.pos = static_cast<uint64_t>(p - c.t);
    return SIP_RC_OK;
}

// Handler that sippParseBinfo passes to sippOptionalParams. p must point to an sCall<sipp_binfo>,
// since the cast is unchecked. A return of 1 means the name is not one handled here.
int binfoParam(sCursor& c, const sipp_parm& name, void* p)
{
    auto* call = static_cast<sCall<sipp_binfo>*>(p);
    switch (name.token)
    {
    case 31: return sippNamedValue(c, true, [&] { return sippQuoted(c, &call->o->charge); });
    // A second parameter with this token in the same header is a syntax error, tracked in
    // call->seen.
    case 32:
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        return sippNamedValue(c, false, [&] { return sippQuoted(c, &call->o->jip); });
    default: return 1;
    }
}

// Handler for sippParseLaes, with the same contract as binfoParam: p must be an sCall<sipp_laes>,
// and 1 reports a name that is not handled here.
int laesParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_laes* o = static_cast<sCall<sipp_laes>*>(p)->o;
    switch (name.token)
    {
    case 145: return sippNamedValue(c, false, [&] { return sippHost(c, SIP_SET_NULL, &o->content); });
    case 146: return sippNamedValue(c, false, [&] { return sippRun(c, 0, &o->key); });
    case 143: return sippNamedValue(c, false, [&] { return sippRun(c, 15, &o->bcid); });
    case 144: return sippNamedValue(c, false, [&] { return sippRun(c, 15, &o->cccid); });
    default: return 1;
    }
}
} // namespace

// Zeller-style day count, 0 for Monday to 6 for Sunday. For 6 Nov 1994 the terms are 1994 + (13*11
// + 3)/5 = 29, + 6 + 498 - 19 + 4 = 2512, and 2512 % 7 = 6, a Sunday. Only year, month and day are
// read from d.
int sipp_calculate_weekday(const sipp_date* d, void*)
{
    const int month = d->month;
    const int day = d->day;
    // The year is stored in two bytes: 1994 is 7 * 256 + 202.
    int y = d->yearHigh * 256 + d->yearLow;
    int m = month;
    int extra = 0;
    if (month <= 2)
    {
        --y;
        // 156 is 13 * 12, the effect of adding 12 to the month. For 1 Jan 2000, y is 1999 and the
        // month term is (13 + 3 + 156)/5 = 34; the sum 2518 leaves 5, a Saturday.
        extra = 156;  // January and February count as months 13 and 14 of the year before
    }
    return (y + (13 * m + 3 + extra) / 5 + day + y / 4 - y / 100 + y / 400) % 7;
}

// Reads a full date such as "Sun, 06 Nov 1994 08:49:37 GMT". On failure the cursor is back at the
// start and d is all zero, so a caller can try another form at the same place, and month 0 tells
// the text generator that there is no date.
int sippDate(sCursor& c, sipp_date* d)
{
    const uint64_t start = c.pos;
    auto fail = [&] {
        c.pos = start;
        std::memset(d, 0, sizeof(*d));
        return static_cast<int>(SIP_RC_SYNTAX);
    };
    sipp_parm w{};
    if (sippToken(c, SIP_SET_WKDAY, &w) != SIP_RC_OK)
        return fail();
    const int weekday = weekdayOf(w.token);
    unsigned day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The reads are chained with ||, so their order is the order of the text and the first
    // mismatch stops the chain. The day may have one or two digits, unlike the fixed widths of the
    // fields below.
    if (weekday < 0 || !sippChar(c, ',') || !sippChar(c, ' ') || !digits(c, 1, 2, &day) || !sippChar(c, ' '))
        return fail();
    sipp_parm mon{};
    if (sippToken(c, SIP_SET_MONTH, &mon) != SIP_RC_OK)
        return fail();
    const int month = monthOf(mon.token);
    if (month == 0 || !sippChar(c, ' ') || !digits(c, 4, 4, &year) || !sippChar(c, ' ') ||
        !digits(c, 2, 2, &hour) || !sippChar(c, ':') || !digits(c, 2, 2, &minute) || !sippChar(c, ':') ||
        !digits(c, 2, 2, &second) || !sippChar(c, ' '))
        return fail();
    // The length is checked first so that memcmp stays inside the input. The comparison is
    // case-sensitive: "gmt" is rejected.
    if (c.left() < 3 || std::memcmp(c.t + c.pos, "GMT", 3) != 0)
        return fail();
    c.pos += 3;
    // The ranges are checked before the values are narrowed to bytes. A year written "0994" is
    // refused, and so are second 60 and 29 Feb in a year that is not a leap year.
    if (year < 1000 || hour > 23 || minute > 59 || second > 59 || day < 1 || day > daysIn(month, year))
        return fail();
    // With at most four digits the year is no more than 9999, whose high byte is 39, so the cast
    // loses nothing.
    d->yearHigh = static_cast<uint8_t>(year / 256);
    d->yearLow = static_cast<uint8_t>(year % 256);
    d->yearMod100 = static_cast<uint8_t>(year % 100);
    d->month = static_cast<uint8_t>(month);
    d->day = static_cast<uint8_t>(day);
    d->hour = static_cast<uint8_t>(hour);
    d->minute = static_cast<uint8_t>(minute);
    d->second = static_cast<uint8_t>(second);
    // Must come after year, month and day are stored, because the calculation reads them back from
    // d.
    d->weekday = static_cast<uint8_t>(sipp_calculate_weekday(d, c.ctx));
    if (d->weekday != weekday)
        return fail();  // the named weekday must match the calendar
    return SIP_RC_OK;
}

// A text run and three hexadecimal numbers joined by "+". If "+1f+2a+3" follows the tag, number1
// is 31, handle 42 and number2 3. On failure the cursor is not rewound and the fields already read
// keep their values.
int sippParseDcTag(sCursor& c, sipp_dc_tag* o)
{
    if (sippRun(c, 7, &o->tag) != SIP_RC_OK || !sippChar(c, '+') || hexField(c, &o->number1) != SIP_RC_OK ||
        !sippChar(c, '+') || hexField(c, &o->handle) != SIP_RC_OK || !sippChar(c, '+') ||
        hexField(c, &o->number2) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    return SIP_RC_OK;
}

int sippParseDcBranch(sCursor& c, sipp_dc_branch* o)
{
    // The magic cookie of RFC 3261 branches, compared exactly.
    if (c.left() < 7 || std::memcmp(c.t + c.pos, "z9hG4bK", 7) != 0)
        return SIP_RC_SYNTAX;
    c.pos += 7;
    // Two text runs and a hexadecimal number, each introduced by "+". As in sippParseDcTag, a
    // failure leaves the cursor where reading stopped.
    if (!sippChar(c, '+') || sippRun(c, 18, &o->part1) != SIP_RC_OK || !sippChar(c, '+') ||
        sippRun(c, 18, &o->part2) != SIP_RC_OK || !sippChar(c, '+') || hexField(c, &o->number) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    return SIP_RC_OK;
}

int sippParseExpires(sCursor& c, sipp_expires* o)
{
    // The date is tried first, relying on sippDate to rewind when it fails: "3600" has no weekday,
    // so the cursor returns to the 3 and sippDecimal reads the number. In that case o->date stays
    // all zero.
    if (sippDate(c, &o->date) == SIP_RC_OK)
        return SIP_RC_OK;
    return sippDecimal(c, &o->number);
}

int sippParseMsgId(sCursor& c, sipp_msg_id* o)
{
    const uint64_t start = c.pos;
    if (sippChar(c, '<') && sippToken(c, SIP_SET_ADDR_PARMS, &o->left, 3) != SIP_RC_OK)
    {
        c.pos = start;
        return SIP_RC_SYNTAX;
    }
    const uint64_t at = c.pos;
    // The right part is optional, so "<id>" is accepted. In "<id@>" the cursor goes back to the
    // "@", where the test for ">" then fails and the whole element is rejected.
    if (sippChar(c, '@') && sippToken(c, SIP_SET_ADDR_PARMS, &o->right, 3) != SIP_RC_OK)
        c.pos = at;
    if (!sippChar(c, '>'))
    {
        c.pos = start;
        return SIP_RC_SYNTAX;
    }
    return SIP_RC_OK;
}

int sippParseChgvec(sCursor& c, sipp_chgvec* o)
{
    if (!sippKeyword(c, "icid-value", 10))
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (!sippChar(c, '='))
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    // The opening quote selects the reader; without one the value is a plain run.
    const int rc = (c.more() && c.peek() == '"') ? sippQuoted(c, &o->icidValue) : sippRun(c, 0, &o->icidValue);
    if (rc != SIP_RC_OK)
        return rc;
    // No handler is passed, so no parameter after icid-value gets a field of its own in o.
    return sippOptionalParams(c, SIP_SET_CHGVEC, 0, 0, false, &o->params, nullptr, nullptr);
}

int sippParseBinfo(sCursor& c, sipp_binfo* o)
{
    if (sippRun(c, 15, &o->part1) != SIP_RC_OK || !sippChar(c, '/') || sippRun(c, 15, &o->part2) != SIP_RC_OK ||
        !sippChar(c, '@'))
        return SIP_RC_SYNTAX;
    const int rc = sippHost(c, SIP_SET_NULL, &o->host);
    if (rc != SIP_RC_OK)
        return rc;
    // seen starts at 0 for each header, so the once-only rule of binfoParam applies within one
    // header. The object type has to match the cast in the handler.
    sCall<sipp_binfo> call{o, 0};
    return sippOptionalParams(c, SIP_SET_BINFO_PARMS, 0, 0, false, &o->params, binfoParam, &call);
}

int sippParseLaes(sCursor& c, sipp_laes* o)
{
    // The host is mandatory, and its own error code is passed on unchanged.
    const int rc = sippHost(c, SIP_SET_NULL, &o->host);
    if (rc != SIP_RC_OK)
        return rc;
    sCall<sipp_laes> call{o, 0};
    return sippOptionalParams(c, SIP_SET_LAES_PARMS, 0, 0, false, &o->params, laesParam, &call);
}
