// Editing a picture over the process's catalogue: the backup copy of the untouched file, formats that are
// written as JPEG under a new name, the user's answers when a copy, rename or write fails, restoring all
// edits, and the undo history's steps as the item shows them.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

#include "../DB/CatalogFixture.h"
#include "CCmdManager.h"
#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "DB/ImageMetadata.h"
#include "Items/CImageItem.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "Settings/CSettings.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "tools/CMetadataFile.h"
#include "tools/FileTime.h"

namespace
{
// The three questions an edit can end in, for a failed backup copy, a failed write and a failed
// rename to JPEG. Since the wording differs, comparing it tells which step failed.
const QString g_strBackupText = QStringLiteral("Не удается сохранить оригинал изображения.\n Прервать операцию?");
const QString g_strWriteText = QStringLiteral("Не удается сохранить изображение.\n Прервать сохранение?");
const QString g_strRenameText =
    QStringLiteral("Не удается конвертировать изображение в формат Jpeg.\n Прервать операцию?");

// Holds copies of what a box showed, because the box itself is gone once it has been answered.
struct SBox
{
    QString strTitle;
    QString strText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton eDefault;
};

// Answers the boxes the item asks in order (Yes when the queue is empty) and keeps what they showed; a
// hook may change the disk before the answer is given.
class CBoxAnswers
{
public:
    // Takes the place of the modal loop, so no window opens and the test never waits for a user.
    // The runner captures this object, which must therefore outlive every edit made while it is
    // installed.
    CBoxAnswers()
    {
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                // Recorded before the hook and the answer, so the list shows the box as asked. A
                // box without a default button is noted as NoButton.
                m_lstBoxes.append(
                    {box.windowTitle(), box.text(), box.standardButtons(),
                     box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton});
                // Runs while the item still waits for its answer, so a cause removed here is
                // already gone when Retry takes effect.
                if (m_fnBeforeAnswer)
                    m_fnBeforeAnswer();
                // An unexpected box is answered too instead of hanging the run, so tests check the
                // number of boxes as well as the result.
                if (m_queAnswers.empty())
                    return int(QMessageBox::Yes);
                const QMessageBox::StandardButton eAnswer = m_queAnswers.front();
                m_queAnswers.pop_front();
                return int(eAnswer);
            });
    }
    // The runner would otherwise go on pointing at a destroyed object.
    ~CBoxAnswers() { CCmdManager::setMessageBoxRunner({}); }

    std::deque<QMessageBox::StandardButton> m_queAnswers;
    std::function<void()> m_fnBeforeAnswer;
    QList<SBox> m_lstBoxes;
};

// A copy of the file's picture painted over in one colour: the edit a filter would hand over.
TIfaceContainer<CFIBitmap> editedBitmap(const QString& strPath, const QColor& colour)
{
    TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap, false);
    // Loading the real file gives the edit its size and format; only the pixels are replaced. The
    // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(bitmap->loadImage(strPath), QLM::REZ_OK);
    for (int y = 0; y < bitmap->height(); ++y)
    {
        // Rows are stepped by the pitch, since a bitmap row may be padded beyond its pixels.
        BYTE* pLine = bitmap->bits() + y * bitmap->pitch();
        for (int x = 0; x < bitmap->width(); ++x)
        {
            // Four bytes a pixel are assumed, so the loaded bitmap has to be 32 bits deep. The
            // FI_RGBA constants give the byte order, which differs between platforms.
            pLine[4 * x + FI_RGBA_BLUE] = BYTE(colour.blue());
            pLine[4 * x + FI_RGBA_GREEN] = BYTE(colour.green());
            pLine[4 * x + FI_RGBA_RED] = BYTE(colour.red());
            pLine[4 * x + FI_RGBA_ALPHA] = 0xFF;
        }
    }
    return bitmap;
}

QString md5(const QString& strPath)
{
    return COvideraDB::fileMD5(strPath);
}

// The IPTC keywords of the file as text, in file order.
QStringList iptcKeywords(const QString& strPath)
{
    // Reads the file itself and not the catalogue, which shows whether tags really reached the
    // disk. A file that cannot be opened gives an empty list.
    QStringList lstNames;
    Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
    if (!pImage.get())
        return lstNames;
    pImage->readMetadata();
    const Exiv2::IptcData& iptc = pImage->iptcData();
    for (const Exiv2::Iptcdatum& datum : iptc)
    {
        // The key repeats once for each keyword. How its bytes are read depends on the character
        // set of the whole IPTC block, hence the second argument.
        if (datum.key() == "Iptc.Application2.Keywords")
            lstNames << g_iptcKeywordText(datum.toString(), g_isIptcUtf8(iptc));
    }
    return lstNames;
}

