// Whole lines appended to a node file by many threads and processes: the
// trace files and the operator log of every program share this writer.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace vyt
{
// Appends lines "<time stamp> <text>\n" to a file opened with O_APPEND, one
// write() per line, under a lock. The file is opened on the first line (its
// directory is created when missing) and again after reopen().
class cLineFile
{
public:
    explicit cLineFile(std::size_t maxLine);
    ~cLineFile();
    cLineFile(const cLineFile&) = delete;
    cLineFile& operator=(const cLineFile&) = delete;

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
} // namespace vyt
