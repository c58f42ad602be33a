// The import worker's file loop: copies, moves and index-only imports that never lose a picture.

#include <QStandardPaths>

#include <cerrno>

#include "CORE/DB/CatalogFixture.h"
#include "ImportWorkerFixture.h"
#include "support/StepGate.h"
#include "tools/CMetadataFile.h"
#include "tools/FileTime.h"

namespace tz::test
{
namespace
{
// Runs the import worker over lists of files on disk and compares sources, target folder and
// catalogue afterwards. The mode given to record() chooses between copying (0), moving (1) and
// cataloguing in place (2). Hooks in the copy routine let a test pause, redirect or fail a copy at
// its chunks or at its flush, and they match the scratch name a copy has until it is complete. The
// recurring rule is that a source may go only once its copy is on disk under the final name, and
// that a failure keeps the pictures finished before it.
class CImportFilesTest : public CImportWorkerTest
{
protected:
    // n JPEGs of distinct content named IMG_0001.JPG ... in the relative folder.
    QStringList jpegs(const QString& strFolder, int n)
    {
        QStringList lst;
        // Multiplying by 37 modulo 360 keeps the hue in range and does not repeat within 360
        // files, as 37 and 360 share no factor. File 150 gets 5550 % 360 = 150.
        for (int i = 1; i <= n; ++i)
            lst << jpeg(strFolder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')),
                        QColor::fromHsv((i * 37) % 360, 200, 200));
        return lst;
    }
    // Leaves out names that begin with a dot, as the scratch files do. Comparing the result with
    // the full listing shows whether such a file was left over.
    static QStringList visible(const QStringList& lst)
    {
        QStringList lstOut;
        for (const QString& s : lst)
            if (!s.startsWith(QLatin1Char('.')))
                lstOut << s;
        return lstOut;
    }
};

TEST_F(CImportFilesTest, CopyBringsEachPictureWholeWithItsAlbumAndAddedTags)
{
    const QStringList lstSources = jpegs(QStringLiteral("card1"), 3);
    // Written before the bytes are read below, so the later comparison shows only what the import
    // did to the source.
    ASSERT_TRUE(addIptcKeyword(lstSources.at(0), QStringLiteral("море")));
    QList<QByteArray> lstBytes;
    for (const QString& s : lstSources)
        lstBytes << fileBytes(s);
    _SImportProcessData data = record(lstSources, path(QStringLiteral("copy1")));
    data.createAlbum = true;
    data.albumName = QStringLiteral("Album-copy");
    data.tags = QStringList{QStringLiteral("лето")};
    runRecord(data);

    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, data.albumName);
    for (int i = 0; i < 3; ++i)
    {
        const QString strCopy = path(QStringLiteral("copy1/") + QFileInfo(lstSources.at(i)).fileName());
        EXPECT_EQ(fileBytes(lstSources.at(i)), lstBytes.at(i)) << "the source is untouched";
        const quint64 nId = db().imageID(strCopy);
        ASSERT_NE(nId, 0u) << strCopy.toStdString();
        EXPECT_EQ(albumsOf(nId), std::set<quint64>{nAlbum});
        QStringList lstTags = tagsOf(nId);
        lstTags.sort();
        // The first picture brings "море" from its own metadata and gets "лето" from the import,
        // so added tags join those in the file and do not replace them.
        EXPECT_EQ(lstTags, i == 0 ? (QStringList{QStringLiteral("лето"), QStringLiteral("море")})
                                  : QStringList{QStringLiteral("лето")});
    }
    // The two lists are equal only if no entry of the target begins with a dot.
    EXPECT_EQ(visible(entries(path(QStringLiteral("copy1")))), entries(path(QStringLiteral("copy1"))))
        << "no scratch file is left";
    EXPECT_TRUE(m_record.lstFailures.isEmpty());
}

TEST_F(CImportFilesTest, ClashesTakeCopyNamesAndEqualContentIsCataloguedInPlace)
{
    const QString strSource = jpeg(QStringLiteral("card2/IMG_0001.JPG"), Qt::red);
    const QString strTwin = jpeg(QStringLiteral("card2/twin/IMG_0005.JPG"), Qt::cyan);
    jpeg(QStringLiteral("clash/IMG_0001.JPG"), Qt::yellow);
    // With both the plain name and the first copy name taken, the import has to go on to "Копия
    // (2)".
    jpeg(QStringLiteral("clash/Копия IMG_0001.JPG"), Qt::magenta);
    // The same bytes under the same name: this file is to be catalogued as it lies, without a
    // second copy beside it.
    QFile::copy(strTwin, path(QStringLiteral("clash/IMG_0005.JPG")));
    // A directory in the way is never equal: a copy is made.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("clash/IMG_0006.JPG"))));
    const QString strDir = QFile::copy(strSource, path(QStringLiteral("card2/IMG_0006.JPG")))
                               ? path(QStringLiteral("card2/IMG_0006.JPG"))
                               : QString();
    // Its content equals the twin's, but its name does not. Content is compared only with the file
    // of the same name, so this one is copied all the same.
    const QString strNoDot = path(QStringLiteral("card2/noext"));
    QFile::copy(strTwin, strNoDot);
    // The same size with its last byte changed is not equal either.
    const QString strNear = jpeg(QStringLiteral("card2/IMG_0007.JPG"), Qt::green);
    QByteArray baNear = fileBytes(strNear);
    // Flipping the lowest bit always changes the byte and never the length, for example 0xD9 to
    // 0xD8. A comparison by size alone, or one that stops short of the end, would take the two
    // files for equal.
    baNear[baNear.size() - 1] = char(baNear.at(baNear.size() - 1) ^ 0x01);
    {
        // The block closes the file, and so writes out its buffer, before the import compares it.
        QFile near(path(QStringLiteral("clash/IMG_0007.JPG")));
        ASSERT_TRUE(near.open(QIODevice::WriteOnly));
        ASSERT_EQ(near.write(baNear), baNear.size());
    }

    runRecord(record({strSource, strTwin, strDir, strNoDot, strNear}, path(QStringLiteral("clash"))));
    const QString strClash = path(QStringLiteral("clash/"));
    // Without tags to write into them the copies are the sources' bytes.
    EXPECT_EQ(fileBytes(strClash + QStringLiteral("Копия (2) IMG_0001.JPG")), fileBytes(strSource));
    EXPECT_FALSE(QFileInfo::exists(strClash + QStringLiteral("Копия IMG_0005.JPG"))) << "equal content: no copy";
    EXPECT_NE(db().imageID(strClash + QStringLiteral("IMG_0005.JPG")), 0u);
    EXPECT_EQ(fileBytes(strClash + QStringLiteral("Копия IMG_0006.JPG")), fileBytes(strSource));
    EXPECT_TRUE(QFileInfo::exists(strClash + QStringLiteral("noext."))) << "a name without a dot ends in one";
    EXPECT_EQ(fileBytes(strClash + QStringLiteral("Копия IMG_0007.JPG")), fileBytes(strNear));
    // The file that was there first keeps its bytes: a clash gives the newcomer another name and
    // overwrites nothing.
    EXPECT_EQ(fileBytes(strClash + QStringLiteral("IMG_0007.JPG")), baNear);
}

TEST_F(CImportFilesTest, HalfWrittenCopyBearsOnlyItsHiddenScratchName)
{
    const QString strSource = jpeg(QStringLiteral("card3/IMG_0001.JPG"), Qt::red, 600);
    const QString strFinal = path(QStringLiteral("held/IMG_0001.JPG"));
    CStepGate gate;
    // The worker's thread waits in the hook at its first chunk, which leaves the copy half done
    // for as long as the checks need.
    platform::setCopyChunkHook(
        [&gate](const QString&, qint64)
        {
            gate.wait();
            return 0;
        });
    CImportProcessThread worker(record({strSource}, path(QStringLiteral("held"))));
    connect(worker);
    // Started by hand, since run() returns only after the worker has ended and this test must look
    // while it is copying.
    worker.start();
    ASSERT_TRUE(gate.waitArrivals(1));
    // The first name was shown before the first byte was copied.
    {
        // The worker is still alive here, so the record is read under the lock it shares with the
        // worker's signals.
        QMutexLocker locker(&m_oMutex);
        ASSERT_FALSE(m_record.lstShown.isEmpty());
        EXPECT_EQ(m_record.lstShown.first(), QStringLiteral("\"IMG_0001.JPG\"|Загрузка фото. 1 из 1|null"));
    }
    EXPECT_FALSE(QFileInfo::exists(strFinal));
    EXPECT_EQ(entries(path(QStringLiteral("held"))), QStringList{QFileInfo(g_scratchPath(strFinal)).fileName()});
    // Someone puts a file under the final name meanwhile: it is kept, the copy takes the next name.
    writeText(QStringLiteral("held/IMG_0001.JPG"), "someone else's");
    gate.open();
    ASSERT_TRUE(worker.wait(20000));
    EXPECT_EQ(fileBytes(strFinal), QByteArray("someone else's"));
    EXPECT_EQ(fileBytes(path(QStringLiteral("held/Копия IMG_0001.JPG"))), fileBytes(strSource));
    EXPECT_EQ(entries(path(QStringLiteral("held"))),
              (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("Копия IMG_0001.JPG")}));
}

