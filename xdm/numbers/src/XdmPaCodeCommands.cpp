// The prefix access code commands: create, modify, remove and set, the
// translation rows with their partner copies, the partner side and the
// normalisation before a data download.
#include "XdmPaCodeModel.h"

#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmInterceptModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
constexpr int32_t kPaMsgPropagate = 0x10005CB;
constexpr int32_t kPaCmdDestInvalidCode = 16;
constexpr int32_t kPaCmdDestBgPlan = 28;
constexpr int32_t kPaCmdDestLocalToll = 32;
constexpr int32_t kPaCmdTypeCac = 11;
constexpr int32_t kPaCmdTypeCacHome = 12;
// In an ETSI market a data download takes the ids below this for its own.
constexpr int32_t kPaFirstOwnId = 100;

constexpr auto kPaNotFound = static_cast<XdmCatalogEnum>(709);
constexpr auto kPaDuplicate = static_cast<XdmCatalogEnum>(710);
constexpr auto kPaUnknownPlan = static_cast<XdmCatalogEnum>(712);
constexpr auto kPaOverlap = static_cast<XdmCatalogEnum>(729);
constexpr auto kPaOwnPlan = static_cast<XdmCatalogEnum>(739);
constexpr auto kPaNotRemoved = static_cast<XdmCatalogEnum>(740);
constexpr auto kPaNoDestination = static_cast<XdmCatalogEnum>(407);
constexpr auto kPaNoTreatment = static_cast<XdmCatalogEnum>(867);

const char* paKeyword() { return xdmCategoryName(XDM_MODEL_E164_PREFIX); }

// The translation row's texts hold at most 30 characters in their 32-byte
// fields (a stored column may hold more).
constexpr int kPaRowText = 30;

template <std::size_t N>
void paCopy(char (&to)[N], const char* from)
{
    static_assert(N > kPaRowText, "the row's text field holds 30 characters and a NUL");
    std::snprintf(to, N, "%.*s", kPaRowText, from != nullptr ? from : "");
}

// The stored row of the condition, as a record.
bool paReadRow(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& condition,
               const DBBindList& binds, XdmPaCode& reader, XdmPaCode_t& stored)
{
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    const std::string select = "select * from PREFIX_ACCESS_CODE_T where " + condition + " limit 1";
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_E164_PREFIX, select.c_str(), nullptr,
                                                XDM_QUERY_ONE_ROW_FIRST, binds, bytes, rows, code);
    if (data == nullptr || rows < 1 || reader.assignQuery(data.get(), database, platform) != XDM_CAT_SUCCESS)
        return false;
    XdmBase_t* last = nullptr;
    for (XdmBase_t* r = reader.firstQuery(); r != nullptr; r = reader.nextQuery())
        last = r;
    if (last == nullptr)
        return false;
    stored = *static_cast<XdmPaCode_t*>(last);
    reader.clearQuery();
    return true;
}
// One integer column of the first stored row of the condition; false when
// it cannot be read.
bool paReadNumber(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, const std::string& condition,
                  const DBBindList& binds, int32_t& value)
{
    const std::string select =
        std::string("select ") + column + " from PREFIX_ACCESS_CODE_T where " + condition + " limit 1";
    return xdmCountBound(platform, database, select.c_str(), binds, value);
}

// One text column (at most 32 characters) of the first stored row of the
// condition; false when it cannot be read.
bool paReadText(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, const std::string& condition,
                const DBBindList& binds, AucString& value)
{
    constexpr int kWidth = 33;
    cDBEntryFormat text{DB_COL_TEXT, kWidth};
    DBQueryDescriptor descriptor;
    descriptor.initialize(&text, 1);
    const std::string select =
        std::string("select ") + column + " from PREFIX_ACCESS_CODE_T where " + condition + " limit 1";
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> row(
        database.query(bytes, rows, code, descriptor, select.c_str(), nullptr, XDM_QUERY_ONE_ROW_FIRST, binds));
    platform.addDatabaseAccessCount(1);
    if (row == nullptr || rows != 1 || bytes < kWidth)
        return false;
    value = std::string(row.get(), ::strnlen(row.get(), kWidth)).c_str();
    return true;
}
} // namespace

