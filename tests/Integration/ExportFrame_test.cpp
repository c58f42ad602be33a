// The export frames over real catalogued pictures and a client of their own against the local test service:
// the construction per mode, the album box, the selection and its texts, the upload of the selected
// pictures in the scene's order, the archive name with its validator, the view menu and the shared view
// keys, Esc, enableActions, the first show, the sign-in failures. With TZ_GRAB_DIR both frames are saved
// as pictures.

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QSslSocket>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

#include "Browser/List/CImageViewer.h"
#include "Browser/List/CListGraphicsView.h"
#include "CCmdManager.h"
#include "CGuiTools.h"
#include "CToolButton.h"
#include "Integration/CFrameImzel.h"
#include "Integration/CFramePelto.h"
#include "Integration/CTarvikAuthProgress.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Integration/CTarvikImzelProgress.h"
#include "Items/SelectionText.h"
#include "Settings/CSettings.h"
#include "support/FakeServices.h"
#include "support/PictureFixtures.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using INTEGRATION::CFrame_Base;

namespace
{
// In title order, ignoring case, these are Alpha (id 2), alpha2 (id 3) and beta (id 1), so rows 0,
// 1 and 2 of the album box stand for ids 2, 3 and 1. Row 3 is then the creation row. The tests
// below pick albums by these rows, so a changed title or id here shifts them all.
const QByteArray c_threeAlbums = "<response><album id=\"1\"><title>beta</title></album>"
                                 "<album id=\"2\"><title>Alpha</title></album>"
                                 "<album id=\"3\"><title>alpha2</title></album></response>";

CSettings& store()
{
    return initialisedSettings();
}

using CRecordingClient = CPhotoEndingClient;

// Gives the thumbnails in the order the scene itself lists them, which is the order the upload is
// expected to follow. Without a view or a scene the list is empty, and the callers' size checks
// then fail.
QList<CImageViewer*> thumbnails(CFrame_Base* pFrame)
{
    QList<CImageViewer*> lst;
    auto* pList = pFrame->findChild<LIST::CListGraphicsView*>(QStringLiteral("graphicsView"));
    // Called without an argument, items() lists by descending stacking order, topmost first. The
    // cast leaves out the scene's other items, so indexes into the result count thumbnails only.
    if (QGraphicsScene* pScene = pList ? pList->scene() : nullptr)
        for (QGraphicsItem* pItem : pScene->items())
            if (auto* pThumb = dynamic_cast<CImageViewer*>(pItem))
                lst << pThumb;
    return lst;
}

// Looks only at actions added to the widget itself, not at those of its children, and compares the
// whole sequence, so the key has to stand alone without modifiers. Null when there is no such
// action.
QAction* shortcutAction(QWidget* pFrame, int nKey)
{
    for (QAction* pAction : pFrame->actions())
        if (pAction->shortcut() == QKeySequence(nKey))
            return pAction;
    return nullptr;
}

// A picture as the photo host received it: the description of its photo-start, the bytes of the pieces
// that followed, and whether its photo-finish was accepted.
struct SArrivedPhoto
{
    QByteArray description;
    QByteArray data;
    bool bFinished = false;
    QString name() const
    {
        // The 10 is the length of the opening tag. For "<filename>p1.jpg</filename>" the tag is
        // found at 0, the name starts at 10, the closing tag at 16, and mid(10, 6) gives "p1.jpg".
        const qsizetype nAt = description.indexOf("<filename>") + 10;
        return QString::fromUtf8(description.mid(nAt, description.indexOf("</filename>") - nAt));
    }
};

// The photo host's side of an upload, from the requests in the order they came; nAccepted counts the
// photo-finish requests answered with success (the first ones, up to a fault).
QList<SArrivedPhoto> arrivedPhotos(const QList<SRecordedRequest>& lstRequests, int nAccepted)
{
    // Pieces and finishes carry no picture name that is read here; they are credited to the last
    // photo-start, so the list is right only for pictures sent one after another. A piece or
    // finish before any start is passed over.
    QList<SArrivedPhoto> lst;
    for (const SRecordedRequest& request : lstRequests)
    {
        const QByteArray kind = field(request.body, "query-type");
        // The count of accepted finishes is lowered only when a finish request is reached, since
        // the conditions before it stop the evaluation. With nAccepted 2, three finishes see 2, 1
        // and 0, so the third picture stays unfinished.
        if (kind == "photo-start")
            lst << SArrivedPhoto{filePart(request.body, "client-xml", "data.xml"), QByteArray(), false};
        else if (kind == "photo-piece" && !lst.isEmpty())
            lst.last().data += filePart(request.body, "fragment", "frag.bin");
        else if (kind == "photo-finish" && !lst.isEmpty() && nAccepted-- > 0)
            lst.last().bFinished = true;
    }
    return lst;
}

// The upload options of the photo host as the user leaves them in the frame's controls.
const char* const c_aPhotoOptions[] = {"forbindComments", "adultFotos", "doNotShowOriginal", "doNotShowInNew",
                                       "limitPublic",     "noVote",     "whoSeeFoto",        "bigFotoWhatDo"};

// Each test gets its own service, picture folder and frames, while the settings store, the client
// factory, the dialog runners and the recording client's lists are shared by the whole process.
// SetUp therefore writes every setting the tests start from, and TearDown takes back the factory
// and the runners.
class ExportFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT here keeps the test body from running, but TearDown is still
        // called, so it has to cope with members that were not filled yet.
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS library";
        // The store set up before anything is pointed at the test service.
        store();
        ASSERT_TRUE(m_dir.isValid());
        // The files are named p0.jpg, p1.jpg and so on in the folder "trip"; later tests reach
        // them, and remove one, by these names.
        m_lstItems = cataloguedPictures(m_dir.filePath(QStringLiteral("trip")), 12);
        ASSERT_EQ(m_lstItems.size(), 12);
        ASSERT_TRUE(m_fake.ok()) << m_fake.error().toStdString();
        m_pDialog = std::make_unique<SSignInDialogScript>();
        m_pDialog->nSignIns = 0;
        m_fake.trustCa();
        m_fake.pointSettingsHere();
        // Albums and tags are asked for at the same path, so the third argument is what tells the
        // two answers apart.
        m_fake.script("/upload", tz::test::okReply(c_threeAlbums), "photo-command:get-albums");
        m_fake.script("/upload", tz::test::okReply("<response><tag count=\"2\">море</tag></response>"), "photo-command:get-tags");
        tz::test::keepAnnasSession();
        // Album 3 is alpha2, which lands on row 1 of the sorted box. That tells a remembered album
        // from the plain default of row 0, and an upload to another album from one that left the
        // setting alone.
        store().setImzelAlbumId(3);
        // An invalid QVariant is written in both groups, so that a value from an earlier test
        // cannot pass for one written by the current test. The check of options per mode relies on
        // the value being invalid at the start.
        for (const int nGroup : {28, 29})
            store().setValue(CSettings::SETTING_ID(nGroup), QStringLiteral("limitPublic"), QVariant());
        // The sort test compares the stored value with exactly this list to see that its menu
        // entry changed it, so the two have to be kept equal.
        store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("all_sort_type"),
                         QVariantList{int(QLM::SORT_BY_NAME), true});
        // Off at the start, so that a single trigger of the grouping entry must leave it on.
        store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("all_show_categiries"), false);
        store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("all_filter_type"), 0);
        // With these flags set, a new frame is not treated as the first of its mode and the tests
        // decide themselves when it is shown. The test of the first show clears them again.
        for (const int nSeen : {42, 43})
            store().setValue(CSettings::SETTING_ID(nSeen), QString(), true);
        // These lists are static and outlive a test, so without clearing them the checks for
        // exactly one upload would count those of earlier tests.
        CRecordingClient::s_lstSent.clear();
        CRecordingClient::s_lstAlbums.clear();
        // The runner returns at once, so no dialog of links waits for a user in the middle of a
        // test.
        CTarvikImzelProcess::setLinksDialogRunner([](QWidget*, const QString&, const QString&, const QString&) {});
    }
    void TearDown() override
    {
        // The options live in the shared store, so those chosen for an upload would otherwise be
        // found set by the next frame.
        resetPhotoOptions();
        // The runners and the factory are dropped before the frames are deleted. Several tests
        // install lambdas that hold references to their own local variables, and these are gone by
        // the time TearDown runs.
        CTarvikImzelProcess::setUploadLinksRunner(nullptr);
        QDir(CTarvikImzelProcess::resizeFolder()).removeRecursively();
        CFrame_Base::setClientFactory(nullptr);
        CTarvikImzelProcess::setAlbumDialogRunner(nullptr);
        CTarvikImzelProcess::setLinksDialogRunner(nullptr);
        // A frame that closed itself or was deleted by its test has left a null QPointer here, and
        // deleting null does nothing. This is what allows tests to delete frames themselves.
        for (QPointer<CFrame_Base>& p : m_lstFrames)
            delete p.data();
        // Done after the frames and their clients are gone, so the session does not vanish under a
        // live frame.
        store().clearImzelSession();
        // The script is null when SetUp was skipped early, and in the test of sign-in failures,
        // which replaces it with its own. Otherwise each recorded entry is a sign-in that a test
        // with a kept session did not expect.
        if (m_pDialog && !m_pDialog->lstErrors.isEmpty())
        {
            // The paths requested up to then go into the message, to show which request led to the
            // unexpected dialog.
            QStringList lstSeen;
            for (const SRecordedRequest& request : m_fake.requests())
                lstSeen << QString::fromLatin1(request.target);
            ADD_FAILURE() << "sign-in dialogs: " << m_pDialog->lstErrors.join(QLatin1Char('|')).toStdString()
                          << " after " << lstSeen.join(QLatin1Char(' ')).toStdString();
        }
        m_pDialog.reset();
    }
    template <class T> T* newFrame()
    {
        // The frame has no parent and stays with the fixture, which keeps a QPointer to it. A test
        // may let it close or delete it, and TearDown deletes what is left.
        auto* p = new T;
        m_lstFrames << QPointer<CFrame_Base>(p);
        return p;
    }
    template <class T = QWidget> T* find(QWidget* pFrame, const char* szName)
    {
        // EXPECT is used because ASSERT can only leave functions that return void. A missing
        // control is reported by its name, and null goes back to the caller.
        T* p = pFrame->findChild<T*>(QString::fromLatin1(szName));
        EXPECT_NE(p, nullptr) << szName;
        return p;
    }
    // Shown, the pictures handed over, the sign-in ended (the photo host's albums come after the
    // thumbnails as often as before them, and the box they fill is what the user then chooses from) and
    // all thumbnails in and selected.
    bool loaded(CFrame_Base* pFrame, const QList<ImageItemContainer>& lstItems)
    {
        // The wait below needs the whole number of pictures selected, so this helper is meant for
        // a frame that holds no pictures yet: with 12 handed over, it ends at 12 selected.
        pFrame->show();
        // The spy is set before the pictures are handed over, so a sign-in that ends at once is
        // still seen by the wait below.
        QSignalSpy signedIn(pFrame->client(), &CTarvikImzelProcess::signal_Auth);
        pFrame->loadImages(lstItems);
        // A frame whose sign-in fails closes and may be deleted while events are processed in the
        // wait. The QPointer turns null then, so the condition does not touch a dead list and the
        // result is false.
        QPointer<LIST::CListGraphicsView> pList = find<LIST::CListGraphicsView>(pFrame, "graphicsView");
        return waitUntil([&] { return !signedIn.isEmpty() && pList && pList->selectedImages().size() == lstItems.size(); }) &&
               pList;
    }
    QStringList boxTexts(QComboBox* pBox)
    {
        QStringList lst;
        for (int i = 0; i < pBox->count(); ++i)
            lst << pBox->itemText(i);
        return lst;
    }

    // Every upload option of the photo host off, as a user who never touched them has it (the controls
    // follow).
    static void resetPhotoOptions()
    {
        for (const char* szKey : c_aPhotoOptions)
        {
            // These two settings hold the row of a combo box and are reset to the number 0, the
            // others belong to check boxes and are reset to false. A new option has to be put on
            // the right side here.
            const bool bRow = QByteArray(szKey) == "whoSeeFoto" || QByteArray(szKey) == "bigFotoWhatDo";
            store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QString::fromLatin1(szKey),
                             bRow ? QVariant(0) : QVariant(false));
        }
    }
    // The control of the frame bound to the setting.
    template <class T> T* boundControl(QWidget* pFrame, const char* szSetting)
    {
        // The controls are found by the setting they are bound to, not by object name. The first
        // match wins; without one the failure is recorded and null returned, which the callers
        // check for.
        for (T* p : pFrame->findChildren<T*>())
            if (p->property("settingName").toString() == QLatin1String(szSetting))
                return p;
        ADD_FAILURE() << "no control for " << szSetting;
        return nullptr;
    }
    // The photo frame over the twelve pictures and one of 1600 x 1200 (first by name), all in and
    // selected; the user then picks the album "beta" and the options (comments and votes off, the rights
    // kept, friends only, pictures down to 640 x 480) in the frame's own controls and leaves out the
    // fourth and the eighth thumbnail. The names to be sent, in the scene's order.
    QStringList choosePhotoUpload(CFrame_Base* pFrame)
    {
        // The big picture gets its own name prefix, so it joins the twelve in the same folder
        // without replacing one of them. It is the one picture large enough for the size option to
        // have an effect.
        const QString strBig = m_dir.filePath(QStringLiteral("trip/big0.jpg"));
        EXPECT_TRUE(writePicture(quadrantImage(QSize(1600, 1200), Qt::red, Qt::green, Qt::blue, Qt::white), strBig, FIF_JPEG, 90));
        const QList<ImageItemContainer> lstBig = cataloguedPictures(m_dir.filePath(QStringLiteral("trip")), 1, QStringLiteral("big"));
        EXPECT_EQ(lstBig.size(), 1);
        // A thumbnail gives only the id of its picture, while the requests on the host carry file
        // names, so this map translates one into the other.
        QHash<quint64, QString> mapNames;
        for (ImageItemContainer item : m_lstItems + lstBig)
            mapNames.insert(item->id(), item->name(false));
        // On failure an empty list is returned, and the callers' check for 11 names ends the test.
        if (!loaded(pFrame, m_lstItems + lstBig))
            return {};
        // Reset only after loading, when the controls exist and follow the store, so the choices
        // below start from a known state.
        resetPhotoOptions();
        find<QComboBox>(pFrame, "comboBox_Albums")->setCurrentIndex(2); // beta, id 1
        const struct
        {
            const char* szKey;
            bool bOn;
        } aChecks[] = {{"forbindComments", true}, {"adultFotos", false}, {"doNotShowOriginal", false},
                       {"doNotShowInNew", false}, {"limitPublic", true},  {"noVote", true}};
        // The boxes are clicked as a user would, so their own handlers write the settings. A click
        // toggles, therefore it is made only where the present state differs from the wanted one.
        for (const auto& check : aChecks)
            if (QCheckBox* pBox = boundControl<QCheckBox>(pFrame, check.szKey); pBox && pBox->isChecked() != check.bOn)
                pBox->click();
        if (QComboBox* pWho = boundControl<QComboBox>(pFrame, "whoSeeFoto"))
            pWho->setCurrentIndex(1); // "Друзья"
        if (QComboBox* pSize = boundControl<QComboBox>(pFrame, "bigFotoWhatDo"))
            pSize->setCurrentIndex(3); // down to 640 x 480
        QList<CImageViewer*> lstThumbs = thumbnails(pFrame);
        // Twelve pictures and the big one make 13; with two left out, 11 names are returned.
        EXPECT_EQ(lstThumbs.size(), 13);
        if (lstThumbs.size() != 13)
            return {};
        lstThumbs[3]->setSelected(false);
        lstThumbs[7]->setSelected(false);
        QStringList lstNames;
        // The scene is asked again after the two were left out, so the names follow the order it
        // has when the upload starts, not the one it had before the change.
        for (CImageViewer* pThumb : thumbnails(pFrame))
            if (pThumb->isSelected())
                lstNames << mapNames.value(pThumb->imageId());
        return lstNames;
    }

    // The file host's storage address, session check and store answered.
    void scriptFileHost()
    {
        // The address in this answer leads back to the test service, so the archive is posted to
        // /store there, which is the path the tests search for in the recorded requests.
        m_fake.script("/disk/getstoragexml/", okReply("<response><furl>https://" + m_fake.hostValue().toLatin1() +
                                                      "/store</furl><hash>5</hash></response>"));
        m_fake.script("/xml/login/", okReply("<r><cookie id=\"Session_id\">3:abc</cookie></r>"));
        m_fake.script("/store", okReply("<response><status>done</status><file hash=\"k\">trip.zip</file></response>"));
    }

    // Declared first and so destroyed last: the service outlives the dialog script, the folder and
    // the pictures.
    CFakeServices m_fake;
    // A sign-in dialog, when one comes, is refused.
    std::unique_ptr<SSignInDialogScript> m_pDialog;
    // The X characters are replaced to make a name of its own for each test, and the folder is
    // removed with its pictures when the object goes.
    QTemporaryDir m_dir{processRoot() + QStringLiteral("/export-frame-XXXXXX")};
    QList<ImageItemContainer> m_lstItems;
    QList<QPointer<CFrame_Base>> m_lstFrames;
};
} // namespace

