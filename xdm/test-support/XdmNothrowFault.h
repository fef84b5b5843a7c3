// A fault the tests can inject into nothrow allocations: while it is set,
// every `new (std::nothrow)` of the thread answers null, so that a test can
// show what a component does when it has no memory for an object. The
// replacement allocator lives in XdmNothrowFault.cpp, linked once into the
// test programs that use it.
#pragma once

extern thread_local bool gXdmFailNothrow;

// Sets the fault for the life of the object.
class cXdmNothrowFault
{
public:
    cXdmNothrowFault() { gXdmFailNothrow = true; }
    ~cXdmNothrowFault() { gXdmFailNothrow = false; }
    cXdmNothrowFault(const cXdmNothrowFault&) = delete;
    cXdmNothrowFault& operator=(const cXdmNothrowFault&) = delete;
};
