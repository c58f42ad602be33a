#pragma once

// The catalogue of a benchmark's temporary profile, and the raw statements that fill it faster than the
// provider would: only ever in the benchmark's own profile.

class COvideraDB;
class QString;

namespace tz::bench
{
COvideraDB& catalogue();
// Runs one statement on the main connection; false, with the statement's start on standard error, when
// the catalogue refused it.
bool runFillStatement(const QString& strSql);
} // namespace tz::bench
