// The import worker's folder-drop form: catalogue pictures dropped onto a disk folder.

#include <QRegularExpression>

#include "ImportWorkerFixture.h"

namespace tz::test
{
namespace
{
// Drives the import worker by the form that takes a target folder id and a text naming the mode,
// the source and the pictures, as a drop of catalogue pictures does. folder() and picture() put
// the same things on disk and in the catalogue, dropText() writes the text, and drop() runs a
// worker over it to its end. The tests then look at both sides, files by path and rows by id,
// since a cut has to change them together. Progress, failures and notifications are read from the
// record of the base fixture.
class CImportDropTest : public CImportWorkerTest
{
protected:
    // The directory is made before its rows are added, so the catalogue does not name a folder
    // missing on disk. Calling it again for the same path is harmless to the directory, because
    // mkpath() succeeds when it exists.
    quint64 folder(const QString& strRelative)
    {
        EXPECT_TRUE(QDir().mkpath(path(strRelative)));
        return db().addFolderChain(path(strRelative));
    }
    // A catalogued JPEG with the catalogue name "<name> (cat)" and the tags.
    quint64 picture(const QString& strFolder, const QString& strName, const QColor& colour,
                    const QStringList& lstTags = {})
    {
        // The catalogue name gets a suffix the file name lacks. A test can thus tell a name taken
        // over from the original's row from one derived from the file.
        const quint64 nFolder = folder(strFolder);
        const QString strFile = jpeg(strFolder + QLatin1Char('/') + strName, colour);
        bool bExisted = false;
        const quint64 nId = db().addImage(&bExisted, {nFolder}, strName + QStringLiteral(" (cat)"), strFile, true,
                                          false, nullptr, false);
        EXPECT_NE(nId, 0u);
        for (const QString& strTag : lstTags)
            db().addToKeyword(db().keywordID(strTag, true), nId);
        return nId;
    }
    static QString dropText(const char* szMode, quint64 nFrom, const QList<quint64>& lstIds)
    {
        // The parts are mode, source id, then picture ids: "copy", 7 and {11, 12} give
        // "copy,7,11,12".
        QStringList lst{QLatin1String(szMode), QString::number(nFrom)};
        for (const quint64 n : lstIds)
            lst << QString::number(n);
        return lst.join(QLatin1Char(','));
    }
    void drop(quint64 nFolder, const QString& strText)
    {
        CImportProcessThread worker(nFolder, strText);
        run(worker);
    }
    // Gives 0 when no picture is catalogued under the path, which the tests use as the sign of
    // absence.
    quint64 imageAt(const QString& strRelative) { return db().imageID(path(strRelative)); }
};

TEST_F(CImportDropTest, CopyCataloguesTheFilesUnderTheTargetWithTheOriginalsNamesAndTags)
{
    const quint64 nSource = folder(QStringLiteral("dsrc1"));
    const quint64 nA = picture(QStringLiteral("dsrc1"), QStringLiteral("IMG_0001.JPG"), Qt::red, {QStringLiteral("t1")});
    const quint64 nB = picture(QStringLiteral("dsrc1"), QStringLiteral("IMG_0002.JPG"), Qt::green,
                               {QStringLiteral("t2"), QStringLiteral("t3")});
    const quint64 nTarget = folder(QStringLiteral("dto1/F"));
    drop(nTarget, dropText("copy", nSource, {nA, nB}));

    const quint64 nCopyA = imageAt(QStringLiteral("dto1/F/IMG_0001.JPG"));
    const quint64 nCopyB = imageAt(QStringLiteral("dto1/F/IMG_0002.JPG"));
    ASSERT_NE(nCopyA, 0u);
    ASSERT_NE(nCopyB, 0u);
    // Had the worker named the copy after its file, the " (cat)" would be missing here.
    EXPECT_EQ(db().name(nCopyA, COvideraDB::DBI_IMAGE), QStringLiteral("IMG_0001.JPG (cat)"));
    EXPECT_EQ(tagsOf(nCopyA), QStringList{QStringLiteral("t1")});
    // Sorted because the order in which the tags come back is not part of what is tested.
    QStringList lstTags = tagsOf(nCopyB);
    lstTags.sort();
    EXPECT_EQ(lstTags, (QStringList{QStringLiteral("t2"), QStringLiteral("t3")}));
    EXPECT_NE(imageAt(QStringLiteral("dsrc1/IMG_0001.JPG")), 0u) << "copy keeps the originals";
    // Every folder row of F's path holds the copy.
    QList<quint64> lstRows;
    // One path can have several folder rows. The copy's folders are drained from the stack into a
    // set, so each row can be looked up whatever the order.
    db().folderIDListByPath(path(QStringLiteral("dto1/F")), lstRows);
    std::stack<quint64> stk;
    db().imageFolders(nCopyA, stk);
    std::set<quint64> setFolders;
    for (; !stk.empty(); stk.pop())
        setFolders.insert(stk.top());
    for (const quint64 nRow : lstRows)
        EXPECT_EQ(setFolders.count(nRow), 1u) << nRow;

    // The filter leaves only watch, notify and select steps, so their order can be checked without
    // the rest. The watch on the target is taken off first and put back last, after the
    // notification, so the worker's own writes fall into the unwatched span.
    const QStringList lstSteps = m_record.lstSteps.filter(QRegularExpression(QStringLiteral("Watch|notify|select")));
    EXPECT_EQ(lstSteps.first(), QStringLiteral("removeWatch %1").arg(nTarget));
    EXPECT_EQ(lstSteps.last(), QStringLiteral("addWatch %1").arg(nTarget));
    EXPECT_EQ(lstSteps.at(lstSteps.size() - 2), QStringLiteral("notify %1").arg(nTarget));
    EXPECT_TRUE(m_record.lstSelections.isEmpty());
    EXPECT_FALSE(m_record.lstSteps.contains(QStringLiteral("begin")));
    // The share is taken before the picture: 0 of 2 is 0 and 1 of 2 is 50, so 100 is not reported.
    // The text counts from one and says "2 из 2" for that same second picture.
    EXPECT_EQ(m_record.lstPercents, (QList<int>{0, 50}));
    EXPECT_TRUE(m_record.lstShown.contains(QStringLiteral("\"IMG_0002.JPG (cat)\"|Загрузка фото. 2 из 2|16x16")));
}

TEST_F(CImportDropTest, ClashesAndADropOntoItsOwnFolderMakeCopies)
{
    const quint64 nSource = folder(QStringLiteral("dsrc2"));
    const quint64 nA = picture(QStringLiteral("dsrc2"), QStringLiteral("IMG_0001.JPG"), Qt::red, {QStringLiteral("own")});
    // Dropped onto its own folder, the picture clashes with itself. The first drop takes "Копия",
    // and the second finds that name used as well and takes "Копия (2)". Equal content does not
    // prevent the copy here, unlike in an import of files.
    drop(nSource, dropText("copy", nSource, {nA}));
    drop(nSource, dropText("copy", nSource, {nA}));
    const quint64 nCopy = imageAt(QStringLiteral("dsrc2/Копия IMG_0001.JPG"));
    ASSERT_NE(nCopy, 0u);
    EXPECT_NE(imageAt(QStringLiteral("dsrc2/Копия (2) IMG_0001.JPG")), 0u);
    EXPECT_EQ(tagsOf(nCopy), QStringList{QStringLiteral("own")});
}

TEST_F(CImportDropTest, CutFromADiskFolderMovesThePicturesWithTheirAlbums)
{
    const quint64 nSource = folder(QStringLiteral("dsrc3"));
    const quint64 nA = picture(QStringLiteral("dsrc3"), QStringLiteral("IMG_0001.JPG"), Qt::red);
    const quint64 nKept = picture(QStringLiteral("dsrc3"), QStringLiteral("IMG_0002.JPG"), Qt::green);
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Album-cut"));
    db().addToEvent(nAlbum, nA);
    // A picture waiting for a rotation: the catalogue keeps it, so its file stays too.
    db().addRotateImage(nKept);
    const quint64 nTarget = folder(QStringLiteral("dto3"));
    drop(nTarget, dropText("cut", nSource, {nA, nKept}));
    // Takes the mark off again, so the picture does not stay queued for rotation in the catalogue.
    db().removeRotateImage(nKept);

    const quint64 nCopy = imageAt(QStringLiteral("dto3/IMG_0001.JPG"));
    ASSERT_NE(nCopy, 0u);
    // A move carries the album over to the new row, while the original's row goes, as its empty
    // path shows.
    EXPECT_EQ(albumsOf(nCopy), std::set<quint64>{nAlbum});
    EXPECT_TRUE(db().fullPath(nA, COvideraDB::DBI_IMAGE).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dsrc3/IMG_0001.JPG"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("dsrc3/IMG_0002.JPG"))));
    EXPECT_FALSE(db().fullPath(nKept, COvideraDB::DBI_IMAGE).isEmpty());
    const QStringList lstNotify = m_record.lstSteps.filter(QStringLiteral("notify"));
    // The source folder is told before the others, and the album is told too because its contents
    // changed from the old id to the new one.
    EXPECT_EQ(lstNotify.first(), QStringLiteral("notify %1").arg(nSource));
    EXPECT_TRUE(lstNotify.contains(QStringLiteral("notify %1").arg(nAlbum)));

    // A cut into the folder the picture lies in leaves it as it is.
    const quint64 nHere = picture(QStringLiteral("dsrc3"), QStringLiteral("IMG_0003.JPG"), Qt::blue);
    drop(nSource, dropText("cut", nSource, {nHere}));
    // The same id, not just some id, shows that the row was left alone and not removed and added
    // anew.
    EXPECT_EQ(imageAt(QStringLiteral("dsrc3/IMG_0003.JPG")), nHere);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dsrc3/Копия IMG_0003.JPG"))));
}

TEST_F(CImportDropTest, CutFromAnAlbumOrOfPicturesOutsideTheNamedFolderOnlyCopies)
{
    const quint64 nA = picture(QStringLiteral("dsrc4"), QStringLiteral("IMG_0001.JPG"), Qt::red);
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Album-cut-from"));
    db().addToEvent(nAlbum, nA);
    const quint64 nOther = folder(QStringLiteral("elsewhere"));
    // A cut deletes originals only if the named source is a disk folder that holds the picture.
    // The first drop names an album, the second a folder the picture does not lie in, so both end
    // as copies.
    drop(folder(QStringLiteral("dto4a")), dropText("cut", nAlbum, {nA}));
    drop(folder(QStringLiteral("dto4b")), dropText("cut", nOther, {nA}));
    EXPECT_NE(imageAt(QStringLiteral("dto4a/IMG_0001.JPG")), 0u);
    EXPECT_NE(imageAt(QStringLiteral("dto4b/IMG_0001.JPG")), 0u);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("dsrc4/IMG_0001.JPG"))));
    EXPECT_EQ(albumsOf(nA), std::set<quint64>{nAlbum});
    // The copy stays out of the album because albums go along with a real move only.
    EXPECT_TRUE(albumsOf(imageAt(QStringLiteral("dto4a/IMG_0001.JPG"))).empty());
}

