// The viewer window: its shortcuts and the commands they send, the new list's strip, button, property and
// title tint, the information labels, the tag line, the auto-hiding panels with the 50-pixel rule, and the
// first viewer's full screen.

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

#include "Gui/CToolButton.h"
#include "Viewer/Frame/CColorSurface.h"
#include "Viewer/Frame/CFilmStrip.h"
#include "Viewer/Frame/CViewScene.h"
#include "ViewerFrameFixture.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "tools/Utils.h"

using tz::test::CLoggingSwitch;
using tz::test::CMessageCapture;
using tz::test::SSent;

namespace
{
class ViewerFrame : public tz::test::CViewerFrameTest
{
};
} // namespace

// Works through a table with a fresh viewer for each row, then walks one viewer through its list,
// and last tries the zoom keys on a shown window. The actions are triggered directly, so no key
// events or keyboard focus are needed.
TEST_F(ViewerFrame, EveryShortcutReachesItsTarget)
{
    struct SCase
    {
        QString strKey;
        QList<SSent> lstSent;
        bool bCloses;
    };
    // The viewer opens at index 1, so the current picture has id 2. Rows with {2} expect the
    // current picture alone, rows with {1, 2, 3} the whole list, and Esc sends nothing but closes.
    const QList<SCase> lstCases{
        {QStringLiteral("Ctrl+R"), {{34, true, {2}}}, false},
        {QStringLiteral("Ctrl+Shift+R"), {{35, true, {2}}}, false},
        {QStringLiteral("Ctrl+M"), {{36, true, {2}}}, false},
        {QStringLiteral("Ctrl+P"), {{11, true, {2}}}, false},
        {QStringLiteral("Enter"), {{2, true, {1, 2, 3}}}, true},
        {QStringLiteral("Return"), {{2, true, {1, 2, 3}}}, true},
        {QStringLiteral("Ctrl+E"), {{6, true, {1, 2, 3}}}, true},
        {QStringLiteral("Ctrl+S"), {{7, true, {1, 2, 3}}}, false},
        {QStringLiteral("Ctrl+D"), {{20, true, {2}}}, false},
        {QStringLiteral("Esc"), {}, true},
    };
    for (const SCase& c : lstCases)
    {
        // The record outlives the frames, so without this a row would also see the commands of the
        // rows before it.
        m_lstSent.clear();
        viewer(photos(3), 1);
        QAction* pAction = shortcut(c.strKey);
        ASSERT_NE(pAction, nullptr) << c.strKey.toStdString();
        pAction->trigger();
        EXPECT_EQ(m_lstSent, c.lstSent) << c.strKey.toStdString();
        // A closing frame is deleted through a deferred event. Unless it is sent here, m_pFrame
        // would still be set and the next check would take the viewer for an open one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(m_pFrame.isNull(), c.bCloses) << c.strKey.toStdString();
        // Removes the viewers that stay open; for one that has closed the pointer is null and the
        // delete does nothing.
        delete m_pFrame.data();
    }

    // Moving through the list.
    viewer(photos(4), 1);
    // The steps build on each other and their order matters: from picture 2 the keys lead to 3, 4,
    // 3, 2, then to the last, 4, and to the first, 1.
    const QList<std::pair<QString, int>> lstSteps{
        {QStringLiteral("PgDown"), 3},    {QStringLiteral("Space"), 4}, {QStringLiteral("PgUp"), 3},
        {QStringLiteral("Backspace"), 2}, {QStringLiteral("End"), 4},   {QStringLiteral("Home"), 1},
    };
    for (const auto& [strKey, nId] : lstSteps)
    {
        ASSERT_NE(shortcut(strKey), nullptr) << strKey.toStdString();
        shortcut(strKey)->trigger();
        EXPECT_EQ(current(), nId) << strKey.toStdString();
    }

    // The zoom keys act on the picture view.
    VIEWER::CMainView* pView = m_pFrame->mainView();
    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
    shortcut(QStringLiteral("Ctrl+Alt+0"))->trigger();
    // Zooming is animated, so the factor is read only after the animation ends; earlier it could
    // be some value on the way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pView->isAnimating(); }, 5000));
    EXPECT_FALSE(pView->isFitted());
    EXPECT_NEAR(pView->zoomFactor(), 1.0, 1e-6);
    shortcut(QStringLiteral("Ctrl+0"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pView->isAnimating(); }, 5000));
    EXPECT_TRUE(pView->isFitted());
    for (const QString& strKey : {QStringLiteral("Ctrl+="), QStringLiteral("Ctrl++")})
    {
        // Both spellings of the zoom-in key start from the fitted size, so the second is not
        // measured from what the first left.
        shortcut(QStringLiteral("Ctrl+0"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pView->isAnimating(); }, 5000));
        const double dFit = pView->zoomFactor();
        shortcut(strKey)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pView->isAnimating(); }, 5000));
        EXPECT_GT(pView->zoomFactor(), dFit) << strKey.toStdString();
        shortcut(QStringLiteral("Ctrl+-"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pView->isAnimating(); }, 5000));
        // Zooming out again need not land exactly on the fitted factor; it only has to stay below
        // one and a half times it.
        EXPECT_LT(pView->zoomFactor(), dFit * 1.5);
    }
}

