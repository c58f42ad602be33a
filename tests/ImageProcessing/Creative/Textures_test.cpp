// The textures filter: the panel as nothing or something stored leaves it, the enlargement table, the
// stencil's alpha and colours, the tiling against one blit per tile, the transparency, the swatch group and
// the colour dialog, the list's rows, the overlay on the view against the applied picture, the settings of
// an apply and a cancel, bad input, the lock under concurrent use, and a look at the panel beside the view.

#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "CImageProcessor.h"
#include "Creative/CTexturizeFilter.h"
#include "Creative/CreativeFilter.h"
#include "Settings/CSettings.h"
#include "Undo/CUndoRedo.h"
#include "support/FilterViewFrame.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include "PanelFixture.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

const QLM::CMD_IDS c_eTextures = QLM::CMD_IDS(1021);
const char* const c_aszSwatches[] = {"pb_1", "pb_2", "pb_3", "pb_4", "pb_5", "pb_6", "pb_7", "pb_c"};

QVariant stored(const char* szKey)
{
    return CSettings::getInstance().value(CSettings::SETTING_TEXTURE_FILTER, QString::fromLatin1(szKey));
}

void storeSetting(const char* szKey, const QVariant& value)
{
    CSettings::getInstance().setValue(CSettings::SETTING_TEXTURE_FILTER, QString::fromLatin1(szKey), value);
}

int luma(QRgb rgb)
{
    return (4899 * qRed(rgb) + 9617 * qGreen(rgb) + 1868 * qBlue(rgb) + 8192) >> 14;
}

QImage pattern(int nRow)
{
    return QImage(QStringLiteral(":/textures/pattern_%1.png").arg(nRow + 1)).convertToFormat(QImage::Format_RGB32);
}

// One blit per tile from (0, 0), as the tiling is described, for comparing the one-fill tiling against.
QImage tiledByLoop(const QImage& picture, const QImage& stencil, double fOpacity)
{
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(fOpacity);
    for (int x = 0; x < result.width(); x += stencil.width())
        for (int y = 0; y < result.height(); y += stencil.height())
            painter.drawImage(QPoint(x, y), stencil);
    return result;
}

// A filter whose third pattern does not load.
class CBrokenPatternFilter : public CTexturizeFilter
{
public:
    CBrokenPatternFilter() : CTexturizeFilter(c_eTextures, nullptr) {}

protected:
    void fillLists() override
    {
        CTexturizeFilter::fillLists();
        m_pictures[2] = QPixmap(QStringLiteral(":/textures/no_such_pattern.png"));
    }
};

class TexturesTest : public tz::test::CPanelTest<CTexturizeFilter>
{
protected:
    QLM::CMD_IDS command() const override { return c_eTextures; }

    void SetUp() override
    {
        CSettings::getInstance().dropAllSettings();
        tz::test::CPanelTest<CTexturizeFilter>::SetUp();
    }
    void TearDown() override
    {
        g_setColourChooser({});
        tz::test::CPanelTest<CTexturizeFilter>::TearDown();
        CSettings::getInstance().dropAllSettings();
    }

    // The panel over a catalogued item of that size, the processor's answers to the control requests made
    // at once, as the processor makes them inside the emit.
    QWidget* open(const QSize& size, quint64 nId = 1)
    {
        return openPanel({sized(nId, size)},
                         [&]
                         {
                             QObject::connect(m_pFilter.getIface(), &CTexturizeFilter::signal_WantSetupControll,
                                              m_pPanel.get(), [&](const QString& strName)
                                              { m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(strName)); });
                         });
    }

    // A swatch clicked as the user clicks it: the button toggles, the loader reports its checked state.
    void click(const char* szName)
    {
        QPushButton* pButton = control<QPushButton>(szName);
        ASSERT_NE(pButton, nullptr);
        pButton->click();
        m_pFilter->changeParam(QString::fromLatin1(szName), pButton->isChecked());
    }

    QStringList checkedSwatches() const
    {
        QStringList lst;
        for (const char* szName : c_aszSwatches)
            if (control<QPushButton>(szName)->isChecked())
                lst << QString::fromLatin1(szName);
        return lst;
    }

    // The filter applied to the picture, as the processor applies it.
    QImage applied(const QImage& picture)
    {
        TIfaceContainer<CFIBitmap> source = bitmapOf(picture);
        TIfaceContainer<CFIBitmap> target(source->clone(), false);
        m_pFilter->prepare(source.getIface());
        EXPECT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect(QPoint(0, 0), picture.size())),
                  QLM::REZ_OK);
        return target->toQImage(false).copy();
    }
};
} // namespace