XdmCatalogEnum XdmPaCode::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                   AucString& digits, int16_t& dnMinimum, int16_t& dnMaximum, int32_t& planId,
                                   AucString& planName, std::string& condition, DBBindList& binds, int32_t& rows)
{
    condition.clear();
    binds.clear();
    rows = 0;
    const auto term = [&](const char* text, DBBindValue value) {
        condition += condition.empty() ? "" : " and ";
        condition += text;
        binds.push_back(std::move(value));
    };
    if (id > 0)
        term("PAC_ID = ?", static_cast<int>(id));
    int32_t planType = 0;
    if ((planId >= 1 || planName.length() > 0) &&
        XdmCode::populatePlan(platform, database, planId, planName, planType) == XDM_CAT_SUCCESS)
        term("PAC_NUMBER_PLAN = ?", static_cast<int>(planId));
    if (digits.length() > 0)
        term("PAC_DIGITS = ?", std::string(-digits));
    if (dnMinimum >= 0)
        term("PAC_DN_MINLEN = ?", static_cast<int>(dnMinimum));
    if (dnMaximum >= 0)
        term("PAC_DN_MAXLEN = ?", static_cast<int>(dnMaximum));
    // Without any key value the condition would take every row.
    if (condition.empty())
        return kPaNotFound;
    if (!xdmCountBound(platform, database, ("select count(*) from PREFIX_ACCESS_CODE_T where " + condition).c_str(),
                       binds, rows))
        return kPaNotFound;
    if (rows == 0)
        return XDM_CAT_SUCCESS;
    XdmPaCode reader;
    XdmPaCode_t stored;
    if (!paReadRow(platform, database, condition, binds, reader, stored))
        return kPaNotFound;
    if (id < 1)
        id = stored.m_id;
    if (planId < 1)
    {
        planId = stored.m_numberPlanId;
        if (XdmCode::populatePlan(platform, database, planId, planName, planType) != XDM_CAT_SUCCESS)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Cannot retrieve numbering plan (%d,%s)", "XdmPaCode::populate",
                             __LINE__, static_cast<int>(planId), -planName);
    }
    if (digits.length() == 0)
        digits = xdmFieldText(stored.m_digits).c_str();
    if (dnMinimum < 0)
        dnMinimum = stored.m_dnMinimum;
    if (dnMaximum < 0)
        dnMaximum = stored.m_dnMaximum;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    std::string where;
    DBBindList binds;
    int32_t rows = 0;
    XdmCatalogEnum result = populate(platform, database, m_id, m_digits, m_dnMinimum, m_dnMaximum, m_numberPlanId,
                                     m_numberPlanName, where, binds, rows);
    identify();
    if (result != XDM_CAT_SUCCESS || rows != 1)
        return refuse(kPaNotFound, 1027, paKeyword(), -m_identifier);
    populatePlan(platform, database);
    condition = where.c_str();
    // What the command leaves open keeps its stored value, each read on its
    // own; the first value that cannot be read refuses the modify with the
    // reply of its field.
    const auto number = [&](const char* column, int32_t& value) {
        return paReadNumber(platform, database, column, where, binds, value);
    };
    int32_t stored = 0;
    if (m_destinationType < -1)
    {
        if (!number("PAC_DEST_TYPE", stored))
            return refuse(kPaNoDestination, 731, -m_identifier);
        m_destinationType = stored;
    }
    if (m_destinationType >= 0 && m_destinationType != 7 && m_destinationType != 18 && m_destinationId == 0 &&
        m_destinationName.length() == 0)
    {
        if (!number("PAC_DEST_ID", stored))
            return refuse(kPaNoDestination, 731, -m_identifier);
        m_destinationId = stored;
    }
    if (XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType, nullptr) !=
        XDM_CAT_SUCCESS)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> destination %d of type %d not completed", "XdmPaCode::populate",
                         __LINE__, static_cast<int>(m_destinationId), static_cast<int>(m_destinationType));
    if (m_prefixType < 0)
    {
        if (!number("PAC_PREFIX_TYPE", stored))
            return refuse(kPaNotFound, 732, -m_identifier);
        m_prefixType = stored;
    }
    if (m_digitPosition < 0)
    {
        if (!number("PAC_DIGIT_POS", stored))
            return refuse(kPaNotFound, 733, -m_identifier);
        m_digitPosition = stored;
    }
    if (m_natureOfAddress < -1)
    {
        if (!number("PAC_NOA", stored))
            return refuse(kPaNotFound, 736, -m_identifier);
        m_natureOfAddress = stored;
    }
    if (std::strcmp(-m_digitsToInsert, "_") == 0)
    {
        AucString text(0);
        if (!paReadText(platform, database, "PAC_DIGITS_TO_INSERT", where, binds, text))
            return refuse(kPaNotFound, 734, -m_identifier);
        m_digitsToInsert = -text;
    }
    if (m_trailingDigitPosition < 1)
    {
        if (!number("PAC_TRAILING_DIGIT_POS", stored))
            return refuse(kPaNotFound, 735, -m_identifier);
        m_trailingDigitPosition = static_cast<int16_t>(stored);
    }
    if (m_idLength < 0)
    {
        if (!number("PAC_ID_LENGTH", stored))
            return refuse(kPaNotFound, 737, -m_identifier);
        m_idLength = static_cast<int16_t>(stored);
    }
    return XDM_CAT_SUCCESS;
}

