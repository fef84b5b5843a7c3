// The B side's handling of a calling-display update (multi-way call
// information of type 87 from the outgoing half call): the new calling name
// goes into the calling and A-party roles and out in a CALLINFORMATION; a
// SETUP waiting in the offered state is marked for the calling-identity
// service again. The B machine does not run for it; the result (0) leaves
// the event to its model.
#pragma once

class UceEvent;

int CstaBProcessCallingDisplayUpdate(UceEvent* event);
