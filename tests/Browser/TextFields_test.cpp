// The name and description fields of thumbnails: line breaks for tool tips, fitting into a fixed number
// of lines, committing, the placeholder, the frame's actions while typing and the hover fade.

#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

#include "Browser/CThumbDescr.h"
#include "Settings/CSettings.h"
#include "TextItemsFixture.h"
#include "support/GuiFixtures.h"

using tz::test::CActionsRecorder;
using tz::test::SSceneView;
using tz::test::tick;

namespace
{
QFont fieldFont(CSettings::SETTING_ID eFont)
{
    return CSettings::getInstance().value(eFont, QString()).value<QFont>();
}

int lineSpacing(CSettings::SETTING_ID eFont)
{
    return QFontMetrics(fieldFont(eFont)).lineSpacing();
}

// Words of the text repeated until the text is nLines lines' worth of a width.
QString textOfLines(const QString& strWord, double dLines, int nWidth, const QFont& font)
{
    const QFontMetrics metrics(font);
    const int nPerWord = metrics.horizontalAdvance(strWord) + metrics.horizontalAdvance(QLatin1Char(' '));
    const int nWords = qMax(1, int(dLines * nWidth / nPerWord));
    QStringList lst;
    for (int i = 0; i < nWords; ++i)
        lst << strWord;
    return lst.join(QLatin1Char(' '));
}

// Exposes the context-menu flag that the kit's editor sets while its menu is open.
class CTestDescr : public CThumbDescr
{
public:
    using CThumbDescr::CThumbDescr;
    void setInContextMenu(bool b) { m_bInContextMenu = b; }
};

// A name field (one bold line) and a description field (two lines) as a thumbnail has them, under a
// parent item that stands for the thumbnail.
struct SFields
{
    explicit SFields(QGraphicsScene& scene, int nWidth = 180)
    {
        pThumb = new QGraphicsRectItem(0, 0, nWidth + 20, 120);
        scene.addItem(pThumb);
        pName = new CTestDescr(pThumb, nWidth, &dOpacity, Qt::red, CSettings::SETTING_FONT_97, 1,
                               CSettings::SETTING_TEXT_ADD_NAME);
        pName->setPos(10, 10);
        pDescr = new CTestDescr(pThumb, nWidth, &dOpacity, Qt::red, CSettings::SETTING_FONT_96, 2,
                                CSettings::SETTING_TEXT_ADD_DESCRIPTION);
        pDescr->setPos(10, 40);
    }
    double dOpacity = 1.0;
    QGraphicsRectItem* pThumb = nullptr;
    CTestDescr* pName = nullptr;
    CTestDescr* pDescr = nullptr;
};

// The texts that the owner reads at each signal_StringChanged.
struct SCommits
{
    explicit SCommits(CThumbDescr* pField)
    {
        QObject::connect(pField, &CGraphicsTextEditWidget::signal_StringChanged,
                         [this, pField] { lstTexts << pField->text(); });
    }
    QStringList lstTexts;
};

QImage renderItem(QGraphicsItem& item, double dPainterOpacity = 1.0)
{
    const QRect rc = item.boundingRect().toAlignedRect();
    QImage img(rc.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.setOpacity(dPainterOpacity);
    painter.translate(-rc.topLeft());
    QStyleOptionGraphicsItem option;
    option.exposedRect = item.boundingRect();
    item.paint(&painter, &option, nullptr);
    return img;
}

// The darkest grey level among the pixels.
int darkest(const QImage& img, const QRect& rc)
{
    int nMin = 255;
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x)
            nMin = qMin(nMin, qGray(img.pixel(x, y)));
    return nMin;
}
} // namespace

class TextFieldsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tz::test::prepareSettingsServices()); }
};