TEST_F(CImportFilesTest, ProgressCountsEntriesAndShowsAThumbnailPerPercentOr300ms)
{
    runRecord(record(jpegs(QStringLiteral("card4"), 4), path(QStringLiteral("progress4"))));
    EXPECT_EQ(m_record.lstPercents, (QList<int>{0, 25, 50, 75}));
    // Five for four files: the first name is shown once without a picture before copying starts,
    // then each file once with its thumbnail.
    ASSERT_EQ(m_record.lstShown.size(), 5);
    EXPECT_EQ(m_record.lstShown.at(0), QStringLiteral("\"IMG_0001.JPG\"|Загрузка фото. 1 из 4|null"));
    EXPECT_EQ(m_record.lstShown.at(1), QStringLiteral("\"IMG_0001.JPG\"|Загрузка фото. 1 из 4|16x16"));
    EXPECT_EQ(m_record.lstShown.at(4), QStringLiteral("\"IMG_0004.JPG\"|Загрузка фото. 4 из 4|16x16"));
    // The shown picture is the new picture's catalogue thumbnail.
    int nWidth = 0;
    int nHeight = 0;
    EXPECT_TRUE(db().thumbnailSize(db().imageID(path(QStringLiteral("progress4/IMG_0002.JPG"))), &nWidth, &nHeight));

    // 150 files: with a still clock a picture is shown only when the percent changes (100 times)...
    static std::atomic<quint32> s_nClock{1000};
    static std::atomic<quint32> s_nStep{0};
    s_nStep = 0;
    g_setTickCountClock([]() -> quint32 { return s_nClock += s_nStep; });
    const QStringList lstMany = jpegs(QStringLiteral("card5"), 150);
    m_record = SWorkerRecord();
    runRecord(record(lstMany, path(QStringLiteral("progress150a"))));
    // 150 files give each whole percentage from 0 to 99 at least once: the first two both give 0
    // (0/150 and 1/150), the third gives 1, the last 99. With the clock still, the repeats are not
    // shown.
    EXPECT_EQ(m_record.lstPercents.size(), 100);
    EXPECT_EQ(m_record.lstShown.size(), 1 + 100);
    // ... and with 301 ms between two looks at the clock, every file.
    s_nStep = 301;
    m_record = SWorkerRecord();
    runRecord(record(lstMany, path(QStringLiteral("progress150b"))));
    // Takes the test clock out before the last check, so that later tests do not run on it.
    g_setTickCountClock(nullptr);
    EXPECT_EQ(m_record.lstShown.size(), 1 + 150);
}