void pumpDeferredDeletes()
{
    // processEvents() leaves deferred deletes alone, so they are sent by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void clearCache()
{
    // The cache lives as long as the process and goes by id, so a picture left by an earlier test
    // could be taken for one of this test.
    for (const quint64 nId : CCache::getInstance().imageIds())
        CCache::getInstance().remove(qint64(nId));
}

// Works with the real catalogue and real files in a temporary folder. picture() writes a file and
// its row and returns the item; the tests then edit through setImage() and compare four places
// that must agree: the file, its ".original" copy, the row and the picture cache. Provider,
// history and cache are process-wide, so both ends of a test clear them.
class ImageEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tz::test::prepareUndoServices());
        ASSERT_TRUE(m_oDir.isValid());
        // Items made over an earlier catalogue have to go before another one is put in its place.
        provider().destroy();
        provider().setCatalog(std::make_unique<CProviderCatalog>());
        clearCache();
    }
    void TearDown() override
    {
        // The history, the provider and the cache let go first. The events and deletions that this
        // leaves behind run after them, so that no item reaches the next test.
        CUndoRedo::getInstance().destroy();
        provider().destroy();
        clearCache();
        QCoreApplication::processEvents();
        pumpDeferredDeletes();
    }

    static CContentProvider& provider() { return CContentProvider::getInstance(); }
    static COvideraDB& db() { return COvideraDB::getInstance(); }

    QString path(const QString& strName) const { return m_oDir.path() + QLatin1Char('/') + strName; }

    // Writes a picture of four quadrants and enters it into the catalogue; its item.
    ImageItemContainer picture(const QString& strName, FREE_IMAGE_FORMAT eFormat)
    {
        const QString strPath = path(strName);
        // The quadrants put red at pixel (0, 0), which later checks use to tell the untouched
        // picture from an edit painted in one colour. The quality of 90 applies to JPEG only.
        EXPECT_TRUE(
            tz::test::writePicture(tz::test::quadrantImage(QSize(64, 48), Qt::red, Qt::green, Qt::blue, Qt::white),
                                   strPath, eFormat, eFormat == FIF_JPEG ? 90 : 0));
        const quint64 nFolder = db().addFolderChain(m_oDir.path());
        EXPECT_NE(nFolder, 0u);
        bool bExisted = false;
        const quint64 nId = db().addImage(&bExisted, {nFolder}, strName, strPath, true, false, nullptr, false);
        EXPECT_NE(nId, 0u);
        return provider().imageItem(nId);
    }

    // Asks the catalogue directly. The item keeps its own copy of the path in name(true), so tests
    // compare both after a rename.
    QString rowPath(const ImageItemContainer& item) { return db().fullPath(item->id(), COvideraDB::DBI_IMAGE); }

    CBoxAnswers m_oBoxes;
    QTemporaryDir m_oDir;
};

TEST_F(ImageEditingTest, TheFirstEditKeepsTheUntouchedFileAndUndoAllBringsItBack)
{
    ImageItemContainer item = picture(QStringLiteral("photo.jpg"), FIF_JPEG);
    const QString strPath = path(QStringLiteral("photo.jpg"));
    // The copy lies beside the picture, with the suffix added to the full file name.
    const QString strBackup = strPath + QStringLiteral(".original");
    const QString strUntouched = md5(strPath);
    EXPECT_FALSE(item->isModified());

    // With false the edit is left out of the undo history. The backup is made all the same, since
    // undoAll() depends on the copy and not on the history.
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::yellow), false, QString()));
    // Equal digests mean the original bytes were copied, not the picture encoded anew.
    EXPECT_EQ(md5(strBackup), strUntouched);
    EXPECT_NE(md5(strPath), strUntouched);
    EXPECT_TRUE(item->isModified());

    // The second edit leaves the first copy: undoing all edits goes back to the untouched file.
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::cyan), false, QString()));
    EXPECT_EQ(md5(strBackup), strUntouched);

    ASSERT_TRUE(item->undoAll());
    EXPECT_EQ(md5(strPath), strUntouched);
    EXPECT_FALSE(QFileInfo::exists(strBackup));
    EXPECT_FALSE(item->isModified());
    EXPECT_EQ(rowPath(item), strPath);
    // Boxes belong to failures alone; a whole round of edits and restoring asks nothing.
    EXPECT_TRUE(m_oBoxes.m_lstBoxes.isEmpty());
}

