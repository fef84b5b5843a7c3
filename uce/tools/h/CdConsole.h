// The operator's console of calldoctor: every answer is one line of standard
// input, read whole and bounded (at most 255 characters are kept, the rest of
// a longer line is dropped). End of input, or a caught signal while waiting,
// makes every read fail, and the caller then ends the dialogue. Output goes
// to standard output; a line end is a newline and a flush.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

namespace cd
{
constexpr std::size_t CD_MAX_LINE = 255;
constexpr int CD_CTX_ID_BYTES = 16;

// Set by the signal handler; operations finish the context at hand and stop.
extern volatile std::sig_atomic_t gCdStop;

enum class eCdRead
{
    Ok,
    Bad,    // a line that holds no valid answer
    Ended,  // end of input or a caught signal
};

// One line of standard input without its line end (bounded). False at end
// of input or on a caught signal.
bool readLine(std::string& line);
// True once a read met the end of input.
bool inputEnded();

void lineEnd();
void print(const char* text);

// The single letter y, in either case, confirms; anything else, end of input
// included, declines.
bool yesOrNo();
// "Press enter to continue " and one line.
void pressEnterToContinue();
// The decimal integer a line begins with (blanks before it allowed); Bad
// when the line begins with no number.
eCdRead readInt(std::int32_t& value);
// "Enter Contxt Type: " and a number.
eCdRead getCtxType(std::int32_t& type);
// The first blank-delimited word of a line, cut to maxLength characters.
eCdRead readWord(std::string& word, std::size_t maxLength);
// A name of `bytes` bytes typed as 2 x bytes hexadecimal digits, two for a
// byte; blanks and line ends between them are skipped, a character that is
// no hexadecimal digit counts as 0, and the rest of the line after the last
// digit is dropped.
eCdRead readHexName(const char* prompt, unsigned char* name, int bytes);
} // namespace cd