TEST(BreakLongWords, BreaksAtTheRightPlaces)
{
    struct SCase
    {
        QString strIn;
        QList<int> lstPieces; // lengths of the pieces between line feeds
    };
    const QString strShortWords = QStringLiteral("abcd ").repeated(30); // 150 characters
    const SCase aCases[] = {
        {QString(250, QLatin1Char('x')), {112, 111, 27}},
        // The space at the 105th character is the first met after more than 100: it becomes the break.
        {strShortWords, {104, 45}},
        // A line feed starts the count again: the second line breaks after its own 112th character.
        {QString(100, QLatin1Char('y')) + QLatin1Char('\n') + QString(120, QLatin1Char('z')), {100, 112, 8}},
        {QStringLiteral("короткий текст"), {14}},
        {QString(), {0}},
    };
    for (const SCase& c : aCases)
    {
        const QString strOut = g_breakLongWords(c.strIn);
        QList<int> lstPieces;
        for (const QString& strPiece : strOut.split(QLatin1Char('\n')))
            lstPieces << strPiece.size();
        EXPECT_EQ(lstPieces, c.lstPieces) << c.strIn.left(20).toStdString();
        // Nothing is lost: the breaks only replace spaces or come between characters.
        QString strBack = strOut;
        strBack.remove(QLatin1Char('\n'));
        QString strIn = c.strIn;
        strIn.remove(QLatin1Char('\n'));
        EXPECT_EQ(strBack.remove(QLatin1Char(' ')), strIn.remove(QLatin1Char(' ')));
    }
}

TEST_F(TextFieldsTest, FittingTakesWholeWordsIntoTheLines)
{
    const QFont font = fieldFont(CSettings::SETTING_FONT_96);
    const int nWidth = 160;
    struct SCase
    {
        const char* szName;
        QString strText;
        int nLines;
        int nBreaks;
        bool bCut;
    };
    const SCase aCases[] = {
        {"one short line", QStringLiteral("Закат"), 2, 0, false},
        {"two lines' worth", textOfLines(QStringLiteral("море"), 1.6, nWidth, font), 2, 1, false},
        {"three lines' worth in two", textOfLines(QStringLiteral("море"), 2.9, nWidth, font), 2, 1, true},
        {"one word too wide", QString(60, QChar(0x0436)), 3, 2, true}, // ж
        {"Latin words", textOfLines(QStringLiteral("beach"), 1.5, nWidth, font), 3, 1, false},
        {"no words at all", QStringLiteral("!!! ... ???"), 2, 0, false},
        {"empty", QString(), 1, 0, false},
        {"no lines", textOfLines(QStringLiteral("море"), 3, nWidth, font), 0, 0, true},
    };
    for (const SCase& c : aCases)
    {
        const SFitResult fit = g_fitWords(c.strText, c.nLines, font, nWidth);
        EXPECT_EQ(fit.nBreaks, c.nBreaks) << c.szName;
        EXPECT_EQ(fit.bCut, c.bCut) << c.szName;
    }
}

TEST_F(TextFieldsTest, AFieldFitsItsTextAndFadesWhatDoesNotFit)
{
    QGraphicsScene scene;
    SFields fields(scene);
    const int nName = lineSpacing(CSettings::SETTING_FONT_97);
    const int nDescr = lineSpacing(CSettings::SETTING_FONT_96);
    const QFont fontName = fieldFont(CSettings::SETTING_FONT_97);

    // As built: lines × spacing + 4 per line, the full width.
    EXPECT_EQ(fields.pName->boundingRect(), QRectF(0, 0, 180, nName + 4));
    EXPECT_EQ(fields.pDescr->boundingRect(), QRectF(0, 0, 180, 2 * nDescr + 8));

    const QString strLongName = QStringLiteral("Прогулка по набережной Невы в белые ночи, июнь, Санкт-Петербург");
    ASSERT_GT(QFontMetrics(fontName).horizontalAdvance(strLongName), 180);
    fields.pName->setText(strLongName);
    EXPECT_TRUE(fields.pName->isCut());
    EXPECT_EQ(fields.pName->toolTip(), strLongName);
    EXPECT_EQ(fields.pName->text(), strLongName);
    EXPECT_EQ(fields.pName->displayText(), strLongName);
    EXPECT_EQ(fields.pName->boundingRect().height(), nName + 8);
    EXPECT_EQ(fields.pName->color(), QColor(51, 51, 51));
    // The end of the line is faded: lighter than its start.
    {
        const QImage img = renderItem(*fields.pName);
        const int h = img.height();
        EXPECT_LT(darkest(img, QRect(4, 0, 30, h)), 110);
        EXPECT_GT(darkest(img, QRect(img.width() - 14, 0, 8, h)), darkest(img, QRect(4, 0, 30, h)) + 60);
    }

    fields.pName->setText(QStringLiteral("Закат"));
    EXPECT_FALSE(fields.pName->isCut());
    {
        // A name that fits is drawn unfaded to its end.
        const QImage img = renderItem(*fields.pName);
        const int nTextEnd = 4 + QFontMetrics(fontName).horizontalAdvance(QStringLiteral("Закат"));
        EXPECT_LT(darkest(img, QRect(nTextEnd - 8, 0, 8, img.height())), 110);
    }

    const QFont fontDescr = fieldFont(CSettings::SETTING_FONT_96);
    fields.pDescr->setText(textOfLines(QStringLiteral("волна"), 2.9, 180, fontDescr));
    EXPECT_TRUE(fields.pDescr->isCut());
    EXPECT_EQ(fields.pDescr->boundingRect().height(), 2 * nDescr + 8);
    fields.pDescr->setText(QStringLiteral("Тихое утро"));
    EXPECT_FALSE(fields.pDescr->isCut());
    EXPECT_EQ(fields.pDescr->boundingRect().height(), nDescr + 8);
    fields.pDescr->setText(QString(80, QChar(0x0449))); // one word of щ, wider than the field
    EXPECT_TRUE(fields.pDescr->isCut());
    EXPECT_EQ(fields.pDescr->boundingRect().height(), 2 * nDescr + 8);

    // Narrowed, the same text takes the second line.
    fields.pDescr->setText(QStringLiteral("Тихое утро на озере"));
    const int nNeeded = QFontMetrics(fontDescr).horizontalAdvance(QStringLiteral("Тихое утро на озере "));
    EXPECT_EQ(fields.pDescr->boundingRect().height(), nDescr + 8);
    fields.pDescr->setWidth(nNeeded - 20);
    EXPECT_EQ(fields.pDescr->boundingRect().width(), nNeeded - 20);
    EXPECT_EQ(fields.pDescr->boundingRect().height(), 2 * nDescr + 8);
    EXPECT_EQ(fields.pDescr->textWidth(), nNeeded - 20);
}