TEST_F(ImageEditingTest, AWriteRefreshesTheThumbnailTheCacheAndTheRow)
{
    ImageItemContainer item = picture(QStringLiteral("refresh.jpg"), FIF_JPEG);
    const QString strPath = path(QStringLiteral("refresh.jpg"));
    // Read before the edit. One flat colour packs into a JPEG of another size than the four
    // quadrants, so an unrefreshed row is noticed below.
    const qint64 nSizeBefore = db().sortingValue(item->id(), QLM::MF_FILE_SIZE);
    QSignalSpy updated(item.getIface(), &CAbstractItem::signal_ItemUpdated);
    QSignalSpy undoChanged(item.getIface(), &CImageItem::signal_UndoChanged);
    TIfaceContainer<CFIBitmap> bitmap = editedBitmap(strPath, Qt::black);

    // The completion message is written only to the log, so logging has to be on and captured
    // before the edit runs.
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    ASSERT_TRUE(item->setImage(bitmap, false, QString()));
    EXPECT_TRUE(capture.contains(QStringLiteral("CImageItem::setImage complete")));
    // The cache answers with the bitmap that was handed in, so the views need not decode the new
    // file.
    EXPECT_EQ(CCache::getInstance().getImage(item->id()), bitmap);
    int nWidth = 0;
    int nHeight = 0;
    // The refresh of the row would drop a thumbnail stored before it: the new one must stay.
    EXPECT_TRUE(db().thumbnailSize(item->id(), &nWidth, &nHeight));
    EXPECT_EQ(QSize(nWidth, nHeight), QSize(64, 48));
    EXPECT_TRUE(db().isImageUpToDate(item->id()));
    EXPECT_EQ(db().sortingValue(item->id(), QLM::MF_FILE_SIZE), QFileInfo(strPath).size());
    EXPECT_NE(db().sortingValue(item->id(), QLM::MF_FILE_SIZE), nSizeBefore);
    // The write is marked as the program's own for the folder watcher.
    EXPECT_TRUE(db().touchRotateImage(item->id()));
    // The number of updates is left open, one is enough. The edit was not recorded, so the undo
    // buttons have nothing to learn and the count below stays 0.
    EXPECT_GE(updated.count(), 1);
    EXPECT_EQ(undoChanged.count(), 0);
}

TEST_F(ImageEditingTest, UndoAllWritesBackTheTagsAddedSinceTheFirstEdit)
{
    ImageItemContainer item = picture(QStringLiteral("tagged.jpg"), FIF_JPEG);
    const QString strPath = path(QStringLiteral("tagged.jpg"));
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::yellow), false, QString()));
    // Added after the backup was made, so the copy knows nothing of it and restoring plain bytes
    // would lose the tag.
    provider().setKeywords(item->id(), {QStringLiteral("Море")}, false);

    ASSERT_TRUE(item->undoAll());
    EXPECT_EQ(provider().imageKeywords(item->id()), QStringList{QStringLiteral("Море")});
    // The tag must be in the file as well as in the row. Writing it changes the restored bytes, so
    // digests cannot be compared here and a pixel is checked instead.
    EXPECT_EQ(iptcKeywords(strPath), QStringList{QStringLiteral("Море")});
    // Apart from the tags it is the untouched picture.
    TIfaceContainer<CFIBitmap> restored(new CFIBitmap, false);
    ASSERT_EQ(restored->loadImage(strPath), QLM::REZ_OK);
    EXPECT_TRUE(tz::test::nearColour(tz::test::pixelOf(restored->bits(), restored->pitch(), 0, 0), Qt::red));
}

TEST_F(ImageEditingTest, AGifIsWrittenAsJpegUnderANewNameAndComesBack)
{
    ImageItemContainer item = picture(QStringLiteral("a.gif"), FIF_GIF);
    const QString strGif = path(QStringLiteral("a.gif"));
    const QString strJpeg = path(QStringLiteral("a.gif.jpg"));
    const QByteArray baGif = tz::test::fileBytes(strGif);
    TIfaceContainer<CFIBitmap> bitmap = editedBitmap(strGif, Qt::magenta);
    // The painted bitmap still carries the format it was loaded from. This is the case where the
    // edit has to change to JPEG.
    ASSERT_EQ(bitmap->format(), FIF_GIF);

    // The suffix is added, not exchanged: "a.gif" becomes "a.gif.jpg" and its backup
    // "a.gif.jpg.original", which still holds GIF bytes.
    ASSERT_TRUE(item->setImage(bitmap, false, QString()));
    EXPECT_FALSE(QFileInfo::exists(strGif));
    EXPECT_EQ(COvideraDB::imageFormat(strJpeg), FIF_JPEG);
    EXPECT_EQ(tz::test::fileBytes(strJpeg + QStringLiteral(".original")), baGif);
    EXPECT_EQ(rowPath(item), strJpeg);
    // Both the row and the name kept in the item have to follow the rename, or the next edit would
    // look for a file that is gone.
    EXPECT_EQ(item->name(true), strJpeg);

    // Restoring runs the names backwards: the copy becomes "a.gif" again, the JPEG and the copy
    // disappear, and row and item return to the first path.
    ASSERT_TRUE(item->undoAll());
    EXPECT_EQ(tz::test::fileBytes(strGif), baGif);
    EXPECT_FALSE(QFileInfo::exists(strJpeg));
    EXPECT_FALSE(QFileInfo::exists(strJpeg + QStringLiteral(".original")));
    EXPECT_EQ(rowPath(item), strGif);
    EXPECT_EQ(item->name(true), strGif);
}