// Loads several lists into one and the same frame, so that it shows the state being replaced and
// not just set up once. A single picture leaves the slide show button disabled, three enable it.
TEST_F(ViewerFrame, ANewListSetsTheStripTheSlideShowButtonThePropertyAndTheTint)
{
    VIEWER::CFrame* pFrame = viewer(photos(1));
    EXPECT_FALSE(child<QToolButton>("toolButton_slideshow_play")->isEnabled());
    EXPECT_FALSE(pFrame->property("__skipWndRestore").toBool());
    VIEWER::OPEN_DATA data;
    data.lstImages = photos(3);
    // Counted from zero, so this is the picture with id 3.
    data.nCurrent = 2;
    data.bSkipWndRestore = true;
    ASSERT_TRUE(pFrame->loadImages(&data));
    EXPECT_TRUE(child<QToolButton>("toolButton_slideshow_play")->isEnabled());
    EXPECT_TRUE(pFrame->property("__skipWndRestore").toBool());
    EXPECT_EQ(current(), 3);
    // Null data is refused with false, and the frame is still usable for the loads below.
    EXPECT_FALSE(pFrame->loadImages(nullptr));

    struct STint
    {
        int nRoot;
        QColor color;
    };
    // The number 9 marks the row that gets no folder at all and so the grey tint. The import root
    // shares the desktop's colour, but loading it also logs an assertion.
    const QList<STint> lstTints{
        {COvideraDB::FT_DESKTOP, QColor(72, 99, 146)},
        {COvideraDB::FT_EVENTS, QColor(92, 50, 107)},
        {COvideraDB::FT_CALENDAR, QColor(46, 115, 43)},
        {COvideraDB::FT_KEYWORDS, QColor(117, 86, 41)},
        {9, QColor(135, 135, 135)},
        {COvideraDB::FT_IMPORT, QColor(72, 99, 146)},
    };
    // The catalogue lives through the whole loop, so each folder gets an id of its own.
    quint64 nFolder = 700;
    for (const STint& t : lstTints)
    {
        SMetaFolderData meta;
        if (t.nRoot != 9)
        {
            catalog().addFolder(nFolder, QStringLiteral("f"), QString(), {quint64(t.nRoot)});
            meta.lstFolders << CContentProvider::getInstance().folderItem(
                nFolder++, CContentProvider::getInstance().rootFolders(t.nRoot));
        }
        data.flMetaBack = MetaFolderContainer(new CMetaFolder(meta), false);
        CLoggingSwitch logging;
        // Made anew for each row, so the assertion logged for one root cannot count for another.
        CMessageCapture capture;
        ASSERT_TRUE(pFrame->loadImages(&data));
        QColor expected = t.color;
        // The tint table holds opaque colours, while the panel carries them at an opacity of 0.52.
        expected.setAlphaF(0.52f);
        EXPECT_EQ(child<CColorSurface>("panel_top_1")->color(), expected) << t.nRoot;
        // An equality and not a plain check, so it fails both when the import root logs nothing
        // and when another root logs an assertion.
        EXPECT_EQ(capture.contains(QStringLiteral("ASSERT(")), t.nRoot == COvideraDB::FT_IMPORT) << t.nRoot;
    }
}

