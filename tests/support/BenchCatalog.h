#pragma once

// For the benchmarks: a monitor-mode catalogue in a data folder of its own, removed with it, inside a
// temporary profile (the catalogue makes the user's Documents and cache folders: never in the real one).

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "DB/COvideraDB.h"
#include "support/TestEnvironment.h"

namespace tz::test
{
class CBenchCatalog
{
public:
    CBenchCatalog() : m_oRoot(rootTemplate())
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_oRoot.path()));
        COvideraDB::SOptions o;
        o.bMonitor = true;
        m_pDb = std::make_unique<COvideraDB>(o);
    }
    COvideraDB& db() { return *m_pDb; }

private:
    static QString rootTemplate()
    {
        prepareProcessEnvironment();
        return processRoot() + QStringLiteral("/bench-XXXXXX");
    }

    QTemporaryDir m_oRoot;
    std::unique_ptr<COvideraDB> m_pDb;
};
} // namespace tz::test