TEST_F(ImageEditingTest, UndoAllNeverRestoresOverAnotherFileThatTookTheFirstName)
{
    ImageItemContainer item = picture(QStringLiteral("b.gif"), FIF_GIF);
    const QString strGif = path(QStringLiteral("b.gif"));
    const QString strJpeg = path(QStringLiteral("b.gif.jpg"));
    ASSERT_TRUE(item->setImage(editedBitmap(strGif, Qt::magenta), false, QString()));
    // The edit moved the picture to "b.gif.jpg" and left its first name free. A different, smaller
    // picture now takes it.
    ASSERT_TRUE(tz::test::writePicture(tz::test::quadrantImage(QSize(8, 8), Qt::red, Qt::red, Qt::red, Qt::red), strGif,
                                       FIF_PNG));
    const QByteArray baOther = tz::test::fileBytes(strGif);
    const QByteArray baEdited = tz::test::fileBytes(strJpeg);

    // Refused as a whole: the stranger, the edited JPEG and the row stay as they are. The copy
    // stays too, so restoring remains possible once the name is free.
    EXPECT_FALSE(item->undoAll());
    EXPECT_EQ(tz::test::fileBytes(strGif), baOther);
    EXPECT_EQ(tz::test::fileBytes(strJpeg), baEdited);
    EXPECT_TRUE(QFileInfo::exists(strJpeg + QStringLiteral(".original")));
    EXPECT_EQ(rowPath(item), strJpeg);
}

TEST_F(ImageEditingTest, WithoutABackupUndoAllChangesNothing)
{
    ImageItemContainer item = picture(QStringLiteral("plain.png"), FIF_PNG);
    const QString strPath = path(QStringLiteral("plain.png"));
    const QByteArray baBefore = tz::test::fileBytes(strPath);
    // The result false tells the caller that there was no copy to go back to.
    EXPECT_FALSE(item->undoAll());
    EXPECT_EQ(tz::test::fileBytes(strPath), baBefore);
    EXPECT_EQ(rowPath(item), strPath);
}

TEST_F(ImageEditingTest, AFailedWriteAsksAndYesLeavesTheFileAsItWas)
{
    ImageItemContainer item = picture(QStringLiteral("locked.png"), FIF_PNG);
    const QString strPath = path(QStringLiteral("locked.png"));
    const QByteArray baBefore = tz::test::fileBytes(strPath);
    // A folder where the save's scratch file would go makes every write fail.
    const QString strScratch = g_scratchPath(strPath);
    // A folder in this place stops the write whatever rights the user running the tests has, which
    // file permissions would not do.
    ASSERT_TRUE(QDir().mkpath(strScratch));
    // Brings the untouched picture into the cache first, so the checks at the end can tell whether
    // the abort left the edit on show.
    ASSERT_FALSE(item->image(QSize(64, 48), false).isEmpty());
    TIfaceContainer<CFIBitmap> bitmap = editedBitmap(strPath, Qt::yellow);

    // The answer queue is empty, so the box gets Yes, which aborts the edit.
    EXPECT_FALSE(item->setImage(bitmap, false, QString()));
    ASSERT_EQ(m_oBoxes.m_lstBoxes.size(), 1);
    const SBox box = m_oBoxes.m_lstBoxes.first();
    EXPECT_EQ(box.strTitle, QStringLiteral("Сохранение locked.png"));
    EXPECT_EQ(box.strText, g_strWriteText);
    // There is no No here, unlike the question about a failed backup: an edit that cannot be
    // written has nothing to go on with.
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::Retry);
    EXPECT_EQ(box.eDefault, QMessageBox::Yes);
    EXPECT_EQ(tz::test::fileBytes(strPath), baBefore);
    // The backup this call made goes with the aborted edit, and the views show the untouched file again.
    EXPECT_FALSE(QFileInfo::exists(strPath + QStringLiteral(".original")));
    TIfaceContainer<CFIBitmap> shown = CCache::getInstance().getImage(item->id());
    ASSERT_FALSE(shown.isEmpty());
    // The cache must not keep the yellow bitmap that never reached the disk. Red at the corner
    // shows the file's own picture.
    EXPECT_NE(shown, bitmap);
    EXPECT_TRUE(tz::test::nearColour(tz::test::pixelOf(shown->bits(), shown->pitch(), 0, 0), Qt::red));
}

TEST_F(ImageEditingTest, WhileAnotherProgramHoldsTheCatalogueNoFileIsWrittenOrRestoredWithoutItsMark)
{
    ImageItemContainer item = picture(QStringLiteral("held.png"), FIF_PNG);
    const QString strPath = path(QStringLiteral("held.png"));
    const QString strBackup = strPath + QStringLiteral(".original");
    ASSERT_FALSE(item->image(QSize(64, 48), false).isEmpty());
    const QByteArray baUntouched = tz::test::fileBytes(strPath);
    tz::test::CToldTexts told(db());
    // The catalogue tells of the busy state in a text of its own, apart from the box that the item
    // asks.
    const auto toldBusy = [&]
    { return told.texts().contains(QStringLiteral("Каталог занят другой программой. Повторите позже.")); };
    tz::test::CHeldCatalogue held;
    ASSERT_TRUE(held.isHeld());

    // The write asks as a failed write does; Yes leaves the file as it was, without the backup.
    EXPECT_FALSE(item->setImage(editedBitmap(strPath, Qt::yellow), false, QString()));
    ASSERT_EQ(m_oBoxes.m_lstBoxes.size(), 1);
    EXPECT_EQ(m_oBoxes.m_lstBoxes.first().strText, g_strWriteText);
    EXPECT_EQ(tz::test::fileBytes(strPath), baUntouched);
    EXPECT_FALSE(QFileInfo::exists(strBackup));
    EXPECT_TRUE(toldBusy());
    ASSERT_TRUE(held.release(false));
    // Catalogue work that had to wait during the hold must be finished before the next edit
    // starts.
    ASSERT_TRUE(db().waitForQueue(60000));

    // An edit made while the catalogue is free; undoing it while it is held again changes neither file.
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::cyan), false, QString()));
    const QByteArray baEdited = tz::test::fileBytes(strPath);
    ASSERT_EQ(tz::test::fileBytes(strBackup), baUntouched);
    {
        // A second hold in its own block, released before the undo is tried again below.
        tz::test::CHeldCatalogue again;
        ASSERT_TRUE(again.isHeld());
        // Restoring is a write too and needs its mark, so it is refused with the edited file and
        // the copy both left alone.
        EXPECT_FALSE(item->undoAll());
        EXPECT_EQ(tz::test::fileBytes(strPath), baEdited);
        EXPECT_EQ(tz::test::fileBytes(strBackup), baUntouched);
        ASSERT_TRUE(again.release(false));
    }
    ASSERT_TRUE(db().waitForQueue(60000));
    // The refused attempt used nothing up: the same call succeeds once the catalogue is free.
    EXPECT_TRUE(item->undoAll());
    EXPECT_EQ(tz::test::fileBytes(strPath), baUntouched);
}