TEST_F(TexturesTest, NothingStoredStartsOnTheFirstRowInOpaqueBlack)
{
    ASSERT_NE(open(QSize(900, 600)), nullptr);
    EXPECT_FALSE(m_bSetup);
    EXPECT_EQ(m_pFilter->names(), (QStringList{"Шотландка", "Твид", "Мрамор", "Скорлупа", "Сетка", "Холст", "Рогожка",
                                               "Полотно", "Рабица", "Кирпичи"}));
    QListWidget* pList = control<QListWidget>("listWidget");
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->count(), 10);
    EXPECT_EQ(pList->currentRow(), 0);
    EXPECT_EQ(pList->iconSize(), QSize(50, 50));
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pList->item(i)->text(), m_pFilter->names().at(i));
        // The icon is the pattern as loaded, tiled from its corner over 100 x 100.
        const QImage icon = pList->item(i)->icon().pixmap(QSize(100, 100)).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(icon.size(), QSize(100, 100));
        const QImage source = pattern(i);
        for (const QPoint& p : {QPoint(0, 0), QPoint(99, 99), QPoint(37, 61)})
            EXPECT_EQ(icon.pixel(p), source.pixel(p.x() % source.width(), p.y() % source.height()));
    }
    EXPECT_EQ(m_pFilter->index(), 0);
    EXPECT_FALSE(m_pFilter->color().isValid());
    EXPECT_TRUE(control<QCheckBox>("ch_Scale")->isChecked()) << "a null texture_scale is true";
    EXPECT_TRUE(m_pFilter->scaling());
    EXPECT_EQ(m_pFilter->transparency(), 50);
    EXPECT_EQ(control<QSlider>("sl_Transparent")->value(), 50);
    EXPECT_EQ(control<QSpinBox>("sp_Transparent")->value(), 50);
    EXPECT_EQ(checkedSwatches(), QStringList{"pb_1"});
    // The stencil of "Шотландка" in opaque black: colour 0, alpha 255 - luma.
    const QImage stencil = m_pFilter->texture();
    ASSERT_EQ(stencil.size(), QSize(34, 34));
    const QImage source = pattern(0);
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 34; ++x)
            ASSERT_EQ(stencil.pixel(x, y), qRgba(0, 0, 0, 255 - luma(source.pixel(x, y)))) << x << "," << y;
    // The set-up: the three controls, the fit, the picture's size, a repaint.
    ASSERT_GE(m_lstCommands.size(), 2);
    EXPECT_EQ(m_lstCommands.at(m_lstCommands.size() - 2).first, 3);
    EXPECT_EQ(m_lstCommands.at(m_lstCommands.size() - 2).second.toDouble(), 0.0);
    EXPECT_EQ(m_lstCommands.last().first, 0);
    EXPECT_EQ(m_pFilter->imageSize(), QSize(900, 600));
}

TEST_F(TexturesTest, AStoredRowColourAndScalingComeBackAndRowsOutsideTheListStartAtTheFirst)
{
    struct SCase
    {
        QVariant index;
        int nRow;
    };
    for (const SCase& c : {SCase{12, 0}, SCase{-1, 0}, SCase{10, 0}, SCase{9, 9}, SCase{3, 3}, SCase{QVariant(), 0}})
    {
        SCOPED_TRACE(c.index.toString().toStdString());
        CSettings::getInstance().dropAllSettings();
        if (!c.index.isNull())
            storeSetting("texture_index", c.index);
        storeSetting("texture_color", QVariant::fromValue(QColor(10, 200, 30)));
        storeSetting("texture_scale", false);
        makeFilter();
        ASSERT_NE(open(QSize(900, 600), quint64(100 + c.nRow + c.index.toInt())), nullptr);
        EXPECT_EQ(m_pFilter->index(), c.nRow);
        EXPECT_EQ(control<QListWidget>("listWidget")->currentRow(), c.nRow);
        EXPECT_EQ(m_pFilter->color(), QColor(10, 200, 30));
        EXPECT_FALSE(control<QCheckBox>("ch_Scale")->isChecked());
        EXPECT_EQ(m_pFilter->texture().size(), pattern(c.nRow).size());
        EXPECT_EQ(qRgb(qRed(m_pFilter->texture().pixel(0, 0)), qGreen(m_pFilter->texture().pixel(0, 0)),
                       qBlue(m_pFilter->texture().pixel(0, 0))),
                  qRgb(10, 200, 30));
        // The swatch shown is the first, whatever colour is stored.
        EXPECT_EQ(checkedSwatches(), QStringList{"pb_1"});
    }
}