TEST_F(TextFieldsTest, BadTextsFitWithoutHarm)
{
    QGraphicsScene scene;
    SFields fields(scene);
    const int nDescr = lineSpacing(CSettings::SETTING_FONT_96);
    const QString aTexts[] = {QString(5000, QLatin1Char('a')), QStringLiteral("слово ").repeated(900),
                              QStringLiteral("!!!"), QString(40, QLatin1Char('\n')), QStringLiteral("\t \t")};
    for (const QString& strText : aTexts)
    {
        fields.pDescr->setText(strText);
        EXPECT_EQ(fields.pDescr->text(), strText);
        EXPECT_GE(fields.pDescr->boundingRect().height(), nDescr + 8);
        EXPECT_LE(fields.pDescr->boundingRect().height(), 2 * nDescr + 8);
        const QImage img = renderItem(*fields.pDescr);
        EXPECT_FALSE(img.isNull());
    }
    EXPECT_TRUE(g_breakLongWords(QString(5000, QLatin1Char('a'))).count(QLatin1Char('\n')) >= 44);
}

TEST_F(TextFieldsTest, AnEmptyFieldShowsItsPlaceholderUntilClicked)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    SFields fields(sv.scene);
    SCommits commits(fields.pDescr);
    fields.pDescr->setText(QString());
    EXPECT_TRUE(fields.pDescr->isPlaceholderShown());
    EXPECT_EQ(fields.pDescr->text(), QString());
    EXPECT_EQ(fields.pDescr->displayText(), QStringLiteral("Добавить описание"));
    EXPECT_EQ(fields.pDescr->toolTip(), QString());
    EXPECT_EQ(fields.pDescr->color(), QColor(153, 153, 153));
    fields.pName->setText(QString());
    EXPECT_EQ(fields.pName->displayText(), QStringLiteral("Добавить имя фотографии"));

    // Grey text where the placeholder is drawn.
    {
        const QImage img = renderItem(*fields.pDescr);
        bool bGrey = false;
        for (int y = 0; y < img.height() && !bGrey; ++y)
            for (int x = 0; x < img.width() && !bGrey; ++x)
                bGrey = qGray(img.pixel(x, y)) < 200;
        EXPECT_TRUE(bGrey);
        EXPECT_GT(darkest(img, img.rect()), 140); // never darker than the grey itself
    }

    fields.pDescr->setFocus();
    EXPECT_TRUE(fields.pDescr->hasFocus());
    EXPECT_FALSE(fields.pDescr->isPlaceholderShown());
    EXPECT_EQ(fields.pDescr->toPlainText(), QString());
    // Escape in the emptied field undoes nothing: the placeholder never comes back as text.
    sv.key(Qt::Key_Escape);
    EXPECT_FALSE(fields.pDescr->hasFocus());
    EXPECT_TRUE(fields.pDescr->isPlaceholderShown());
    EXPECT_EQ(fields.pDescr->text(), QString());
    EXPECT_EQ(fields.pDescr->displayText(), QStringLiteral("Добавить описание"));
    EXPECT_EQ(fields.pDescr->color(), QColor(153, 153, 153));
    ASSERT_FALSE(commits.lstTexts.isEmpty());
    for (const QString& strText : commits.lstTexts)
        EXPECT_EQ(strText, QString());

    // Typed into, the field loses the placeholder's grey.
    fields.pDescr->setFocus();
    sv.type(QStringLiteral("Первый снег"));
    sv.key(Qt::Key_Return);
    EXPECT_EQ(fields.pDescr->text(), QStringLiteral("Первый снег"));
    EXPECT_EQ(fields.pDescr->color(), QColor(51, 51, 51));
    EXPECT_FALSE(fields.pDescr->isPlaceholderShown());
}

