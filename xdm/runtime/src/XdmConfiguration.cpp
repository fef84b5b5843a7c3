// The provisioning configuration: reading the store, bounds, change notice
// and the selector-based get.
#include "XdmConfiguration.h"

#include "OpLog.h"
#include "OpRtt.h"
#include "VytCfg.h"
#include "VytTypes.h"
#include "XdmConfigurationIndex.h"
#include "XdmDigitPair.h"
#include "XdmServerTrace.h"

#include <cstring>
#include <strings.h>

namespace XDM
{
namespace
{
// Holds one parameter object for each row of the key table, fills them from the VYT store and
// serves them by table index or by selector. m_parameters owns the objects in table order;
// m_keyMap finds the same objects by key and is filled by the first full read(). That read
// refreshes the base class, then reads the keys between VytCfgBeginParam and VytCfgEndParam, and
// last brings the numbers into their bounds. The readVytParameter forms and the change notice work
// on the store directly and leave the held values alone.
constexpr int kConfigValueSize = 128;
constexpr unsigned kEventBracket = 0x350020;
constexpr unsigned kEventParameter = 0x350017;

// ___VytErrno is read here, so this has to be called before another VYT call can replace the
// error.
void logBracket(const char* call)
{
    OpLogReport("src/XdmConfiguration", __LINE__, 27, 1, kEventBracket, "%s had failed. VytErrno: %d", call,
                ___VytErrno);
}

// Null for a selector without a table row; the get functions turn that into a false result.
const sXdmCfgSelector* findSelector(XdmConfigurationEnum selector)
{
    for (int i = 0; i < XdmCfgSelectorCount; ++i)
        if (XdmCfgSelectorTable[i].m_selector == selector)
            return &XdmCfgSelectorTable[i];
    return nullptr;
}
} // namespace

// The first entry is a pattern; the other twelve are exactly the key table's keys that do not
// begin with Quv/Xdm/. A new key outside that prefix needs its own entry, or no notice is
// registered for it.
const char* const XdmConfiguration::m_notifyList[13] = {
    "Quv/Xdm/*",
    "Quv/Main/OwnCountryCode",
    "wiB/CSTA/GNFPrefixReplacement",
    "Quv/Sip/AuthEnabled",
    "Quv/Sip/AccessTokenLifeTime",
    "Quv/Dlp/EnumTranslationOnAllCalls",
    "Quv/Main/MaxEPsInAssociationChain",
    "Quv/Service/E911/EnableRedSkyE911Manager",
    "Quv/TCG/OverrideTCGProvisioningHiding",
    "Quv/TCG/OfficeCode",
    "Quv/TCG/TestDN1",
    "Quv/TCG/TestDN2",
    "Quv/Xla/ConvertIntlToGnf",
};
// Kept equal to the array's bound by hand. registerWalk goes over the array itself and does not
// use it.
const int32_t XdmConfiguration::m_notifyListCount = 13;

// Row i of the key table becomes m_parameters[i], the position that text(), number() and flag()
// use. Each kind must therefore add exactly one object; a kind without a case would shift all
// later rows. Until a read, every parameter holds its default.
XdmConfiguration::XdmConfiguration()
{
    m_parameters.reserve(XDM_CFG_PARAMETERS);
    for (const sXdmCfgKey& k : XdmCfgKeyTable)
    {
        switch (k.m_kind)
        {
        case XDM_CFG_KIND_TEXT: m_parameters.push_back(std::make_unique<XdmCfgParameter>(k.m_key, k.m_defaultText)); break;
        case XDM_CFG_KIND_NUMBER:
            m_parameters.push_back(std::make_unique<XdmCfgParameter>(k.m_key, k.m_defaultNumber));
            break;
        case XDM_CFG_KIND_MINIMUM:
            m_parameters.push_back(std::make_unique<XdmMinimumParameter>(k.m_key, k.m_defaultNumber, k.m_limit));
            break;
        case XDM_CFG_KIND_MAXIMUM:
            m_parameters.push_back(std::make_unique<XdmMaximumParameter>(k.m_key, k.m_defaultNumber, k.m_limit));
            break;
        }
    }
}

// The map's pointers are not owned; they are dropped here, before m_parameters destroys the
// objects.
XdmConfiguration::~XdmConfiguration() { m_keyMap.clear(); }

// Built from the key table alone, so it gives the defaults whatever has been read. Numbers are
// given as text: Quv/Xdm/MaxDeviceContacts is paired with "30".
std::vector<std::pair<std::string, std::string>> XdmConfiguration::defaults()
{
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(XDM_CFG_PARAMETERS);
    for (const sXdmCfgKey& k : XdmCfgKeyTable)
        out.emplace_back(k.m_key, k.m_kind == XDM_CFG_KIND_TEXT ? std::string(k.m_defaultText != nullptr ? k.m_defaultText : "")
                                                                : std::to_string(k.m_defaultNumber));
    return out;
}

// The map borrows pointers to objects that m_parameters owns, so no element of m_parameters may be
// removed while the map is in use.
void XdmConfiguration::initializeMap()
{
    for (const auto& p : m_parameters)
        m_keyMap.emplace(p->getKey(), p.get());
}

bool XdmConfiguration::clear()
{
    m_read = false;
    for (auto& [key, p] : m_keyMap)
        p->clear();
    // Before the first full read the map is empty, so the parameters are reached through their
    // owner instead.
    if (m_keyMap.empty())
        for (const auto& p : m_parameters)
            p->clear();
    return AucConfiguration::clear();
}

// Has to run between VytCfgBeginParam and VytCfgEndParam. The result is true on both paths,
// because a key that cannot be read still gets a value, its default.
bool XdmConfiguration::readParameter(XdmCfgParameter& parameter)
{
    char fallback[kConfigValueSize];
    // The default is cut to 127 characters if need be, to fit the buffer.
    std::snprintf(fallback, sizeof(fallback), "%s", parameter.getDefault());
    char value[kConfigValueSize];
    if (VytCfgGetParamString(parameter.getKey(), value, kConfigValueSize, fallback) == 0)
    {
        parameter.setStringValue(value);
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> %s = %s", "XdmConfiguration::readParameter", __LINE__,
                         parameter.getKey(), value);
        return true;
    }
    parameter.setStringValue(parameter.getDefault());
    // Saved before tracing, so that the number tested and reported below is the one from the
    // failed get.
    const int error = ___VytErrno;
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Couldn't get parameter [%s]", "XdmConfiguration::readParameter",
                     __LINE__, parameter.getKey());
    // A key that is not in the store takes its default: nothing to report.
    if (error != VYT_ENOENT)
        OpLogReport("src/XdmConfiguration", __LINE__, 29, 1, kEventParameter, "Cannot read parameter %s. VytErrno: %d",
                    parameter.getKey(), error);
    return true;
}

