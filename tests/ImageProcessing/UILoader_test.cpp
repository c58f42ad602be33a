// The filter panel loader: the kit's classes in place of Qt's, each control's queued connection to the
// image processor by the form's class name, the count of confirming buttons, and the font chooser's
// drop-down widened to its widest family name.

#include <QAbstractItemView>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDial>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CGUIControls.h"
#include "CImageProcessor.h"
#include "CPaneSplitter.h"
#include "CUILoader.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"

using tz::test::CRecordingFilter;
using tz::test::CRecordingFrame;
using tz::test::SFilterSetup;
using tz::test::SFormControl;

namespace
{
// A processor over a recording filter and frame, and a loader bound to it.
class UILoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body but still runs
        // TearDown, so TearDown has to cope with empty members.
        ASSERT_TRUE(tz::test::prepareUndoServices());
        // The filter has to exist before the processor, whose constructor is handed its interface.
        m_pFilter = TIfaceContainer<CRecordingFilter>(new CRecordingFilter(&m_oSetup), false);
        m_pProcessor = TIfaceContainer<CImageProcessor>(
            new CImageProcessor({}, m_pFilter.getIface(), m_pFrame.get(), nullptr), false);
    }
    void TearDown() override
    {
        // The panel goes first, while the processor its controls are connected to is still held;
        // the processor goes before the filter it was given.
        m_pPanel.reset();
        m_pProcessor = nullptr;
        m_pFilter = nullptr;
        // Objects released through deleteLater() wait for an event loop. Sending their events by
        // hand destroys them here instead of leaving them to the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds a form from the list in memory, loads it and keeps the panel along with what the
    // loader counted. Each call destroys the panel of the call before, so pointers obtained from
    // control() must not be used after another load(). With bBound false the loader gets no
    // processor.
    QWidget* load(const QList<SFormControl>& lstControls, bool bBound = true)
    {
        // QBuffer works on this array without copying it, so the array must stay alive until the
        // load is over.
        QByteArray form = tz::test::g_panelForm(lstControls);
        QBuffer buffer(&form);
        buffer.open(QIODevice::ReadOnly);
        CUILoader loader(bBound ? m_pProcessor.getIface() : nullptr, nullptr);
        m_pPanel.reset(loader.load(&buffer));
        // The loader is local to this call, so its counts are copied before it goes.
        m_nButtons = loader.dialogButtons();
        m_bDialogButtons = loader.hasDialogButtons();
        return m_pPanel.get();
    }
    template <class T> T* control(const QString& strName)
    {
        // findChild also matches subclasses: asking for QSpinBox finds a CSpinBox. A panel that
        // failed to load and a name that is not there both give null.
        return m_pPanel ? m_pPanel->findChild<T*>(strName) : nullptr;
    }

    SFilterSetup m_oSetup;
    std::unique_ptr<CRecordingFrame> m_pFrame = std::make_unique<CRecordingFrame>();
    TIfaceContainer<CRecordingFilter> m_pFilter;
    TIfaceContainer<CImageProcessor> m_pProcessor;
    std::unique_ptr<QWidget> m_pPanel;
    // -1 means that nothing was loaded yet, which keeps it apart from a form with 0 confirming
    // buttons.
    int m_nButtons = -1;
    bool m_bDialogButtons = false;
};

// A queued connection posts a MetaCall event to its receiver. Sending just that kind of event
// delivers the pending calls at a known moment, without running an event loop.
void deliverQueued()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
} // namespace

TEST_F(UILoaderTest, TheKitsClassesTakeThePlaceOfQtsAndKeepTheirNames)
{
    ASSERT_TRUE(load({{"QSpinBox", "radius"},
                      {"QDoubleSpinBox", "amount"},
                      {"PANESPLITTER::CFrame", "splitter"},
                      {"QSlider", "slider"}}));
    // The lookup goes by Qt's base class and the cast by the kit's, so this fails if the loader
    // left a plain QSpinBox in place.
    EXPECT_NE(qobject_cast<CSpinBox*>(control<QSpinBox>("radius")), nullptr);
    EXPECT_NE(qobject_cast<CDoubleSpinBox*>(control<QDoubleSpinBox>("amount")), nullptr);
    EXPECT_NE(control<PANESPLITTER::CFrame>("splitter"), nullptr);
    // The exact class name is compared, because a cast to QSlider would also accept a subclass.
    EXPECT_EQ(QString(control<QSlider>("slider")->metaObject()->className()), QStringLiteral("QSlider"));
}

// Each row: the form's class, a change of the control, and the value changeParam must get (invalid: none).
struct SWiring
{
    const char* szClass;
    std::function<void(QWidget*)> fnChange;
    QVariant expected;
};

