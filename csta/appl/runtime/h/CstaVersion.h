// The software version of the installation, as applications are told it.
#pragma once

// The version text given by the build ("" when the build set none); never
// null.
const char* GetYocVersion();
