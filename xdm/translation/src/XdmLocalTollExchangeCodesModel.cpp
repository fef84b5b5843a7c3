// The exchange codes of a local toll: the bitmap of a code list, its
// hexadecimal stored form, the row and translation row of each command and
// the partner copy.
#include "XdmLocalTollExchangeCodesModel.h"

#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmTranslationServer.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// Keeps the exchange codes of a local toll in step between commands, the database table and the
// translation server. A parse method decodes the payload into members; create, modify and remove
// then fill m_row, write the table and call translate, which hands m_row to the server and sends
// the partners a copy. A partner applies that copy through parsePropagate and propagate, without
// touching the database. Stored rows go through assignQuery into m_results and reach the server as
// translate's record.
constexpr auto kExBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kExNotServed = static_cast<XdmCatalogEnum>(5);
// The same number as the catalog message create sends with it, which XdmLocalToll::create relies
// on when it passes the result on as a message number. The results 76 and 77 go out with messages
// 1053 and 1054.
constexpr auto kExNotCreated = static_cast<XdmCatalogEnum>(1052);
constexpr auto kExNotModified = static_cast<XdmCatalogEnum>(76);
constexpr auto kExNotRemoved = static_cast<XdmCatalogEnum>(77);
// The model's propagate command: 0x10006EC + 5.
constexpr int32_t kMsgPropagateExchangeCodes = 0x10006F1;

const char* exKeyword() { return xdmCategoryName(XDM_MODEL_EXCHANGE_CODES); }
bool exGiven(const AucString& text) { return text.length() > 0; }
// A lone underscore means "leave as it is"; an empty text does not. The unary minus of AucString
// gives its C string.
bool exKeep(const AucString& text) { return std::strcmp(-text, "_") == 0; }
// A new first exchange code is given when it is neither empty nor "_".
bool exNewCode(const AucString& text) { return exGiven(text) && !exKeep(text); }

template <std::size_t N>
void exCopy(char (&to)[N], const char* from)
{
    // N comes from the array itself. A longer text is cut to N - 1 characters and terminated; a
    // null source gives an empty field.
    std::snprintf(to, N, "%s", from != nullptr ? from : "");
}
} // namespace

XdmLocalTollExchangeCodes::XdmLocalTollExchangeCodes()
{
    setModelType(XDM_MODEL_EXCHANGE_CODES);
    m_fileName = "ExchangeCodesFile";
    XdmLocalTollExchangeCodes::clear(false);
}

// Sets texts to "_" and the traffic type to -1, which setUpdateFlags reads as not given. The dial
// pattern differs: 0 counts as given there, and a negative one means keep. m_row is not reset
// here; fillRow, parsePropagate and the record branch of translate replace it whole.
void XdmLocalTollExchangeCodes::clear(bool derived)
{
    m_localTollId = 0;
    m_areaCode = "_";
    m_firstCode.clear(false);
    m_list = "_";
    std::memset(m_compressed, 0, sizeof(m_compressed));
    m_compressed[0] = '_';
    m_dialPattern = 0;
    m_trafficType = -1;
    m_newAreaCode = "_";
    m_newFirstCode = "_";
    m_flags = 0;
    m_results.clear();
    if (derived)
        XdmModel::clear(true);
}

// Returns the result it was given, so a caller can refuse and return in one statement. The further
// arguments pass through C varargs, so an AucString has to be handed over as -text.
XdmCatalogEnum XdmLocalTollExchangeCodes::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    xdmRefuse(m_reply, "XdmLocalTollExchangeCodes", result, catalog, arguments);
    va_end(arguments);
    return result;
}

// ---- the bitmap -------------------------------------------------------------------------------

int XdmLocalTollExchangeCodes::bitmapBytes(int width)
{
    // One bit per possible code: a hundred two-digit codes need 100 bits, so 13 bytes. The 0 for
    // width 4 and the -1 for unknown widths differ, as compressEX accepts the first with an empty
    // bitmap and refuses the second.
    switch (width)
    {
    case 1: return 2;
    case 2: return 13;
    case 3: return BITMAP_BYTES;
    case 4: return 0;
    default: return -1;
    }
}