// Checks the photo frame before and after loading. The construction part makes sure that the named
// controls, the client and the automatic slot connections are there; the second part needs the
// loaded pictures and the albums.
TEST_F(ExportFrame, ThePhotoFrameSignsInListsTheAlbumsSortedAndSelectsEverything)
{
    auto* pFrame = newFrame<INTEGRATION::CFrameImzel>();
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Загрузка на Тарвик.Имзел"));
    EXPECT_EQ(find<QLabel>(pFrame, "label_colortoolpanel_opened_folder_names")->text(),
              QStringLiteral("Загрузка на Тарвик.Имзел"));
    EXPECT_EQ(find<QStackedWidget>(pFrame, "stackedWidget_leftPane")->currentIndex(), 0);
    EXPECT_TRUE(pFrame->testAttribute(Qt::WA_DeleteOnClose));
    ASSERT_NE(pFrame->client(), nullptr);
    // Operation 0 is the photo upload; the file frame's client reports 1.
    EXPECT_EQ(pFrame->client()->operation(), 0);
    EXPECT_FALSE(pFrame->client()->isModeless());
    EXPECT_EQ(pFrame->client()->parent(), nullptr);
    // The four slots of the form's controls are reached by their names.
    const QMetaObject* pMeta = pFrame->metaObject();
    // Slots named on_object_signal are connected by name alone, so renaming a control in the form
    // would break them without a compile error. The full signature is needed for the lookup in the
    // meta object.
    for (const char* sz : {"on_comboBox_Albums_currentIndexChanged(int)", "on_toolButton_load_clicked()",
                           "on_toolButton_selectall_clicked()", "on_toolButton_unselect_clicked()"})
    {
        const int nIndex = pMeta->indexOfSlot(sz);
        ASSERT_GE(nIndex, 0) << sz;
        const QByteArray name = pMeta->method(nIndex).name();
        // For "on_toolButton_load_clicked" the last underscore is at 18, so mid(3, 15) gives
        // "toolButton_load" and the rest after it "clicked". The last underscore has to be used,
        // because the object names contain underscores themselves.
        const QString strObject = QString::fromLatin1(name.mid(3, name.lastIndexOf('_') - 3));
        QObject* pSender = pFrame->findChild<QObject*>(strObject);
        ASSERT_NE(pSender, nullptr) << sz;
        const QByteArray signal = name.mid(name.lastIndexOf('_') + 1);
        // Connected when a disconnection succeeds; connected back at once.
        bool bConnected = false;
        // Every method of that name is tried, since a signal with a default argument is listed
        // more than once, as clicked(bool) and as clicked(), and only one of them may hold the
        // connection.
        for (int i = 0; i < pSender->metaObject()->methodCount() && !bConnected; ++i)
        {
            const QMetaMethod m = pSender->metaObject()->method(i);
            if (m.methodType() != QMetaMethod::Signal || m.name() != signal)
                continue;
            if (QObject::disconnect(pSender, m, pFrame, pMeta->method(nIndex)))
            {
                bConnected = true;
                QObject::connect(pSender, m, pFrame, pMeta->method(nIndex));
            }
        }
        EXPECT_TRUE(bConnected) << sz;
    }

    ASSERT_TRUE(loaded(pFrame, m_lstItems));
    auto* pBox = find<QComboBox>(pFrame, "comboBox_Albums");
    // The order shows a sort that ignores case, with the creation row after all albums rather than
    // sorted among them.
    EXPECT_EQ(boxTexts(pBox), (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha2"), QStringLiteral("beta"),
                                           QStringLiteral("Создать альбом...")}));
    EXPECT_EQ(pBox->currentIndex(), 1);
    auto* pList = find<LIST::CListGraphicsView>(pFrame, "graphicsView");
    QString strText, strSize;
    // The expected texts come from the same function that describes a selection elsewhere, put
    // into the label's original text with its placeholder. The label can be filled again and again
    // only because that original is kept.
    g_describeSelection(pList->selectedImages(), strText, strSize);
    auto* pLabel = find<QLabel>(pFrame, "label_selectedItems");
    auto* pSizeLabel = find<QLabel>(pFrame, "label_selectedItems_size");
    EXPECT_EQ(pLabel->text(), g_labelOriginText(pLabel).arg(strText));
    EXPECT_EQ(pSizeLabel->text(), g_labelOriginText(pSizeLabel).arg(strSize));
    // A check with a literal number, so that the comparison above cannot pass merely because both
    // sides are empty.
    EXPECT_TRUE(pLabel->text().contains(QStringLiteral("12")));
    EXPECT_TRUE(find<QWidget>(pFrame, "toolButton_load")->isEnabled());
    EXPECT_TRUE(store().isValueEnabled(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("thumbListHasSelectedItems")));
    EXPECT_TRUE(find<QWidget>(pFrame, "toolButton_unselect")->isEnabled());
    // Kept session: albums and tags read by the frame's client, no sign-in.
    QStringList lstPaths;
    for (const SRecordedRequest& request : m_fake.requests())
        lstPaths << QString::fromLatin1(request.path());
    EXPECT_EQ(lstPaths, (QStringList{QStringLiteral("/upload"), QStringLiteral("/upload")}));

    // An album kept for the account that is no longer listed: the first row.
    store().setImzelAlbumId(99);
    auto* pOther = newFrame<INTEGRATION::CFrameImzel>();
    ASSERT_TRUE(loaded(pOther, m_lstItems.mid(0, 2)));
    EXPECT_EQ(find<QComboBox>(pOther, "comboBox_Albums")->currentIndex(), 0);
}