TEST_F(CImportFilesTest, PreviewOrCachedItemIsShownWithoutDecodingTheFile)
{
    const QString strSource = jpeg(QStringLiteral("card6/IMG_0001.JPG"), Qt::red, 64);
    _SImportProcessData data = record({strSource}, path(QStringLiteral("preview")));
    // The preview measures 40x30 and the file's picture is 64 in size, so the shown size tells
    // which of the two was used.
    TIfaceContainer<CFIBitmap> preview(new CFIBitmap(QSize(40, 30)), false);
    data.files.first().preview = preview;
    runRecord(data);
    ASSERT_EQ(m_record.lstShown.size(), 2);
    EXPECT_TRUE(m_record.lstShown.at(1).endsWith(QLatin1String("|40x30")));
}

TEST_F(CImportFilesTest, IndexOnlyCataloguesEachFileWhereItLies)
{
    const QString strA = jpeg(QStringLiteral("lib/a/b/IMG_0001.JPG"), Qt::red);
    const QString strB = jpeg(QStringLiteral("lib/c/IMG_0002.JPG"), Qt::green);
    // Mode 2 leaves the files where they are. The target is the folder above them both, and the
    // pictures lie one and two levels below it.
    _SImportProcessData data = record({strA, strB}, path(QStringLiteral("lib")), 2);
    data.createAlbum = true;
    data.albumName = QStringLiteral("Album-index");
    data.tags = QStringList{QStringLiteral("idx-tag")};
    runRecord(data);
    EXPECT_EQ(entries(path(QStringLiteral("lib/a/b"))), QStringList{QStringLiteral("IMG_0001.JPG")});
    // This level holds no picture of its own, yet it needs a row to link the folder below it to
    // the rest of the tree.
    EXPECT_NE(db().folderID(path(QStringLiteral("lib/a"))), 0u) << "every level";
    EXPECT_NE(db().folderID(path(QStringLiteral("lib/a/b"))), 0u);
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, data.albumName);
    for (const QString& s : {strA, strB})
    {
        const quint64 nId = db().imageID(s);
        ASSERT_NE(nId, 0u);
        EXPECT_EQ(tagsOf(nId), QStringList{QStringLiteral("idx-tag")});
        EXPECT_EQ(albumsOf(nId), std::set<quint64>{nAlbum});
    }
}

