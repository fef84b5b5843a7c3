// Splitting a command or configuration line into words: blanks (the
// characters of `blanks`) separate words, double quotes group blanks into
// a word and are dropped, and "" stands for an empty word.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace vyt
{
// Appends the words of the text to out; false when a quote is left open.
inline bool splitQuotedWords(const std::string& text, std::vector<std::string>& out, const char* blanks)
{
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : text)
    {
        if (c == '"')
        {
            quoted = !quoted;
            inWord = true;
        }
        else if (!quoted && c != '\0' && std::strchr(blanks, c) != nullptr)
        {
            if (inWord)
                out.push_back(word);
            word.clear();
            inWord = false;
        }
        else
        {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        out.push_back(word);
    return !quoted;
}
} // namespace vyt