TEST_F(TexturesTest, EnlargementByOneTableAndNeverForTheFirstStencil)
{
    struct SCase
    {
        QSize size;
        bool bScale;
        double k;
    };
    const SCase cases[] = {{{1600, 1200}, true, 2.0},  {{1200, 1600}, true, 1.5},   {{800, 600}, true, 1.0},
                           {{1000, 600}, true, 1.0},   {{800, 1000}, true, 1.0},    {{801, 601}, true, 601 / 600.0},
                           {{1600, 1200}, false, 1.0}, {{1200, 1200}, true, 2.0},   {{4000, 6000}, true, 5.0}};
    for (const SCase& c : cases)
        EXPECT_DOUBLE_EQ(CTexturizeFilter::enlargement(c.size, c.bScale), c.k) << c.size.width() << "x" << c.size.height();

    struct SPanelCase
    {
        QSize size;
        QSize scaled;
    };
    quint64 nId = 10;
    for (const SPanelCase& c : {SPanelCase{{1600, 1200}, {68, 68}}, SPanelCase{{1200, 1600}, {51, 51}},
                                SPanelCase{{1000, 600}, {34, 34}}})
    {
        SCOPED_TRACE(c.size.width());
        makeFilter();
        ASSERT_NE(open(c.size, nId++), nullptr);
        // Built while the panel was attached, before the size was known; the set-up rebuilds nothing.
        EXPECT_EQ(m_pFilter->texture().size(), QSize(34, 34));
        EXPECT_EQ(m_pFilter->textureBuilds(), 1);
        EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("ch_Scale"), int(Qt::Checked)));
        EXPECT_EQ(m_pFilter->texture().size(), c.scaled);
        EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("ch_Scale"), int(Qt::Unchecked)));
        EXPECT_EQ(m_pFilter->texture().size(), QSize(34, 34));
        // prepare takes the size from the first bitmap only and rebuilds nothing.
        const int nBuilds = m_pFilter->textureBuilds();
        TIfaceContainer<CFIBitmap> bitmap = bitmapOf(QImage(QSize(20, 20), QImage::Format_ARGB32));
        m_pFilter->prepare(bitmap.getIface());
        m_pFilter->prepare(bitmapOf(QImage(QSize(30, 30), QImage::Format_ARGB32)).getIface());
        EXPECT_EQ(m_pFilter->imageSize(), QSize(20, 20));
        EXPECT_EQ(m_pFilter->textureBuilds(), nBuilds);
    }
    // The enlarged stencil keeps the pattern's aspect, its sizes truncated.
    const QImage marble = pattern(2);
    const QImage big = CTexturizeFilter::makeStencil(marble, QColor(), 1.5);
    EXPECT_EQ(big.size(), marble.size().scaled(QSize(501, 277), Qt::KeepAspectRatio));
    EXPECT_LE(big.width(), 501);
    EXPECT_LE(big.height(), 277);
}

