// calldoctor's start-up, command line and menu.
//
// Command line: "-h" help; "-cX" removes every call context and "-cMx" the
// orphaned hunt-group contexts of types 98, 100 and 102, each only after
// the operator confirms; "-ccs" checks the call-context size against the
// store's block size; "-dev" lists the development entries. Only an
// argument equal to an option acts.
//
// Exit statuses: 0 after a command-line action or a caught signal (SIGINT,
// SIGTERM, SIGQUIT: the context at hand is finished first), 1 after entry 0
// or the end of input, 255 when a start-up step fails.
#pragma once

namespace cd
{
// Attaches to the node; false (the message printed) when a step fails.
bool platformStart(const char* programPath);
void platformLeave();

void DisplayMenu(bool dev);
// Runs one menu entry.
void runEntry(int choice);
// The menu loop; returns the exit status.
int menuLoop(bool dev);
// Examines the arguments; true with *status when an action ran.
bool runOptions(int argc, char** argv, bool& dev, int& status);
} // namespace cd