TEST_F(ImageEditingTest, RetryWritesOnceTheCauseIsGone)
{
    ImageItemContainer item = picture(QStringLiteral("retry.png"), FIF_PNG);
    const QString strPath = path(QStringLiteral("retry.png"));
    const QString strScratch = g_scratchPath(strPath);
    ASSERT_TRUE(QDir().mkpath(strScratch));
    // One Retry only. Were the second write to fail too, the empty queue would answer Yes and
    // setImage() would return false.
    m_oBoxes.m_queAnswers = {QMessageBox::Retry};
    // Clears the way between the failed write and the repeated one; without it the retry would
    // meet the same folder.
    m_oBoxes.m_fnBeforeAnswer = [&] { QDir(strScratch).removeRecursively(); };
    EXPECT_TRUE(item->setImage(editedBitmap(strPath, Qt::yellow), false, QString()));
    EXPECT_EQ(m_oBoxes.m_lstBoxes.size(), 1);
    EXPECT_TRUE(item->isModified());
}

TEST_F(ImageEditingTest, AnAbortedGifEditGivesTheFileAndTheRowTheirNameBack)
{
    ImageItemContainer item = picture(QStringLiteral("c.gif"), FIF_GIF);
    const QString strGif = path(QStringLiteral("c.gif"));
    const QString strJpeg = path(QStringLiteral("c.gif.jpg"));
    const QByteArray baGif = tz::test::fileBytes(strGif);
    // The folder blocks the scratch file of the JPEG name, not of the GIF. The rename therefore
    // succeeds and the write after it fails, so the abort has a rename to take back.
    ASSERT_TRUE(QDir().mkpath(g_scratchPath(strJpeg)));

    EXPECT_FALSE(item->setImage(editedBitmap(strGif, Qt::yellow), false, QString()));
    ASSERT_EQ(m_oBoxes.m_lstBoxes.size(), 1);
    EXPECT_EQ(m_oBoxes.m_lstBoxes.first().strText, g_strWriteText);
    EXPECT_EQ(tz::test::fileBytes(strGif), baGif);
    // Nothing of the half-done change may stay: no JPEG, no backup, and the row and the item name
    // the GIF again.
    EXPECT_FALSE(QFileInfo::exists(strJpeg));
    EXPECT_FALSE(QFileInfo::exists(strJpeg + QStringLiteral(".original")));
    EXPECT_EQ(rowPath(item), strGif);
    EXPECT_EQ(item->name(true), strGif);
}

TEST_F(ImageEditingTest, AFailedRenameToJpegAsksAndYesLeavesTheGif)
{
    ImageItemContainer item = picture(QStringLiteral("d.gif"), FIF_GIF);
    const QString strGif = path(QStringLiteral("d.gif"));
    const QByteArray baGif = tz::test::fileBytes(strGif);
    // The ".jpg" name is taken: the rename refuses to replace it.
    ASSERT_TRUE(QDir().mkpath(strGif + QStringLiteral(".jpg")));

    // This fails one step earlier than a blocked write, at the rename itself, so the row never
    // leaves the GIF's path.
    EXPECT_FALSE(item->setImage(editedBitmap(strGif, Qt::yellow), false, QString()));
    ASSERT_EQ(m_oBoxes.m_lstBoxes.size(), 1);
    EXPECT_EQ(m_oBoxes.m_lstBoxes.first().strTitle, QStringLiteral("Сохранение d.gif"));
    // The text about the conversion, not the one about saving, shows that the edit stopped before
    // any pixels were written.
    EXPECT_EQ(m_oBoxes.m_lstBoxes.first().strText, g_strRenameText);
    EXPECT_EQ(m_oBoxes.m_lstBoxes.first().buttons, QMessageBox::Yes | QMessageBox::Retry);
    EXPECT_EQ(tz::test::fileBytes(strGif), baGif);
    EXPECT_EQ(rowPath(item), strGif);
}

