// libpq, loaded the first time one of its functions is called rather than
// with the program: every command would otherwise start by mapping libpq and
// what it brings (TLS, Kerberos, LDAP and the initialisation they run),
// though only a database on a PostgreSQL server needs it.
//
// The functions the database layer calls are defined here, each binding its
// namesake in libpq.so.5 at its first call. They are hidden, so libpq's own
// calls never land here. Without the library a connection fails with a
// message that says so, and nothing else is reached.

// What libpq-fe.h includes comes first, so that only libpq's own
// declarations are made hidden.
#include <cstdio>
#include <dlfcn.h>
#include <string>

#pragma GCC visibility push(hidden)
#include <libpq-fe.h>
#pragma GCC visibility pop

namespace {

struct Loaded {
  void* library = nullptr;
  std::string why;  // when it is not there, for the connection's error message
};

const Loaded& loaded() {
  static const Loaded once = [] {
    Loaded l;
    l.library = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (l.library == nullptr) {
      const char* error = dlerror();
      l.why = std::string("PostgreSQL's client library could not be loaded: ") +
              (error != nullptr ? error : "libpq.so.5") + "\n";
    }
    return l;
  }();
  return once;
}

void* libpq() { return loaded().library; }

const char* missingLibpq() { return loaded().why.c_str(); }

// name's function in libpq; null without the library.
template <typename F>
F bound(const char* name) {
  void* library = libpq();
  return library != nullptr ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

}  // namespace

// Each forwards to its namesake, bound once; what each gives without the
// library is what libpq gives for a connection that failed.
#define NEPHELON_LIBPQ(name) static const auto real = bound<decltype(&::name)>(#name)

extern "C" {

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expandDbname) {
  NEPHELON_LIBPQ(PQconnectdbParams);
  return real != nullptr ? real(keywords, values, expandDbname) : nullptr;
}
ConnStatusType PQstatus(const PGconn* conn) {
  NEPHELON_LIBPQ(PQstatus);
  return real != nullptr ? real(conn) : CONNECTION_BAD;
}
char* PQerrorMessage(const PGconn* conn) {
  NEPHELON_LIBPQ(PQerrorMessage);
  return real != nullptr ? real(conn) : const_cast<char*>(missingLibpq());
}
void PQfinish(PGconn* conn) {
  NEPHELON_LIBPQ(PQfinish);
  if (real != nullptr) real(conn);
}
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
  NEPHELON_LIBPQ(PQconninfoParse);
  if (real != nullptr) return real(conninfo, errmsg);
  if (errmsg != nullptr) *errmsg = nullptr;
  return nullptr;
}
void PQconninfoFree(PQconninfoOption* options) {
  NEPHELON_LIBPQ(PQconninfoFree);
  if (real != nullptr) real(options);
}
void PQfreemem(void* ptr) {
  NEPHELON_LIBPQ(PQfreemem);
  if (real != nullptr) real(ptr);
}
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
  NEPHELON_LIBPQ(PQsetNoticeProcessor);
  return real != nullptr ? real(conn, proc, arg) : nullptr;
}
PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
  NEPHELON_LIBPQ(PQtransactionStatus);
  return real != nullptr ? real(conn) : PQTRANS_UNKNOWN;
}
PGresult* PQexec(PGconn* conn, const char* query) {
  NEPHELON_LIBPQ(PQexec);
  return real != nullptr ? real(conn, query) : nullptr;
}
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat) {
  NEPHELON_LIBPQ(PQexecParams);
  return real != nullptr
             ? real(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat)
             : nullptr;
}
PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
  NEPHELON_LIBPQ(PQprepare);
  return real != nullptr ? real(conn, stmtName, query, nParams, paramTypes) : nullptr;
}
PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                         const int* paramLengths, const int* paramFormats, int resultFormat) {
  NEPHELON_LIBPQ(PQexecPrepared);
  return real != nullptr ? real(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat)
                         : nullptr;
}
int PQsendQuery(PGconn* conn, const char* query) {
  NEPHELON_LIBPQ(PQsendQuery);
  return real != nullptr ? real(conn, query) : 0;
}
int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                      int resultFormat) {
  NEPHELON_LIBPQ(PQsendQueryParams);
  return real != nullptr
             ? real(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat)
             : 0;
}
int PQsendQueryPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                        const int* paramLengths, const int* paramFormats, int resultFormat) {
  NEPHELON_LIBPQ(PQsendQueryPrepared);
  return real != nullptr ? real(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat) : 0;
}
int PQsetSingleRowMode(PGconn* conn) {
  NEPHELON_LIBPQ(PQsetSingleRowMode);
  return real != nullptr ? real(conn) : 0;
}
PGresult* PQgetResult(PGconn* conn) {
  NEPHELON_LIBPQ(PQgetResult);
  return real != nullptr ? real(conn) : nullptr;
}
int PQputCopyData(PGconn* conn, const char* buffer, int nbytes) {
  NEPHELON_LIBPQ(PQputCopyData);
  return real != nullptr ? real(conn, buffer, nbytes) : -1;
}
int PQputCopyEnd(PGconn* conn, const char* errormsg) {
  NEPHELON_LIBPQ(PQputCopyEnd);
  return real != nullptr ? real(conn, errormsg) : -1;
}
ExecStatusType PQresultStatus(const PGresult* res) {
  NEPHELON_LIBPQ(PQresultStatus);
  return real != nullptr ? real(res) : PGRES_FATAL_ERROR;
}
char* PQresultErrorField(const PGresult* res, int fieldcode) {
  NEPHELON_LIBPQ(PQresultErrorField);
  return real != nullptr ? real(res, fieldcode) : nullptr;
}
void PQclear(PGresult* res) {
  NEPHELON_LIBPQ(PQclear);
  if (real != nullptr) real(res);
}
char* PQcmdStatus(PGresult* res) {
  NEPHELON_LIBPQ(PQcmdStatus);
  return real != nullptr ? real(res) : nullptr;
}
char* PQcmdTuples(PGresult* res) {
  NEPHELON_LIBPQ(PQcmdTuples);
  return real != nullptr ? real(res) : nullptr;
}
int PQntuples(const PGresult* res) {
  NEPHELON_LIBPQ(PQntuples);
  return real != nullptr ? real(res) : 0;
}
int PQnfields(const PGresult* res) {
  NEPHELON_LIBPQ(PQnfields);
  return real != nullptr ? real(res) : 0;
}
char* PQfname(const PGresult* res, int field) {
  NEPHELON_LIBPQ(PQfname);
  return real != nullptr ? real(res, field) : nullptr;
}
Oid PQftype(const PGresult* res, int field) {
  NEPHELON_LIBPQ(PQftype);
  return real != nullptr ? real(res, field) : 0;
}
char* PQgetvalue(const PGresult* res, int row, int field) {
  NEPHELON_LIBPQ(PQgetvalue);
  return real != nullptr ? real(res, row, field) : nullptr;
}
int PQgetlength(const PGresult* res, int row, int field) {
  NEPHELON_LIBPQ(PQgetlength);
  return real != nullptr ? real(res, row, field) : 0;
}
int PQgetisnull(const PGresult* res, int row, int field) {
  NEPHELON_LIBPQ(PQgetisnull);
  return real != nullptr ? real(res, row, field) : 1;
}
unsigned char* PQunescapeBytea(const unsigned char* text, size_t* length) {
  NEPHELON_LIBPQ(PQunescapeBytea);
  return real != nullptr ? real(text, length) : nullptr;
}

}  // extern "C"