TEST_F(CImportDropTest, BadPartsAreSkippedAndAGoneFileCountsWithoutDeletion)
{
    const quint64 nSource = folder(QStringLiteral("dsrc5"));
    const quint64 nA = picture(QStringLiteral("dsrc5"), QStringLiteral("IMG_0001.JPG"), Qt::red);
    const quint64 nGone = picture(QStringLiteral("dsrc5"), QStringLiteral("IMG_0002.JPG"), Qt::green);
    QFile::remove(path(QStringLiteral("dsrc5/IMG_0002.JPG")));
    // The empty part between two commas is dropped and not counted. That leaves six: -5, 5x, the
    // overlong number, the gone picture, the good one and 4000000000. The last is a well-formed
    // number without a picture behind it and reports no progress.
    const QString strText = QStringLiteral("cut,%1,-5,5x,99999999999999999999999,%2,,%3,4000000000")
                                .arg(nSource)
                                .arg(nGone)
                                .arg(nA);
    drop(folder(QStringLiteral("dto5")), strText);
    EXPECT_EQ(entries(path(QStringLiteral("dto5"))), QStringList{QStringLiteral("IMG_0001.JPG")});
    // Six parts: the gone file counts (3 of 6: 50), the moved one too (4 of 6: 66).
    EXPECT_EQ(m_record.lstPercents, (QList<int>{50, 66}));
    // The file is missing but its row remains: a cut removes an original's row only after a copy
    // was made.
    EXPECT_FALSE(db().fullPath(nGone, COvideraDB::DBI_IMAGE).isEmpty()) << "nothing is deleted for a failed copy";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dsrc5/IMG_0001.JPG"))));
}

