/*
 * Fills a catalogue folder with generated picture rows, using recursive SQL in one transaction,
 * then creates the matching empty files on disk. The image rows come first, because the folder
 * links and metadata are selected from them by path. Each value is computed from a picture's place
 * in the folder, so the same count gives the same sizes and dates.
 */
#include "support/ListCatalog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "Image/CFIBitmap.h"

namespace tz::test
{
quint64 addListPictures(COvideraDB& db, const QString& strFolder, int nPictures)
{
    const QString strPath = QDir::cleanPath(strFolder);
    if (!QDir().mkpath(strPath))
        return 0;
    const quint64 nFolder = db.addFolderChain(strPath);
    // The recursion's seed row exists whatever its bound, so a count of zero must stop here or one
    // picture would be entered.
    if (nFolder == 0 || nPictures <= 0)
        return nFolder;
    // FILETIME counts 100 ns steps from 1601; 11 644 473 600 s lie between 1601 and 1970.
    const qint64 nFirst =
        (QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC).toSecsSinceEpoch() + 11644473600LL) * 10000000LL;
    // Plain concatenation: the statements hold SQL's own % operator.
    const QString strSeries = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<") +
                              QString::number(nPictures - 1) + QStringLiteral(") ");
    // For x = 27 the letter is number 27%26+1 = 2, B, and the last six characters of 0000027 give
    // B_000027.JPG.
    const QString strName =
        QStringLiteral("substr('ABCDEFGHIJKLMNOPQRSTUVWXYZ', x%26+1, 1)||'_'||substr('00000'||x, -6)||'.JPG'");
    // Comparing a prefix that ends in a slash keeps /a/bc out of /a/b, and needs no escaping of %
    // or _ as LIKE would.
    const QString strMine = QStringLiteral("substr(i.FullPath, 1, length(?1)+1)=?1||'/'");
    db.beginTransaction();
    bool bOk = db.execW(COvideraDB::DBC_MAIN,
                        strSeries + QStringLiteral("INSERT INTO Images (OrigFormat, ShortName, FullPath) SELECT ") +
                            QString::number(int(FIF_JPEG)) + QStringLiteral(", ") + strName +
                            QStringLiteral(", ?1||'/'||") + strName + QStringLiteral(" FROM c"),
                        {strPath}) == SQLITE_OK;
    // Places are counted from the lowest id, so the folder should hold no earlier pictures: they
    // would be selected too and would shift the count.
    qint64 nFirstId = 0;
    bOk = bOk && db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT min(i.ID) FROM Images i WHERE ") + strMine,
                          {strPath}, DBREAD::value(nFirstId)) == SQLITE_OK;
    // The picture's place in the folder, 0 for the first.
    const QString strIndex = QStringLiteral("(i.ID-") + QString::number(nFirstId) + QStringLiteral(")");
    const auto field = [&](QLM::METADATA_FIELDS eField, const QString& strValue)
    {
        return QStringLiteral("INSERT INTO Metadata (IDItem, IDMetaTag, SortingValue, SValue) SELECT i.ID, ") +
               QString::number(int(eField)) + QStringLiteral(", ") + strValue + QStringLiteral(", ") + strValue +
               QStringLiteral(" FROM Images i WHERE ") + strMine;
    };
    // Place 1 gets 20000+7919 = 27919 bytes; place 758 wraps past 6000000 to 22602. The date step
    // of 12000000000 units of 100 ns is 1200 s.
    const QStringList lstStatements = {
        QStringLiteral("INSERT INTO FolderList (IDFolder, IDImage, TYPE) SELECT ?2, i.ID, ") +
            QString::number(int(COvideraDB::FT_DESKTOP)) + QStringLiteral(" FROM Images i WHERE ") + strMine,
        field(QLM::MF_FILE_SIZE, QStringLiteral("(20000+(") + strIndex + QStringLiteral("*7919)%6000000)")),
        field(QLM::MF_DATE_TAKEN,
              QStringLiteral("(") + QString::number(nFirst) + QStringLiteral("+") + strIndex +
                  QStringLiteral("*12000000000)")),
        field(QLM::MF_WIDTH, QStringLiteral("(CASE WHEN ") + strIndex + QStringLiteral("%5=0 THEN 480 ELSE 640 END)")),
        field(QLM::MF_HEIGHT, QStringLiteral("(CASE WHEN ") + strIndex + QStringLiteral("%5=0 THEN 640 ELSE 480 END)")),
    };
    // Run apart from the rest, as it alone binds the folder's id as ?2.
    bOk = bOk && db.execW(COvideraDB::DBC_MAIN, lstStatements.first(), {strPath, nFolder}) == SQLITE_OK;
    for (qsizetype i = 1; i < lstStatements.size(); ++i)
        bOk = bOk && db.execW(COvideraDB::DBC_MAIN, lstStatements[i], {strPath}) == SQLITE_OK;
    // Called before bOk is tested, so the transaction is ended after a failed statement as well.
    bOk = db.endTransaction() && bOk;
    // Empty files: a picture whose file is missing leaves the catalogue as soon as a thumbnail asks for it.
    for (int x = 0; bOk && x < nPictures; ++x)
    {
        // Must spell the same name as the SQL expression above, or the rows would point at files
        // that do not exist.
        const QString strFile = QStringLiteral("%1/%2_%3.JPG")
                                    .arg(strPath)
                                    .arg(QChar(u'A' + x % 26))
                                    .arg(x, 6, 10, QLatin1Char('0'));
        QFile file(strFile);
        bOk = file.open(QIODevice::WriteOnly);
    }
    return bOk ? nFolder : 0;
}
} // namespace tz::test
