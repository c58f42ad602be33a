// The meta lines under list thumbnails: which lines each mode shows and paints in which order, where they
// lie under and over the picture, what their fields hold after a new picture or only a new cell size, and
// the edits they write back.

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "CImagePushButton.h"
#include "CStaticLabel.h"
#include "CThumbDescr.h"
#include "Cache/CCache.h"
#include "List/CTumbTagsViewer.h"
#include "ListFixture.h"
#include "support/PictureFixtures.h"

using namespace tz::test;

namespace
{
// Puts pictures written to a temporary folder under thumbnails and checks the lines each thumbnail
// lays out, paints and writes back. photo fills the catalogue and decodes the picture, thumbnail
// adds an item for it to a plain scene and paints it once, and the tests then read the elements
// through the viewer's accessors. Settings have to be chosen before thumbnail runs; a later change
// needs metaChanged or a new cell rectangle, then another paint, before positions are read. The
// settings outlive a test, so SetUp records them in m_lstRestore and TearDown puts them back.
class ThumbnailMetaTest : public CListTest
{
protected:
    void SetUp() override
    {
        CListTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, which matters because photo
        // writes its files into this folder.
        ASSERT_TRUE(m_oDir.isValid());
        // The old values have to be read before allLines overwrites them. These settings use an
        // empty key, while the import and export ones below share an id and differ by key, so a
        // tuple of id, key and value holds both kinds.
        for (CSettings::SETTING_ID id :
             {CSettings::SETTING_THUMB_SHOW_NAMES, CSettings::SETTING_THUMB_SHOW_61, CSettings::SETTING_THUMB_SHOW_62,
              CSettings::SETTING_THUMB_SHOW_DESCR, CSettings::SETTING_THUMB_SHOW_TAGS})
            m_lstRestore.append({id, QString(), settings().value(id, QString()).toBool()});
        for (const char* szKey : {"import_show_names", "import_show_dates"})
            m_lstRestore.append({CSettings::SETTING_WND_IMPORT, QLatin1String(szKey),
                                 settings().value(CSettings::SETTING_WND_IMPORT, QLatin1String(szKey)).toBool()});
        for (const char* szKey : {"export_show_names", "export_show_dates", "export_show_tags", "export_show_descr"})
            m_lstRestore.append(
                {CSettings::SETTING_WND_IMZEL_EXPORT, QLatin1String(szKey),
                 settings().value(CSettings::SETTING_WND_IMZEL_EXPORT, QLatin1String(szKey)).toBool()});
        allLines(true);
    }
    void TearDown() override
    {
        // The scene goes first and takes its thumbnails with it, so no item is left to react when
        // the settings change back and the cached pictures are removed.
        m_pPlain.reset();
        for (const auto& [id, strKey, bValue] : m_lstRestore)
            settings().setValue(id, strKey, bValue);
        for (quint64 nId : std::as_const(m_lstPhotos))
            CCache::getInstance().remove(qint64(nId));
        CListTest::TearDown();
    }

    void allLines(bool bOn)
    {
        // The restore list doubles as the list of switches, so SetUp must have filled it before
        // this is called. The saved values are only read here, never changed.
        for (const auto& [id, strKey, bValue] : m_lstRestore)
            settings().setValue(id, strKey, bOn);
    }

    // A decoded camera-like picture with a name, a description, a mark, a date taken and tags.
    ImageItemContainer photo(quint64 nId, bool bFavourite, bool bDated, const QString& strName = QString())
    {
        const QString strFile = strName.isEmpty() ? QStringLiteral("IMG_%1.JPG").arg(nId) : strName;
        const QString strPath = m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId);
        // EXPECT is used here and below because the ASSERT macros return without a value and so
        // can't stand in a function that returns an item.
        EXPECT_TRUE(writePicture(cameraLikeImage(QSize(400, 300)), strPath, FIF_JPEG, 90));
        catalog().addImage(nId, strFile, strPath, 1);
        catalog().setSortValue(nId, QLM::MF_WIDTH, 400);
        catalog().setSortValue(nId, QLM::MF_HEIGHT, 300);
        catalog().setImageMetadata(nId, QLM::MF_DESCRIPTION, QStringLiteral("Вечер у моря"));
        catalog().setImageMetadata(nId, QLM::MF_RATING, bFavourite ? QStringLiteral("1") : QString());
        const QDateTime taken(QDate(2026, 7, 14), QTime(18, 30));
        // The date is stored twice, as a number for sorting and as text in the metadata. An
        // undated picture gets 0 in the first and an empty string in the second.
        catalog().setSortValue(nId, QLM::MF_DATE_TAKEN, bDated ? g_dateTimeToFileTime(taken) : 0);
        catalog().setImageMetadata(nId, QLM::MF_DATE_TAKEN,
                                   bDated ? QString::number(g_dateTimeToFileTime(taken)) : QString());
        ImageItemContainer item = CContentProvider::getInstance().imageItem(nId);
        m_lstPhotos << nId;
        // Decoding at the full 400 x 300 puts the picture into the cache, so the single paint in
        // thumbnail doesn't depend on a load that is still running.
        EXPECT_FALSE(item->image(QSize(400, 300), false).isEmpty());
        return item;
    }