// Checks shared by create and modify once the destination is known: an
// intercept with treatments, the destination's plan, no loop to the own plan.
XdmCatalogEnum XdmPaCode::checkTarget(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if (m_destinationType == kPaCmdDestInvalidCode &&
        XdmIntercept::countTreatments(platform, database, m_destinationId) < 1)
    {
        AucString intercept(0);
        XdmModel::identify(intercept, m_destinationId, m_destinationName);
        return refuse(kPaNoTreatment, 867, -intercept, paKeyword(), -m_identifier);
    }
    const XdmCatalogEnum planResult =
        matchPlan(platform, database, m_destinationType, m_destinationId, static_cast<XdmCatalogEnum>(716));
    if (planResult != XDM_CAT_SUCCESS)
        return planResult;
    if (m_destinationType == kPaCmdDestBgPlan && m_destinationId == m_numberPlanId)
    {
        AucString plan(0);
        XdmModel::identify(plan, m_destinationId, m_destinationName);
        return refuse(kPaOwnPlan, 739, -plan, 1);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    populatePlan(platform, database);
    identify();
    const DBBindList key = {static_cast<int>(m_numberPlanId), std::string(-m_digits), static_cast<int>(m_dnMinimum),
                            static_cast<int>(m_dnMaximum)};
    int32_t found = 0;
    if (xdmCountBound(platform, database,
                      "select count(*) from PREFIX_ACCESS_CODE_T where PAC_NUMBER_PLAN = ? and PAC_DIGITS = ?"
                      " and PAC_DN_MINLEN = ? and PAC_DN_MAXLEN = ?",
                      key, found) &&
        found >= 1)
        return refuse(kPaDuplicate, 710, -m_identifier);
    if (xdmCountBound(platform, database,
                      "select count(*) from PREFIX_ACCESS_CODE_T where PAC_NUMBER_PLAN = ? and PAC_DIGITS = ?"
                      " and PAC_DN_MINLEN <= ? and PAC_DN_MAXLEN >= ?",
                      {static_cast<int>(m_numberPlanId), std::string(-m_digits), static_cast<int>(m_dnMaximum),
                       static_cast<int>(m_dnMinimum)},
                      found) &&
        found >= 1)
        return refuse(kPaOverlap, 738, static_cast<int>(m_dnMinimum), static_cast<int>(m_dnMaximum), -m_identifier);
    if (XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType, nullptr) !=
        XDM_CAT_SUCCESS)
        return refuse(kPaNoDestination, 731, -m_identifier);
    XdmCatalogEnum result = checkTarget(platform, database);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // Ids below 100 belong to the data download in an ETSI market: the
    // sequence is moved past them (once per database).
    int32_t id = 0;
    bool taken = xdmCountBound(platform, database, "select PAC_T_PAC_ID_SEQ.NEXTVAL", {}, id);
    for (int spare = 0; taken && platform.etsiMarket() && id < kPaFirstOwnId && spare < kPaFirstOwnId; ++spare)
        taken = xdmCountBound(platform, database, "select PAC_T_PAC_ID_SEQ.NEXTVAL", {}, id);
    const bool inserted =
        taken && database.executeBound(platform,
                                       "insert into PREFIX_ACCESS_CODE_T(PAC_DIGITS, PAC_ID, PAC_PREFIX_TYPE,"
                                       " PAC_DEST_ID, PAC_DEST_TYPE, PAC_DIGIT_POS, PAC_NOA, PAC_DN_MINLEN,"
                                       " PAC_DN_MAXLEN, PAC_NUMBER_PLAN, PAC_DIGITS_TO_INSERT,"
                                       " PAC_TRAILING_DIGIT_POS, PAC_ID_LENGTH)"
                                       " values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                       "%s%d%d%d%d%d%d%d%d%d%s%d%d",
                                       {std::string(-m_digits), static_cast<int>(id), static_cast<int>(m_prefixType),
                                        static_cast<int>(m_destinationId), static_cast<int>(m_destinationType),
                                        static_cast<int>(m_digitPosition), static_cast<int>(m_natureOfAddress),
                                        static_cast<int>(m_dnMinimum), static_cast<int>(m_dnMaximum),
                                        static_cast<int>(m_numberPlanId), std::string(-m_digitsToInsert),
                                        static_cast<int>(m_trailingDigitPosition),
                                        static_cast<int>(m_idLength)}) == 1;
    if (!inserted)
    {
        if (database.availableId(platform, XDM_MODEL_E164_PREFIX) != XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, 46);
            return static_cast<XdmCatalogEnum>(46);
        }
        return refuse(static_cast<XdmCatalogEnum>(42), 1049, paKeyword(), -m_identifier);
    }
    m_id = id;
    identify();
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(75), 1052, paKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_E164_PREFIX, 1);
    xdmCatalogReply(m_reply, 1038, paKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    AucString condition(0);
    XdmCatalogEnum result = populate(platform, database, condition);
    if (result != XDM_CAT_SUCCESS)
        return result;
    identify();
    result = validateCreate(platform, database, false);
    if (result != XDM_CAT_SUCCESS)
        return result;
    if (m_destinationType == kPaCmdDestLocalToll &&
        XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType, nullptr) !=
            XDM_CAT_SUCCESS)
        return refuse(kPaNoDestination, 731, -m_identifier);
    if (m_prefixType != kPaCmdTypeCac && m_prefixType != kPaCmdTypeCacHome)
        m_idLength = 0;
    result = checkTarget(platform, database);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // The key (plan, digits, lengths) never changes: the row is the one the
    // key values named.
    if (database.executeBound(platform,
                              "update PREFIX_ACCESS_CODE_T set PAC_PREFIX_TYPE = ?, PAC_DEST_ID = ?, PAC_DEST_TYPE = ?,"
                              " PAC_DIGIT_POS = ?, PAC_NOA = ?, PAC_DIGITS_TO_INSERT = ?, PAC_TRAILING_DIGIT_POS = ?,"
                              " PAC_ID_LENGTH = ? where PAC_ID = ?",
                              "%d%d%d%d%d%s%d%d%d",
                              {static_cast<int>(m_prefixType), static_cast<int>(m_destinationId),
                               static_cast<int>(m_destinationType), static_cast<int>(m_digitPosition),
                               static_cast<int>(m_natureOfAddress), std::string(-m_digitsToInsert),
                               static_cast<int>(m_trailingDigitPosition), static_cast<int>(m_idLength),
                               static_cast<int>(m_id)}) != 1)
        return refuse(static_cast<XdmCatalogEnum>(43), 1050, paKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(76), 1053, paKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_E164_PREFIX, 1);
    xdmCatalogReply(m_reply, 1039, paKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    std::string where;
    DBBindList binds;
    int32_t rows = 0;
    const XdmCatalogEnum found = populate(platform, database, m_id, m_digits, m_dnMinimum, m_dnMaximum,
                                          m_numberPlanId, m_numberPlanName, where, binds, rows);
    identify();
    if (found != XDM_CAT_SUCCESS)
        return refuse(found, 1027, paKeyword(), -m_identifier);
    // No stored code of the key: nothing to remove. A key naming several
    // codes removes none of them.
    if (rows == 0)
        return refuse(kPaNotRemoved, 1051, paKeyword(), -m_identifier);
    if (rows != 1)
        return refuse(kPaNotFound, 1027, paKeyword(), -m_identifier);
    if (parentReferences(platform, database) >= 1)
        return static_cast<XdmCatalogEnum>(711);
    // The stored prefix type goes with the translation removal.
    int32_t storedType = 0;
    if (!paReadNumber(platform, database, "PAC_PREFIX_TYPE", where, binds, storedType) ||
        database.executeBound(platform, ("delete from PREFIX_ACCESS_CODE_T where " + where).c_str(), nullptr, binds) !=
            1)
        return refuse(kPaNotRemoved, 1051, paKeyword(), -m_identifier);
    m_prefixType = storedType;
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(77), 1054, paKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_E164_PREFIX, 1);
    xdmCatalogReply(m_reply, 1040, paKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::set(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    AucString plan(0);
    if (XdmModel::populate(platform, database, m_numberPlanId, m_numberPlanName, XDM_MODEL_NUMBERING_PLAN, nullptr) !=
        XDM_CAT_SUCCESS)
    {
        XdmModel::identify(plan, m_numberPlanId, m_numberPlanName);
        return refuse(kPaUnknownPlan, 712, -plan, -m_identifier);
    }
    char text[200];
    std::snprintf(text, sizeof text, "DEST[%s(%d)]", -m_numberPlanName, static_cast<int>(m_numberPlanId));
    m_identifier = text;
    int32_t moved = 0;
    if (!xdmCountBound(platform, database,
                       "select count(*) from PREFIX_ACCESS_CODE_T where PAC_DEST_TYPE = ? and PAC_DEST_ID = ?",
                       {static_cast<int>(kPaCmdDestBgPlan), static_cast<int>(m_numberPlanId)}, moved) ||
        moved < 1)
        return refuse(kPaNotFound, 1027, paKeyword(), -m_identifier);
    if (XdmModel::populate(platform, database, m_destinationId, m_destinationName, XDM_MODEL_NUMBERING_PLAN,
                           nullptr) != XDM_CAT_SUCCESS)
    {
        XdmModel::identify(plan, m_destinationId, m_destinationName);
        return refuse(kPaUnknownPlan, 712, -plan, -m_identifier);
    }
    if (m_destinationId == m_numberPlanId)
        return XDM_CAT_SUCCESS;
    int32_t looping = 0;
    if (xdmCountBound(platform, database,
                      "select count(*) from PREFIX_ACCESS_CODE_T where PAC_DEST_TYPE = ? and PAC_DEST_ID = ?"
                      " and PAC_NUMBER_PLAN = ?",
                      {static_cast<int>(kPaCmdDestBgPlan), static_cast<int>(m_numberPlanId),
                       static_cast<int>(m_destinationId)},
                      looping) &&
        looping >= 1)
    {
        XdmModel::identify(plan, m_destinationId, m_destinationName);
        return refuse(kPaOwnPlan, 739, -plan, static_cast<int>(looping));
    }
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    const DBBindList source = {static_cast<int>(kPaCmdDestBgPlan), static_cast<int>(m_numberPlanId)};
    std::unique_ptr<char[]> data =
        xdmReadBound(platform, database, XDM_MODEL_E164_PREFIX,
                     "select * from PREFIX_ACCESS_CODE_T where PAC_DEST_TYPE = ? and PAC_DEST_ID = ?",
                     "select count(*) from PREFIX_ACCESS_CODE_T where PAC_DEST_TYPE = ? and PAC_DEST_ID = ?", 0,
                     source, bytes, rows, code);
    const int32_t width = xdmRowWidth(database, XDM_MODEL_E164_PREFIX);
    if (data == nullptr || rows != moved || width <= 0)
        return refuse(kPaNotFound, 1059, paKeyword(), -m_identifier);
    m_results.clear();
    // The moved codes are read for their rows alone: no plan or destination
    // names are looked up for them.
    const bool completion = m_rowCompletion;
    m_rowCompletion = false;
    bool added = true;
    for (int32_t i = 0; added && i < rows; ++i)
        added = assignQuery(data.get() + static_cast<std::ptrdiff_t>(i) * width, database, platform) ==
                XDM_CAT_SUCCESS;
    m_rowCompletion = completion;
    if (!added)
        return refuse(kPaNotFound, 1059, paKeyword(), -m_identifier);
    std::snprintf(text, sizeof text, "DEST[%s(%d)>%s(%d)]", -m_numberPlanName, static_cast<int>(m_numberPlanId),
                  -m_destinationName, static_cast<int>(m_destinationId));
    m_identifier = text;
    if (database.executeBound(platform,
                              "update PREFIX_ACCESS_CODE_T set PAC_DEST_ID = ? where PAC_DEST_TYPE = ? and PAC_DEST_ID = ?",
                              "%d%d%d",
                              {static_cast<int>(m_destinationId), static_cast<int>(kPaCmdDestBgPlan),
                               static_cast<int>(m_numberPlanId)}) != moved)
        return refuse(static_cast<XdmCatalogEnum>(43), 1050, paKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(76), 1053, paKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_E164_PREFIX, moved);
    xdmCatalogReply(m_reply, 1039, paKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

void XdmPaCode::fillRow(const XdmPaCode_t* record)
{
    // Stored rows of a full download are cut to the row's texts; a command's
    // digits were refused beyond the digit rule's bound.
    m_row = XLA::XlaTblE164PrefixCode{};
    if (record != nullptr)
    {
        m_row.m_npid = record->m_numberPlanId;
        paCopy(m_row.m_digits, xdmFieldText(record->m_digits).c_str());
        m_row.m_minLength = record->m_dnMinimum;
        m_row.m_maxLength = record->m_dnMaximum;
        m_row.m_prefixType = record->m_prefixType;
        m_row.m_digitPosition = record->m_digitPosition;
        paCopy(m_row.m_digitsToInsert, xdmFieldText(record->m_digitsToInsert).c_str());
        m_row.m_trailingDigitPosition = record->m_trailingDigitPosition;
        m_row.m_noa = record->m_natureOfAddress;
        m_row.m_destType = record->m_destinationType;
        m_row.m_destId = record->m_destinationId;
        m_row.m_idLength = record->m_idLength;
        return;
    }
    m_row.m_npid = m_numberPlanId;
    paCopy(m_row.m_digits, -m_digits);
    m_row.m_minLength = m_dnMinimum;
    m_row.m_maxLength = m_dnMaximum;
    m_row.m_prefixType = m_prefixType;
    m_row.m_digitPosition = m_digitPosition;
    paCopy(m_row.m_digitsToInsert, -m_digitsToInsert);
    m_row.m_trailingDigitPosition = m_trailingDigitPosition;
    m_row.m_noa = m_natureOfAddress;
    m_row.m_destType = m_destinationType;
    m_row.m_destId = m_destinationId;
    m_row.m_idLength = m_idLength;
}

XdmCatalogEnum XdmPaCode::sendCopy(XdmPlatform& platform, XdmCommandCategoryEnum command)
{
    XdmPropagatePaCode_t copy;
    copy.set(command, platform.getOrigin(), m_row, m_rowFlags);
    std::vector<unsigned char> image(XdmPropagatePaCode_t::IMAGE_SIZE);
    const bool sent = copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagatePaCode_t::IMAGE_SIZE &&
                      platform.broadcastMessage(kPaMsgPropagate, image.data(), static_cast<int32_t>(image.size()),
                                                false);
    // Only a broadcast that went is traced as passed on; the platform traces
    // each partner a send did not reach.
    if (sent)
        XDM_TRACE_CATALOG("XdmPaCode::translate", XDM_LEVEL_FLOW, 1126, paKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    m_rowFlags = MODIFY_FLAGS;
    const auto* stored = static_cast<const XdmPaCode_t*>(record);
    fillRow(stored);
    const XdmCommandCategoryEnum command = record != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    const bool copies = record == nullptr && platform.getNodeBreadth() > 1;
    XdmCatalogEnum result = static_cast<XdmCatalogEnum>(5);
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_row, m_rowFlags); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    case XDM_COMMAND_SET:
    {
        // Each moved code points to the target plan now.
        m_rowFlags = SET_FLAGS;
        for (XdmPaCode_t* moved = m_results.first(); moved != nullptr; moved = m_results.next())
        {
            fillRow(moved);
            m_row.m_destType = kPaCmdDestBgPlan;
            m_row.m_destId = m_destinationId;
            result = server->modify(platform, m_row, m_rowFlags);
            if (result != XDM_CAT_SUCCESS)
                return result;
            if (copies)
                sendCopy(platform, XDM_COMMAND_MODIFY);
        }
        return XDM_CAT_SUCCESS;
    }
    default: return result;
    }
    if (result == XDM_CAT_SUCCESS && copies)
        sendCopy(platform, command);
    return result;
}

XdmCatalogEnum XdmPaCode::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE: return server->create(platform, m_row);
    case XDM_COMMAND_MODIFY:
    case XDM_COMMAND_SET: return server->modify(platform, m_row, m_rowFlags);
    case XDM_COMMAND_REMOVE: return server->remove(platform, m_row);
    default: return static_cast<XdmCatalogEnum>(5);
    }
}

