// Comma-separated configuration lists ("Quv/Sip/AllowedMobileUserAgentTypes",
// "Quv/Sip/ResponsibleDomains", ...) kept as lists of unique lower-case
// words, and small text helpers used across the SIP code.
#pragma once

#include <list>
#include <string>
#include <string_view>

// Appends the words of a comma-separated value to the list (the value is
// lower-cased in place). Words keep their blanks; empty words are skipped;
// a word already in the list is not added again. A value made only of
// commas is added as one word.
void createListFrVytComSepList(std::string& value, std::list<std::string>& list);
void addToList(char* word, std::list<std::string>& list);
// True when any entry occurs in the text (lower-cased in place).
bool searchList(std::string& text, std::list<std::string>& list);
void deleteListTable(std::list<std::string>& list);
void printList(std::list<std::string>& list);
void deleteListEntry(const char* word, std::list<std::string>& list);

// Removes the telephone-number punctuation '(', ')', '+', '-'; with
// keepPlus a leading '+' stays.
std::string& trimIt(const std::string& text, std::string& result, bool keepPlus);
void trimIt(char* text, bool keepPlus);
int trimIt(char* out, const char* text, bool keepPlus);

// First position of c among the first n characters of text (stopping at its
// NUL); null when absent or n <= 0.
const char* findCharInString(const char* text, char c, int n);
// Copies text (null counts as empty) into out (size bytes): at most
// size - 1 characters and a NUL. Does nothing when out is null or size <= 0.
// What snprintf(out, size, "%s", text) writes, without the formatting.
void sipCopyText(char* out, int size, const char* text);
// What snprintf(out, size, "%.*s", text.size(), text.data()) writes: the
// characters before a NUL in text, at most size - 1 of them, and a NUL.
void sipCopyView(char* out, int size, std::string_view text);

// Copies the first length characters of text into out (size bytes), every
// '#' written as "%23"; always NUL-terminated. Returns the characters written.
int setCharArrayWithEscCode(char* out, int size, const char* text, int length);

// Process-queue index of the calling thread: its registry index minus
// gFirstProcessThreadId, modulo gMaxProcessQueues; -1 for the threads
// registered before the process threads (main, parse, audit).
int sipGetSelfThreadIdx();

// Set by the signalling manager when it creates its process threads.
extern int gFirstProcessThreadId;
extern int gMaxProcessQueues;