// Shows a picture that has everything, then loads one that has nothing into the same frame, so
// that texts, dimming and the star must also be taken back. Names with markup in them tell whether
// a label escapes its text or shows it as it is.
TEST_F(ViewerFrame, TheLabelsDescribeTheCurrentPicture)
{
    QList<ImageItemContainer> lstImages = photos(12);
    m_pTagged->m_mapTags.insert(3, {QStringLiteral("R&D <b>"), QStringLiteral("море")});
    catalog().setImageMetadata(3, QLM::MF_DESCRIPTION, QStringLiteral("R&D <b>жирно</b>"));
    catalog().setImageMetadata(3, QLM::MF_RATING, QStringLiteral("1"));
    catalog().setImageMetadata(3, QLM::MF_FILE_SIZE, QStringLiteral("730997"));
    // Index 2 of twelve is picture 3, which is where the "3" and "12" looked for below come from.
    VIEWER::CFrame* pFrame = viewer(lstImages, 2, albums({QStringLiteral("A"), QStringLiteral("<img src=x>")}));

    const QString strAlbum = child<QLabel>("label_album_descr")->text();
    // The album names are joined with " + " and must be escaped: "<img src=x>" has to appear as
    // "&lt;img src=x&gt;", not as a tag.
    for (const QString& strPart : {QStringLiteral("3"), QStringLiteral("12"), QStringLiteral("в альбомах"),
                                   QStringLiteral("A + &lt;img src=x&gt;")})
        EXPECT_TRUE(strAlbum.contains(strPart)) << strAlbum.toStdString() << " / " << strPart.toStdString();
    EXPECT_FALSE(strAlbum.contains(QStringLiteral("<img")));
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("p3.jpg"));
    EXPECT_EQ(child<QLabel>("label_foto_name")->text(), QStringLiteral("p3.jpg"));
    EXPECT_FLOAT_EQ(child<QLabel>("label_foto_name")->palette().color(QPalette::Text).alphaF(), 1.0f);
    EXPECT_EQ(child<QLabel>("label_filename")->text().contains(QStringLiteral("p3.jpg")), true);
    // The file's size in the program's own units, from the stored byte count.
    EXPECT_TRUE(child<QLabel>("label_filesize")->text().contains(g_sizeToString(730997)))
        << child<QLabel>("label_filesize")->text().toStdString();
    EXPECT_EQ(child<QLabel>("label_tags_lbl")->text(), QStringLiteral("Метки: "));
    // Taken from the picture itself, because the catalogue hands the tags out in reverse and the
    // label has to follow the order that tags() gives.
    EXPECT_EQ(child<QLabel>("label_tags")->text(), lstImages[2]->tags().join(QStringLiteral(", ")));
    EXPECT_TRUE(child<QLabel>("label_tags")->text().contains(QStringLiteral("R&D <b>")));
    // Tags are not escaped as the albums are; the plain text format is what keeps "<b>" from being
    // read as markup.
    EXPECT_EQ(child<QLabel>("label_tags")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(child<QLabel>("label_tags")->isHidden());
    EXPECT_EQ(child<QLabel>("label_descr")->text(), QStringLiteral("Описание: "));
    // The label's own text is just the caption; the description travels unescaped in this
    // property.
    EXPECT_EQ(child<QLabel>("label_descr")->property("__alter_txt").toString(), QStringLiteral("R&D <b>жирно</b>"));
    EXPECT_TRUE(child<QPushButton>("pb_Favor")->isChecked());
    EXPECT_EQ(child<QPushButton>("pb_Favor")->toolTip(), QStringLiteral("Разлюбить"));
    for (QWidget* pw : {static_cast<QWidget*>(child<QLabel>("label_foto_name")),
                        static_cast<QWidget*>(child<QLabel>("label_album_descr")),
                        static_cast<QWidget*>(child<QLabel>("label_filename")),
                        static_cast<QWidget*>(child<QLabel>("label_filedate"))})
        EXPECT_FALSE(pw->isHidden()) << pw->objectName().toStdString();

    // A picture without a name, tags or description, not a favourite.
    catalog().addImage(40, QString(), m_oDir.path() + QStringLiteral("/p1.jpg"), 1);
    VIEWER::OPEN_DATA data;
    data.lstImages << CContentProvider::getInstance().imageItem(40);
    ASSERT_TRUE(pFrame->loadImages(&data));
    EXPECT_EQ(child<QLabel>("label_foto_name")->text(), QStringLiteral("Без названия"));
    // A placeholder is drawn at about 0.3 opacity, against 1.0 for the real name above; the same
    // holds for the tags and the description below.
    EXPECT_NEAR(child<QLabel>("label_foto_name")->palette().color(QPalette::Text).alphaF(), 0.3, 0.01);
    EXPECT_EQ(child<QLabel>("label_tags_lbl")->text(), QStringLiteral("Метки отсутствуют"));
    EXPECT_NEAR(child<QLabel>("label_tags_lbl")->palette().color(QPalette::WindowText).alphaF(), 0.3, 0.01);
    EXPECT_TRUE(child<QLabel>("label_tags")->isHidden());
    EXPECT_EQ(child<QLabel>("label_descr")->text(), QStringLiteral("Описание отсутствует"));
    EXPECT_NEAR(child<QLabel>("label_descr")->palette().color(QPalette::WindowText).alphaF(), 0.3, 0.01);
    EXPECT_FALSE(child<QPushButton>("pb_Favor")->isChecked());
    EXPECT_EQ(child<QPushButton>("pb_Favor")->toolTip(), QStringLiteral("Сделать эту имзел любимой"));
    // The stem without its ending rules out the singular as well as the plural form.
    EXPECT_EQ(child<QLabel>("label_album_descr")->text().contains(QStringLiteral("в альбом")), false);
}

