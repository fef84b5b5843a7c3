// Small text tests shared by the framework's sources.
#pragma once

// A text that is there and not empty.
inline bool aucGiven(const char* text) { return text != nullptr && *text != '\0'; }
