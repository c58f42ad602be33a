/*
 * Checks an image filter through a minimal concrete one: how long it lives, what it answers by
 * default, how it follows the OK button of its panel, and how commands and events pass through it.
 * A filter starts with two references, the creator's and its own. Once only its own is left the
 * deletion is posted, so the lifetime tests must pump deferred deletes before they can see the
 * object go. In the messaging tests commands leave the filter by queued connections, while events
 * reach it by a direct one.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "Filters/CQAbstractImageFilter.h"
#include "Image/CFIBitmap.h"
#include "support/TestEnvironment.h"
#include "tools/TIfaceContainer.h"

namespace
{
// The smallest concrete filter: what every real filter declares, nothing more.
class CTestFilter : public CQAbstractImageFilter
{
    Q_OBJECT
public:
    explicit CTestFilter(QObject* pParent = nullptr) : CQAbstractImageFilter(QLM::CMD_IDS(1013), pParent) {}

    bool hasGUI() override { return false; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QLM::RESULTS filter(CFIBitmap*, CFIBitmap*, QRect) override { return QLM::REZ_OK; }
    int prepare(CFIBitmap*) override { return 0; }
    void finish(CFIBitmap*) override {}
    QIODevice* uiFile() override { return nullptr; }
    bool changeParam(QString, QVariant) override { return false; }
    QObject* getQObject() override { return this; }

    // Emits on the calling thread, so the connection type alone decides where the receiver's slot
    // runs.
    void sendCommand(QLM::CMD_REMOTE_IDS id, const QVariant& payload) { emit signal_RemoteCommand(id, payload); }

    QList<QPair<QLM::REMOTE_EVENTS, QVariant>> m_lstEvents;

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    // Keeps the variants in order of arrival. A pointer payload is stored as the bare address, so
    // what it points to must outlive the check.
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) { m_lstEvents.append({id, payload}); }
};

// Stands for a frame: receives the filter's commands.
class CCommandReceiver : public QObject
{
    Q_OBJECT
public:
    QList<QPair<QLM::CMD_REMOTE_IDS, QVariant>> m_lstCommands;
    // Thread that ran the slot last, compared with the test's own thread to tell a queued delivery
    // from a direct one.
    Qt::HANDLE m_pThread = nullptr;

public slots:
    void slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload)
    {
        m_lstCommands.append({id, payload});
        m_pThread = QThread::currentThreadId();
    }
};

// Stands for a viewer scene: sends view events.
class CEventSender : public QObject
{
    Q_OBJECT
public:
    void send(QLM::REMOTE_EVENTS id, const QVariant& payload) { emit signal_RemoteEvent(id, payload); }
signals:
    void signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant);
};

// processEvents() does not run deletions that deleteLater() posted while no event loop was
// running, so they are flushed explicitly. The null receiver means that no single object is
// singled out.
void pumpDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class CLoggingOn
{
public:
    CLoggingOn() : m_bOld(g_bLogging) { g_bLogging = true; }
    ~CLoggingOn() { g_bLogging = m_bOld; }

private:
    bool m_bOld;
};
} // namespace

TEST(FilterLifetime, AdoptedFilterLivesUntilTheLastHandleAndDiesOnDeferredDelete)
{
    tz::test::CMessageCapture capture;
    CLoggingOn logging;
    QPointer<CTestFilter> pWatch;
    {
        // With false the container takes over the creator's reference instead of adding one: the
        // count stays 2, the creator's plus the filter's own. The copy made below does add one,
        // giving 3.
        TIfaceContainer<CAbstractImageFilter> creator(new CTestFilter, false);
        pWatch = static_cast<CTestFilter*>(creator.getIface());
        EXPECT_EQ(creator->ref(), 2);
        TIfaceContainer<CAbstractImageFilter> processor(creator);
        EXPECT_EQ(creator->ref(), 3);
        // Back from 3 to 2: processor still holds a reference, so pumping must delete nothing.
        creator = nullptr;
        pumpDeferredDeletes();
        EXPECT_FALSE(pWatch.isNull());
        EXPECT_EQ(processor->ref(), 2);
    }
    EXPECT_FALSE(pWatch.isNull()) << "deleted inside the release, not by the event loop";
    pumpDeferredDeletes();
    EXPECT_TRUE(pWatch.isNull());
    EXPECT_FALSE(capture.contains("ref() == 2) == 0"));
    EXPECT_FALSE(capture.contains("ref() > 1) == 0"));
}

TEST(FilterLifetime, ExtraReleaseOnlyLogsAndNeverDeletesTwice)
{
    tz::test::CMessageCapture capture;
    CLoggingOn logging;
    auto* pFilter = new CTestFilter;
    QPointer<CTestFilter> pWatch(pFilter);
    pFilter->release(); // the creator's reference: only the self-reference is left
    pFilter->release(); // one too many
    // The first release has already posted the deletion, so the second may only complain; pumping
    // then destroys the object once.
    EXPECT_TRUE(capture.contains("ref() > 1) == 0"));
    pumpDeferredDeletes();
    EXPECT_TRUE(pWatch.isNull());
}

TEST(FilterLifetime, FilterMadeOnAWorkerLivesOnTheGuiThread)
{
    CTestFilter* pFilter = nullptr;
    // The lambda writes pFilter by reference, so wait() must return before the variable is read or
    // the thread object is deleted.
    QThread* pWorker = QThread::create([&] { pFilter = new CTestFilter; });
    pWorker->start();
    pWorker->wait();
    delete pWorker;
    ASSERT_NE(pFilter, nullptr);
    // Had the filter kept the worker's affinity, its deletion would be posted to a thread that has
    // ended, and pumping here would not reach it.
    EXPECT_EQ(pFilter->thread(), QCoreApplication::instance()->thread());
    QPointer<CTestFilter> pWatch(pFilter);
    pFilter->release();
    pumpDeferredDeletes();
    EXPECT_TRUE(pWatch.isNull());
}

TEST(FilterDefaults, TheBasesAnswerTheirNeutralValues)
{
    TIfaceContainer<CTestFilter> filter(new CTestFilter, false);
    EXPECT_EQ(filter->name(), QStringLiteral("фильтр"));
    EXPECT_FALSE(filter->worksOnFile());
    EXPECT_FALSE(filter->setupGUI());
    EXPECT_FALSE(filter->reportProgress(0.5));
    EXPECT_TRUE(filter->hasChanges());
    EXPECT_EQ(filter->cmdId(), QLM::CMD_IDS(1013));
    EXPECT_EQ(filter->itemIndex(), -1);
    EXPECT_FALSE(filter->isPreviewMode());
    EXPECT_FALSE(filter->isCanceled());
    EXPECT_TRUE(filter->images().isEmpty());

    QImage source(8, 8, QImage::Format_ARGB32);
    // Starts as a valid 4 by 4 image, so a null one afterwards shows that makePreview() itself
    // reset it.
    QImage destination(4, 4, QImage::Format_ARGB32);
    filter->makePreview(&source, &destination, QRectF(0, 0, 8, 8));
    EXPECT_TRUE(destination.isNull());
}

TEST(FilterPanel, NestedOkButtonDecidesHasChanges)
{
    TIfaceContainer<CTestFilter> filter(new CTestFilter, false);
    QWidget panel;
    auto* pInner = new QWidget(&panel);
    auto* pLayout = new QVBoxLayout(pInner);
    // Created without a parent; addWidget() hands it to pInner, which makes it a grandchild of the
    // panel. The lookup by object name therefore has to search below the direct children.
    auto* pOk = new QPushButton(QStringLiteral("OK"));
    pOk->setObjectName(QStringLiteral("ButtonOK"));
    pLayout->addWidget(pOk);
    auto* pOther = new QPushButton(QStringLiteral("Cancel"), &panel);
    pOther->setObjectName(QStringLiteral("ButtonCancel"));

    filter->setQWidget(&panel);
    EXPECT_TRUE(filter->hasChanges());
    // hasChanges() follows the button's enabled state, also when it is changed from outside the
    // filter.
    pOk->setEnabled(false);
    EXPECT_FALSE(filter->hasChanges());
    filter->setOKEnabled(true);
    EXPECT_TRUE(pOk->isEnabled());
    EXPECT_TRUE(filter->hasChanges());

    // Disabled once more, so that the true below can only be the answer given when there is no
    // button.
    pOk->setEnabled(false);
    filter->setQWidget(nullptr);
    EXPECT_TRUE(filter->hasChanges()) << "a forgotten button no longer decides";
    filter->setOKEnabled(true);
    EXPECT_FALSE(pOk->isEnabled());
}

TEST(FilterPanel, APanelDeletedWithoutNoticeLeavesNoDanglingButton)
{
    TIfaceContainer<CTestFilter> filter(new CTestFilter, false);
    auto* pPanel = new QWidget;
    auto* pOk = new QPushButton(pPanel);
    pOk->setObjectName(QStringLiteral("ButtonOK"));
    pOk->setEnabled(false);
    filter->setQWidget(pPanel);
    EXPECT_FALSE(filter->hasChanges());
    // The filter is not told. Its hold on the button must end with the button, so hasChanges()
    // falls back to true and the later setOKEnabled() has nothing to touch.
    delete pPanel;
    EXPECT_TRUE(filter->hasChanges());
    filter->setOKEnabled(false);
}

TEST(FilterVocabulary, QueuedRemoteCommandCarriesARotationAngle)
{
    TIfaceContainer<CTestFilter> filter(new CTestFilter, false);
    CCommandReceiver receiver;
    // connect() matches these signatures as text, so the types must be spelled as in the
    // declarations. A queued connection also copies the arguments into an event, which needs their
    // meta types.
    EXPECT_TRUE(QObject::connect(filter->getQObject(), SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)),
                                 &receiver, SLOT(slot_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)),
                                 Qt::QueuedConnection));
    EXPECT_TRUE(QMetaType::fromName("QLM::CMD_REMOTE_IDS").isValid());
    EXPECT_TRUE(QMetaType::fromName("QLM::REMOTE_EVENTS").isValid());
    EXPECT_TRUE(QMetaType::fromName("QLM::ROTATION_ANGLE").isValid());

    QLM::ROTATION_ANGLE angle;
    angle.angle = 12.5;
    angle.rect = QRect(10, 20, 300, 200);
    filter->sendCommand(QLM::RC_ROTATE_VIEW, QVariant::fromValue(angle));
    filter->sendCommand(QLM::RC_UPDATE_RECT, QVariant());
    EXPECT_TRUE(receiver.m_lstCommands.isEmpty()) << "queued, not direct";
    QCoreApplication::processEvents();

    ASSERT_EQ(receiver.m_lstCommands.size(), 2);
    EXPECT_EQ(receiver.m_lstCommands[0].first, QLM::RC_ROTATE_VIEW);
    ASSERT_TRUE(receiver.m_lstCommands[0].second.canConvert<QLM::ROTATION_ANGLE>());
    const auto received = receiver.m_lstCommands[0].second.value<QLM::ROTATION_ANGLE>();
    EXPECT_DOUBLE_EQ(received.angle, 12.5);
    EXPECT_EQ(received.rect.center(), angle.rect.center());
    EXPECT_EQ(receiver.m_lstCommands[1].first, QLM::RC_UPDATE_RECT);
    EXPECT_FALSE(receiver.m_lstCommands[1].second.isValid());
}

TEST(FilterVocabulary, CommandsFromAWorkerArriveOnTheFramesThread)
{
    TIfaceContainer<CTestFilter> filter(new CTestFilter, false);
    CCommandReceiver receiver;
    ASSERT_TRUE(QObject::connect(filter->getQObject(), SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)),
                                 &receiver, SLOT(slot_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)),
                                 Qt::QueuedConnection));
    QThread* pWorker = QThread::create([&] { filter->sendCommand(QLM::RC_PARAMS_CHANGED, QVariant()); });
    pWorker->start();
    // The command is already posted when the worker ends; it waits in the queue of the receiver's
    // thread until processEvents() runs there.
    pWorker->wait();
    delete pWorker;
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.m_lstCommands.size(), 1);
    EXPECT_EQ(receiver.m_lstCommands[0].first, QLM::RC_PARAMS_CHANGED);
    EXPECT_EQ(receiver.m_pThread, QThread::currentThreadId());
}

TEST(FilterVocabulary, PointerPayloadsOfViewEventsArriveIntact)
{
    TIfaceContainer<CTestFilter> filter(new CTestFilter, false);
    CEventSender scene;
    // Direct, so the slot has run before send() returns, and the stored pointers refer to locals
    // that are still alive when compared.
    ASSERT_TRUE(QObject::connect(&scene, SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), filter->getQObject(),
                                 SLOT(slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), Qt::DirectConnection));
    QImage canvas(16, 16, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QGraphicsSceneMouseEvent mouse(QEvent::GraphicsSceneMousePress);
    static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);

    scene.send(QLM::RE_PAINT, QVariant::fromValue(&painter));
    scene.send(QLM::RE_MOUSE_PRESS, QVariant::fromValue(&mouse));
    scene.send(QLM::RE_KEY_PRESS, QVariant::fromValue(&key));
    // The only payload sent by value: the stored variant holds its own matrix, whose horizontal
    // scale of 2 is compared exactly.
    scene.send(QLM::RE_TRANSFORM_CHANGED, QVariant::fromValue(QTransform::fromScale(2, 2)));

    ASSERT_EQ(filter->m_lstEvents.size(), 4);
    EXPECT_EQ(filter->m_lstEvents[0].second.value<QPainter*>(), &painter);
    EXPECT_EQ(filter->m_lstEvents[1].second.value<QGraphicsSceneMouseEvent*>(), &mouse);
    EXPECT_EQ(filter->m_lstEvents[2].second.value<QKeyEvent*>(), &key);
    EXPECT_EQ(filter->m_lstEvents[3].second.value<QTransform>().m11(), 2.0);
    EXPECT_EQ(filter->m_lstEvents[2].first, QLM::RE_KEY_PRESS);
}

#include "Filter_test.moc"
