// The archive frame over the catalogue's type-7 folders, with a client of its own against the local file
// host: the construction (title, menu, first show and state), the mirror and the list texts, choosing
// archives, copying the link, the filter, closing, and the sign-in and service failures. With TZ_GRAB_DIR
// the frame is saved as a picture over three archives of five pictures each.

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "Browser/List/CImageViewer.h"
#include "Browser/List/CListGraphicsView.h"
#include "CGUIControls.h"
#include "CGuiTools.h"
#include "CSmallWidgets.h"
#include "DB/COvideraDB.h"
#include "Integration/PeltoArchive/CFrame.h"
#include "Integration/PeltoArchive/CTree.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "Trees/CModel.h"
#include "support/FakeServices.h"
#include "support/PictureFixtures.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using INTEGRATION::PELTO_ARCHIVE::CFrame;
using INTEGRATION::PELTO_ARCHIVE::CTree;

namespace
{
// Kept as narrow UTF-8 literals, so each comparison goes through QString::fromUtf8. This one is
// expected when the mirror reports that archives are there, the other when it reports none; their
// word wrap differs too, on for this long sentence and off for the short one.
const char c_szChooseText[] = "Выберите архив из списка, для того чтобы просмотреть содержимое и его адрес на сервисе";
const char c_szNoArchives[] = "Нет загруженных архивов";

CSettings& store()
{
    return initialisedSettings();
}

// Counts its sign-ins and what it reported; a frame's client is out of reach until the frame is built.
class CCountingClient : public CTarvikImzelProcess
{
public:
    explicit CCountingClient(int nOperation) : CTarvikImzelProcess(nOperation)
    {
        ++s_nMade;
        // Connected in the constructor, before the frame can start the client, so that an early
        // signal is recorded too.
        connect(this, &CTarvikImzelProcess::signal_Auth, this, [](bool b) { s_lstAuth << b; });
        connect(this, &CTarvikImzelProcess::signal_archiveSynced, this, [](bool b) { s_lstSynced << b; });
    }
    void authBegin(QWidget* pParent, const QString& strMode) override
    {
        // Noted before the base class runs, so the attempt counts however the sign-in goes on from
        // there.
        s_lstBegun << strMode;
        CTarvikImzelProcess::authBegin(pParent, strMode);
    }
    // The statics outlive a client and a test, so SetUp clears them before the factory is
    // installed, and the failure test clears them again before each of its cases.
    static void reset()
    {
        s_nMade = 0;
        s_lstBegun.clear();
        s_lstAuth.clear();
        s_lstSynced.clear();
    }
    static inline int s_nMade = 0;
    static inline QStringList s_lstBegun;
    static inline QList<bool> s_lstAuth;
    static inline QList<bool> s_lstSynced;
};

// A picture a photographer might have taken: sky, sun, hills and a lake, varied by the seed.
QImage landscape(int nSeed)
{
    QImage image(640, 427, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 260);
    // The modulo keeps the hue inside Qt's range of 0 to 359 for the seeds used here: seed 7 gives
    // 200 + 161 = 361, which wraps to 1.
    sky.setColorAt(0, QColor::fromHsv((200 + nSeed * 23) % 360, 140, 230));
    sky.setColorAt(1, QColor::fromHsv((30 + nSeed * 17) % 360, 60, 250));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 230, 150));
    // Multiplication and remainder bind alike from left to right, so this is (nSeed * 90) % 400:
    // seed 5 gives 450 % 400 = 50 and a centre at x = 170. The centre thus stays between 120 and
    // 519, inside the 640 pixels.
    painter.drawEllipse(QPoint(120 + nSeed * 90 % 400, 90), 38, 38);
    for (int i = 0; i < 3; ++i)
    {
        // The value falls from 170 to 130 to 90, so each hill drawn over the earlier ones is
        // darker and reads as nearer.
        painter.setBrush(QColor::fromHsv((90 + nSeed * 11 + i * 25) % 360, 150, 170 - i * 40));
        QPainterPath hill;
        hill.moveTo(-20, 427);
        // Both ends lie outside the picture, at -20 and 660, so no hill edge shows at the sides.
        // The seed lifts the first control point by 0, 15 or 30: seed 5 leaves remainder 2, hence
        // 170 - 30 = 140 for the first hill.
        hill.cubicTo(120 + i * 60, 170 + i * 35 - nSeed % 3 * 15, 360 - i * 30, 300 - i * 20, 660, 210 + i * 40);
        hill.lineTo(660, 427);
        painter.drawPath(hill);
    }
    painter.setBrush(QColor(70, 120, 170, 200));
    // Larger seeds push the lake to the left. With seed 14, the highest that the picture test
    // uses, it starts at 260 - 280 = -20 and the painter clips the rest.
    painter.drawEllipse(QRect(260 - nSeed * 20, 360, 300, 60));
    return image;
}

