#include "CdConsole.h"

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

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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
    std::string t = trimmed(line);
    if (t.empty()) return eCdRead::Bad;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || end == t.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return eCdRead::Bad;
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
    word = t.substr(0, blank);
    if (word.size() > maxLength) return eCdRead::Bad;
    return eCdRead::Ok;
}

eCdRead readHexName(const char* prompt, unsigned char* name, int bytes)
{
    const std::size_t digitsWanted = static_cast<std::size_t>(bytes) * 2;
    for (;;)
    {
        print(prompt);
        std::fflush(stdout);
        std::string digits;
        bool refused = false;
        while (!refused && digits.size() < digitsWanted)
        {
            std::string line;
            if (!readLine(line)) return eCdRead::Ended;
            for (char c : line)
            {
                if (std::isspace(static_cast<unsigned char>(c))) continue;
                if (hexValue(c) < 0 || digits.size() == digitsWanted)
                {
                    refused = true;
                    break;
                }
                digits.push_back(c);
            }
        }
        if (refused)
        {
            print("Not a context name: type exactly ");
            std::printf("%zu", digitsWanted);
            print(" hexadecimal digits.");
            lineEnd();
            continue;
        }
        for (int i = 0; i < bytes; ++i)
            name[i] = static_cast<unsigned char>(16 * hexValue(digits[2 * i]) + hexValue(digits[2 * i + 1]));
        return eCdRead::Ok;
    }
}
} // namespace cd
