// AucCatalogServer: a message catalogue, numbered texts that callers use as
// printf formats.
//
// File format: one entry a line, "<number><TAB><text>"; '#' starts a comment
// line; empty lines are skipped. In the text, "\n" and "\t" stand for a line
// end and a tab, "\\" for a backslash. Numbers outside 0..entries-1 and
// malformed lines are skipped; an entry the file does not name is "".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AucCatalogServer
{
public:
    // Loads <directory>/<file> with room for `entries` texts. False (the
    // catalogue keeps what it held) when the file cannot be opened or a read
    // of it fails.
    bool read(const char* directory, const char* file, int entries);
    // The root of the installed tree whose share/ holds the catalogues:
    // $VYT_HOME when set, else the folder above the running program's bin/.
    static std::string installRoot();
    // The text of a number, "" outside the catalogue; never null.
    const char* operator[](int16_t number) const;
    int size() const { return static_cast<int>(m_texts.size()); }
    // The path the catalogue was loaded from, "" before a load.
    const char* fileName() const { return m_path.c_str(); }

private:
    std::vector<std::string> m_texts;
    std::string m_path;
};