TEST_F(TexturesTest, TheStencilIsTheInvertedLumaInTheSwatchColour)
{
    // Pattern pixels of known luma, including the two ends.
    const QRgb aPixels[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                            qRgb(12, 200, 99), qRgb(128, 128, 128), qRgb(1, 2, 3)};
    QImage source(int(std::size(aPixels)), 1, QImage::Format_RGB32);
    for (int x = 0; x < source.width(); ++x)
        source.setPixel(x, 0, aPixels[x]);
    const QImage black = CTexturizeFilter::makeStencil(source, QColor(), 1.0);
    ASSERT_EQ(black.format(), QImage::Format_ARGB32);
    EXPECT_EQ(black.pixel(0, 0), qRgba(0, 0, 0, 255)) << "luma 0: opaque";
    EXPECT_EQ(qAlpha(black.pixel(1, 0)), 0) << "luma 255: clear";
    for (int x = 0; x < source.width(); ++x)
        EXPECT_EQ(qAlpha(black.pixel(x, 0)), 255 - luma(aPixels[x])) << x;
    EXPECT_EQ(qAlpha(black.pixel(2, 0)), 255 - 76);
    EXPECT_EQ(qAlpha(black.pixel(3, 0)), 255 - 150);
    EXPECT_EQ(qAlpha(black.pixel(4, 0)), 255 - 29);
    // A colour's own alpha gives way to the stencil's.
    const QImage tinted = CTexturizeFilter::makeStencil(source, QColor(20, 40, 60, 10), 1.0);
    EXPECT_EQ(tinted.pixel(6, 0), qRgba(20, 40, 60, 255 - 128));
    EXPECT_TRUE(CTexturizeFilter::makeStencil(QImage(), QColor(Qt::red), 1.0).isNull());

    ASSERT_NE(open(QSize(900, 600)), nullptr);
    struct SSwatch
    {
        const char* szName;
        QRgb rgb;
    };
    // "pb_1" last: it starts checked, and a click on the checked swatch gives no colour.
    const SSwatch swatches[] = {{"pb_2", qRgb(0, 255, 0)},   {"pb_3", qRgb(255, 255, 0)}, {"pb_4", qRgb(255, 170, 0)},
                                {"pb_5", qRgb(0, 255, 255)}, {"pb_6", qRgb(255, 0, 255)}, {"pb_7", qRgb(106, 106, 0)},
                                {"pb_1", qRgb(255, 0, 0)}};
    const QImage plaid = pattern(0);
    for (const SSwatch& s : swatches)
    {
        SCOPED_TRACE(s.szName);
        EXPECT_EQ(CTexturizeFilter::swatchColor(QString::fromLatin1(s.szName)), QColor(s.rgb));
        click(s.szName);
        EXPECT_EQ(m_pFilter->color(), QColor(s.rgb));
        EXPECT_EQ(m_pFilter->texture().pixel(5, 7), (s.rgb & 0xffffffu) | (QRgb(255 - luma(plaid.pixel(5, 7))) << 24));
        EXPECT_EQ(checkedSwatches(), QStringList{QString::fromLatin1(s.szName)});
    }
    EXPECT_FALSE(CTexturizeFilter::swatchColor(QStringLiteral("pb_c")).isValid());
}

TEST_F(TexturesTest, OneFillTilesAsOneBlitPerTileFromTheCornerCutAtTheEdges)
{
    ASSERT_NE(open(QSize(900, 600)), nullptr);
    const QImage picture = tz::test::cameraLikeImage(QSize(157, 103));
    quint64 nId = 200;
    for (int nRow = 0; nRow < 10; ++nRow)
        for (const int nTransparency : {0, 35, 50})
        {
            SCOPED_TRACE(nRow);
            SCOPED_TRACE(nTransparency);
            // A fresh filter each time, so that prepare takes this picture's size.
            makeFilter();
            ASSERT_NE(open(QSize(900, 600), nId++), nullptr);
            m_pFilter->slot_TextureChanged(nRow);
            click(nRow % 2 ? "pb_2" : "pb_7");
            m_pFilter->changeParam(QStringLiteral("sl_Transparent"), nTransparency);
            const QImage stencil = m_pFilter->texture();
            const QImage result = applied(picture);
            const QImage expected = tiledByLoop(picture, stencil, (100 - nTransparency) / 100.0);
            ASSERT_EQ(result.size(), expected.size());
            int nDiffer = 0;
            for (int y = 0; y < result.height(); ++y)
                for (int x = 0; x < result.width(); ++x)
                    nDiffer += result.pixel(x, y) != expected.pixel(x, y);
            EXPECT_EQ(nDiffer, 0);
            // Tiles from (0, 0): the bottom-right pixel takes the stencil's texel at the remainders.
            if (nTransparency == 0)
            {
                const QRgb texel = stencil.pixel((picture.width() - 1) % stencil.width(),
                                                 (picture.height() - 1) % stencil.height());
                if (qAlpha(texel) == 255)
                    EXPECT_EQ(result.pixel(picture.width() - 1, picture.height() - 1), texel);
            }
        }
}