TEST_F(UILoaderTest, EveryInteractiveControlReachesChangeParamQueuedWithItsNameAndValue)
{
    // The type of the expected value matters as much as the value: a check box sends its state as
    // an int (2 for checked), a radio button a bool. The click on a push or tool button is
    // expected to send false, its checked state.
    const QList<SWiring> lstRows = {
        {"QSpinBox", [](QWidget* p) { static_cast<QSpinBox*>(p)->setValue(5); }, QVariant(5)},
        {"QDoubleSpinBox", [](QWidget* p) { static_cast<QDoubleSpinBox*>(p)->setValue(1.5); }, QVariant(1.5)},
        {"QCheckBox", [](QWidget* p) { static_cast<QCheckBox*>(p)->setChecked(true); }, QVariant(int(Qt::Checked))},
        {"QComboBox",
         [](QWidget* p)
         {
             auto* pCombo = static_cast<QComboBox*>(p);
             pCombo->addItems({"a", "b"});
             pCombo->setCurrentIndex(1);
         },
         // Adding the first item makes it current (0), then the change to 1.
         QVariant(1)},
        {"QSlider", [](QWidget* p) { static_cast<QSlider*>(p)->setValue(7); }, QVariant(7)},
        {"QLineEdit", [](QWidget* p) { static_cast<QLineEdit*>(p)->setText("abc"); }, QVariant(QStringLiteral("abc"))},
        {"QRadioButton", [](QWidget* p) { static_cast<QRadioButton*>(p)->setChecked(true); }, QVariant(true)},
        {"QPushButton", [](QWidget* p) { static_cast<QPushButton*>(p)->click(); }, QVariant(false)},
        {"QToolButton", [](QWidget* p) { static_cast<QToolButton*>(p)->click(); }, QVariant(false)},
        {"QDial", [](QWidget* p) { static_cast<QDial*>(p)->setValue(30); }, QVariant()},
    };
    for (const SWiring& row : lstRows)
    {
        SCOPED_TRACE(row.szClass);
        // The name is made from the class, so "QSlider" becomes "ctl_QSlider" and a value sent
        // under another control's name is noticed.
        const QString strName = QStringLiteral("ctl_") + QString::fromLatin1(row.szClass);
        ASSERT_TRUE(load({{row.szClass, strName}}));
        QWidget* pWidget = control<QWidget>(strName);
        ASSERT_NE(pWidget, nullptr);
        // The one filter serves every row, so its list still holds what earlier rows sent. The
        // size taken here lets mid() below cut out this row's calls.
        const qsizetype nBefore = m_pFilter->params().size();
        row.fnChange(pWidget);
        EXPECT_EQ(m_pFilter->params().size(), nBefore) << "delivered at once, not queued";
        deliverQueued();
        const QList<QPair<QString, QVariant>> lstParams = m_pFilter->params().mid(nBefore);
        // The dial's row: the change was made and the queue delivered, yet nothing may have
        // arrived.
        if (!row.expected.isValid())
        {
            EXPECT_TRUE(lstParams.isEmpty());
            continue;
        }
        ASSERT_FALSE(lstParams.isEmpty());
        // The last call is the one compared, since one change may send several: the combo box
        // sends 0 for its first item and then 1.
        EXPECT_EQ(lstParams.last().first, strName);
        EXPECT_EQ(lstParams.last().second, row.expected);
        // QVariant compares numbers across types, so an int 5 equals a double 5.0. The type
        // therefore needs a check of its own.
        EXPECT_EQ(lstParams.last().second.metaType(), row.expected.metaType());
    }
}

TEST_F(UILoaderTest, ConfirmingButtonsAreCountedAndNeverReachChangeParam)
{
    ASSERT_TRUE(load({{"QToolButton", "ButtonOK"}, {"QPushButton", "ButtonCancel"}, {"QPushButton", "ButtonReject"}}));
    // Three buttons, two of them counted: "ButtonOK" and "ButtonCancel". "ButtonReject" is not
    // among the confirming names and acts as an ordinary button.
    EXPECT_EQ(m_nButtons, 2);
    EXPECT_TRUE(m_bDialogButtons);

    QSignalSpy spyPrepare(m_pProcessor.getIface(), &CImageProcessor::signal_PrepareDone);
    control<QAbstractButton>("ButtonReject")->click();
    control<QAbstractButton>("ButtonOK")->click();
    deliverQueued();
    // Two clicks were delivered but one call arrived, so the OK press did not go to changeParam.
    ASSERT_EQ(m_pFilter->params().size(), 1);
    EXPECT_EQ(m_pFilter->params().first().first, QStringLiteral("ButtonReject"));
    // The OK press confirms the panel.
    ASSERT_EQ(spyPrepare.count(), 1);
    // The signal's first argument tells whether the panel was cancelled; false stands for
    // confirmed.
    EXPECT_FALSE(spyPrepare.first().at(0).toBool());

    // Buttons of other classes or names do not count; nor does an unbound loader connect anything.
    ASSERT_TRUE(load({{"QCheckBox", "ButtonOK"}, {"QPushButton", "buttonOk"}}));
    // A check box fails by its class although its name fits, and "buttonOk" fails because names
    // are compared with their case.
    EXPECT_EQ(m_nButtons, 0);
    EXPECT_FALSE(m_bDialogButtons);
    ASSERT_TRUE(load({{"QSpinBox", "radius"}, {"QPushButton", "ButtonOK"}}, false));
    // Without a processor the classes are still replaced; what falls away is the counting and the
    // connections.
    EXPECT_NE(qobject_cast<CSpinBox*>(control<QSpinBox>("radius")), nullptr);
    EXPECT_EQ(m_nButtons, 0);
    control<QSpinBox>("radius")->setValue(3);
    deliverQueued();
    // Still the single call from "ButtonReject" above: the new value 3 went nowhere.
    EXPECT_EQ(m_pFilter->params().size(), 1);
}