TEST_F(ImageEditingTest, IsModifiedNeedsBothFilesAndADifference)
{
    ImageItemContainer item = picture(QStringLiteral("mod.png"), FIF_PNG);
    const QString strPath = path(QStringLiteral("mod.png"));
    const QString strBackup = strPath + QStringLiteral(".original");
    // An equal copy made by hand: its presence alone does not count as a change.
    ASSERT_TRUE(QFile::copy(strPath, strBackup));
    EXPECT_FALSE(item->isModified());
    // The copy already there is kept as the backup, and the picture now differs from it.
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::yellow), false, QString()));
    EXPECT_TRUE(item->isModified());
    ASSERT_TRUE(QFile::remove(strPath));
    // With the picture gone there is nothing to compare, so the answer is false although the copy
    // remains.
    EXPECT_FALSE(item->isModified());
}

TEST_F(ImageEditingTest, UndoAndRedoShowTheRecordedStates)
{
    ImageItemContainer item = picture(QStringLiteral("steps.png"), FIF_PNG);
    const QString strPath = path(QStringLiteral("steps.png"));
    // With true the edit is recorded in the history, under the step name given last.
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::yellow), true, QStringLiteral("Резкость")));
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::cyan), true, QStringLiteral("Резкость")));
    EXPECT_TRUE(CUndoRedo::getInstance().canUndo(item));

    QSignalSpy updated(item.getIface(), &CAbstractItem::signal_ItemUpdated);
    QSignalSpy undoChanged(item.getIface(), &CImageItem::signal_UndoChanged);
    // With false the step runs at once on this thread, so its results can be checked right after
    // the call.
    ASSERT_TRUE(item->undo(false));
    TIfaceContainer<CFIBitmap> shown = CCache::getInstance().getImage(item->id());
    ASSERT_FALSE(shown.isEmpty());
    // One step back from cyan is the yellow of the first edit, not the red original. Only
    // undoAll() goes back that far.
    EXPECT_TRUE(tz::test::nearColour(tz::test::pixelOf(shown->bits(), shown->pitch(), 0, 0), Qt::yellow));
    EXPECT_EQ(db().sortingValue(item->id(), QLM::MF_WIDTH), 64);
    // Each step tells the buttons once: the undo makes 1, the redo 2, and the refused redo below
    // 3.
    EXPECT_EQ(undoChanged.count(), 1);
    EXPECT_GE(updated.count(), 1);

    ASSERT_TRUE(item->redo(false));
    shown = CCache::getInstance().getImage(item->id());
    EXPECT_TRUE(tz::test::nearColour(tz::test::pixelOf(shown->bits(), shown->pitch(), 0, 0), Qt::cyan));
    EXPECT_EQ(undoChanged.count(), 2);
    // Nothing further to redo: false, and the buttons are told again.
    EXPECT_FALSE(item->redo(false));
    EXPECT_EQ(undoChanged.count(), 3);

    // Restoring all edits leaves the history as it was.
    ASSERT_TRUE(item->undoAll());
    EXPECT_TRUE(CUndoRedo::getInstance().canUndo(item));
}

TEST_F(ImageEditingTest, QueuedStepsRunFirstOnTheTaskRunner)
{
    ImageItemContainer item = picture(QStringLiteral("queued.png"), FIF_PNG);
    const QString strPath = path(QStringLiteral("queued.png"));
    // The task context is a command number carried in a pointer, not an address, and must never be
    // dereferenced.
    EXPECT_EQ(item->priority(reinterpret_cast<void*>(CImageItem::TC_UNDO)), 10000);
    EXPECT_EQ(item->priority(reinterpret_cast<void*>(CImageItem::TC_REDO)), 10000);
    QSignalSpy undoChanged(item.getIface(), &CImageItem::signal_UndoChanged);
    // Nothing to step back to yet: the queued step only tells the buttons.
    EXPECT_FALSE(item->undo(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return undoChanged.count() >= 1; }));

    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::yellow), true, QStringLiteral("Резкость")));
    // A recorded edit tells the buttons as well, so one signal from the queued step and one from
    // the edit make 2. The undo brings the third and the redo the fourth.
    ASSERT_EQ(undoChanged.count(), 2);
    EXPECT_TRUE(item->undo(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return undoChanged.count() >= 3; }));
    // Read only after the signal: until then the step may still be running on the runner.
    EXPECT_TRUE(CUndoRedo::getInstance().canRedo(item));
    EXPECT_TRUE(item->redo(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return undoChanged.count() >= 4; }));
    EXPECT_FALSE(CUndoRedo::getInstance().canRedo(item));
}

