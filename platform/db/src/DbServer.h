// What the database object's two engines share (WibDatabase.cpp, DbServer.cpp).
#pragma once

// The tables of the call engine (WibDatabase.h), made when missing.
extern const char* const gDbEngineSchema;

// The schema a server's connection runs: the engine tables and the
// sequence table (one text at one address, run once per connection).
const char* dbServerSchema();
