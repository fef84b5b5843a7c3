// The digit-map table of the switch-wide parameters: loaded once at start
// from the digit-map file, with a report of every accepted and refused line
// in the parsing log.
#include "QuvMainParms.h"

#include "UceGlobals.h"
#include "UceTrace.h"
#include "VytPaths.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

const char* const UCE_DEFAULT_DIGIT_MAP =
    "x.T|[2-9]xxxxxxT|[2-9]xxxxxxxxxT|1[2-9]xxxxxxxxxT|[2-9][#T]|[20-49][#T]|*xx|0T|1[2-9]xxxxxxT|0[2-9]x.T|"
    "01x.T|101xxxx.T|##x|#xx|**x|#*x|*#x";

namespace
{
constexpr int kMaxLine = 499;
constexpr int kMaxLogPath = 199;
constexpr int kMinRateArea = 0;
constexpr int kMaxRateArea = 30000;

// The parsing log: every line ends with a newline and is flushed.
class cLog
{
public:
    explicit cLog(std::FILE* f) : m_f(f) {}
    ~cLog()
    {
        if (m_f != nullptr)
            std::fclose(m_f);
    }
    void line(const std::string& text)
    {
        if (m_f == nullptr)
            return;
        std::fputs(text.c_str(), m_f);
        std::fputc('\n', m_f);
        std::fflush(m_f);
    }
    bool open() const { return m_f != nullptr; }

private:
    std::FILE* m_f;
};

std::string dashes() { return std::string(80, '-'); }
} // namespace

std::string uceSwitchData::digitMapFilePath()
{
    const char* home = std::getenv("QUV_HOME");
    const std::string root = (home != nullptr && *home != '\0') ? std::string(home) : vyt::nodeDir();
    return root + "/callp/etc/digitmap.database";
}

std::string uceSwitchData::digitMapLogPath()
{
    // The logical name becomes part of a file name: only letters, digits,
    // '_', '-' and '.' are kept as they are.
    std::string name = my_logical_name != nullptr ? my_logical_name : "";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            c = '_';
    std::string path = vyt::logDir() + "/WiB_" + name + "_DigitMap.log";
    if (path.size() > kMaxLogPath)
    {
        // Shorten the name, keep the fixed ending.
        const std::string tail = "_DigitMap.log";
        const std::string head = vyt::logDir() + "/WiB_";
        const std::size_t room = kMaxLogPath > head.size() + tail.size() ? kMaxLogPath - head.size() - tail.size() : 0;
        path = head + name.substr(0, room) + tail;
    }
    return path;
}

bool uceSwitchData::UpdateOneDigitMapPattern(int index, const char* pattern)
{
    if (index < 0 || index >= UCE_DIGITMAP_ENTRIES)
        return false;
    const char* p = pattern != nullptr ? pattern : "";
    UCE_TRACE(UCE_TRC_COMMON, UCE_LVL_DETAIL, "UCE: UpdateDigitMapPattern: New digit map pattern to be processed \"%s\"",
              p);
    sDigitMapData& map = QuvMainParms.digitMaps[index].map;
    map.state = UCE_DIGITMAP_STATE_EMPTY;
    const std::size_t len = std::strlen(p);
    if (len == 0 || len > UCE_DIGITMAP_PATTERN_SIZE)
    {
        UCE_TRACE(UCE_TRC_COMMON, UCE_LVL_WARN,
                  "UCE: UpdateDigitMapPattern: invalid %d length string passed for digit map! Rolling to default "
                  "pattern.",
                  static_cast<int>(len));
        return false;
    }
    const std::size_t n = len < UCE_DIGITMAP_PATTERN_SIZE ? len : UCE_DIGITMAP_PATTERN_SIZE - 1;
    std::memcpy(map.pattern, p, n);
    map.pattern[n] = '\0';
    map.state = UCE_DIGITMAP_STATE_STORED;
    UCE_TRACE(UCE_TRC_COMMON, UCE_LVL_DETAIL, "UCE: UpdateDigitMapPattern: slot %d, length %d, pattern \"%s\"", index,
              static_cast<int>(n), map.pattern);
    return true;
}