TEST_F(ExportFrame, ThePhotoUploadSendsTheSelectedThumbnailsInTheScenesOrderAndCloses)
{
    // The factory has to be set before the frame is made, because the frame already owns its
    // client after construction.
    CFrame_Base::setClientFactory([](int nOperation) { return new CRecordingClient(nOperation); });
    auto* pFrame = newFrame<INTEGRATION::CFrameImzel>();
    QSignalSpy exported(pFrame, &CFrame_Base::signal_Exported);
    ASSERT_TRUE(loaded(pFrame, m_lstItems));
    auto* pBox = find<QComboBox>(pFrame, "comboBox_Albums");
    pBox->setCurrentIndex(2); // beta, id 1
    QList<CImageViewer*> lstThumbs = thumbnails(pFrame);
    ASSERT_EQ(lstThumbs.size(), 12);
    lstThumbs[3]->setSelected(false);
    lstThumbs[7]->setSelected(false);
    QList<quint64> lstExpected;
    // The ids are collected just before the upload and from the scene's order; the comparison
    // below is of lists, so a wrong order fails as well as a wrong picture.
    for (CImageViewer* pThumb : thumbnails(pFrame))
        if (pThumb->isSelected())
            lstExpected << pThumb->imageId();
    ASSERT_EQ(lstExpected.size(), 10);
    QAction* pReturn = shortcutAction(pFrame, Qt::Key_Return);
    ASSERT_NE(pReturn, nullptr);
    pReturn->trigger();
    // Checked with no wait in between: the trigger hands the pictures to the client before it
    // returns.
    ASSERT_EQ(CRecordingClient::s_lstSent.size(), 1);
    EXPECT_EQ(CRecordingClient::s_lstSent[0], lstExpected);
    EXPECT_EQ(CRecordingClient::s_lstAlbums, QList<quint64>{1});
    // SetUp stored album 3, so a 1 here can only come from the choice made in the box.
    EXPECT_EQ(store().imzelAlbumId(QString()), 1);
    // The client's end closes the frame, which says so once and goes.
    EXPECT_EQ(exported.size(), 1);
    QPointer<CFrame_Base> pWatch(pFrame);
    // Closing only schedules the deletion, so the frame still exists when the watching pointer is
    // taken. Sending the deferred deletes by hand carries it out without running the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pWatch.isNull());
}

