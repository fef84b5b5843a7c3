// A fault seam of the context store for tests: the test program's own
// definition of VytCtxCreateContext stands in front of the platform's (a
// definition in the program comes first when symbols are bound), refuses the
// number of creates a test asks for and hands every other call to the
// platform. Only programs that link this library get it.
#pragma once

namespace vyttest
{
// The next `count` context creates of this process fail with `error` (the
// platform's errno is set to it); the store is not touched.
void failContextCreates(int count, int error);
// Creates still to be refused.
int contextCreatesToFail();
} // namespace vyttest