// If the base class read returns false, the keys here are not read and keep their values, but the
// bounds are still applied. The result is m_read, which readBracket sets and clear() resets.
bool XdmConfiguration::read()
{
    if (m_keyMap.empty())
        initializeMap();
    if (updateBaseConfiguration(nullptr))
        readBracket(nullptr);
    (void)normalize();
    return m_read;
}

// Null reads every key in the map, otherwise just the one given. Values are stored as found, so
// the caller has to run normalize() afterwards. If the bracket cannot be opened, neither the
// values nor m_read change.
void XdmConfiguration::readBracket(XdmCfgParameter* only)
{
    if (VytCfgBeginParam() != 0)
    {
        logBracket("VytCfgBeginParam");
        return;
    }
    if (only != nullptr)
        readParameter(*only);
    else
        for (auto& [key, p] : m_keyMap)
            readParameter(*p);
    // Set before the bracket is closed, so a failing VytCfgEndParam does not withdraw the read.
    m_read = true;
    if (VytCfgEndParam() != 0)
    {
        // What was read stays in force.
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> VYT configuration is invalid (error %d)", "XdmConfiguration::read",
                         __LINE__, ___VytErrno);
        logBracket("VytCfgEndParam");
    }
}

// A key of the map is read alone, without the base class; null or an unknown key is passed to the
// base class check. The keys here are found only after a full read() has filled the map.
bool XdmConfiguration::read(const char* key)
{
    const auto it = key != nullptr ? m_keyMap.find(key) : m_keyMap.end();
    if (it == m_keyMap.end())
        return updateBaseConfiguration(key);
    readBracket(it->second);
    (void)normalize();
    return m_read;
}

bool XdmConfiguration::update() { return read(); }

// Null or empty means that no single key is known to have changed, so everything is read.
bool XdmConfiguration::update(const char* key)
{
    if (key == nullptr || *key == '\0')
        return read();
    return read(key);
}

bool XdmConfiguration::updateBaseConfiguration(const char* key)
{
    if (key == nullptr || *key == '\0')
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Empty name entered, updating AUC VYT parameters",
                         "XdmConfiguration::updateBaseConfiguration", __LINE__);
        return AucConfiguration::read();
    }
    // Only the key's own length is compared. The key "Quv/Main" would match an entry
    // "Quv/Main/OwnCountryCode", while a key longer than the entry fails at the entry's end.
    const std::size_t n = std::strlen(key);
    for (const char* entry : m_keyword)
    {
        // The key matches an entry it equals or begins.
        if (entry != nullptr && std::strncmp(key, entry, n) == 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> Found [%s] in AUC watch list. Updating AUC VYT parameters",
                             "XdmConfiguration::updateBaseConfiguration", __LINE__, key);
            // The base class read takes no key, so one matching key refreshes all of its values.
            return AucConfiguration::read();
        }
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Did not find [%s] in XDM watch list. Ignoring request",
                     "XdmConfiguration::updateBaseConfiguration", __LINE__, key);
    // False here means only that the key concerns neither this class nor its base.
    return false;
}