bool uceSwitchData::UpdateDigitMapPattern(int rateArea, const char* pattern)
{
    if (rateArea < 0)
        return UpdateOneDigitMapPattern(0, pattern);
    for (int i = 1; i < QuvMainParms.digitMapCount && i < UCE_DIGITMAP_ENTRIES; ++i)
        if (QuvMainParms.digitMaps[i].rateArea == rateArea)
            return UpdateOneDigitMapPattern(i, pattern);
    return false;
}

sDigitMapData* uceSwitchData::getDigitMap(int rateArea)
{
    if (rateArea >= 0)
    {
        for (int i = 1; i < QuvMainParms.digitMapCount && i < UCE_DIGITMAP_ENTRIES; ++i)
            if (QuvMainParms.digitMaps[i].rateArea == rateArea)
                return &QuvMainParms.digitMaps[i].map;
        UCE_TRACE(UCE_TRC_COMMON, UCE_LVL_WARN,
                  "UCE: getDigitMap: Failed to locate rateArea %d, using default digit map.", rateArea);
    }
    return &QuvMainParms.digitMaps[0].map;
}

std::string uceSwitchData::GetNextLineOfDigitMap(std::FILE* file, bool upperCase, int& lineCount)
{
    if (file == nullptr)
        return std::string();
    for (;;)
    {
        std::string line;
        int c = 0;
        bool any = false;
        while ((c = std::fgetc(file)) != EOF)
        {
            any = true;
            if (c == '\n')
                break;
            // At most 499 characters are kept; the rest of a longer line is
            // skipped, so the reader always moves on.
            if (static_cast<int>(line.size()) < kMaxLine)
                line.push_back(static_cast<char>(c));
        }
        if (!any)
            return std::string();
        ++lineCount;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '#' && (line.size() < 2 || line[1] != '&'))
            continue;
        if (upperCase)
        {
            std::string out;
            for (char ch : line)
                if (ch != ' ')
                    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
            line = out;
            if (line.empty())
                continue;
        }
        return line;
    }
}

bool uceSwitchData::FindNextWordOfDigitMap(const char* text, int& start, int& length)
{
    start = 0;
    length = 0;
    if (text == nullptr)
        return false;
    int i = 0;
    while (text[i] == ' ')
        ++i;
    int n = 0;
    while (text[i + n] != '\0' && text[i + n] != ' ' && text[i + n] != '\n')
        ++n;
    if (n == 0)
        return false;
    start = i;
    length = n;
    return true;
}