// An empty selection still goes through the handling of Return: the chosen album reaches the
// client and the store, but no pictures are sent and the frame stays open.
TEST_F(ExportFrame, NothingSelectedSendsNothingButTheAlbumIsHandedOverAndKept)
{
    CFrame_Base::setClientFactory([](int nOperation) { return new CRecordingClient(nOperation); });
    auto* pFrame = newFrame<INTEGRATION::CFrameImzel>();
    QSignalSpy exported(pFrame, &CFrame_Base::signal_Exported);
    ASSERT_TRUE(loaded(pFrame, m_lstItems));
    find<QComboBox>(pFrame, "comboBox_Albums")->setCurrentIndex(0); // Alpha, id 2
    find<QAbstractButton>(pFrame, "toolButton_unselect")->click();
    EXPECT_FALSE(find<QWidget>(pFrame, "toolButton_load")->isEnabled());
    EXPECT_FALSE(find<QWidget>(pFrame, "toolButton_unselect")->isEnabled());
    auto* pLabel = find<QLabel>(pFrame, "label_selectedItems");
    EXPECT_EQ(pLabel->text(), g_labelOriginText(pLabel).arg(QStringLiteral("Выберите фотографии для загрузки")));
    // The load button is disabled by now, so the shortcut is the way that still reaches the upload
    // code with nothing selected.
    shortcutAction(pFrame, Qt::Key_Return)->trigger();
    EXPECT_TRUE(CRecordingClient::s_lstSent.isEmpty());
    EXPECT_EQ(pFrame->client()->albumId(), 2u);
    EXPECT_EQ(store().imzelAlbumId(QString()), 2);
    EXPECT_EQ(exported.size(), 0);
    EXPECT_TRUE(pFrame->isVisible());
}

// Runs the file frame from construction to the stored archive. The steps build on each other: the
// refused names come first, while no request has been made, and the valid one last, because it
// closes the frame.
TEST_F(ExportFrame, TheFileFrameProposesTheDefaultNameValidatesItAndUploadsTheArchive)
{
    scriptFileHost();
    auto* pFrame = newFrame<INTEGRATION::CFramePelto>();
    QSignalSpy exported(pFrame, &CFrame_Base::signal_Exported);
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Загрузка на Пелто"));
    EXPECT_EQ(find<QLabel>(pFrame, "label_colortoolpanel_opened_folder_names")->text(), QStringLiteral("Загрузка на Пелто"));
    EXPECT_EQ(find<QStackedWidget>(pFrame, "stackedWidget_leftPane")->currentIndex(), 1);
    auto* pIcon = find<QLabel>(pFrame, "label_top_icon");
    EXPECT_EQ(pIcon->property("layoutOption_hiOffset").toString(), QStringLiteral("9,0"));
    // Compared as images because QPixmap has no equality operator.
    EXPECT_EQ(pIcon->pixmap().toImage(), QPixmap(QStringLiteral(":/integration/iconTop_pelto.png")).toImage());
    EXPECT_EQ(pFrame->client()->operation(), 1);
    ASSERT_TRUE(loaded(pFrame, m_lstItems));

    auto* pEdit = find<QLineEdit>(pFrame, "lineEdit_archiveName");
    const QString strDefault = pFrame->client()->defaultArchiveName();
    ASSERT_FALSE(strDefault.isEmpty());
    EXPECT_EQ(pEdit->text(), strDefault);
    EXPECT_EQ(pEdit->cursorPosition(), 0);
    EXPECT_EQ(pFrame->client()->items().size(), 12);
    // The focus arriving selects the whole name.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(pEdit, &focus);
    EXPECT_TRUE(waitUntil([&] { return pEdit->selectedText() == strDefault; }, 3000));
    // A slash is refused, with the validator's tool tip.
    pEdit->setText(QStringLiteral("trip"));
    // With the cursor behind the last letter, an accepted slash would give "trip/". The unchanged
    // text therefore shows that the validator refused the key.
    pEdit->setCursorPosition(4);
    QTest::keyClick(pEdit, Qt::Key_Slash);
    EXPECT_EQ(pEdit->text(), QStringLiteral("trip"));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Имя не должно содержать"))) << QToolTip::text().toStdString();

    // No name, or blanks only: the box, and nothing changes.
    CBoxRecorder boxes;
    int nOkOnly = 0;
    // Adds one for each box whose only button is Ok, so the total of 2 checked below means that
    // neither box offered a choice.
    boxes.fnLook = [&](QMessageBox& box) { nOkOnly += box.buttons().size() == 1 && box.button(QMessageBox::Ok); };
    // An empty and a blank name take the same way: the button is disabled, and Return, which still
    // works, brings the box. The blanks stay in the field, so the name is judged without them but
    // not rewritten.
    for (const QString& strName : {QString(), QStringLiteral("   ")})
    {
        pEdit->setText(strName);
        EXPECT_FALSE(find<QWidget>(pFrame, "toolButton_load")->isEnabled());
        shortcutAction(pFrame, Qt::Key_Return)->trigger();
    }
    ASSERT_EQ(boxes.boxes.size(), 2);
    for (const SBox& box : boxes.boxes)
    {
        EXPECT_EQ(box.strTitle, QStringLiteral("Пелто"));
        EXPECT_EQ(box.strText, QStringLiteral("Не задано имя архива"));
    }
    EXPECT_EQ(nOkOnly, 2);
    EXPECT_EQ(pEdit->text(), QStringLiteral("   "));
    // Covers the loading too: with the kept session, the file frame has sent nothing to the
    // service up to this point.
    EXPECT_TRUE(m_fake.requests().isEmpty());

    // With a name: the archive reaches the file host under it, and the end closes the frame.
    pEdit->setText(QStringLiteral("trip"));
    EXPECT_TRUE(find<QWidget>(pFrame, "toolButton_load")->isEnabled());
    find<QAbstractButton>(pFrame, "toolButton_load")->click();
    ASSERT_TRUE(waitUntil([&] { return exported.size() == 1; }, 60000));
    bool bStored = false;
    // The name typed was only "trip", so the ending .zip was added on the way to the host.
    for (const SRecordedRequest& request : m_fake.requests())
        bStored = bStored || (request.path() == "/store" && request.body.contains("filename=\"trip.zip\""));
    EXPECT_TRUE(bStored);
    // Still the two boxes from the refused names, so the upload itself raised none.
    EXPECT_EQ(boxes.boxes.size(), 2);
}