TEST_F(ImageEditingTest, AStateThatDecodesToNothingIsNoStep)
{
    ImageItemContainer item = picture(QStringLiteral("broken.png"), FIF_PNG);
    const QString strPath = path(QStringLiteral("broken.png"));
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::yellow), true, QStringLiteral("Резкость")));
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::cyan), true, QStringLiteral("Резкость")));
    // Every recorded copy spoilt: a step back brings a picture without pixels.
    const QString strTemp = CSettings::getInstance().value(CSettings::SETTING_TEMP_FOLDER, QString()).toString();
    // The history keeps its states as files in the temporary folder. They are overwritten and not
    // deleted, so opening them works and only decoding fails.
    for (const QString& strName : QDir(strTemp).entryList(QDir::Files))
    {
        QFile file(QDir(strTemp).filePath(strName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a picture");
    }

    QSignalSpy updated(item.getIface(), &CAbstractItem::signal_ItemUpdated);
    QSignalSpy undoChanged(item.getIface(), &CImageItem::signal_UndoChanged);
    // Unlike a step on an empty history, a step whose picture cannot be decoded sends no signal at
    // all, and the views keep what they show.
    EXPECT_FALSE(item->undo(false));
    EXPECT_EQ(updated.count(), 0);
    EXPECT_EQ(undoChanged.count(), 0);

    tz::test::CLoggingSwitch logging;
    // Capturing starts after the failed undo, so the message found below comes from the redo.
    tz::test::CMessageCapture capture;
    EXPECT_FALSE(item->redo(false));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0")));
}

// The backup copy's own name is too long for the file system while the picture's is not: the copy fails
// and nothing else does. The fake catalogue has no path limit.
class BackupFailureTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tz::test::prepareUndoServices());
        // This override replaces the base SetUp(), so it has to be called by hand; it prepares the
        // catalogue that is seeded below.
        CProviderTest::SetUp();
        // The name has 243 + 4 = 247 characters. With the nine of ".original" it comes to 256, one
        // more than the 255 that common file systems allow, so the copy fails while the picture
        // itself can be written.
        const QString strName = QString(247 - 4, QLatin1Char('n')) + QStringLiteral(".png");
        m_strPath = m_oDir.path() + QLatin1Char('/') + strName;
        ASSERT_TRUE(tz::test::writePicture(
            tz::test::quadrantImage(QSize(32, 24), Qt::red, Qt::green, Qt::blue, Qt::white), m_strPath, FIF_PNG));
        catalog().addFolder(2, QStringLiteral("dir"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        catalog().addImage(30, strName, m_strPath, 2);
        // The size and format seeded here have to match the 32 by 24 PNG just written, since
        // adding the picture to the fake passes neither.
        catalog().setSortValue(30, QLM::MF_WIDTH, 32);
        catalog().setSortValue(30, QLM::MF_HEIGHT, 24);
        catalog().setOrigFormat(30, FIF_PNG);
        m_oItem = provider().imageItem(30);
        m_baBefore = tz::test::fileBytes(m_strPath);
    }

    CBoxAnswers m_oBoxes;
    QString m_strPath;
    QByteArray m_baBefore;
    ImageItemContainer m_oItem;
};

TEST_F(BackupFailureTest, NoWritesTheEditWithoutABackup)
{
    // No gives up the backup, not the edit: setImage() goes on and returns true.
    m_oBoxes.m_queAnswers = {QMessageBox::No};
    EXPECT_TRUE(m_oItem->setImage(editedBitmap(m_strPath, Qt::yellow), false, QString()));
    ASSERT_EQ(m_oBoxes.m_lstBoxes.size(), 1);
    const SBox box = m_oBoxes.m_lstBoxes.first();
    EXPECT_EQ(box.strTitle, QStringLiteral("Сохранение ") + QFileInfo(m_strPath).fileName());
    EXPECT_EQ(box.strText, g_strBackupText);
    // The only question that offers No, because an edit can be written without its copy.
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Retry);
    EXPECT_EQ(box.eDefault, QMessageBox::Yes);
    EXPECT_NE(tz::test::fileBytes(m_strPath), m_baBefore);
    // The row is refreshed after a write without a backup just as after any other.
    EXPECT_TRUE(catalog().fileCalls().contains(QStringLiteral("update:30:1:1")));
    // Nothing to restore from.
    EXPECT_FALSE(m_oItem->undoAll());
}

TEST_F(BackupFailureTest, YesAbortsAndShowsTheUntouchedFileAgain)
{
    ASSERT_FALSE(m_oItem->image(QSize(32, 24), false).isEmpty());
    TIfaceContainer<CFIBitmap> bitmap = editedBitmap(m_strPath, Qt::yellow);
    // Retry meets the same overlong name and asks a second time, then Yes aborts. That makes two
    // boxes for one edit.
    m_oBoxes.m_queAnswers = {QMessageBox::Retry, QMessageBox::Yes};
    EXPECT_FALSE(m_oItem->setImage(bitmap, false, QString()));
    EXPECT_EQ(m_oBoxes.m_lstBoxes.size(), 2);
    EXPECT_EQ(tz::test::fileBytes(m_strPath), m_baBefore);
    TIfaceContainer<CFIBitmap> shown = CCache::getInstance().getImage(quint64(30));
    ASSERT_FALSE(shown.isEmpty());
    // The edited bitmap must not stay on show after the abort; the picture is the file's again,
    // red at the corner.
    EXPECT_NE(shown, bitmap);
    EXPECT_TRUE(tz::test::nearColour(tz::test::pixelOf(shown->bits(), shown->pitch(), 0, 0), Qt::red));
}