XdmCatalogEnum XdmPaCode::normalize(XdmPlatform& platform, XdmDatabaseServer& database, AucString&)
{
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    int32_t plan = CARRIER_PLAN_ID;
    int32_t rows = 0;
    if (platform.etsiMarket())
    {
        // The download's own codes: the operator's start at 100.
        if (xdmCountBound(platform, database, "select count(*) from PREFIX_ACCESS_CODE_T where PAC_ID < ?",
                          {static_cast<int>(kPaFirstOwnId)}, rows) &&
            rows > 0 &&
            database.executeBound(platform, "delete from PREFIX_ACCESS_CODE_T where PAC_ID < ?", "%d",
                                  {static_cast<int>(kPaFirstOwnId)}) < 0)
        {
            XDM_TRACE_CATALOG("XdmPaCode::normalize", XDM_LEVEL_WARNING, 1051, paKeyword(),
                              "PAC_ID below the first own id");
            result = static_cast<XdmCatalogEnum>(1051);
        }
        plan = 1;
    }
    if (xdmCountBound(platform, database, "select count(*) from PREFIX_ACCESS_CODE_T where PAC_NUMBER_PLAN = 0", {},
                      rows) &&
        rows > 0 &&
        database.executeBound(platform, "update PREFIX_ACCESS_CODE_T set PAC_NUMBER_PLAN = ? where PAC_NUMBER_PLAN = 0",
                              "%d", {static_cast<int>(plan)}) < 0)
    {
        XDM_TRACE_CATALOG("XdmPaCode::normalize", XDM_LEVEL_WARNING, 1036, paKeyword(), "PAC_NUMBER_PLAN 0");
        result = static_cast<XdmCatalogEnum>(1036);
    }
    database.commit(platform, result);
    return result;
}
} // namespace XDM
