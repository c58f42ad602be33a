#pragma once

// The entry points of the SQLite engine, resolved by name from the library that the catalogue loads at
// run time (the program never links the engine). Only the declarations of sqlite3.h are used, for the
// pointer types. A name added to the list below is resolved, checked and cleared like the others.

#include <sqlite3.h>

class CSharedLibrary;

// The catalogue needs every one of these; a library lacking any of them is refused as a whole.
#define TZ_SQLITE_ENTRY_POINTS(X)                                                                                      \
    X(exec)                                                                                                            \
    X(close)                                                                                                           \
    X(open)                                                                                                            \
    X(free)                                                                                                            \
    X(last_insert_rowid)                                                                                               \
    X(prepare_v2)                                                                                                      \
    X(step)                                                                                                            \
    X(reset)                                                                                                           \
    X(clear_bindings)                                                                                                  \
    X(finalize)                                                                                                        \
    X(column_blob)                                                                                                     \
    X(column_bytes)                                                                                                    \
    X(column_int)                                                                                                      \
    X(bind_blob)                                                                                                       \
    X(bind_int)                                                                                                        \
    X(bind_int64)                                                                                                      \
    X(bind_text)                                                                                                       \
    X(create_collation)                                                                                                \
    X(create_function)                                                                                                 \
    X(value_text)                                                                                                      \
    X(value_type)                                                                                                      \
    X(result_int)                                                                                                      \
    X(column_text)                                                                                                     \
    X(column_int64)                                                                                                    \
    X(column_count)                                                                                                    \
    X(column_type)                                                                                                     \
    X(errmsg)                                                                                                          \
    X(changes)                                                                                                         \
    X(bind_null)                                                                                                       \
    X(get_autocommit)                                                                                                  \
    X(busy_timeout)                                                                                                    \
    X(stmt_readonly)

struct SSqliteEngine
{
#define TZ_SQLITE_DECLARE(name) decltype(&::sqlite3_##name) name = nullptr;
    TZ_SQLITE_ENTRY_POINTS(TZ_SQLITE_DECLARE)
#undef TZ_SQLITE_DECLARE

    // Resolves every name from the loaded library: true when all were found; otherwise every entry is
    // left null, so that nothing can call into a half-resolved engine.
    bool resolve(const CSharedLibrary& library);
    void clear();
    // True when no entry point is set.
    bool isEmpty() const;
};