TEST_F(TexturesTest, TransparencyDecidesOpacityAndAHundredDisablesOK)
{
    const QImage picture = tz::test::cameraLikeImage(QSize(120, 90));
    ASSERT_NE(open(QSize(900, 600)), nullptr);
    m_pFilter->slot_TextureChanged(9);
    click("pb_2");
    click("pb_1");
    TIfaceContainer<CFIBitmap> size = bitmapOf(picture);
    m_pFilter->prepare(size.getIface());
    QPushButton* pOk = control<QPushButton>("ButtonOK");
    ASSERT_NE(pOk, nullptr);
    // Full strength: where the bricks' mortar is black the picture is the swatch's red, inside a brick
    // (white) the picture itself.
    m_lstCommands.clear();
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 0));
    EXPECT_EQ(m_lstCommands.size(), 1);
    EXPECT_EQ(m_lstCommands.first().first, 0) << "a repaint";
    EXPECT_TRUE(pOk->isEnabled());
    const QImage strong = applied(picture);
    EXPECT_EQ(strong.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(paintOver(picture).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(strong.pixel(2, 2), picture.pixel(2, 2));
    // 100: nothing visible, OK off; the texture is not rebuilt for the slider.
    const int nBuilds = m_pFilter->textureBuilds();
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 100));
    EXPECT_FALSE(pOk->isEnabled());
    EXPECT_FALSE(m_pFilter->hasChanges());
    EXPECT_EQ(m_pFilter->textureBuilds(), nBuilds);
    EXPECT_EQ(applied(picture), picture.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(paintOver(picture), picture.convertToFormat(QImage::Format_ARGB32));
    // Half: halfway between the picture and the colour.
    m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 50);
    EXPECT_TRUE(pOk->isEnabled());
    const QRgb half = applied(picture).pixel(0, 0);
    EXPECT_NEAR(qRed(half), (255 + qRed(picture.pixel(0, 0))) / 2, 2);
    EXPECT_NEAR(qGreen(half), qGreen(picture.pixel(0, 0)) / 2, 2);
    // The paint replaces the painter's clip with the picture's rectangle and leaves it so.
    QImage canvas(200, 200, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setClipRect(QRect(0, 0, 1, 1));
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
        EXPECT_EQ(painter.clipBoundingRect(), QRectF(0, 0, 120, 90));
        EXPECT_DOUBLE_EQ(painter.opacity(), 0.5);
    }
    EXPECT_NE(canvas.pixel(0, 8), qRgb(255, 255, 255)) << "outside the old clip";
    EXPECT_EQ(canvas.pixel(150, 8), qRgb(255, 255, 255)) << "beyond the picture";
    // The painter may come as an address in an integer.
    QImage second(120, 90, QImage::Format_ARGB32);
    second.fill(Qt::white);
    {
        QPainter painter(&second);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant(qulonglong(quintptr(&painter))));
    }
    EXPECT_NE(second.pixel(0, 0), qRgb(255, 255, 255));
}

TEST_F(TexturesTest, TheSwatchesAreOneGroupThatCannotBeEmptiedAndTheDialogColoursTheCustomOne)
{
    ASSERT_NE(open(QSize(900, 600)), nullptr);
    click("pb_3");
    EXPECT_EQ(m_pFilter->color(), QColor(255, 255, 0));
    // The checked swatch clicked again reports false: the colour stays and it is checked again.
    click("pb_3");
    EXPECT_FALSE(control<QPushButton>("pb_3")->property("checked").isNull());
    EXPECT_EQ(m_pFilter->color(), QColor(255, 255, 0));
    EXPECT_EQ(checkedSwatches(), QStringList{"pb_3"});
    // The dialog: opened over the panel's window with the current colour.
    QColor initial;
    QWidget* pParent = nullptr;
    QColor answer(12, 34, 56);
    int nAsked = 0;
    g_setColourChooser(
        [&](const QColor& start, QWidget* pWindow)
        {
            ++nAsked;
            initial = start;
            pParent = pWindow;
            return answer;
        });
    click("pb_c");
    EXPECT_EQ(nAsked, 1);
    EXPECT_EQ(initial, QColor(255, 255, 0));
    EXPECT_EQ(pParent, m_pPanel->window());
    EXPECT_EQ(m_pFilter->color(), QColor(12, 34, 56));
    EXPECT_EQ(control<QPushButton>("pb_c")->styleSheet(),
              QStringLiteral(".QPushButton { background-color: rgb(12, 34, 56 ); "
                             "background-image:url(':/general/colorButtonShader.png'); border: none; border-image:none; }"));
    EXPECT_EQ(checkedSwatches(), QStringList{"pb_c"});
    EXPECT_EQ(m_pFilter->texture().pixel(0, 0) & 0xffffffu, qRgb(12, 34, 56) & 0xffffffu);
    // Cancelled: nothing changes.
    answer = QColor();
    click("pb_c");
    EXPECT_EQ(nAsked, 2);
    EXPECT_EQ(m_pFilter->color(), QColor(12, 34, 56));
    // The names the filter does not know, and swatches without a panel, change no colour.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("toolButton"), true));
    EXPECT_EQ(m_pFilter->color(), QColor(12, 34, 56));
    EXPECT_EQ(CTexturizeFilter::swatchStyle(QColor(1, 2, 3)),
              QStringLiteral(".QPushButton { background-color: rgb(1, 2, 3 ); "
                             "background-image:url(':/general/colorButtonShader.png'); border: none; border-image:none; }"));
}

