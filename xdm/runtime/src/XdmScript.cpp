// The named-parameter reader: bag, typed getters, options, lists and the
// business-group look-up.
#include "XdmScript.h"

#include "XdmBase.h"
#include "XdmCatalog.h"
#include "XdmDatabaseServer.h"
#include "XdmTracing.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace XDM
{
// Keeps named parameters as text in m_parameters and converts them when asked. The typed getValue
// overloads share find and one rule: a missing name returns false and leaves the output alone, so
// a caller's default survives. The get...Number and getBoolean forms instead reset a value first
// and so return zero or false for a missing name. The option getters keep their text in members,
// which is what lets some of them return a plain pointer.
XdmScript::XdmScript() { clear(); }

void XdmScript::clear()
{
    m_parameters.clear();
    m_fileText.clear(false);
    m_packageFileText.clear(false);
    m_expectedText.clear(false);
    m_work1.clear(false);
    m_work2.clear(false);
    m_work3.clear(false);
    m_textValue.clear(false);
    m_boolValue = false;
    m_shortValue = 0;
    m_intValue = 0;
}

// A null name is ignored, but a null value is still stored, so the name counts as present for find
// and the getters. An existing value is replaced.
void XdmScript::setParameterValue(const char* name, const char* value)
{
    if (name == nullptr)
        return;
    m_parameters[name] = value != nullptr ? value : "";
}

void XdmScript::resetParameterValue(const char* name)
{
    if (name != nullptr)
        m_parameters.erase(name);
}

// The pointer leads into the bag itself: it must not be used after resetParameterValue for that
// name or after clear.
const std::string* XdmScript::find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const auto it = m_parameters.find(name);
    return it != m_parameters.end() ? &it->second : nullptr;
}

bool XdmScript::getValue(const char* name, AucString& out)
{
    const std::string* v = find(name);
    if (v == nullptr)
        return false;
    out = v->c_str();
    return true;
}

bool XdmScript::getValue(const char* name, bool& out)
{
    const std::string* v = find(name);
    if (v == nullptr)
        return false;
    // Read in base 10 and true for positive numbers only: "1" gives true, while "0", "-1", "true"
    // and "0x1" give false. The method still returns true for these, as the parameter was there.
    out = std::strtol(v->c_str(), nullptr, 10) > 0;
    return true;
}

bool XdmScript::getValue(const char* name, int16_t& out)
{
    const std::string* v = find(name);
    if (v == nullptr)
        return false;
    // Base 0 accepts prefixes, so "0x10" is 16 and "010" is 8. Values beyond 16 bits keep their
    // low bits: "40000" becomes -25536 and "65537" becomes 1.
    out = static_cast<int16_t>(static_cast<uint16_t>(std::strtol(v->c_str(), nullptr, 0)));
    return true;
}

bool XdmScript::getValue(const char* name, int32_t& out)
{
    const std::string* v = find(name);
    if (v == nullptr)
        return false;
    // Goes through the unsigned type so that a value written without sign keeps its bits: where
    // long has 64 bits, "4294967295" becomes -1.
    out = static_cast<int32_t>(static_cast<uint32_t>(std::strtol(v->c_str(), nullptr, 0)));
    return true;
}

bool XdmScript::getValue(const char* name, float& out)
{
    const std::string* v = find(name);
    if (v == nullptr)
        return false;
    out = static_cast<float>(std::strtod(v->c_str(), nullptr));
    return true;
}

// Splits the value at "," and ";" and appends to out, which is not emptied first. An empty value
// returns true and adds nothing.
bool XdmScript::getValue(const char* name, std::vector<std::string>& out)
{
    const std::string* v = find(name);
    if (v == nullptr)
        return false;
    if (XdmTracing::isActive(AUC_DEBUG_INFO))
        XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> Found [%s] = [%s]", "XdmScript::getValue", __LINE__, name,
                                v->c_str());
    std::string rest = *v;
    std::size_t from = 0;
    int element = 0;
    auto add = [&](const std::string& e) {
        if (XdmTracing::isActive(AUC_DEBUG_INFO))
            XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> element [%d] = [%s]", "XdmScript::getValue", __LINE__,
                                    element, e.c_str());
        out.push_back(e);
        ++element;
    };
    for (std::size_t at = rest.find_first_of(",;", from); at != std::string::npos;
         at = rest.find_first_of(",;", from))
    {
        if (XdmTracing::isActive(AUC_DEBUG_INFO))
            XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> pos=%d at [%s]", "XdmScript::getValue", __LINE__,
                                    static_cast<int>(at), rest.c_str() + at);
        // A backslash before a separator keeps it in the element, and the backslash stays too. For
        // a\,b;c the comma at 2 is skipped and the search goes on from 3; the semicolon at 4 then
        // ends the element a\,b, and c follows as the rest.
        if (at > 0 && rest[at - 1] == '\\')
        {
            from = at + 1;  // an escaped separator belongs to the element
            continue;
        }
        add(rest.substr(0, at));
        rest.erase(0, at + 1);
        // The consumed part has been erased, so the search starts again at the front of what is
        // left.
        from = 0;
    }
    // Only a non-empty rest is added: "a,,b," gives "a", an empty element and "b", but no fourth
    // element for the last separator.
    if (!rest.empty())
        add(rest);
    return true;
}