    // A thumbnail of the mode in a plain scene, 150 wide with room for every line, painted once.
    CImageViewer* thumbnail(const ImageItemContainer& item, QLM::THUMBNAIL_MODE eMode)
    {
        // The scene is made on first use and then kept, so a test can add several thumbnails to
        // it. It owns them, and the returned pointers are valid until TearDown resets it.
        if (!m_pPlain)
            m_pPlain = std::make_unique<QGraphicsScene>();
        auto* pViewer = new CImageViewer(item, nullptr, eMode);
        m_pPlain->addItem(pViewer);
        pViewer->setCellRect(QRectF(0, 0, 150, 150 + CImageViewer::calcMetaHeight(true)), 1);
        paint(pViewer);
        return pViewer;
    }
    static QImage paint(CImageViewer* pViewer)
    {
        QImage image(QSize(220, 400), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The shift leaves room to the left of and above the cell, since lines may start at x = -1
        // and would otherwise be cut by the image's edge.
        painter.translate(20, 20);
        pViewer->paint(&painter, nullptr, nullptr);
        return image;
    }
    // The painted lines by name.
    static QStringList painted(CImageViewer* pViewer)
    {
        QStringList lst;
        // Items are recognised by comparing pointers with the viewer's accessors, and the names
        // keep the order of metaPaintOrder. An item that matches no accessor is left out of the
        // result without a failure.
        for (QGraphicsItem* pItem : pViewer->metaPaintOrder())
        {
            if (pItem == pViewer->nameField())
                lst << QStringLiteral("name");
            else if (pItem == pViewer->markButton())
                lst << QStringLiteral("mark");
            else if (pItem == pViewer->dateLabel())
                lst << QStringLiteral("date");
            else if (pItem == pViewer->descriptionField())
                lst << QStringLiteral("description");
            else if (pItem == pViewer->tagChips())
                lst << QStringLiteral("tags");
        }
        return lst;
    }

    QTemporaryDir m_oDir;
    std::unique_ptr<QGraphicsScene> m_pPlain;
    QList<quint64> m_lstPhotos;
    // Id, key and former value of each switch a test may change.
    QList<std::tuple<CSettings::SETTING_ID, QString, bool>> m_lstRestore;
};

TEST_F(ThumbnailMetaTest, LinesByModeInTheirPaintOrder)
{
    struct SCase
    {
        const char* pszWhat;
        QLM::THUMBNAIL_MODE eMode;
        bool bFavourite;
        bool bDated;
        QStringList lstPainted;
        // Kept apart from lstPainted because an element can exist without being painted: the
        // browser makes the mark button for a picture that is no favourite, but its paint order
        // has no mark.
        bool bMark, bDescription, bTags; // the elements made
    };
    const QList<SCase> lstCases = {
        {"browser, a favourite", QLM::THUMB_BROWSER, true, true, {"name", "mark", "date", "description", "tags"},
         true, true, true},
        {"browser, no favourite", QLM::THUMB_BROWSER, false, true, {"name", "date", "description", "tags"}, true,
         true, true},
        {"import, dated", QLM::THUMB_IMPORT, true, true, {"name", "date"}, false, false, false},
        {"import, no date taken", QLM::THUMB_IMPORT, true, false, {"name"}, false, false, false},
        {"export", QLM::THUMB_EXPORT, true, true, {"name", "date", "tags", "description"}, false, true, true},
    };
    quint64 nId = 10;
    for (const SCase& c : lstCases)
    {
        // The id is raised first, so the cases use 11 to 15 and no case meets another's catalogue
        // entry or cached picture.
        CImageViewer* pViewer = thumbnail(photo(++nId, c.bFavourite, c.bDated), c.eMode);
        EXPECT_EQ(painted(pViewer), c.lstPainted) << c.pszWhat;
        EXPECT_EQ(pViewer->markButton() != nullptr, c.bMark) << c.pszWhat;
        EXPECT_EQ(pViewer->descriptionField() != nullptr, c.bDescription) << c.pszWhat;
        EXPECT_EQ(pViewer->tagChips() != nullptr, c.bTags) << c.pszWhat;
        // Fatal, because the next check goes through this pointer. It also ends the remaining
        // cases.
        ASSERT_NE(pViewer->dateLabel(), nullptr) << c.pszWhat;
        // The import picture without a date keeps its date line laid out.
        EXPECT_TRUE(pViewer->dateLabel()->isVisible()) << c.pszWhat;
        // Their own items, in no scene.
        EXPECT_EQ(pViewer->nameField()->scene(), nullptr) << c.pszWhat;
        // With neither a scene nor a parent, Qt won't paint these items by itself; they show up
        // only through the viewer's own paint.
        EXPECT_EQ(pViewer->nameField()->parentItem(), nullptr) << c.pszWhat;
    }
}

TEST_F(ThumbnailMetaTest, LayoutUnderAndOverThePicture)
{
    const int nGap = settings().value(CSettings::SETTING_METRIC_74, QString()).toInt();
    struct SCase
    {
        const char* pszWhat;
        // Set before the first paint, which decides whether the mark button is made at all;
        // bMarkNow is applied afterwards and only shows or hides it.
        bool bMarkFirst; // the mark line was on at the first layout
        bool bMarkNow;
    };
    const QList<SCase> lstCases = {
        {"with the mark", true, true},
        {"the mark switched off: its element stays", true, false},
        {"never a mark", false, false},
    };
    quint64 nId = 20;
    for (const SCase& c : lstCases)
    {
        settings().setValue(CSettings::SETTING_THUMB_SHOW_61, QString(), c.bMarkFirst);
        CImageViewer* pViewer = thumbnail(photo(++nId, true, true), QLM::THUMB_BROWSER);
        settings().setValue(CSettings::SETTING_THUMB_SHOW_61, QString(), c.bMarkNow);
        // Changing the stored setting isn't enough: the viewer is told through metaChanged, and
        // the paint after it lays the lines out again.
        pViewer->metaChanged(QVariant(c.bMarkNow), CSettings::SETTING_THUMB_SHOW_61);
        paint(pViewer);

        const double A = pViewer->imageAreaHeight();
        ASSERT_GT(A, 0) << c.pszWhat;
        CImagePushButton* pMark = pViewer->markButton();
        EXPECT_EQ(pMark != nullptr, c.bMarkFirst) << c.pszWhat;
        double dMarkWidth = 0;
        // A mark that was switched off is still there, only hidden, so its width is counted in the
        // second case too and the date line keeps its place beside it.
        if (pMark)
        {
            dMarkWidth = pMark->boundingRect().width();
            EXPECT_EQ(pMark->isVisible(), c.bMarkNow) << c.pszWhat;
            if (c.bMarkNow)
            {
                EXPECT_EQ(pMark->pos(), QPointF(1, int(A - pMark->boundingRect().height() + 1))) << c.pszWhat;
            }
        }
        // Without a mark x is 4, so the date starts at 0 and is 146 wide. A mark 16 wide would
        // give x = 20, a start at 16 and a width of 130.
        const int x = int(4 + dMarkWidth);
        CStaticLabel* pDate = pViewer->dateLabel();
        // The date's lower edge lies on the lower edge of the picture area, so this line is drawn
        // over the picture, not under it.
        EXPECT_EQ(pDate->pos(), QPointF(x - 4, int(A - pDate->boundingRect().height()))) << c.pszWhat;
        EXPECT_EQ(pDate->boundingRect().width(), 150 - x) << c.pszWhat;

        // The lines below start at the area's height rounded to the nearest whole pixel, plus the
        // gap. A height of 150.5 gives 151, where a plain cast would give 150.
        const int nTop = int(std::floor(A + 0.5)) + nGap;
        CThumbDescr* pName = pViewer->nameField();
        EXPECT_EQ(pName->pos(), QPointF(-1, nTop)) << c.pszWhat;
        // The description follows the name with no gap, while the tags get one below the
        // description. Each top is cut to a whole number before the next one builds on it, so the
        // order of the casts counts.
        const int nDescrTop = int(pName->boundingRect().height() + nTop);
        EXPECT_EQ(pViewer->descriptionField()->pos(), QPointF(-1, nDescrTop)) << c.pszWhat;
        const int nTagsTop = int(pViewer->descriptionField()->boundingRect().height() + nGap + nDescrTop);
        EXPECT_EQ(pViewer->tagChips()->pos(), QPointF(-1, nTagsTop)) << c.pszWhat;
        // One more than the cell's 150, because the field starts at -1 and still reaches the right
        // edge.
        EXPECT_EQ(pName->boundingRect().width(), 151) << c.pszWhat;
    }
}

TEST_F(ThumbnailMetaTest, TextsComeFromThePictureAndStayThroughACellSizeChange)
{
    // 204 characters with the extension; the name has to be longer than the limit for the cut to
    // be seen.
    const QString strLong = QString(200, QLatin1Char('n')) + QStringLiteral(".jpg");
    ImageItemContainer item = photo(30, false, true, strLong);
    CImageViewer* pViewer = thumbnail(item, QLM::THUMB_BROWSER);
    const int nMaxName = settings().value(CSettings::SETTING_MAXLEN_124, QString()).toInt();
    // The start of the name, cut to the field's limit (the document's own count takes one place).
    const QString strShown = pViewer->nameField()->text();
    EXPECT_TRUE(strLong.startsWith(strShown));
    EXPECT_LE(strShown.size(), nMaxName);
    // The lower bound is needed because an empty text would pass both checks above.
    EXPECT_GE(strShown.size(), nMaxName - 1);
    EXPECT_EQ(pViewer->descriptionField()->text(), QStringLiteral("Вечер у моря"));
    EXPECT_EQ(pViewer->dateLabel()->text().isEmpty(), false);

    // What the field holds stays through a new cell size; a new picture brings the stored texts back.
    pViewer->descriptionField()->setText(QStringLiteral("набрано"));
    // setText changed only the field, and no slot was called to store it. If a new cell size
    // reloaded the texts, the catalogue's description would replace it here.
    pViewer->setCellRect(QRectF(0, 0, 180, 180 + CImageViewer::calcMetaHeight(true)), 2);
    paint(pViewer);
    EXPECT_EQ(pViewer->descriptionField()->text(), QStringLiteral("набрано"));
    EXPECT_EQ(pViewer->nameField()->boundingRect().width(), 181);
    pViewer->slot_ImageChanged();
    paint(pViewer);
    EXPECT_EQ(pViewer->descriptionField()->text(), QStringLiteral("Вечер у моря"));
}

TEST_F(ThumbnailMetaTest, ADescriptionIsWrittenOnlyWhenItChanged)
{
    CImageViewer* pViewer = thumbnail(photo(40, false, true), QLM::THUMB_BROWSER);
    // Writes are counted from here, so whatever the setup has already recorded doesn't matter.
    const qsizetype nBefore = catalog().metadataWrites().count();
    pViewer->slot_DescrChanged();
    EXPECT_EQ(catalog().metadataWrites().count(), nBefore);
    pViewer->descriptionField()->setText(QStringLiteral("Утро в горах"));
    pViewer->slot_DescrChanged();
    // Fatal, since last() below must not be called on an empty list. The difference of one also
    // shows that the unchanged call before it wrote nothing.
    ASSERT_EQ(catalog().metadataWrites().count(), nBefore + 1);
    EXPECT_TRUE(catalog().metadataWrites().last().startsWith(QStringLiteral("40:17=Утро в горах")))
        << catalog().metadataWrites().last().toStdString();
}

TEST_F(ThumbnailMetaTest, TheDescriptionIsCutToItsLimitAndTakesTheCellsWidth)
{
    const int nMaxDescr = settings().value(CSettings::SETTING_MAXLEN_123, QString()).toInt();
    EXPECT_EQ(nMaxDescr, 1024);
    ImageItemContainer item = photo(50, false, true);
    const QString strLong = QString(1500, QLatin1Char('d'));
    // Replaces the short description from photo before the viewer exists, so its first paint
    // already meets the long text.
    catalog().setImageMetadata(50, QLM::MF_DESCRIPTION, strLong);
    CImageViewer* pViewer = thumbnail(item, QLM::THUMB_BROWSER);
    const QString strShown = pViewer->descriptionField()->text();
    EXPECT_TRUE(strLong.startsWith(strShown));
    EXPECT_LE(strShown.size(), nMaxDescr);
    // Of the 1500 letters 1023 or 1024 may remain. Without this bound an empty field would pass as
    // a correct beginning of the text.
    EXPECT_GE(strShown.size(), nMaxDescr - 1);
    EXPECT_EQ(pViewer->descriptionField()->boundingRect().width(), 151);
}
} // namespace