TEST_F(TexturesTest, ListRowsOutsideTheListAreIgnoredAndARowBuildsAndRepaints)
{
    ASSERT_NE(open(QSize(900, 600)), nullptr);
    QListWidget* pList = control<QListWidget>("listWidget");
    m_lstCommands.clear();
    pList->setCurrentRow(6);
    EXPECT_EQ(m_pFilter->index(), 6);
    EXPECT_EQ(m_pFilter->texture().size(), QSize(6, 6));
    ASSERT_EQ(m_lstCommands.size(), 1);
    EXPECT_EQ(m_lstCommands.first().first, 0);
    const int nBuilds = m_pFilter->textureBuilds();
    for (const int nRow : {-1, 10, 42})
    {
        m_pFilter->slot_TextureChanged(nRow);
        EXPECT_EQ(m_pFilter->index(), 6);
    }
    EXPECT_EQ(m_pFilter->textureBuilds(), nBuilds);
    EXPECT_EQ(m_lstCommands.size(), 1);
    // Detached, the list reaches the filter no more.
    m_pFilter->setQWidget(nullptr);
    pList->setCurrentRow(2);
    EXPECT_EQ(m_pFilter->index(), 6);
}

TEST_F(TexturesTest, BadInputGivesNoStencilAndDrawsNothing)
{
    const QImage picture = tz::test::cameraLikeImage(QSize(80, 60));
    // A panel without "listWidget": no rows, no stencil, no repaint for the slider.
    m_pFilter->setImages({sized(1, QSize(80, 60))});
    std::unique_ptr<QWidget> bare(new QWidget);
    auto* pOk = new QPushButton(bare.get());
    pOk->setObjectName(QStringLiteral("ButtonOK"));
    m_pFilter->setQWidget(bare.get());
    QList<int> lstCommands;
    QObject::connect(m_pFilter.getIface(), &CTexturizeFilter::signal_RemoteCommand, bare.get(),
                     [&](QLM::CMD_REMOTE_IDS id, const QVariant&) { lstCommands << int(id); });
    EXPECT_TRUE(m_pFilter->texture().isNull());
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 20));
    EXPECT_TRUE(lstCommands.isEmpty());
    TIfaceContainer<CFIBitmap> source = bitmapOf(picture);
    TIfaceContainer<CFIBitmap> target(source->clone(), false);
    EXPECT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect(0, 0, 80, 60)), 1);
    EXPECT_TRUE(samePixels(source.getIface(), target.getIface()));
    EXPECT_EQ(paintOver(picture), picture.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(m_pFilter->filter(nullptr, target.getIface(), QRect(0, 0, 80, 60)), 1);
    // A parameter builds it from row m_index.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("ch_Scale"), 0));
    EXPECT_EQ(m_pFilter->texture().size(), QSize(34, 34));
    EXPECT_EQ(lstCommands, QList<int>{0});
    m_pFilter->setQWidget(nullptr);

    // A pattern that does not load: no stencil, nothing drawn, no tiling with a step of 0.
    TIfaceContainer<CBrokenPatternFilter> broken(new CBrokenPatternFilter, false);
    broken->setImages({sized(2, QSize(80, 60))});
    std::unique_ptr<QWidget> panel = tz::test::loadPanelForm(broken.getIface());
    ASSERT_NE(panel, nullptr);
    broken->setQWidget(panel.get());
    panel->findChild<QListWidget*>(QStringLiteral("listWidget"))->setCurrentRow(2);
    EXPECT_EQ(broken->index(), 2);
    EXPECT_TRUE(broken->texture().isNull());
    broken->prepare(source.getIface());
    EXPECT_EQ(broken->filter(source.getIface(), target.getIface(), QRect(0, 0, 80, 60)), 1);
    EXPECT_TRUE(samePixels(source.getIface(), target.getIface()));
    QImage canvas = picture.convertToFormat(QImage::Format_ARGB32);
    {
        QPainter painter(&canvas);
        broken->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    EXPECT_EQ(canvas, picture.convertToFormat(QImage::Format_ARGB32));
    CTexturizeFilter::tile(nullptr, m_pFilter->texture(), QSize(10, 10));
    broken->setQWidget(nullptr);

    // No images when the set-up needs the size: logged, the size stays unknown, no tiles.
    makeFilter();
    std::unique_ptr<QWidget> form = tz::test::loadPanelForm(m_pFilter.getIface());
    m_pFilter->setQWidget(form.get());
    m_pFilter->setupGUI();
    EXPECT_FALSE(m_pFilter->imageSize().isValid());
    QImage empty = picture.convertToFormat(QImage::Format_ARGB32);
    {
        QPainter painter(&empty);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    EXPECT_EQ(empty, picture.convertToFormat(QImage::Format_ARGB32));
    m_pFilter->setQWidget(nullptr);
}

namespace
{
class TexturesViewTest : public tz::test::TProcessorPanelTest<CTexturizeFilter>
{
protected:
    QLM::CMD_IDS command() const override { return c_eTextures; }
};
} // namespace

TEST_F(TexturesViewTest, AtZoomOneTheOverlayIsTheAppliedPicture)
{
    const QImage image = tz::test::cameraLikeImage(QSize(460, 330));
    CTexturizeFilter* pFilter = openProcessorPanel(image, QSize(600, 450));
    ASSERT_NE(pFilter, nullptr);
    // The set-up asked for the controls: the check box reports its change, which builds the stencil again.
    EXPECT_TRUE(control<QCheckBox>("ch_Scale")->isChecked());
    control<QListWidget>("listWidget")->setCurrentRow(9);
    // "pb_1" starts checked: a click on it alone would give no colour.
    control<QPushButton>("pb_2")->click();
    settle();
    control<QPushButton>("pb_1")->click();
    control<QSlider>("sl_Transparent")->setValue(40);
    settle();
    EXPECT_EQ(pFilter->color(), QColor(255, 0, 0));
    EXPECT_EQ(pFilter->transparency(), 40);
    EXPECT_EQ(pFilter->index(), 9);
    VIEWER::CMainView* pView = m_pFrame->view();
    pView->scale(1.0, false);
    settle();
    ASSERT_NEAR(pView->transform().m11(), 1.0, 1e-9);
    const QImage shot = pView->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint corner = pView->mapFromScene(QPointF(0, 0));
    apply();
    const QImage saved = QImage(m_strPath).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), image.size());
    EXPECT_NE(saved, image.convertToFormat(QImage::Format_RGB32));
    int nDiffer = 0;
    int nCompared = 0;
    // The view's shade darkens the picture's outermost pixels: they are left out.
    const int nShade = 12;
    for (int y = nShade; y < image.height() - nShade; ++y)
        for (int x = nShade; x < image.width() - nShade; ++x)
        {
            const QPoint at = corner + QPoint(x, y);
            if (!shot.rect().contains(at))
                continue;
            ++nCompared;
            nDiffer += shot.pixel(at) != saved.pixel(x, y);
        }
    EXPECT_GT(nCompared, image.width() * image.height() / 2);
    EXPECT_EQ(nDiffer, 0);
    EXPECT_EQ(stored("texture_index").toInt(), 9);
    EXPECT_EQ(stored("texture_color").value<QColor>(), QColor(255, 0, 0));
    EXPECT_TRUE(stored("texture_scale").toBool());
    EXPECT_TRUE(CUndoRedo::getInstance().hasHistory(m_oItem));
}

