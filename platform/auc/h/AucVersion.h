// The framework's software version: the release and the build it belongs
// to, as a process reports them at start.
#pragma once

extern const char* const AucVersionList[2];