TEST_F(BackupFailureTest, AnEmptyBitmapIsRefused)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // Two kinds of nothing: a container without a bitmap, and below a bitmap without pixels. Both
    // are refused before the backup step, so no box is asked and the file keeps its bytes.
    EXPECT_FALSE(m_oItem->setImage(TIfaceContainer<CFIBitmap>(), false, QString()));
    EXPECT_FALSE(m_oItem->setImage(TIfaceContainer<CFIBitmap>(new CFIBitmap, false), false, QString()));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0")));
    EXPECT_EQ(tz::test::fileBytes(m_strPath), m_baBefore);
    EXPECT_TRUE(m_oBoxes.m_lstBoxes.isEmpty());
}
} // namespace

TEST_F(ImageEditingTest, EveryWriteOfTheProgramLeavesTheRowWithTheWrittenFilesSizeAndTime)
{
    ImageItemContainer item = picture(QStringLiteral("rows.png"), FIF_PNG);
    const QString strPath = path(QStringLiteral("rows.png"));
    // A failed ASSERT leaves only this lambda and not the test, so later steps still run; the text
    // passed in names the step that went wrong.
    const auto expectRowOfFile = [&](const char* szAfter)
    {
        qint64 nLastWrite = 0;
        ASSERT_TRUE(g_fileTimes(strPath, nullptr, &nLastWrite));
        // The row must hold the very time of the file's last write. An older value would make the
        // program's own write look like a change from outside.
        EXPECT_EQ(db().modificationTime(item->id(), COvideraDB::DBI_IMAGE), quint64(nLastWrite)) << szAfter;
        EXPECT_EQ(db().sortingValue(item->id(), QLM::MF_FILE_SIZE), QFileInfo(strPath).size()) << szAfter;
        EXPECT_TRUE(db().isImageUpToDate(item->id())) << szAfter;
    };
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::yellow), true, QStringLiteral("Резкость")));
    expectRowOfFile("an edit");
    ASSERT_TRUE(item->setImage(editedBitmap(strPath, Qt::cyan), true, QStringLiteral("Резкость")));
    expectRowOfFile("a second edit");
    // Steps through the history write the picture's file too, so the row has to follow each of
    // them and not just the edits.
    ASSERT_TRUE(item->undo(false));
    expectRowOfFile("a step back");
    ASSERT_TRUE(item->redo(false));
    expectRowOfFile("a step forward");
    ASSERT_TRUE(item->undoAll());
    expectRowOfFile("restoring all edits");
}

TEST_F(ImageEditingTest, ModifiedMeansTheKeptCopyDiffersInAnyByte)
{
    ImageItemContainer item = picture(QStringLiteral("compare.jpg"), FIF_JPEG);
    const QString strPath = path(QStringLiteral("compare.jpg"));
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray baPicture = file.readAll();
    file.close();
    ASSERT_GT(baPicture.size(), 2);

    // The copy as written, against the picture's own bytes. Larger than one read of the comparison.
    QByteArray baLast = baPicture;
    // Flipping the lowest bit is sure to give another byte and leaves the size equal, so only a
    // comparison of contents can notice it.
    baLast[baLast.size() - 1] = char(baLast.at(baLast.size() - 1) ^ 1);
    QByteArray baFirst = baPicture;
    baFirst[0] = char(baFirst.at(0) ^ 1);
    const QByteArray baLarge(600 * 1024, 'p');
    QByteArray baLargeLate = baLarge;
    // The difference sits at index 614398 of 614400 bytes. A comparison that stopped after its
    // first block would miss it.
    baLargeLate[baLargeLate.size() - 2] = 'q';
    struct SCase
    {
        const char* szName;
        QByteArray baFile;
        QByteArray baCopy;
        bool bModified;
    };
    // The shorter copy agrees with the picture in each byte it has, so the sizes have to be
    // compared as well. The large cases are not pictures at all, which shows that nothing is
    // decoded for the answer.
    const std::vector<SCase> cases = {
        {"equal", baPicture, baPicture, false},
        {"last byte", baPicture, baLast, true},
        {"first byte", baPicture, baFirst, true},
        {"shorter copy", baPicture, baPicture.left(baPicture.size() - 1), true},
        {"empty copy", baPicture, QByteArray(), true},
        {"large equal", baLarge, baLarge, false},
        {"large, late difference", baLarge, baLargeLate, true},
    };
    for (const SCase& c : cases)
    {
        for (const auto& [strFile, baBytes] :
             {std::pair{strPath, c.baFile}, std::pair{strPath + ".original", c.baCopy}})
        {
            // Each file closes at the end of its round, which puts its bytes on the disk before
            // isModified() reads them.
            QFile out(strFile);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(baBytes);
        }
        EXPECT_EQ(item->isModified(), c.bModified) << c.szName;
    }
    // Without a copy there is no untouched state to differ from, so the picture counts as
    // unmodified.
    QFile::remove(strPath + ".original");
    EXPECT_FALSE(item->isModified()) << "no copy";
}