bool XdmConfiguration::normalize()
{
    bool all = true;
    // normalize() stands to the left of && so that it runs for each parameter; the other way
    // round, the first limited value would leave the rest unchecked.
    for (auto& [key, p] : m_keyMap)
        all = p->normalize() && all;
    if (all)
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> All configured digit lengths are within absolute boundaries",
                         "XdmConfiguration::normalize", __LINE__);
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Not all configured digit lengths are within absolute boundaries",
                         "XdmConfiguration::normalize", __LINE__);
    // False reports that at least one value was moved to its limit; the values are within bounds
    // either way. The reads above ignore the result.
    return all;
}

// Registering and unregistering share one walk so that both cover the same keys. The base class
// goes first, and if it refuses, no key here is touched.
bool XdmConfiguration::registerWalk(const AucString& processName, bool insert)
{
    const char* name = -processName;
    if (!(insert ? registerUpdate(name) : unregisterUpdate(name)))
        return false;
    if (VytCfgBeginRegister() != 0)
        return false;
    bool all = true;
    for (const char* key : m_notifyList)
    {
        // One failing key does not end the walk: the others are still handled, and the failure
        // shows in the final result.
        const bool ok = (insert ? VytCfgInsertRegister(name, key) : VytCfgDeleteRegister(name, key)) == 0;
        all = all && ok;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Parameter [%s] %s",
                         insert ? "XdmConfiguration::registerNotify" : "XdmConfiguration::unregisterNotify", __LINE__,
                         key, insert ? (ok ? "registered" : "not registered") : (ok ? "unregistered" : "not unregistered"));
    }
    // The process's trace flags are re-read live when one of them changes:
    // registered under the same name, outside the configuration's own keys.
    if (insert)
        (void)OpRttRegisterForFlagChanges(name);
    else
        (void)VytCfgDeleteRegister(name, "Vyt/Trace/*");
    // VytCfgEndRegister stands first, so the bracket is closed even when a key has failed.
    return VytCfgEndRegister() == 0 && all;
}

bool XdmConfiguration::registerNotify(const AucString& processName) { return registerWalk(processName, true); }

bool XdmConfiguration::unregisterNotify(const AucString& processName) { return registerWalk(processName, false); }

// Reads any key, in the table or not, past the held values. If the bracket cannot be opened, value
// keeps its old content.
bool XdmConfiguration::readVytParameter(AucString& value, const char* key)
{
    if (VytCfgBeginParam() != 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> VYT configuration is invalid (error %d)",
                         "XdmConfiguration::readVytParameter", __LINE__, ___VytErrno);
        logBracket("VytCfgBeginParam");
        return false;
    }
    value.clear(false);
    // A temporary parameter with an empty default lends its reading and error reporting: a key
    // missing from the store gives an empty value and a true result.
    XdmCfgParameter parameter(key, "");
    readParameter(parameter);
    value = parameter.getStringValue();
    if (VytCfgEndParam() != 0)
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Error %d when calling VytCfgEndParam",
                         "XdmConfiguration::readVytParameter", __LINE__, ___VytErrno);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Returning %s=%s", "XdmConfiguration::readVytParameter", __LINE__,
                     key != nullptr ? key : "", -value);
    return true;
}

// The result tells whether the key was read and value carries the flag. Whenever false is
// returned, value still holds what the caller put there.
bool XdmConfiguration::readVytParameter(bool& value, const char* key)
{
    if (VytCfgBeginParam() != 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> VYT configuration is invalid (error %d)",
                         "XdmConfiguration::readVytParameter", __LINE__, ___VytErrno);
        logBracket("VytCfgBeginParam");
        return false;
    }
    char text[kConfigValueSize];
    if (VytCfgGetParamString(key, text, kConfigValueSize, VYT_FALSE) != 0)
    {
        // A key that is not in the store reads as false: nothing to report.
        const int error = ___VytErrno;
        if (error != VYT_ENOENT)
            OpLogReport("src/XdmConfiguration", __LINE__, 29, 1, kEventParameter,
                        "Cannot read parameter %s. VytErrno: %d", key != nullptr ? key : "", error);
        (void)VytCfgEndParam();
        // The bracket was closed on this path too, after the error number had been saved.
        return false;
    }
    // The signalling side's rule, so that both read a shared key alike.
    value = strcasecmp(text, "VytFalse") != 0 && strcasecmp(text, "NO") != 0;
    if (VytCfgEndParam() != 0)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error %d when calling VytCfgEndParam",
                         "XdmConfiguration::readVytParameter", __LINE__, ___VytErrno);
    return true;
}