// Sets one bit per listed code. The list has a fixed stride of width + 1, the code and one
// separator whose character is not checked, so codes must be padded to full width. For width 3,
// "200,201,345" is read at offsets 0, 4 and 8 and sets bits 200, 201 and 345. A repeated code
// changes nothing and an empty list gives an empty bitmap.
bool XdmLocalTollExchangeCodes::compressEX(const char* list, int width, unsigned char* bitmap)
{
    const int bytes = bitmapBytes(width);
    if (bytes < 0 || list == nullptr || bitmap == nullptr)
        return false;
    unsigned char bits[COMPRESSED] = {};
    const std::size_t length = bytes == 0 ? 0 : std::strlen(list);
    for (std::size_t at = 0; at < length; at += static_cast<std::size_t>(width) + 1)
    {
        // A code is read as a decimal number (leading white space skipped, digits
        // up to the first other character, 0 for none) of at most `width`
        // digits, so it always lies within the bitmap; a sign refuses the list.
        std::size_t i = at;
        const std::size_t end = std::min(length, at + static_cast<std::size_t>(width));
        while (i < end && std::isspace(static_cast<unsigned char>(list[i])) != 0)
            ++i;
        if (i < end && (list[i] == '-' || list[i] == '+'))
            return false;
        int n = 0;
        for (; i < end && std::isdigit(static_cast<unsigned char>(list[i])) != 0; ++i)
            n = n * 10 + (list[i] - '0');
        setBit(bits, n);
    }
    // Reached when the whole list was accepted, so a refused list leaves the caller's bitmap as it
    // was. COMPRESSED bytes are copied whatever the width, and the caller's buffer must hold them.
    std::memcpy(bitmap, bits, COMPRESSED);
    // Each code once, in the bitmap's order.
    for (int n = 0; n < bytes * 8; ++n)
        if (getBit(bits, n))
            XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> Extracted Number= %d", "XdmLocalTollExchangeCodes::compressEX",
                             __LINE__, n);
    return true;
}

// Writes two upper-case digits per byte, high half first: 0x2F becomes "2F", and width 2 gives 26
// characters. An unknown width has size -1, so the loop does not run and the text is empty.
std::string XdmLocalTollExchangeCodes::toHex(const unsigned char* bitmap, int width)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < bitmapBytes(width); ++i)
    {
        out += kDigits[bitmap[i] >> 4];
        out += kDigits[bitmap[i] & 0x0F];
    }
    return out;
}

// Reads back what toHex writes. Empty text, an odd length, lower-case digits and more bytes than
// the width has are refused, and the caller's bitmap is then unchanged. Shorter text is accepted,
// with the missing bytes at the end taken as zero.
bool XdmLocalTollExchangeCodes::hexToBinCompressedExCodes(const char* text, int width, unsigned char* bitmap)
{
    const int bytes = bitmapBytes(width);
    if (text == nullptr || *text == '\0' || bytes < 0 || bitmap == nullptr)
        return false;
    const std::size_t length = std::strlen(text);
    if (length % 2 != 0 || length / 2 > static_cast<std::size_t>(bytes))
        return false;
    unsigned char bits[COMPRESSED] = {};
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    for (std::size_t i = 0; i < length; i += 2)
    {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bits[i / 2] = static_cast<unsigned char>(high * 16 + low);
    }
    for (int n = 0; n < bytes * 8; ++n)
        if (getBit(bits, n))
            XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> Database Extracted Exchange Code = %d",
                             "XdmLocalTollExchangeCodes::hexToBinCompressedExCodes", __LINE__, n);
    std::memcpy(bitmap, bits, COMPRESSED);
    return true;
}

// ---- identification and parsing ---------------------------------------------------------------