// Each test starts with an empty archive catalogue, a kept session, a catalogue marked as not yet
// mirrored and a frame marked as already seen. A test changes what it needs before it calls
// newFrame, because the frame reads this state and starts its client while it is built.
class ArchiveFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS library";
        // Called for its effect alone: the settings must be initialised before the steps below
        // rely on them.
        store();
        ASSERT_TRUE(TWindowsSingleton<COvideraDB>::getInstance().isOpened());
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_fake.ok()) << m_fake.error().toStdString();
        m_fake.trustCa();
        m_fake.pointSettingsHere();
        clearArchives();
        keepAnnasSession();
        // With the mark off, a new frame asks the service for the file list. Tests that want only
        // the local catalogue set it to true, and then no list request goes out.
        store().setFilesSynced(false);
        // Most tests are not about the first opening; those that are set this back to false
        // themselves.
        store().setValue(CSettings::SETTING_SEEN_44, QString(), true);
        m_pDialog = std::make_unique<SSignInDialogScript>();
        // With no successful run scripted, a sign-in dialog that does come up counts as cancelled.
        m_pDialog->nSignIns = 0;
        m_pBoxes = std::make_unique<CBoxRecorder>();
        CCountingClient::reset();
        // Must be in place before the first frame is made, or that frame would build its client
        // without the counters.
        CFrame::setClientFactory([](int nOperation) { return new CCountingClient(nOperation); });
    }
    // GoogleTest calls this also when SetUp has skipped or failed, so the dialog script and the
    // box recorder may still be null here; reset accepts that.
    void TearDown() override
    {
        // Frames go first, while the dialog script and the box recorder are still there for what a
        // dying client might open. A frame that was closed or deleted in the test has left a null
        // pointer, and deleting null does nothing.
        for (QPointer<CFrame>& p : m_lstFrames)
            delete p.data();
        CFrame::setClientFactory(nullptr);
        m_pBoxes.reset();
        m_pDialog.reset();
        clearArchives();
        store().clearImzelSession();
        store().setFilesSynced(false);
    }
    // The same name gives the same link in the catalogue and in the service's list, which lets the
    // two be matched. For a1 the path ends in ka1/a1.zip.html.
    QString link(const QString& strName) const
    {
        return QStringLiteral("https://files.example/disk/k") + strName + QLatin1Char('/') + strName + QStringLiteral(".zip.html");
    }
    // Archives in the catalogue, nPictures pictures each, named a0, a1, ...
    void catalogued(int nArchives, int nPictures)
    {
        // An ASSERT in a helper leaves only the helper; the test goes on with fewer archives and
        // then fails at its own row count.
        for (int i = 0; i < nArchives; ++i)
        {
            const QString strName = QStringLiteral("a%1").arg(i);
            // Each archive has its own folder and file prefix, so a0 and a1 share no picture and
            // the thumbnail counts of two archives add up.
            const QList<ImageItemContainer> lst =
                cataloguedPictures(m_dir.filePath(strName), nPictures, strName + QLatin1Char('_'));
            ASSERT_EQ(lst.size(), nPictures);
            ASSERT_NE(catalogueArchive(strName, link(strName), lst, i), 0u);
        }
    }
    // The service's file list of the archives named.
    void listOnService(const QStringList& lstNames)
    {
        // Names go into the attributes as they are, so they must hold no quotes, ampersands or
        // angle brackets. An empty list of names gives a well-formed answer without a file
        // element, which is how a user without uploads is played.
        QByteArray body("<?xml version=\"1.0\"?><response>");
        for (const QString& strName : lstNames)
            body += "<file name=\"" + strName.toUtf8() + "\" dlink=\"" + link(strName).toUtf8() +
                    "\" size=\"1200\" count=\"5\" edate=\"2026-12-01 10:00:00\" cdate=\"2026-11-01 10:00:00\"/>";
        body += "</response>";
        m_fake.script("/disk/api/xml/files/", okReply(body));
    }
    CFrame* newFrame()
    {
        // The frame shows itself during construction, so no show call follows. It has no parent
        // and deletes itself on closing; the guarded pointer kept here lets TearDown delete
        // whatever is still open.
        auto* p = new CFrame;
        m_lstFrames << QPointer<CFrame>(p);
        return p;
    }
    template <class T = QWidget> static T* find(QWidget* pFrame, const char* szName)
    {
        T* p = pFrame->findChild<T*>(QString::fromLatin1(szName));
        // ASSERT works only in functions that return void, so a missing child is reported here and
        // the null pointer still goes back to the caller.
        EXPECT_NE(p, nullptr) << szName;
        return p;
    }
    static CTree* tree(QWidget* pFrame) { return find<CTree>(pFrame, "treeView"); }
    static LIST::CListGraphicsView* list(QWidget* pFrame) { return find<LIST::CListGraphicsView>(pFrame, "graphicsView"); }
    static QLineEdit* linkEdit(QWidget* pFrame) { return find<QLineEdit>(pFrame, "le_Link"); }
    // The qualified call takes the model that the view itself shows, whatever CTree declares under
    // that name. The rows therefore follow the filter, which the filter test relies on.
    static QList<QModelIndex> rows(QWidget* pFrame) { return archiveRows(tree(pFrame)->QTreeView::model()); }
    static QModelIndex row(QWidget* pFrame, const QString& strName)
    {
        for (const QModelIndex& index : rows(pFrame))
            if (index.data(TREE_MODEL_NAME_ROLE).toString() == strName)
                return index;
        // An invalid index stands for "not in the tree"; the mirror test uses it to see that an
        // archive has gone.
        return {};
    }
    static int thumbnailCount(QWidget* pFrame)
    {
        int n = 0;
        // A list without a scene counts as zero thumbnails. The scene may hold other items too, so
        // only those that are image viewers are counted, each adding one through the bool.
        if (QGraphicsScene* pScene = list(pFrame)->scene())
            for (QGraphicsItem* pItem : pScene->items())
                n += dynamic_cast<CImageViewer*>(pItem) != nullptr;
        return n;
    }
    // The text the empty list shows, empty while it shows none.
    static QString emptyText(QWidget* pFrame)
    {
        LIST::CListGraphicsView* pList = list(pFrame);
        // repaint paints at once instead of queuing an update, so the panel is read in the state
        // that a paint leaves it in.
        pList->viewport()->repaint();
        // Visibility is asked relative to the list, so the answer does not depend on whether the
        // window itself is on the screen.
        return pList->emptyListPanel()->isVisibleTo(pList) ? pList->emptyListLabel()->text() : QString();
    }
    // True after either outcome of the sign-in, since the recorded value may be true or false.
    // Waiting on it therefore also ends for failures.
    bool clientEnded() const { return !CCountingClient::s_lstAuth.isEmpty(); }
    int listRequests() const
    {
        int n = 0;
        for (const SRecordedRequest& request : m_fake.requests())
            n += request.path() == "/disk/api/xml/files/";
        return n;
    }

    // Members are destroyed from the last to the first, so the folder with the picture files
    // outlives the fake services and the recorders.
    QTemporaryDir m_dir{processRoot() + QStringLiteral("/archive-frame-XXXXXX")};
    CFakeServices m_fake;
    std::unique_ptr<SSignInDialogScript> m_pDialog;
    std::unique_ptr<CBoxRecorder> m_pBoxes;
    QList<QPointer<CFrame>> m_lstFrames;
};
} // namespace