TEST_F(CImportFilesTest, MoveRemovesASourceOnlyOnceItsCopyIsSafeAndNeverTheOnlyCopy)
{
    const QStringList lstSources = jpegs(QStringLiteral("card7"), 2);
    // Read before the run, because afterwards the source is gone and there would be nothing to
    // compare the moved file with.
    const QByteArray baFirst = fileBytes(lstSources.at(0));
    runRecord(record(lstSources, path(QStringLiteral("moved")), 1));
    for (const QString& s : lstSources)
    {
        EXPECT_FALSE(QFileInfo::exists(s));
        EXPECT_NE(db().imageID(path(QStringLiteral("moved/")) + QFileInfo(s).fileName()), 0u);
    }
    EXPECT_EQ(fileBytes(path(QStringLiteral("moved/IMG_0001.JPG"))), baFirst);

    // A move onto the folder the files lie in: neither copied nor removed, catalogued where they lie.
    const QStringList lstHere = jpegs(QStringLiteral("here"), 2);
    // Source and target are the same file here. It would pass as "equal content already there",
    // and removing the source on that ground would delete the only copy.
    runRecord(record(lstHere, path(QStringLiteral("here")), 1));
    EXPECT_EQ(entries(path(QStringLiteral("here"))),
              (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG")}));
    EXPECT_NE(db().imageID(lstHere.at(0)), 0u);
}

TEST_F(CImportFilesTest, StopAfterTheSecondFileKeepsTwoCommitted)
{
    const QStringList lstSources = jpegs(QStringLiteral("card8"), 5);
    CImportProcessThread worker(record(lstSources, path(QStringLiteral("stop5"))));
    int nCopies = 0;
    platform::setCopyChunkHook(
        [&](const QString&, qint64 nDone)
        {
            // Counts copies by their first chunk and asks for the stop as the second begins. That
            // copy is completed, so two of the five files arrive.
            if (nDone == 0 && ++nCopies == 2)
                worker.stop();
            return 0;
        });
    run(worker);
    EXPECT_EQ(visible(entries(path(QStringLiteral("stop5")))),
              (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG")}));
    EXPECT_TRUE(m_record.lstSelections.isEmpty());
    // Another connection reads what is on disk.
    CRawConnection raw(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                       QStringLiteral("/Tarvik/OV/ov.dat"));
    for (const char* szName : {"IMG_0001.JPG", "IMG_0002.JPG"})
        EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Images WHERE FullPath='%1'")
                                .arg(path(QStringLiteral("stop5/")) + QLatin1String(szName))),
                  QStringLiteral("1"))
            << szName;
}

TEST_F(CImportFilesTest, DiskThatRefusesTheBytesStopsTheImportWithItsCause)
{
    struct SCase
    {
        int nError; // 0: the bytes really go to /dev/full
        const char* szCause;
    };
    const QList<SCase> lstCases = {{0, "на диске нет места"},
                                   {EDQUOT, "превышена дисковая квота"},
                                   {EROFS, "диск защищён от записи"},
                                   {EIO, "ошибка ввода-вывода"}};
    int nCase = 0;
    for (const SCase& c : lstCases)
    {
        // A copy and a move fail alike up to the message; they differ in what has become of the
        // sources by then.
        for (const int nMode : {0, 1})
        {
            m_record = SWorkerRecord();
            // The case and mode make the folder name unique, for example "full1-0", so no pass
            // finds files of an earlier one.
            const QString strCard = QStringLiteral("full%1-%2").arg(nCase).arg(nMode);
            const QStringList lstSources = jpegs(strCard, 5);
            const QString strTarget = path(strCard + QStringLiteral("-target"));
            const QString strThird = strTarget + QStringLiteral("/IMG_0003.JPG");
            // Both ways match the exact scratch path of the third file, so the two before it are
            // written normally. The hook fails its first chunk by returning the error number,
            // while a redirected copy gets its error from the system.
            if (c.nError == 0)
                platform::setCopyRedirect([strThird](const QString& strTo)
                                          { return strTo == g_scratchPath(strThird) ? QStringLiteral("/dev/full") : QString(); });
            else
                platform::setCopyChunkHook([strThird, c](const QString& strTo, qint64)
                                           { return strTo == g_scratchPath(strThird) ? c.nError : 0; });
            runRecord(record(lstSources, strTarget, nMode));
            // Both are cleared whichever was set, before the next pass sets its own.
            platform::setCopyRedirect({});
            platform::setCopyChunkHook({});
            EXPECT_EQ(m_record.lstFailures,
                      QStringList{QStringLiteral("Импорт остановлен: не удалось записать «IMG_0003.JPG» (%1). "
                                                 "Импортировано 2 из 5.")
                                      .arg(QString::fromUtf8(c.szCause))});
            EXPECT_EQ(entries(strTarget), (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG")}))
                << "no file under the name, no scratch file";
            EXPECT_TRUE(QFileInfo::exists(lstSources.at(2))) << "its source is kept";
            // A move has already removed the first source when the third copy fails, since that
            // picture was complete. A copy leaves it.
            EXPECT_EQ(QFileInfo::exists(lstSources.at(0)), nMode == 0);
            EXPECT_NE(db().imageID(strTarget + QStringLiteral("/IMG_0002.JPG")), 0u);
            EXPECT_TRUE(m_record.lstSelections.isEmpty());
        }
        ++nCase;
    }
}

TEST_F(CImportFilesTest, DiskThatRefusesACopyAtItsFlushKeepsOnlyTheCopiesBeforeIt)
{
    // The copies of a batch are flushed together: the third one's bytes are refused only then, while the
    // fourth and fifth are already written under their scratch names.
    for (const int nMode : {0, 1})
    {
        m_record = SWorkerRecord();
        const QString strCard = QStringLiteral("flush-%1").arg(nMode);
        const QStringList lstSources = jpegs(strCard, 5);
        const QString strTarget = path(strCard + QStringLiteral("-target"));
        const QString strThird = strTarget + QStringLiteral("/IMG_0003.JPG");
        QStringList lstFlushed;
        // The hook notes each file it is asked about and refuses the third, so the list shows how
        // far the flush went: three names, with the fourth and fifth not tried.
        platform::setCopySyncHook(
            [&lstFlushed, strThird](const QString& strTo)
            {
                lstFlushed << QFileInfo(strTo).fileName();
                return strTo == g_scratchPath(strThird) ? EIO : 0;
            });
        runRecord(record(lstSources, strTarget, nMode));
        platform::setCopySyncHook({});
        EXPECT_EQ(lstFlushed.size(), 3) << "one flush for the batch, stopped at the refused copy";
        EXPECT_EQ(m_record.lstFailures,
                  QStringList{QStringLiteral("Импорт остановлен: не удалось записать «IMG_0003.JPG» "
                                             "(ошибка ввода-вывода). Импортировано 2 из 5.")});
        EXPECT_EQ(entries(strTarget), (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG")}))
            << "no file of the refused copy or after it, no scratch file";
        // The last three sources are there in both modes. The first two remain only when copying
        // (mode 0), because a move removes a source once its copy has passed the flush.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(QFileInfo::exists(lstSources.at(i)), nMode == 0 || i >= 2) << i;
        EXPECT_NE(db().imageID(strTarget + QStringLiteral("/IMG_0002.JPG")), 0u);
        for (const char* szName : {"IMG_0003.JPG", "IMG_0004.JPG", "IMG_0005.JPG"})
            EXPECT_EQ(db().imageID(strTarget + QLatin1Char('/') + QLatin1String(szName)), 0u) << szName;
        // Progress covers only the two copies that passed the flush, 0 of 5 and 1 of 5. The three
        // others were not reported, although they had been written.
        EXPECT_EQ(m_record.lstPercents, (QList<int>{0, 20}));
        EXPECT_TRUE(m_record.lstSelections.isEmpty());
    }
}

TEST_F(CImportFilesTest, MissingNonPictureAndBrokenSourcesAreSkippedSilently)
{
    const QString strGood = jpeg(QStringLiteral("card9/IMG_0004.JPG"));
    writeText(QStringLiteral("card9/fake.jpg"), "not a picture at all");
    // The first 40 bytes of a real JPEG: it starts like a picture but ends long before the image
    // data is complete. The whole file is read first and then overwritten under the same name.
    QByteArray baBroken = fileBytes(jpeg(QStringLiteral("card9/broken.jpg"), Qt::green, 64)).left(40);
    writeText(QStringLiteral("card9/broken.jpg"), baBroken);
    // The good file comes last, so it is reached only if none of the three before it ends the
    // import.
    _SImportProcessData data = record({path(QStringLiteral("card9/missing.jpg")), path(QStringLiteral("card9/fake.jpg")),
                                       path(QStringLiteral("card9/broken.jpg")), strGood},
                                      path(QStringLiteral("bad")));
    data.tags = QStringList{QStringLiteral("bad-tag")};
    data.createAlbum = true;
    data.albumName = QStringLiteral("Album-bad");
    runRecord(data);
    // The skipped entries report nothing themselves but still count: the good file has 3 of 4
    // before it, which is 75.
    EXPECT_EQ(m_record.lstPercents, QList<int>{75});
    EXPECT_EQ(db().imageID(path(QStringLiteral("bad/fake.jpg"))), 0u);
    EXPECT_EQ(db().imageID(path(QStringLiteral("bad/broken.jpg"))), 0u);
    EXPECT_NE(db().imageID(path(QStringLiteral("bad/IMG_0004.JPG"))), 0u);
    EXPECT_TRUE(m_record.lstFailures.isEmpty());
}
} // namespace
} // namespace tz::test
