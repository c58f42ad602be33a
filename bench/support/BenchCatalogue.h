#pragma once

// The catalogue of a benchmark's temporary profile, and the raw statements that fill it faster than the
// provider would: only ever in the benchmark's own profile.

#include <QtGlobal>

class COvideraDB;
class QString;

namespace tz::bench
{
COvideraDB& catalogue();
// Runs one statement on the main connection; false, with the statement's start on standard error, when
// the catalogue refused it.
bool runFillStatement(const QString& strSql);
// nCount pictures with the ids from nFirst on, each with a date taken, a file size, width and height, maker
// and model, exposure, aperture and sensitivity: the rows the catalogue keeps for a camera's JPEG. Their
// paths spread over 500 folder names that are not on disk.
bool fillCameraRows(quint64 nFirst, int nCount);
// One above the largest picture id in the catalogue.
quint64 nextPictureId();
} // namespace tz::bench