bool XdmScript::getBoolean(const char* name)
{
    // Reset first because getValue leaves its output alone for a missing name, and the previous
    // call's answer would be returned.
    m_boolValue = false;
    getValue(name, m_boolValue);
    return m_boolValue;
}

int16_t XdmScript::getShortNumber(const char* name)
{
    m_shortValue = 0;
    getValue(name, m_shortValue);
    return m_shortValue;
}

int32_t XdmScript::getLongNumber(const char* name)
{
    m_intValue = 0;
    getValue(name, m_intValue);
    return m_intValue;
}

float XdmScript::getFloatNumber(const char* name)
{
    float v = 0.0F;
    getValue(name, v);
    return v;
}

// Refreshes the kept member on each call, clearing it when the parameter is gone, whereas out is
// written only when the parameter exists.
bool XdmScript::optionText(const char* name, AucString& kept, AucString* out)
{
    const std::string* v = find(name);
    if (v == nullptr)
    {
        kept.clear(false);
        return false;
    }
    kept = v->c_str();
    if (out != nullptr)
        *out = kept;
    return true;
}

bool XdmScript::getFile(AucString& out)
{
    return optionText("file", m_fileText, &out);
}
// The pointer belongs to m_fileText, so a later getFile or clear may change or invalidate it; copy
// the text to keep it. The package and expected forms work alike.
const char* XdmScript::getFile()
{
    optionText("file", m_fileText, nullptr);
    return -m_fileText;
}
bool XdmScript::getPackageFile(AucString& out)
{
    return optionText("mainFile", m_packageFileText, &out);
}
const char* XdmScript::getPackageFile()
{
    optionText("mainFile", m_packageFileText, nullptr);
    return -m_packageFileText;
}
bool XdmScript::getExpected(AucString& out)
{
    return optionText("expected", m_expectedText, &out);
}
const char* XdmScript::getExpected()
{
    optionText("expected", m_expectedText, nullptr);
    return -m_expectedText;
}
bool XdmScript::getClient() { return getBoolean("client"); }
bool XdmScript::getInspect() { return find("trace") != nullptr; }
bool XdmScript::getTrace() { return find("flags") != nullptr; }
bool XdmScript::getDumpXLA() { return getBoolean("dumpXLA"); }
bool XdmScript::getDumpDB() { return getBoolean("dumpDB"); }
int16_t XdmScript::getDecouple() { return getShortNumber("decouple"); }
int16_t XdmScript::getFlags() { return getShortNumber("flags"); }
int32_t XdmScript::getBroadcast() { return getLongNumber("broadcast"); }

// Uses m_textValue as a work buffer and leaves field unchanged when the parameter is missing.
bool XdmScript::text(const char* name, char* field, int width)
{
    if (!getValue(name, m_textValue))
        return false;
    xdmCopyText(field, width, -m_textValue);
    return true;
}

// Looks up the group's number by name. id is written only when a row was found, so on false the
// caller's value still stands.
bool XdmScript::getBusinessGroupId(int32_t& id, XdmDatabaseServer* server, const AucString& name)
{
    if (server == nullptr)
        return false;
    // Describes the single selected column as a 4-byte integer; it has to match the select list
    // and the copy into id below.
    cDBEntryFormat column{DB_COL_INT32, 4};
    DBQueryDescriptor descriptor;
    descriptor.initialize(&column, 1);
    // The name is bound as a value: no name can change what the statements do.
    const DBBindList binds{DBBindValue(-name)};
    int32_t rowSize = 0;
    int32_t rowCount = 0;
    int32_t code = 0;
    // The unique_ptr owns the returned rows, so the early return below frees them as well.
    std::unique_ptr<char[]> rows(server->query(rowSize, rowCount, code, descriptor,
                                               "SELECT BG_INDEX FROM BG_BUSINESS_GRP_T WHERE BG_NAME = ?",
                                               "SELECT COUNT(*) FROM BG_BUSINESS_GRP_T WHERE BG_NAME = ?", 0, binds));
    if (code != 0 || rowCount < 1 || rows == nullptr)
        return false;
    std::memcpy(&id, rows.get(), sizeof(id));
    return true;
}
} // namespace XDM