TEST_F(ExportFrame, AnotherSortSelectsAllAgainAndPutsTheDefaultNameBack)
{
    auto* pFrame = newFrame<INTEGRATION::CFramePelto>();
    ASSERT_TRUE(loaded(pFrame, m_lstItems));
    auto* pEdit = find<QLineEdit>(pFrame, "lineEdit_archiveName");
    const QString strDefault = pEdit->text();
    // Both the name and the selection are moved away from their initial state, so that their
    // return can only be caused by the new sort.
    pEdit->setText(QStringLiteral("mine"));
    find<QAbstractButton>(pFrame, "toolButton_unselect")->click();
    auto* pList = find<LIST::CListGraphicsView>(pFrame, "graphicsView");
    ASSERT_TRUE(pList->selectedImages().isEmpty());
    QMenu* pMenu = find<QPushButton>(pFrame, "pushButton_listImages_showOptions")->menu();
    ASSERT_NE(pMenu, nullptr);
    QMenu* pSort = nullptr;
    // The submenu is found by its text, not its position, so entries may be added before it.
    for (QAction* pAction : pMenu->actions())
        if (pAction->menu() && pAction->text() == QStringLiteral("Сортировать"))
            pSort = pAction->menu();
    ASSERT_NE(pSort, nullptr);
    QAction* pOther = nullptr;
    // Takes the first checkable entry that is not checked. Which sort it is does not matter, as
    // long as it differs from the present one.
    for (QAction* pAction : pSort->actions())
        if (pAction->isCheckable() && !pAction->isChecked() && !pOther)
            pOther = pAction;
    ASSERT_NE(pOther, nullptr);
    pOther->trigger();
    EXPECT_NE(store().value(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("all_sort_type")).toList(),
              (QVariantList{int(QLM::SORT_BY_NAME), true}));
    // Both results are awaited together, since the list is filled again after the trigger has
    // returned.
    EXPECT_TRUE(waitUntil([&] { return pList->selectedImages().size() == 12 && pEdit->text() == strDefault; }));
}

// Esc has two steps, depending on the selection, and enableActions has to reach the frame's own
// shortcuts as well as the list.
TEST_F(ExportFrame, EscClearsTheSelectionThenClosesAndEnableActionsSwitchesTheCommands)
{
    auto* pFrame = newFrame<INTEGRATION::CFrameImzel>();
    QSignalSpy exported(pFrame, &CFrame_Base::signal_Exported);
    ASSERT_TRUE(loaded(pFrame, m_lstItems));
    auto* pList = find<LIST::CListGraphicsView>(pFrame, "graphicsView");
    QAction* pEsc = shortcutAction(pFrame, Qt::Key_Escape);
    QAction* pReturn = shortcutAction(pFrame, Qt::Key_Return);
    ASSERT_NE(pEsc, nullptr);
    ASSERT_NE(pReturn, nullptr);

    pFrame->enableActions(false);
    EXPECT_FALSE(pEsc->isEnabled());
    EXPECT_FALSE(pReturn->isEnabled());
    EXPECT_FALSE(pList->actionsEnabled());
    auto* pLabel = find<QLabel>(pFrame, "label_selectedItems");
    // A text the frame would not write itself, so its disappearance proves that enabling the
    // actions fills the label again.
    pLabel->setText(QStringLiteral("x"));
    pFrame->enableActions(true);
    EXPECT_TRUE(pEsc->isEnabled());
    EXPECT_TRUE(pReturn->isEnabled());
    EXPECT_TRUE(pList->actionsEnabled());
    EXPECT_NE(pLabel->text(), QStringLiteral("x"));

    // The first Esc finds 12 pictures selected and only clears them; the second finds none and
    // closes. The frame reports its end then too, although nothing was uploaded.
    pEsc->trigger();
    EXPECT_TRUE(pList->selectedImages().isEmpty());
    EXPECT_EQ(exported.size(), 0);
    pEsc->trigger();
    EXPECT_EQ(exported.size(), 1);
    EXPECT_FALSE(pFrame->isVisible());
}

