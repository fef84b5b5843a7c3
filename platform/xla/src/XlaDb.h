// The translation file's connection of the calling thread, with the endpoint
// and alias tables created (library-internal).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace XLA
{
// Null when the file cannot be opened.
sqlite3* xlaEndpointConnection();
// The endpoint of the first of the count aliases whose endpoint has a row,
// as xlaGetEpInfo finds it, without its data read: 1 found (epId set), 0
// none, -1 the request is malformed (count out of 1..XLA_MAX_ALIASES, a text
// not terminated within its field) or the data unavailable.
struct XlaAlias;
int xlaEndpointIdOf(const XlaAlias* aliases, int32_t count, int32_t& epId);
// xlaConnection for the translation file's path as the caller already
// asked for it (xlaDbPath): a look-up asks for it once.
sqlite3* xlaConnectionAt(const std::string& path, const char* schemaSql);
// The same connection with further tables of schemaSql created.
sqlite3* xlaConnectionWith(const char* schemaSql);
// The schema texts of the modules (endpoints and aliases; contacts and
// tokens; endpoint classes, profiles, codes, routes and intercepts).
const char* xlaEndpointSchema();
const char* xlaContactSchema();
const char* xlaCodeSchema();
// The time destinations' weekday and period tables.
const char* xlaTodSchema();
// The origin destinations' route table.
const char* xlaOrigSchema();
// Writes the endpoint rows of the data (not its registered state) on db,
// replacing what the id had: true when written.
struct XlaEpInfoReplyMsg;
bool xlaWriteEndpointRows(sqlite3* db, int32_t epId, const XlaEpInfoReplyMsg& data);
// Whether the endpoint as its look-up read it (stored) holds every value
// xlaWriteEndpointRows would write of ep, as that look-up reads them (a
// missing row of the endpoint's as the defaults it reads): the write would
// then change nothing a look-up sees.
bool xlaEndpointRowsHold(const XlaEpInfoReplyMsg& stored, const XlaEpInfoReplyMsg& ep);
// Writes what the row carries besides its data (type, forking, SRTP mode,
// associated subscriber DN, address of record, the two texts) and the data's
// country code and outgoing-call supervision time on db,
// replacing what the id had: true when written.
struct Endpoint;
bool xlaWriteEndpointRowFields(sqlite3* db, const Endpoint& ep);
// A binding's rows written on db inside the caller's write (cXlaWrite),
// as xlaProvisionContact (before null) or xlaRewriteContact do in a write
// of their own: 0 written, 1 not (the caller's write then undoes a part
// written).
struct XlaContact;
int xlaWriteContactOn(sqlite3* db, int32_t epId, const XlaContact* before, const XlaContact& contact);
// A new binding's rows written on db inside the caller's write, its id held
// by no binding: 0 written, 4 the id is a binding's (nothing written), 1 not
// written (the caller's write then undoes a part written). Rows the id still
// has in the binding's other tables (left by an older build) are replaced.
int xlaAddContactOn(sqlite3* db, int32_t epId, const XlaContact& contact);
// The binding of the endpoint as its list (expired bindings too) reads it,
// for a write of it on db (the thread's connection): 1 found, 0 not one of
// the endpoint's, -1 the list could not be read. The endpoint's list the
// thread's transaction read last (still good), else the list the process
// keeps of it when the endpoint's change stamp read on db is still the one
// it was kept with (as a caller's look-up just before the write read it),
// is looked in as it is kept, without a copy of the whole list.
int xlaFindContactOn(sqlite3* db, int32_t epId, int32_t bindingId, XlaContact& found);
} // namespace XLA
