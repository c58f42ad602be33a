// The metadata list of the properties dialog: one picture's fields in field order with the catalogue's
// names, a selection compared with its first picture, and the texts it is given shown as they are.

#include <QHeaderView>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "DB/COvideraDB.h"
#include "Gui/CExifView.h"
#include "QLM.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
using SRow = std::pair<QString, QString>;

const QString c_strDiffer = QStringLiteral("Разные значения");
// 2009-03-08 12:30:45 and 2010-07-01 09:15:00 as FILETIME numbers.
const QString c_strMarch = QStringLiteral("128809890450000000");
const QString c_strJuly = QStringLiteral("129224241000000000");

class ExifView : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        tz::test::CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareSettingsServices());
    }

    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }

    ImageItemContainer picture(quint64 nId, const QMap<int, QString>& mapStored)
    {
        catalog().addImage(nId, QStringLiteral("p%1.jpg").arg(nId), m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId),
                           1);
        for (auto it = mapStored.cbegin(); it != mapStored.cend(); ++it)
            catalog().setImageMetadata(nId, it.key(), it.value());
        return provider().imageItem(nId);
    }
    // A camera's fields, stored from the last to the first.
    ImageItemContainer cameraPicture(quint64 nId, const QString& strModel = QStringLiteral("EOS 40D"),
                                     const QString& strTaken = c_strMarch)
    {
        catalog().addImage(nId, QStringLiteral("p%1.jpg").arg(nId), m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId),
                           1);
        const QList<std::pair<int, QString>> lstStored{
            {QLM::MF_MODIFIED, c_strJuly},           {QLM::MF_DATE_TAKEN, strTaken},
            {QLM::MF_ISO, QStringLiteral("200")},    {QLM::MF_EXPOSURE_TIME, QStringLiteral("1/250")},
            {QLM::MF_FLASH, QStringLiteral("0")},    {QLM::MF_MODEL, strModel},
            {QLM::MF_MAKE, QStringLiteral("Canon")},
        };
        for (const auto& [nField, strText] : lstStored)
            catalog().setImageMetadata(nId, nField, strText);
        return provider().imageItem(nId);
    }
    static QList<SRow> rows(const CExifView& view)
    {
        QList<SRow> lstRows;
        for (int i = 0; i < view.topLevelItemCount(); ++i)
        {
            const QTreeWidgetItem* pItem = view.topLevelItem(i);
            EXPECT_EQ(pItem->childCount(), 0);
            lstRows << SRow(pItem->text(0), pItem->text(1));
        }
        return lstRows;
    }
    static QString valueOf(const CExifView& view, const QString& strName)
    {
        for (const SRow& row : rows(view))
            if (row.first == strName)
                return row.second;
        return QStringLiteral("<none>");
    }
    // The rows the picture's own texts make, field by field; a field without a stored value has none.
    static QString shownText(const ImageItemContainer& image, int nField)
    {
        const bool bDerived = nField == QLM::MF_FOCAL_LENGTH_35MM || nField == QLM::MF_CCD_SIZE;
        if (!bDerived && image.getIface()->metadata(nField).isEmpty())
            return QString();
        return image.getIface()->metadataText(nField);
    }
    static QList<SRow> expectedRows(const QList<ImageItemContainer>& lstImages)
    {
        QList<SRow> lstRows;
        for (int nField = 0; nField < QLM::MF_MODIFIED; ++nField)
        {
            QString strValue = shownText(lstImages.first(), nField);
            for (const ImageItemContainer& image : lstImages)
                if (shownText(image, nField) != strValue)
                    strValue = c_strDiffer;
            if (!strValue.isEmpty())
                lstRows << SRow(db().metadataName(QLM::METADATA_FIELDS(nField)), strValue);
        }
        return lstRows;
    }
    static void host(QWidget& window, CExifView*& pView)
    {
        window.resize(400, 500);
        auto* pLayout = new QVBoxLayout(&window);
        pView = new CExifView(&window);
        pView->setColumnCount(2);
        pView->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
        pView->setRootIsDecorated(false);
        pView->setStyleSheet(QStringLiteral("CExifView { background: rgb(255, 255, 255); }"));
        pView->header()->resizeSection(0, 180);
        pLayout->addWidget(pView);
    }
};
} // namespace