// Both frames are alive together in the first part, so a change made in one can be seen to reach
// the other's menu through the shared keys. Later they are deleted, to leave the saved state as
// the only link between frames.
TEST_F(ExportFrame, ViewEntriesAreSharedOptionsStateAndFirstShowPerMode)
{
    auto* pPhoto = newFrame<INTEGRATION::CFrameImzel>();
    auto* pFile = newFrame<INTEGRATION::CFramePelto>();
    QMenu* pMenu = find<QPushButton>(pPhoto, "pushButton_listImages_showOptions")->menu();
    ASSERT_NE(pMenu, nullptr);
    QStringList lstTexts;
    for (QAction* pAction : pMenu->actions())
        lstTexts << pAction->text();
    EXPECT_EQ(lstTexts, (QStringList{QStringLiteral("Разделители"), QStringLiteral("Название"), QStringLiteral("Дата"),
                                     QStringLiteral("Метки"), QStringLiteral("Описание"), QStringLiteral("Сортировать")}));
    // Position 3 is the tags entry of the list checked just above; the same position is used in
    // the other frame's menu.
    QAction* pTags = pMenu->actions().at(3);
    const bool bTags = store().value(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("export_show_tags")).toBool();
    pTags->trigger();
    EXPECT_EQ(store().value(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("export_show_tags")).toBool(), !bTags);
    // This frame was not touched. Its entry follows because both modes read the view settings from
    // the photo frame's group.
    QAction* pFileTags = find<QPushButton>(pFile, "pushButton_listImages_showOptions")->menu()->actions().at(3);
    EXPECT_EQ(pFileTags->isChecked(), !bTags);
    // Grouping reaches both lists.
    pMenu->actions().at(0)->trigger();
    EXPECT_TRUE(store().value(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("all_show_categiries")).toBool());

    // The options are per mode.
    QCheckBox* pPublic = nullptr;
    for (QCheckBox* pBox : pPhoto->findChildren<QCheckBox*>())
        if (pBox->property("settingName").toString() == QStringLiteral("limitPublic"))
            pPublic = pBox;
    ASSERT_NE(pPublic, nullptr);
    pPublic->setChecked(!pPublic->isChecked());
    EXPECT_EQ(store().value(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("limitPublic")).toBool(), pPublic->isChecked());
    // The photo frame's box wrote to its own group only; the other group still has the invalid
    // value that SetUp left.
    EXPECT_FALSE(store().value(CSettings::SETTING_WND_PELTO_EXPORT, QStringLiteral("limitPublic")).isValid());
    delete pPhoto;
    delete pFile;

    // The first show of a mode centres the frame and shows it; the next restores the geometry saved.
    store().setValue(CSettings::SETTING_SEEN_42, QString(), false);
    store().setValue(CSettings::SETTING_SEEN_43, QString(), false);
    for (const int nMode : {0, 1})
    {
        // The cast on one branch gives the conditional a common type, as pointers to two different
        // derived classes have none of their own.
        CFrame_Base* pFirst = nMode == 0 ? static_cast<CFrame_Base*>(newFrame<INTEGRATION::CFrameImzel>())
                                         : newFrame<INTEGRATION::CFramePelto>();
        // The test has not called show(), so the frame must have shown itself.
        EXPECT_TRUE(pFirst->isVisible()) << nMode;
        EXPECT_FALSE(pFirst->isMaximized() || pFirst->isMinimized()) << nMode;
        // Placed as the kit computes it (a width below the form's minimum grows to it).
        const QRect rcOptimal = g_optimalGeometry(pFirst);
        EXPECT_EQ(pFirst->geometry().topLeft(), rcOptimal.topLeft()) << nMode;
        EXPECT_EQ(pFirst->height(), rcOptimal.height()) << nMode;
        EXPECT_EQ(pFirst->width(), qMax(rcOptimal.width(), pFirst->minimumWidth())) << nMode;
        // The first show has to record itself, otherwise the next frame would be centred again in
        // place of getting its saved geometry.
        EXPECT_TRUE(store().value(CSettings::SETTING_ID(42 + nMode), QString()).toBool()) << nMode;
        if (nMode == 0)
            EXPECT_FALSE(store().value(CSettings::SETTING_SEEN_43, QString()).toBool());
        // The left edge is 37 in the first round and 38 in the second, so the two modes save
        // different rectangles.
        const QRect rcMoved(37 + nMode, 41, 830, 540);
        pFirst->setGeometry(rcMoved);
        // Deleting without closing is enough for the geometry to be saved; the next frame is built
        // straight after it and must find it.
        delete pFirst;
        CFrame_Base* pNext = nMode == 0 ? static_cast<CFrame_Base*>(newFrame<INTEGRATION::CFrameImzel>())
                                        : newFrame<INTEGRATION::CFramePelto>();
        // The height and place as saved (the test screen is narrower than the form's minimum width).
        EXPECT_EQ(pNext->geometry().height(), rcMoved.height()) << nMode;
        EXPECT_EQ(pNext->geometry().top(), rcMoved.top()) << nMode;
        delete pNext;
    }
}

TEST_F(ExportFrame, AlbumCreationFromTheBoxRefusedReturnsAndCreatedBecomesCurrent)
{
    // Creation goes to the same path as the album list and has an answer of its own, with an id
    // and title that are not in the list.
    m_fake.script("/upload", tz::test::okReply("<response><album id=\"77\"><title>Новый</title></album></response>"),
                  "photo-command:create-album");
    int nDialogs = 0;
    bool bAccept = false;
    // The runner takes the place of the dialog and returns 2 for accepted and 0 for refused. It
    // holds bAccept by reference, so the test can change the answer later without installing
    // another runner.
    CTarvikImzelProcess::setAlbumDialogRunner([&](QWidget*, QString& strName, int& nAccess) {
        ++nDialogs;
        strName = QStringLiteral("Новый");
        nAccess = 0;
        return bAccept ? 2 : 0;
    });
    // No albums yet: only the creation row, and its dialog once, after the fill.
    auto* pFrame = newFrame<INTEGRATION::CFrameImzel>();
    auto* pBox = find<QComboBox>(pFrame, "comboBox_Albums");
    // Called by name through the meta object, before any sign-in, so the box is filled without
    // albums.
    ASSERT_TRUE(QMetaObject::invokeMethod(pFrame, "slot_CreateAlbum", Q_ARG(quint64, 0)));
    EXPECT_EQ(boxTexts(pBox), QStringList{QStringLiteral("Создать альбом...")});
    // The dialog must not open inside the fill; the count is still 0 here and becomes 1 only once
    // events are processed.
    EXPECT_EQ(nDialogs, 0);
    // The condition is never true, so this simply processes events for 200 ms. Waiting for the
    // first dialog instead would miss a second one.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(nDialogs, 1);
    EXPECT_EQ(pBox->currentIndex(), 0);

    // Signed in with albums: the creation row refused goes back to the row before.
    ASSERT_TRUE(loaded(pFrame, m_lstItems));
    // Lets a dialog still queued from the fill come before the count is taken, so that the
    // difference below belongs to the chosen row alone.
    waitUntil([] { return false; }, 200);
    const int nBefore = nDialogs;
    ASSERT_EQ(pBox->currentIndex(), 1);
    // Row 3 is the creation row behind the three albums. Refusal must lead back to row 1, not to
    // row 0, so the row before the choice has to be remembered.
    pBox->setCurrentIndex(3);
    EXPECT_EQ(nDialogs, nBefore + 1);
    EXPECT_EQ(pBox->currentIndex(), 1);
    // Accepted: the new album comes back and is current.
    bAccept = true;
    pBox->setCurrentIndex(3);
    // Three albums, the new one and the creation row make 5. The creation row moves to index 4 and
    // stays last.
    ASSERT_TRUE(waitUntil([&] { return pBox->count() == 5; }));
    EXPECT_EQ(pBox->currentText(), QStringLiteral("Новый"));
    EXPECT_EQ(pBox->itemText(4), QStringLiteral("Создать альбом..."));
}

TEST_F(ExportFrame, LoadImagesTwiceAddsToThePictures)
{
    auto* pFrame = newFrame<INTEGRATION::CFramePelto>();
    // The two calls hand over pictures 0 to 4 and 3 to 7. Pictures 3 and 4 come twice and are kept
    // once, which makes 8 and not 10.
    pFrame->loadImages(m_lstItems.mid(0, 5));
    pFrame->loadImages(m_lstItems.mid(3, 5));
    EXPECT_EQ(pFrame->images().size(), 8);
}

