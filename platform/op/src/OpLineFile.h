// A file that many threads (and processes) append whole lines to.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace op
{
// Appends lines "<time stamp> <text>\n" to a file opened with O_APPEND, one
// write() per line, under a lock. The file is opened on the first line (its
// directory is created when missing) and again after reopen().
class cOpLineFile
{
public:
    explicit cOpLineFile(std::size_t maxLine);
    ~cOpLineFile();
    cOpLineFile(const cOpLineFile&) = delete;
    cOpLineFile& operator=(const cOpLineFile&) = delete;

    // Writes one line. A trailing line end of text is dropped. With oneLine,
    // line ends and other control characters inside become blanks. The line
    // is cut at the maximum length. False when the file cannot be written.
    bool writeLine(const std::string& path, const char* text, std::size_t length, bool oneLine);

    // Closes the file; the next line opens it again.
    void reopen();

private:
    bool openLocked(const std::string& path);

    std::mutex m_mutex;
    int m_fd = -1;
    std::string m_path;
    std::size_t m_maxLine;
};

// "YYYY-MM-DD hh:mm:ss.uuuuuu " of the current local time into buf (at least
// 32 bytes); returns the length.
std::size_t formatTimeStamp(char* buf, std::size_t size);

// Creates a directory and its parents; true when it exists afterwards.
bool makeDirs(const std::string& path);

// Formats into a string of at most maxLength characters.
std::string formatBounded(std::size_t maxLength, const char* format, va_list args);

// Trace name of the process: the name given to OpRttInit / VytTrcInit, else
// the node's logical name, else the program name; only [A-Za-z0-9_.-].
std::string traceName();
void setTraceName(const char* name, std::size_t maxLength);

// Path of the trace file and the write of one trace line.
std::string traceFilePath();
bool writeTraceLine(const char* text, std::size_t length);
bool writeTraceText(const std::string& text);
void reopenTraceFile();
// Writes a title line followed by a hex dump of data; 0 when written.
int writeHexDump(const char* title, const void* data, std::size_t length);
} // namespace op