TEST_F(TextFieldsTest, EnterCommitsAndEscapeUndoesTheLastStep)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    SFields fields(sv.scene);
    fields.pName->setText(QStringLiteral("Море"));
    SCommits commits(fields.pName);

    // Enter commits what was typed.
    fields.pName->setFocus();
    QTextCursor end = fields.pName->textCursor();
    end.movePosition(QTextCursor::End);
    fields.pName->setTextCursor(end);
    sv.type(QStringLiteral(" и небо"));
    sv.key(Qt::Key_Enter);
    EXPECT_FALSE(fields.pName->hasFocus());
    EXPECT_EQ(fields.pName->text(), QStringLiteral("Море и небо"));
    EXPECT_EQ(commits.lstTexts, (QStringList{QStringLiteral("Море и небо"), QStringLiteral("Море и небо")}));
    EXPECT_EQ(fields.pName->textCursor().position(), 0);
    EXPECT_EQ(fields.pName->toolTip(), QStringLiteral("Море и небо"));

    // Two typed runs, then Escape: the last run goes, the first is committed.
    commits.lstTexts.clear();
    fields.pName->setFocus();
    end = fields.pName->textCursor();
    end.movePosition(QTextCursor::End);
    fields.pName->setTextCursor(end);
    sv.type(QStringLiteral(" вечером"));
    sv.key(Qt::Key_Home);
    sv.type(QStringLiteral("Zz"));
    EXPECT_EQ(fields.pName->toPlainText(), QStringLiteral("ZzМоре и небо вечером"));
    sv.key(Qt::Key_Escape);
    EXPECT_FALSE(fields.pName->hasFocus());
    EXPECT_EQ(fields.pName->text(), QStringLiteral("Море и небо вечером"));
    ASSERT_FALSE(commits.lstTexts.isEmpty());
    EXPECT_EQ(commits.lstTexts.last(), QStringLiteral("Море и небо вечером"));

    // Focus in and out without typing: one signal, the text as it was.
    commits.lstTexts.clear();
    fields.pName->setFocus();
    fields.pName->clearFocus();
    EXPECT_EQ(commits.lstTexts, QStringList{QStringLiteral("Море и небо вечером")});
}

TEST_F(TextFieldsTest, LeavingCommitsTheRawTextThenTheSimplifiedOne)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    SFields fields(sv.scene);
    fields.pDescr->setText(QStringLiteral("x"));
    SCommits commits(fields.pDescr);
    fields.pDescr->setFocus();
    QTextCursor cursor = fields.pDescr->textCursor();
    cursor.select(QTextCursor::Document);
    cursor.insertText(QStringLiteral("a  b\nc")); // as a paste puts it
    fields.pDescr->setTextCursor(cursor);
    sv.clickScene(QPointF(550, 350)); // a click on nothing takes the focus away
    EXPECT_FALSE(fields.pDescr->hasFocus());
    EXPECT_EQ(commits.lstTexts, (QStringList{QStringLiteral("a  b\nc"), QStringLiteral("a b c")}));
    EXPECT_EQ(fields.pDescr->text(), QStringLiteral("a b c"));

    // Only blanks: simplified to nothing, the placeholder comes back and the owner reads "".
    commits.lstTexts.clear();
    fields.pDescr->setFocus();
    cursor = fields.pDescr->textCursor();
    cursor.select(QTextCursor::Document);
    cursor.insertText(QStringLiteral("  \n "));
    fields.pDescr->clearFocus();
    EXPECT_EQ(commits.lstTexts, (QStringList{QStringLiteral("  \n "), QString()}));
    EXPECT_TRUE(fields.pDescr->isPlaceholderShown());
}