TEST_F(TexturesViewTest, TheSpinBoxAloneRebuildsOnceAndTheToolButtonOpensTheDialog)
{
    CTexturizeFilter* pFilter = openProcessorPanel(tz::test::cameraLikeImage(QSize(300, 200)), QSize(400, 300));
    ASSERT_NE(pFilter, nullptr);
    const int nBuilds = pFilter->textureBuilds();
    control<QSpinBox>("sp_Transparent")->setValue(30);
    settle();
    EXPECT_EQ(pFilter->transparency(), 30);
    EXPECT_EQ(control<QSlider>("sl_Transparent")->value(), 30);
    EXPECT_EQ(pFilter->textureBuilds(), nBuilds + 1) << "once, for sp_Transparent";
    int nAsked = 0;
    g_setColourChooser(
        [&](const QColor&, QWidget*)
        {
            ++nAsked;
            return QColor(1, 100, 200);
        });
    control<QToolButton>("toolButton")->click();
    settle();
    EXPECT_EQ(nAsked, 1);
    EXPECT_EQ(pFilter->color(), QColor(1, 100, 200));
    EXPECT_TRUE(control<QPushButton>("pb_c")->isChecked());
    EXPECT_FALSE(control<QPushButton>("pb_1")->isChecked());
}

TEST_F(TexturesViewTest, CancelStoresNothingAndNoStencilSavesNothing)
{
    storeSetting("texture_index", 4);
    CTexturizeFilter* pFilter = openProcessorPanel(tz::test::cameraLikeImage(QSize(300, 200)), QSize(400, 300));
    ASSERT_NE(pFilter, nullptr);
    control<QListWidget>("listWidget")->setCurrentRow(7);
    control<QPushButton>("pb_2")->click();
    settle();
    control<QPushButton>("ButtonCancel")->click();
    settle();
    EXPECT_EQ(stored("texture_index").toInt(), 4);
    EXPECT_TRUE(stored("texture_color").isNull());
    EXPECT_TRUE(stored("texture_scale").isNull());
    m_pProcessor = nullptr;

    // Without a panel there is no stencil: the picture is not saved, no backup, no history.
    const QImage image = tz::test::cameraLikeImage(QSize(120, 80));
    ImageItemContainer item = picture(50, image);
    const QByteArray before = tz::test::fileBytes(m_strPath);
    TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(c_eTextures), false);
    tz::test::CRecordingFrame frame;
    frame.m_bUndo = true;
    {
        TIfaceContainer<CImageProcessor> processor(new CImageProcessor({item}, filter.getIface(), &frame), false);
        processor->applyFilterSync();
    }
    EXPECT_EQ(tz::test::fileBytes(m_strPath), before);
    EXPECT_FALSE(QFileInfo::exists(m_strPath + QStringLiteral(".original")));
    EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(item));
}