TEST_F(UILoaderTest, TheFontChooserSendsOnlyPicksAndDropsDownAsWideAsItsWidestName)
{
    ASSERT_TRUE(load({{"QFontComboBox", "font"}}));
    auto* pCombo = control<QFontComboBox>("font");
    ASSERT_NE(pCombo, nullptr);
    ASSERT_GT(pCombo->count(), 0);
    // Calls posted while the chooser was being built would still be waiting, so they are delivered
    // before the list is checked.
    deliverQueued();
    EXPECT_TRUE(m_pFilter->params().isEmpty()) << "building the chooser must send nothing";

    // Measured on a chooser of our own: the loaded one is connected now.
    int nWidest = 0;
    // Remembered to show after the measuring that the loaded chooser was not moved; moving it
    // would queue calls and spoil the count at the end.
    const int nCurrent = pCombo->currentIndex();
    QFontComboBox reference;
    // Both choosers must offer the same number of families, or the widths measured on one say
    // little about the other.
    ASSERT_EQ(reference.count(), pCombo->count());
    for (int i = 0; i < reference.count(); ++i)
    {
        reference.setCurrentIndex(i);
        const QFont font = reference.currentFont();
        // Each name is measured in its own family's font, and 32 pixels are added: a widest name
        // of 200 pixels makes 232.
        nWidest = std::max(nWidest, QFontMetrics(font).boundingRect(font.family()).width() + 32);
    }
    ASSERT_EQ(pCombo->currentIndex(), nCurrent);
    // The view sits inside the popup's container, and it is the container that takes the width.
    QWidget* pContainer = pCombo->view()->parentWidget();
    ASSERT_NE(pContainer, nullptr);
    auto* pFilter = pContainer->findChild<_CFontComboFilter*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(pFilter, nullptr);
    EXPECT_EQ(pFilter->minimumWidth(), nWidest);
    pContainer->show();
    // Checked after show(), when the width held by the child object must have reached the
    // container.
    EXPECT_EQ(pContainer->minimumWidth(), nWidest);
    pContainer->hide();

    // Setting the index that is already current emits nothing, so another one is picked: from 0 it
    // goes to 1, from 3 to 0.
    pCombo->setCurrentIndex(pCombo->count() > 1 && nCurrent == 0 ? 1 : 0);
    deliverQueued();
    ASSERT_EQ(m_pFilter->params().size(), 1);
    EXPECT_EQ(m_pFilter->params().first().first, QStringLiteral("font"));
    // The value sent is a whole QFont, not the family's name or its index.
    EXPECT_EQ(m_pFilter->params().first().second.metaType(), QMetaType::fromType<QFont>());
}

TEST_F(UILoaderTest, ADialogInTheFormConfirmsAndCancelsThePanel)
{
    ASSERT_TRUE(load({{"QDialog", "dialog"}}));
    auto* pDialog = control<QDialog>("dialog");
    ASSERT_NE(pDialog, nullptr);
    EXPECT_EQ(m_nButtons, 0) << "a dialog is no confirming button";
    QSignalSpy spyPrepare(m_pProcessor.getIface(), &CImageProcessor::signal_PrepareDone);
    // accept() is called on a dialog that was never shown; its signal is emitted all the same.
    pDialog->accept();
    EXPECT_EQ(spyPrepare.count(), 0) << "queued, not direct";
    deliverQueued();
    ASSERT_EQ(spyPrepare.count(), 1);
    EXPECT_FALSE(spyPrepare.last().at(0).toBool()) << "accepted confirms";
    pDialog->reject();
    deliverQueued();
    // The second answer is signalled as well, although the panel was already confirmed once.
    ASSERT_EQ(spyPrepare.count(), 2);
    EXPECT_TRUE(spyPrepare.last().at(0).toBool()) << "rejected cancels";
    EXPECT_TRUE(m_pProcessor->isCanceled());
    // The dialog's answers go to the processor's confirming and cancelling, not to changeParam.
    EXPECT_TRUE(m_pFilter->params().isEmpty());
}