// Adds to the list without emptying it first. Before the first full read the map is empty and
// nothing is added.
void XdmConfiguration::getVytParameterNames(std::list<AucString>& names) const
{
    for (const auto& [key, p] : m_keyMap)
    {
        AucString name(static_cast<int32_t>(key.size()) + 1);
        name = key.c_str();
        names.push_back(name);
    }
}

// The index is an XDM_CFG_I_ position and is not range-checked; the -1 of an unused selector
// column must never get here.
const char* XdmConfiguration::text(int index) const { return m_parameters[static_cast<std::size_t>(index)]->getStringValue(); }

int32_t XdmConfiguration::number(int index) const
{
    return m_parameters[static_cast<std::size_t>(index)]->getNumericValue();
}

bool XdmConfiguration::flag(int index) const { return m_parameters[static_cast<std::size_t>(index)]->getBooleanValue(); }

// Applies the looser signalling rule, under which any text but VytFalse and NO counts as on.
bool XdmConfiguration::signallingFlag(int index) const
{
    return m_parameters[static_cast<std::size_t>(index)]->getSignallingValue();
}

// Each side was bounded on its own; the two are handed over as they stand, without being compared.
void XdmConfiguration::getPair(int32_t& minimum, int32_t& maximum, int minimumIndex, int maximumIndex) const
{
    minimum = number(minimumIndex);
    maximum = number(maximumIndex);
}

void XdmConfiguration::getTriple(int32_t& minimum, int32_t& maximum, AucString& characters, int minimumIndex,
                                 int maximumIndex, int charactersIndex) const
{
    getPair(minimum, maximum, minimumIndex, maximumIndex);
    characters = text(charactersIndex);
}

bool XdmConfiguration::get(XdmConfigurationEnum selector, AucString& value) const
{
    // Cleared before the lookup, so a false result comes with an empty value.
    value.clear(false);
    const sXdmCfgSelector* s = findSelector(selector);
    if (s == nullptr || s->m_form != XDM_CFG_GET_TEXT)
        return false;
    value = text(s->m_first);
    return true;
}

// The buffer must hold 68 bytes for XdmCfgPath and 16 for every other text selector, since that
// many are written however short the text is.
bool XdmConfiguration::get(XdmConfigurationEnum selector, char* buffer) const
{
    const sXdmCfgSelector* s = findSelector(selector);
    if (s == nullptr || s->m_form != XDM_CFG_GET_TEXT)
        return false;
    // With a null buffer the call only answers whether the selector delivers text.
    if (buffer == nullptr)
        return true;
    const std::size_t size = selector == XdmCfgPath ? 68 : 16;
    std::memset(buffer, 0, size);
    const char* t = text(s->m_first);
    // At most size - 1 characters are copied, so the last zero byte from memset ends the string: a
    // path is cut at 67 characters, other texts at 15.
    std::memcpy(buffer, t, strnlen(t, size - 1));
    return true;
}

// Most numbers come from the parameters. Two selectors have no index in their row and are answered
// by inherited getters, so they must not reach number().
bool XdmConfiguration::get(XdmConfigurationEnum selector, int32_t& value) const
{
    value = 0;
    const sXdmCfgSelector* s = findSelector(selector);
    if (s == nullptr)
        return false;
    if (s->m_form == XDM_CFG_GET_INT)
        value = number(s->m_first);
    else if (selector == XdmCfgReconnectInterval)
        value = getReconnectInterval();
    else if (selector == XdmCfgQueryMaxSize)
        value = getQueryMaxSize();
    else
        return false;
    return true;
}

// Serves both forms: a rule fills all three outputs, while a pair leaves characters empty and
// still returns true.
bool XdmConfiguration::get(XdmConfigurationEnum selector, int32_t& minimum, int32_t& maximum,
                           AucString& characters) const
{
    minimum = 0;
    maximum = 0;
    characters.clear(false);
    const sXdmCfgSelector* s = findSelector(selector);
    if (s == nullptr || (s->m_form != XDM_CFG_GET_RULE && s->m_form != XDM_CFG_GET_PAIR))
        return false;
    getPair(minimum, maximum, s->m_first, s->m_second);
    if (s->m_form == XDM_CFG_GET_RULE)
        characters = text(s->m_third);
    return true;
}

// The rule is set only after a successful lookup, so on false it keeps its former limits.
bool XdmConfiguration::get(XdmConfigurationEnum selector, XdmDigitPair& rule) const
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    if (!get(selector, minimum, maximum, characters))
        return false;
    rule.set(minimum, maximum, characters);
    return true;
}
} // namespace XDM
