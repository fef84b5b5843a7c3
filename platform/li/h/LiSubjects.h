// Who the lawful-interception stand-in intercepts, and its interception
// service. The subjects are the numbers of the setting "Quv/Li/Subjects"
// (comma separated, blanks around a number ignored; empty by default:
// nobody is intercepted). The setting lives in the call engine's parameter
// registry once liRegisterSubjectsSetting ran (the stand-in's plug-in does it
// when the engine loads it); without it nobody is a subject.
#pragma once

#include <cstdint>
#include <string>

class UceDistributor;

constexpr const char* LI_SUBJECTS_KEY = "Quv/Li/Subjects";
// The interception service a service starts on a call whose party is a
// subject.
constexpr int32_t LI_INTERCEPTION_SERVICE = 61;

// Registers the setting (once; a second call changes nothing).
void liRegisterSubjectsSetting();
// Whether `number` is a subject of lawful interception.
bool liIsSubject(const std::string& number);

namespace svcUtility
{
// Whether a side of the call being processed is a subject of lawful
// interception: side 0 by the calling party, side 1 by the called party of
// the call's outgoing SETUP; false without a call or a number.
bool isCallsideCaleaSubject(int32_t side);
}  // namespace svcUtility