// Uses two bare labels without a viewer. The count label is empty and hidden while the tags fit,
// and shows "+n" once the line is too narrow.
TEST_F(ViewerFrame, TheTagLineCountsTheTagsThatDoNotFit)
{
    QLabel tags;
    QLabel count;
    tags.setText(QStringLiteral("один, два, три, четыре, пять, шесть, семь"));
    // The size hint has room for the full text, so the calculator must start with nothing to
    // count.
    tags.resize(tags.sizeHint());
    tags.show();
    count.show();
    auto* pCalc = new VIEWER::CTagsCalculator(&tags, &count);
    Q_UNUSED(pCalc);
    EXPECT_TRUE(count.text().isEmpty());
    EXPECT_TRUE(count.isHidden());

    const QFontMetrics metrics(tags.font());
    // Room for about two of the seven tags, which would leave five. The checks accept three to
    // five, since the exact cut depends on the font's measures.
    tags.resize(metrics.boundingRect(QStringLiteral("один, два")).width(), tags.height());
    QCoreApplication::processEvents();
    ASSERT_TRUE(count.text().startsWith(QLatin1Char('+'))) << count.text().toStdString();
    // Drops the plus sign, so "+5" gives 5.
    const int nHidden = count.text().mid(1).toInt();
    EXPECT_GE(nHidden, 3);
    EXPECT_LE(nHidden, 5);
    EXPECT_FALSE(count.isHidden());

    // Ten pixels more than the text needs, so the count must vanish again and not keep its last
    // value.
    tags.resize(tags.sizeHint().width() + 10, tags.height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(count.text().isEmpty());
    EXPECT_TRUE(count.isHidden());
}

// First checks which interval the setting gives, then drives the hiding by hand with a fake
// pointer and counts the signals that show or hide the panels. The later parts rely on the state
// the earlier ones leave, so their order matters.
TEST_F(ViewerFrame, ThePanelsHideWhileThePointerRestsOverThePicture)
{
    // An unset value gives 3000 ms. Zero, a negative number and a text that is no number give 500,
    // while 700 is taken as it is.
    for (const auto& [value, nInterval] : QList<std::pair<QVariant, int>>{{QVariant(), 3000},
                                                                          {QVariant(0), 500},
                                                                          {QVariant(-5), 500},
                                                                          {QVariant(QStringLiteral("abc")), 500},
                                                                          {QVariant(700), 700}})
    {
        setViewerSetting(QStringLiteral("__autohide_timeout"), value);
        VIEWER::CFrame* pFrame = viewer(photos(1));
        auto* pTimer = pFrame->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        // The frame may own several timers and they are not looked up by name, so the right one is
        // known by being single-shot, active and of the expected interval.
        QList<QTimer*> lstTimers = pFrame->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        bool bFound = false;
        for (QTimer* p : lstTimers)
            bFound = bFound || (p->isSingleShot() && p->interval() == nInterval && p->isActive());
        EXPECT_TRUE(bFound) << nInterval;
        Q_UNUSED(pTimer);
        delete m_pFrame.data();
    }
    // The rests below are the rest timer's own timeouts, sent to it one by one: its interval lies far beyond
    // the test's run, so that no rest comes from the clock while the pointer is being placed.
    constexpr int c_nNeverMs = 3600 * 1000;
    setViewerSetting(QStringLiteral("__autohide_timeout"), c_nNeverMs);
    VIEWER::CFrame* pFrame = viewer(photos(2));
    // The unusual interval set above is what singles out the rest timer here.
    QTimer* pRest = nullptr;
    for (QTimer* p : pFrame->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (p->isSingleShot() && p->interval() == c_nNeverMs)
            pRest = p;
    ASSERT_NE(pRest, nullptr);
    // QTimer's timeout is a private signal that cannot be emitted from outside, so it is invoked
    // by name. Unlike a real expiry this does not stop the timer, so isActive() afterwards shows
    // what the frame itself did with it.
    const auto rest = [pRest] { QMetaObject::invokeMethod(pRest, "timeout", Qt::DirectConnection); };
    QSignalSpy spy(pFrame, SIGNAL(signal_showAutohidedBars(bool)));
    // Counts the emissions with false, those that hide, since the spy was last cleared.
    const auto hides = [&spy]
    {
        int n = 0;
        for (const QList<QVariant>& args : spy)
            n += args.at(0).toBool() ? 0 : 1;
        return n;
    };
    pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pFrame));
    ASSERT_TRUE(QTest::qWaitForWindowActive(pFrame));
    QWidget* pViewport = pFrame->mainView()->viewport();
    QPoint ptPointer = pViewport->mapToGlobal(pViewport->rect().center());
    // Holds the variable by reference, so assigning to ptPointer below is enough to move the
    // pointer.
    g_setPointerStateSource([&ptPointer] { return SPointerState{ptPointer, Qt::NoButton}; });
    // The activation shows the panels after a moment (its timer goes once it has): that show is over.
    const auto activationPending = [pFrame]
    {
        for (QTimer* p : pFrame->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (p->isSingleShot() && p->interval() == 300)
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !activationPending(); }, 20000));
    ASSERT_GE(spy.size(), 1);
    EXPECT_TRUE(spy.last().at(0).toBool());
    spy.clear();

    // Over a panel the panels stay, and the timer keeps trying.
    ptPointer = child<QWidget>("panel_bottom")->mapToGlobal(child<QWidget>("panel_bottom")->rect().center());
    // Twice, so that a first rest that was turned down does not change what the second one does.
    for (int i = 0; i < 2; ++i)
    {
        rest();
        EXPECT_EQ(hides(), 0);
        EXPECT_TRUE(child<QWidget>("panel_bottom")->isVisible());
        EXPECT_TRUE(pRest->isActive());
    }
    // With the settings button held, neither.
    ptPointer = pViewport->mapToGlobal(pViewport->rect().center());
    // Sets the pressed state without a click, so nothing opens. The pointer is already over the
    // picture, which leaves the button as the only reason to keep the panels.
    child<QPushButton>("pushButton_settings")->setDown(true);
    rest();
    EXPECT_EQ(hides(), 0);
    EXPECT_TRUE(pRest->isActive());
    child<QPushButton>("pushButton_settings")->setDown(false);

    // Over the picture they go, and the timer rests until the pointer moves.
    rest();
    ASSERT_EQ(hides(), 1);
    EXPECT_FALSE(spy.last().at(0).toBool());
    EXPECT_FALSE(pRest->isActive());
    EXPECT_FALSE(child<QWidget>("panel_bottom")->isVisible());
    EXPECT_FALSE(child<CColorSurface>("panel_top_1")->isVisible());
    EXPECT_FALSE(child<QWidget>("panel_top_2")->isVisible());
    spy.clear();

    // The first move records the place; exactly 50 pixels away is still a rest, 51 brings them back.
    const QPoint ptStart = ptPointer;
    // The event's own position stays at (10, 10) throughout; what changes between the events is
    // the place given by the fake pointer source.
    sendMouse(pFrame, QEvent::MouseButtonPress, QPoint(10, 10));
    EXPECT_TRUE(pRest->isActive());
    // An offset of (30, 40) is exactly 50 long, as 900 + 1600 = 2500, so it tests the limit itself
    // along a slanted line.
    ptPointer = ptStart + QPoint(30, 40);
    sendMouse(pFrame, QEvent::MouseButtonRelease, QPoint(10, 10));
    EXPECT_EQ(spy.size(), 0);
    // The distance counts from the recorded start, not from the last place: from (30, 40) to (51,
    // 0) is only about 45 pixels, which would not be enough.
    ptPointer = ptStart + QPoint(51, 0);
    sendMouse(pFrame, QEvent::MouseButtonPress, QPoint(10, 10));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.last().at(0).toBool());
    EXPECT_TRUE(child<QWidget>("panel_bottom")->isVisible());

    // Hidden again, a click on the star shows them at once.
    rest();
    ASSERT_FALSE(child<QWidget>("panel_bottom")->isVisible());
    spy.clear();
    child<QPushButton>("pb_Favor")->click();
    ASSERT_GE(spy.size(), 1);
    EXPECT_TRUE(spy.first().at(0).toBool());
    // The click has also sent its command, the same number that Ctrl+D sends.
    EXPECT_EQ(m_lstSent.last().nCmd, 20);
}