TEST_F(ExifView, OnePictureListsItsFieldsInFieldOrderWithTheCataloguesNames)
{
    CExifView view;
    ImageItemContainer image = cameraPicture(1);
    view.setImage(image);
    const QList<SRow> lstRows = rows(view);
    EXPECT_EQ(lstRows, expectedRows({image}));
    ASSERT_GE(lstRows.size(), 6);
    EXPECT_EQ(lstRows[0], SRow(QStringLiteral("Произодитель"), QStringLiteral("Canon")));
    EXPECT_EQ(lstRows[1], SRow(QStringLiteral("Модель"), QStringLiteral("EOS 40D")));
    EXPECT_EQ(valueOf(view, QStringLiteral("Вспышка")), QStringLiteral("без вспышки"));
    EXPECT_EQ(valueOf(view, QStringLiteral("Выдержка")), QStringLiteral("1/250 сек"));
    EXPECT_EQ(valueOf(view, QStringLiteral("Чувствительность ISO")), QStringLiteral("200"));
    EXPECT_EQ(valueOf(view, QStringLiteral("Дата съемки")), QStringLiteral("08-03-2009 12:30:45"));
    // The modification date is set but never listed.
    EXPECT_EQ(valueOf(view, QStringLiteral("Дата модификации")), QStringLiteral("<none>"));
    // No field without a text gets a row.
    EXPECT_EQ(valueOf(view, QStringLiteral("Автор")), QStringLiteral("<none>"));
    for (const SRow& row : lstRows)
        EXPECT_FALSE(row.second.isEmpty()) << row.first.toStdString();

    // A second call replaces every row. A picture with only its maker has only that row: no field the catalogue has
    // no value for shows the display text's default (a 1601 date, "0 dpi", a flash that fired, "0 B").
    ImageItemContainer other = picture(2, {{QLM::MF_MAKE, QStringLiteral("Nikon")}});
    view.setImage(other);
    EXPECT_EQ(rows(view), (QList<SRow>{SRow(QStringLiteral("Произодитель"), QStringLiteral("Nikon"))}));

    // The same for a selection of two such pictures.
    QList<ImageItemContainer> lstBare{other, picture(3, {{QLM::MF_MAKE, QStringLiteral("Nikon")}})};
    view.setImages(lstBare);
    EXPECT_EQ(rows(view), (QList<SRow>{SRow(QStringLiteral("Произодитель"), QStringLiteral("Nikon"))}));

    // The 35 mm focal length is worked out from the sensor when the picture has none of its own.
    ImageItemContainer sensor = picture(4, {{QLM::MF_FOCAL_LENGTH, QStringLiteral("50/1")},
                                            {QLM::MF_CCD_WIDTH, QStringLiteral("1/945")},
                                            {QLM::MF_CCD_HEIGHT, QStringLiteral("1/630")}});
    view.setImage(sensor);
    EXPECT_EQ(rows(view), expectedRows({sensor}));
    EXPECT_NE(valueOf(view, db().metadataName(QLM::MF_FOCAL_LENGTH_35MM)), QStringLiteral("<none>"));
}

TEST_F(ExifView, ASelectionShowsWhereThePicturesDifferFromTheFirst)
{
    CExifView view;
    // Same model, other date.
    QList<ImageItemContainer> lstTwo{cameraPicture(1), cameraPicture(2, QStringLiteral("EOS 40D"), c_strJuly)};
    view.setImages(lstTwo);
    EXPECT_EQ(valueOf(view, QStringLiteral("Модель")), QStringLiteral("EOS 40D"));
    EXPECT_EQ(valueOf(view, QStringLiteral("Дата съемки")), c_strDiffer);
    EXPECT_EQ(rows(view), expectedRows(lstTwo));

    // Only the third differs from the first; a field empty on the first and set on another; one empty on all.
    QList<ImageItemContainer> lstThree{
        picture(3, {{QLM::MF_MAKE, QStringLiteral("Canon")}}),
        picture(4, {{QLM::MF_MAKE, QStringLiteral("Canon")}}),
        picture(5, {{QLM::MF_MAKE, QStringLiteral("canon")}, {QLM::MF_AUTHOR, QStringLiteral("Ира")}}),
    };
    view.setImages(lstThree);
    EXPECT_EQ(valueOf(view, QStringLiteral("Произодитель")), c_strDiffer);
    EXPECT_EQ(valueOf(view, QStringLiteral("Автор")), c_strDiffer);
    EXPECT_EQ(valueOf(view, QStringLiteral("Модель")), QStringLiteral("<none>"));
    EXPECT_EQ(rows(view).first().first, QStringLiteral("Произодитель"));

    // The second is compared with the first only, never with the third.
    QList<ImageItemContainer> lstSame{picture(6, {{QLM::MF_MODEL, QStringLiteral("X")}}),
                                      picture(7, {{QLM::MF_MODEL, QStringLiteral("X")}}),
                                      picture(8, {{QLM::MF_MODEL, QStringLiteral("X")}})};
    view.setImages(lstSame);
    EXPECT_EQ(valueOf(view, QStringLiteral("Модель")), QStringLiteral("X"));
}

