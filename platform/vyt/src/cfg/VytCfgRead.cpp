// Read bracket and reads of the configuration store.
#include "VytCfg.h"
#include "VytPaths.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{
// Guards g_open and g_view, which change together: while g_open is true, g_view is not null, so
// lookUp dereferences it without a check.
std::mutex g_mutex;
bool g_open = false;        // inside a Begin/End bracket
std::shared_ptr<const vyt::sCfgFile> g_view;   // the store as read by the last Begin

// Finds key in the bracket's view, or in the file itself outside a bracket.
// Sets the error number and returns false when it cannot.
bool lookUp(const char* key, std::string* value)
{
    if (key == nullptr || key[0] == '\0')
    {
        vytFail(VYT_EINVAL);
        return false;
    }
    // Reads at most one character past the longest key allowed. A longer key stays too long
    // instead of being cut to a valid one that could match another entry.
    const std::string k(key, strnlen(key, VYT_CFG_MAX_KEY + 1));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_open)
        {
            const auto it = g_view->values.find(k);
            if (it == g_view->values.end())
            {
                vytFail(VYT_ENOENT);
                return false;
            }
            *value = it->second;
            return true;
        }
    }
    // The lock is already released here, so reading the file does not hold up other threads.
    // Whatever made the read fail, the caller sees VYT_ENOENT.
    if (!vyt::cfgRead(k, value))
    {
        vytFail(VYT_ENOENT);
        return false;
    }
    return true;
}

// Decimal or 0x hex, optional sign, blanks around; must fit 32 bits.
bool parseInt32(const std::string& text, std::int32_t* out)
{
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t')
        ++s;
    if (*s == '\0')
        return false;
    // Decimal, or hex after 0x; a leading 0 is not octal.
    const char* digits = s;
    if (*digits == '-' || *digits == '+')
        ++digits;
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (hex && !std::isxdigit(static_cast<unsigned char>(digits[2])))
        return false;
    if (!hex && !std::isdigit(static_cast<unsigned char>(digits[0])))
        return false;
    errno = 0;
    char* end = nullptr;
    // The sign is skipped before the conversion and applied afterwards, so -0x10 converts "10" in
    // base 16 and becomes -16. The 64-bit type lets 2147483648 exist until it is negated to
    // INT32_MIN.
    long long v = std::strtoll(hex ? digits + 2 : digits, &end, hex ? 16 : 10);
    if (errno != 0 || end == digits)
        return false;
    if (*s == '-')
        v = -v;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

// Needs a size of at least 1 and a text that is not null. With size 6, room is 5, so "hello world"
// becomes "hello" and its terminator.
void copyCut(char* buffer, int size, const char* text)
{
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    const std::size_t n = strnlen(text, room);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}
} // namespace

VytResult_t VytCfgBeginParam()
{
    // Loaded before the lock is taken; a failed load leaves an earlier bracket as it was. The
    // bracket belongs to the process, not to a thread.
    const std::shared_ptr<const vyt::sCfgFile> view = vyt::cfgLoadShared(vyt::cfgFile());
    if (!view)
        return vytFail(VYT_ENOENT);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_view = view;
    g_open = true;
    return VytSuccess;
}

VytResult_t VytCfgEndParam()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_open = false;
    g_view.reset();
    return VytSuccess;
}

VytResult_t VytCfgGetParamValue(const char* key, std::int32_t* value, std::int32_t defaultValue)
{
    if (value == nullptr)
        return vytFail(VYT_EINVAL);
    std::string text;
    if (!lookUp(key, &text))
    {
        *value = defaultValue;
        // lookUp has already set the error number, VYT_EINVAL or VYT_ENOENT.
        return VytFailure;
    }
    if (!parseInt32(text, value))
    {
        *value = defaultValue;
        return vytFail(VYT_EINVAL);
    }
    return VytSuccess;
}

VytResult_t VytCfgGetParamString(const char* key, char* buffer, int size, const char* defaultValue)
{
    if (buffer == nullptr || size <= 0)
        return vytFail(VYT_EINVAL);
    std::string text;
    if (!lookUp(key, &text))
    {
        copyCut(buffer, size, defaultValue != nullptr ? defaultValue : "");
        return VytFailure;
    }
    // A text cut to fit still counts as success.
    copyCut(buffer, size, text.c_str());
    return VytSuccess;
}