// Follows three viewers in a row: the first ever, the one after a full-screen close, and the one
// after a windowed close.
TEST_F(ViewerFrame, TheFirstViewerEverOpensFullScreen)
{
    // Undoes what SetUp stored, as otherwise this viewer would not count as the first.
    settings().setValue(CSettings::SETTING_SEEN_VIEWER, QString(), false);
    ASSERT_FALSE(settings().value(CSettings::SETTING_SEEN_VIEWER, QString()).toBool());
    // Made directly, because viewer() would also resize the frame before its state is looked at.
    m_pFrame = new VIEWER::CFrame;
    VIEWER::CFrame* pFrame = m_pFrame;
    EXPECT_TRUE(pFrame->isFullScreen());
    // Already stored by the constructor, so the next viewer's full screen can no longer come from
    // being the first.
    EXPECT_TRUE(settings().value(CSettings::SETTING_SEEN_VIEWER, QString()).toBool());
    EXPECT_TRUE(child<QToolButton>("toolButton_fullscreen_on")->isHidden());
    EXPECT_FALSE(child<QToolButton>("toolButton_fullscreen_off")->isHidden());
    // Closed full screen, the next viewer takes the saved state of its group; windowed, it stays windowed.
    pFrame->close();
    // From here on pFrame points to a deleted frame; only m_pFrame may be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(m_pFrame.isNull());
    m_pFrame = new VIEWER::CFrame;
    EXPECT_TRUE(m_pFrame->isFullScreen());
    // Leaving full screen must also swap the two buttons, so that the one for entering it is
    // offered again.
    m_pFrame->slot_showNormal();
    EXPECT_FALSE(m_pFrame->isFullScreen());
    EXPECT_FALSE(child<QToolButton>("toolButton_fullscreen_on")->isHidden());
    EXPECT_TRUE(child<QToolButton>("toolButton_fullscreen_off")->isHidden());
    m_pFrame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_pFrame = new VIEWER::CFrame;
    EXPECT_FALSE(m_pFrame->isFullScreen());
}