TEST_F(ExportFrame, ASortTypeOfOneNumberIsLoggedAndLeavesTheOrder)
{
    auto* pFrame = newFrame<INTEGRATION::CFrameImzel>();
    // Capture begins before logging is switched on, and logging stays on only for the one write,
    // so the lines searched belong to it. The frame reacts inside setValue, therefore no wait is
    // needed.
    CMessageCapture capture;
    g_bLogging = true;
    // A single number in place of the list of sort type and direction that SetUp writes; the next
    // SetUp puts the valid list back.
    store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("all_sort_type"), 3);
    g_bLogging = false;
    bool bLogged = false;
    for (const QString& strLine : capture.lines())
        bLogged = bLogged || strLine.contains(QStringLiteral("ASSERT(0) == 0"));
    EXPECT_TRUE(bLogged);
    EXPECT_TRUE(pFrame->isEnabled());
}

TEST_F(ExportFrame, SignInFailuresShowTheClientsMessageAndCloseTheFrame)
{
    // SetUp kept a session, with which no sign-in would take place.
    store().clearImzelSession();
    SScriptedReply garbage;
    garbage.eFault = SScriptedReply::GARBAGE;
    SScriptedReply refused;
    refused.nStatus = 403;
    SScriptedReply hang;
    hang.eFault = SScriptedReply::HANG;
    // Three ways to fail: an unreadable answer, a refusal with status 403, and no answer at all.
    // The first pair names its type so that the others can be deduced from it.
    for (const auto& [szName, reply] : {std::pair<const char*, SScriptedReply>{"garbage", garbage}, {"refused", refused}, {"hang", hang}})
    {
        m_fake.script("/vorna", reply);
        // The fixture's script goes before the local one is made, so that the dialogs are recorded
        // only there and TearDown does not report them as unexpected. In later rounds this does
        // nothing.
        m_pDialog.reset();
        SSignInDialogScript dialog;
        CFrame_Base* pFrame = newFrame<INTEGRATION::CFrameImzel>();
        QSignalSpy exported(pFrame, &CFrame_Base::signal_Exported);
        const bool bHang = QByteArray(szName) == "hang";
        if (bHang)
        {
            // The user gives up in the waiting window.
            QTimer::singleShot(500, [pFrame] {
                for (CTarvikAuthProgress* pWait : pFrame->findChildren<CTarvikAuthProgress*>())
                    QMetaObject::invokeMethod(pWait, "signal_Cancel");
            });
        }
        pFrame->show();
        pFrame->loadImages(m_lstItems.mid(0, 3));
        ASSERT_TRUE(waitUntil([&] { return exported.size() == 1; })) << szName;
        if (!bHang)
        {
            // Two entries mean the sign-in was asked for again after the failed try, the second
            // time with a message. The cancelled round is left out, as the user ended it.
            ASSERT_EQ(dialog.lstErrors.size(), 2) << szName;
            EXPECT_FALSE(dialog.lstErrors[1].isEmpty()) << szName;
        }
        EXPECT_FALSE(store().hasImzelSession()) << szName;
        // Despite the name of the flag, a request to any path other than the sign-in one sets it,
        // so reading the albums would fail the check as well.
        bool bPhotoSent = false;
        for (const SRecordedRequest& request : m_fake.requests())
            bPhotoSent = bPhotoSent || request.path() != "/vorna";
        EXPECT_FALSE(bPhotoSent) << szName;
    }
}

TEST_F(ExportFrame, APictureGoneBeforeTheUploadIsNamedAndTheOthersGo)
{
    scriptFileHost();
    auto* pFrame = newFrame<INTEGRATION::CFramePelto>();
    QSignalSpy exported(pFrame, &CFrame_Base::signal_Exported);
    ASSERT_TRUE(loaded(pFrame, m_lstItems.mid(0, 4)));
    // The file goes after its thumbnail has been loaded and selected, so the loss is met only when
    // the archive is made.
    ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("trip/p1.jpg"))));
    CBoxRecorder boxes(true);
    find<QLineEdit>(pFrame, "lineEdit_archiveName")->setText(QStringLiteral("gone"));
    find<QAbstractButton>(pFrame, "toolButton_load")->click();
    ASSERT_TRUE(waitUntil([&] { return exported.size() == 1; }, 60000));
    ASSERT_FALSE(boxes.boxes.isEmpty());
    EXPECT_TRUE(boxes.boxes[0].strText.contains(QStringLiteral("p1.jpg"))) << boxes.boxes[0].strText.toStdString();
    QByteArray body;
    for (const SRecordedRequest& request : m_fake.requests())
        if (request.path() == "/store")
            body = request.body;
    // A zip archive keeps the names of its entries uncompressed, so a plain search of the body
    // tells which pictures are in it.
    EXPECT_TRUE(body.contains("filename=\"gone.zip\""));
    EXPECT_TRUE(body.contains("p0.jpg"));
    EXPECT_FALSE(body.contains("p1.jpg"));
}

// The whole way of a photo upload with the real client: the controls write the settings, the
// client reads them, and the requests recorded by the service are put together again to see what
// arrived.
TEST_F(ExportFrame, ThePhotoHostReceivesTheChosenPicturesInOrderWithTheAlbumAndTheOptions)
{
    scriptPhotoUploads(m_fake);
    QList<SUploadLinks> lstLinks;
    CTarvikImzelProcess::setUploadLinksRunner([&](QWidget*, const SUploadLinks& links) { lstLinks << links; });
    CBoxTexts boxes;
    auto* pFrame = newFrame<INTEGRATION::CFrameImzel>();
    QPointer<CFrame_Base> pWatch(pFrame);
    QSignalSpy exported(pFrame, &CFrame_Base::signal_Exported);
    const QStringList lstExpected = choosePhotoUpload(pFrame);
    ASSERT_EQ(lstExpected.size(), 11);
    // The controls wrote the options the upload reads.
    EXPECT_EQ(store().value(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("whoSeeFoto")).toInt(), 1);
    EXPECT_EQ(store().value(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("bigFotoWhatDo")).toInt(), 3);
    // The album and tag requests of the loading come before this number; cutting them off leaves
    // only those of the upload.
    const int nBefore = int(m_fake.requests().size());
    find<QAbstractButton>(pFrame, "toolButton_load")->click();
    ASSERT_TRUE(waitUntil([&] { return exported.size() == 1; }, 60000));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('\n')).toStdString();

    const QList<SArrivedPhoto> lstArrived = arrivedPhotos(m_fake.requests().mid(nBefore), 11);
    QStringList lstNames;
    for (const SArrivedPhoto& photo : lstArrived)
        lstNames << photo.name();
    // Names and order are compared in one step, and a picture left out, sent twice or sent extra
    // changes the list too.
    EXPECT_EQ(lstNames, lstExpected);
    for (const SArrivedPhoto& photo : lstArrived)
    {
        SCOPED_TRACE(photo.name().toStdString());
        EXPECT_TRUE(photo.bFinished);
        // The third part is one string of four elements, so it checks their order and that nothing
        // stands between them, not only their values.
        for (const char* szPart : {"<albumId>1</albumId>", "<disable_comments>true</disable_comments>",
                                   "<no_more_participation>false</no_more_participation><copyrighted>true</copyrighted>"
                                   "<disable_votes>true</disable_votes><access>friends</access>"})
            EXPECT_TRUE(photo.description.contains(szPart)) << szPart << " in " << photo.description.constData();
        // For options that are off the element is missing altogether, not sent with the value
        // false.
        EXPECT_FALSE(photo.description.contains("<xxx>"));
        EXPECT_FALSE(photo.description.contains("<hide_orig>"));
        QImage image;
        // The picture was put together from its pieces, so decoding it also shows that they came
        // complete and in order.
        ASSERT_TRUE(image.loadFromData(photo.data, "JPEG"));
        // Both sides are divided by 2.5, from 1600 x 1200 to 640 x 480, so the proportions are
        // kept.
        if (photo.name() == QStringLiteral("big0.jpg"))
            EXPECT_EQ(image.size(), QSize(640, 480));
        else
        {
            // The small pictures go as their files are.
            QFile file(m_dir.filePath(QStringLiteral("trip/") + photo.name()));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Equal byte for byte, which a picture decoded and compressed anew would hardly be.
            EXPECT_EQ(photo.data, file.readAll());
        }
    }
    // Done, and told so once: the album's links, the album kept, the copies and the windows gone.
    ASSERT_EQ(lstLinks.size(), 1);
    EXPECT_TRUE(lstLinks[0].strAlbum.endsWith(QStringLiteral("/users/anna/album/1/"))) << lstLinks[0].strAlbum.toStdString();
    EXPECT_EQ(store().imzelAlbumId(QString()), 1);
    // The big picture was sent from a reduced copy, and no copy may stay behind after the upload.
    EXPECT_TRUE(QDir(CTarvikImzelProcess::resizeFolder()).entryList(QDir::Files).isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pWatch.isNull());
    // Looked for only after the deferred deletes were sent, since a window just closed would still
    // be in the list before.
    for (QWidget* pWidget : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<CTarvikImzelProgress*>(pWidget), nullptr);
}