TEST_F(ArchiveFrame, OpensSignsInMirrorsTheListAndSaysThatArchivesAreKnown)
{
    // The first opening: optimal geometry, and the frame remembers that it has been shown.
    store().setValue(CSettings::SETTING_SEEN_44, QString(), false);
    // An empty value drops the geometry that a frame of an earlier test may have saved; otherwise
    // it could be restored in place of the optimal one.
    store().setValue(CSettings::SETTING_WND_PELTO_ARCHIVE, QString(), QVariant());
    catalogued(2, 5);
    // On the service: the two known archives and one uploaded from elsewhere; a stale one in the catalogue
    // that the service no longer keeps goes.
    ASSERT_NE(catalogueArchive(QStringLiteral("gone"), link(QStringLiteral("gone")), {}), 0u);
    listOnService({QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("new")});
    CFrame* pFrame = newFrame();

    EXPECT_TRUE(pFrame->isWindow());
    EXPECT_EQ(pFrame->parentWidget(), nullptr);
    EXPECT_EQ(qobject_cast<QFrame*>(pFrame), pFrame);
    EXPECT_EQ(pFrame->property(QLM::FRAMEID_PROPERTY), QVariant(int(QLM::FRAME_PELTO_FILES)));
    EXPECT_TRUE(pFrame->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("История загрузок на Пелто"));
    EXPECT_EQ(find<QLabel>(pFrame, "label_colortoolpanel_opened_folder_names")->text(),
              QStringLiteral("История загрузок на Пелто "));
    EXPECT_EQ(find<QPushButton>(pFrame, "pb_Copy")->text(), QStringLiteral("Копировать ссылку"));
    EXPECT_EQ(find<QLabel>(pFrame, "label_2")->text(), QStringLiteral("URL:"));
    EXPECT_FALSE(find<QLabel>(pFrame, "label")->pixmap().isNull());
    EXPECT_TRUE(pFrame->isVisible());
    EXPECT_FALSE(pFrame->isMinimized() || pFrame->isMaximized() || pFrame->isFullScreen());
    // This widget is not shown; it only carries the default size of 880 by 560 into the geometry
    // calculation, so the expected place follows the screen the test runs on.
    QWidget sized;
    sized.resize(880, 560);
    EXPECT_EQ(pFrame->geometry(), g_optimalGeometry(&sized));
    EXPECT_TRUE(store().value(CSettings::SETTING_SEEN_44, QString()).toBool());

    // A kept session: no dialog, straight to the file list, mirrored, and the report sets the text.
    ASSERT_TRUE(waitUntil([&] { return !CCountingClient::s_lstSynced.isEmpty(); }));
    // One sign-in with an empty mode. Qt compares a null and an empty string as equal, so this
    // does not tell the two apart.
    EXPECT_EQ(CCountingClient::s_lstBegun, QStringList{QString()});
    EXPECT_TRUE(m_pDialog->lstErrors.isEmpty());
    // True reports that archives are there; the test with an empty service list gets false from
    // the same signal.
    EXPECT_EQ(CCountingClient::s_lstSynced, QList<bool>{true});
    EXPECT_EQ(listRequests(), 1);
    EXPECT_EQ(emptyText(pFrame), QString::fromUtf8(c_szChooseText));
    EXPECT_TRUE(list(pFrame)->emptyListLabel()->wordWrap());
    // The tree is waited for on its own, as the report does not promise that its rows are up to
    // date. Three rows are a0 and a1 plus the one that only the service knew.
    ASSERT_TRUE(waitUntil([&] { return rows(pFrame).size() == 3; }, 10000)) << rows(pFrame).size();
    EXPECT_TRUE(row(pFrame, QStringLiteral("new")).isValid());
    EXPECT_FALSE(row(pFrame, QStringLiteral("gone")).isValid());
    // Five is both the number of pictures catalogued for a1 and the count in the service's answer.
    EXPECT_EQ(row(pFrame, QStringLiteral("a1")).data(TREE_MODEL_IMAGES_COUNT_ROLE).toInt(), 5);
    EXPECT_TRUE(linkEdit(pFrame)->text().isEmpty());
    EXPECT_TRUE(m_pBoxes->boxes.isEmpty());
}

