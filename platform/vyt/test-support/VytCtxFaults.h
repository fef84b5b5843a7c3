// A fault seam of the context store for tests: the test program's own
// definitions of VytCtxCreateContext and of the two record puts stand in
// front of the platform's (a definition in the program comes first when
// symbols are bound), refuse the number of calls a test asks for and hand
// every other call to the platform. Only programs that link this library get
// it.
#pragma once

namespace vyttest
{
// The next `count` context creates of this process fail with `error` (the
// platform's errno is set to it); the store is not touched.
void failContextCreates(int count, int error);
// Creates still to be refused.
int contextCreatesToFail();
// The next `count` record puts of this process (with or without
// replication) fail with `error`, as a full disk makes them; the store keeps
// the record as it was.
void failContextPuts(int count, int error);
// Puts still to be refused.
int contextPutsToFail();
} // namespace vyttest