// Under ./test --threads: the panel changes stencil, colour and transparency while the view repaints and an
// apply reads them on a worker.
TEST_F(TexturesViewTest, PanelChangesWhileTheApplyRuns)
{
    CTexturizeFilter* pFilter = openProcessorPanel(tz::test::cameraLikeImage(QSize(900, 700)), QSize(600, 450));
    ASSERT_NE(pFilter, nullptr);
    QSlider* pSlider = control<QSlider>("sl_Transparent");
    QListWidget* pList = control<QListWidget>("listWidget");
    for (int i = 0; i < 8; ++i)
    {
        pSlider->setValue(10 * i);
        pList->setCurrentRow(i);
        QCoreApplication::processEvents();
        m_pFrame->view()->viewport()->repaint();
    }
    control<QPushButton>("ButtonOK")->click();
    m_pFrame->slot_showProgress(true, pFilter->name());
    ASSERT_EQ(m_pProcessor->applyFilter(), QLM::REZ_OK);
    for (int i = 0; i < 5; ++i)
    {
        pFilter->changeParam(QStringLiteral("sl_Transparent"), 10 + i);
        pFilter->changeParam(QStringLiteral("pb_5"), true);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_pFrame->doneCount() > 0; }, 30000));
    EXPECT_TRUE(tz::test::CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
}

// Under xvfb-run with TZ_GRAB_DIR: the panel beside the view over a camera-like photo, "Кирпичи" in red at
// 50 %.
TEST_F(TexturesViewTest, GrabThePanelBesideTheView)
{
    CTexturizeFilter* pFilter = openProcessorPanel(tz::test::cameraLikeImage(QSize(3000, 2000)), QSize(900, 600));
    ASSERT_NE(pFilter, nullptr);
    control<QListWidget>("listWidget")->setCurrentRow(9);
    // "pb_1" starts checked: a click on it alone would give no colour.
    control<QPushButton>("pb_2")->click();
    settle();
    control<QPushButton>("pb_1")->click();
    settle();
    EXPECT_EQ(pFilter->transparency(), 50);
    EXPECT_EQ(pFilter->color(), QColor(255, 0, 0));
    m_pFrame->panelColumn()->adjustSize();
    settle();
    if (!tz::test::grabFolder().isEmpty())
        m_pFrame->grabWithPanel().save(tz::test::grabFolder() + QStringLiteral("/textures_panel.png"));
    m_pFrame->view()->scale(1.0, false);
    settle();
    if (!tz::test::grabFolder().isEmpty())
        m_pFrame->grabWithPanel().save(tz::test::grabFolder() + QStringLiteral("/textures_zoom1.png"));
}