TEST_F(ArchiveFrame, ChoosingArchivesShowsTheFirstLinkAndAllTheirPictures)
{
    catalogued(3, 5);
    store().setFilesSynced(true);
    CFrame* pFrame = newFrame();
    ASSERT_TRUE(waitUntil([&] { return rows(pFrame).size() == 3; }, 10000));
    EXPECT_EQ(listRequests(), 0);
    QItemSelectionModel* pSelection = tree(pFrame)->selectionModel();
    QLineEdit* pLink = linkEdit(pFrame);

    pSelection->select(row(pFrame, QStringLiteral("a1")), QItemSelectionModel::ClearAndSelect);
    // Link and thumbnails are awaited together, because neither says that the other has arrived.
    ASSERT_TRUE(waitUntil([&] { return pLink->text() == link(QStringLiteral("a1")) && thumbnailCount(pFrame) == 5; }))
        << pLink->text().toStdString() << " " << thumbnailCount(pFrame);
    // The cursor at the start keeps the beginning of a long link in view.
    EXPECT_EQ(pLink->cursorPosition(), 0);

    // Two chosen: the first one's link, the pictures of both.
    pSelection->select(row(pFrame, QStringLiteral("a0")), QItemSelectionModel::ClearAndSelect);
    // Select without Clear adds to the selection, so five pictures of a0 and five of a2 make the
    // ten awaited below. The selection made first decides the link.
    pSelection->select(row(pFrame, QStringLiteral("a2")), QItemSelectionModel::Select);
    ASSERT_TRUE(waitUntil([&] { return thumbnailCount(pFrame) == 10; })) << thumbnailCount(pFrame);
    EXPECT_EQ(pLink->text(), link(QStringLiteral("a0")));
    EXPECT_EQ(pLink->cursorPosition(), 0);

    // Nothing chosen: the link stays, the list empties.
    pSelection->clearSelection();
    ASSERT_TRUE(waitUntil([&] { return thumbnailCount(pFrame) == 0; }));
    EXPECT_EQ(pLink->text(), link(QStringLiteral("a0")));

    // The copy button hands the field's text over as it is, also an empty one.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    find<QPushButton>(pFrame, "pb_Copy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), link(QStringLiteral("a0")));
    pLink->setText(QStringLiteral("  text typed by hand "));
    find<QPushButton>(pFrame, "pb_Copy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("  text typed by hand "));
    pLink->clear();
    find<QPushButton>(pFrame, "pb_Copy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QString());
}

TEST_F(ArchiveFrame, TheFilterNarrowsTheTreeAsTheUserTypes)
{
    catalogued(3, 1);
    // A name in another script beside a0, a1 and a2 gives the filter exactly one row to keep; the
    // archive needs no pictures for that.
    ASSERT_NE(catalogueArchive(QStringLiteral("Море"), link(QStringLiteral("more")), {}, 5), 0u);
    store().setFilesSynced(true);
    CFrame* pFrame = newFrame();
    ASSERT_TRUE(waitUntil([&] { return rows(pFrame).size() == 4; }, 10000));
    auto* pFilter = find<QLineEdit>(pFrame, "lineEdit_filter");
    auto* pCue = pFilter->findChild<CCueBanner*>();
    ASSERT_NE(pCue, nullptr);
    EXPECT_TRUE(pCue->label()->text().contains(QStringLiteral("> Быстрый поиск<")));
    EXPECT_TRUE(pCue->label()->text().contains(QStringLiteral("rgb(102,102,102)")));
    // Typed key by key, as a Russian keyboard sends them (keyClicks knows only ASCII).
    pFilter->setFocus();
    // The letters are typed in lower case while the archive starts with a capital, so this also
    // checks that Cyrillic is matched without regard to case.
    for (const QChar ch : QStringLiteral("мо"))
    {
        QTest::sendKeyEvent(QTest::Press, pFilter, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, pFilter, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    EXPECT_EQ(pFilter->text(), QStringLiteral("мо"));
    EXPECT_TRUE(waitUntil([&] { return rows(pFrame).size() == 1; }, 10000)) << rows(pFrame).size();
    EXPECT_TRUE(row(pFrame, QStringLiteral("Море")).isValid());
    // Emptying the field must bring all four rows back, so the filter hides rows and does not
    // remove them.
    pFilter->clear();
    EXPECT_TRUE(waitUntil([&] { return rows(pFrame).size() == 4; }, 10000));
}

TEST_F(ArchiveFrame, TheGearMenuSharesTheExportFramesCaptionKeys)
{
    store().setFilesSynced(true);
    const QStringList lstKeys{QStringLiteral("export_show_names"), QStringLiteral("export_show_dates"),
                              QStringLiteral("export_show_descr")};
    QList<QVariant> lstBefore;
    for (const QString& strKey : lstKeys)
    {
        lstBefore << store().value(CSettings::SETTING_WND_IMZEL_EXPORT, strKey);
        // Only the key for dates is switched on. With one different value among the three, an
        // entry tied to the wrong key shows up as a wrong check mark.
        store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, strKey, strKey.endsWith(QLatin1String("dates")));
    }
    // Built after the keys are written, because the check marks are expected to show the stored
    // values from the start.
    CFrame* pFrame = newFrame();
    QMenu* pMenu = find<QPushButton>(pFrame, "pushButton_listImages_showOptions")->menu();
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(pMenu->parent(), pFrame->findChild<QPushButton*>(QStringLiteral("pushButton_listImages_showOptions")));
    const QList<QAction*> lstActions = pMenu->actions();
    ASSERT_EQ(lstActions.size(), 3);
    const QStringList lstTexts{QStringLiteral("Название"), QStringLiteral("Дата"), QStringLiteral("Описание")};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(lstActions[i]->text(), lstTexts[i]);
        EXPECT_TRUE(lstActions[i]->isCheckable());
        EXPECT_EQ(lstActions[i]->isChecked(), i == 1) << i;
    }
    // Triggering flips an entry and must store it at once: the name goes from off to on, the date
    // below from on to off, so both directions are covered.
    lstActions[0]->trigger();
    EXPECT_TRUE(store().value(CSettings::SETTING_WND_IMZEL_EXPORT, lstKeys[0]).toBool());
    lstActions[1]->trigger();
    EXPECT_FALSE(store().value(CSettings::SETTING_WND_IMZEL_EXPORT, lstKeys[1]).toBool());
    for (int i = 0; i < 3; ++i)
        store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, lstKeys[i], lstBefore[i]);
}

TEST_F(ArchiveFrame, LaterOpeningsRestoreGeometryAndSliderAndTheButtonsStepIt)
{
    store().setFilesSynced(true);
    store().setValue(CSettings::SETTING_SEEN_44, QString(), false);
    store().setValue(CSettings::SETTING_WND_PELTO_ARCHIVE, QString(), QVariant());
    QPointer<CFrame> pFirst = newFrame();
    auto* pSlider = find<CSlider>(pFirst, "horizontalSlider_2");
    // The value a frame starts with when nothing is saved. One step up gives 30000, and two steps
    // down from there give 20000.
    EXPECT_EQ(pSlider->value(), 25000);
    EXPECT_EQ(pSlider->singleStep(), 5000);
    find<QPushButton>(pFirst, "pushButton_4")->click();
    EXPECT_EQ(pSlider->value(), 30000);
    find<QPushButton>(pFirst, "pushButton_3")->click();
    find<QPushButton>(pFirst, "pushButton_3")->click();
    EXPECT_EQ(pSlider->value(), 20000);
    // Neither the default nor a value reached by the buttons, so finding it in the second frame
    // proves that it was saved and restored.
    pSlider->setValue(40000);
    const QRect rcMoved(40, 50, 700, 480);
    pFirst->setGeometry(rcMoved);
    // Lets pending move and resize events reach the frame before it is closed and its geometry is
    // saved.
    QCoreApplication::processEvents();
    QPointer<CTarvikImzelProcess> pClient = pFirst->client();
    ASSERT_FALSE(pClient.isNull());
    EXPECT_EQ(pClient->parent(), pFirst.data());
    EXPECT_EQ(pClient->operation(), 2);

    // Closing deletes frame and client.
    EXPECT_TRUE(pFirst->close());
    // Deletion on close is only posted, and processEvents does not deliver such deferred deletions
    // in a plain test body; asking for this event type carries them out now. The client goes along
    // as a child of the frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pFirst.isNull());
    EXPECT_TRUE(pClient.isNull());
    EXPECT_TRUE(store().value(CSettings::SETTING_SEEN_44, QString()).toBool());

    CFrame* pSecond = newFrame();
    EXPECT_EQ(pSecond->geometry(), rcMoved);
    EXPECT_EQ(find<CSlider>(pSecond, "horizontalSlider_2")->value(), 40000);
    EXPECT_TRUE(pSecond->isVisible());
    // A new client, which signed in again.
    EXPECT_EQ(CCountingClient::s_nMade, 2);
    EXPECT_EQ(CCountingClient::s_lstBegun.size(), 2);
}

TEST_F(ArchiveFrame, AnEmptyFileListLeavesAnEmptyTreeAndSaysSo)
{
    catalogued(2, 1);
    // The service keeps nothing, so mirroring must take both known archives out of the catalogue,
    // and the report is false.
    listOnService({});
    CFrame* pFrame = newFrame();
    ASSERT_TRUE(waitUntil([&] { return !CCountingClient::s_lstSynced.isEmpty(); }));
    EXPECT_EQ(CCountingClient::s_lstSynced, QList<bool>{false});
    EXPECT_TRUE(waitUntil([&] { return rows(pFrame).isEmpty(); }, 10000));
    EXPECT_EQ(emptyText(pFrame), QString::fromUtf8(c_szNoArchives));
    EXPECT_FALSE(list(pFrame)->emptyListLabel()->wordWrap());
}

TEST_F(ArchiveFrame, FailuresLeaveTheFrameOpenWithWhatTheCatalogueHolds)
{
    struct SCase
    {
        const char* szName;
        bool bKeptSession;
        int nSignIns;         // the dialog's successful runs
        SScriptedReply list;  // the file list's answer
        // An '@' stands for the long list error and is replaced before comparing.
        const char* szSaid;   // the sign-in dialogs' error texts and the boxes ("title|text"), '#' between
        int nDialogs;
    };
    const QString strListError = QStringLiteral("Во время получения списка Ваших файлов на пелтое, произошла ошибка.");
    SScriptedReply down;
    down.eFault = SScriptedReply::CLOSE_EMPTY;
    SScriptedReply garbage;
    garbage.eFault = SScriptedReply::GARBAGE;
    SScriptedReply serverError;
    serverError.nStatus = 500;
    // In the refused case the dialog runs twice: the first run carries an empty error, the second
    // the refusal, so joining gives an empty part, '#' and the text. A cancelled sign-in is one
    // run with an empty error and gives an empty string. Transport failures and status 500 end in
    // a message box without a dialog.
    const SCase cases[] = {
        {"sign-in cancelled", false, 0, okReply("<response/>"), "", 1},
        {"sign-in refused", false, 1, okReply("<response/>"), "#Был получен некорректный ответ на авторизацию.", 2},
        {"service down", true, 0, down, "Пелто|@", 0},
        {"garbage bytes", true, 0, garbage, "Пелто|@", 0},
        {"server error", true, 0, serverError, "Пелто|@", 0},
        // A list that was not read restarts the sign-in with its reason; the user gives up there.
        {"not XML", true, 0, okReply("<response><file name="), "@", 1},
        {"service error", true, 0, okReply("<response><error reason=\"busy\"/></response>"), "@", 1},
    };
    catalogued(3, 2);
    // The refused sign-in: an answer without the session cookies.
    m_fake.script("/vorna", okReply("<html>no</html>"));
    for (const SCase& c : cases)
    {
        CCountingClient::reset();
        // The old script goes first: its end takes the dialog runner along.
        m_pDialog.reset();
        m_pDialog = std::make_unique<SSignInDialogScript>();
        m_pDialog->nSignIns = c.nSignIns;
        store().setFilesSynced(false);
        if (c.bKeptSession)
            keepAnnasSession();
        else
            store().clearImzelSession();
        m_fake.script("/disk/api/xml/files/", c.list);
        CFrame* pFrame = newFrame();
        // Waits for the end of the sign-in and not for the mirror report, which must not come in
        // any of these cases.
        ASSERT_TRUE(waitUntil([&] { return clientEnded(); })) << c.szName;
        QCoreApplication::processEvents();
        EXPECT_TRUE(pFrame->isVisible()) << c.szName;
        EXPECT_TRUE(CCountingClient::s_lstSynced.isEmpty()) << c.szName;
        EXPECT_TRUE(waitUntil([&] { return rows(pFrame).size() == 3; }, 10000)) << c.szName << " " << rows(pFrame).size();
        EXPECT_EQ(emptyText(pFrame), QString()) << c.szName;
        EXPECT_TRUE(linkEdit(pFrame)->text().isEmpty()) << c.szName;
        EXPECT_EQ(thumbnailCount(pFrame), 0) << c.szName;
        // Dialog errors come first and boxes after them, whatever their order in time; no case
        // here expects texts of both kinds.
        QStringList lstSaid = m_pDialog->lstErrors;
        for (const SBox& box : m_pBoxes->boxes)
            lstSaid << box.strTitle + QLatin1Char('|') + box.strText;
        EXPECT_EQ(m_pDialog->nRuns, c.nDialogs) << c.szName;
        EXPECT_EQ(lstSaid.join(QLatin1Char('#')), QString::fromUtf8(c.szSaid).replace(QLatin1Char('@'), strListError))
            << c.szName;
        // The recorder lives through all the cases, so its boxes must be emptied or the next case
        // would find them again.
        m_pBoxes->boxes.clear();
        // Removes the frame and its client before the next case resets the counters and replaces
        // the dialog script. The guarded pointer in the fixture turns null, so TearDown does not
        // delete it twice.
        delete pFrame;
    }
}

TEST_F(ArchiveFrame, ASelectionThatIsNoFolderListIsLoggedAndIgnored)
{
    catalogued(1, 2);
    store().setFilesSynced(true);
    CFrame* pFrame = newFrame();
    ASSERT_TRUE(waitUntil([&] { return rows(pFrame).size() == 1; }, 10000));
    tree(pFrame)->selectionModel()->select(rows(pFrame).first(), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(waitUntil([&] { return thumbnailCount(pFrame) == 2; }));
    const QString strLink = linkEdit(pFrame)->text();
    CMessageCapture capture;
    CLoggingSwitch logging;
    // The slot is called by name, on the thread the frame lives in, so it has run when the call
    // returns. The true result says only that the slot was found and invoked; the log shows how it
    // took the argument. A number and an invalid value must each give one assertion line.
    EXPECT_TRUE(QMetaObject::invokeMethod(pFrame, "slot_putFolders2List", Q_ARG(QVariant, QVariant(5))));
    EXPECT_TRUE(QMetaObject::invokeMethod(pFrame, "slot_putFolders2List", Q_ARG(QVariant, QVariant())));
    int nAsserts = 0;
    for (const QString& strLine : capture.lines())
        nAsserts += strLine.contains(QStringLiteral("ASSERT("));
    EXPECT_EQ(nAsserts, 2);
    QCoreApplication::processEvents();
    // Link and thumbnails of the earlier choice must still be there: a bad argument may not empty
    // the list as a cleared selection does.
    EXPECT_EQ(linkEdit(pFrame)->text(), strLink);
    EXPECT_EQ(thumbnailCount(pFrame), 2);
}

TEST_F(ArchiveFrame, Look)
{
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    const char* aszNames[] = {"Море - август 2026", "Дача у озера", "Горы Алтая"};
    QStringList lstNames;
    for (int i = 0; i < 3; ++i)
    {
        const QString strName = QString::fromUtf8(aszNames[i]);
        lstNames << strName;
        const QString strFolder = m_dir.filePath(QStringLiteral("look%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(strFolder));
        const quint64 nFolder = db.addFolderChain(strFolder);
        QList<ImageItemContainer> lstItems;
        for (int j = 0; j < 5; ++j)
        {
            // File numbers run in tens per archive, from 4810 for the first picture to 4810 + 20 +
            // 4 = 4834 for the last, so no name repeats. The seeds below run from 0 to 14, one
            // picture each.
            const QString strFile = strFolder + QStringLiteral("/IMG_%1.jpg").arg(4810 + i * 10 + j);
            ASSERT_TRUE(writePicture(landscape(i * 5 + j), strFile, FIF_JPEG, 90));
            bool bExisted = false;
            // The image is filed under the folder made above, so the folder chain has to exist
            // first.
            const quint64 nId = db.addImage(&bExisted, {nFolder}, QFileInfo(strFile).fileName(), strFile, true, true,
                                            nullptr, false);
            ASSERT_NE(nId, 0u);
            lstItems << CContentProvider::getInstance().imageItem(nId);
        }
        ASSERT_NE(catalogueArchive(strName, link(QStringLiteral("look%1").arg(i)), lstItems, i), 0u);
    }
    // The answer is written out here because these links do not follow from the archive names, as
    // listOnService would have it. Names and links must equal the catalogued ones so that the
    // mirror keeps the three archives.
    m_fake.script("/disk/api/xml/files/",
                  okReply("<response><file name=\"" + lstNames[0].toUtf8() + "\" dlink=\"" +
                          link(QStringLiteral("look0")).toUtf8() + "\"/><file name=\"" + lstNames[1].toUtf8() +
                          "\" dlink=\"" + link(QStringLiteral("look1")).toUtf8() + "\"/><file name=\"" +
                          lstNames[2].toUtf8() + "\" dlink=\"" + link(QStringLiteral("look2")).toUtf8() +
                          "\"/></response>"));
    store().setValue(CSettings::SETTING_WND_PELTO_ARCHIVE, QString(), QVariant());
    CFrame* pFrame = newFrame();
    // A fixed size keeps the pictures comparable between runs.
    pFrame->setGeometry(60, 60, 1000, 640);
    ASSERT_TRUE(waitUntil([&] { return rows(pFrame).size() == 3 && !CCountingClient::s_lstSynced.isEmpty(); }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pFrame));
    // The condition is never true, so this is a plain wait of half a second for the frame to
    // settle before it is grabbed; the result is of no interest.
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(grabWidget(pFrame, QStringLiteral("archive-frame-empty")));
    tree(pFrame)->selectionModel()->select(row(pFrame, lstNames[1]), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(waitUntil([&] { return thumbnailCount(pFrame) == 5; }));
    // The thumbnails are counted as items, which does not say that their pictures are already
    // drawn, hence the longer wait.
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(grabWidget(pFrame, QStringLiteral("archive-frame")));
}
