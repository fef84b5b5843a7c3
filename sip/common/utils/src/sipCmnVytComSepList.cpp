// Comma-separated configuration lists and small text helpers.
#include "sipCmnVytComSepList.h"

#include "sipCmnGeneric.h"
#include "sipCmnTraceAt.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace
{
// Keeps lists of lower-case words taken from comma-separated settings, and copies, trims and
// escapes small texts. Words pass through lower and then appendUnique on their way into a list, so
// searchList and deleteListEntry lower their own argument before comparing. The lists belong to
// the caller and no function here locks them. Two globals map a thread id to a process queue
// index.
const char* const SRC = "sipCmnVytComSepList";

void lower(std::string& s)
{
    // std::tolower is undefined for negative values other than EOF, which bytes above 0x7F give
    // where char is signed; hence the cast.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void appendUnique(const std::string& word, std::list<std::string>& list)
{
    if (std::find(list.begin(), list.end(), word) == list.end())
        list.push_back(word);
}

bool isPunctuation(char c)
{
    return c == '(' || c == ')' || c == '+' || c == '-';
}
} // namespace

// Until the signalling manager sets them, no thread is a process thread.
int gFirstProcessThreadId = INT_MAX;
int gMaxProcessQueues = 0;

// Lower-cases the caller's string in place and adds to whatever the list already holds. "A,b,,a"
// yields a and b: the empty piece is skipped and the second a is a duplicate. Blanks stay part of
// a word.
void createListFrVytComSepList(std::string& value, std::list<std::string>& list)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "createListFrVytComSepList");
    if (value.empty())
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "VYT List is Empty");
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "createListFrVytComSepList");
        return;
    }
    lower(value);
    bool anyWord = false;
    std::size_t start = 0;
    while (start <= value.size())
    {
        std::size_t end = value.find(',', start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
        {
            appendUnique(value.substr(start, end - start), list);
            anyWord = true;
        }
        // After the last word end is value.size(), so start moves past it and the loop ends.
        start = end + 1;
    }
    // A value of commas alone, such as ",,", has no word and is stored whole.
    if (!anyWord)
        appendUnique(value, list);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "createListFrVytComSepList");
}

void addToList(char* word, std::list<std::string>& list)
{
    if (word == nullptr)
        return;
    std::string w(word);
    lower(w);
    appendUnique(w, list);
}

// Matches substrings: entry "abc" is found in "xABCx". The caller's text stays lower-cased
// afterwards, and entries must already be lower case.
bool searchList(std::string& text, std::list<std::string>& list)
{
    lower(text);
    for (const std::string& entry : list)
        if (text.find(entry) != std::string::npos)
            return true;
    return false;
}

void deleteListTable(std::list<std::string>& list)
{
    list.clear();
}

void printList(std::list<std::string>& list)
{
    for (const std::string& entry : list)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "List is %s", entry.c_str());
}

void deleteListEntry(const char* word, std::list<std::string>& list)
{
    if (word == nullptr)
        return;
    std::string w(word);
    lower(w);
    // Removes only entries equal to the whole word, unlike the substring match of searchList.
    list.remove(w);
}

// The result is assigned after all reading, so both arguments may be the same string. At most 511
// characters are kept. With keepPlus, "+49(30)-1" becomes "+49301"; a plus in a later place is
// dropped.
std::string& trimIt(const std::string& text, std::string& result, bool keepPlus)
{
    char buffer[512];
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size() && n < sizeof(buffer) - 1; ++i)
    {
        const char c = text[i];
        if (!isPunctuation(c) || (i == 0 && c == '+' && keepPlus))
            buffer[n++] = c;
    }
    result.assign(buffer, n);
    return result;
}

void trimIt(char* text, bool keepPlus)
{
    if (text == nullptr)
        return;
    trimIt(text, text, keepPlus);  // writing never overtakes reading
}

// Takes no buffer size: out must have room for strlen(text) + 1 bytes, needed when nothing is
// dropped.
int trimIt(char* out, const char* text, bool keepPlus)
{
    if (out == nullptr)
        return 0;
    if (text == nullptr)
    {
        out[0] = '\0';
        return 0;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; text[i] != '\0'; ++i)
    {
        const char c = text[i];
        if (!isPunctuation(c) || (i == 0 && c == '+' && keepPlus))
            out[n++] = c;
    }
    out[n] = '\0';
    return 0;
}

const char* findCharInString(const char* text, char c, int n)
{
    if (text == nullptr || n <= 0)
        return nullptr;
    for (int i = 0; i < n && text[i] != '\0'; ++i)
        if (text[i] == c)
            return text + i;
    return nullptr;
}

void sipCopyText(char* out, int size, const char* text)
{
    if (out == nullptr || size <= 0)
        return;
    const std::size_t n = text != nullptr ? strnlen(text, static_cast<std::size_t>(size - 1)) : 0;
    if (n > 0)
        std::memcpy(out, text, n);
    out[n] = '\0';
}

void sipCopyView(char* out, int size, std::string_view text)
{
    if (out == nullptr || size <= 0)
        return;
    std::size_t n = text.size() < static_cast<std::size_t>(size - 1) ? text.size() : static_cast<std::size_t>(size - 1);
    // Cuts at the first embedded NUL, as sipCopyText would. With n at 0 memchr is skipped, since
    // an empty view may have a null data pointer.
    if (const void* nul = n > 0 ? std::memchr(text.data(), '\0', n) : nullptr)
        n = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
    if (n > 0)
        std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Size 6 turns "ab#c" into "ab%23" and returns 5, leaving no room for c. Size 5 gives "ab" and
// returns 2, because an escape is never split.
int setCharArrayWithEscCode(char* out, int size, const char* text, int length)
{
    if (out == nullptr || size <= 0)
        return 0;
    out[0] = '\0';
    if (text == nullptr || length <= 0)
        return 0;
    const int room = size - 1;  // the last byte keeps the NUL
    int written = 0;
    for (int i = 0; i < length && text[i] != '\0'; ++i)
    {
        if (text[i] == '#')
        {
            if (written + 3 > room)
                break;  // "%23" would not fit: it and the rest are dropped
            std::memcpy(out + written, "%23", 3);
            written += 3;
        }
        else
        {
            if (written >= room)
                break;
            out[written++] = text[i];
        }
    }
    out[written] = '\0';
    return written;
}

int sipGetSelfThreadIdx()
{
    const long index = static_cast<long>(sip_pthread_self());
    // Rejecting a zero queue count here also protects the modulo below. With first id 100 and 4
    // queues, id 106 gives index 2.
    if (index < gFirstProcessThreadId || gMaxProcessQueues <= 0)
        return -1;
    return static_cast<int>((index - gFirstProcessThreadId) % gMaxProcessQueues);
}