TEST_F(CImportDropTest, FullDiskStopsTheDropWithItsMessage)
{
    const quint64 nSource = folder(QStringLiteral("dsrc6"));
    const quint64 nA = picture(QStringLiteral("dsrc6"), QStringLiteral("IMG_0001.JPG"), Qt::red);
    const quint64 nB = picture(QStringLiteral("dsrc6"), QStringLiteral("IMG_0002.JPG"), Qt::green);
    // The redirect gives the path to write to instead, and an empty string leaves the copy where
    // it was going. On Linux /dev/full refuses writes with "no space", so the error comes from a
    // real write.
    platform::setCopyRedirect([](const QString& strTo)
                              { return strTo.contains(QLatin1String("IMG_0002")) ? QStringLiteral("/dev/full") : QString(); });
    drop(folder(QStringLiteral("dto6")), dropText("cut", nSource, {nA, nB}));
    EXPECT_EQ(m_record.lstFailures,
              QStringList{QStringLiteral(
                  "Импорт остановлен: не удалось записать «IMG_0002.JPG» (на диске нет места). Импортировано 1 из 2.")});
    // The first picture was moved before the failure and stays moved. The second leaves nothing in
    // the target and keeps its file and its id.
    EXPECT_EQ(entries(path(QStringLiteral("dto6"))), QStringList{QStringLiteral("IMG_0001.JPG")});
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("dsrc6/IMG_0002.JPG"))));
    EXPECT_EQ(imageAt(QStringLiteral("dsrc6/IMG_0002.JPG")), nB);
}

