#pragma once

// For the list's tests and benchmarks over a real catalogue: a folder of many picture rows as a scan leaves
// them (names, links, file sizes, dates taken, pixel sizes), written in a few statements, with empty files
// in their place, so that thousands of pictures take moments.

#include <QString>

#include "DB/COvideraDB.h"

namespace tz::test
{
// nPictures pictures in the catalogued folder at strFolder (made on disk and entered when missing): names begin with the
// letters A to Z in turn, sizes vary, a picture is taken every 20 minutes from 2026-06-01 08:00 UTC, every
// fifth one is upright. The folder's id, 0 when a statement failed.
quint64 addListPictures(COvideraDB& db, const QString& strFolder, int nPictures);
} // namespace tz::test