XdmCatalogEnum XdmLocalTollExchangeCodes::identify(AucString& text, int32_t localTollId, const AucString& areaCode,
                                                   const AucString& firstCode)
{
    // Toll 12 with area code 732 and first code 949 gives "Exchange Code: 12/732/949". The default
    // "_" passes as present, because exGiven looks at the length alone.
    if (localTollId <= 0 || !exGiven(areaCode) || !exGiven(firstCode))
    {
        text = "NoObject";
        return XDM_CAT_NOT_FOUND;
    }
    char out[64];
    std::snprintf(out, sizeof(out), "%s: %d/%s/%s", "Exchange Code", localTollId, -areaCode, -firstCode);
    text = out;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocalTollExchangeCodes::identify()
{
    return identify(m_identifier, m_localTollId, m_areaCode, m_firstCode);
}

// Serves create and modify, which share one layout; m_commandType must be set before, as it
// decides what is traced. Members are assigned after the whole record has decoded, so a bad
// payload leaves them unchanged.
XdmCatalogEnum XdmLocalTollExchangeCodes::parseCreate(const void* payload, int32_t length)
{
    auto record = std::make_unique<XdmLocalTollExchangeCodes_t>();
    if (!xdmDecodeExact(*record, payload, length, 20, "XdmLocalTollExchangeCodes::parseCreate"))
        return kExBadPayload;
    m_localTollId = record->m_ltId;
    m_areaCode = xdmFieldText(record->m_areaCode).c_str();
    m_firstCode = xdmFieldText(record->m_firstCode).c_str();
    m_list = xdmFieldText(record->m_codes).c_str();
    m_dialPattern = record->m_dialPattern;
    m_trafficType = record->m_trafficType;
    m_newAreaCode = xdmFieldText(record->m_newAreaCode).c_str();
    m_newFirstCode = xdmFieldText(record->m_newFirstCode).c_str();
    const char* fn = m_commandType == XDM_COMMAND_MODIFY ? "XdmLocalTollExchangeCodes::parseModify"
                                                         : "XdmLocalTollExchangeCodes::parseCreate";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> ltId=%d,areaCode=%s,firstExchangeCode(%s,len=%d),exchangeCodeList=%s,dialPattern=%d,"
                     "traffic=%d",
                     fn, __LINE__, static_cast<int>(m_localTollId), -m_areaCode, -m_firstCode,
                     static_cast<int>(m_firstCode.length()), -m_list, static_cast<int>(m_dialPattern),
                     static_cast<int>(m_trafficType));
    if (m_commandType == XDM_COMMAND_MODIFY)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> New AC=%s, New firstExchangeCode=%s", fn, __LINE__, -m_newAreaCode,
                         -m_newFirstCode);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocalTollExchangeCodes::parseModify(const void* payload, int32_t length)
{
    return parseCreate(payload, length);
}

// The payload holds just the key. The other members keep their earlier values, and remove empties
// the list itself.
XdmCatalogEnum XdmLocalTollExchangeCodes::parseRemove(const void* payload, int32_t length)
{
    XdmLocalTollExchangeCodesId_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmLocalTollExchangeCodes::parseRemove"))
        return kExBadPayload;
    m_localTollId = record.m_ltId;
    m_areaCode = xdmFieldText(record.m_areaCode).c_str();
    m_firstCode = xdmFieldText(record.m_firstCode).c_str();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> ltId=%d,areaCode=%s,firstExchangeCode(%s,len=%d)",
                     "XdmLocalTollExchangeCodes::parseRemove", __LINE__, static_cast<int>(m_localTollId), -m_areaCode,
                     -m_firstCode, static_cast<int>(m_firstCode.length()));
    identify();
    return XDM_CAT_SUCCESS;
}