TEST_F(TextFieldsTest, TheFieldIgnoresRefreshesAndMenuFocusLossesWhileEdited)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    SFields fields(sv.scene);
    fields.pDescr->setText(QString());
    SCommits commits(fields.pDescr);
    fields.pDescr->setFocus();
    sv.type(QStringLiteral("Набираю"));
    fields.pDescr->setText(QStringLiteral("Из каталога"));
    fields.pDescr->setText(QString());
    EXPECT_EQ(fields.pDescr->toPlainText(), QStringLiteral("Набираю"));
    EXPECT_FALSE(fields.pDescr->isPlaceholderShown());

    // The context menu takes the focus: nothing committed, the actions stay off, still editing.
    const int nActions = actions.m_lstFlags.size();
    fields.pDescr->setInContextMenu(true);
    fields.pDescr->clearFocus();
    EXPECT_TRUE(commits.lstTexts.isEmpty());
    EXPECT_EQ(actions.m_lstFlags.size(), nActions);
    EXPECT_TRUE(fields.pDescr->isEditing());
    EXPECT_EQ(fields.pDescr->zValue(), 101);
    // Back from the menu, the editing ends as usual, the typing still counted as a change.
    fields.pDescr->setFocus();
    sv.key(Qt::Key_Return);
    EXPECT_EQ(commits.lstTexts, (QStringList{QStringLiteral("Набираю"), QStringLiteral("Набираю")}));
    EXPECT_FALSE(fields.pDescr->isEditing());
}

TEST_F(TextFieldsTest, FocusSwitchesTheFramesActionsAndRaisesTheThumbnail)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    SFields fields(sv.scene);
    QList<double> lstZAtCommand;
    CActionsRecorder actions([&] { lstZAtCommand << fields.pName->zValue(); });
    fields.pName->setText(QStringLiteral("Закат"));
    QSignalSpy spyFocus(fields.pName, &CGraphicsTextItem::signal_gotFocus);

    fields.pName->setFocus();
    EXPECT_EQ(actions.m_lstFlags, QList<bool>{false}); // run inside setFocus: synchronous
    EXPECT_EQ(actions.m_lstData, QList<void*>{nullptr});
    EXPECT_EQ(fields.pName->zValue(), 101);
    EXPECT_EQ(fields.pThumb->zValue(), 101);
    EXPECT_TRUE(fields.pName->isEditing());
    ASSERT_EQ(spyFocus.count(), 1);
    EXPECT_TRUE(spyFocus.at(0).at(0).toBool());
    // While edited the field is the editor, sized by its text.
    EXPECT_EQ(fields.pName->boundingRect(), fields.pName->CGraphicsEdit::boundingRect());

    fields.pName->clearFocus();
    EXPECT_EQ(actions.m_lstFlags, (QList<bool>{false, true}));
    EXPECT_EQ(fields.pName->zValue(), 1);
    EXPECT_EQ(fields.pThumb->zValue(), 1);
    ASSERT_EQ(spyFocus.count(), 2);
    EXPECT_FALSE(spyFocus.at(1).at(0).toBool());
    EXPECT_EQ(lstZAtCommand.size(), 2);

    // A field without a parent raises itself only.
    auto* pLone = new CThumbDescr(nullptr, 120, nullptr, Qt::black, CSettings::SETTING_FONT_96, 1,
                                  CSettings::SETTING_TEXT_ADD_NAME);
    sv.scene.addItem(pLone);
    pLone->setFocus();
    EXPECT_EQ(pLone->zValue(), 101);
    pLone->clearFocus();
    EXPECT_EQ(pLone->zValue(), 1);
}