// Calls slots on a frame that has no current picture: they have to log an assertion and send no
// command.
TEST_F(ViewerFrame, BadInputOnlyLogs)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    // A list that failed to load: nothing is current.
    VIEWER::CFrame* pFrame = viewer({});
    QMetaObject::invokeMethod(pFrame, "slot_FavorClicked", Q_ARG(bool, true));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    // Cleared so that the next check cannot pass on the message of the previous slot.
    capture.clear();
    pFrame->slot_updateLabels();
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_TRUE(m_lstSent.isEmpty());
    // The editor command with an empty list only closes.
    pFrame->slot_runEditor();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_pFrame.isNull());
    EXPECT_TRUE(m_lstSent.isEmpty());
}

// Checks nothing by itself: it saves one image with the panels and one without, and is skipped
// unless a folder for the images is set.
TEST_F(ViewerFrame, Look)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "only for a person to look at";
    QList<ImageItemContainer> lstImages;
    // Larger than those of photos(), whose 64 by 48 pixels would be poor to look at in a window of
    // this size.
    for (int i = 1; i <= 6; ++i)
        lstImages << photo(quint64(i), QSize(1600, 1200));
    m_pTagged->m_mapTags.insert(2, {QStringLiteral("море"), QStringLiteral("лето"), QStringLiteral("семья")});
    catalog().setImageMetadata(2, QLM::MF_DESCRIPTION, QStringLiteral("Вечер на берегу"));
    // Ten minutes, so that the panels do not hide by themselves before the first image is taken.
    setViewerSetting(QStringLiteral("__autohide_timeout"), 600000);
    VIEWER::CFrame* pFrame = viewer(lstImages, 1, albums({QStringLiteral("Отпуск")}));
    pFrame->resize(1280, 800);
    tz::test::grabWidget(pFrame, QStringLiteral("viewer_panels_shown"));
    QMetaObject::invokeMethod(pFrame, "_showAutohidedBars", Q_ARG(bool, true));
    // Sends the frame's own signal to hide the panels without a pointer or a timer, then leaves
    // them 600 ms to go before the second image.
    emit pFrame->signal_showAutohidedBars(false);
    QTest::qWait(600);
    tz::test::grabWidget(pFrame, QStringLiteral("viewer_panels_hidden"));
}
