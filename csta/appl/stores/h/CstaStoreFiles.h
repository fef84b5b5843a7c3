// Where ctigate keeps its record-store files and its crash flag: one
// directory "ctigate" in the node's run directory, private to the node's
// user. Each instance has its own set of files, named
//   <base name><instance>_<file index>     ("quvCstaConnectionData11_0")
// and its own crash flag "ctigate<instance>.crash". Files are opened without
// following symbolic links and removed with unlink(2).
#pragma once

#include <string>

// The store directory, created (mode 0700) when missing. Tests may move it.
std::string CstaStoreDir();
void SetCstaStoreDir(const std::string& dir);

std::string CstaStoreFileName(const std::string& baseName, int instance, int index);
std::string CstaCrashFlagName(int instance);

bool CstaCrashFlagPresent(int instance);
// Creates the flag; false when it cannot be created.
bool CstaCreateCrashFlag(int instance);
// Removes the flag; false when it exists and cannot be removed.
bool CstaRemoveCrashFlag(int instance);

// Removes the record-store files of this instance only (names beginning with
// "quv" whose instance is this one). Returns how many were removed; failed,
// when given, receives how many could not be removed.
int CstaRemoveInstanceStoreFiles(int instance, int* failed = nullptr);