bool uceSwitchData::RefreshDigitMaps()
{
    cQuvMainParms& P = QuvMainParms;
    P.digitMapCount = 1;
    P.digitMaps[0].rateArea = -1;

    cLog log(std::fopen(digitMapLogPath().c_str(), "a"));
    if (!log.open())
        UCE_TRACE(UCE_TRC_COMMON, UCE_LVL_ERROR, "UCE: Failed to open the digit map parsing log file.");
    else
    {
        char date[32] = "<Unable to determine date>";
        char clock[32] = "<Unable to determine time>";
        const std::time_t now = std::time(nullptr);
        struct tm tmv{};
        if (::localtime_r(&now, &tmv) != nullptr)
        {
            std::snprintf(date, sizeof(date), "%02d/%02d/%04d", tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_year + 1900);
            std::snprintf(clock, sizeof(clock), "%02d:%02d:%02d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
        }
        log.line(std::string("wiB UCE Digitmap log file opened on ") + date + " at " + clock);
        log.line("");
    }

    const std::string path = digitMapFilePath();
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
    {
        log.line("Failed to open " + path);
        log.line(dashes());
        log.line("");
        UpdateDigitMapPattern(-1, UCE_DEFAULT_DIGIT_MAP);
        P.digitMaps[0].rateArea = -1;
        return false;
    }

    int lines = 0;
    bool defaultTaken = false;
    for (;;)
    {
        if (P.digitMapCount > UCE_DIGITMAP_ENTRIES - 1)
            break;   // the table is full
        const std::string line = GetNextLineOfDigitMap(file, false, lines);
        if (line.empty())
            break;
        int start = 0, length = 0;
        if (!FindNextWordOfDigitMap(line.c_str(), start, length))
            continue;
        // The first word, from the first column, must be a number.
        bool number = true;
        for (int j = 0; j < length && j < static_cast<int>(line.size()); ++j)
        {
            const char c = line[static_cast<std::size_t>(j)];
            if (!((c >= '0' && c <= '9') || c == '-'))
            {
                log.line("! First entry on line " + std::to_string(lines) + " is not a number. Found '" +
                         std::string(1, c) + "' on column " + std::to_string(j) + ". Skipping line.");
                number = false;
                break;
            }
        }
        if (!number)
            continue;
        const long n = std::strtol(line.c_str(), nullptr, 10);
        const std::size_t patternAt = static_cast<std::size_t>(start + length + 1);
        const std::string pattern = patternAt < line.size() ? line.substr(patternAt) : std::string();

        if (n == -1)
        {
            const sDigitMapEntry saved = P.digitMaps[0];
            const bool hadDefault = defaultTaken;
            if (hadDefault)
                log.line("* Defaul digit map already has an entry. Old entry will get overwritten. Please revise your "
                         "digitmap file.");
            if (UpdateOneDigitMapPattern(0, pattern.c_str()))
            {
                P.digitMaps[0].rateArea = -1;
                log.line("Successfully processed Default DigitMap: " + pattern);
                defaultTaken = true;
            }
            else
            {
                log.line("! FAILED to process default digitMap: " + pattern);
                if (hadDefault)
                {
                    P.digitMaps[0] = saved;
                    log.line("* Previous entry for default digitMap in the database successfully restored");
                }
            }
        }
        else if (n >= kMinRateArea && n <= kMaxRateArea)
        {
            const int area = static_cast<int>(n);
            int index = P.digitMapCount;
            bool existing = false;
            for (int i = 1; i < P.digitMapCount; ++i)
                if (P.digitMaps[i].rateArea == area)
                {
                    index = i;
                    existing = true;
                    break;
                }
            const sDigitMapEntry saved = P.digitMaps[index];
            if (existing)
                log.line("* Rate Area " + std::to_string(area) +
                         " already has an entry. Old entry will get overwritten. Please revise your digitmap file.");
            if (UpdateOneDigitMapPattern(index, pattern.c_str()))
            {
                P.digitMaps[index].rateArea = area;
                log.line("Successfully processed Rate Area " + std::to_string(area) + " DigitMap: " + pattern);
                if (!existing)
                    ++P.digitMapCount;
            }
            else
            {
                log.line("! FAILED to process Rate Area: " + std::to_string(area) + " DigitMap: " + pattern);
                if (existing)
                {
                    P.digitMaps[index] = saved;
                    log.line("* Previous entry for Rate Area " + std::to_string(area) +
                             " in the database successfully restored");
                }
            }
        }
        else
        {
            log.line("! Rate Area " + std::to_string(n) + " is outside the limits. The limit is between " +
                     std::to_string(kMinRateArea) + " and " + std::to_string(kMaxRateArea) + ". Skipping line.");
        }
    }

    log.line("Finished reading " + std::to_string(lines) + " lines.");
    if (P.digitMapCount < 2)
    {
        if (defaultTaken)
        {
            log.line("Only default digit map is parsed and stored.");
            log.line("Database does not contain any rate area specific entries");
        }
        else
            log.line("Database does not contain any digitmap entries.");
    }
    else
    {
        std::string s = "A total of " + std::to_string(P.digitMapCount - 1) + " rate area specific digit map";
        if (P.digitMapCount > 2)
            s += "s";
        if (defaultTaken)
            s += " and default digit map";
        s += " parsed and stored.";
        log.line(s);
    }
    log.line(dashes());
    log.line("");
    std::fclose(file);
    if (!defaultTaken)
    {
        UpdateDigitMapPattern(-1, UCE_DEFAULT_DIGIT_MAP);
        P.digitMaps[0].rateArea = -1;
    }
    return true;
}