// Takes in the copy that translate broadcasts. The row arrives finished and goes straight into
// m_row; m_subCommand and the flags tell propagate what the sender did.
XdmCatalogEnum XdmLocalTollExchangeCodes::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateExchangeCodes_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmLocalTollExchangeCodes::parsePropagate"))
        return kExBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    m_flags = record.m_flags;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> SubCmd=%d, updFlag=%d", "XdmLocalTollExchangeCodes::parsePropagate",
                     __LINE__, static_cast<int>(m_subCommand), static_cast<int>(m_flags));
    return XDM_CAT_SUCCESS;
}

// Marks what a modify changes: 1 list, 2 traffic type, 4 dial pattern, 8 area code, 16 first
// exchange code. It has to run before modify fills the gaps from the stored row, because
// afterwards the kept values look given too. A dial pattern of 0 and a new first code, with the
// rest kept, give 4 + 16 = 20.
void XdmLocalTollExchangeCodes::setUpdateFlags()
{
    const char* fn = "XdmLocalTollExchangeCodes::setUpdateFlags";
    m_flags = 0;
    // An empty list is a change as well and takes the codes away, whereas an empty new area code
    // further down means unchanged.
    if (!exKeep(m_list))
    {
        m_flags |= 1;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> EXCH_CODE_LIST UPDATED", fn, __LINE__);
    }
    // A request of 0 clears the traffic type, which is held as -1. From then on the flag alone
    // tells clearing from keeping.
    if (m_trafficType == 0)
    {
        m_flags |= 2;
        m_trafficType = -1;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> TT CLEARED", fn, __LINE__);
    }
    else if (m_trafficType > 0)
    {
        m_flags |= 2;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> TT UPDATED", fn, __LINE__);
    }
    if (m_dialPattern >= 0)
    {
        m_flags |= 4;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> DP UPDATED", fn, __LINE__);
    }
    if (exGiven(m_newAreaCode) && !exKeep(m_newAreaCode))
    {
        m_flags |= 8;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> AC UPDATED", fn, __LINE__);
    }
    if (exNewCode(m_newFirstCode))
    {
        m_flags |= 16;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> EXCH_CODE_LEN UPDATED", fn, __LINE__);
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Exchange Codes: updFlag = %d", fn, __LINE__, static_cast<int>(m_flags));
}

// ---- the rows ---------------------------------------------------------------------------------

bool XdmLocalTollExchangeCodes::fillRow()
{
    // Starts from an empty row so that nothing of an earlier command stays in it. The key goes in
    // before the codes are examined, so it is present even when they are refused.
    m_row = XLA::XlaTblLocalTollExchange{};
    m_row.m_localTollId = m_localTollId;
    exCopy(m_row.m_areaCode, -m_areaCode);
    exCopy(m_row.m_firstCode, -m_firstCode);
    m_row.m_dialPattern = m_dialPattern;
    m_row.m_trafficType = m_trafficType;
    // The codes take the width of the first exchange code, or of the new one
    // a modify gives. Codes of 4 to 9 digits, and a list beginning with "*",
    // are text; a new first exchange code of 1 to 3 digits makes them a
    // bitmap of its width, one of more digits is refused unless the codes
    // are text already.
    const bool newCode = exNewCode(m_newFirstCode);
    const int firstWidth = m_firstCode.length();
    const int width = newCode ? m_newFirstCode.length() : firstWidth;
    const bool narrowed = newCode && width <= 3;
    // With first code "949" and no new one, the list becomes a bitmap of width 3. With "9495" it
    // stays text, and a new "949" turns it into a bitmap. A new "94955" is accepted over "9495"
    // but refused over "949".
    if ((firstWidth >= 4 && firstWidth <= 9 && !narrowed) || (-m_list)[0] == '*')
    {
        // Text form: the list as it is, cut to the field.
        exCopy(m_row.m_codes, -m_list);
        std::memset(m_compressed, 0, sizeof(m_compressed));
        std::snprintf(reinterpret_cast<char*>(m_compressed), sizeof(m_compressed), "%s", -m_list);
    }
    else if (newCode && width > 3)
        return false;
    else if (width == 0)
        std::memset(m_row.m_codes, 0, sizeof(m_row.m_codes));
    else if (width > 9 || !compressEX(-m_list, width, m_compressed))
        return false;
    else
        std::memcpy(m_row.m_codes, m_compressed, COMPRESSED);
    m_row.m_codes[XLA::XlaTblLocalTollExchange::CODES - 1] = '\0';
    // The row keeps the old key and carries the new one beside it, so the server receives both.
    if (m_commandType == XDM_COMMAND_MODIFY)
    {
        if (exGiven(m_newAreaCode) && !exKeep(m_newAreaCode))
            exCopy(m_row.m_newAreaCode, -m_newAreaCode);
        if (exNewCode(m_newFirstCode))
            exCopy(m_row.m_newFirstCode, -m_newFirstCode);
    }
    return true;
}

// Gives the text for the EXCHANGE_CODES column. For widths 1 to 3 it reads m_compressed, so
// fillRow must have accepted the list first. The width must be that of the first exchange code
// written to the same row, since the load uses that code's length to read the text back.
std::string XdmLocalTollExchangeCodes::storedCodes(int width) const
{
    if (width >= 1 && width <= 3 && (-m_list)[0] != '*')
        return toHex(m_compressed, width);
    return std::string(-m_list).substr(0, COMPRESSED);
}

XdmCatalogEnum XdmLocalTollExchangeCodes::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                                 XdmTranslationServer* server)
{
    identify();
    if (!fillRow())
        return failWith(kExNotCreated, 1052, exKeyword(), -m_identifier);
    // The row the start-up load reads, committed with the command.
    int32_t id = 0;
    // The new id is one above the highest: 42 after 41, and 1 for an empty table thanks to
    // coalesce. If that query fails, the insert is skipped. The format letters must follow the
    // order of the values.
    const bool stored =
        xdmCountBound(platform, database,
                      "select coalesce(MAX(LT_AREA_EXCHANGE_CODES_ID), 0) + 1 from LOCAL_TOLL_AREA_EXCHANGE_CODES_T", {},
                      id) &&
        database.executeBound(platform,
                              "insert into LOCAL_TOLL_AREA_EXCHANGE_CODES_T(LT_AREA_EXCHANGE_CODES_ID, LTID, AREA_CODE,"
                              " DIAL_PATTERN, FIRST_EXCHANGE_CODE, EXCHANGE_CODES, TRAFFIC_TYPE_ID)"
                              " values(?, ?, ?, ?, ?, ?, ?)",
                              "%d%d%s%d%s%s%d",
                              {static_cast<int>(id), static_cast<int>(m_localTollId), std::string(-m_areaCode),
                               static_cast<int>(m_dialPattern), std::string(-m_firstCode),
                               storedCodes(m_firstCode.length()), static_cast<int>(m_trafficType)}) == 1;
    if (!stored || translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kExNotCreated, 1052, exKeyword(), -m_identifier);
    xdmCatalogReply(m_reply, 1041, exKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocalTollExchangeCodes::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                                 XdmTranslationServer* server)
{
    identify();
    setUpdateFlags();
    // What the command leaves unchanged comes from the stored row.
    sXdmCondition key;
    // The condition uses the old key for both the read and the update; a new area code or first
    // code appears just among the values to set.
    key.add("LTID = ?", static_cast<int>(m_localTollId));
    key.add("AREA_CODE = ?", std::string(-m_areaCode));
    key.add("FIRST_EXCHANGE_CODE = ?", std::string(-m_firstCode));
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_EXCHANGE_CODES,
                                                "LOCAL_TOLL_AREA_EXCHANGE_CODES_T", key, "", nullptr, bytes, rows, code);
    XdmCompressedExchangeCodes_t stored;
    if (data == nullptr || rows != 1 || !stored.set(data.get()))
        return failWith(kExNotModified, 1053, exKeyword(), -m_identifier);
    const int storedWidth = m_firstCode.length();
    if (exKeep(m_list))
    {
        // The stored codes in the list form, for a width that stays.
        const std::string text = xdmFieldText(stored.m_codes);
        unsigned char bitmap[COMPRESSED] = {};
        if (storedWidth >= 1 && storedWidth <= 3 && text[0] != '*' && hexToBinCompressedExCodes(text.c_str(), storedWidth, bitmap))
        {
            std::string list;
            for (int n = 0; n < bitmapBytes(storedWidth) * 8; ++n)
                if (getBit(bitmap, n))
                {
                    char piece[8];
                    // Padding keeps the fixed stride compressEX reads: bits 7 and 200 at width 3
                    // give "007,200".
                    std::snprintf(piece, sizeof(piece), "%0*d", storedWidth, n);
                    list += (list.empty() ? "" : ",") + std::string(piece);
                }
            m_list = list.c_str();
        }
        else
            m_list = text.c_str();
    }
    if (m_dialPattern < 0)
        m_dialPattern = stored.m_dialPattern;
    // The flag is tested, not the value: a type being cleared is already -1, and a test for a
    // negative value would bring the stored type back.
    if ((m_flags & 2) == 0)
        m_trafficType = stored.m_trafficType;
    if (!fillRow())
        return failWith(kExNotCreated, 1052, exKeyword(), -m_identifier);
    const std::string newArea = (m_flags & 8) != 0 ? std::string(-m_newAreaCode) : std::string(-m_areaCode);
    const std::string newFirst = (m_flags & 16) != 0 ? std::string(-m_newFirstCode) : std::string(-m_firstCode);
    const int width = static_cast<int>(newFirst.size());
    // The five new values go in front of the three key values, because the placeholders of the set
    // clause come before those of the where clause. After this the key no longer fits the select
    // above.
    key.m_binds.insert(key.m_binds.begin(), {static_cast<int>(m_dialPattern), storedCodes(width),
                                             static_cast<int>(m_trafficType), newArea, newFirst});
    if (database.executeBound(platform,
                              ("update LOCAL_TOLL_AREA_EXCHANGE_CODES_T set DIAL_PATTERN = ?, EXCHANGE_CODES = ?,"
                               " TRAFFIC_TYPE_ID = ?, AREA_CODE = ?, FIRST_EXCHANGE_CODE = ? where " +
                               key.m_where)
                                  .c_str(),
                              "%d%s%d%s%s%d%s%s", key.m_binds) != 1 ||
        translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kExNotModified, 1053, exKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_EXCHANGE_CODES, 1);
    xdmCatalogReply(m_reply, 1042, exKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocalTollExchangeCodes::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                                 XdmTranslationServer* server)
{
    identify();
    // An empty list makes fillRow leave the codes empty. Its result is not needed, since the key
    // is in m_row before the codes are tried.
    m_list = "";
    fillRow();
    if (database.executeBound(platform,
                              "delete from LOCAL_TOLL_AREA_EXCHANGE_CODES_T where LTID = ? and AREA_CODE = ? and"
                              " FIRST_EXCHANGE_CODE = ?",
                              "%d%s%s",
                              {static_cast<int>(m_localTollId), std::string(-m_areaCode),
                               std::string(-m_firstCode)}) != 1 ||
        translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kExNotRemoved, 1054, exKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_EXCHANGE_CODES, 1);
    xdmCatalogReply(m_reply, 1043, exKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- translation ------------------------------------------------------------------------------

XdmCatalogEnum XdmLocalTollExchangeCodes::translate(XdmPlatform& platform, XdmTranslationServer* server,
                                                    XdmBase_t* record)
{
    // Without an active server a command succeeds on its table write alone, and no partner copy is
    // sent.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    // The cast below is unchecked, so the record must be an XdmStoredExchangeCodes_t such as
    // assignQuery creates. This branch sends no copy to the partners.
    if (record != nullptr)
    {
        // A stored row of the start-up load.
        const XdmCompressedExchangeCodes_t* r = &static_cast<const XdmStoredExchangeCodes_t*>(record)->m_codes;
        m_row = XLA::XlaTblLocalTollExchange{};
        m_row.m_localTollId = r->m_ltId;
        exCopy(m_row.m_areaCode, xdmFieldText(r->m_areaCode).c_str());
        exCopy(m_row.m_firstCode, xdmFieldText(r->m_firstCode).c_str());
        m_row.m_dialPattern = r->m_dialPattern;
        m_row.m_trafficType = r->m_trafficType;
        const std::string text = xdmFieldText(r->m_codes);
        // The hexadecimal text does not say how wide its codes are, so the width comes from the
        // stored first code.
        const int width = static_cast<int>(xdmFieldText(r->m_firstCode).size());
        unsigned char bitmap[COMPRESSED] = {};
        if (width >= 1 && width <= 3 && text[0] != '*')
        {
            // Text that does not decode leaves the codes empty, and the row still goes to the
            // server.
            if (hexToBinCompressedExCodes(text.c_str(), width, bitmap))
                std::memcpy(m_row.m_codes, bitmap, COMPRESSED);
        }
        else
            exCopy(m_row.m_codes, text.c_str());
        m_row.m_codes[XLA::XlaTblLocalTollExchange::CODES - 1] = '\0';
        return server->create(platform, m_row);
    }
    // A command uses the m_row that fillRow prepared, so fillRow has to come before this call.
    XdmCatalogEnum result = kExNotServed;
    switch (m_commandType)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    // A new area code or first exchange code (update flags 8, 16) moves the
    // row to its new key, here and on the partners alike.
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_row, m_flags); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return kExNotServed;
    }
    if (result != XDM_CAT_SUCCESS || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateExchangeCodes_t copy;
    copy.set(m_commandType, platform.getOrigin(), m_row, m_flags);
    std::vector<unsigned char> image(XdmPropagateExchangeCodes_t::IMAGE_SIZE);
    // A copy that cannot be built or sent does not fail the command; just the trace line is
    // missing.
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateExchangeCodes_t::IMAGE_SIZE &&
        platform.broadcastMessage(kMsgPropagateExchangeCodes, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmLocalTollExchangeCodes::translate", XDM_LEVEL_FLOW, 1126, exKeyword());
    return XDM_CAT_SUCCESS;
}

// Applies a partner's copy with the values parsePropagate stored. It writes no table and sends
// nothing on, so a copy does not travel in circles. Without an active server the copy is dropped
// and success returned.
XdmCatalogEnum XdmLocalTollExchangeCodes::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    const char* fn = "XdmLocalTollExchangeCodes::propagate";
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, exKeyword());
        return server->create(platform, m_row);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, exKeyword());
        return server->modify(platform, m_row, m_flags);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, exKeyword());
        return server->remove(platform, m_row);
    default: return kExNotServed;
    }
}

// Decodes one table row into a record for translate. The codes stay in their stored text form
// until translate reads them.
XdmCatalogEnum XdmLocalTollExchangeCodes::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    auto record = std::make_unique<XdmStoredExchangeCodes_t>();
    if (row == nullptr || !record->m_codes.set(row))
        return static_cast<XdmCatalogEnum>(1066);
    const XdmCompressedExchangeCodes_t& c = record->m_codes;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> ExchageCode from DB: ltId=%d, ac=%s, excLen=%d, excFirstCode=%s, DP=%d, TT=%d",
                     "XdmLocalTollExchangeCodes::assignQuery", __LINE__, static_cast<int>(c.m_ltId),
                     xdmFieldText(c.m_areaCode).c_str(), static_cast<int>(xdmFieldText(c.m_firstCode).size()),
                     xdmFieldText(c.m_firstCode).c_str(), static_cast<int>(c.m_dialPattern),
                     static_cast<int>(c.m_trafficType));
    // The trace has to come before this line, because c refers into the record that is given away
    // here.
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