TEST_F(ExifView, ARenamedFieldShowsAtTheNextCall)
{
    CExifView view;
    ImageItemContainer image = cameraPicture(1);
    const QString strOld = db().metadataName(QLM::MF_MODEL);
    ASSERT_EQ(strOld, QStringLiteral("Модель"));
    db().execW(COvideraDB::DBC_MAIN, QStringLiteral("UPDATE MetadataNames SET Name=?1 WHERE IDMetaTag=?2"),
               {QStringLiteral("Камера"), int(QLM::MF_MODEL)});
    view.setImage(image);
    EXPECT_EQ(valueOf(view, QStringLiteral("Камера")), QStringLiteral("EOS 40D"));
    db().execW(COvideraDB::DBC_MAIN, QStringLiteral("UPDATE MetadataNames SET Name=?1 WHERE IDMetaTag=?2"),
               {strOld, int(QLM::MF_MODEL)});
    view.setImage(image);
    EXPECT_EQ(valueOf(view, QStringLiteral("Модель")), QStringLiteral("EOS 40D"));
}

TEST_F(ExifView, BadInputLeavesTheViewEmptyOrSkipsTheHole)
{
    CExifView view;
    view.setColumnCount(2);
    ImageItemContainer camera = cameraPicture(1);
    view.setImage(camera);
    ASSERT_GT(view.topLevelItemCount(), 0);

    ImageItemContainer empty;
    view.setImage(empty);
    EXPECT_EQ(view.topLevelItemCount(), 0);

    view.setImage(camera);
    QList<ImageItemContainer> lstNone;
    view.setImages(lstNone);
    EXPECT_EQ(view.topLevelItemCount(), 0);

    // A null item in a selection is skipped.
    QList<ImageItemContainer> lstHoled{camera, ImageItemContainer(), cameraPicture(2)};
    view.setImages(lstHoled);
    EXPECT_EQ(valueOf(view, QStringLiteral("Модель")), QStringLiteral("EOS 40D"));
    EXPECT_EQ(valueOf(view, QStringLiteral("Дата съемки")), QStringLiteral("08-03-2009 12:30:45"));

    // Texts are shown as given, on one line.
    ImageItemContainer marked = picture(3, {{QLM::MF_DESCRIPTION, QStringLiteral("R&D <b>жирно</b>\nвторая")}});
    view.setImage(marked);
    const QString strShown = valueOf(view, QStringLiteral("Описание"));
    EXPECT_EQ(strShown, QStringLiteral("R&D <b>жирно</b> вторая"));
    EXPECT_EQ(view.topLevelItemCount(), int(expectedRows({marked}).size()));
}

TEST_F(ExifView, Look)
{
    QWidget window;
    CExifView* pView = nullptr;
    host(window, pView);
    ImageItemContainer image = cameraPicture(1);
    pView->setImage(image);
    tz::test::grabWidget(&window, QStringLiteral("exifview_one"));
    QList<ImageItemContainer> lstTwo{image, cameraPicture(2, QStringLiteral("EOS 40D"), c_strJuly)};
    pView->setImages(lstTwo);
    tz::test::grabWidget(&window, QStringLiteral("exifview_selection"));
    EXPECT_EQ(pView->headerItem()->text(0), QStringLiteral("Поле"));
}