TEST_F(CImportDropTest, DiskThatRefusesACopyAtItsFlushStopsTheCutBeforeItsOriginal)
{
    const quint64 nSource = folder(QStringLiteral("dsrc8"));
    const quint64 nA = picture(QStringLiteral("dsrc8"), QStringLiteral("IMG_0001.JPG"), Qt::red);
    const quint64 nB = picture(QStringLiteral("dsrc8"), QStringLiteral("IMG_0002.JPG"), Qt::green);
    const quint64 nC = picture(QStringLiteral("dsrc8"), QStringLiteral("IMG_0003.JPG"), Qt::blue);
    // Here the bytes are written without trouble and the error comes at the flush, the last moment
    // at which a disk can still refuse them. An original deleted after the write but before the
    // flush would be lost.
    platform::setCopySyncHook([](const QString& strTo)
                              { return strTo.contains(QLatin1String("IMG_0002")) ? ENOSPC : 0; });
    drop(folder(QStringLiteral("dto8")), dropText("cut", nSource, {nA, nB, nC}));
    platform::setCopySyncHook({});
    EXPECT_EQ(
        m_record.lstFailures,
        QStringList{QStringLiteral(
            "Импорт остановлен: не удалось записать «IMG_0002.JPG» (на диске нет места). Импортировано 1 из 3.")});
    EXPECT_EQ(entries(path(QStringLiteral("dto8"))), QStringList{QStringLiteral("IMG_0001.JPG")});
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dsrc8/IMG_0001.JPG"))));
    // The refused picture and the one after it keep their files, and below also their ids, so the
    // cut ends exactly at the failure.
    for (const char* szName : {"IMG_0002.JPG", "IMG_0003.JPG"})
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("dsrc8/")) + QLatin1String(szName))) << szName;
    EXPECT_EQ(imageAt(QStringLiteral("dsrc8/IMG_0002.JPG")), nB);
    EXPECT_EQ(imageAt(QStringLiteral("dsrc8/IMG_0003.JPG")), nC);
}

TEST_F(CImportDropTest, StopEndsTheDropAfterThePictureInHand)
{
    const quint64 nSource = folder(QStringLiteral("dsrc7"));
    QList<quint64> lstIds;
    for (int i = 1; i <= 4; ++i)
        lstIds << picture(QStringLiteral("dsrc7"), QStringLiteral("IMG_000%1.JPG").arg(i), QColor::fromHsv(i * 60, 200, 200));
    // The worker is built here and not through drop(), because the hook needs it to call stop().
    CImportProcessThread worker(folder(QStringLiteral("dto7")), dropText("copy", nSource, lstIds));
    platform::setCopyChunkHook(
        [&worker](const QString&, qint64)
        {
            // This runs for every chunk, so stop() may be called more than once during the one
            // copy. The copy is still finished and catalogued, and the other three are not begun.
            worker.stop();
            return 0;
        });
    run(worker);
    EXPECT_EQ(entries(path(QStringLiteral("dto7"))), QStringList{QStringLiteral("IMG_0001.JPG")});
    EXPECT_NE(imageAt(QStringLiteral("dto7/IMG_0001.JPG")), 0u);
}
} // namespace
} // namespace tz::test
