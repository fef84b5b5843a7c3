#include "CdConsole.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace cd
{
volatile std::sig_atomic_t gCdStop = 0;

namespace
{
bool gEnded = false;
char gBuffer[512];
std::size_t gHave = 0;
std::size_t gPos = 0;

// One byte of standard input; -1 at end of input or on a signal.
int nextByte()
{
    if (gPos == gHave)
    {
        if (gEnded || gCdStop) return -1;
        ssize_t n;
        do
            n = ::read(STDIN_FILENO, gBuffer, sizeof gBuffer);
        while (n < 0 && errno == EINTR && !gCdStop);
        if (n <= 0)
        {
            if (!gCdStop) gEnded = true;
            return -1;
        }
        gHave = static_cast<std::size_t>(n);
        gPos = 0;
    }
    return static_cast<unsigned char>(gBuffer[gPos++]);
}

std::string trimmed(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// One hexadecimal digit's value; any other character counts as 0.
int char2Int(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}
} // namespace

bool readLine(std::string& line)
{
    line.clear();
    int c = nextByte();
    if (c < 0) return false;
    while (c >= 0 && c != '\n')
    {
        if (line.size() < CD_MAX_LINE) line.push_back(static_cast<char>(c));
        c = nextByte();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool inputEnded() { return gEnded; }

void lineEnd()
{
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void print(const char* text) { std::fputs(text, stdout); }

bool yesOrNo()
{
    std::fflush(stdout);
    std::string line;
    if (!readLine(line)) return false;
    return line == "y" || line == "Y";
}

void pressEnterToContinue()
{
    lineEnd();
    print("Press enter to continue ");
    std::fflush(stdout);
    std::string line;
    readLine(line);
}

eCdRead readInt(std::int32_t& value)
{
    std::fflush(stdout);
    std::string line;
    if (!readLine(line)) return eCdRead::Ended;
    // The number the line begins with (blanks before it allowed); what
    // follows it on the line is dropped with the line.
    std::size_t at = 0;
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    const char* begin = line.c_str() + at;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno != 0 || v < INT32_MIN || v > INT32_MAX) return eCdRead::Bad;
    value = static_cast<std::int32_t>(v);
    return eCdRead::Ok;
}

eCdRead getCtxType(std::int32_t& type)
{
    print("Enter Contxt Type: ");
    return readInt(type);
}

eCdRead readWord(std::string& word, std::size_t maxLength)
{
    std::fflush(stdout);
    std::string line;
    if (!readLine(line)) return eCdRead::Ended;
    std::string t = trimmed(line);
    std::size_t blank = 0;
    while (blank < t.size() && !std::isspace(static_cast<unsigned char>(t[blank]))) ++blank;
    word = t.substr(0, std::min(blank, maxLength));
    return eCdRead::Ok;
}

eCdRead readHexName(const char* prompt, unsigned char* name, int bytes)
{
    print(prompt);
    std::fflush(stdout);
    const std::size_t digitsWanted = static_cast<std::size_t>(bytes) * 2;
    std::string digits;
    while (digits.size() < digitsWanted)
    {
        std::string line;
        if (!readLine(line)) return eCdRead::Ended;
        for (char c : line)
        {
            if (std::isspace(static_cast<unsigned char>(c))) continue;
            if (digits.size() == digitsWanted) break;
            digits.push_back(c);
        }
    }
    for (int i = 0; i < bytes; ++i)
        name[i] = static_cast<unsigned char>(16 * char2Int(digits[2 * i]) + char2Int(digits[2 * i + 1]));
    return eCdRead::Ok;
}
} // namespace cd