TEST_F(ExportFrame, APhotoHostFailingMidUploadIsReportedAndNothingAfterItCountsAsDone)
{
    // The numbers in the text follow from the fault: two pictures went through before the third
    // met it, out of the 11 chosen.
    const QString strQuestion = QStringLiteral("Было выгружено 2 изображения из 11. Попытаться продолжить загрузку?");
    const struct
    {
        const char* szName;
        const char* szKind;
        SScriptedReply reply;
        const char* szTitle;
        QString strText;
    } cases[] = {
        {"refused", "photo-finish", okReply("<response status=\"error\" exception=\"3\"/>"), "Ошибка",
         QStringLiteral("Указанный альбом не существует. Пожалуйста, обновите список альбомов. ") + strQuestion},
        {"hangs", "photo-piece", [] { SScriptedReply r; r.eFault = SScriptedReply::HANG; return r; }(), "Разрыв соединения",
         strQuestion},
    };
    // The scripted answers serve all requests of the upload except the one that the function below
    // picks out.
    scriptPhotoUploads(m_fake);
    // The client as the frame makes it, with a short time-out for the answer that never comes.
    CFrame_Base::setClientFactory([](int nOperation) {
        auto* pClient = new CTarvikImzelProcess(nOperation);
        // Without this the hanging round would last as long as the client's usual time-out; 1.5
        // seconds keeps it well inside the wait of 60.
        pClient->setTransferTimeout(1500);
        return pClient;
    });
    QList<SUploadLinks> lstLinks;
    CTarvikImzelProcess::setUploadLinksRunner([&](QWidget*, const SUploadLinks& links) { lstLinks << links; });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // The third picture's request meets the fault; the two before it went through.
        int nBefore = int(m_fake.requests().size());
        m_fake.fnAnswer = [&](const SRecordedRequest& request, SScriptedReply& reply) {
            // The fault applies while exactly three pictures have been started and the request is
            // of the kind wanted. For "photo-finish", the finishes of pictures 1 and 2 see one and
            // two starts and pass; the third sees 3 and is refused.
            int nStarts = 0;
            for (const SRecordedRequest& seen : m_fake.requests().mid(nBefore))
                nStarts += field(seen.body, "query-type") == "photo-start";
            // Returning false leaves the request to the scripted answers.
            if (nStarts != 3 || field(request.body, "query-type") != c.szKind)
                return false;
            reply = c.reply;
            return true;
        };
        CBoxRecorder boxes;
        auto* pFrame = newFrame<INTEGRATION::CFrameImzel>();
        QPointer<CFrame_Base> pWatch(pFrame);
        QSignalSpy exported(pFrame, &CFrame_Base::signal_Exported);
        QSignalSpy done(pFrame->client(), &CTarvikImzelProcess::signal_Done);
        const QStringList lstExpected = choosePhotoUpload(pFrame);
        ASSERT_EQ(lstExpected.size(), 11);
        nBefore = int(m_fake.requests().size());
        find<QAbstractButton>(pFrame, "toolButton_load")->click();
        ASSERT_TRUE(waitUntil([&] { return exported.size() == 1; }, 60000));
        // Taken away before the round ends, because the function refers to variables of this
        // round.
        m_fake.fnAnswer = nullptr;
        // The retry question, answered with Close, then the end without success.
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].strTitle, QString::fromUtf8(c.szTitle));
        EXPECT_EQ(boxes.boxes[0].strText, c.strText);
        EXPECT_TRUE(boxes.boxes[0].bContinueButton);
        // The end is announced once, with false as its argument, even though two pictures did
        // arrive; the links are not offered then.
        ASSERT_EQ(done.size(), 1);
        EXPECT_FALSE(done[0][0].toBool());
        EXPECT_TRUE(lstLinks.isEmpty());
        // On the host: the first two finished, the third begun and never finished, nothing after it.
        const QList<SArrivedPhoto> lstArrived = arrivedPhotos(m_fake.requests().mid(nBefore), 2);
        ASSERT_EQ(lstArrived.size(), 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(lstArrived[i].name(), lstExpected[i]) << i;
            EXPECT_EQ(lstArrived[i].bFinished, i < 2) << i;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pWatch.isNull());
        // The reduced copies have to go after a failed upload just as after a complete one.
        EXPECT_TRUE(QDir(CTarvikImzelProcess::resizeFolder()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(ExportFrame, Look)
{
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    auto* pPhoto = newFrame<INTEGRATION::CFrameImzel>();
    pPhoto->resize(1100, 720);
    ASSERT_TRUE(loaded(pPhoto, m_lstItems));
    QList<CImageViewer*> lstThumbs = thumbnails(pPhoto);
    lstThumbs[2]->setSelected(false);
    lstThumbs[5]->setSelected(false);
    // A plain pause of 1.5 seconds with events processed, as there is no condition to wait for
    // that says the painting is finished.
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(grabWidget(pPhoto, QStringLiteral("export-frame-photo")));
    auto* pBox = find<QComboBox>(pPhoto, "comboBox_Albums");
    pBox->showPopup();
    waitUntil([] { return false; }, 1000);
    // The list of a combo box sits in a top-level window of its own, so it is not part of the
    // frame's picture and has to be passed separately.
    QWidget* pPopup = pBox->view() ? pBox->view()->window() : nullptr;
    if (pPopup)
        grabWithPopup(pPhoto, pPopup, QStringLiteral("export-frame-photo-albums"));
    pBox->hidePopup();

    auto* pFile = newFrame<INTEGRATION::CFramePelto>();
    pFile->resize(1100, 720);
    ASSERT_TRUE(loaded(pFile, m_lstItems));
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(grabWidget(pFile, QStringLiteral("export-frame-file")));
}