TEST_F(TextFieldsTest, TheHoverFrameFadesInAndOutInTenTicks)
{
    QGraphicsScene scene;
    SFields fields(scene);
    CThumbDescr* pField = fields.pName;
    pField->setText(QStringLiteral("Закат"));
    auto hoverEnter = [&]
    {
        QGraphicsSceneHoverEvent e(QEvent::GraphicsSceneHoverEnter);
        scene.sendEvent(pField, &e);
    };
    auto hoverLeave = [&]
    {
        QGraphicsSceneHoverEvent e(QEvent::GraphicsSceneHoverLeave);
        scene.sendEvent(pField, &e);
    };

    hoverEnter();
    EXPECT_TRUE(pField->isHovered());
    for (int i = 1; i <= 9; ++i)
    {
        tick(1);
        EXPECT_NEAR(pField->hoverProgress(), i / 10.0, 1e-9);
    }
    tick(1);
    EXPECT_EQ(pField->hoverProgress(), 1.0);
    tick(3); // disconnected: nothing moves
    EXPECT_EQ(pField->hoverProgress(), 1.0);

    hoverLeave();
    tick(9);
    EXPECT_NEAR(pField->hoverProgress(), 0.1, 1e-9);
    tick(1);
    EXPECT_EQ(pField->hoverProgress(), 0.0);
    tick(2);
    EXPECT_EQ(pField->hoverProgress(), 0.0);

    // Leaving before the first tick, then coming back at the edge of the fade-out: one step per tick,
    // never outside 0..1.
    hoverEnter();
    hoverLeave();
    tick(1);
    EXPECT_EQ(pField->hoverProgress(), 0.0);
    hoverEnter();
    tick(10);
    EXPECT_EQ(pField->hoverProgress(), 1.0);
    hoverLeave();
    tick(9);
    hoverEnter();
    hoverLeave();
    hoverEnter();
    const double dBefore = pField->hoverProgress();
    tick(1);
    EXPECT_NEAR(pField->hoverProgress(), dBefore + 0.1, 1e-9);
    tick(20);
    EXPECT_EQ(pField->hoverProgress(), 1.0);

    // The frame is drawn in the colour of setting 72 at the hover's opacity.
    const QImage img = renderItem(*pField);
    EXPECT_EQ(QColor(img.pixel(img.width() / 2, 0)), QColor(200, 200, 200));
}

TEST_F(TextFieldsTest, TheOwnersOpacityIsReadAtEveryPaint)
{
    QGraphicsScene scene;
    SFields fields(scene);
    fields.pName->setText(QStringLiteral("Закат"));
    fields.dOpacity = 1.0;
    const int nFull = darkest(renderItem(*fields.pName), QRect(4, 4, 30, 8));
    fields.dOpacity = 0.0;
    const QImage imgNone = renderItem(*fields.pName);
    EXPECT_EQ(darkest(imgNone, imgNone.rect()), 255);
    fields.dOpacity = 0.5;
    const int nHalf = darkest(renderItem(*fields.pName), QRect(4, 4, 30, 8));
    EXPECT_LT(nFull, nHalf);
    EXPECT_LT(nHalf, 255);

    // Without an opacity value the painter's own opacity holds.
    CThumbDescr lone(nullptr, 180, nullptr, Qt::black, CSettings::SETTING_FONT_97, 1, CSettings::SETTING_TEXT_ADD_NAME);
    lone.setText(QStringLiteral("Закат"));
    EXPECT_EQ(darkest(renderItem(lone, 0.0), QRect(0, 0, 180, 10)), 255);
    EXPECT_EQ(darkest(renderItem(lone, 1.0), QRect(4, 4, 30, 8)), nFull);
}

TEST_F(TextFieldsTest, TheWheelScrollsTheListUnlessTheFieldIsEdited)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    SFields fields(sv.scene);
    fields.pDescr->setText(QStringLiteral("Строка первая\nстрока вторая\nстрока третья"));
    QGraphicsSceneWheelEvent wheel(QEvent::GraphicsSceneWheel);
    wheel.setDelta(-120);
    wheel.setOrientation(Qt::Vertical);
    wheel.setAccepted(true);
    sv.scene.sendEvent(fields.pDescr, &wheel);
    EXPECT_FALSE(wheel.isAccepted());

    fields.pDescr->setFocus();
    QTextCursor start = fields.pDescr->textCursor();
    start.setPosition(0);
    fields.pDescr->setTextCursor(start);
    wheel.setAccepted(false);
    sv.scene.sendEvent(fields.pDescr, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(fields.pDescr->textCursor().blockNumber(), 1);
}
